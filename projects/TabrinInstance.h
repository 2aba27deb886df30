#pragma once
// One Tabrin per user. The running Tabrin listens on a local socket in a
// folder only its user can enter; a second start connects, hands over its
// command line, waits until the first has taken it and ends without a window.
// The first then brings its window to the front.
//
// Wire form of a hand-over (little-endian): 0x54414252, 0x494E4544, the
// length of the text in bytes, the text. The running Tabrin answers 'R'.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace tabrin {

inline constexpr std::uint32_t kTabrinHandOver = 0x54414252;
inline constexpr std::uint32_t kTabrinHandOverData = 0x494E4544;
inline constexpr std::uint32_t kTabrinMaxHandOver = 64 * 1024;

// The socket of this user's Tabrin: in $XDG_RUNTIME_DIR, else in a folder of
// the temporary folder made for this user alone. Empty when neither can be had.
QString TabrinInstanceName();

// The frame a second start sends.
QByteArray TabrinHandOverFrame(const QByteArray& commandLine);

class TTabrinInstance {
 public:
  explicit TTabrinInstance(QString serverName);
  ~TTabrinInstance();
  TTabrinInstance(const TTabrinInstance&) = delete;
  TTabrinInstance& operator=(const TTabrinInstance&) = delete;

  // Before any window: false when a running Tabrin took the command line
  // (this start then ends). Starts at the same moment are put in a row by a
  // lock file held until Listen.
  bool Check(const QByteArray& commandLine);
  // Listens for later starts; each valid hand-over calls onHandOver on the GUI thread.
  bool Listen(std::function<void()> onHandOver);

 private:
  QString name_;
  std::unique_ptr<QLockFile> lock_;
  bool locked_ = false;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace tabrin
