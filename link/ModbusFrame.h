#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// MODBUS RTU framing shared by the request/answer engine and device identification.

// Byte count of the reply that a request frame (address, function, data; no CRC)
// asks for. Functions 1 and 2: 5 + ceil(N / 8), 6 for N = 0; 3 and 4: 5 + 2N in
// 16-bit arithmetic; 5, 6 and 16: 8. N is the big-endian quantity in bytes 4 and
// 5 of the frame (missing bytes count as zero). Any other function keeps
// `previous`, the length expected for the request before.
std::uint16_t ModbusReplyLength(const std::vector<std::uint8_t>& frame, std::uint16_t previous);

// An exception reply: address, function | 0x80, exception code, CRC (5 bytes).
constexpr std::size_t kModbusExceptionLength = 5;
bool IsModbusException(const std::uint8_t* reply, std::size_t count);
// The exception code in words with its number, e.g. "3: недопустимое значение данных".
std::string ModbusExceptionText(std::uint8_t code);
// A request that changes the device (functions 5, 6, 15, 16).
bool IsModbusWrite(const std::vector<std::uint8_t>& request);

// Trace form of a request: each frame byte as two upper-case hex digits and a
// blank, then the CRC low byte, a blank and the CRC high byte (nothing after it).
// 01 03 00 00 00 08 gives "01 03 00 00 00 08 44 0C".
std::string ModbusTraceText(const std::vector<std::uint8_t>& frame);

// Each byte as two upper-case hex digits followed by one blank ("01 A3 ").
std::string HexWithBlanks(const std::uint8_t* bytes, std::size_t count);

// Request builders (no CRC; the sender appends it).
std::vector<std::uint8_t> ReadHoldingRegistersFrame(std::uint8_t address, std::uint16_t first,
                                                    std::uint16_t count);
std::vector<std::uint8_t> WriteRegistersFrame(std::uint8_t address, std::uint16_t first,
                                              const std::vector<std::uint8_t>& data);

// The slave address as typed or stored: decimal digits, leading blanks allowed.
enum class ModbusAddressCheck { Ok, NotANumber, OutOfRange };
constexpr int kModbusAddressMin = 1;
constexpr int kModbusAddressMax = 247;
// Never throws; `value` gets the number when the text is a number (also out of range).
ModbusAddressCheck CheckModbusAddress(const std::string& text, int& value);
