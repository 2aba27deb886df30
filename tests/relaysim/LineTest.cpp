// The relaysim program on a pseudo-terminal: raw bytes in, exact bytes out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <modbus.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <sstream>
#include <thread>

#include "tests/support/RelaysimProcess.h"
#include "tools/relaysim/SimCrc.h"
#include "tools/relaysim/SimText.h"

using namespace relaysim;
using relaysim::testing::RelaysimProcess;
using namespace std::chrono_literals;

namespace {

// These are the same device's settings in two file forms.
const std::string kFixture = std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m.xml";
const std::string kFixtureRvk = std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m.rvk";

// The directory is keyed by process id, so test processes running side by side never share a log
// file. Tests remove it after reading their log.
std::filesystem::path TempFile(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("relaysim-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir / name;
}

// The line carries CP1251, so text written here in UTF-8 is converted before it is sent or
// compared.
std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8); }

// A libmodbus RTU client on the relay's line.
struct ModbusClient {
  // ctx stays null when creating or connecting the context fails. Tests check it before any call.
  modbus_t* ctx = nullptr;
  // RTU at 115200 baud, 8N1, with a 1 s response timeout. The default slave 5 matches the
  // fixture's configured Modbus address.
  explicit ModbusClient(const std::string& path, int slave = 5) {
    ctx = modbus_new_rtu(path.c_str(), 115200, 'N', 8, 1);
    if (!ctx) return;
    modbus_set_slave(ctx, slave);
    modbus_set_response_timeout(ctx, 1, 0);
    // A context that failed to connect is freed and nulled here, so the destructor only closes one
    // that connected.
    if (modbus_connect(ctx) != 0) {
      modbus_free(ctx);
      ctx = nullptr;
    }
  }
  ~ModbusClient() {
    if (ctx) {
      modbus_close(ctx);
      modbus_free(ctx);
    }
  }
  // Reads eight registers, which is sixteen bytes, taking the high byte of each register first.
  // The bytes are cut at the first NUL and converted to UTF-8. If there is no NUL, find gives npos
  // and all sixteen bytes are kept. A failed read returns "<failed>".
  std::string ReadText(int first) {
    std::uint16_t regs[8] = {};
    if (modbus_read_registers(ctx, first, 8, regs) != 8) return "<failed>";
    std::string bytes;
    for (auto r : regs) {
      bytes.push_back(static_cast<char>(r >> 8));
      bytes.push_back(static_cast<char>(r & 0xFF));
    }
    return Cp1251ToUtf8(bytes.substr(0, bytes.find('\0')));
  }
  int ReadOne(int address) {
    std::uint16_t r = 0;
    // -1 marks a failed read, since a register value is always 0 to 65535.
    return modbus_read_registers(ctx, address, 1, &r) == 1 ? r : -1;
  }
};

}  // namespace

