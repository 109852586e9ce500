/*
 * Builds the version-check dialog, a row of four tool buttons over a read-only text pane, and runs
 * its commands. Get Info turns the stored proxy into FClientProxy and fetches the information file
 * into a side file through the waiting dialog; only an accepted answer replaces the kept file. The
 * parsed header FHeader decides whether Website and Download are enabled, and each path that
 * changes it ends in UpdateButtons. Download fetches the installer the header names into the
 * download folder, with the same waiting dialog and the proxy of the last Get Info.
 */
#include "update/newversionfrm.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSaveFile>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <ctime>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "platform/programpaths.h"
#include "shell/cvlabout.h"
#include "shell/cvlhelp.h"
#include "update/abortdownloadfrm.h"
#include "update/editproxysettingsfrm.h"
#include "update/versiondownload.h"

namespace cvl {

namespace {

// An installer larger than this is not what the server is meant to deliver.
constexpr qint64 kMaxInstallerBytes = qint64(1) << 30;
// InformationAddress appends this to the stored server text unchanged, so the server text supplies
// scheme and host; the joined address is checked with IsWebAddress before any request.
constexpr const char* kInformationPath = "/cgi-bin/productinfo.cgi?corvalin";

// Each button shows the same hint as tooltip and status tip; it has no parent until the row, once
// placed in the dialog's layout, hands it to the dialog.
QToolButton* MakeButton(const QString& name, const QString& caption, const QString& hint, QStyle::StandardPixmap icon) {
  auto* b = new QToolButton;
  b->setObjectName(name);
  b->setText(caption);
  b->setToolTip(hint);
  b->setStatusTip(hint);
  b->setIcon(QApplication::style()->standardIcon(icon));
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setAutoRaise(true);
  b->setMinimumWidth(80);
  return b;
}

// Shows text through the shared prompter with an OK button only, passing it as UTF-8.
void Message(TMsgKind kind, const QString& text) {
  DefaultPrompter().Message(kind, text.toStdString(), TMsgButtons::OK);
}

// Returns the folder with one trailing slash, for example a download location of /x/Downloads
// gives /x/Downloads/; an empty location or the home folder falls back to downloads under the user
// data folder.
QString DefaultDownloadFolder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // Never the home folder itself: an installer lands in a folder meant for downloads.
  if (dir.isEmpty() || QDir(dir) == QDir::home()) dir = UserDataFolder() + "downloads";
  return dir.endsWith('/') ? dir : dir + '/';
}

}  // namespace

