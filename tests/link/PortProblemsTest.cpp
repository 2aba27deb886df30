// Port open failures told in words, the search that does not replace a missing
// port unasked, and stable links to a port.
#include "link/PortProblems.h"
#include "tests/link/EngineRelaySim.h"
#include "tests/link/EngineTestSupport.h"
#include "tests/support/TempFolder.h"

#include "link/PortSettings.h"
#include "platform/SerialLine.h"
#include "platform/SerialPorts.h"

#include <cerrno>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PortProblemTextTest, NamesThePortTheCauseAndTheRemedy) {
  struct Case {
    int code;
    const char* group;
    std::vector<std::string> parts;
  } cases[] = {
      {ENOENT, "", {"Порт /dev/ttyUSB7 не найден"}},
      {ENXIO, "", {"Порт /dev/ttyUSB7 не найден"}},
      {EACCES, "dialout", {"Нет доступа к порту /dev/ttyUSB7", "группу dialout", "usermod -aG dialout"}},
      {EACCES, "uucp", {"группу uucp", "usermod -aG uucp"}},
      {EACCES, "", {"Нет доступа к порту /dev/ttyUSB7", "права на чтение и запись"}},
      {EACCES, "root", {"права на чтение и запись"}},  // joining root is no advice
      {EBUSY, "", {"Порт /dev/ttyUSB7 занят другой программой"}},
      {ENOTTY, "", {"/dev/ttyUSB7 не является последовательным портом"}},
      {EINVAL, "", {"Порт /dev/ttyUSB7 не поддерживает выбранные настройки"}},
      {EIO, "", {"Не удалось открыть порт /dev/ttyUSB7 (ошибка 5)"}},
  };
  for (const Case& c : cases) {
    const std::string text = PortProblemText("/dev/ttyUSB7", c.code, c.group);
    SCOPED_TRACE(text);
    for (const std::string& part : c.parts) EXPECT_TRUE(Holds(text, part)) << part;
    if (std::string(c.group).empty() || std::string(c.group) == "root") {
      EXPECT_FALSE(Holds(text, "usermod"));
    }
  }
}

class PortProblemsTest : public IdentifyFixture {
 protected:
  void SetUp() override {
    IdentifyFixture::SetUp();
    Keep(LastPortProblem);
    engine->Ask = [this](const std::string&, const std::string& text, std::uint8_t, std::uint8_t) {
      questions.push_back(text);
      return answer;
    };
  }
  // Identification on the configured USB port alone; the text the user gets.
  std::string FailureText(const std::string& port) {
    PortSettings.UsbPortName = port;
    EXPECT_EQ(Identify(false), "");
    EXPECT_EQ(engine->Comm(), nullptr);
    return NoDeviceText("Устройство не подключено");
  }
  std::vector<std::string> questions;
  std::uint8_t answer = 3;
  TempFolder folder;
};

TEST_F(PortProblemsTest, OpenFailuresOnRealFilesNameTheCause) {
  const std::string regular = folder.Path() + "/notaport";
  std::ofstream(regular) << "x";
  platform::PtyPair held;
  ASSERT_TRUE(held.Create());
  platform::SerialLine other;  // another user of the port holds its exclusive lock
  ASSERT_TRUE(other.Open(held.DevicePath()));
  platform::PtyPair silent;
  ASSERT_TRUE(silent.Create());

  struct Case {
    std::string port;
    std::string expected;
  } cases[] = {
      {folder.Path() + "/ttyGone", "Порт " + folder.Path() + "/ttyGone не найден"},
      {regular, regular + " не является последовательным портом"},
      {held.DevicePath(), "Порт " + held.DevicePath() + " занят другой программой"},
      {silent.DevicePath(), "Устройство не подключено"},  // the port opened; nobody answered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_TRUE(Holds(FailureText(c.port), c.expected)) << FailureText(c.port);
  }
}