// The steps run in order and share state. The first SETSVAL is accepted and the next value is
// refused, and a menu index that GETMAIN does not list gets ERROR. The written text must then
// appear in GETINFO and, after the line is reopened, in the served menu.
TEST(RelaysimLine, UsbRepliesExactlyAndKeepsWrittenValues) {
  auto log = TempFile("usb.log");
  RelaysimProcess relay({"--protocol", "usb", "--settings", kFixture, "--log", log.string()});
  ASSERT_TRUE(relay.Started()) << relay.StartError();
  ASSERT_TRUE(relay.OpenLine());
  struct Step {
    const char* request;
    const char* reply;
  } steps[] = {
      {"GETID", "ПРК-10М<1>\n"},
      {"GETMAIN", "<MENU>1 0;2 0;3 0;3 1;3 2;4 0;5 0;6 0;7 0;</MENU>\n"},
      {"SETSSTR 2 1 131074 \"ПС 35 Озёрная\"", "OK\n"},
      {"SETSVAL 2 1 131081 3", "OK\n"},
      {"SETSVAL 2 1 131081 4", "ERROR\n"},
      {"SAVE", "OK\n"},
      {"GETSUBITEMS 9 0 0", "ERROR\n"},
  };
  for (const auto& s : steps) {
    // Each request gets the newline terminator the relay reads lines by.
    ASSERT_TRUE(relay.Write(Cp(s.request) + "\n"));
    EXPECT_EQ(relay.ReadLine(), Cp(s.reply)) << s.request;
  }
  ASSERT_TRUE(relay.Write("GETINFO\n"));
  std::string info = Cp1251ToUtf8(relay.ReadLine());
  EXPECT_NE(info.find("<Substation>ПС 35 Озёрная</Substation>"), std::string::npos) << info;
  EXPECT_NE(info.find("<ModBusAddr>5</ModBusAddr>"), std::string::npos) << info;

  // The program closes and reopens its port between operations; the line stays.
  relay.CloseLine();
  ASSERT_TRUE(relay.OpenLine());
  ASSERT_TRUE(relay.Write("GETSUBITEMS 2 0 0\n"));
  std::string menu = Cp1251ToUtf8(relay.ReadLine());
  EXPECT_NE(menu.find("<V>ПС 35 Озёрная</V>"), std::string::npos);
  // The log is read only after the process has exited with code 0.
  EXPECT_EQ(relay.CloseInputAndWait(), 0);

  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  std::string logged = text.str();
  // Each logged line is matched with its RX or TX tag and a space before it, so the match does not
  // depend on what comes earlier on the line.
  EXPECT_NE(logged.find(" RX GETID\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find(" TX ПРК-10М<1>\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find(" RX SETSVAL 2 1 131081 4\n"), std::string::npos) << logged;
  std::filesystem::remove_all(log.parent_path());
}

// Without a password, GETID reports level 0. After the configured password is sent in quotes, it
// reports the configured level 2.
TEST(RelaysimLine, RvkFileAndPasswordLogin) {
  RelaysimProcess relay({"--protocol", "usb", "--settings", kFixtureRvk, "--password", "1234", "--access-level", "2"});
  ASSERT_TRUE(relay.Started()) << relay.StartError();
  ASSERT_TRUE(relay.OpenLine());
  ASSERT_TRUE(relay.Write("GETID\n"));
  EXPECT_EQ(relay.ReadLine(), Cp("ПРК-10М<0>\n"));
  ASSERT_TRUE(relay.Write("GETID \"1234\"\n"));
  EXPECT_EQ(relay.ReadLine(), Cp("ПРК-10М<2>\n"));
  EXPECT_EQ(relay.TerminateAndWait(), 0);
}

TEST(RelaysimLine, SplitRepliesComeInTimedPieces) {
  // As the test checks it: the GETMAIN reply sends its first 8 bytes, then nothing for at least
  // 100 ms, then the rest.
  RelaysimProcess relay({"--protocol", "usb", "--settings", kFixture, "--fault", "split:8:300:GETMAIN:1"});
  ASSERT_TRUE(relay.Started()) << relay.StartError();
  ASSERT_TRUE(relay.OpenLine());
  ASSERT_TRUE(relay.Write("GETMAIN\n"));
  std::string first = relay.ReadBytes(8, 2000ms);
  EXPECT_EQ(first, "<MENU>1 ");
  EXPECT_EQ(relay.ReadBytes(64, 100ms), "") << "the next chunk waits for its pause";
  std::string rest = relay.ReadLine(5000ms);
  EXPECT_EQ(first + rest, "<MENU>1 0;2 0;3 0;3 1;3 2;4 0;5 0;6 0;7 0;</MENU>\n");
  ASSERT_TRUE(relay.Write("GETMAIN\n"));
  // After one use the fault no longer applies, and 50 bytes come within a second.
  EXPECT_EQ(relay.ReadBytes(50, 1000ms).size(), 50u) << "at once when the fault is spent";
}

TEST(RelaysimLine, SilenceThenHangUp) {
  // The first GETID goes unanswered and the second is answered. After the third, the process exits
  // with code 0 and nothing more comes on the line.
  RelaysimProcess relay({"--protocol", "usb", "--settings", kFixture, "--fault", "silence:1", "--fault", "hangup:2"});
  ASSERT_TRUE(relay.Started()) << relay.StartError();
  ASSERT_TRUE(relay.OpenLine());
  ASSERT_TRUE(relay.Write("GETID\n"));
  EXPECT_EQ(relay.ReadQuiet(300ms, 1000ms), "");
  ASSERT_TRUE(relay.Write("GETID\n"));
  EXPECT_EQ(relay.ReadLine(), Cp("ПРК-10М<1>\n"));
  ASSERT_TRUE(relay.Write("GETID\n"));
  EXPECT_EQ(relay.WaitForExit(3000ms), 0) << "the relay ends after it hung up";
  EXPECT_EQ(relay.ReadQuiet(100ms, 500ms), "");
}

TEST(RelaysimLine, BadCommandLinesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{"--settings", kFixture}, "no protocol"},
      {{"--protocol", "usb"}, "no settings"},
      {{"--protocol", "serial", "--settings", kFixture}, "unknown protocol"},
      {{"--protocol", "usb", "--settings", "/nonexistent/x.xml"}, "missing file"},
      {{"--protocol", "usb", "--settings", kFixture, "--fault", "badcrc:1"}, "MODBUS fault on USB"},
      {{"--protocol", "modbus", "--settings", kFixture, "--fault", "error:GETID"}, "USB fault on MODBUS"},
      {{"--protocol", "modbus", "--settings", kFixture, "--address", "300"}, "address out of range"},
      {{"--protocol", "usb", "--settings", kFixture, "--password", "12345"}, "password not 4 characters"},
  };
  for (const auto& c : cases) {
    RelaysimProcess relay(c.args);
    // Each bad command line must stop the relay before it starts, with exit code 2.
    EXPECT_FALSE(relay.Started()) << c.why;
    EXPECT_EQ(relay.WaitForExit(3000ms), 2) << c.why;
  }
}

