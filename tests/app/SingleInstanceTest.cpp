// The single-instance hand-over between two real processes: the test program
// starts itself again as the "second start" (see SecondStart below).
#include "tests/app/AppTestSupport.h"
#include "app/CommandLine.h"
#include "platform/DisplaySeat.h"
#include "settings/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSecondStartEnv = "RAVIK_TEST_SECOND_START";
// The second start finds the instance as Ravik does, from its own environment
// (the value of this variable is not used).
constexpr const char* kOwnNameStartEnv = "RAVIK_TEST_OWN_NAME_START";
constexpr const char* kSecondStartArgsEnv = "RAVIK_TEST_SECOND_START_ARGS";
constexpr int kHandedOverExit = 0;
constexpr int kWouldStartExit = 10;
constexpr int kNotHandedOverExit = 11;

// When the test program runs as the second start it does what Ravik's main
// does before its application object exists, and ends: handed over or not.
[[maybe_unused]] const bool kSecondStart = [] {
  const char* given = std::getenv(kSecondStartEnv);
  const bool ownName = std::getenv(kOwnNameStartEnv) != nullptr;
  if (!given && !ownName) return false;
  const std::string name = ownName ? InstanceServerName(kRavikInstance).toStdString() : std::string(given);
  std::vector<std::string> args;
  std::istringstream lines(std::getenv(kSecondStartArgsEnv) ? std::getenv(kSecondStartArgsEnv) : "");
  for (std::string line; std::getline(lines, line);) args.push_back(line);
  const TOutgoingHandOver handOver = BuildHandOver(fs::read_symlink("/proc/self/exe").string(), args, fs::current_path());
  THandOverTimeouts timeouts;
  timeouts.ReceivedMs = 3000;
  timeouts.ActedMs = 10000;
  TSingleInstance instance(QString::fromStdString(name), timeouts);
  if (instance.Check(handOver.Text, handOver.Named, handOver.Unsent, handOver.Ignored)) std::exit(kWouldStartExit);
  std::exit(instance.HandedOver() ? kHandedOverExit : kNotHandedOverExit);
}();

// Run as a whole start of the program: check, build for a while (the
// windows), listen, serve hand-overs for a while and end with an exit code
// that says what happened.
constexpr const char* kWholeStartEnv = "RAVIK_TEST_WHOLE_START";
constexpr int kListenedExit = 20;  // + the number of hand-overs taken
constexpr int kNotListeningExit = 30;

int RunWholeStart(const char* name) {
  TSingleInstance instance(QString::fromUtf8(name));
  if (!instance.Check(R"("/opt/Ravik" rirev)")) return kHandedOverExit;
  static int argc = 1;
  static char program[] = "whole_start";
  static char* argv[] = {program, nullptr};
  QCoreApplication app(argc, argv);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int taken = 0;
  if (!instance.Listen([&](const std::string&) { return ++taken > 0; })) return kNotListeningExit;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return kListenedExit + taken;
}

[[maybe_unused]] const bool kWholeStart = [] {
  const char* name = std::getenv(kWholeStartEnv);
  if (!name) return false;
  std::exit(RunWholeStart(name));
}();

void EnsureEventLoop() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// A second start of this test program with the given arguments, run in `cwd`.
class SecondStart {
 public:
  // `environment` adds to (or, with an empty value, removes from) this
  // program's environment; with it, or with `keepErrors`, the second start's
  // standard error is kept for the test (Errors()).
  SecondStart(const QString& serverName, const std::vector<std::string>& args, const QString& cwd,
              const char* role = kSecondStartEnv, const std::vector<std::pair<QString, QString>>& environment = {},
              bool keepErrors = false) {
    std::string joined;
    for (const std::string& a : args) joined += a + "\n";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(role, serverName);
    env.insert(kSecondStartArgsEnv, QString::fromStdString(joined));
    for (const auto& [name, value] : environment) {
      if (value.isEmpty()) env.remove(name);
      else env.insert(name, value);
    }
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(cwd);
    process_.setProcessChannelMode(environment.empty() && !keepErrors ? QProcess::ForwardedChannels
                                                                      : QProcess::ForwardedOutputChannel);
    QObject::connect(&process_, &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
      exitCode = status == QProcess::NormalExit ? code : -1;
      if (onExit) onExit();
    });
    process_.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()), {});
  }
  ~SecondStart() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  std::string Errors() { return process_.readAllStandardError().toStdString(); }
  // Waits for the process to end with this process's event loop at a stand,
  // as a frozen instance's is; false when it overstays.
  bool WaitWithoutServing(int timeoutMs) { return process_.waitForFinished(timeoutMs); }
  // Pumps the event loop until the process ends; false when it overstays.
  bool WaitForExit(int timeoutMs) { return PumpUntil([this] { return exitCode != kRunning; }, timeoutMs); }

  static constexpr int kRunning = -100;
  int exitCode = kRunning;
  std::function<void()> onExit;

 private:
  QProcess process_;
};

