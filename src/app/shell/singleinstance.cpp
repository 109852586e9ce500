/*
 * Keeps one running program per user with a lock file and a local socket whose names share one
 * base. TInstanceSemaphore tries the lock once when constructed. A second start probes the socket
 * with FindRunningInstance, then HandOver sends the name as a record and waits for a 4-byte
 * little-endian answer, sending again while the answer is the busy tag. The running program's
 * THandOverServer reads one record per connection, asks Receiver for the answer tag, writes it
 * back and disconnects.
 */
#include "shell/singleinstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>
#include <unistd.h>

#include "base/shellrules.h"

namespace cvl {

namespace {


QString BaseName() {
  // The runtime folder is per user already, so there the name needs no user id.
  QString dir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
  if (!dir.isEmpty() && QDir(dir).exists()) return dir + "/TheCorvalinSemaphore";
  return QDir::tempPath() + "/TheCorvalinSemaphore-" + QString::number(getuid());
}

constexpr int kAnswerTimeoutMs = 120000;  // the running program may show a message first

}  // namespace

QString HandOverServerName() { return BaseName() + ".socket"; }
QString HandOverLockName() { return BaseName() + ".lock"; }

TInstanceSemaphore::TInstanceSemaphore() : FLock(std::make_unique<QLockFile>(HandOverLockName())) {
  FLock->setStaleLockTime(0);  // a lock is stale only when its process is gone
  FHeld = FLock->tryLock(0);
  // FExisted is true only when another process holds the lock. Other lock errors leave both flags
  // false, and the program then runs without listening.
  FExisted = !FHeld && FLock->error() == QLockFile::LockFailedError;
}

bool FindRunningInstance(int waits) {
  // Makes waits + 1 attempts; each may take up to 1 s to connect, with 100 ms between attempts.
  for (int i = 0;; ++i) {
    QLocalSocket probe;
    probe.connectToServer(HandOverServerName());
    if (probe.waitForConnected(1000)) {
      probe.abort();
      return true;
    }
    if (i >= waits) return false;
    QThread::msleep(100);
  }
}

bool HandOver(const QString& name, int maxSends, bool log) {
  QByteArray utf8 = name.toUtf8();
  std::vector<uint8_t> record = BuildHandOverRecord(std::string(utf8.constData(), size_t(utf8.size())));
  // Each send uses a new connection. A busy answer waits 100 ms and sends again; any other tag
  // ends with false.
  for (int send = 1; send <= maxSends; ++send) {
    QLocalSocket socket;
    socket.connectToServer(HandOverServerName());
    if (!socket.waitForConnected(5000)) {
      if (log) std::fprintf(stderr, "hand-over: send %d: no running program\n", send);
      return false;
    }
    socket.write(reinterpret_cast<const char*>(record.data()), qint64(record.size()));
    socket.flush();
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // Reads until 4 bytes arrive or the timeout passes, and stops early when the peer has
    // disconnected.
    while (answer.size() < 4 && timer.elapsed() < kAnswerTimeoutMs) {
      if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(200)) answer += socket.read(4 - answer.size());
      else if (socket.state() != QLocalSocket::ConnectedState) break;
    }
    socket.abort();
    if (answer.size() < 4) {
      if (log) std::fprintf(stderr, "hand-over: send %d: no answer\n", send);
      return false;
    }
    const auto* a = reinterpret_cast<const uint8_t*>(answer.constData());
    // The answer is little-endian, matching what ReadRecord writes.
    uint32_t tag = uint32_t(a[0]) | uint32_t(a[1]) << 8 | uint32_t(a[2]) << 16 | uint32_t(a[3]) << 24;
    if (log) std::fprintf(stderr, "hand-over: send %d: answer %u\n", send, tag);
    if (tag == kHandOverTag) return true;
    if (tag != kHandOverBusy) return false;
    QThread::msleep(100);
  }
  return false;
}

THandOverServer::THandOverServer(QObject* parent) : QObject(parent), FServer(new QLocalServer(this)) {
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  connect(FServer, &QLocalServer::newConnection, this, &THandOverServer::NewConnection);
}

THandOverServer::~THandOverServer() = default;

bool THandOverServer::Listen() {
  // Only the holder of the semaphore listens, so a socket left behind is a dead program's.
  QLocalServer::removeServer(HandOverServerName());
  return FServer->listen(HandOverServerName());
}

void THandOverServer::NewConnection() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    // Each socket deletes itself once disconnected; the server keeps no list.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRecord(socket); });
    // Data that arrived with the connection is read at once, since readyRead may not fire for it
    // again.
    if (socket->bytesAvailable() > 0) ReadRecord(socket);
  }
}

void THandOverServer::ReadRecord(QLocalSocket* socket) {
  // The "handled" property limits each connection to one record. The 8 header bytes must be there
  // before the size is known.
  if (socket->property("handled").toBool() || socket->bytesAvailable() < 8) return;
  QByteArray header = socket->peek(8);
  size_t size = HandOverRecordSize(reinterpret_cast<const uint8_t*>(header.constData()));
  if (size == 0) {  // not a record of ours
    socket->abort();
    return;
  }
  // Waits for further readyRead signals until the whole record is there.
  if (socket->bytesAvailable() < qint64(size)) return;
  QByteArray bytes = socket->read(qint64(size));
  socket->setProperty("handled", true);
  std::vector<uint8_t> record(bytes.begin(), bytes.end());
  auto parsed = ParseHandOverRecord(record);
  uint32_t answer = kHandOverTag;
  QPointer<QLocalSocket> guard(socket);  // the receiver may run a nested event loop
  if (parsed && parsed->Tag == kHandOverTag && Receiver) {
    answer = Receiver(parsed->Tag, QString::fromUtf8(parsed->Name.data(), qsizetype(parsed->Name.size())));
  } else if (!parsed) {
    socket->abort();
    return;
  } else {
    answer = parsed->Tag;  // other tags are ignored and come back unchanged
  }
  uint8_t out[4] = {uint8_t(answer), uint8_t(answer >> 8), uint8_t(answer >> 16), uint8_t(answer >> 24)};
  // The answer is written only if the socket survived the receiver and is still connected.
  if (guard && socket->state() == QLocalSocket::ConnectedState) {
    socket->write(reinterpret_cast<const char*>(out), 4);
    socket->flush();
    socket->disconnectFromServer();
  }
}

}  // namespace cvl

#include "moc_singleinstance.cpp"
