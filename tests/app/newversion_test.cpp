// Help > New Version against a small HTTP server on 127.0.0.1 that the tests start: the
// information file fetched, checked and shown; failures reported and leaving no file; an
// aborted request; redirects away from https refused; the installer written under a bare
// name only when complete.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QStatusBar>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <map>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "base/settingsstore.h"
#include "shell/cvlmain.h"
#include "testsupport.h"
#include "update/abortdownloadfrm.h"
#include "update/editproxysettingsfrm.h"
#include "update/newversionfrm.h"
#include "update/versioninfo.h"

using namespace cvl;

namespace {

// One answer of the test server. Hang: the request is read and never answered. Cut: the
// header promises the whole body, but only the first half is sent before the connection closes.
struct TRoute {
  int Status = 200;
  QByteArray Reason = "OK";
  QByteArray Body;
  QByteArray Location;
  bool Hang = false;
  bool Cut = false;
};

// An HTTP/1.0 server on 127.0.0.1, driven by the test's own event loop.
class TTestHttpServer : public QTcpServer {
public:
  TTestHttpServer() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] { Serve(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    EXPECT_TRUE(listen(QHostAddress::LocalHost, 0));
  }
  QString Base() const { return QString("http://127.0.0.1:%1").arg(serverPort()); }
  std::map<QByteArray, TRoute> Routes;
  QList<QByteArray> RequestedPaths;
  QByteArray LastRequest;

private:
  void Serve(QTcpSocket* s) {
    QByteArray& buffer = FBuffers[s];
    buffer += s->readAll();
    if (!buffer.contains("\r\n\r\n")) return;
    LastRequest = buffer;
    QByteArray path = buffer.split(' ').value(1);
    RequestedPaths << path;
    FBuffers.remove(s);
    auto it = Routes.find(path);
    TRoute r = it == Routes.end() ? TRoute{404, "Not Found", "no such file", {}, false, false} : it->second;
    if (r.Hang) return;
    QByteArray answer = "HTTP/1.0 " + QByteArray::number(r.Status) + " " + r.Reason + "\r\n";
    if (!r.Location.isEmpty()) answer += "Location: " + r.Location + "\r\n";
    answer += "Content-Length: " + QByteArray::number(r.Body.size()) + "\r\nConnection: close\r\n\r\n";
    answer += r.Cut ? r.Body.left(r.Body.size() / 2) : r.Body;
    s->write(answer);
    s->disconnectFromHost();
  }
  QHash<QTcpSocket*, QByteArray> FBuffers;
};

constexpr const char* kInfoPath = "/cgi-bin/productinfo.cgi?corvalin";
const char* const kNewsText = "<p>Corvalin <b>2.3b</b> brings sorted kerning pairs.</p>";

double Now() { return LocalDayTime(std::time(nullptr)); }

std::vector<uint8_t> InfoFile(const std::function<void(TVersionInfo&)>& change = {}) {
  TVersionInfo info;
  info.Major = 2;
  info.Minor = 3;
  info.Suffix = "b";
  info.Expiry = Now() + 30;
  info.Website = "https://corvalin.example/";
  info.InstallerName = "corvalin-2.3b.run";
  info.DownloadAddress = "http://127.0.0.1/dl/corvalin-2.3b.run";
  if (change) change(info);
  return BuildVersionInfo(info, kNewsText);
}

QByteArray Bytes(const std::vector<uint8_t>& v) { return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size())); }

void PutShortString(QByteArray& b, int at, const QByteArray& s) {
  b[at] = char(s.size());
  for (int i = 0; i < s.size(); ++i) b[at + 1 + i] = s[i];
}

