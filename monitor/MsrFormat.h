#pragma once
// Texts of the measurement window's values: the control-value formats, the
// measurement values of MODBUS registers, the presence masks of the text
// replies, the alarm rule and the device clock. Plain functions of their
// arguments; numbers are formatted and read independently of the locale.
#include <cstdint>
#include <string>
#include <string_view>

// --- control values -------------------------------------------------------------
// raw / 10^pr as "Int" (a number) or "TimeSec" (seconds as hours, minutes and
// seconds); any other form gives the empty text.
std::string FormatCounter(std::string_view form, std::uint16_t pr, std::uint16_t raw);
// Entry n (from 0) of a ";"-separated list; empty when the list is shorter.
std::string FormatSel(std::string_view list, std::uint32_t n);
// The lowest min(bits, 8) bits as "0"/"1", each followed by a blank; lowest
// bit first when lsbFirst is 1.
std::string FormatBitfield(std::uint32_t value, std::uint16_t bits, std::uint16_t lsbFirst);
// The device's state word: only for pr 0.
std::string FormatStatus(std::uint16_t pr, std::uint32_t value);

// --- numbers ------------------------------------------------------------------------
// A number in general format (at most 15 significant digits, no trailing zeros).
std::string GeneralNumber(double value);
// A number with `decimals` decimals after rounding to 10 significant digits.
std::string FixedNumber(double value, int decimals);
// The number a text holds (blanks around it allowed), 0 for anything else.
double NumberOrZero(std::string_view text);
// The whole number a text holds, 0 for anything else.
std::int64_t IntegerOrZero(std::string_view text);
// 10^n for the small powers the configuration uses.
double PowerOfTen(int n);

// --- MODBUS measurement registers ----------------------------------------------------
// The primary value: an IEEE 754 single precision number of four bytes, first byte highest.
std::string PrimaryValueText(const std::uint8_t* bytes, std::uint16_t prec);
// The secondary value: a signed register divided by 10^prec.
std::string SecondaryValueText(std::uint16_t reg, std::uint16_t prec);
// The angle: -1000 "---" (no angle), 1000 empty (no vector), else degrees.
std::string AngleText(std::uint16_t reg);

// --- presence masks of the text replies -------------------------------------------------
// "0x..." read as hexadecimal from the third character on, otherwise decimal;
// 32 bits wide.
std::uint64_t MaskFromText(std::string_view text);

// --- the alarm rule ----------------------------------------------------------------
struct TAlarmThresholds {
  double ErrUp = 3.0;
  double WarUp = 2.0;
  double WarDown = 1.0;
  double ErrDown = 0.0;
};
// Mask bits: 1 sound, 2 ErrUp, 4 WarUp, 8 WarDown, 16 ErrDown enabled.
enum : std::uint16_t { AlarmSound = 1, AlarmErrUp = 2, AlarmWarUp = 4, AlarmWarDown = 8, AlarmErrDown = 16 };
// 0 normal; 1 above ErrUp, 2 above WarUp, 3 below WarDown, 4 below ErrDown
// (the first that holds, comparisons strict).
std::uint16_t AlarmState(double value, std::uint16_t mask, const TAlarmThresholds& t);
// Colour of an alarm state as 0xBBGGRR (0 for state 0).
std::uint32_t AlarmColor(std::uint16_t state);

// --- the device clock ---------------------------------------------------------------
struct TClockTexts {
  std::string date;  // dd.mm.yyyy
  std::string time;  // hh:nn:ss
};
// Seconds since 1970-01-01 00:00 of the device's local time.
TClockTexts ClockTextsOfSeconds(std::int64_t seconds);
// Year, month, day, hour, minute, second as read from six registers.
TClockTexts ClockTextsOfFields(const std::uint16_t fields[6]);
// The six fields of a local time given as seconds since 1970.
void ClockFieldsOfSeconds(std::int64_t seconds, std::uint16_t fields[6]);