// A socket file in `path` that nobody serves, as a killed instance leaves it.
void LeaveDeadSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  ASSERT_TRUE(fs::exists(path));
}

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureEventLoop();
    ASSERT_TRUE(dir_.isValid());
    name_ = dir_.path() + "/Ravik-test";
  }
  QTemporaryDir dir_;
  QString name_;
};

TEST_F(SingleInstance, SecondStartHandsOverAndEndsOnlyAfterTheInstanceActed) {
  std::vector<std::string> received;
  bool acting = false;
  bool actedBeforeExit = false;
  TInstanceServer server([&](const std::string& text) {
    received.push_back(text);
    acting = true;
    // The instance shows a message: the hand-over lasts until it is answered.
    PumpUntil([] { return false; }, 400);
    acting = false;
    return true;
  });
  ASSERT_TRUE(server.Listen(name_));

  std::ofstream(fs::path(dir_.path().toStdString()) / "ПС 1.rvk") << "x";
  SecondStart second(name_, {"ПС", "1.rvk"}, dir_.path());
  second.onExit = [&] { actedBeforeExit = !acting && !received.empty(); };
  ASSERT_TRUE(second.WaitForExit(20000));

  EXPECT_EQ(second.exitCode, kHandedOverExit);
  EXPECT_TRUE(actedBeforeExit);
  ASSERT_EQ(received.size(), 1u);
  const THandOver h = ReadHandOver(received[0], false);
  EXPECT_EQ(h.Action, THandOverAction::OpenSettingsFile);
  EXPECT_EQ(h.FileName, dir_.path().toStdString() + "/ПС 1.rvk");
}

TEST_F(SingleInstance, FirstStartTakesTheNameOverADeadInstancesSocket) {
  LeaveDeadSocket(name_.toStdString());

  TSingleInstance first(name_);
  EXPECT_TRUE(first.Check(R"("/opt/Ravik")"));
  std::vector<std::string> received;
  ASSERT_TRUE(first.Listen([&](const std::string& text) {
    received.push_back(text);
    return true;
  }));

  SecondStart second(name_, {"rirev"}, dir_.path());
  ASSERT_TRUE(second.WaitForExit(20000));
  EXPECT_EQ(second.exitCode, kHandedOverExit);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(ReadHandOver(received[0], false).Action, THandOverAction::SwitchRirevOn);
}

TEST_F(SingleInstance, TwoStartsAtTheSameMomentMakeOneInstance) {
  SecondStart a(name_, {}, dir_.path(), kWholeStartEnv);
  SecondStart b(name_, {}, dir_.path(), kWholeStartEnv);
  ASSERT_TRUE(a.WaitForExit(30000));
  ASSERT_TRUE(b.WaitForExit(30000));
  // One listened and took the other's command line; the other handed it over.
  EXPECT_EQ(std::min(a.exitCode, b.exitCode), kHandedOverExit);
  EXPECT_EQ(std::max(a.exitCode, b.exitCode), kListenedExit + 1);
}

TEST_F(SingleInstance, StartWithoutAnInstanceGoesOnAtOnce) {
  SecondStart second(name_, {"a.rvk"}, dir_.path());
  ASSERT_TRUE(second.WaitForExit(10000));
  EXPECT_EQ(second.exitCode, kWouldStartExit);
}

