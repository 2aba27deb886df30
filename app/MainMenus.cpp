// The main window's menu bar and tool bar, and what their commands do.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "app/ExchangeState.h"
#include "settings/DesktopLink.h"
#include "settings/FileOpenFailure.h"
#include "settings/MessageDialog.h"
#include "link/PortSettings.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsWriter.h"
#include "settings/UnitAbout.h"
#include "link/UnitComm.h"
#include "settings/UnitData.h"
#include "settings/UnkeptContent.h"
#include "app/UnitInfo.h"
#include "app/UnitMain.h"

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The folder of the device documents inside the program folder.
const char* const kDocsFolder = "Технические описания";

}  // namespace

void TMain::BuildMenus() {
  FileM = menuBar()->addMenu(Q("Файл"));
  OpenM = FileM->addAction(Q("Открыть"));
  SaveM = FileM->addAction(Q("Сохранить"));
  SaveAsM = FileM->addAction(Q("Сохранить как"));
  SaveRepM = FileM->addAction(Q("Сохр. протокол"));
  SaveCartM = FileM->addAction(Q("Сохр. карту памяти"));
  CloseM = FileM->addAction(Q("Закрыть все"));
  ExitM = FileM->addAction(Q("Выход"));
  xmlTorvksmesmr = FileM->addAction(Q("xml => rvk, sme, smr"));
  rvksmesmrToxml = FileM->addAction(Q("rvk, sme, smr => xml"));
  connect(OpenM, &QAction::triggered, this, [this] { OpenMClick(); });
  connect(SaveM, &QAction::triggered, this, [this] { SaveMClick(); });
  connect(SaveAsM, &QAction::triggered, this, [this] { SaveAsMClick(); });
  connect(SaveRepM, &QAction::triggered, this, [this] { SaveRepMClick(); });
  connect(SaveCartM, &QAction::triggered, this, [this] { SaveCartMClick(); });
  connect(CloseM, &QAction::triggered, this, [this] { CloseMClick(); });
  connect(ExitM, &QAction::triggered, this, [this] { close(); });
  connect(xmlTorvksmesmr, &QAction::triggered, this, [this] { ConvertFiles(true); });
  connect(rvksmesmrToxml, &QAction::triggered, this, [this] { ConvertFiles(false); });

  DeviceM = menuBar()->addMenu(Q("Устройство"));
  ReadM = DeviceM->addAction(Q("Считать"));
  WriteM = DeviceM->addAction(Q("Записать"));
  connect(ReadM, &QAction::triggered, this, [this] { host_->StartOperation(OpReadSettings); });
  connect(WriteM, &QAction::triggered, this, [this] { host_->StartOperation(OpWriteSettings); });

  SetupM = menuBar()->addAction(Q("Настройки"));
  connect(SetupM, &QAction::triggered, this, [] {
    if (SPort) SPort->ShowPortDialog();
  });

  HelpM = menuBar()->addMenu(Q("Справка"));
  Helpmm = HelpM->addAction(Q("Справка"));
  AboutDev = HelpM->addMenu(Q("Описания Устройств   "));
  AboutDev->setEnabled(false);
  AboutM = HelpM->addAction(Q("О программе"));
  connect(Helpmm, &QAction::triggered, this, [this] { HelpmmClick(); });
  connect(AboutM, &QAction::triggered, this, [this] { AboutMClick(); });
  connect(AboutDev, &QMenu::triggered, this, [this](QAction* item) { SubMenuClick(item); });

  // The connection summary sits in the menu bar at half the window's width.
  UM = new QLabel(menuBar());
  UM->setObjectName(QStringLiteral("UM"));
  UM->setAttribute(Qt::WA_TransparentForMouseEvents);
  UM->setTextFormat(Qt::PlainText);  // port names and device texts are never markup
  QFont font = UM->font();
  font.setBold(true);
  font.setPointSize(9);
  UM->setFont(font);
  ShowConnectionText();
}

void TMain::BuildToolBar() {
  MainCoolBar = addToolBar(QStringLiteral("MainCoolBar"));
  MainCoolBar->setObjectName(QStringLiteral("MainCoolBar"));
  MainCoolBar->setMovable(false);
  MainCoolBar->setIconSize(QSize(20, 20));
  auto button = [this](QStyle::StandardPixmap image, const char* hint) {
    QAction* action = MainCoolBar->addAction(style()->standardIcon(image), Q(hint));
    action->setToolTip(Q(hint));
    if (QWidget* w = MainCoolBar->widgetForAction(action)) w->setFixedSize(27, 26);
    return action;
  };
  ButOpen = button(QStyle::SP_DialogOpenButton, "Открыть");
  ButSave = button(QStyle::SP_DialogSaveButton, "Сохранить");
  MainCoolBar->addSeparator();
  ButRead = button(QStyle::SP_ArrowDown, "Считать с устройства");
  ButWrite = button(QStyle::SP_ArrowUp, "Записать в устройство");
  MainCoolBar->addSeparator();
  ShowMsr = button(QStyle::SP_FileDialogDetailedView, "Измерения/Контроль");
  ShowEvent = button(QStyle::SP_FileDialogListView, "Регистратор событий");
  ShowOsc = button(QStyle::SP_MediaPlay, "Регистратор сигналов");
  MainCoolBar->addSeparator();
  ButInfo = button(QStyle::SP_MessageBoxInformation, "Информация об устройстве");
  MainCoolBar->addSeparator();
  connect(ButOpen, &QAction::triggered, this, [this] { OpenMClick(); });
  connect(ButSave, &QAction::triggered, this, [this] { SaveMClick(); });
  connect(ButRead, &QAction::triggered, this, [this] { host_->StartOperation(OpReadSettings); });
  connect(ButWrite, &QAction::triggered, this, [this] { host_->StartOperation(OpWriteSettings); });
  connect(ButInfo, &QAction::triggered, this, [this] { ButInfoClick(); });
  // The measurement, event-recorder and signal-recorder windows enable their
  // buttons when they install themselves; without them the buttons stay off.
  for (QAction* monitor : {ShowMsr, ShowEvent, ShowOsc}) {
    monitor->setCheckable(true);
    monitor->setEnabled(false);
  }

  CurTabName = new QLabel(MainCoolBar);
  CurTabName->setTextFormat(Qt::PlainText);  // page captions and hints come from the file
  CurTabName->setObjectName(QStringLiteral("CurTabName"));
  CurTabName->setContentsMargins(6, 0, 6, 0);
  MainCoolBar->addWidget(CurTabName);
}

