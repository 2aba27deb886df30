/*
 * Checks the relay simulator's fault injection: how fault texts are parsed and how each kind
 * changes replies in USB text mode and MODBUS mode. MakeRelay builds a Relay over the test model
 * with the parsed faults. Line sends one text command and joins every output chunk. ReadAddress
 * sends one checksummed MODBUS read. A Relay keeps its fault counters across Receive calls, so the
 * order of requests inside a test is part of what each test checks.
 */
#include <gtest/gtest.h>

#include "tools/relaysim/Relay.h"
#include "tools/relaysim/SimCrc.h"
#include "tools/relaysim/SimText.h"
#include "tests/relaysim/TestDevice.h"

using namespace relaysim;
using relaysim::testing::TestModel;

namespace {

// Slave address 5 matches the first byte of every frame built below. A fault text that fails to
// parse is reported and dropped, and the relay is still built.
Relay MakeRelay(Protocol protocol, std::initializer_list<const char*> faults) {
  RelayOptions o;
  o.protocol = protocol;
  o.modbusAddress = 5;
  for (const char* text : faults) {
    std::string error;
    auto fault = ParseFault(text, &error);
    EXPECT_TRUE(fault) << text << ": " << error;
    if (fault) o.faults.push_back(*fault);
  }
  return Relay(TestModel(), o);
}

// Pauses and hangup flags are ignored; only the bytes of every chunk are concatenated.
std::string Joined(const std::vector<Output>& out) {
  std::string s;
  for (const auto& o : out) s += o.bytes;
  return s;
}

std::string Line(Relay& relay, const char* command) { return Joined(relay.Receive(std::string(command) + "\n")); }

std::string ReadAddress(Relay& relay) {
  // Slave 5, function 3 (read holding registers), start 0x0F44, quantity 1. AppendCrc then adds
  // the two CRC bytes.
  std::string frame = {5, 3, 0x0F, 0x44, 0, 1};
  AppendCrc(frame);
  return Joined(relay.Receive(frame));
}

const std::string kMenuList = "<MENU>1 0;2 0;3 0;3 1;</MENU>\n";

}  // namespace

// A fault without a count gets remaining -1, as in "silence:GETMAIN". "error:GETMSR:1:2" keeps
// only the count 1 in remaining. Exception texts start with a code, decimal or hex, and
// "exception:2" alone gets remaining 1. Codes 0 and 256 are rejected, as are a missing or empty
// argument, a negative count, a space in a name, trailing text that is not a number, split without
// both size and pause, hangup with a name, and an unknown kind.
TEST(FaultSyntax, SyntaxTable) {
  struct Case {
    const char* text;
    bool ok;
    Fault::Kind kind;
    const char* name;
    int remaining;
  } cases[] = {
      {"silence:3", true, Fault::Kind::Silence, "", 3},
      {"silence:GETMAIN", true, Fault::Kind::Silence, "GETMAIN", -1},
      {"silence:GETMAIN:2", true, Fault::Kind::Silence, "GETMAIN", 2},
      {"error:GETMSR:1:2", true, Fault::Kind::Error, "GETMSR", 1},
      {"lost:F5@0030", true, Fault::Kind::Lost, "F5@0030", -1},
      {"error:SETSVAL", true, Fault::Kind::Error, "SETSVAL", -1},
      {"exception:2", true, Fault::Kind::Exception, "", 1},
      {"exception:0x04:F6", true, Fault::Kind::Exception, "F6", -1},
      {"exception:4:F16:2", true, Fault::Kind::Exception, "F16", 2},
      {"badcrc:2", true, Fault::Kind::BadCrc, "", 2},
      {"garble:F3:1", true, Fault::Kind::Garble, "F3", 1},
      {"split:4:50", true, Fault::Kind::Split, "", -1},
      {"split:4:50:GETSUBITEMS", true, Fault::Kind::Split, "GETSUBITEMS", -1},
      {"hangup:2", true, Fault::Kind::Hangup, "", 2},
      {"silence", false, {}, "", 0},
      {"silence:", false, {}, "", 0},
      {"silence:-1", false, {}, "", 0},
      {"silence:GET MAIN", false, {}, "", 0},
      {"silence:1:2", false, {}, "", 0},
      {"silence:GETMAIN:1:x", false, {}, "", 0},
      {"lost:GETMAIN:1:2:3", false, {}, "", 0},
      {"exception:0", false, {}, "", 0},
      {"exception:256", false, {}, "", 0},
      {"split:0:10", false, {}, "", 0},
      {"split:4", false, {}, "", 0},
      {"hangup:GETID", false, {}, "", 0},
      {"explode:1", false, {}, "", 0},
  };
  for (const auto& c : cases) {
    std::string error;
    auto f = ParseFault(c.text, &error);
    ASSERT_EQ(f.has_value(), c.ok) << c.text;
    // Every rejected text must also leave an error message.
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(f->kind, c.kind) << c.text;
    EXPECT_EQ(f->name, c.name) << c.text;
    EXPECT_EQ(f->remaining, c.remaining) << c.text;
  }
}