class NewVersionTest : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = QString::fromStdString(cvltest::TempDir("newversion"));
    FOldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (Dir + "/data").toUtf8());
    SetDefaultPrompter(&Prompter);
    Settings.VersionServer = Server.Base().toStdString();
    Settings.ProxyUse = false;
  }
  void TearDown() override {
    SetDefaultPrompter(nullptr);
    if (FOldDataHome.isNull())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", FOldDataHome);
  }

  std::unique_ptr<TNewVersionForm> MakeForm() {
    auto form = std::make_unique<TNewVersionForm>(Settings, [this](const QString& t) { Status << t; });
    form->DownloadFolder = Dir + "/downloads/";
    form->OpenUrl = [this](const QUrl& url) { Opened << url; };
    return form;
  }
  // Serves the information file (with the download address on this server).
  void ServeInfo(QByteArray bytes) {
    QByteArray download = (Server.Base() + "/dl/corvalin-2.3b.run").toUtf8();
    if (bytes.size() > 549 && bytes[549] > 0 && download.size() <= 90) PutShortString(bytes, 549, download);
    Server.Routes[kInfoPath] = TRoute{200, "OK", bytes, {}, false, false};
  }
  QStringList Messages() const {
    QStringList m;
    for (const auto& r : Prompter.Messages) m << QString::fromStdString(r.Text);
    return m;
  }

  QString Dir;
  TTestHttpServer Server;
  TRecordingPrompter Prompter;
  TCVLSettings Settings;
  QStringList Status;
  QList<QUrl> Opened;

private:
  QByteArray FOldDataHome;
};

TEST_F(NewVersionTest, ValidFileIsFetchedStoredAndShown) {
  QByteArray file = Bytes(InfoFile());
  ServeInfo(file);
  auto form = MakeForm();
  EXPECT_EQ(form->LocalFilePath, Dir + "/data/BrantelTest/CorvalinTests/cvlnewversion.dat");
  EXPECT_FALSE(form->GotoSiteButton->isEnabled());
  EXPECT_FALSE(form->DownloadButton->isEnabled());
  EXPECT_EQ(form->DownloadButton->toolTip(), "Get latest information about The Corvalin");

  form->GetButtonClick();
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
  ASSERT_EQ(Server.RequestedPaths.size(), 1);
  EXPECT_EQ(Server.RequestedPaths[0], kInfoPath);
  EXPECT_TRUE(Server.LastRequest.contains("User-Agent: Vers:2.2.0\r\n"));
  EXPECT_TRUE(Server.LastRequest.contains("Referer: Vers:2.2.0\r\n"));
  EXPECT_TRUE(form->GotoSiteButton->isEnabled());
  EXPECT_TRUE(form->DownloadButton->isEnabled());
  EXPECT_EQ(form->DownloadButton->toolTip(), "Download Corvalin version 2.3b.");
  EXPECT_TRUE(form->InfoText->toPlainText().contains("brings sorted kerning pairs"));
  QFile stored(form->LocalFilePath);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(stored.readAll().size(), file.size());
  EXPECT_TRUE(Status.contains("Loading..."));
  EXPECT_TRUE(Status.contains(QString("Loading... received %1 bytes.").arg(file.size())));
  EXPECT_EQ(Status.last(), "Done.");

  // The next opening shows the stored information without asking the server.
  auto again = MakeForm();
  EXPECT_TRUE(again->DownloadButton->isEnabled());
  EXPECT_TRUE(again->InfoText->toPlainText().contains("brings sorted kerning pairs"));
  EXPECT_EQ(Server.RequestedPaths.size(), 1);

  // Website opens the address in the browser.
  form->sbGotoSiteClick();
  ASSERT_EQ(Opened.size(), 1);
  EXPECT_EQ(Opened[0], QUrl("https://corvalin.example/"));
}