// Root opens any device whatever its mode, so the refused open runs in a child
// that has dropped to an ordinary user; it hands back the error code.
int OpenAsNobody(const std::string& path) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    int code = -1;
    if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
      platform::SerialLine line;
      code = line.Open(path) ? 0 : line.Error();
    }
    [[maybe_unused]] ssize_t n = ::write(fds[1], &code, sizeof code);
    ::_exit(0);
  }
  ::close(fds[1]);
  int code = -1;
  if (pid < 0 || ::read(fds[0], &code, sizeof code) != sizeof code) code = -1;
  ::close(fds[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return code;
}

TEST_F(PortProblemsTest, RefusedAccessNamesTheGroupThatOwnsThePort) {
  platform::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  const std::string path = pty.DevicePath();
  // The usual serial port: owned by root and a group that may read and write it.
  group* dialout = ::getgrnam("dialout");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_NE(dialout, nullptr) << "no dialout group on this machine";
    ASSERT_EQ(::chown(path.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
    ASSERT_EQ(OpenAsNobody(path), EACCES);
    NotePortProblem(path, EACCES);
  } else {
    // An ordinary user cannot give the device away; a mode of nothing refuses it.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_TRUE(Holds(FailureText(path), "Нет доступа к порту " + path)) << FailureText(path);
    return;
  }
  const std::string text = NoDeviceText("Устройство не подключено");
  EXPECT_TRUE(Holds(text, "Нет доступа к порту " + path)) << text;
  EXPECT_TRUE(Holds(text, "usermod -aG dialout")) << text;
}

TEST_F(PortProblemsTest, MissingConfiguredPortIsReplacedOnlyWhenTheUserAgrees) {
  RelaySim relay;
  ASSERT_TRUE(relay.Start("usb"));
  const std::string gone = folder.Path() + "/ttyUSB9";
  for (std::uint8_t reply : {std::uint8_t{3}, std::uint8_t{1}}) {  // "Нет", then "Да"
    SCOPED_TRACE(reply);
    questions.clear();
    answer = reply;
    PortSettings.UsbPortName = gone;
    const std::string id = Identify(true, {gone, relay.Path()});
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(Holds(questions[0], "Порт " + gone + " не найден")) << questions[0];
    if (reply == 1) {
      EXPECT_EQ(id, "ПРК-10М");
      EXPECT_EQ(PortSettings.UsbPortName, relay.Path());
      engine->ReleasePort();
    } else {
      EXPECT_EQ(id, "");
      EXPECT_EQ(PortSettings.UsbPortName, gone);
      EXPECT_TRUE(Holds(NoDeviceText("Устройство не подключено"), "Порт " + gone + " не найден"));
    }
  }
  // A configured port that is there but silent is searched past without a question.
  platform::PtyPair silent;
  ASSERT_TRUE(silent.Create());
  questions.clear();
  PortSettings.UsbPortName = silent.DevicePath();
  EXPECT_EQ(Identify(true, {silent.DevicePath(), relay.Path()}), "ПРК-10М");
  EXPECT_TRUE(questions.empty());
}

TEST_F(PortProblemsTest, StableLinkIsThePortItPointsTo) {
  // A device that answers only the search's bare password, so that the first
  // attempt on the configured link fails and the search finds it by its target.
  ScriptedDevice device([](const std::string& request) {
    return request == "GETID 1234\n" ? std::string("PRK<2>\n") : std::string();
  });
  const std::string byId = folder.Path() + "/usb-Relay_PRK10M-if00-port0";
  ASSERT_EQ(::symlink(device.Path().c_str(), byId.c_str()), 0);
  EXPECT_TRUE(IsSamePort(byId, device.Path()));
  EXPECT_FALSE(IsSamePort(byId, folder.Path() + "/other"));

  platform::PtyPair silent;
  ASSERT_TRUE(silent.Create());
  PortSettings.UsbPortName = byId;
  DevicePassword = "1234";
  EXPECT_EQ(Identify(true, {silent.DevicePath(), device.Path()}), "PRK");
  EXPECT_EQ(PortSettings.UsbPortName, byId);
  EXPECT_EQ(ConnectionText, "USB,  " + byId);
  EXPECT_TRUE(questions.empty());

  // The port list shows the target under the configured link's name.
  EXPECT_EQ(platform::PortListShowingLinks({"/dev/ttyS0", device.Path()}, {byId, "/dev/ttyS0"}),
            (std::vector<std::string>{"/dev/ttyS0", byId}));
}

}  // namespace
