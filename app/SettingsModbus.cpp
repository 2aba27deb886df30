/*
 * Carries the settings exchange over MODBUS. It builds the read and write frame for one row at a
 * time, turns a row's value into a 16-bit register or a block of text registers, and decodes read
 * replies back into the row. The rows are walked through CurrentMenu and CurrentItem, which the
 * exchange host shares, and NextModbusItem skips rows that have no register. Each request names
 * the reply it awaits (ByteItemRead, ByteItemWritten, ByteCommitEcho), so the byte dispatcher can
 * carry the exchange on. Frames are built with address 0. SendModbusRequest puts the configured
 * slave address into byte 0 and hands the frame to ModbusFrameSender, or to the serial port when
 * that is not set.
 */
#include "app/SettingsModbus.h"

#include <QComboBox>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/ExchangeHelpers.h"
#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "settings/Interrelations.h"
#include "settings/MenuPanel.h"
#include "settings/MenuPanelValues.h"
#include "app/ReplyIds.h"
#include "settings/RowValues.h"
#include "link/ModbusFrame.h"
#include "link/PortSettings.h"
#include "app/SettingsExchangeValues.h"
#include "link/UnitComm.h"
#include "settings/UnitData.h"
#include "xml/XmlConvert.h"

// When this hook is set, every frame goes out through it instead of the serial port.
TModbusFrameSender ModbusFrameSender;

namespace {

constexpr int kWireCodePage = 1251;
// MODBUS function codes: 0x03 reads holding registers, 0x06 writes one register and 0x10 writes
// several. DecodeItemModbus checks the reply's function byte against kReadHolding.
constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::uint8_t kWriteSingle = 0x06;
constexpr std::uint8_t kWriteMultiple = 0x10;

// Register values and addresses go out high byte first, as MODBUS orders them.
std::uint8_t High(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t Low(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

// A code in the register: signed codes -32768..32767, unsigned 0..65535.
std::optional<std::uint16_t> CodeRegister(std::int64_t code, bool isSigned) {
  // The mask keeps the low 16 bits, so a signed -1 becomes 0xFFFF, as does an unsigned 65535. A -1
  // with isSigned false is refused.
  if (isSigned ? (code < -32768 || code > 32767) : (code < 0 || code > 0xFFFF)) return std::nullopt;
  return static_cast<std::uint16_t>(code & 0xFFFF);
}

// The register value of a number: scaled by 10^digits, rounded to the
// nearest integer (halves to even). A row whose lower limit is negative
// holds two's complement -32768..32767, the others 0..65535. A value with
// more places than the register keeps has none: it would arrive changed.
std::optional<std::uint16_t> ScaledRegister(double value, std::uint16_t digits, bool isSigned) {
  if (HasMorePlaces(digits, value)) return std::nullopt;
  // For example, 12.5 with digits 1 scales to 125. The 1e6 bound refuses infinite or overflowing
  // products before the integer cast, and CodeRegister then applies the 16-bit range, so 40000
  // passes only when unsigned.
  const double scaled = std::nearbyint(value * std::pow(10.0, digits));
  if (!std::isfinite(scaled) || std::fabs(scaled) > 1.0e6) return std::nullopt;
  return CodeRegister(static_cast<std::int64_t>(scaled), isSigned);
}

// Gives two uppercase hex digits: 0x3A gives 3A. DecodeItemModbus uses them to record the raw
// register as $hhhh.
std::string HexByte(std::uint8_t b) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 0x0F]};
}

// Phase name by its 5-bit code; empty when the list has none.
QString ProviderName(unsigned code) {
  // A code past the list gives an empty name, and SetNumItem then receives that name as it is.
  return code < AnalogSelNames.size() ? AnalogSelNames[code] : QString();
}