// "silence:2" swallows the first two replies whatever the command. A named silence with no count
// hits every SETSVAL but lets other commands through. GETSUBITEMS then shows the silenced write
// was still carried out.
TEST(Faults, SilenceCountsRequestsOrNamesOne) {
  Relay counted = MakeRelay(Protocol::Usb, {"silence:2"});
  EXPECT_EQ(Line(counted, "GETMAIN"), "");
  EXPECT_EQ(Line(counted, "GETMAIN"), "");
  EXPECT_EQ(Line(counted, "GETMAIN"), kMenuList);

  Relay named = MakeRelay(Protocol::Usb, {"silence:SETSVAL"});
  EXPECT_EQ(Line(named, "SETSVAL 2 1 131077 2"), "");
  EXPECT_EQ(Line(named, "GETMAIN"), kMenuList);
  EXPECT_EQ(Line(named, "SETSVAL 2 1 131077 2"), "");
  EXPECT_NE(Line(named, "GETSUBITEMS 2 0 0").find("<L>0;1;2;</L><D>0</D><V>1</V>"), std::string::npos)
      << "a request that got no reply was not carried out";
}

// GETID does not count toward the skip. The first two GETMAIN pass, the third gets ERROR, and the
// fourth is normal because the count of 1 is used up.
TEST(Faults, ASkipLetsTheFirstRequestsOfTheNamePass) {
  Relay relay = MakeRelay(Protocol::Usb, {"error:GETMAIN:1:2"});
  EXPECT_EQ(Line(relay, "GETID"), Utf8ToCp1251("ПРК-10М<1>\n"));
  EXPECT_EQ(Line(relay, "GETMAIN"), kMenuList);
  EXPECT_EQ(Line(relay, "GETMAIN"), kMenuList);
  EXPECT_EQ(Line(relay, "GETMAIN"), "ERROR\n");
  EXPECT_EQ(Line(relay, "GETMAIN"), kMenuList);
}

TEST(Faults, ErrorReplacesTheReplyOfTheNamedCommand) {
  Relay relay = MakeRelay(Protocol::Usb, {"error:GETMAIN:1"});
  EXPECT_EQ(Line(relay, "GETID"), Utf8ToCp1251("ПРК-10М<1>\n"));
  EXPECT_EQ(Line(relay, "GETMAIN"), "ERROR\n");
  EXPECT_EQ(Line(relay, "GETMAIN"), kMenuList);
}

// kMenuList is 30 bytes, so 10-byte chunks give three outputs of 10, 10 and 30 - 20 = 10. Only the
// chunks after the first wait 40 ms.
TEST(Faults, SplitSendsChunksWithPauses) {
  Relay relay = MakeRelay(Protocol::Usb, {"split:10:40"});
  auto out = relay.Receive("GETMAIN\n");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].pauseBeforeMs, 0);
  EXPECT_EQ(out[1].pauseBeforeMs, 40);
  EXPECT_EQ(out[2].pauseBeforeMs, 40);
  EXPECT_EQ(out[2].bytes.size(), kMenuList.size() - 20);
  EXPECT_EQ(Joined(out), kMenuList);
}

// Exactly one byte differs and the line end is untouched, so the reply still reads as one line.
// The next reply is clean because the count was 1.
TEST(Faults, GarbleChangesOneByteButKeepsTheLineEnd) {
  Relay relay = MakeRelay(Protocol::Usb, {"garble:1"});
  std::string reply = Line(relay, "GETMAIN");
  ASSERT_EQ(reply.size(), kMenuList.size());
  EXPECT_NE(reply, kMenuList);
  EXPECT_EQ(reply.back(), '\n');
  EXPECT_EQ(reply.find('\n'), reply.size() - 1);
  int differences = 0;
  for (std::size_t i = 0; i < reply.size(); ++i) differences += reply[i] != kMenuList[i];
  EXPECT_EQ(differences, 1);
  EXPECT_EQ(Line(relay, "GETMAIN"), kMenuList);
}

