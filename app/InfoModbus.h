#pragma once
// The device identity over MODBUS RTU: seven reads of holding registers
// (order code, serial number, firmware, object, substation, connection as
// 16-character texts, then the MODBUS address register) into the device
// column of the information window. Step n is awaited with reply id n; the
// byte dispatcher runs the steps one after the other.
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::uint8_t kInfoModbusSteps = 7;

// The request of a step (address, function 3, first register, count); empty
// for a step outside 1..7.
std::vector<std::uint8_t> InfoModbusFrame(std::uint8_t address, std::uint8_t step);

// Sends the request of a step with reply id = step. False when there is no
// such step or it could not be sent.
bool RequestInfoModbus(std::uint8_t step);

// Decodes the reply of a step into InfoValues.Dev. Steps 1-6 take a read
// reply of 16 data bytes as text; step 7 a reply of 2 data bytes, whose low
// byte is the address. A reply that is an exception, not a read reply or
// shorter than it says gives false and "ERROR" in the step's value.
bool ParseInfoModbus(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex, std::uint8_t step);
