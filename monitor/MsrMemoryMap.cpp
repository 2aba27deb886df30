/*
 * Builds the MODBUS memory map of the loaded measurement configuration as one CR LF text. A Report
 * object collects the lines. Each row is assembled by padding a growing line to fixed columns,
 * counted in code points so that Cyrillic text aligns. Measurement, control and breaker-panel rows
 * come from the configuration tables and counts; the relay, acknowledgement and format-key
 * sections are fixed text. BuildMsrModbusMap writes the sections in order, and the breaker section
 * is present only when SwitchTable has entries.
 */
#include "monitor/MsrMemoryMap.h"

#include <charconv>
#include <vector>

#include "monitor/MsrConfig.h"
#include "monitor/MsrFormat.h"

namespace {

// Counts UTF-8 leading bytes, so each Cyrillic letter takes one column, the same as an ASCII
// letter.
std::size_t Length(const std::string& text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Only ever appends blanks. A line already at or past the width is left as it is, so an overlong
// name pushes the later columns to the right.
void PadTo(std::string& line, std::size_t width) {
  const std::size_t length = Length(line);
  if (length < width) line.append(width - length, ' ');
}

// Gives upper-case hexadecimal with at least four digits, so 0x1a gives "001A".
std::string Hex(std::uint16_t value) {
  char buf[8];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, 16);
  std::string text(buf, ptr);
  for (char& c : text)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  return text;
}

// 10 to the power -n as the program writes numbers ("0.01").
std::string Tenth(std::uint16_t n) { return GeneralNumber(1 / PowerOfTen(n)); }

// Collects the report lines. Each Line call appends CR LF, and calling it with no argument writes
// a blank line.
class Report {
 public:
  void Line(const std::string& text = {}) { text_ += text + "\r\n"; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Lays out one measurement row: the number at column 0, the name at 4, the primary register at 15,
// the secondary at 41 and the angle at 72.
void MeasurementLine(Report& r, int n, const TMsrMask& e) {
  std::string line = std::to_string(n) + ".";
  PadTo(line, 4);
  line += e.name;
  PadTo(line, 15);
  line += "0x" + Hex(e.mbaddr_kt) + "  F1";
  if (!e.unit1.empty()) line += " (" + e.unit1 + ")";
  PadTo(line, 41);
  line += "0x" + Hex(e.mbaddr) + "  F2";
  // A scaled secondary value shows its factor, so a prec of 2 with a unit gives " (x0.01 " plus
  // the unit and ")"; without a unit it shows only the factor.
  if (e.prec > 0) line += " (x" + Tenth(e.prec) + (e.unit1.empty() ? ")" : " " + e.unit1 + ")");
  else if (!e.unit1.empty()) line += " (" + e.unit1 + ")";
  PadTo(line, 72);
  line += "0x" + Hex(e.mbaddr_angl) + "  F2";
  r.Line(line);
}

// Lays out one control row: the name and its scale factor at column 4, the address at 24 and the
// format at 33. A counter whose L is neither "Int" nor "TimeSec" gets no format.
void ControlLine(Report& r, int n, const TCtrMask& e) {
  std::string line = std::to_string(n) + ".";
  PadTo(line, 4);
  line += e.name;
  if (e.pr > 0) line += " x" + Tenth(e.pr);
  PadTo(line, 24);
  line += "0x" + Hex(e.mbaddr);
  PadTo(line, 33);
  if (e.type == "counter") {
    if (e.L == "Int") line += "F3";
    else if (e.L == "TimeSec") line += "F4";
  } else if (e.type == "sel") {
    std::string items = e.L;
    // Appending a final ';' makes every find return a position, so the loop ends. "Off;On" is
    // listed as "0-Off;1-On;", and an empty L gives "0-;".
    if (items.empty() || items.back() != ';') items += ';';
    int k = 0;
    for (std::size_t at = 0; at < items.size();) {
      const std::size_t semi = items.find(';', at);
      line += std::to_string(k++) + "-" + items.substr(at, semi - at) + ";";
      at = semi + 1;
    }
  } else if (e.type == "bitfield") {
    line += "F5";
  } else if (e.type == "float") {
    line += "F6";
  }
  r.Line(line);
}

// Lists the four fixed breaker rows from SwitchAddrs first, then each SwitchTable entry that is
// not of type "str", numbered on from 5.
void SwitchSection(Report& r) {
  r.Line("Управление и контроль состояния выключателя");
  r.Line("__________________________________________________________");
  r.Line("№   Параметр                    Адрес    Формат   Диапазон");
  r.Line();
  r.Line("1.  Выключатель \"Включен\"       0x" + Hex(SwitchAddrs[SwitchReadOn]) + "   F7");
  r.Line("2.  Выключатель \"Отключен\"      0x" + Hex(SwitchAddrs[SwitchReadOff]) + "   F7");
  r.Line("3.  Команда \"Включить\"          0x" + Hex(SwitchAddrs[SwitchWriteOn]) + "   F8");
  r.Line("4.  Команда \"Отключить\"         0x" + Hex(SwitchAddrs[SwitchWriteOff]) + "   F8");
  int n = 5;
  for (const TSWMask& item : SwitchTable) {
    if (item.type == "str") continue;
    std::string line = std::to_string(n++) + ".";
    PadTo(line, 4);
    line += item.name;
    PadTo(line, 32);
    line += "0x" + Hex(item.mbr);
    PadTo(line, 41);
    if (item.type == "ind") {
      line += "F7";
    } else if (item.type == "sel") {
      line += "F9";
      PadTo(line, 50);
      // Each choice of a "sel" item is listed by its index, from column 50 onwards.
      for (std::size_t j = 0; j < item.B.size(); ++j) line += std::to_string(j) + "-" + item.B[j].name + ";";
    } else {
      line += "неизвесный тип";
    }
    r.Line(line);
  }
}

}  // namespace

// The stamp becomes the first line. The identity rows follow in the order of the array below, each
// label padded to 17 columns before its text from the identity array.
std::string BuildMsrModbusMap(const TMapIdentity& id, const std::string& stamp) {
  Report r;
  r.Line(stamp);
  r.Line();
  const std::pair<const char*, int> identity[] = {{"Объект:", 5},       {"Подстанция:", 6},  {"Присоединение:", 7},
                                                  {"Modbus адрес:", 8}, {"Модиф.ПРК:", 1},   {"Код заказа:", 2},
                                                  {"Серийн.номер:", 3}, {"Версия ПО:", 4}};
  for (const auto& [label, index] : identity) {
    std::string line = label;
    PadTo(line, 17);
    r.Line(line + id[std::size_t(index)]);
  }
  r.Line();

  r.Line("Измерение");
  r.Line("_________________ Первичное _______________ Вторичное _____________________ Угол _____");
  r.Line("№   Параметр   Адрес   Формат            Адрес   Формат                 Адрес   Формат");
  r.Line();
  int n = 1;
  // Each table is bounded by both its size and its count. The computed measurements continue the
  // numbering of the measured ones, while the control numbering restarts at 1.
  for (std::size_t i = 0; i < MsrTable.size() && i < MsrCount; ++i) MeasurementLine(r, n++, MsrTable[i]);
  for (std::size_t i = 0; i < CalcMsrTable.size() && i < CalcMsrCount; ++i) MeasurementLine(r, n++, CalcMsrTable[i]);
  r.Line();

  r.Line("Контроль");
  r.Line("_______________________________________");
  r.Line("№   Параметр            Адрес    Формат");
  r.Line();
  for (std::size_t i = 0; i < ChkTable.size() && i < ChkCount; ++i) ControlLine(r, int(i) + 1, ChkTable[i]);
  r.Line();

  // Without panel entries the relays follow the control values after their one blank line.
  if (!SwitchTable.empty()) {
    SwitchSection(r);
    r.Line();
  }

  r.Line("Управление выходными реле RL");
  r.Line("____________________________________________________________");
  r.Line("№   Параметр                      Адрес    Формат   Диапазон");
  r.Line();
  r.Line("1.  Управление выходным реле RL1  0x0101   F8       0xFF00-Включить;0x0000-Отключить");
  // The relay addresses are built as text, "0x010" plus k, which gives 0x0102 to 0x0106 for k from
  // 2 to 6.
  for (int k = 2; k <= 6; ++k)
    r.Line(std::to_string(k) + ".  Управление выходным реле RL" + std::to_string(k) + "  0x010" + std::to_string(k) +
           "   F8       - // -");
  r.Line();

  r.Line("Квитирование LED индикаторов и выходных реле RL");
  r.Line("____________________________________________________________");
  r.Line("№   Параметр                              Адрес    Формат   Диапазон");
  r.Line();
  r.Line("1.  Квитирование светодиодных индикаторов 0x0010   F8       0x0000-Квитировать");
  r.Line("2.  Квитирование выходных реле            0x0011   F8       - // -");
  r.Line();

  r.Line("Описание форматов");
  const std::vector<std::vector<std::string>> key = {
      {"F1\t\t32-битное число с плавающей запятой (1 бит для знака, 8 бит для экспоненты,", "\t\tи 23 бит для мантиссы)."},
      {"F2\t\tЗнаковое 16-битное число."},
      {"F3\t\tБеззнаковое 16-битное число."},
      {"F4\t\tБеззнаковое 16-битное число обозначающее количество секунд."},
      {"F5\t\tБитовое поле, 6-битное значение суммы инвертированных выходных реле/дискретных входов",
       "\t\t0x0001 - RL1/DI1", "\t\t0x0002 - RL2/DI2", "\t\t0x0004 - RL3/DI3", "\t\t0x0008 - RL4/DI4",
       "\t\t0x0010 - RL5/DI5", "\t\t0x0020 - RL6/DI6"},
      {"F6\t\tБеззнаковое 16-битное число:", "\t\t0        - Исправно", "\t\t1..65535 - Код неисправности"},
      {"F7\t\tЧтение - функция 02"},
      {"F8\t\tЗапись - функция 05"},
      {"F9\t\tЧтение - функция 03, Запись - функция 06"},
  };
  // The format blocks are separated by blank lines, with no blank line after the last block.
  for (std::size_t i = 0; i < key.size(); ++i) {
    for (const std::string& line : key[i]) r.Line(line);
    if (i + 1 < key.size()) r.Line();
  }
  return r.Text();
}