// The first two replies fail the CRC check and the third passes. It starts with slave 5, function
// 3 and byte count 2, followed by the two value bytes.
TEST(Faults, ModbusBadCrcThenGoodOnTheRetry) {
  Relay relay = MakeRelay(Protocol::Modbus, {"badcrc:2"});
  EXPECT_FALSE(HasValidCrc(ReadAddress(relay)));
  EXPECT_FALSE(HasValidCrc(ReadAddress(relay)));
  std::string good = ReadAddress(relay);
  EXPECT_TRUE(HasValidCrc(good));
  EXPECT_EQ(good.substr(0, 5), std::string({5, 3, 2, 0, 5}));
}

// The request writes 2 to register 0x0101 with function 6. The exception reply sets the function's
// high bit (0x86) and carries code 4. The read still returns 1, so the write was not applied, and
// the second write is echoed back as a normal function 6 reply.
TEST(Faults, ModbusExceptionInPlaceOfTheReplyAndNotCarriedOut) {
  Relay relay = MakeRelay(Protocol::Modbus, {"exception:4:F6:1"});
  std::string write = {5, 6, 0x01, 0x01, 0, 2};
  AppendCrc(write);
  std::string expected = {5, static_cast<char>(0x86), 4};
  AppendCrc(expected);
  EXPECT_EQ(Joined(relay.Receive(write)), expected);
  std::string read = {5, 3, 0x01, 0x01, 0, 1};
  AppendCrc(read);
  std::string value = {5, 3, 2, 0, 1};
  AppendCrc(value);
  EXPECT_EQ(Joined(relay.Receive(read)), value) << "reads are not hit, the write was not done";
  EXPECT_EQ(Joined(relay.Receive(write)), write) << "the second write goes through";
}

// The reply is dropped but the register was written, since a read now returns 2. The next
// identical write is answered normally.
TEST(Faults, ALostReplyIsNeverSentButTheRequestIsCarriedOut) {
  Relay relay = MakeRelay(Protocol::Modbus, {"lost:F6:1"});
  std::string write = {5, 6, 0x01, 0x01, 0, 2};
  AppendCrc(write);
  EXPECT_EQ(Joined(relay.Receive(write)), "");
  std::string read = {5, 3, 0x01, 0x01, 0, 1};
  AppendCrc(read);
  std::string value = {5, 3, 2, 0, 2};
  AppendCrc(value);
  EXPECT_EQ(Joined(relay.Receive(read)), value) << "the write was done";
  EXPECT_EQ(Joined(relay.Receive(write)), write) << "the fault was for one request";
}

// Two faults are active: a one-time exception code 2 for function 3 at register 0x0101, and a bad
// CRC for every function 3 reply. Another register gets a normal 7-byte reply (5 data bytes plus
// CRC) with a bad CRC. The target register gets a 5-byte exception with function 0x83 and code 2,
// then a 7-byte reply on the next request.
TEST(Faults, ModbusFaultNamedByRegisterHitsOnlyThatRegister) {
  Relay relay = MakeRelay(Protocol::Modbus, {"exception:2:F3@0101:1", "badcrc:F3"});
  std::string other = {5, 3, 0x0F, 0x44, 0, 1};
  AppendCrc(other);
  std::string target = {5, 3, 0x01, 0x01, 0, 1};
  AppendCrc(target);
  const std::string otherReply = Joined(relay.Receive(other));
  ASSERT_EQ(otherReply.size(), 7u);
  EXPECT_FALSE(HasValidCrc(otherReply)) << "a fault named by function alone takes every register";
  const std::string targetReply = Joined(relay.Receive(target));
  ASSERT_EQ(targetReply.size(), 5u);
  EXPECT_EQ(static_cast<unsigned char>(targetReply[1]), 0x83);
  EXPECT_EQ(targetReply[2], 2);
  const std::string again = Joined(relay.Receive(target));
  EXPECT_EQ(again.size(), 7u) << "the register fault was for one request";
}

// The first request is answered. Of the two requests in the next Receive, only one output comes
// back, flagged as a hangup, and after that the relay answers nothing.
TEST(Faults, HangupAfterTheGivenNumberOfRequests) {
  Relay relay = MakeRelay(Protocol::Usb, {"hangup:1"});
  EXPECT_EQ(Line(relay, "GETMAIN"), kMenuList);
  auto out = relay.Receive("GETMAIN\nGETMAIN\n");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].hangup);
  EXPECT_TRUE(relay.Receive("GETMAIN\n").empty());
}
