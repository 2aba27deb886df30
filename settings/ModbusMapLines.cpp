/*
 * Lays out the settings protocol and the MODBUS memory map as text lines and encodes them for the
 * file. ReportLines emits the stamp, a blank line and eight header lines; for the map it adds an
 * introduction and a column heading. Each page then gets its caption and one ReportRowLine per
 * row, and the map closes with the signal register list and the format descriptions. ReportRowLine
 * pads columns with PadTo and Hex4 and appends ValuePart: current values for the protocol, format
 * codes and ranges for the map. ReportFileBytes turns the finished lines into bytes for the file.
 */
#include "settings/ModbusMapLines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/CodePage.h"

namespace {

// The literals in this file are UTF-8.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

const QString kTab = QStringLiteral("\t");
// "F1" plus seven spaces, nine characters, so the entry list or range after it starts at a fixed
// column.
const QString kFormatF1 = QStringLiteral("F1       ");

// Header lines 3..10: caption and the identity row it shows.
struct HeaderLine {
  const char* caption;
  int row;
};
// Each caption is padded to 17 characters and followed by Identity at the given row, e.g.
// "Объект:" then slot 5.
const HeaderLine kHeader[] = {
    {"Объект:", 5},        {"Подстанция:", 6},  {"Присоединение:", 7}, {"Modbus адрес:", 8},
    {"Модиф.ПРК:", 1},     {"Код заказа:", 2},  {"Серийн.номер:", 3},  {"Версия ПО:", 4},
};

const char* const kMapIntro[] = {
    "",
    "Карта памяти и описание форматов чтения и записи уставок по протоколу ModBus RTU",
    "Чтение данных - функция 3",
    "Запись данных - функция 6",
    "Запись данных в устройство может быть защищена паролем.",
    // The letter before the hexadecimal digits is the Cyrillic "х".
    "Текущее состояние (разрешено/запрещено) вычитывается по адресу 0х0088",
    "0 - запись запрещена",
    "1 - запись разрешена",
    "Для разрешения записи необходимо по адресу 0х008B записать текущий пароль для даного устройства",
    "Пароль - 4 символа в формате ASCII (2 регистра)",
};

// Map example: a Fsel row with entries A and B gives "F1       0-A;1-B;". A Ffloat row with limits
// -1.5 and 10 and one digit gives "F1       -15..100". ForderCode and Fvoid rows get an empty
// value.
QString ValuePart(const TReportRow& row, bool map) {
  switch (row.LineType) {
    case Fsel:
      if (!map) return row.SelText;
      {
        QString part = kFormatF1;
        for (qsizetype i = 0; i < row.SelEntries.size(); ++i)
          part += QString::number(i) + "-" + row.SelEntries[i] + ";";
        return part;
      }
    case Ffloat:
      return map ? kFormatF1 + ScaledInteger(row.MinValue, row.Digits) + ".." + ScaledInteger(row.MaxValue, row.Digits)
                 : row.ValueText;
    case Fstring:
      return map ? QStringLiteral("ASCII") : row.ValueText;
    case Fbitfield:
      return map ? QStringLiteral("F4") : row.Bits;
    case Fphases:
      if (map) return QStringLiteral("F2");
      {
        QString part = row.SelText;
        // Example: PhaseCount 3 gives "first; second; third"; PhaseCount 1 gives only the
        // selection.
        if (row.PhaseCount >= 2) part += "; " + row.Phase2Text;
        if (row.PhaseCount == 3) part += "; " + row.Phase3Text;
        return part;
      }
    case Fdiscrete:
      return map ? QStringLiteral("F3") : row.SelText;
    case FmsrInp:
    case FlistSel:
      return map ? QStringLiteral("F2") : row.SelText;
    case ForderCode:
    case Fvoid:
      break;
  }
  return {};
}

// The internal logic signals: the size of the first group, kept inside the list.
std::size_t FirstGroupSize(const std::vector<TDiscSel>& list) {
  if (list.empty()) return 0;
  return std::min<std::size_t>(list.front().Tab, list.size());
}

void AppendSignalRegisters(const TReportInput& input, QStringList& lines) {
  if (input.DiscSels.empty()) return;
  lines << QString() << Q("Адреса регистров состояния внутренних логических сигналов функции защиты автоматики:")
        << Q("\t0 - сигнал неактивный") << Q("\t1 - сигнал активирован") << QString(35, QLatin1Char('_'))
        << Q("№       Параметр              Адрес") << QString();
  const std::size_t groupSize = FirstGroupSize(input.DiscSels);
  // Starts at 1: entry 0 is listed under F3 but gets no register line. Example: "3." padded to 8,
  // the name, padded to 30, then "0x" and four hex digits of mbus.
  for (std::size_t k = 1; k < groupSize; ++k) {
    const TDiscSel& entry = input.DiscSels[k];
    lines << PadTo(PadTo(QString::number(k) + ".", 8) + entry.L, 30) + "0x" + Hex4(entry.mbus);
  }
}

void AppendFormats(const TReportInput& input, QStringList& lines) {
  lines << QString() << Q("Описание форматов") << Q("ASCII:\tВ одном регистре хранится два ASCII символа")
        << Q("\t\tМладший байт: Символ 1") << Q("\t\tСтарший байт: Символ 2");

  lines << QString() << Q("F1\t\tЗнаковое 16-битное число. Значения со знаком плюс соответствуют диапазону 0-7FFF,")
        << Q("\t\tа значения со знаком минус диапазону 8000-FFFF и определяются разницей вычитаного")
        << Q("\t\tзначения и FFFF, к полученому значению прибавляем \"-1\".");

  lines << QString() << Q("F2\t\tВыбор фаз измерительных каналов");
  // Each phase name is listed beside its index as four hex digits.
  for (std::size_t p = 0; p < input.AnalogSelNames.size(); ++p)
    lines << "\t\t0x" + Hex4(static_cast<uint32_t>(p)) + " - " + input.AnalogSelNames[p];
  lines << Q("\t\tБеззнаковое 16-битное число, сумма значений трех фаз, по 5 бит на каждую фазу, первая,")
        << Q("\t\tвторая и третья (справа налево). Значение первой фазы соответствует списку фаз измерительных")
        << Q("\t\tканалов, значение второй фазы умноженное на 32, значение третьей фазы умноженное на 1024.")
        << Q("\t\tПример:") << Q("\t\tЗначение 0x2507 в двоичном коде 01001 01000 00111 что соответствует Ic2 Ib2 Ia2");

  if (!input.DiscSels.empty()) {
    lines << QString()
          << Q("F3\t\tВыбор внутреннего логического сигнала, дискретного входа или выходного реле для регистрации")
          << Q("\t\tБеззнаковое 16-битное число, где три младших бита определяют тип сигнала:")
          << Q("\t\t0xXXX0 - Внутренний логический сигнал") << Q("\t\t0xXXX1 - Дискретный вход")
          << Q("\t\t0xXXX2 - Выходное реле")
          << Q("\t\tДля внутренних логических сигналов биты с 4-го по 11 определяют сигнал из списка:");
    const std::size_t groupSize = FirstGroupSize(input.DiscSels);
    for (std::size_t k = 0; k < groupSize; ++k)
      lines << "\t\t0x" + Hex4(static_cast<uint32_t>(k)) + " - " + input.DiscSels[k].L;
    lines << Q("\t\tДля дискретных входов или выходных реле номер входа/реле определяют биты с 8-го по 13");
    // Entries after the first group are listed by their M code instead of their index.
    for (std::size_t k = groupSize; k < input.DiscSels.size(); ++k)
      lines << "\t\t0x" + Hex4(input.DiscSels[k].M) + " - " + input.DiscSels[k].L;
  }

  lines << QString() << Q("F4\t\tБитовое поле, 6-битное значение суммы инвертированных выходных реле/дискретных входов")
        << Q("\t\t0x0001 - RL1/DI1") << Q("\t\t0x0002 - RL2/DI2") << Q("\t\t0x0004 - RL3/DI3") << Q("\t\t0x0008 - RL4/DI4")
        << Q("\t\t0x0010 - RL5/DI5") << Q("\t\t0x0020 - RL6/DI6");
}

}  // namespace