TEST_F(NewVersionTest, RefusedAnswersKeepTheStoredFileAndClearThePane) {
  const struct {
    const char* what;
    std::function<QByteArray()> file;
  } cases[] = {
      {"truncated", [] { return Bytes(InfoFile()).left(700); }},
      {"wrong format version", [] { QByteArray b = Bytes(InfoFile()); b[4] = 2; return b; }},
      {"expired", [] { return Bytes(InfoFile([](TVersionInfo& i) { i.Expiry = Now() - 1; })); }},
      {"javascript website",
       [] { QByteArray b = Bytes(InfoFile()); PutShortString(b, 387, "javascript:alert(1)"); return b; }},
      {"file website",
       [] { QByteArray b = Bytes(InfoFile()); PutShortString(b, 387, "file:///etc/passwd"); return b; }},
  };
  // A good answer first: it is kept and shown.
  ServeInfo(Bytes(InfoFile()));
  auto first = MakeForm();
  QFile::remove(first->LocalFilePath);
  first->GetButtonClick();
  ASSERT_TRUE(first->DownloadButton->isEnabled());
  QFile good(first->LocalFilePath);
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  const QByteArray kept = good.readAll();
  good.close();

  for (const auto& c : cases) {
    ServeInfo(c.file());
    auto form = MakeForm();
    ASSERT_TRUE(form->InfoText->toPlainText().contains("kerning pairs")) << c.what;  // the kept news
    Status.clear();
    form->GetButtonClick();
    EXPECT_TRUE(Messages().isEmpty()) << c.what;
    EXPECT_FALSE(form->GotoSiteButton->isEnabled()) << c.what;
    EXPECT_FALSE(form->DownloadButton->isEnabled()) << c.what;
    EXPECT_EQ(form->DownloadButton->toolTip(), "Get latest information about The Corvalin") << c.what;
    // The pane no longer shows the old news as if it were the answer; the status bar says why.
    EXPECT_TRUE(form->InfoText->toPlainText().isEmpty()) << c.what;
    ASSERT_FALSE(Status.isEmpty()) << c.what;
    EXPECT_TRUE(Status.last().startsWith("The version information received is not used: ")) << c.what;
    // The stored file is the good one, byte for byte, and nothing else lies beside it.
    QFile stored(form->LocalFilePath);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << c.what;
    EXPECT_EQ(stored.readAll(), kept) << c.what;
    EXPECT_EQ(QDir(QFileInfo(form->LocalFilePath).absolutePath()).entryList(QDir::Files).size(), 1) << c.what;
    form->sbGotoSiteClick();
    EXPECT_TRUE(Opened.isEmpty()) << c.what;
    Prompter.Messages.clear();
  }
}

TEST_F(NewVersionTest, ASilentServerIsGivenUpAfterTheTimeout) {
  Server.Routes[kInfoPath] = TRoute{200, "OK", "", {}, true, false};  // accepts, never answers
  Settings.VersionTimeout = 1;
  auto form = MakeForm();
  QElapsedTimer clock;
  clock.start();
  form->GetButtonClick();
  EXPECT_LT(clock.elapsed(), 20000);
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Kind, TMsgKind::Error);
  EXPECT_EQ(Messages()[0], QString("The server %1 did not answer (waited 1 s).").arg(Server.Base()));
  EXPECT_FALSE(QFileInfo::exists(form->LocalFilePath));
  EXPECT_NE(Status.last(), "Done.");
}

TEST_F(NewVersionTest, FailedRequestsAreReportedAndWriteNothing) {
  QByteArray previous = Bytes(InfoFile());
  const struct {
    const char* what;
    TRoute route;
    QString message;
  } cases[] = {
      {"404", TRoute{404, "not Found", "gone", {}, false, false}, "Failed : 404 Not Found"},
      {"500 without a phrase", TRoute{500, "", "", {}, false, false}, "Failed : 500 "},
      {"connection closed halfway", TRoute{200, "OK", QByteArray(4000, 'x'), {}, false, true}, ""},
      {"redirect to http", TRoute{302, "Found", "", "http://127.0.0.1:1/elsewhere", false, false}, "only https"},
      {"redirect to a file", TRoute{301, "Moved", "", "file:///etc/passwd", false, false}, ""},
      {"redirect to ftp", TRoute{302, "Found", "", "ftp://127.0.0.1/x", false, false}, ""},
  };
  for (const auto& c : cases) {
    Server.Routes[kInfoPath] = c.route;
    auto form = MakeForm();
    QDir().mkpath(QFileInfo(form->LocalFilePath).absolutePath());
    QFile old(form->LocalFilePath);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(previous);
    old.close();
    form->GetButtonClick();
    ASSERT_EQ(Prompter.Messages.size(), 1u) << c.what;
    EXPECT_EQ(Prompter.Messages[0].Kind, TMsgKind::Error) << c.what;
    QString said = Messages()[0];
    EXPECT_FALSE(said.trimmed().isEmpty()) << c.what;
    if (!c.message.isEmpty()) {
      EXPECT_TRUE(said.contains(c.message)) << c.what << ": " << said.toStdString();
    }
    // The file from before is untouched, and no temporary file is left beside it.
    QFile kept(form->LocalFilePath);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << c.what;
    EXPECT_EQ(kept.readAll(), previous) << c.what;
    EXPECT_EQ(QDir(QFileInfo(form->LocalFilePath).absolutePath()).entryList(QDir::Files).size(), 1) << c.what;
    EXPECT_NE(Status.last(), "Done.") << c.what;
    Prompter.Messages.clear();
  }
}

