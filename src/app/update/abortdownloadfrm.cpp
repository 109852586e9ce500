/*
 * A wait dialog around a TVersionDownload owned by the caller. A single-shot timer started in the
 * constructor fires after 100 ms and starts the download with the stored address, path and proxy;
 * Progress rewrites the label and Finished stores the result and closes the dialog, Accepted only
 * when the result is Ok. Abort and Escape both reach CancelButtonClick, since reject is routed
 * there.
 */
#include "update/abortdownloadfrm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace cvl {

TAbortDownloadForm::TAbortDownloadForm(TVersionDownload& download, const QUrl& address, const QString& path,
                                       const QNetworkProxy& proxy, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FDownload(download), FAddress(address), FPath(path), FProxy(proxy) {
  setObjectName("AbortDownloadForm");
  setWindowTitle(tr("Downloading..."));
  auto* frame = new QFrame;
  frame->setFrameShape(QFrame::StyledPanel);
  WaitLabel = new QLabel(tr("Please wait while downloading..."));
  WaitLabel->setObjectName("WaitLabel");
  WaitLabel->setAlignment(Qt::AlignCenter);
  // One and a half times the first text's width leaves room for the byte-count text that replaces
  // it.
  WaitLabel->setMinimumWidth(WaitLabel->fontMetrics().horizontalAdvance(WaitLabel->text()) * 3 / 2);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->addWidget(WaitLabel);
  CancelButton = new QPushButton(tr("Abort"));
  CancelButton->setObjectName("CancelButton");
  CancelButton->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CancelButton);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(CancelButton, &QPushButton::clicked, this, &TAbortDownloadForm::CancelButtonClick);
  connect(&FDownload, &TVersionDownload::Progress, this, [this](qint64 received) {
    WaitLabel->setText(tr("Loading... received %1 bytes.").arg(received));
  });
  connect(&FDownload, &TVersionDownload::Finished, this, [this](const TDownloadResult& r) {
    FResult = r;
    // FResult is filled before done, so Result is already valid when exec returns.
    done(r.Ok() ? QDialog::Accepted : QDialog::Rejected);
  });
  // The request starts once the dialog is on the screen.
  FTimer = new QTimer(this);
  FTimer->setSingleShot(true);
  FTimer->setInterval(100);
  connect(FTimer, &QTimer::timeout, this, &TAbortDownloadForm::StartDownloadWhenShown);
  FTimer->start();
}

void TAbortDownloadForm::StartDownloadWhenShown() {
  FTimer->stop();
  // FStarted tells CancelButtonClick whether the timer still has to be stopped.
  FStarted = true;
  FDownload.Start(FAddress, FPath, FProxy);
}

// Three cases: a running download is aborted and the dialog waits for Finished; before the start a
// 404 HttpFailure with the aborted reason is recorded and the dialog closes; after the download
// has ended the result from Finished stays and the dialog just closes as Rejected.
void TAbortDownloadForm::CancelButtonClick() {
  if (FDownload.Running()) {
    FDownload.Abort();  // Finished follows and closes the dialog
    return;
  }
  if (!FStarted) {
    FTimer->stop();
    FResult = TDownloadResult{};
    FResult.Outcome = TDownloadResult::TOutcome::HttpFailure;
    FResult.Status = 404;
    FResult.Reason = TVersionDownload::AbortedReason();
  }
  done(QDialog::Rejected);
}

}  // namespace cvl
