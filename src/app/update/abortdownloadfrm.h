#pragma once
// The waiting dialog of a version-check download: "Please wait while downloading..." and
// one "Abort" button. It starts the download 100 ms after it is shown and closes by itself
// with Accepted when the whole answer arrived, Rejected otherwise.
#include <QDialog>
#include <QNetworkProxy>
#include <QUrl>

#include "update/versiondownload.h"

class QLabel;
class QPushButton;
class QTimer;

namespace cvl {

class TAbortDownloadForm : public QDialog {
  Q_OBJECT
public:
  TAbortDownloadForm(TVersionDownload& download, const QUrl& address, const QString& path,
                     const QNetworkProxy& proxy, QWidget* parent);

  QLabel* WaitLabel = nullptr;
  QPushButton* CancelButton = nullptr;
  // The outcome of the download, valid once the dialog closed.
  const TDownloadResult& Result() const { return FResult; }

  // Aborts the running download (Abort, Escape); the dialog closes when it has ended.
  void CancelButtonClick();
  void reject() override { CancelButtonClick(); }

private:
  void StartDownloadWhenShown();

  TVersionDownload& FDownload;
  QUrl FAddress;
  QString FPath;
  QNetworkProxy FProxy;
  QTimer* FTimer = nullptr;
  TDownloadResult FResult;
  bool FStarted = false;
};

}  // namespace cvl