// The introduction is set before the kept file is read, so a usable kept file replaces it; Website
// and Download stay off until a header with addresses has been read.
TNewVersionForm::TNewVersionForm(TCVLSettings& settings, std::function<void(const QString&)> showStatus,
                                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      FSettings(settings), FShowStatus(std::move(showStatus)) {
  setObjectName("NewVersionForm");
  setWindowTitle(tr("Retrieve information about the Corvalin"));
  resize(560, 394);
  setSizeGripEnabled(true);

  GetButton = MakeButton("GetButton", tr("Get Info"), tr("Get latest information about the Corvalin..."),
                         QStyle::SP_BrowserReload);
  SettingsButton = MakeButton("SettingsButton", tr("Settings"), tr("Edit Settings..."), QStyle::SP_FileDialogDetailedView);
  GotoSiteButton = MakeButton("GotoSiteButton", tr("Website"), tr("Jump to our website..."), QStyle::SP_DirHomeIcon);
  DownloadButton = MakeButton("DownloadButton", tr("Download"), tr("Download latest version..."), QStyle::SP_ArrowDown);
  GotoSiteButton->setEnabled(false);
  DownloadButton->setEnabled(false);
  auto* row = new QHBoxLayout;
  for (QToolButton* b : {GetButton, SettingsButton, GotoSiteButton, DownloadButton}) row->addWidget(b);
  row->addStretch();

  InfoText = new QTextBrowser;
  InfoText->setObjectName("InfoText");
  InfoText->setReadOnly(true);
  // Links in the shown text are not followed inside the pane, and no click handler for them is
  // connected here.
  InfoText->setOpenLinks(false);
  InfoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The text is for reading only: it never takes the keyboard, so no caret shows in it.
  InfoText->setFocusPolicy(Qt::NoFocus);
  ShowIntroduction();

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(InfoText, 1);

  connect(GetButton, &QToolButton::clicked, this, &TNewVersionForm::GetButtonClick);
  connect(SettingsButton, &QToolButton::clicked, this, &TNewVersionForm::sbSettingsClick);
  connect(GotoSiteButton, &QToolButton::clicked, this, &TNewVersionForm::sbGotoSiteClick);
  connect(DownloadButton, &QToolButton::clicked, this, &TNewVersionForm::sbDownloadDirectClick);
  auto* help = new QShortcut(QKeySequence::HelpContents, this);
  connect(help, &QShortcut::activated, this, [] { ShowHelp("newversion"); });

  OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  DownloadFolder = DefaultDownloadFolder();
  LocalFilePath = UserDataFolder() + kVersionInfoFileName;
  // Without a kept file the introduction stays and no status is shown.
  if (QFileInfo::exists(LocalFilePath)) LoadInformationFile(LocalFilePath);
  UpdateButtons();
}

TNewVersionForm::~TNewVersionForm() = default;

void TNewVersionForm::ShowIntroduction() {
  InfoText->setHtml(
      tr("<h3>Corvalin news</h3>"
         "<p>Please read this first, then press <b>Get Info</b>.</p>"
         "<p>Get Info fetches the latest product news of Corvalin through your Internet connection: "
         "new versions, updates, patches and technical tips. Nothing is sent besides the request itself "
         "and the version of this program. If you reach the Internet through a proxy server, set it up "
         "with <b>Settings</b> first.</p>"
         "<p>Questions and suggestions are welcome at Brantel, the makers of Corvalin; the "
         "<b>Website</b> button leads there once the information has been fetched.</p>"));
}

QString TNewVersionForm::InformationAddress() const {
  return QString::fromStdString(FSettings.VersionServer) + kInformationPath;
}

void TNewVersionForm::ShowStatus(const QString& text) {
  if (FShowStatus) FShowStatus(text);
}

void TNewVersionForm::keyPressEvent(QKeyEvent* event) {
  // Escape closes the dialog wherever the focus is.
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

namespace {

// An information file read and checked.
struct TReadInformation {
  // The raw bytes, at most one past the cap, kept so an accepted answer can be written out
  // unchanged.
  QByteArray Bytes;
  TVersionInfoCheck Check;
  // Lets the status name the size instead of the parser's Detail.
  bool TooLarge = false;
};

// A file that cannot be opened is still parsed, as zero bytes, so the result always carries a
// Check; the local day-time of now is passed so the check can depend on today.
TReadInformation ReadInformation(const QString& path) {
  TReadInformation r;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    // One byte past the cap is enough to know the file is too large.
    r.Bytes = file.read(qint64(kVersionInfoMaxSize) + 1);
    r.TooLarge = r.Bytes.size() > qint64(kVersionInfoMaxSize);
  }
  const std::vector<uint8_t> bytes(r.Bytes.begin(), r.Bytes.end());
  r.Check = ParseVersionInfo(bytes, LocalDayTime(std::time(nullptr)));
  return r;
}

}  // namespace

// Takes the header even when there is no text; without text the pane keeps what it showed. Text
// that Qt takes for rich text is shown as HTML, anything else as plain text.
void TNewVersionForm::ShowInformation(const TVersionInfoCheck& check) {
  FHeader = check.Info;
  if (check.HasText) {
    QString text = QString::fromUtf8(check.Text);
    if (Qt::mightBeRichText(text))
      InfoText->setHtml(text);
    else
      InfoText->setPlainText(text);
  }
}

void TNewVersionForm::LoadInformationFile(const QString& path) {
  FHeader = TVersionInfo{};
  const TReadInformation r = ReadInformation(path);
  // An expired file is deleted; it then no longer exists, so the status line below is skipped
  // unless the removal failed.
  if (r.Check.Status == TVersionInfoStatus::Expired) {
    QFile::remove(path);
  } else if (r.Check.Usable()) {
    ShowInformation(r.Check);
  }
  // A file that cannot be used keeps the text as it was and leaves Website and Download off;
  // the status bar says why.
  if (!r.Check.Usable() && QFileInfo::exists(path))
    ShowStatus(tr("The version information in %1 is not used: %2.")
                   .arg(path, r.TooLarge ? tr("the file is too large") : QString::fromStdString(r.Check.Detail)));
  UpdateButtons();
}

// The side file is removed right after reading, whether the answer is accepted or not, and the
// header is cleared before the check decides.
void TNewVersionForm::TakeFetchedInformation(const QString& fetched) {
  const TReadInformation r = ReadInformation(fetched);
  QFile::remove(fetched);
  FHeader = TVersionInfo{};
  if (!r.Check.Usable()) {
    // A refused answer leaves the kept file as it was, and the pane no longer shows news
    // that is not the server's answer.
    InfoText->clear();
    ShowStatus(tr("The version information received is not used: %1.")
                   .arg(r.TooLarge ? tr("the file is too large") : QString::fromStdString(r.Check.Detail)));
    UpdateButtons();
    return;
  }
  // Only an accepted answer replaces the kept file, in one piece.
  QSaveFile kept(LocalFilePath);
  // Open, full write and commit are tried in that order and stop at the first failure; without a
  // commit QSaveFile discards its temporary file, so the kept file is either the old one or the
  // whole new answer.
  if (!kept.open(QIODevice::WriteOnly) || kept.write(r.Bytes) != r.Bytes.size() || !kept.commit())
    Message(TMsgKind::Error, tr("Cannot write %1: %2").arg(LocalFilePath, kept.errorString()));
  // Shown from memory even when saving failed, so the news appears but is not kept.
  ShowInformation(r.Check);
  UpdateButtons();
}

// Example: Major 2, Minor 5 and Suffix b give the hint for version 2.5b. A header with TotalSize
// above zero but no download address or installer name is read as the latest version; an empty
// header, as after a rejected file, gets the general hint.
void TNewVersionForm::UpdateButtons() {
  GotoSiteButton->setEnabled(!FHeader.Website.empty());
  DownloadButton->setEnabled(!FHeader.DownloadAddress.empty() && !FHeader.InstallerName.empty());
  QString hint;
  if (DownloadButton->isEnabled())
    hint = tr("Download Corvalin version %1.%2%3.")
               .arg(FHeader.Major)
               .arg(FHeader.Minor)
               .arg(QString::fromStdString(FHeader.Suffix));
  else if (FHeader.TotalSize > 0)
    hint = tr("This is the latest version.");
  else
    hint = tr("Get latest information about The Corvalin");
  DownloadButton->setToolTip(hint);
  DownloadButton->setStatusTip(hint);
}

// The proxy is built before the address is checked, so a rejected address still leaves
// FClientProxy at the new value, which Download then uses. A port of 0 or 70000, or an empty host,
// stops here.
void TNewVersionForm::GetButtonClick() {
  if (FSettings.ProxyUse) {
    if (FSettings.ProxyPort < kMinProxyPort || FSettings.ProxyPort > kMaxProxyPort || FSettings.ProxyServer.empty()) {
      Message(TMsgKind::Error, tr("The proxy server \"%1\" with port %2 cannot be used: the port must lie "
                                  "between 1 and 65535. Correct it with Settings.")
                                   .arg(QString::fromStdString(FSettings.ProxyServer))
                                   .arg(FSettings.ProxyPort));
      return;
    }
    FClientProxy = QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromStdString(FSettings.ProxyServer),
                                 static_cast<quint16>(FSettings.ProxyPort));
  } else {
    FClientProxy = QNetworkProxy(QNetworkProxy::NoProxy);
  }
  QString address = InformationAddress();
  if (!IsWebAddress(address.toStdString())) {
    Message(TMsgKind::Error, tr("The information server \"%1\" is not an http or https address. Correct it with Settings.")
                                 .arg(QString::fromStdString(FSettings.VersionServer)));
    return;
  }
  QDir().mkpath(QFileInfo(LocalFilePath).absolutePath());
  // The answer is checked before it may replace the kept file.
  const QString fetched = LocalFilePath + ".received";
  if (DownloadWithWaitDialog(QUrl(address), fetched)) TakeFetchedInformation(fetched);
}