// The register packs three 5-bit phase codes: phase 1 in bits 0-4, phase 2 in bits 5-9 and phase 3
// in bits 10-14. For example, 0x0443 gives 3, 2, 1. The function returns true in every case.
bool DecodePhases(TMenuPanel& row, std::uint16_t r) {
  const std::array<std::uint16_t, 3> codes = {static_cast<std::uint16_t>(r & 31u),
                                              static_cast<std::uint16_t>((r >> 5) & 31u),
                                              static_cast<std::uint16_t>((r >> 10) & 31u)};
  const QString names[3] = {ProviderName(codes[0]), ProviderName(codes[1]), ProviderName(codes[2])};
  // A phase combo is set only when the row has that many phases and the combo exists, and its edit
  // then shows the combo's current text.
  if (row.PhaseCount >= 1 && row.SelCombo) {
    row.SetNumItem(static_cast<std::uint16_t>(row.SelCombo->count()), names[0]);
    if (row.CurrentEdit) row.CurrentEdit->setText(row.SelCombo->currentText());
  }
  if (row.PhaseCount >= 2 && row.PhaseCombo2) {
    row.SetNumItem2(static_cast<std::uint16_t>(row.PhaseCombo2->count()), names[1]);
    if (row.PhaseEdit2) row.PhaseEdit2->setText(row.PhaseCombo2->currentText());
  }
  if (row.PhaseCount >= 3 && row.PhaseCombo3) {
    row.SetNumItem3(static_cast<std::uint16_t>(row.PhaseCombo3->count()), names[2]);
    if (row.PhaseEdit3) row.PhaseEdit3->setText(row.PhaseCombo3->currentText());
  }
  // UnChange and KeepPhases record the read codes as the row's unedited value, which PhaseCodes
  // gives back until the user edits the row.
  row.UnChange();
  // The phases the row does not have are no part of its value.
  std::array<std::uint16_t, 3> kept{0, 0, 0};
  for (int p = 0; p < std::min<int>(row.PhaseCount, 3); ++p) kept[std::size_t(p)] = codes[std::size_t(p)];
  row.KeepPhases(kept);
  ShowKeptValue(row);
  return true;
}

// The one filter behind the MODBUS row counts: the row is visible, writable unless read-only rows
// are included, and has a MODBUS value.
bool RowCountsIn(const TMenuPanel* row, bool includeReadOnly) {
  return row && !row->isHidden() && (includeReadOnly || row->Ro != 1) && RowHasModbusValue(*row);
}

}  // namespace

// ---------------------------------------------------------------------------
// Sending.

