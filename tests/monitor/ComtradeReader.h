#pragma once
// Runs the strict COMTRADE reader kept beside the project on a written record
// and gives what it read. Tests that need it skip when it is not there, or
// fail in a CI run (REQUIRE_INDEPENDENT_PEER).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

#include "tests/support/IndependentPeer.h"

struct ComtradeReading {
  bool ran = false;     // the reader could be started
  int exitCode = -1;    // 0 read, 1 refused
  std::string errors;   // the reader's message when it refused
  QJsonObject record;   // what it read
};

// Beside the source tree; a worktree one level further down looks one level higher.
inline std::string ComtradeReaderPath() {
  for (const char* up : {"/../shared/tools/comtrade-read", "/../../shared/tools/comtrade-read"}) {
    const std::string path = std::string(RAVIK_SOURCE_DIR) + up;
    if (std::filesystem::exists(path)) return path;
  }
  return std::string(RAVIK_SOURCE_DIR) + "/../shared/tools/comtrade-read";
}

// The reader is there and can be started (it is a Python program).
inline bool ComtradeReaderPresent() {
  if (!std::filesystem::exists(ComtradeReaderPath())) return false;
  QProcess probe;
  probe.start(QString::fromStdString(ComtradeReaderPath()), {"--help"});
  return probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit;
}

inline ComtradeReading ReadComtrade(const std::string& cfgPath, bool lenient = false) {
  ComtradeReading reading;
  QProcess process;
  QStringList args = {"--encoding", "cp1251"};
  if (lenient) args << "--lenient";
  args << QString::fromStdString(cfgPath);
  process.start(QString::fromStdString(ComtradeReaderPath()), args);
  if (!process.waitForFinished(60000)) return reading;
  reading.ran = true;
  reading.exitCode = process.exitCode();
  reading.errors = process.readAllStandardError().toStdString();
  reading.record = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
  return reading;
}