// Never truncates: a line already at or past width is returned unchanged.
QString PadTo(const QString& line, int width) {
  return line.size() >= width ? line : line + QString(width - line.size(), QLatin1Char(' '));
}

// At least four upper-case hex digits: 255 gives "00FF", while values above 0xFFFF keep all their
// digits.
QString Hex4(uint32_t value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper(); }

QString ScaledInteger(double value, uint16_t digits) {
  // nearbyint follows the default rounding mode: to nearest, halves to even.
  const double scaled = std::nearbyint(value * std::pow(10.0, digits));
  // Non-finite or huge values print as "0", which keeps the cast to long long in range.
  if (!std::isfinite(scaled) || std::fabs(scaled) > 9.2e18) return QStringLiteral("0");
  // 24 bytes hold any long long in decimal, sign included.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(scaled));
  return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString ReportRowLine(const TReportRow& row, bool map) {
  // A one-character number gets a leading space, so " 5." lines up with "12.".
  QString line = kTab + (row.Num.size() == 1 ? " " + row.Num : row.Num) + ". " + row.Name;
  if (map) {
    const QString step = row.Step.trimmed();
    // Map lines only: a non-empty step is appended as " x" and the step.
    if (!step.isEmpty()) line += " x" + step;
  }
  // The colon-ended name fills 27 columns, the map's address then reaches column 37, and the value
  // follows.
  line = PadTo(line + ":", 27);
  if (map) line = PadTo(line + "0x" + Hex4(row.MbAddr), 37);
  return line + ValuePart(row, map);
}

QStringList ReportLines(const TReportInput& input, bool map) {
  QStringList lines;
  lines << input.Stamp << QString();
  for (const HeaderLine& h : kHeader) lines << PadTo(Q(h.caption), 17) + input.Identity[std::size_t(h.row)];
  if (map) {
    for (const char* text : kMapIntro) lines << Q(text);
    lines << QString(57, QLatin1Char('_')) << Q("№\t    Параметр              Адрес     Формат   Диапазон");
  }
  for (const TReportPage& page : input.Pages) {
    lines << QString() << page.Caption + " (" + page.Hint + ")";
    for (const TReportRow& row : page.Rows) lines << ReportRowLine(row, map);
  }
  if (map) {
    AppendSignalRegisters(input, lines);
    AppendFormats(input, lines);
  }
  return lines;
}

// Each line is encoded separately, so a failed conversion affects only that line.
std::string ReportFileBytes(const QStringList& lines) {
  std::string bytes;
  for (const QString& line : lines) {
    std::string encoded;
    const std::u16string_view text(reinterpret_cast<const char16_t*>(line.utf16()), std::size_t(line.size()));
    // Code page 1251 first; if the conversion fails, the line is written as UTF-8 instead.
    if (!platform::WideToMultiByte(1251, text, encoded)) encoded = line.toStdString();
    bytes += encoded;
    // Every line, the last included, ends with CR LF.
    bytes += "\r\n";
  }
  return bytes;
}
