// Tabrin as a program: one instance per user, and Ravik really started on a
// device's settings file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTreeWidget>
#include <atomic>
#include <csignal>
#include <thread>

#include "projects/TabrinForm.h"
#include "settings/SingleInstance.h"
#include "tests/projects/TabrinTreeSupport.h"

using namespace tabrin;
using namespace tabrin_test;

namespace {

// A folder only this user may enter, as the instance socket needs.
class PrivateFolder {
 public:
  PrivateFolder() { fs::permissions(folder_.Path(), fs::perms::owner_all, fs::perm_options::replace); }
  QString Text() const { return QString::fromStdString(folder_.Path().string()); }
  const fs::path& Path() const { return folder_.Path(); }

 private:
  TempFolder folder_;
};

// Keeps the event loop running until done is set (at most 10 s).
void PumpUntil(const std::atomic<bool>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

TEST(TabrinInstanceTest, SecondStartIsHandedToTheFirst) {
  PrivateFolder runtime;
  const QString name = runtime.Text() + "/Tabrin-instance";
  TSingleInstance first(name, {}, kTabrinInstance);
  ASSERT_TRUE(first.Check("Tabrin"));
  int handOvers = 0;
  ASSERT_TRUE(first.Listen([&](const std::string&) { return ++handOvers > 0; }));

  std::atomic<bool> done = false;
  bool secondGoesOn = true;
  std::thread second([&] {
    TSingleInstance later(name, {}, kTabrinInstance);
    secondGoesOn = later.Check("Tabrin again");
    done = true;
  });
  PumpUntil(done);
  second.join();
  EXPECT_FALSE(secondGoesOn);
  EXPECT_EQ(handOvers, 1);

  // Another program's message at the same place does not count.
  done = false;
  std::thread stranger([&] {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(2000)) {
      // Ravik's hand-over is no Tabrin's.
      QByteArray frame;
      for (std::uint32_t v : {kRavikInstance.Marker, kRavikInstance.DataMarker, 1u})
        for (int i = 0; i < 4; ++i) frame.append(static_cast<char>((v >> (8 * i)) & 0xFF));
      socket.write(frame + "x");
      socket.waitForBytesWritten(2000);
      socket.waitForReadyRead(500);
    }
    done = true;
  });
  PumpUntil(done);
  stranger.join();
  EXPECT_EQ(handOvers, 1);
}

// A second Tabrin whose first does not answer (its event loop at a stand)
// hands nothing over, has a message for the user and does not go on; the
// first, once it answers again, takes the next start and not that one.
TEST(TabrinInstanceTest, SecondStartWithoutAnAnswerDoesNotGoOn) {
  PrivateFolder runtime;
  const QString name = runtime.Text() + "/Tabrin-instance";
  TSingleInstance first(name, {}, kTabrinInstance);
  ASSERT_TRUE(first.Check("Tabrin"));
  int handOvers = 0;
  ASSERT_TRUE(first.Listen([&](const std::string&) { return ++handOvers > 0; }));

  THandOverTimeouts timeouts;
  timeouts.ReceivedMs = 300;
  TSingleInstance unanswered(name, timeouts, kTabrinInstance);
  EXPECT_FALSE(unanswered.Check("Tabrin again"));
  EXPECT_FALSE(unanswered.HandedOver());
  EXPECT_EQ(unanswered.WindowMessage(), "Tabrin уже запущен (процесс " + std::to_string(QCoreApplication::applicationPid()) +
                                            "), но не отвечает.\nЗапуск ему не передан.\nВторой экземпляр программы не запущен.");
  EXPECT_FALSE(unanswered.Listen([](const std::string&) { return true; }));

  std::atomic<bool> done = false;
  std::thread later([&] {
    TSingleInstance start(name, {}, kTabrinInstance);
    start.Check("Tabrin once more");
    done = true;
  });
  PumpUntil(done);
  later.join();
  EXPECT_EQ(handOvers, 1);
}

#ifdef TABRIN_PROGRAM
TEST(TabrinProgramTest, TwoStartsLeaveOneProcess) {
  PrivateFolder runtime;
  TabrinHome home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", runtime.Text());
  env.insert("RAVIK_HOME", home.Text());

  QProcess first;
  first.setProcessEnvironment(env);
  first.start(TABRIN_PROGRAM, {});
  ASSERT_TRUE(first.waitForStarted(10000));
  QElapsedTimer timer;
  timer.start();
  // The socket is named after the program, the user and the display.
  auto listening = [&] {
    for (const auto& entry : fs::directory_iterator(runtime.Path()))
      if (entry.is_socket() && entry.path().filename().string().rfind("Tabrin-", 0) == 0) return true;
    return false;
  };
  while (!listening() && timer.elapsed() < 20000) QThread::msleep(20);
  ASSERT_TRUE(listening());

  QProcess second;
  second.setProcessEnvironment(env);
  second.start(TABRIN_PROGRAM, {});
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);

  first.terminate();
  if (!first.waitForFinished(10000)) first.kill();
  first.waitForFinished(5000);
}
#endif

#ifdef RAVIK_PROGRAM
TEST(TabrinProgramTest, RavikStartsWithThePathAsOneArgument) {
  PrivateFolder runtime;
  TabrinHome home;
  home.AddDevice({"ПС \"Юг\" 1", "---", "Ввод 'А' 2", "РЗ-1-0001"});
  const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.Text().toUtf8());  // Ravik's own instance socket goes there
  ScriptedMessages messages;
  qint64 pid = 0;
  QString program;
  const TProcessStarter previous = SetProcessStarter(
      [&](const QString& name, const QStringList& arguments, const QString& folder) {
        program = name;
        return StartProgramDetached(RAVIK_PROGRAM, arguments, folder, &pid);
      });
  {
    TTabrinForm form;
    QTreeWidgetItem* device = form.Root()->child(0)->child(0)->child(0);
    form.StartRavik(device);
  }
  SetProcessStarter(previous);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(program.endsWith("/Ravik"));
  EXPECT_TRUE(messages.calls.empty());

  // What the started process was given, as the system tells it.
  const std::string expected = std::string(RAVIK_PROGRAM) + '\0' +
                               (home.SettingsFolder({"ПС \"Юг\" 1", "---", "Ввод 'А' 2", "РЗ-1-0001"}) / "РЗ-1.rvk").string() +
                               '\0';
  std::string cmdline;
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 10000) {
    cmdline = ReadBytes(fs::path("/proc") / std::to_string(pid) / "cmdline");
    if (cmdline == expected) break;
    QThread::msleep(20);
  }
  EXPECT_EQ(cmdline, expected);
  ::kill(pid_t(pid), SIGKILL);
  if (oldRuntime.isNull()) qunsetenv("XDG_RUNTIME_DIR"); else qputenv("XDG_RUNTIME_DIR", oldRuntime);
}
#endif