// ---------------------------------------------------------------------------
// File commands.

void TMain::OpenMClick() { OpenSettingsFileDialog(); }

void TMain::SaveMClick() {
  if (SettingsFileName.isEmpty() || MenuCount == 0) {
    SaveSettingsFile();
    return;
  }
  const QString name = SettingsFileName;
  // What the opened file held beside the settings is named before it goes.
  if (!ConfirmUnkeptOnSave()) return;
  if (QString why; !BuildSettingsXml(name, &why))
    MessageDialog("Сохранение файла",
                  ("Не удалось сохранить или создать файл\n" + name + (why.isEmpty() ? QString() : "\n" + why))
                      .toStdString(),
                  4, 0, false, false);
}

void TMain::SaveAsMClick() { SaveSettingsFile(); }

void TMain::CloseMClick() { QuerySaveConfiguration(); }

// ---------------------------------------------------------------------------
// Help, documents and the other windows.

void TMain::HelpmmClick() {
  const QString help = QString::fromStdString(ExeDir) + QStringLiteral("Ravik_help.chm");
  // Without the file the command would do nothing at all: say what is missing.
  if (!QFileInfo(help).isFile()) {
    MessageDialog("Справка", "Файл справки не найден:\n" + help.toStdString(), 3, 0, false, false);
    return;
  }
  OpenForUser("Справка", help);
}

void TMain::OpenForUser(const std::string& caption, const QString& path) {
  // The desktop only says that it failed; the user is told what and why.
  const auto say = [this, caption, path](const QString& why) {
    ShowNoticeWhenFree(caption, "Не удалось открыть файл:\n" + path.toStdString() + "\n" + why.toStdString(), 3, this);
  };
  if (ShellOpen) {
    if (!ShellOpen(path)) say(WhyFileNotOpened(path));
    return;
  }
  if (!OpenLinkOnDesktop(QUrl::fromLocalFile(path), this, say)) say(WhyFileNotOpened(path));
}

void TMain::ButInfoClick() {
  if (Info) Info->show();  // showing the window reads the device's identity
}

void TMain::AboutMClick() {
  if (About) About->show();
}

void TMain::BuildDeviceDocsMenu() {
  AboutDev->clear();
  const QDir docs(QString::fromStdString(ExeDir) + Q(kDocsFolder));
  QStringList files = docs.exists() ? docs.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name)
                                    : QStringList();
  int tag = 0;
  for (const QString& file : files) {
    // "&" would mark a shortcut in a menu caption; doubled it shows as itself.
    QString caption = file.left(file.size() - 4);
    QAction* item = AboutDev->addAction(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
    item->setData(tag++);
    item->setProperty("docFile", file);
  }
  AboutDev->setEnabled(!files.isEmpty());
}

void TMain::SubMenuClick(QAction* item) {
  if (!item) return;
  // The item keeps the file's own name: its caption may have been escaped.
  const QString file = item->property("docFile").toString();
  if (file.isEmpty()) return;
  OpenForUser("Описания Устройств", QString::fromStdString(ExeDir) + Q(kDocsFolder) + QLatin1Char('/') + file);
}

void TMain::SetConversionItemsVisible(bool visible) {
  xmlTorvksmesmr->setVisible(visible);
  rvksmesmrToxml->setVisible(visible);
}

void TMain::ShowConnectionText() {
  const QString text = QString::fromStdString(ConnectionText);
  QPalette palette = UM->palette();
  palette.setColor(QPalette::WindowText, ::RirevMode ? QColor(0xFF, 0, 0) : QColor(0x80, 0, 0x80));
  UM->setPalette(palette);
  if (UM->text() != text) UM->setText(text);
  UM->adjustSize();
  QMenuBar* bar = menuBar();
  int menusEnd = 0;
  for (QAction* menu : bar->actions())
    if (menu->isVisible()) menusEnd = std::max(menusEnd, bar->actionGeometry(menu).right() + 1);
  const int gap = 2 * UM->fontMetrics().averageCharWidth();
  UM->move(std::max(menusEnd + gap, std::min(width() / 2, bar->width() - gap - UM->width())), 4);
  UM->raise();
  // A long port name (a stable /dev/serial/by-id/... path) widens the
  // window rather than being cut or drawn over the menus. The menus have
  // their places once the bar is shown.
  const int needed = std::max(kMinimumWidth, menusEnd + 2 * gap + UM->width());
  if (bar->isVisible() && minimumWidth() != needed) setMinimumWidth(needed);
}

void TMain::ToggleMonitorWindow(QAction* button, QWidget* window, QAction* onTopItem, QPoint offset) {
  if (!window) return;
  if (window->isVisible()) {
    window->close();
    if (button) button->setChecked(false);
    return;
  }
  if (button) button->setChecked(true);
  window->move(geometry().topLeft() + offset);
  if (!::RirevMode) {
    if (onTopItem) onTopItem->setChecked(true);
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  }
  window->show();
}
