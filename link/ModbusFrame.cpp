/*
 * Builds MODBUS RTU request frames without a CRC, predicts how many bytes the reply to a request
 * will have, and recognises exception replies and write requests. It also renders frames as hex
 * trace text with the CRC appended, words exception codes and parses a slave address typed as
 * text. The functions share no state; each works only on the bytes or text it is given.
 */
#include "link/ModbusFrame.h"

#include "link/Crc16.h"

#include <charconv>

// Reads the function from byte 1 and the quantity N from bytes 4 and 5. A frame shorter than two
// bytes has no function, so the previous length stands. Coils and discrete inputs pack eight to a
// byte: N = 9 gives 6 + 8/8 = 7, and N = 8 gives 6.
std::uint16_t ModbusReplyLength(const std::vector<std::uint8_t>& frame, std::uint16_t previous) {
  if (frame.size() < 2) return previous;
  // Bytes past the end read as zero, so a four-byte frame gives N = 0.
  auto at = [&](std::size_t i) -> unsigned { return i < frame.size() ? frame[i] : 0u; };
  const unsigned n = (at(4) << 8) | at(5);
  switch (frame[1]) {
    case 1:
    case 2:
      return static_cast<std::uint16_t>(n == 0 ? 6 : 6 + (n - 1) / 8);
    // Registers take two bytes each: N = 10 gives 5 + 20 = 25 bytes.
    case 3:
    case 4:
      return static_cast<std::uint16_t>(5 + 2 * n);  // wraps like the 16-bit original
    // These functions get a fixed eight-byte reply, whatever data the request carries.
    case 5:
    case 6:
    case 16:
      return 8;
    default:
      return previous;
  }
}

bool IsModbusException(const std::uint8_t* reply, std::size_t count) {
  // Only the high bit of the function byte decides. A null pointer or fewer than two bytes is
  // never an exception.
  return reply != nullptr && count >= 2 && (reply[1] & 0x80) != 0;
}

std::string HexWithBlanks(const std::uint8_t* bytes, std::size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
    out += ' ';
  }
  return out;
}

std::string ModbusTraceText(const std::vector<std::uint8_t>& frame) {
  // The trace shows the frame as it goes on the line, so the CRC is added before formatting.
  std::vector<std::uint8_t> sent = WithCrc(frame);
  std::string text = HexWithBlanks(sent.data(), sent.size());
  text.pop_back();  // no blank after the CRC high byte
  return text;
}

std::vector<std::uint8_t> ReadHoldingRegistersFrame(std::uint8_t address, std::uint16_t first,
                                                    std::uint16_t count) {
  return {address,
          0x03,
          static_cast<std::uint8_t>(first >> 8),
          static_cast<std::uint8_t>(first & 0xFF),
          static_cast<std::uint8_t>(count >> 8),
          static_cast<std::uint8_t>(count & 0xFF)};
}

std::vector<std::uint8_t> WriteRegistersFrame(std::uint8_t address, std::uint16_t first,
                                              const std::vector<std::uint8_t>& data) {
  // The register count is half the data length, and the byte-count field is the data length cut to
  // 8 bits. Four data bytes give 2 registers, a count of 4 and an 11-byte frame.
  const std::uint16_t registers = static_cast<std::uint16_t>(data.size() / 2);
  std::vector<std::uint8_t> frame;
  frame.reserve(7 + data.size());
  for (std::uint8_t b : {address, std::uint8_t{0x10}, static_cast<std::uint8_t>(first >> 8),
                         static_cast<std::uint8_t>(first & 0xFF), static_cast<std::uint8_t>(registers >> 8),
                         static_cast<std::uint8_t>(registers & 0xFF), static_cast<std::uint8_t>(data.size())})
    frame.push_back(b);
  for (std::uint8_t b : data) frame.push_back(b);
  return frame;
}

ModbusAddressCheck CheckModbusAddress(const std::string& text, int& value) {
  // Only leading blanks are skipped. An empty or blank-only text is NotANumber and leaves `value`
  // untouched.
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return ModbusAddressCheck::NotANumber;
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  // A sign is refused before parsing, because from_chars would accept a minus.
  if (*first == '+' || *first == '-') return ModbusAddressCheck::NotANumber;
  long long parsed = 0;
  // ptr != last rejects any trailing character, trailing blanks included, so "17 " is NotANumber.
  auto [ptr, ec] = std::from_chars(first, last, parsed);
  // Like an integer conversion: anything but digits, or more than fits in 32 bits, is no number.
  if (ec != std::errc() || ptr != last || parsed > 0x7FFFFFFF) return ModbusAddressCheck::NotANumber;
  // A number outside 1..247 still hands back its value: "0" gives OutOfRange with value 0, and
  // "300" gives OutOfRange with 300.
  if (parsed < kModbusAddressMin || parsed > kModbusAddressMax) {
    value = static_cast<int>(parsed);
    return ModbusAddressCheck::OutOfRange;
  }
  value = static_cast<int>(parsed);
  return ModbusAddressCheck::Ok;
}

std::string ModbusExceptionText(std::uint8_t code) {
  // Codes not listed (0, 7, 9 and 12 and up) keep the unknown-error words but still show their
  // number.
  const char* words = "неизвестная ошибка";
  switch (code) {
    case 1: words = "недопустимая функция"; break;
    case 2: words = "недопустимый адрес данных"; break;
    case 3: words = "недопустимое значение данных"; break;
    case 4: words = "отказ устройства"; break;
    case 5: words = "запрос принят, выполняется"; break;
    case 6: words = "устройство занято"; break;
    case 8: words = "ошибка чётности памяти"; break;
    case 10: words = "шлюз: путь недоступен"; break;
    case 11: words = "шлюз: устройство не ответило"; break;
    default: break;
  }
  return std::to_string(code) + ": " + words;
}

bool IsModbusWrite(const std::vector<std::uint8_t>& request) {
  // A frame too short to hold a function byte is never a write.
  if (request.size() < 2) return false;
  const std::uint8_t function = request[1];
  return function == 5 || function == 6 || function == 15 || function == 16;
}
