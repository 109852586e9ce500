#pragma once
// One GET of the version check: the body goes into a file that appears only when the whole
// body has arrived (a failed, refused or aborted request leaves the file as it was).
// Asynchronous: the caller's event loop keeps running while the answer comes in.
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QSaveFile;

namespace cvl {

struct TDownloadResult {
  enum class TOutcome {
    Done,        // the file holds the whole body
    HttpFailure, // a status of 400 or more, or an aborted request (Status and Reason)
    Failure,     // anything else: no connection, a refused redirect, a file not written (ErrorText)
  };
  TOutcome Outcome = TOutcome::Failure;
  int Status = 0;
  QString Reason;
  QString ErrorText;
  bool Ok() const { return Outcome == TOutcome::Done; }
};

class TVersionDownload : public QObject {
  Q_OBJECT
public:
  // The reason phrase an aborted request is reported with (status 404).
  static QString AbortedReason();

  explicit TVersionDownload(QNetworkAccessManager& network, QObject* parent = nullptr);
  ~TVersionDownload() override;

  // What every request carries: the program's version as user agent and referrer, and the
  // checker's name as sender.
  QString Identification;
  // A body longer than this ends the request as a failure.
  qint64 MaxBytes = 0;
  // A server that sends nothing for this many seconds (after the request, or since the last
  // bytes) ends the request as a failure saying that it did not answer; 0 waits without end.
  int TimeoutSeconds = 0;

  // Starts the GET of address into path through proxy; Finished follows exactly once.
  void Start(const QUrl& address, const QString& path, const QNetworkProxy& proxy);
  // Aborts the running request (reported as an HTTP failure 404 "Connection aborted on request").
  void Abort();
  bool Running() const { return FReply != nullptr; }
  qint64 ReceivedBytes() const { return FReceived; }

signals:
  void Progress(qint64 receivedBytes);
  void Finished(const cvl::TDownloadResult& result);

private:
  void ReadBlock();
  void Redirected(const QUrl& target);
  void ReplyFinished();
  void FailWith(const QString& text);
  void RestartSilence();
  // True when fewer (or more) body bytes arrived than the server announced.
  bool BodyCutShort(const QNetworkReply& reply) const;

  QNetworkAccessManager& FNetwork;
  QPointer<QNetworkReply> FReply;
  std::unique_ptr<QSaveFile> FFile;
  QTimer FSilence;  // runs while the server sends nothing
  qint64 FReceived = 0;
  bool FAborted = false;
  QString FFailure;  // set when this side ended the request (refused redirect, too long, file error)
};

}  // namespace cvl
