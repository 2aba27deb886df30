#include "settings/SingleInstance.h"

#include "platform/DisplaySeat.h"
#include "platform/PrivateFolder.h"
#include "settings/SettingsText.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

constexpr int kHeaderBytes = 12;
constexpr char kReceivedAnswer = 'R';
constexpr char kActedAnswer = 'D';
constexpr char kRefusedAnswer = 'X';

void PutU32(QByteArray& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t GetU32(const QByteArray& in, int at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(in[at + i]);
  return v;
}

// The process at the other end of a connected socket, as the system knows it.
struct TPeer {
  bool known = false;
  uid_t uid = 0;
  long long pid = 0;
};

TPeer PeerOf(const QLocalSocket& socket) {
  TPeer peer;
#ifdef SO_PEERCRED
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0) {
    peer.known = true;
    peer.uid = cred.uid;
    peer.pid = cred.pid;
  }
#else
  (void)socket;
#endif
  return peer;
}

// The connecting process runs under this user (the folder already keeps others
// out; this holds even when the socket was reached some other way).
bool PeerIsThisUser(QLocalSocket* socket) {
#ifdef SO_PEERCRED
  const TPeer peer = PeerOf(*socket);
  return peer.known && peer.uid == getuid();
#else
  (void)socket;
  return true;
#endif
}

// Waits for one answer byte; 0 when none comes in time.
char WaitForAnswer(QLocalSocket& socket, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (socket.bytesAvailable() < 1) {
    if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
      return 0;
  }
  char c = 0;
  return socket.getChar(&c) ? c : 0;
}

std::string PeerText(long long peerPid) {
  return peerPid > 0 ? " (процесс " + std::to_string(peerPid) + ")" : "";
}

}  // namespace

QString InstanceServerName(const TInstanceProgram& program) {
  const std::string prefix = QString::fromLatin1(program.Name).toLower().toStdString();
  const std::string dir = platform::PrivateRuntimeFolder(QDir::tempPath().toStdString(), prefix);
  if (dir.empty()) return {};
  return QString::fromStdString(dir) + '/' + QString::fromLatin1(program.Name) + '-' + QString::number(getuid()) +
         '-' + QString::fromStdString(platform::CurrentDisplaySeat().Key);
}

std::string HandOverNotice(const TInstanceProgram& program, const std::string& seatLabel, long long peerPid,
                           const std::string& what, const std::string& unsent, const std::string& ignored) {
  std::string notice = std::string(program.Name) + ": уже запущен " + seatLabel + PeerText(peerPid);
  notice += what.empty() ? ", запуск передан ему" : ", передано ему: " + what;
  if (!unsent.empty()) notice += "; файл ему не передан (имя не полное, а папка этого запуска неизвестна): " + unsent;
  if (!ignored.empty()) notice += "; не переданы аргументы, не называющие файла для открытия: " + ignored;
  return notice;
}

std::string StartFailureNotice(const TInstanceProgram& program, const std::string& seatLabel, long long peerPid,
                               TStartFailure failure, const std::string& what) {
  std::string notice = std::string(program.Name) + ": ";
  switch (failure) {
    case TStartFailure::NoAnswer:
      notice += "уже запущен " + seatLabel + PeerText(peerPid) + ", но не отвечает";
      break;
    case TStartFailure::Refused:
      notice += "уже запущен " + seatLabel + PeerText(peerPid) +
                ", но не принял запуск: у него уже ждёт слишком много переданного";
      break;
    case TStartFailure::StartUnfinished:
      notice += "другой его запуск " + seatLabel + PeerText(peerPid) + " не закончился";
      break;
    case TStartFailure::TooLong:
      notice += "уже запущен " + seatLabel + PeerText(peerPid) + ", но командная строка длиннее " +
                std::to_string(kMaxHandOverBytes / 1024) + " КБ, которые можно ему передать";
      break;
  }
  notice += what.empty() ? "; запуск ему не передан" : "; не передано ему: " + what;
  return notice + "; второй экземпляр не запущен";
}