// A start that finds its program's place held but hands nothing over (an
// instance that does not answer, one that does not take the text, another
// start that holds the start-up lock and does not come to listen) says why
// and which file it did not hand over, and ends with a failure: it never goes
// on as a second instance, and the other one's socket is left alone.
TEST_F(SingleInstance, AStartThatHandsNothingOverSaysWhyAndNeverGoesOn) {
  enum class Holder { SilentSocket, RefusingInstance, LockWithoutListener, TakingInstance };
  const std::string longName = std::string(kMaxHandOverBytes, 'n') + ".rvk";
  const struct {
    const char* name;
    Holder holder;
    const char* why;
    std::string arg = "a.rvk";
  } cases[] = {
      {"an instance that does not answer", Holder::SilentSocket, ", но не отвечает; не передано ему: "},
      {"an instance that does not take the text", Holder::RefusingInstance, ", но не принял запуск"},
      {"another start holding the lock", Holder::LockWithoutListener, ": другой его запуск "},
      {"a command line too long to hand over", Holder::TakingInstance, ", но командная строка длиннее 64 КБ", longName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(name_);
    int fd = -1;
    std::unique_ptr<TInstanceServer> server;
    QLockFile lock(name_ + ".lock");
    int offered = 0;
    switch (c.holder) {
      case Holder::SilentSocket: {
        // Something listens on the name but never reads, as a frozen instance does.
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, name_.toStdString().c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(fd, 4), 0);
        break;
      }
      case Holder::RefusingInstance:
      case Holder::TakingInstance:
        server = std::make_unique<TInstanceServer>(
            [&, takes = c.holder == Holder::TakingInstance](const std::string&) { return ++offered > 0 && takes; });
        ASSERT_TRUE(server->Listen(name_));
        break;
      case Holder::LockWithoutListener:
        ASSERT_TRUE(lock.tryLock(0));
        break;
    }
    SecondStart start(name_, {c.arg}, dir_.path(), kSecondStartEnv, {}, /*keepErrors=*/true);
    ASSERT_TRUE(start.WaitForExit(30000));
    EXPECT_EQ(start.exitCode, kNotHandedOverExit);
    const std::string errors = start.Errors();
    EXPECT_NE(errors.find(c.why), std::string::npos) << errors.substr(0, 300);
    EXPECT_NE(errors.find("не передано ему: " + dir_.path().toStdString() + "/" + c.arg + "; второй экземпляр не запущен"),
              std::string::npos)
        << errors.substr(0, 300);
    EXPECT_EQ(offered, c.holder == Holder::RefusingInstance ? 1 : 0);
    if (c.holder == Holder::SilentSocket) {
      EXPECT_TRUE(fs::exists(name_.toStdString()));
    }
    if (fd >= 0) ::close(fd);
  }
}

// An instance that froze while a start handed over, and wakes after the
// start gave up and said nothing was handed over, does not act on that text:
// the next hand-over is the first it takes.
TEST_F(SingleInstance, AnInstanceWakingAfterTheStartGaveUpLeavesItsTextAlone) {
  std::vector<std::string> received;
  TInstanceServer server([&](const std::string& text) {
    received.push_back(ReadHandOver(text, false).FileName);
    return true;
  });
  ASSERT_TRUE(server.Listen(name_));
  const std::string folder = dir_.path().toStdString();

  SecondStart gaveUp(name_, {"a.rvk"}, dir_.path(), kSecondStartEnv, {}, /*keepErrors=*/true);
  ASSERT_TRUE(gaveUp.WaitWithoutServing(30000));
  EXPECT_EQ(gaveUp.exitCode, kNotHandedOverExit);
  EXPECT_NE(gaveUp.Errors().find("но не отвечает; не передано ему: " + folder + "/a.rvk"), std::string::npos);

  SecondStart next(name_, {"b.rvk"}, dir_.path());
  ASSERT_TRUE(next.WaitForExit(30000));
  EXPECT_EQ(next.exitCode, kHandedOverExit);
  EXPECT_EQ(received, std::vector<std::string>{folder + "/b.rvk"});
}

// The same start in this process: it would not listen, and it has a message
// for a window, which a refusal (told by the instance itself) has not.
TEST_F(SingleInstance, AStartWithoutAnAnswerHasAMessageForTheUser) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, name_.toStdString().c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);

  THandOverTimeouts timeouts;
  timeouts.ReceivedMs = 300;
  TSingleInstance start(name_, timeouts);
  EXPECT_FALSE(start.Check(R"("/opt/Ravik" /b/a.rvk)", "/b/a.rvk"));
  EXPECT_EQ(start.LastResult(), TSendResult::NoAnswer);
  EXPECT_FALSE(start.HandedOver());
  EXPECT_EQ(start.WindowMessage(), "Ravik уже запущен (процесс " + std::to_string(getpid()) +
                                       "), но не отвечает.\nНе передано ему:\n/b/a.rvk\nВторой экземпляр программы не запущен.");
  EXPECT_FALSE(start.Listen([](const std::string&) { return true; }));
  EXPECT_TRUE(fs::exists(name_.toStdString()));
  ::close(fd);
}

