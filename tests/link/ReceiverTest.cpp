#include "link/Receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes B(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Filled(std::size_t n, std::uint8_t v) { return Bytes(n, v); }

// Feeds chunks and records the events as letters: S start, D data, L line, P packet.
struct Harness {
  TRxState state;
  TReceiver rx{state};
  std::string log;
  std::vector<std::string> data;
  Harness() {
    rx.OnRxStart = [this] { log += 'S'; };
    rx.OnRxData = [this](const std::string& t) {
      log += 'D';
      data.push_back(t);
    };
    rx.OnLine = [this] { log += 'L'; };
    rx.OnPacket = [this] { log += 'P'; };
  }
  void Feed(const std::vector<Bytes>& chunks) {
    for (const Bytes& c : chunks) rx.Receive(c.data(), c.size());
  }
};

}  // namespace

TEST(Receiver, TextLinesCloseOnlyOnAChunkEndingInLf) {
  struct Case {
    const char* what;
    std::vector<Bytes> chunks;
    std::string events;
    std::string text;
  };
  const Case cases[] = {
      {"LF in a chunk of its own", {B("OK"), B("\n")}, "SDDL", "OK"},
      {"whole line in one chunk", {B("OK\n")}, "SDL", "OK"},
      {"inner LF does not close", {B("A\nB")}, "SD", "A\nB"},
      {"inner LF kept when a later chunk closes", {B("A\nB"), B("\n")}, "SDDL", "A\nB"},
      {"CR stays, only the LF goes", {B("ID 7\r"), B("\n")}, "SDDL", "ID 7\r"},
      {"text after a completed line is appended", {B("OK\n"), B("X\n")}, "SDLDL", "OKX"},
      {"split byte by byte", {B("G"), B("E"), B("T"), B("\n")}, "SDDDDL", "GET"},
      {"empty chunk changes nothing", {B(""), B("Z\n")}, "SDL", "Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    h.Feed(c.chunks);
    EXPECT_EQ(h.log, c.events);
    EXPECT_EQ(h.state.RxText, c.text);
  }
}

TEST(Receiver, ByteRepliesCompleteAtTheirLength) {
  struct Case {
    const char* what;
    std::uint8_t mode;
    std::uint16_t expected;
    std::vector<Bytes> chunks;
    std::string events;
    Bytes frame;
  };
  const Bytes seven = B({1, 3, 2, 0, 42, 0x38, 0x5B});
  const Case cases[] = {
      {"MODBUS 3 + 4 bytes", 2, 7, {B({1, 3, 2}), B({0, 42, 0x38, 0x5B})}, "SDDP", seven},
      {"MODBUS exception reply", 2, 7, {B({1, 0x83}), B({2, 0xC0, 0xF1})}, "SDDP", B({1, 0x83, 2, 0xC0, 0xF1})},
      {"MODBUS exception split after the address", 2, 7, {B({1}), B({0x83, 2, 0xC0, 0xF1})}, "SDDP",
       B({1, 0x83, 2, 0xC0, 0xF1})},
      {"5 bytes of a normal reply do not complete", 2, 7, {B({1, 3, 2, 0, 42})}, "SD", B({1, 3, 2, 0, 42})},
      {"exception reply followed by noise ends at 5", 2, 7, {B({1, 0x83, 2, 0xC0, 0xF1, 0xFF, 0xFF})}, "SDP",
       B({1, 0x83, 2, 0xC0, 0xF1})},
      {"block passing its length in one chunk ends at it", 1, 7, {B({1, 2, 3, 4, 5, 6, 7, 8, 9})}, "SDP",
       B({1, 2, 3, 4, 5, 6, 7})},
      {"bytes after completion are traced, not kept", 1, 3, {B({1, 2, 3}), B({4, 5})}, "SDPD", B({1, 2, 3})},
      {"function byte 0x83 counts only in MODBUS mode", 1, 7, {B({1, 0x83, 2, 0xC0, 0xF1})}, "SD",
       B({1, 0x83, 2, 0xC0, 0xF1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    h.state.ReceiveMode = c.mode;
    h.state.RxExpected = c.expected;
    h.Feed(c.chunks);
    EXPECT_EQ(h.log, c.events);
    EXPECT_EQ(h.state.RxFrame, c.frame);
    EXPECT_EQ(h.state.RxCount, c.frame.size());
  }
}

TEST(Receiver, AnnouncedBlockLongerThanTheUnannouncedLimitIsNotCutShort) {
  // A sample block of 1203 bytes arrives in chunks of 500: it must not be handed
  // on at 1001 bytes, and must be handed on exactly once, whole.
  Harness h;
  h.state.ReceiveMode = 1;
  h.state.RxExpected = 1203;
  Bytes block;
  for (int i = 0; i < 1203; ++i) block.push_back(static_cast<std::uint8_t>(i * 7));
  for (std::size_t at = 0; at < block.size(); at += 500) {
    std::size_t n = std::min<std::size_t>(500, block.size() - at);
    h.rx.Receive(block.data() + at, n);
    if (at + n < block.size()) {
      EXPECT_EQ(h.log.find('P'), std::string::npos) << "early at " << at + n;
    }
  }
  EXPECT_EQ(h.log, "SDDDP");
  EXPECT_EQ(h.state.RxFrame, block);
}

TEST(Receiver, UnannouncedReplyEndsAboveTheLimitWithTheWholeChunk) {
  Harness h;
  h.state.ReceiveMode = 1;
  h.state.RxExpected = 0;
  h.Feed({Filled(600, 1), Filled(600, 2), Filled(600, 3)});
  EXPECT_EQ(h.log, "SDDPD");
  EXPECT_EQ(h.state.RxCount, 1200);
  EXPECT_EQ(h.state.RxFrame.size(), 1200u);
}

TEST(Receiver, EverySplitOfAFrameGivesOnePacket) {
  const Bytes frame = B({5, 3, 4, 0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD});
  for (std::size_t first = 1; first < frame.size(); ++first) {
    for (std::size_t second = first; second <= frame.size(); ++second) {
      SCOPED_TRACE("split at " + std::to_string(first) + "," + std::to_string(second));
      Harness h;
      h.state.ReceiveMode = 2;
      h.state.RxExpected = static_cast<std::uint16_t>(frame.size());
      h.Feed({Bytes(frame.begin(), frame.begin() + first), Bytes(frame.begin() + first, frame.begin() + second),
              Bytes(frame.begin() + second, frame.end())});
      EXPECT_EQ(std::count(h.log.begin(), h.log.end(), 'P'), 1);
      EXPECT_EQ(std::count(h.log.begin(), h.log.end(), 'S'), 1);
      EXPECT_EQ(h.state.RxFrame, frame);
    }
  }
}

TEST(Receiver, HexTraceAndResetForTheNextReply) {
  Harness h;
  h.state.ReceiveMode = 2;
  h.state.RxExpected = 3;
  h.state.HexTrace = true;
  h.Feed({B({0x01, 0xA3}), B({0x0F})});
  ASSERT_EQ(h.data.size(), 2u);
  EXPECT_EQ(h.data[0], "01 A3 ");
  EXPECT_EQ(h.data[1], "0F ");
  h.state.HexTrace = false;
  h.state.RxText = "kept";
  h.rx.Reset();
  EXPECT_EQ(h.state.RxCount, 0);
  EXPECT_TRUE(h.state.RxFrame.empty());
  EXPECT_EQ(h.state.RxText, "kept");
  h.log.clear();
  h.Feed({B({9, 9, 9})});
  EXPECT_EQ(h.log, "SDP");  // a new reply starts and completes again after the reset
  EXPECT_EQ(h.data.back(), "");
}

// An event handler may free the receiver together with its owner in the
// middle of a chunk: the engine gives a reply up (a line past the longest, an
// exchange past its time) and the lost connection releases the link. The
// rest of the chunk is then left alone: nothing of the freed receiver or its
// state is touched and no further event is raised.
TEST(Receiver, AHandlerMayFreeTheReceiverInTheMiddleOfAChunk) {
  struct Owner {
    TRxState state;
    TReceiver rx{state};
  };
  struct Case {
    const char* what;
    std::uint8_t mode;
    std::vector<Bytes> chunks;
    std::string events;  // raised; the handler of the last one frees the owner
  };
  const Bytes longest(TReceiver::kLongestLine, 'y');
  const Case cases[] = {
      {"a line running past the longest is given up", 0, {longest, B("y\n")}, "SDD"},
      {"the first bytes of a line", 0, {B("OK\n")}, "S"},
      {"a chunk of a byte block", 1, {B({1, 2}), B({3, 4})}, "SDD"},
      {"the first bytes of a MODBUS frame", 2, {B({1, 3, 2, 0, 42})}, "S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto owner = std::make_unique<Owner>();
    owner->state.ReceiveMode = c.mode;
    owner->state.RxExpected = 5;
    std::string log;
    const std::size_t freeAt = c.events.size();
    // Freeing is the handler's last step: its own captures go with the owner.
    auto raised = [&log, &owner, freeAt](char event) {
      log += event;
      if (log.size() == freeAt) owner.reset();
    };
    owner->rx.OnRxStart = [raised] { raised('S'); };
    owner->rx.OnRxData = [raised](const std::string&) { raised('D'); };
    owner->rx.OnLine = [raised] { raised('L'); };
    owner->rx.OnPacket = [raised] { raised('P'); };
    for (const Bytes& chunk : c.chunks)
      if (owner) owner->rx.Receive(chunk.data(), chunk.size());
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(log, c.events);
  }
}
