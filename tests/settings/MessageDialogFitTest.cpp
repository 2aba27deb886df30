// The message window is never smaller than its text needs on the fonts at
// hand: the longest messages of the program are shown whole, with their
// title, their scope choice and their buttons below the text.
#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "settings/MessageDialog.h"

namespace {

TEST(MessageDialogFit, LongestMessagesAreNotCut) {
  const MessageDialogRequest requests[] = {
      {"Запись данных",
       "Ошибка записи данных:\nМеню: 2. КОНФИГУРАЦИЯ   УСТРОЙСТВА\nПункт: 12 Время срабатывания защиты от перегрузки"
       "\nЗапись прервана: часть уставок уже записана в устройство (принято пунктов: 118, сохранено меню: 7)",
       4, 0, false, false},
      {"Считывание данных",
       "Ошибка считывания данных:\nМеню: 2. КОНФИГУРАЦИЯ   УСТРОЙСТВА\nПункт: 12 Время срабатывания защиты от перегрузки"
       "\nЗапись завершена, уставки сохранены в устройстве (принято пунктов: 118, сохранено меню: 7); прервано их "
       "считывание для проверки",
       4, 0, false, false},
      {"Поиск устройства",
       "Нет доступа к порту /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XK2L3M-if00-port0.\n"
       "Добавьте пользователя в группу dialout (sudo usermod -aG dialout $USER) и войдите в систему заново.",
       3, 0, false, false},
      {"Поиск устройства",
       "Нет доступа к порту /dev/serial/by-id/usb-Silicon_Labs_CP2102N_USB_to_UART_Bridge_Controller_0001-if00-port0.\n"
       "Добавьте пользователя в группу dialout:\nsudo usermod -aG dialout $USER\nи войдите в систему заново",
       3, 0, false, false},
      {"Поиск устройства",
       "Порт /dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller_D-if00-port0 не найден.\n"
       "Искать устройство на других портах?",
       2, 1, false, false},
      {"Считывание данных", "Подключено устройство: ПРК-10М-004217\nСчитать данные?", 2, 3, true, true},
      {"Сохранение файла с очень длинным заголовком, который длиннее текста", "Да?", 2, 4, false, false},
  };
  for (const auto& request : requests) {
    SCOPED_TRACE(request.caption);
    std::unique_ptr<QDialog> form = BuildDialogForm(request);
    const auto* text = form->findChild<QLabel*>(QStringLiteral("DialogText"));
    ASSERT_NE(text, nullptr);
    const QRect needed(text->pos(), text->sizeHint());
    EXPECT_LE(needed.right(), form->width()) << "text cut on the right";
    int firstBelow = form->height();
    for (const auto* button : form->findChildren<QPushButton*>()) {
      firstBelow = std::min(firstBelow, button->y());
      EXPECT_GE(button->x(), 0);
      EXPECT_LE(button->x() + button->width(), form->width());
    }
    for (const auto* radio : form->findChildren<QRadioButton*>()) {
      EXPECT_GT(radio->y(), needed.bottom());
      firstBelow = std::min(firstBelow, radio->y());
    }
    EXPECT_LE(needed.bottom(), firstBelow) << "text runs under the buttons";
    const int titleWidth = form->fontMetrics().horizontalAdvance(QString::fromStdString(request.caption) + " ..........");
    EXPECT_LT(titleWidth, form->width()) << "title cut";
    const QImage shot = form->grab().toImage();
    EXPECT_EQ(shot.size(), form->size());
  }
}

}  // namespace