std::string StartFailureMessage(const TInstanceProgram& program, long long peerPid, TStartFailure failure,
                                const std::string& what) {
  const std::string name = program.Name;
  std::string text;
  switch (failure) {
    case TStartFailure::NoAnswer: text = name + " уже запущен" + PeerText(peerPid) + ", но не отвечает."; break;
    case TStartFailure::Refused: text = name + " уже запущен" + PeerText(peerPid) + ", но не принял запуск."; break;
    case TStartFailure::StartUnfinished:
      text = "Другой запуск " + name + PeerText(peerPid) + " ещё не закончился.";
      break;
    case TStartFailure::TooLong:
      text = name + " уже запущен" + PeerText(peerPid) + ", но командная строка длиннее " +
             std::to_string(kMaxHandOverBytes / 1024) + " КБ, которые можно ему передать.";
      break;
  }
  text += what.empty() ? "\nЗапуск ему не передан." : "\nНе передано ему:\n" + NameForALine(what);
  return text + "\nВторой экземпляр программы не запущен.";
}

TSendResult SendCommandLineToInstance(const TInstanceProgram& program, const QString& serverName,
                                      const std::string& text, const THandOverTimeouts& timeouts,
                                      long long* peerPid) {
  if (peerPid) *peerPid = 0;
  if (serverName.isEmpty()) return TSendResult::NoInstance;
  QLocalSocket socket;
  socket.connectToServer(serverName);
  if (!socket.waitForConnected(timeouts.ConnectMs)) {
    // A refused or missing socket means nobody listens; a time-out means
    // something is there that does not take connections.
    return socket.error() == QLocalSocket::SocketTimeoutError ? TSendResult::NoAnswer : TSendResult::NoInstance;
  }
  if (peerPid) *peerPid = PeerOf(socket).pid;
  if (text.size() > kMaxHandOverBytes) return TSendResult::TooLong;

  QByteArray message;
  PutU32(message, program.Marker);
  PutU32(message, program.DataMarker);
  PutU32(message, static_cast<std::uint32_t>(text.size()));
  message.append(text.data(), static_cast<qsizetype>(text.size()));
  if (socket.write(message) != message.size()) return TSendResult::NoAnswer;

  QDeadlineTimer deadline(timeouts.ReceivedMs);
  while (socket.bytesToWrite() > 0) {
    if (deadline.hasExpired() || !socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
      return TSendResult::NoAnswer;
  }
  if (WaitForAnswer(socket, static_cast<int>(deadline.remainingTime())) != kReceivedAnswer)
    return TSendResult::NoAnswer;
  // The instance has the text and says at once whether it took it; waiting
  // until it has been acted on keeps this start alive as long as the
  // hand-over lasts, but the end of that wait changes nothing.
  return WaitForAnswer(socket, timeouts.ActedMs) == kRefusedAnswer ? TSendResult::Refused : TSendResult::Delivered;
}

TInstanceServer::TInstanceServer(Handler handler, const TInstanceProgram& program)
    : handler_(std::move(handler)), program_(program) {}

TInstanceServer::~TInstanceServer() = default;

bool TInstanceServer::Listen(const QString& serverName) {
  server_.reset();
  if (serverName.isEmpty()) return false;
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(serverName);
  if (!server->listen(serverName)) return false;
  QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] { Accept(); });
  server_ = std::move(server);
  return true;
}

bool TInstanceServer::IsListening() const { return server_ && server_->isListening(); }

void TInstanceServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!PeerIsThisUser(socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { ReadFrom(socket); });
    // A client that stalls is dropped; one that has been served is gone by then.
    QTimer::singleShot(ReceiveLimitMs, socket, [socket] {
      if (!socket->property("handOverTaken").toBool()) {
        socket->abort();
        socket->deleteLater();
      }
    });
  }
}