// Runs the waiting dialog modally; only an Accepted result counts as success. An HTTP failure is
// shown with status and reason, anything else with ErrorText, and both also go to the status bar.
bool TNewVersionForm::DownloadWithWaitDialog(const QUrl& address, const QString& path) {
  TVersionDownload download(FNetwork);
  download.Identification = QStringLiteral("Vers:") + kFileVersion;
  // The side file's name starts with LocalFilePath, so the information file gets its own cap and
  // an installer gets 1 << 30, that is 1073741824 bytes.
  download.MaxBytes = path.startsWith(LocalFilePath) ? qint64(kVersionInfoMaxSize) : kMaxInstallerBytes;
  download.TimeoutSeconds = FSettings.VersionTimeout;
  connect(&download, &TVersionDownload::Progress, this,
          [this](qint64 received) { ShowStatus(tr("Loading... received %1 bytes.").arg(received)); });
  ShowStatus(tr("Loading..."));
  TAbortDownloadForm wait(download, address, path, FClientProxy, this);
  bool ok = wait.exec() == QDialog::Accepted;
  const TDownloadResult& r = wait.Result();
  if (ok) {
    ShowStatus(tr("Done."));
  } else if (r.Outcome == TDownloadResult::TOutcome::HttpFailure) {
    QString reason = r.Reason;
    // For example, status 404 with reason not found is shown as Failed : 404 Not found.
    if (!reason.isEmpty()) reason[0] = reason[0].toUpper();
    Message(TMsgKind::Error, tr("Failed : %1 %2").arg(r.Status).arg(reason));
    ShowStatus(reason);
  } else {
    Message(TMsgKind::Error, r.ErrorText);
    ShowStatus(r.ErrorText);
  }
  return ok;
}