// The instance is one per user and display: a start on another X display
// (or another login session) is a program of its own; one on the same
// display, whatever its screen, hands over and says where its file went.
TEST_F(SingleInstance, OneInstancePerDisplay) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"XDG_RUNTIME_DIR", {}}, {"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}, {"XDG_SESSION_ID", {}}};
  for (auto& v : saved)
    if (const char* now = std::getenv(v.name)) v.value = now;
  setenv("XDG_RUNTIME_DIR", dir_.path().toUtf8().constData(), 1);
  setenv("DISPLAY", ":1", 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("XDG_SESSION_ID", "3", 1);
  const QString onDisplay1 = InstanceServerName(kRavikInstance);
  setenv("DISPLAY", ":2", 1);
  const QString onDisplay2 = InstanceServerName(kRavikInstance);
  unsetenv("DISPLAY");
  const QString inSession3 = InstanceServerName(kRavikInstance);
  setenv("XDG_SESSION_ID", "4", 1);
  const QString inSession4 = InstanceServerName(kRavikInstance);
  for (const auto& v : saved)
    if (v.value) setenv(v.name, v.value->c_str(), 1);
    else unsetenv(v.name);
  EXPECT_NE(onDisplay1, onDisplay2);
  EXPECT_NE(inSession3, inSession4);
  EXPECT_NE(onDisplay1, inSession3);
  EXPECT_NE(InstanceServerName(kRavikInstance), InstanceServerName(kTabrinInstance));

  std::vector<std::string> received;
  TInstanceServer server([&](const std::string& text) {
    received.push_back(text);
    return true;
  });
  ASSERT_TRUE(server.Listen(onDisplay1));
  struct Case {
    const char* display;
    const char* session;
    int exitCode;
  } cases[] = {
      {":2", "3", kWouldStartExit},
      {"", "3", kWouldStartExit},
      {":1.1", "4", kHandedOverExit},  // another screen of display :1
      {":1", "3", kHandedOverExit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    const std::size_t before = received.size();
    SecondStart start({}, {"a.rvk"}, dir_.path(), kOwnNameStartEnv,
                      {{"XDG_RUNTIME_DIR", dir_.path()},
                       {"DISPLAY", QString::fromUtf8(c.display)},
                       {"WAYLAND_DISPLAY", ""},
                       {"XDG_SESSION_ID", QString::fromUtf8(c.session)}});
    ASSERT_TRUE(start.WaitForExit(20000));
    EXPECT_EQ(start.exitCode, c.exitCode);
    const std::string errors = start.Errors();
    if (c.exitCode == kHandedOverExit) {
      EXPECT_EQ(received.size(), before + 1);
      EXPECT_NE(errors.find("Ravik: уже запущен на дисплее " + std::string(c.display).substr(0, 2) + " (процесс " +
                            std::to_string(getpid()) + "), передано ему: " + dir_.path().toStdString() + "/a.rvk"),
                std::string::npos)
          << errors;
    } else {
      EXPECT_EQ(received.size(), before);
      EXPECT_EQ(errors.find("уже запущен"), std::string::npos) << errors;
    }
  }
}

// Raw bytes from a client that is not a second start of ours.
struct ForeignMessage {
  const char* what;
  std::uint32_t marker;
  std::uint32_t dataMarker;
  std::uint32_t length;
  std::size_t sent;  // bytes actually sent after the header
};

// A start that named a file it could not hand over says so, with the name.
TEST(HandOverNoticeText, NamesAFileThatWasNotHandedOver) {
  EXPECT_EQ(HandOverNotice(kRavikInstance, "на дисплее :1", 42, "/b/x.rvk"),
            "Ravik: уже запущен на дисплее :1 (процесс 42), передано ему: /b/x.rvk");
  EXPECT_EQ(HandOverNotice(kRavikInstance, "на дисплее :1", 42, "", "rel.rvk"),
            "Ravik: уже запущен на дисплее :1 (процесс 42), запуск передан ему; файл ему не передан (имя не "
            "полное, а папка этого запуска неизвестна): rel.rvk");
  EXPECT_EQ(HandOverNotice(kRavikInstance, "на дисплее :1", 42, "", "", "a.rvk.bak"),
            "Ravik: уже запущен на дисплее :1 (процесс 42), запуск передан ему; не переданы аргументы, не "
            "называющие файла для открытия: a.rvk.bak");
}

TEST_F(SingleInstance, ForeignAndBrokenMessagesAreDroppedUnread) {
  const ForeignMessage cases[] = {
      {"other marker", 0x12345678, kRavikInstance.DataMarker, 3, 3},
      {"other data marker", kRavikInstance.Marker, 0, 3, 3},
      {"Tabrin's hand-over", kTabrinInstance.Marker, kTabrinInstance.DataMarker, 3, 3},
      {"length past the limit", kRavikInstance.Marker, kRavikInstance.DataMarker, kMaxHandOverBytes + 1, 3},
      {"stalls before the end", kRavikInstance.Marker, kRavikInstance.DataMarker, 10, 3},
  };
  int calls = 0;
  TInstanceServer server([&](const std::string&) { return ++calls > 0; });
  server.ReceiveLimitMs = 300;
  ASSERT_TRUE(server.Listen(name_));
  for (const ForeignMessage& c : cases) {
    SCOPED_TRACE(c.what);
    QLocalSocket client;
    client.connectToServer(name_);
    ASSERT_TRUE(PumpUntil([&] { return client.state() == QLocalSocket::ConnectedState; }, 3000));
    QByteArray bytes;
    for (std::uint32_t v : {c.marker, c.dataMarker, c.length})
      for (int i = 0; i < 4; ++i) bytes.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    bytes.append(QByteArray(static_cast<qsizetype>(c.sent), 'a'));
    client.write(bytes);
    EXPECT_TRUE(PumpUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(client.readAll(), QByteArray());  // not even taken
  }
  EXPECT_EQ(calls, 0);
}

TEST(InstanceServerName, LiesInAFolderOnlyThisUserCanEnter) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedText = saved ? saved : "";
  for (const char* runtime : {"/tmp", static_cast<const char*>(nullptr)}) {
    if (runtime) setenv("XDG_RUNTIME_DIR", runtime, 1);
    else unsetenv("XDG_RUNTIME_DIR");
    const QString name = InstanceServerName();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_TRUE(name.endsWith("/Ravik-" + QString::number(getuid()) + "-" +
                              QString::fromStdString(platform::CurrentDisplaySeat().Key)))
        << name.toStdString();
    const fs::path dir = fs::path(name.toStdString()).parent_path();
    struct stat st {};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(st.st_mode & 077, 0u) << dir;
  }
  if (saved) setenv("XDG_RUNTIME_DIR", savedText.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
}

// A folder of the instance's name planted in the temporary folder by someone
// else (here a link) does not switch the one-instance rule off: the socket
// moves to a private folder under the user's own cache folder.
TEST(InstanceServerName, PlantedFolderFallsBackToTheUsersCacheFolder) {
  const fs::path base = fs::temp_directory_path() / ("instance-planted-" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "tmp");
  fs::create_directories(base / "elsewhere");
  fs::create_symlink(base / "elsewhere", base / "tmp" / ("ravik-" + std::to_string(getuid())));
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"XDG_RUNTIME_DIR", {}}, {"TMPDIR", {}}, {"XDG_CACHE_HOME", {}}};
  for (auto& s : saved)
    if (const char* v = std::getenv(s.name)) s.value = v;
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", (base / "tmp").c_str(), 1);
  setenv("XDG_CACHE_HOME", (base / "cache").c_str(), 1);

  const QString name = InstanceServerName();
  EXPECT_EQ(name.toStdString(),
            (base / "cache" / "ravik-instance" /
             ("Ravik-" + std::to_string(getuid()) + "-" + platform::CurrentDisplaySeat().Key))
                .string());
  struct stat st {};
  ASSERT_EQ(lstat((base / "cache" / "ravik-instance").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_TRUE(fs::is_empty(base / "elsewhere"));

  for (const auto& s : saved)
    if (s.value) setenv(s.name, s.value->c_str(), 1);
    else unsetenv(s.name);
  fs::remove_all(base);
}

}  // namespace
