#pragma once
// One running program per user: a second start with one file name hands the name to the
// running program and ends. The lock file stands for the named semaphore, a local socket for
// the main window's message queue; the record is the hand-over record (tag 12321, busy 55555).
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace cvl {

// Where the semaphore and the socket live: the user's runtime folder when there is one,
// else the temporary folder with the user id in the name.
QString HandOverServerName();
QString HandOverLockName();

// The semaphore "TheCorvalinSemaphore": held by the first program of the user.
class TInstanceSemaphore {
public:
  TInstanceSemaphore();
  // True when another running program holds it.
  bool AlreadyExisted() const { return FExisted; }
  bool Held() const { return FHeld; }

private:
  std::unique_ptr<QLockFile> FLock;
  bool FExisted = false;
  bool FHeld = false;
};

// The starting program's side. Looks for the running program (up to waits x 100 ms);
// false when none answers.
bool FindRunningInstance(int waits = 50);
// Sends the name until the running program is ready (tag 12321 back) or after maxSends sends,
// 100 ms apart while it answers 55555. log: each answer on stderr. True when accepted.
bool HandOver(const QString& name, int maxSends = 201, bool log = false);

// The running program's side: answers each record with the tag the receiver returns.
class THandOverServer : public QObject {
  Q_OBJECT
public:
  explicit THandOverServer(QObject* parent = nullptr);
  ~THandOverServer() override;
  bool Listen();  // false when the name cannot be taken
  // The receiver: the record's tag and name in, the answer tag out.
  std::function<uint32_t(uint32_t tag, const QString& name)> Receiver;

private:
  void NewConnection();
  void ReadRecord(QLocalSocket* socket);
  QLocalServer* FServer = nullptr;
};

}  // namespace cvl