void TNewVersionForm::sbGotoSiteClick() {
  QUrl url(QString::fromStdString(FHeader.Website), QUrl::StrictMode);
  // Only web addresses ever reach the browser.
  if (FHeader.Website.empty() || !IsWebAddress(FHeader.Website) || !url.isValid() ||
      (url.scheme() != "http" && url.scheme() != "https"))
    return;
  if (OpenUrl) OpenUrl(url);
}

// Does nothing when the header gives no installer name or no valid web address; an existing file
// is overwritten only after a Yes.
void TNewVersionForm::sbDownloadDirectClick() {
  QString name = QString::fromStdString(BareInstallerName(FHeader.InstallerName));
  QUrl address(QString::fromStdString(FHeader.DownloadAddress), QUrl::StrictMode);
  if (name.isEmpty() || !IsWebAddress(FHeader.DownloadAddress) || !address.isValid()) return;
  QDir().mkpath(DownloadFolder);
  QString target = QFileInfo(QDir(DownloadFolder).filePath(name)).absoluteFilePath();
  if (QFileInfo::exists(target) &&
      DefaultPrompter().Message(TMsgKind::Confirmation, tr("Overwrite %1").arg(target).toStdString(),
                                TMsgButtons::YesNo) != TMsgAnswer::Yes)
    return;
  // The proxy stays the one the last Get Info set up.
  if (!DownloadWithWaitDialog(address, target)) return;
  Message(TMsgKind::Information, tr("Download completed. To install the latest version, you have to close this "
                                    "application and run %1.")
                                     .arg(target));
}

// Edits FSettings in memory; a changed proxy reaches the client only when the next Get Info builds
// FClientProxy.
void TNewVersionForm::sbSettingsClick() {
  TEditProxySettingsForm form(FSettings, this);
  form.exec();
}

}  // namespace cvl