TEST_F(NewVersionTest, AbortEndsTheRequestAndWritesNothing) {
  Server.Routes[kInfoPath] = TRoute{200, "OK", "", {}, true, false};
  auto form = MakeForm();
  bool sawWaitingDialog = false;
  std::function<void()> pressAbort = [&] {
    auto* wait = qobject_cast<TAbortDownloadForm*>(QApplication::activeModalWidget());
    if (!wait || Server.RequestedPaths.isEmpty()) {
      QTimer::singleShot(20, pressAbort);
      return;
    }
    sawWaitingDialog = true;
    EXPECT_EQ(wait->windowTitle(), "Downloading...");
    EXPECT_EQ(wait->WaitLabel->text(), "Please wait while downloading...");
    wait->CancelButton->click();
  };
  QTimer::singleShot(20, pressAbort);
  form->GetButtonClick();
  EXPECT_TRUE(sawWaitingDialog);
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Text, "Failed : 404 Connection aborted on request");
  EXPECT_FALSE(QFileInfo::exists(form->LocalFilePath));
  EXPECT_FALSE(form->DownloadButton->isEnabled());
}

TEST_F(NewVersionTest, InstallerGoesUnderItsBareNameOnlyWhenComplete) {
  // The server names its installer "../../x": it may only land in the download folder as "x".
  QByteArray info = Bytes(InfoFile());
  PutShortString(info, 468, "../../x");
  ServeInfo(info);
  QByteArray installer(300000, 'i');
  Server.Routes["/dl/corvalin-2.3b.run"] = TRoute{200, "OK", installer, {}, false, false};
  auto form = MakeForm();
  form->GetButtonClick();
  ASSERT_TRUE(form->DownloadButton->isEnabled());
  form->sbDownloadDirectClick();
  QString target = Dir + "/downloads/x";
  ASSERT_EQ(Prompter.Messages.size(), 1u) << Messages().join('\n').toStdString();
  EXPECT_EQ(Messages()[0], "Download completed. To install the latest version, you have to close this application "
                           "and run " + target + ".");
  QFile got(target);
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  EXPECT_EQ(got.readAll(), installer);
  EXPECT_FALSE(QFileInfo::exists(Dir + "/x"));
  EXPECT_FALSE(QFileInfo(target).isExecutable());  // written, never run nor made runnable

  // An existing installer is replaced only after Yes; No makes no request.
  Prompter.Messages.clear();
  Prompter.Answers = {TMsgAnswer::No};
  int requests = Server.RequestedPaths.size();
  form->sbDownloadDirectClick();
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Messages()[0], "Overwrite " + target);
  EXPECT_EQ(Server.RequestedPaths.size(), requests);

  // A body that stops halfway leaves the earlier file as it was.
  Prompter.Messages.clear();
  Prompter.Answers = {TMsgAnswer::Yes};
  Server.Routes["/dl/corvalin-2.3b.run"] = TRoute{200, "OK", QByteArray(300000, 'n'), {}, false, true};
  form->sbDownloadDirectClick();
  ASSERT_EQ(Prompter.Messages.size(), 2u);
  EXPECT_EQ(Prompter.Messages[1].Kind, TMsgKind::Error);
  ASSERT_TRUE(got.seek(0));
  got.close();
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  EXPECT_EQ(got.readAll(), installer);
  EXPECT_EQ(QDir(Dir + "/downloads").entryList(QDir::Files), QStringList{"x"});
}

TEST_F(NewVersionTest, ProxyPortOutsideTheValidRangeMakesNoRequest) {
  Settings.ProxyUse = true;
  Settings.ProxyServer = "127.0.0.1";
  for (int port : {0, 65536, 99999}) {
    Settings.ProxyPort = port;
    auto form = MakeForm();
    form->GetButtonClick();
    ASSERT_EQ(Prompter.Messages.size(), 1u) << port;
    EXPECT_TRUE(Messages()[0].contains("between 1 and 65535")) << port;
    Prompter.Messages.clear();
  }
  EXPECT_TRUE(Server.RequestedPaths.isEmpty());

  // With a valid port the request goes through the proxy: the test server answers it as the
  // proxy, seeing the whole address in the request line.
  Settings.ProxyPort = Server.serverPort();
  Settings.VersionServer = "http://corvalin.example";
  Server.Routes["http://corvalin.example/cgi-bin/productinfo.cgi?corvalin"] = TRoute{200, "OK", Bytes(InfoFile()), {}, false, false};
  auto form = MakeForm();
  form->GetButtonClick();
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
  ASSERT_EQ(Server.RequestedPaths.size(), 1);
  EXPECT_EQ(Server.RequestedPaths[0], "http://corvalin.example/cgi-bin/productinfo.cgi?corvalin");
  EXPECT_TRUE(form->DownloadButton->isEnabled());
}

