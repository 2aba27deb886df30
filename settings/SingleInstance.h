#pragma once
// One running program per user and display, for Ravik and Tabrin alike. The
// running instance listens on a local socket in a folder only its user can
// enter, named after the program, the user and the display; a second start on
// the same display connects, hands over its whole command line, waits until
// the running instance has acted on it, says so on its standard error and
// ends without creating a window. A second start whose text the running
// instance does not take, or that gets no answer in time, says so too and
// ends with a failure: it never goes on as a second instance beside one that
// holds the place. A start on another display is a program of its own. Every
// wait has a time limit.
//
// Wire form of one hand-over (little-endian): the program's two markers, the
// length of the text in bytes, the text (bytes as they are: a file name in it is
// the one the file system holds, UTF-8 or not). The running instance answers
// 'R' when it has the text, then 'D' when it has acted on it or 'X' when it
// did not take it.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// What tells one program's instances from another's.
struct TInstanceProgram {
  const char* Name;  // "Ravik": the socket's name and the notice's first word
  std::uint32_t Marker;
  std::uint32_t DataMarker;
};

inline constexpr TInstanceProgram kRavikInstance{"Ravik", 0x5241564B, 0x7261766B};
inline constexpr TInstanceProgram kTabrinInstance{"Tabrin", 0x54414252, 0x494E4544};

// A command line longer than this is not a command line.
inline constexpr std::uint32_t kMaxHandOverBytes = 64 * 1024;

struct THandOverTimeouts {
  int ConnectMs = 2000;   // reaching the running instance
  int ReceivedMs = 5000;  // until it has the whole text
  int ActedMs = 60000;    // until it has acted on it (its dialogs count down 10 s each)
};

enum class TSendResult {
  Delivered,   // the running instance has the text
  NoInstance,  // nobody listens: this start is the first
  NoAnswer,    // something listens but did not take the text in time
  Refused,     // the running instance has the text and did not take it
  TooLong,     // something listens, but the text is longer than a hand-over may be
};

// Why a start that found its program running handed nothing over.
enum class TStartFailure {
  NoAnswer,         // the running instance did not answer in time
  Refused,          // it did not take the text (it tells its user itself)
  StartUnfinished,  // another start holds the start-up lock and does not listen
  TooLong,          // the command line is longer than a hand-over may be
};

// The local socket of this user's instance of `program` on this display: in
// $XDG_RUNTIME_DIR, else in a folder of the temporary folder made for this
// user alone; named after the program, the user id and the display
// (platform/DisplaySeat.h). Empty when no such private folder can be had.
QString InstanceServerName(const TInstanceProgram& program = kRavikInstance);

// The second start's side: hands `text` to the instance behind `serverName`.
// `peerPid` gets the running instance's process id when it is known (else 0).
TSendResult SendCommandLineToInstance(const TInstanceProgram& program, const QString& serverName,
                                      const std::string& text, const THandOverTimeouts& timeouts = {},
                                      long long* peerPid = nullptr);

// What a start that handed over says on its standard error: which program,
// on which display, what it handed over ("" for a start without a file) and
// the file it named but could not hand over ("" for none: only a relative name
// in a folder that is not known cannot be), and the arguments
// it did not hand over because they name no file a start opens ("" for none).
std::string HandOverNotice(const TInstanceProgram& program, const std::string& seatLabel, long long peerPid,
                           const std::string& what, const std::string& unsent = "", const std::string& ignored = "");

// What a start that found its program running but handed nothing over says
// on its standard error: which program, on which display, why, and what it
// did not hand over (`what` as for HandOverNotice).
std::string StartFailureNotice(const TInstanceProgram& program, const std::string& seatLabel, long long peerPid,
                               TStartFailure failure, const std::string& what);

// The same for a window, for a user who started the program from the desktop
// and reads no standard error.
std::string StartFailureMessage(const TInstanceProgram& program, long long peerPid, TStartFailure failure,
                                const std::string& what);

// The running instance's side: takes hand-overs and passes each text, on the
// GUI thread, to the handler, which says whether it took it.
class TInstanceServer {
 public:
  using Handler = std::function<bool(const std::string& commandLine)>;

  explicit TInstanceServer(Handler handler, const TInstanceProgram& program = kRavikInstance);
  ~TInstanceServer();
  TInstanceServer(const TInstanceServer&) = delete;
  TInstanceServer& operator=(const TInstanceServer&) = delete;

  // Listens on `serverName`, reachable by this user only. Taking the name
  // replaces a socket file that is there (one a dead instance left behind), so
  // only a start that holds the start-up lock and found nobody listening may call it.
  bool Listen(const QString& serverName);
  bool IsListening() const;

  // A client that has not sent its whole text by then is dropped.
  int ReceiveLimitMs = 5000;

 private:
  void Accept();
  void ReadFrom(QLocalSocket* socket);

  Handler handler_;
  TInstanceProgram program_;
  std::unique_ptr<QLocalServer> server_;
};

// The start-up check, in two steps around the creation of the application object.
class TSingleInstance {
 public:
  explicit TSingleInstance(QString serverName, THandOverTimeouts timeouts = {},
                           const TInstanceProgram& program = kRavikInstance);
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // Before the application object exists: true when no other instance runs
  // (this one starts). Two starts at the same moment are put in a row by a
  // lock file held until Listen. A start that handed over writes
  // HandOverNotice (with `what`, the file it named, `unsent`, the file it
  // could not hand over, and `ignored`, arguments naming no file) to its
  // standard error. A start that found an instance, or another start holding
  // the lock, but handed nothing over writes StartFailureNotice: it must end
  // with a failure, having shown WindowMessage when there is one.
  bool Check(const std::string& commandLine, const std::string& what = "", const std::string& unsent = "",
             const std::string& ignored = "");

  // Once the application object exists: takes the name and listens. A start
  // that could not make the lock file goes on without listening.
  bool Listen(TInstanceServer::Handler handler);

  TSendResult LastResult() const { return last_; }
  // The running instance took this start's command line.
  bool HandedOver() const { return last_ == TSendResult::Delivered; }
  // What a start that ends with a failure shows in a window ("" for nothing:
  // a running instance that refused the text tells its user itself).
  const std::string& WindowMessage() const { return windowMessage_; }

 private:
  QString name_;
  THandOverTimeouts timeouts_;
  TInstanceProgram program_;
  TSendResult last_ = TSendResult::NoInstance;
  std::string windowMessage_;
  std::unique_ptr<QLockFile> lock_;
  bool locked_ = false;
  std::unique_ptr<TInstanceServer> server_;
};
