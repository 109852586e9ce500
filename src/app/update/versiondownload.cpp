#include "update/versiondownload.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <chrono>

namespace cvl {

namespace {
// Redirects followed at most; every one of them must lead to an https address.
constexpr int kMaxRedirects = 5;
constexpr const char* kSenderName = "corvalin-version-check";
}  // namespace

QString TVersionDownload::AbortedReason() { return QStringLiteral("Connection aborted on request"); }

TVersionDownload::TVersionDownload(QNetworkAccessManager& network, QObject* parent)
    : QObject(parent), FNetwork(network) {
  FSilence.setSingleShot(true);
  connect(&FSilence, &QTimer::timeout, this, [this] {
    if (!FReply) return;
    FailWith(tr("The server %1 did not answer (waited %2 s).")
                 .arg(FReply->url().adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toDisplayString())
                 .arg(TimeoutSeconds));
  });
}

TVersionDownload::~TVersionDownload() {
  if (FReply) {
    FReply->disconnect(this);
    FReply->abort();
    FReply->deleteLater();
  }
}

void TVersionDownload::Start(const QUrl& address, const QString& path, const QNetworkProxy& proxy) {
  FReceived = 0;
  FAborted = false;
  FFailure.clear();
  FFile = std::make_unique<QSaveFile>(path);
  // QSaveFile writes into a temporary file beside the target and renames it only on commit.
  if (!FFile->open(QIODevice::WriteOnly)) {
    TDownloadResult r;
    r.ErrorText = tr("Cannot create %1: %2").arg(path, FFile->errorString());
    FFile.reset();
    emit Finished(r);
    return;
  }
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  request.setHeader(QNetworkRequest::UserAgentHeader, Identification);
  request.setRawHeader("Referer", Identification.toUtf8());
  request.setRawHeader("From", kSenderName);
  FNetwork.setProxy(proxy);
  FReply = FNetwork.get(request);
  connect(FReply, &QNetworkReply::readyRead, this, &TVersionDownload::ReadBlock);
  connect(FReply, &QNetworkReply::redirected, this, &TVersionDownload::Redirected);
  connect(FReply, &QNetworkReply::finished, this, &TVersionDownload::ReplyFinished);
  // Any sign of life from the server (headers, a redirect, body bytes) starts the wait again.
  connect(FReply, &QNetworkReply::metaDataChanged, this, [this] { RestartSilence(); });
  RestartSilence();
}

void TVersionDownload::RestartSilence() {
  if (TimeoutSeconds > 0 && FReply) FSilence.start(std::chrono::seconds(TimeoutSeconds));
}

void TVersionDownload::Abort() {
  if (!FReply) return;
  FAborted = true;
  FReply->abort();
}

void TVersionDownload::FailWith(const QString& text) {
  if (FFailure.isEmpty()) FFailure = text;
  if (FReply) FReply->abort();
}

void TVersionDownload::ReadBlock() {
  if (!FReply || !FFailure.isEmpty()) return;
  QByteArray block = FReply->readAll();
  if (block.isEmpty()) return;
  if (MaxBytes > 0 && FReceived + block.size() > MaxBytes) {
    FailWith(tr("The answer of %1 is larger than %2 bytes.").arg(FReply->url().toDisplayString()).arg(MaxBytes));
    return;
  }
  FReceived += block.size();
  RestartSilence();
  if (FFile->write(block) != block.size()) {
    FailWith(tr("Cannot write %1: %2").arg(FFile->fileName(), FFile->errorString()));
    return;
  }
  emit Progress(FReceived);
}

void TVersionDownload::Redirected(const QUrl& target) {
  if (!FReply) return;
  // Only a redirect that stays encrypted is followed: a server must not be able to send the
  // request on to plain http, a file or another scheme.
  if (target.scheme() == QLatin1String("https"))
    emit FReply->redirectAllowed();
  else
    FailWith(tr("The server redirected the request to %1; only https addresses are followed.")
                 .arg(target.toDisplayString()));
}

bool TVersionDownload::BodyCutShort(const QNetworkReply& reply) const {
  // A server that closes the connection early can leave the reply without an error; the
  // announced length tells. A compressed body is counted after unpacking, so it cannot be
  // compared with the length on the wire.
  const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
  const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
  if (!length.isValid() || !(encoding.isEmpty() || encoding == "identity")) return false;
  return FReceived != length.toLongLong();
}

void TVersionDownload::ReplyFinished() {
  QNetworkReply* reply = FReply;
  if (!reply) return;
  FSilence.stop();
  FReply = nullptr;
  reply->deleteLater();
  if (FFailure.isEmpty()) ReadBlock();

  TDownloadResult r;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (FAborted) {
    r.Outcome = TDownloadResult::TOutcome::HttpFailure;
    r.Status = 404;
    r.Reason = AbortedReason();
  } else if (!FFailure.isEmpty()) {
    r.ErrorText = FFailure;
  } else if (status >= 400) {
    r.Outcome = TDownloadResult::TOutcome::HttpFailure;
    r.Status = status;
    r.Reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  } else if (reply->error() != QNetworkReply::NoError) {
    r.ErrorText = tr("%1: %2").arg(reply->url().toDisplayString(), reply->errorString());
  } else if (BodyCutShort(*reply)) {
    r.ErrorText = tr("%1: the connection ended after %2 of %3 bytes.")
                      .arg(reply->url().toDisplayString())
                      .arg(FReceived)
                      .arg(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
  } else if (status >= 300) {
    r.ErrorText = tr("%1: the server answered %2 without a usable address to follow.")
                      .arg(reply->url().toDisplayString())
                      .arg(status);
  } else if (!FFile->commit()) {
    r.ErrorText = tr("Cannot write %1: %2").arg(FFile->fileName(), FFile->errorString());
  } else {
    r.Outcome = TDownloadResult::TOutcome::Done;
    r.Status = status;
  }
  if (!r.Ok() && FFile) FFile->cancelWriting();
  FFile.reset();
  emit Finished(r);
}

}  // namespace cvl
