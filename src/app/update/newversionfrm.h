#pragma once
// "Retrieve information about the Corvalin": fetches the version information file from the
// configured web server, shows its text, and offers the maker's website and the download of
// a newer installer.
#include <QDialog>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <functional>

#include "update/versioninfo.h"

class QTextBrowser;
class QToolButton;

namespace cvl {

struct TCVLSettings;
class TVersionDownload;

class TNewVersionForm : public QDialog {
  Q_OBJECT
public:
  // settings: the in-memory proxy values and the version server (the proxy dialog changes
  // them). showStatus: the main window's status bar text (may be empty).
  TNewVersionForm(TCVLSettings& settings, std::function<void(const QString&)> showStatus,
                  QWidget* parent = nullptr);
  ~TNewVersionForm() override;

  QToolButton* GetButton = nullptr;
  QToolButton* SettingsButton = nullptr;
  QToolButton* GotoSiteButton = nullptr;
  QToolButton* DownloadButton = nullptr;
  QTextBrowser* InfoText = nullptr;

  // Where the information file is kept: the user's data folder + "cvlnewversion.dat".
  QString LocalFilePath;
  // Where a downloaded installer goes (the user's download folder).
  QString DownloadFolder;
  // Opens an address in the web browser without waiting (tests replace it).
  std::function<void(const QUrl&)> OpenUrl;

  // The server's address of the information file.
  QString InformationAddress() const;
  // The header of the last file read; all empty when none was read or it was rejected.
  const TVersionInfo& Header() const { return FHeader; }
  // The proxy the client uses: the one the last Get Info set up (none before it).
  const QNetworkProxy& ClientProxy() const { return FClientProxy; }
  // Reads and checks the information file; shows its text and sets the buttons.
  void LoadInformationFile(const QString& path);
  // The answer of Get Info, received into fetched (which is removed): when it is accepted it
  // replaces the kept file and is shown; when it is refused the kept file stays as it was,
  // the pane is cleared and the status bar says why.
  void TakeFetchedInformation(const QString& fetched);

  // The buttons' commands.
  void GetButtonClick();
  void sbSettingsClick();
  void sbGotoSiteClick();
  void sbDownloadDirectClick();

  // Runs one download with the waiting dialog; true when the whole body was written to path.
  bool DownloadWithWaitDialog(const QUrl& address, const QString& path);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void UpdateButtons();
  void ShowStatus(const QString& text);
  void ShowIntroduction();
  void ShowInformation(const TVersionInfoCheck& check);

  TCVLSettings& FSettings;
  std::function<void(const QString&)> FShowStatus;
  QNetworkAccessManager FNetwork;
  QNetworkProxy FClientProxy{QNetworkProxy::NoProxy};
  TVersionInfo FHeader;
};

}  // namespace cvl
