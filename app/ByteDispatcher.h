#pragma once
// The byte reply dispatcher: every MODBUS reply frame and every binary block
// of the text protocol arrives here and moves the running exchange on by the
// reply id it was awaited with (TByteReplyId). The identity, the settings
// items and the commit are handled here; the routing table hands the others
// to the monitoring windows.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class TExchangeHost;

// Byte replies of the monitoring windows: the reply id,
// the reply bytes[0..lastIndex] and whether it is a MODBUS exception reply.
// ReplyId is already 0 when it is called. Unset: the reply is dropped.
using TMonitorByteReply = std::function<void(std::uint16_t id, const std::vector<std::uint8_t>& bytes,
                                             std::size_t lastIndex, bool exception)>;
extern TMonitorByteReply MonitorByteReply;

// Bit 0x80 of the function byte: a MODBUS exception reply.
bool IsExceptionFrame(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex);

// The dispatcher itself (TExchangeHost::ProcessByteReply).
void DispatchByteReply(TExchangeHost& host, const std::vector<std::uint8_t>& bytes, std::size_t lastIndex);