std::optional<std::uint8_t> ModbusSlaveAddress() {
  int value = 0;
  // An address that fails the check gives no value, and SendModbusRequest then ends the exchange.
  if (CheckModbusAddress(PortSettings.ModbusAddress, value) != ModbusAddressCheck::Ok) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// Takes the frame by value, overwrites byte 0 with the slave address and passes the index of the
// last byte, not the length. On a bad address or an empty frame it clears ReplyId, ends the
// exchange with a message and returns false. TxFrame is emptied after sending.
bool SendModbusRequest(std::vector<std::uint8_t> frame, std::uint16_t replyId) {
  const std::optional<std::uint8_t> address = ModbusSlaveAddress();
  if (!address || frame.empty()) {
    ReplyId = 0;
    if (ExchangeHost)
      ExchangeHost->EndExchange("Ошибка соединения", "Неверный адрес устройства MODBUS: " + PortSettings.ModbusAddress, 4);
    return false;
  }
  frame[0] = *address;
  TxFrame = std::move(frame);
  const std::size_t last = TxFrame.size() - 1;
  if (ModbusFrameSender) ModbusFrameSender(TxFrame, last, replyId);
  else if (SPort) SPort->SendModbusFrame(TxFrame, last, replyId);
  TxFrame.clear();
  return true;
}

// ---------------------------------------------------------------------------
// Frames and values.

std::string ReplyText(const std::vector<std::uint8_t>& bytes, std::size_t length, std::uint16_t count) {
  // The length is capped at the buffer's size, so a short buffer is never read past its end. The
  // text starts at byte 3, after the address, function and byte count.
  const std::vector<std::uint8_t> frame(bytes.begin(),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
  const std::string text = BufToStr(frame, 3, count, true);
  // Blanks and control characters at the ends are no part of the text: a
  // settings file keeps a value without them, so the row does too.
  const auto isEdge = [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; };
  std::size_t first = 0, last = text.size();
  while (first < last && isEdge(text[first])) ++first;
  while (last > first && isEdge(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// A row takes part over MODBUS only with a register address and a line type other than Fvoid.
bool RowHasModbusValue(const TMenuPanel& row) {
  return row.MbAddr != kNoModbusRegister && row.GetLineType() != Fvoid;
}

bool IsTextRow(const TMenuPanel& row) {
  return row.GetLineType() == Fstring || row.GetLineType() == ForderCode;
}

std::vector<std::uint8_t> ItemReadFrame(std::uint8_t address, const TMenuPanel& row) {
  // A text row reads kTextRegisters registers; any other row reads one.
  const std::uint16_t count = IsTextRow(row) ? kTextRegisters : 1;
  return {address, kReadHolding, High(row.MbAddr), Low(row.MbAddr), High(count), Low(count)};
}

std::vector<std::uint8_t> TextRegisterBytes(const TMenuPanel& row) {
  const QString text = row.ValueEdit ? row.ValueEdit->text() : QString();
  std::string bytes = Utf8ToAnsi(text.toStdString(), kWireCodePage);
  // resize pads the text with blanks to kTextBytes or cuts it to that length. WriteItemModbus
  // refuses a longer text before it builds the frame.
  bytes.resize(kTextBytes, ' ');
  return {bytes.begin(), bytes.end()};
}

// Gives no value when the row's value does not fit, and then puts the reason into why when why is
// given. Selection-like codes are checked as signed, discrete and bitfield codes as unsigned. Line
// types without a case give 0.
std::optional<std::uint16_t> ItemRegisterValue(TMenuPanel& row, std::string* why) {
  std::optional<std::uint16_t> value;
  std::string text;
  switch (row.GetLineType()) {
    case Fsel:
    case FmsrInp:
    case FlistSel:
      value = CodeRegister(SelectionCode(row), true);
      text = std::to_string(SelectionCode(row));
      break;
    case Fdiscrete:
    case Fbitfield:
      value = CodeRegister(SelectionCode(row), false);
      text = std::to_string(SelectionCode(row));
      break;
    case Ffloat:
      // The value that goes out is the one the row shows after its check. The
      // register holds the setting's own value, as the text protocol sends it,
      // not the value scaled by the row's coefficient for display.
      row.NewVarControl();
      // A negative lower limit makes the register signed (two's complement).
      value = ScaledRegister(row.Value, row.Digits, row.MinValue < 0);
      // Named as the row shows it, not in the relay's own unit.
      text = ScaledValueText(row.Value, row.Coef);
      // Too many decimal places get a reason of their own; a range failure falls through to the
      // general message below.
      if (!value && why && HasMorePlaces(row.Digits, row.Value)) {
        *why = "у значения " + text + " больше знаков после точки, чем хранит регистр MODBUS (" +
               std::to_string(row.Digits) + ")";
        return std::nullopt;
      }
      break;
    case Fphases: {
      // Five bits per phase; a code beyond them would spill into the next phase.
      const std::array<std::uint16_t, 3> codes = PhaseCodes(row);
      // Codes 3, 2, 1 pack to 3 | 64 | 1024 = 0x0443. Any code above 31 leaves no value.
      if (codes[0] <= 31 && codes[1] <= 31 && codes[2] <= 31)
        value = static_cast<std::uint16_t>(codes[0] | codes[1] << 5 | codes[2] << 10);
      text = std::to_string(codes[0]) + " " + std::to_string(codes[1]) + " " + std::to_string(codes[2]);
      break;
    }
    default:
      value = 0;
      break;
  }
  if (!value && why) *why = "значение " + text + " не помещается в регистр MODBUS";
  return value;
}

// A value that does not fit would go out as 0. WriteItemModbus refuses such rows before it builds
// the frame.
std::uint16_t ItemWriteValue(TMenuPanel& row) { return ItemRegisterValue(row).value_or(0); }

// A double quote passes here, since nothing is quoted. A text longer than kTextBytes after
// conversion is refused, because the registers hold no more.
std::string ModbusTextRefusal(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return "управляющий символ в тексте";
  if (text.contains(QStringLiteral("ERROR"))) return "слово ERROR в тексте";
  bool defaultUsed = false;
  const std::string bytes = Utf8ToAnsi(text.toStdString(), kWireCodePage, &defaultUsed);
  if (defaultUsed) return "символ текста не передается устройству";
  if (bytes.size() > kTextBytes) return "текст длиннее " + std::to_string(kTextBytes) + " символов";
  return {};
}

std::vector<std::uint8_t> ItemWriteFrame(std::uint8_t address, TMenuPanel& row) {
  // A text row is written with write-multiple: the register count kTextRegisters, the byte count
  // kTextBytes, then the padded bytes. Any other row writes one register.
  if (IsTextRow(row)) {
    std::vector<std::uint8_t> frame = {address,           kWriteMultiple,
                                       High(row.MbAddr),  Low(row.MbAddr),
                                       High(kTextRegisters), Low(kTextRegisters),
                                       static_cast<std::uint8_t>(kTextBytes)};
    const std::vector<std::uint8_t> text = TextRegisterBytes(row);
    frame.insert(frame.end(), text.begin(), text.end());
    return frame;
  }
  const std::uint16_t value = ItemWriteValue(row);
  return {address, kWriteSingle, High(row.MbAddr), Low(row.MbAddr), High(value), Low(value)};
}

// Writes kCommitValue into kCommitRegister, the command that stores the written settings. Its echo
// is awaited as ByteCommitEcho.
std::vector<std::uint8_t> CommitFrame(std::uint8_t address) {
  return {address, kWriteSingle, High(kCommitRegister), Low(kCommitRegister), High(kCommitValue), Low(kCommitValue)};
}

bool DecodeItemModbus(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex) {
  // lastIndex is the index of the last byte received, so n is the byte count, capped at the
  // buffer's size.
  const std::size_t n = lastIndex < bytes.size() ? lastIndex + 1 : bytes.size();
  TMenuPanel* row = RowAt(CurrentMenu, CurrentItem);
  if (!row || n < 3 || bytes[1] != kReadHolding) return false;
  const std::size_t count = bytes[2];
  const bool text = IsTextRow(*row);
  // Exactly the registers asked for, and the CRC after them.
  if (count != (text ? kTextBytes : 2u) || 3 + count + 2 > n) return false;
  // A row that is not text uses only this first register.
  const std::uint16_t r = static_cast<std::uint16_t>(bytes[3] << 8 | bytes[4]);
  // The device's value goes into the row; what that moves in other rows is no edit.
  const TProgramFill filling;
  ClearItemRecord();
  // The raw register goes into XmlItem.V as hex for the SetRow routines. Number and text rows
  // replace it below.
  XmlItem.V = "$" + HexByte(bytes[3]) + HexByte(bytes[4]);
  switch (row->GetLineType()) {
    case Fsel:
      return SetRowSel(true);
    case Ffloat: {
      // A row that allows negative values holds them as two's complement.
      // The row shows it scaled by its coefficient.
      const double raw = row->MinValue < 0 ? double(static_cast<std::int16_t>(r)) : double(r);
      // For example, register 0xFFF6 on a row with a negative lower limit and 1 digit gives -10 /
      // 10 = -1.
      XmlItem.V = GeneralNumberText(raw / std::pow(10.0, row->Digits));
      return SetRowFloat(true);
    }
    case Fstring:
    case ForderCode:
      XmlItem.V = ReplyText(bytes, n, kTextBytes);
      return SetRowString(true);
    case Fbitfield:
      return SetRowBitfield(true);
    case Fphases:
      return DecodePhases(*row, r);
    case Fdiscrete:
      return SetRowDiscrete(true);
    case FmsrInp:
      return SetRowMsrInp(true);
    case FlistSel:
      return SetRowListSel(true);
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// The exchange.

std::uint16_t NextModbusItem(std::uint16_t from, bool includeReadOnly) {
  // Asks the host for the next item after from and skips rows without a MODBUS value. 0 means
  // CurrentMenu has none left.
  if (!ExchangeHost) return 0;
  std::uint16_t i = ExchangeHost->NextItemToExchange(from, includeReadOnly);
  while (i != 0) {
    const TMenuPanel* row = RowAt(CurrentMenu, i);
    if (row && RowHasModbusValue(*row)) return i;
    i = ExchangeHost->NextItemToExchange(i, includeReadOnly);
  }
  return 0;
}

// With allMenus the page filter is the one of the write: visible pages of the configuration or
// other kind, up to the shortest of the three lists.
int ModbusRowsToExchange(bool allMenus, bool includeReadOnly) {
  auto rowsOf = [includeReadOnly](std::uint16_t menu) {
    if (menu == 0 || menu > MenuRows.size()) return 0;
    const auto& rows = MenuRows[menu - 1];
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [&](const TMenuPanel* r) { return RowCountsIn(r, includeReadOnly); }));
  };
  if (!allMenus) return rowsOf(CurrentMenu);
  int total = 0;
  const std::size_t count = std::min<std::size_t>({MenuCount, MenuStages.size(), MenuPages.size()});
  for (std::size_t k = 1; k <= count; ++k) {
    const std::uint16_t kind = MenuStages[k - 1].kind;
    if (MenuPages[k - 1] && MenuPages[k - 1]->TabVisible() && (kind == MenuKindConfiguration || kind == MenuKindOther))
      total += rowsOf(static_cast<std::uint16_t>(k));
  }
  return total;
}

void ReadSettingsModbus(bool allMenus) {
  if (!ExchangeHost) return;
  ExchangeAllMenus = allMenus;
  if (RirevMode) TraceOn = true;
  // Read-only rows are included unless WriteInProgress is set.
  const bool includeReadOnly = !WriteInProgress;
  if (allMenus) {
    SecondKindPass = false;
    CurrentItem = 0;
    CurrentMenu = 0;
    // Menus are tried in order until one has a MODBUS row, so a menu without one is passed over. A
    // CurrentMenu of 0 ends the search.
    do {
      CurrentMenu = ExchangeHost->NextMenuToExchange(CurrentMenu);
      if (CurrentMenu != 0) CurrentItem = NextModbusItem(0, includeReadOnly);
    } while (CurrentMenu != 0 && CurrentItem == 0);
  } else {
    // With one menu, CurrentMenu stays as the caller set it.
    CurrentItem = NextModbusItem(0, includeReadOnly);
  }
  ExchangeHost->SetProgressMax(ModbusRowsToExchange(allMenus, includeReadOnly));
  if (CurrentMenu != 0 && CurrentItem != 0) {
    ReadItemModbus();
    return;
  }
  // Reached when no menu taking part has a row with a MODBUS register.
  ExchangeHost->EndExchange("Считывание данных", "Здесь нечего считывать", 3);
}

void ReadItemModbus() {
  const TMenuPanel* row = RowAt(CurrentMenu, CurrentItem);
  if (!row) return;
  // The frame carries address 0; SendModbusRequest puts in the slave address.
  SendModbusRequest(ItemReadFrame(0, *row), ByteItemRead);
}

void WriteItemModbus() {
  TMenuPanel* row = RowAt(CurrentMenu, CurrentItem);
  if (!row) return;
  // Every row was checked before the write began; a value that cannot go out
  // whole is never sent changed all the same.
  std::string why;
  // On a refusal nothing is sent, ReplyId is cleared so no reply is awaited, and the write is
  // marked as no longer running.
  if (IsTextRow(*row) ? !(why = ModbusTextRefusal(row->ValueEdit ? row->ValueEdit->text() : QString())).empty()
                      : !ItemRegisterValue(*row, &why)) {
    ReplyId = 0;
    WriteInProgress = false;
    if (ExchangeHost) ExchangeHost->EndExchange("Запись данных", "Уставка не может быть передана устройству (" + why + ")", 4);
    return;
  }
  SendModbusRequest(ItemWriteFrame(0, *row), ByteItemWritten);
}

bool SendItemValueModbus() {
  // Only writable rows are sent. The result is true once a row was handed to WriteItemModbus, even
  // when that ended the exchange.
  CurrentItem = NextModbusItem(CurrentItem, false);
  if (CurrentItem == 0) return false;
  WriteItemModbus();
  return true;
}

// Like the other frames, this one carries address 0 until SendModbusRequest puts in the slave
// address.
void SaveSettingsCommandModbus() { SendModbusRequest(CommitFrame(0), ByteCommitEcho); }