TEST(RelaysimLine, LibmodbusReadsTheIdentityAndWritesSettings) {
  RelaysimProcess relay({"--protocol", "modbus", "--settings", kFixture});
  ASSERT_TRUE(relay.Started()) << relay.StartError();
  ModbusClient client(relay.Path());
  ASSERT_NE(client.ctx, nullptr) << modbus_strerror(errno);

  // Identity texts sit in rows of eight registers. 0x0F44 holds the configured address and 0x0088
  // the access word, which is 1 without a password.
  EXPECT_EQ(client.ReadText(0x0000), "ПРК-10М") << "the device name of the settings file";
  EXPECT_EQ(client.ReadText(0x0008), "ПРК10М-В2-51");
  EXPECT_EQ(client.ReadText(0x0010), "10М-004217");
  EXPECT_EQ(client.ReadText(0x0020), "ЦЭС Запад");
  EXPECT_EQ(client.ReadOne(0x0F44), 5);
  EXPECT_EQ(client.ReadOne(0x0088), 1);

  // "Ступени МТЗ" at 0x0104 (a selection), then a text row with 16 bytes.
  EXPECT_EQ(modbus_write_register(client.ctx, 0x0104, 1), 1);
  EXPECT_EQ(client.ReadOne(0x0104), 1);
  // The text is padded to 16 bytes with blanks. Each byte is cast to uint8_t before shifting, so
  // CP1251 bytes above 0x7F in a signed char do not spread sign bits into the register.
  std::string text = Cp("Север") + std::string(11, ' ');
  std::uint16_t regs[8];
  for (int i = 0; i < 8; ++i)
    regs[i] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(text[2 * i]) << 8 | static_cast<std::uint8_t>(text[2 * i + 1]));
  EXPECT_EQ(modbus_write_registers(client.ctx, 0x0020, 8, regs), 8);
  // The read gives back the text without the blanks, because ReadText stops at the NULs the relay
  // stores after it.
  EXPECT_EQ(client.ReadText(0x0020), "Север");
  EXPECT_EQ(modbus_write_register(client.ctx, 0x0089, 0x54FC), 1) << "commit";

  std::uint16_t r;
  // libmodbus reports a Modbus exception reply through errno. Illegal address, illegal value and
  // illegal function map to EMBXILADD, EMBXILVAL and EMBXILFUN.
  EXPECT_EQ(modbus_read_registers(client.ctx, 0x7000, 1, &r), -1);
  EXPECT_EQ(errno, EMBXILADD);
  EXPECT_EQ(modbus_write_register(client.ctx, 0x0104, 9), -1) << "past the selection's list";
  EXPECT_EQ(errno, EMBXILVAL);
  std::uint8_t coils[1];
  EXPECT_EQ(modbus_read_input_bits(client.ctx, 0, 1, coils), -1);
  EXPECT_EQ(errno, EMBXILFUN);
}