void TInstanceServer::ReadFrom(QLocalSocket* socket) {
  if (socket->property("handOverTaken").toBool()) return;
  QByteArray buffer = socket->property("handOverBuffer").toByteArray();
  buffer.append(socket->readAll());
  auto drop = [socket] {
    socket->setProperty("handOverTaken", true);
    socket->abort();
    socket->deleteLater();
  };
  if (buffer.size() >= kHeaderBytes) {
    const std::uint32_t length = GetU32(buffer, 8);
    if (GetU32(buffer, 0) != program_.Marker || GetU32(buffer, 4) != program_.DataMarker ||
        length > kMaxHandOverBytes) {
      drop();
      return;
    }
    if (buffer.size() >= kHeaderBytes + static_cast<qsizetype>(length)) {
      socket->setProperty("handOverTaken", true);
      socket->setProperty("handOverBuffer", QByteArray());
      const std::string text = buffer.sliced(kHeaderBytes, static_cast<qsizetype>(length)).toStdString();
      socket->write(&kReceivedAnswer, 1);
      socket->flush();
      // A start that gave up waiting (this instance did not answer in time)
      // has said that nothing was handed over and is gone: its text, found
      // here later, is not acted on.
      auto startGaveUp = [](QLocalSocket* s) { return s->state() != QLocalSocket::ConnectedState; };
      if (startGaveUp(socket)) {
        drop();
        return;
      }
      // Acted on from the event loop, not from inside the socket's signal:
      // the handler may show a dialog with an event loop of its own.
      QTimer::singleShot(0, socket, [this, text, startGaveUp, drop, guard = QPointer<QLocalSocket>(socket)] {
        if (startGaveUp(guard)) {
          drop();
          return;
        }
        const bool taken = handler_(text);
        if (!guard) return;
        guard->write(taken ? &kActedAnswer : &kRefusedAnswer, 1);
        guard->flush();
        guard->disconnectFromServer();
        guard->deleteLater();
      });
      return;
    }
  }
  socket->setProperty("handOverBuffer", buffer);
}

TSingleInstance::TSingleInstance(QString serverName, THandOverTimeouts timeouts, const TInstanceProgram& program)
    : name_(std::move(serverName)), timeouts_(timeouts), program_(program) {}

TSingleInstance::~TSingleInstance() {
  if (locked_) lock_->unlock();
}

bool TSingleInstance::Check(const std::string& commandLine, const std::string& what, const std::string& unsent,
                            const std::string& ignored) {
  if (name_.isEmpty()) return true;  // no private place for the socket: every start is its own
  lock_ = std::make_unique<QLockFile>(name_ + ".lock");
  // Another start that is between its check and its listening gets this long.
  locked_ = lock_->tryLock(timeouts_.ConnectMs + timeouts_.ReceivedMs);
  // A live process holds the lock (a dead one's lock is taken over): another
  // start that has not come to listen. A lock file that cannot be made at all
  // keeps no start from running.
  const bool lockHeld = !locked_ && lock_->error() == QLockFile::LockFailedError;
  long long peerPid = 0;
  last_ = SendCommandLineToInstance(program_, name_, commandLine, timeouts_, &peerPid);
  if (last_ == TSendResult::NoInstance && !lockHeld) return true;

  // The user (or the script that started this one) learns where it went, or
  // why nothing went.
  const std::string seat = platform::CurrentDisplaySeat().Label;
  if (last_ == TSendResult::Delivered) {
    std::cerr << HandOverNotice(program_, seat, peerPid, what, unsent, ignored) << std::endl;
  } else {
    TStartFailure failure = last_ == TSendResult::Refused   ? TStartFailure::Refused
                            : last_ == TSendResult::TooLong ? TStartFailure::TooLong
                                                            : TStartFailure::NoAnswer;
    if (last_ == TSendResult::NoInstance) {
      failure = TStartFailure::StartUnfinished;
      qint64 holder = 0;
      QString host, application;
      if (lock_->getLockInfo(&holder, &host, &application)) peerPid = holder;
    }
    std::cerr << StartFailureNotice(program_, seat, peerPid, failure, what) << std::endl;
    if (failure != TStartFailure::Refused) windowMessage_ = StartFailureMessage(program_, peerPid, failure, what);
  }
  if (locked_) lock_->unlock();
  locked_ = false;
  return false;
}

bool TSingleInstance::Listen(TInstanceServer::Handler handler) {
  bool listening = false;
  if (locked_ && last_ == TSendResult::NoInstance) {
    server_ = std::make_unique<TInstanceServer>(std::move(handler), program_);
    listening = server_->Listen(name_);
  }
  if (locked_) lock_->unlock();
  locked_ = false;
  return listening;
}
