#pragma once
// The byte reply dispatcher: every MODBUS reply frame and every binary block
// of the text protocol arrives here and moves the running exchange on by the
// reply id it was awaited with (TByteReplyId). The identity, the settings
// items and the commit are handled here; the routing table hands the others
// to the monitoring windows (TMonitorHooks::ByteReply).
#include <cstddef>
#include <cstdint>
#include <vector>

class TExchangeHost;

// Bit 0x80 of the function byte: a MODBUS exception reply.
bool IsExceptionFrame(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex);

// The dispatcher itself (TExchangeHost::ProcessByteReply).
void DispatchByteReply(TExchangeHost& host, const std::vector<std::uint8_t>& bytes, std::size_t lastIndex);
