// Ravik as a program started twice on one display.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

#ifdef RAVIK_PROGRAM
// A Ravik whose window does not answer (here: stopped) holds its place. A
// second start on the same display gives up on it after its time limit, says
// so on its standard error and in a message, and ends with a failure instead
// of running on as a second Ravik beside it.
TEST(RavikSecondStart, AgainstAWindowThatDoesNotAnswerNeverRunsOn) {
  TempFolder runtime;  // made for this user alone, as the instance socket needs
  TempFolder home;
  ASSERT_FALSE(runtime.Path().empty());
  ASSERT_FALSE(home.Path().empty());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.Path()));
  env.insert("RAVIK_HOME", QString::fromStdString(home.Path()));

  QProcess first;
  first.setProcessEnvironment(env);
  first.start(RAVIK_PROGRAM, {});
  ASSERT_TRUE(first.waitForStarted(20000));
  struct StopAndEnd {
    QProcess& process;
    ~StopAndEnd() {
      ::kill(static_cast<pid_t>(process.processId()), SIGCONT);
      process.kill();
      process.waitForFinished(10000);
    }
  } end{first};
  auto listening = [&] {
    for (const auto& entry : fs::directory_iterator(runtime.Path()))
      if (entry.is_socket() && entry.path().filename().string().rfind("Ravik-", 0) == 0) return true;
    return false;
  };
  QElapsedTimer timer;
  timer.start();
  while (!listening() && timer.elapsed() < 60000) QThread::msleep(20);
  ASSERT_TRUE(listening());
  ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);

  QProcess second;
  second.setProcessEnvironment(env);
  second.setWorkingDirectory(QString::fromStdString(home.Path()));
  second.start(RAVIK_PROGRAM, {"ПС 1.rvk"});
  // Its wait for an answer and its message's countdown, with room to spare.
  ASSERT_TRUE(second.waitForFinished(90000)) << "the second start runs on";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 1);
  const std::string errors = second.readAllStandardError().toStdString();
  EXPECT_NE(errors.find("Ravik: уже запущен "), std::string::npos) << errors;
  EXPECT_NE(errors.find("(процесс " + std::to_string(first.processId()) + "), но не отвечает; не передано ему: " +
                        home.Path() + "ПС 1.rvk; второй экземпляр не запущен"),
            std::string::npos)
      << errors;
  EXPECT_TRUE(listening());  // the first one's place is left to it
}
#endif

}  // namespace