TEST(RelaysimLine, LibmodbusSeesTheInjectedModbusFaults) {
  // Each fault hits one request of its function and the retry succeeds. Bad CRC hits a read (3),
  // exception 6 a multiple write (16), and silence a single write (6). This runs at address 7 and
  // 9600 baud.
  RelaysimProcess relay({"--protocol", "modbus", "--settings", kFixture, "--address", "7", "--fault", "badcrc:F3:1",
                         "--fault", "exception:6:F16:1", "--fault", "silence:F6:1", "--baud", "9600"});
  ASSERT_TRUE(relay.Started()) << relay.StartError();
  ModbusClient client(relay.Path(), 7);
  ASSERT_NE(client.ctx, nullptr) << modbus_strerror(errno);
  std::uint16_t r;
  EXPECT_EQ(modbus_read_registers(client.ctx, 0x0F44, 1, &r), -1);
  EXPECT_EQ(errno, EMBBADCRC);
  // Discards whatever is left of the bad frame so the next request starts on a clean line.
  modbus_flush(client.ctx);
  EXPECT_EQ(modbus_read_registers(client.ctx, 0x0F44, 1, &r), 1);
  EXPECT_EQ(r, 7);
  std::uint16_t value = 2;
  EXPECT_EQ(modbus_write_registers(client.ctx, 0x0104, 1, &value), -1);
  EXPECT_EQ(errno, EMBXSBUSY) << "exception code 6";
  EXPECT_EQ(modbus_write_register(client.ctx, 0x0104, 2), -1);
  // The silenced write ends with the 1 s response timeout set in the client.
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_EQ(modbus_write_register(client.ctx, 0x0104, 2), 1);
  EXPECT_EQ(client.ReadOne(0x0104), 2);
}

TEST(RelaysimLine, RawModbusFrameOnTheLine) {
  RelaysimProcess relay({"--protocol", "modbus", "--settings", kFixture});
  ASSERT_TRUE(relay.Started()) << relay.StartError();
  ASSERT_TRUE(relay.OpenLine());
  // The program's access word request, byte for byte, and its reply.
  std::string request = {5, 3, 0, static_cast<char>(0x88), 0, 1};
  AppendCrc(request);
  ASSERT_TRUE(relay.Write(request));
  // The reply has byte count 2 and value 1, the access word without a password, and 7 bytes in all
  // with the CRC.
  std::string expected = {5, 3, 2, 0, 1};
  AppendCrc(expected);
  EXPECT_EQ(relay.ReadBytes(7, 2000ms), expected);
  // A function whose frame length the relay cannot know is ended by the pause.
  std::string unknown = {5, 0x2B, 0x0E, 1, 0};
  AppendCrc(unknown);
  ASSERT_TRUE(relay.Write(unknown));
  // The refusal is function 0x2B with the top bit set and exception code 1, five bytes with the
  // CRC.
  std::string refusal = {5, static_cast<char>(0xAB), 1};
  AppendCrc(refusal);
  EXPECT_EQ(relay.ReadBytes(5, 2000ms), refusal);
}