TEST_F(NewVersionTest, InformationServerMustBeAWebAddress) {
  Settings.VersionServer = "file:///etc";
  auto form = MakeForm();
  form->GetButtonClick();
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_TRUE(Messages()[0].contains("not an http or https address"));
}

TEST_F(NewVersionTest, ProxyDialog) {
  Settings.ProxyServer = "old.lan";
  Settings.ProxyPort = 0;  // as a hand-edited settings file may hold it
  Settings.ProxyUse = false;
  {
    TEditProxySettingsForm dialog(Settings);
    EXPECT_EQ(dialog.windowTitle(), "Proxy Settings");
    EXPECT_EQ(dialog.ProxyPortEdit->minimum(), 1);
    EXPECT_EQ(dialog.ProxyPortEdit->maximum(), 65535);
    EXPECT_EQ(dialog.ProxyServerEdit->maxLength(), 120);
    EXPECT_EQ(dialog.ProxyServerEdit->text(), "old.lan");
    dialog.UseProxyCheck->setChecked(true);
    dialog.ProxyServerEdit->setText("cache.lan");
    dialog.ProxyPortEdit->setValue(3128);
    dialog.VersionServerEdit->setText("https://news.example.org/");
    dialog.OKButton->click();
  }
  EXPECT_TRUE(Settings.ProxyUse);
  EXPECT_EQ(Settings.ProxyServer, "cache.lan");
  EXPECT_EQ(Settings.ProxyPort, 3128);
  EXPECT_EQ(Settings.VersionServer, "https://news.example.org");

  // The system's proxy (http_proxy) is taken at once; Cancel afterwards keeps it.
  QByteArray oldProxy = qgetenv("http_proxy");
  qputenv("http_proxy", "http://me:secret@proxy.corp:8080/");
  {
    TEditProxySettingsForm dialog(Settings);
    dialog.LoadSystemButton->click();
    EXPECT_EQ(dialog.ProxyServerEdit->text(), "proxy.corp");
    EXPECT_EQ(dialog.ProxyPortEdit->value(), 8080);
    EXPECT_TRUE(dialog.UseProxyCheck->isChecked());
    dialog.CancelButton->click();
  }
  if (oldProxy.isNull()) qunsetenv("http_proxy"); else qputenv("http_proxy", oldProxy);
  EXPECT_EQ(Settings.ProxyServer, "proxy.corp");
  EXPECT_EQ(Settings.ProxyPort, 8080);
  EXPECT_TRUE(Settings.ProxyUse);
}

TEST_F(NewVersionTest, HelpNewVersionStoresTodayAndOpensTheDialog) {
  TCVLSettings saved = CVLSettings();
  CVLSettings().VersionServer = Server.Base().toStdString();
  ServeInfo(Bytes(InfoFile()));
  TMemorySettingsStore store;
  TCVLMainForm main(store);
  QAction* item = main.Action("HelpNewVersionItem");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  EXPECT_EQ(item->text(), "&New Version...");
  bool sawDialog = false;
  QString statusAfterGet;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TNewVersionForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    sawDialog = true;
    EXPECT_EQ(form->windowTitle(), "Retrieve information about the Corvalin");
    form->GetButtonClick();
    // Progress and the end of the request are shown in the main window's status bar.
    statusAfterGet = main.statusBar()->currentMessage();
    form->reject();
  });
  item->trigger();
  EXPECT_TRUE(sawDialog);
  EXPECT_EQ(statusAfterGet, "Done.");
  int32_t stored = 0;
  ASSERT_TRUE(store.ReadInteger(kSectionLiveUpdate, "LatestVersion", stored));
  EXPECT_EQ(stored, DayNumber(LocalDayTime(std::time(nullptr))));
  EXPECT_EQ(CVLSettings().LatestVersion, stored);
  CVLSettings() = saved;
}

}  // namespace
