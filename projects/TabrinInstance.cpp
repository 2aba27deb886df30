/*
 * Keeps one running Tabrin per user. A new start takes a lock file, connects to the running
 * instance's local socket and sends a framed copy of its command line; an 'R' answer makes Check
 * return false, so this start stops. When no server answers, the lock is kept, and Listen opens
 * the server under that name and then releases the lock. A frame is three little-endian 32-bit
 * words (two fixed tags and the payload length) followed by the payload.
 */
#include "projects/TabrinInstance.h"

#include "platform/PrivateFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tabrin {

namespace {

// Three 32-bit words.
constexpr int kHeaderBytes = 12;

void PutU32(QByteArray& out, std::uint32_t v) {
  // Low byte first: 0x01020304 is appended as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t GetU32(const QByteArray& in, int at) {
  std::uint32_t v = 0;
  // Needs four bytes from at onward; reads back what PutU32 wrote.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(in[at + i]);
  return v;
}

}  // namespace

QString TabrinInstanceName() {
  const std::string dir = platform::PrivateRuntimeFolder(QDir::tempPath().toStdString(), "tabrin");
  // Without a private folder the name is empty, and Check then runs without the guard.
  if (dir.empty()) return {};
  return QString::fromStdString(dir) + QStringLiteral("/tabrin-instance");
}

QByteArray TabrinHandOverFrame(const QByteArray& commandLine) {
  QByteArray frame;
  PutU32(frame, kTabrinHandOver);
  PutU32(frame, kTabrinHandOverData);
  PutU32(frame, std::uint32_t(commandLine.size()));
  return frame + commandLine;
}

TTabrinInstance::TTabrinInstance(QString serverName) : name_(std::move(serverName)) {}

TTabrinInstance::~TTabrinInstance() {
  if (locked_) lock_->unlock();
}

bool TTabrinInstance::Check(const QByteArray& commandLine) {
  if (name_.isEmpty()) return true;  // no private place: run without the guard
  lock_ = std::make_unique<QLockFile>(name_ + QStringLiteral(".lock"));
  lock_->setStaleLockTime(0);
  locked_ = lock_->tryLock(5000);
  QLocalSocket socket;
  socket.connectToServer(name_);
  // No server within 2 s: this is the first Tabrin, and the lock, if taken, is kept for Listen.
  if (!socket.waitForConnected(2000)) return true;
  socket.write(TabrinHandOverFrame(commandLine.left(kTabrinMaxHandOver)));
  if (!socket.waitForBytesWritten(2000)) return true;
  QDeadlineTimer deadline(5000);
  // Up to 5 s in all for the first byte of the answer.
  while (socket.bytesAvailable() < 1 && !deadline.hasExpired())
    if (!socket.waitForReadyRead(int(deadline.remainingTime()))) break;
  char answer = 0;
  // A Tabrin that does not answer is hung or no Tabrin: this start goes on,
  // without taking the name from it.
  if (socket.getChar(&answer) && answer == 'R') return false;
  // Connected but not answered: the lock is let go, so Listen fails and this start runs without a
  // server.
  if (locked_) {
    lock_->unlock();
    locked_ = false;
  }
  return true;
}

bool TTabrinInstance::Listen(std::function<void()> onHandOver) {
  if (!locked_) return false;
  QLocalServer::removeServer(name_);  // a socket a dead Tabrin left behind
  server_ = std::make_unique<QLocalServer>();
  // Only the same user may connect.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  const bool listening = server_->listen(name_);
  lock_->unlock();
  locked_ = false;
  if (!listening) return false;
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this, onHandOver] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      // A client that has not sent its whole frame by then is dropped.
      QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, onHandOver] {
        // peek leaves the bytes in place; readyRead comes again until the whole frame is there.
        const QByteArray head = socket->peek(kHeaderBytes);
        if (head.size() < kHeaderBytes) return;
        const std::uint32_t length = GetU32(head, 8);
        if (GetU32(head, 0) != kTabrinHandOver || GetU32(head, 4) != kTabrinHandOverData ||
            length > kTabrinMaxHandOver) {
          socket->abort();  // not a Tabrin hand-over: ignored
          return;
        }
        if (socket->bytesAvailable() < kHeaderBytes + qint64(length)) return;
        socket->read(kHeaderBytes + qint64(length));  // the command line itself is not used
        // The answer Check waits for.
        socket->putChar('R');
        socket->flush();
        if (onHandOver) onHandOver();
      });
    }
  });
  return true;
}

}  // namespace tabrin