TEST(RelaysimLine, ServesAGivenTerminalDevice) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The master side is put in raw mode so echo and newline translation do not change the bytes the
  // test reads and writes.
  termios tio{};
  ::tcgetattr(master, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(master, TCSANOW, &tio);
  // The slave's name is given with --port, and the relay must serve that path rather than one of
  // its own.
  std::string device = ::ttyname(slave);
  {
    RelaysimProcess relay({"--protocol", "usb", "--settings", kFixture, "--port", device});
    ASSERT_TRUE(relay.Started()) << relay.StartError();
    EXPECT_EQ(relay.Path(), device);
    std::string request = "GETID\n";
    ASSERT_EQ(::write(master, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    std::string reply;
    auto end = std::chrono::steady_clock::now() + 2s;
    // Reads one byte at a time, polling 100 ms per try, until a newline or until 2 s have passed.
    while ((reply.empty() || reply.back() != '\n') && std::chrono::steady_clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      char c;
      if (::poll(&p, 1, 100) == 1 && ::read(master, &c, 1) == 1) reply.push_back(c);
    }
    EXPECT_EQ(reply, Cp("ПРК-10М<1>\n"));
    EXPECT_EQ(relay.TerminateAndWait(), 0);
  }
  ::close(slave);
  ::close(master);
}

TEST(RelaysimLine, BaudRatePacesTheReply) {
  // 1200 baud: 120 bytes a second, so the 50-byte menu list needs about 0.4 s.
  RelaysimProcess relay({"--protocol", "usb", "--settings", kFixture, "--baud", "1200"});
  ASSERT_TRUE(relay.Started()) << relay.StartError();
  ASSERT_TRUE(relay.OpenLine());
  ASSERT_TRUE(relay.Write("GETMAIN\n"));
  auto start = std::chrono::steady_clock::now();
  std::string firstPart = relay.ReadBytes(50, 200ms);
  // At 120 bytes a second, 0.2 s carries about 24 bytes, well under 40.
  EXPECT_LT(firstPart.size(), 40u) << "no more than the line speed allows in 0.2 s";
  std::string rest = relay.ReadLine(3000ms);
  // The 50 bytes are 6 for the opening tag, 4 for each of nine entries, 7 for the closing tag and
  // the newline.
  EXPECT_EQ(firstPart + rest, "<MENU>1 0;2 0;3 0;3 1;3 2;4 0;5 0;6 0;7 0;</MENU>\n");
  // 50 bytes at 120 a second take about 417 ms, so the 350 ms bound leaves a margin for timing.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 350ms);
}

TEST(RelaysimLine, ModbusRequestsKeepTheRtuSilence) {
  // 1200 baud: a character takes 8.3 ms, the 3.5-character silence 29 ms.
  auto log = TempFile("early.log");
  RelaysimProcess relay(
      {"--protocol", "modbus", "--settings", kFixture, "--baud", "1200", "--fault", "early", "--log", log.string()});
  ASSERT_TRUE(relay.Started()) << relay.StartError();
  ASSERT_TRUE(relay.OpenLine());
  std::string request = {5, 3, 0, static_cast<char>(0x88), 0, 1};
  AppendCrc(request);
  std::string expected = {5, 3, 2, 0, 1};
  AppendCrc(expected);

  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(relay.Write(request));
  EXPECT_EQ(relay.ReadBytes(7, 2000ms), expected);
  // The request's own line time, the silence after it, then the reply's.
  EXPECT_GE(std::chrono::steady_clock::now() - start, (8 + 3 + 7) * 8ms);
  // At once after the reply: part of the frame before, as a device sees it.
  ASSERT_TRUE(relay.Write(request));
  // Sent with no pause after the reply, the request is dropped and 300 ms pass with nothing.
  EXPECT_EQ(relay.ReadBytes(7, 300ms), "");
  // 60 ms is more than the 29 ms silence, so this request is accepted.
  std::this_thread::sleep_for(60ms);
  ASSERT_TRUE(relay.Write(request));
  EXPECT_EQ(relay.ReadBytes(7, 2000ms), expected);
  EXPECT_EQ(relay.CloseInputAndWait(), 0);

  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // The dropped request is marked in the log, and a count of early requests is written when the
  // relay ends.
  EXPECT_NE(text.str().find("(too early, dropped)"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("-- requests too early: 1\n"), std::string::npos) << text.str();
  std::filesystem::remove_all(log.parent_path());
}

// A relay ended while its object lives keeps its terminal's number: a program
// that opens the path again finds nothing there, not the relay of a test
// running beside it that the system gave the same number.
TEST(RelaysimLine, AnEndedRelaysPathIsNotGivenToTheNextRelay) {
  RelaysimProcess first({"--protocol", "usb", "--settings", kFixture});
  ASSERT_TRUE(first.Started()) << first.StartError();
  EXPECT_EQ(first.TerminateAndWait(), 0);
  RelaysimProcess second({"--protocol", "usb", "--settings", kFixture});
  ASSERT_TRUE(second.Started()) << second.StartError();
  // The first object is still alive, so its path must stay taken and the second relay needs a
  // different one.
  EXPECT_NE(second.Path(), first.Path());
}
