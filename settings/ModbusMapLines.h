#pragma once
// The lines of the settings reports: the settings protocol (every shown
// setting with its new value) and the MODBUS memory map (every shown setting
// with its register, format and range, the registers of the internal logic
// signals and the description of the formats). Plain data in, text lines out:
// what the rows show is collected elsewhere (ModbusMap.h).
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/MenuPanel.h"
#include "settings/UnitData.h"

// One shown settings row as the reports read it.
struct TReportRow {
  QString Num;   // NumLabel
  QString Name;  // NameLabel
  QString Step;  // StepLabel
  uint16_t MbAddr = 0;
  TLineType LineType = Fvoid;
  QStringList SelEntries;  // the entries SelCombo holds now, in order
  QString SelText;         // SelCombo's current text
  QString Phase2Text, Phase3Text;
  QString ValueText;  // ValueEdit
  QString Bits;       // the texts of the shown bit edits, in order, joined
  uint16_t PhaseCount = 0;
  double MinValue = 0, MaxValue = 0;
  uint16_t Digits = 0;
};

// One shown page: its tab caption, its hint (the menu's note) and shown rows.
struct TReportPage {
  QString Caption;
  QString Hint;
  std::vector<TReportRow> Rows;
};

struct TReportInput {
  // First line: the local date and time as "dd.mm.yyyy  hh:nn:ss ".
  QString Stamp;
  // The configuration column of the device-information window, rows 1..8:
  // modification, order code, serial number, firmware version, object,
  // substation, connection, MODBUS address (index 0 unused).
  std::array<QString, 9> Identity;
  std::vector<TReportPage> Pages;
  std::vector<TDiscSel> DiscSels;
  std::vector<QString> AnalogSelNames;
};

// Appends blanks until the line has `width` characters; a longer line is kept.
QString PadTo(const QString& line, int width);
// Four upper-case hexadecimal digits.
QString Hex4(uint32_t value);
// value × 10^digits, rounded to the nearest integer (halves to even), as a
// decimal integer.
QString ScaledInteger(double value, uint16_t digits);

// The line of one row in the protocol (map false) or the memory map (true).
QString ReportRowLine(const TReportRow& row, bool map);
// The whole report, line by line.
QStringList ReportLines(const TReportInput& input, bool map);
// The file's bytes: the lines in code page 1251, each ended by CR LF.
std::string ReportFileBytes(const QStringList& lines);
