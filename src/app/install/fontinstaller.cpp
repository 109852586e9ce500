#include "install/fontinstaller.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProcess>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "font/font.h"
#include "platform/programpaths.h"

namespace cvl {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("FontInstaller", text); }

// The test copies of this process that are still in place.
std::vector<TFontTestCopy*>& LiveTestCopies() {
  static std::vector<TFontTestCopy*> copies;
  return copies;
}

// Writes bytes to a new file that must not exist yet (no link is followed); "" or the reason.
QString WriteNewFile(const QString& path, const QByteArray& data) {
  const QByteArray name = QFile::encodeName(path);
  int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
  qint64 done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      QString reason = QString::fromLocal8Bit(std::strerror(errno));
      ::close(fd);
      ::unlink(name.constData());
      return reason;
    }
    done += n;
  }
  if (::close(fd) != 0) return QString::fromLocal8Bit(std::strerror(errno));
  return QString();
}

bool ProcessRunning(long pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

}  // namespace

// ---- fontconfig's tools ---------------------------------------------------------------------

TToolResult RunFontTool(const QString& program, const QStringList& arguments) {
  TToolResult result;
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted(10000)) {
    result.Error = Tr("%1 could not be started (%2); the package fontconfig provides it.")
                       .arg(program, process.errorString());
    return result;
  }
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished(2000);
    result.Error = Tr("%1 did not finish within two minutes.").arg(program);
    return result;
  }
  result.Output = QString::fromUtf8(process.readAllStandardOutput());
  result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  if (result.ExitCode != 0) {
    QString detail = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    result.Error = Tr("%1 %2 failed with exit code %3%4")
                       .arg(program, arguments.join(' '))
                       .arg(result.ExitCode)
                       .arg(detail.isEmpty() ? QString(".") : ": " + detail);
  }
  return result;
}

std::vector<TInstalledFont> ListInstalledFonts(QString* error) {
  TToolResult r = RunFontTool("fc-list", {"--format", QString::fromLatin1(FontListFormat)});
  if (error) *error = r.Error;
  if (!r.Error.isEmpty()) return {};
  return ParseFontList(r.Output.toStdString());
}

std::vector<TInstalledFont> ListInstalledTrueTypeFonts(QString* error) {
  std::vector<TInstalledFont> fonts;
  for (TInstalledFont& f : ListInstalledFonts(error)) {
    if (!IsListedTrueType(f) || !QFileInfo::exists(QString::fromStdString(f.File))) continue;
    // A variable font is listed once per named instance; the dialog offers each file once.
    auto same = [&](const TInstalledFont& g) { return g.File == f.File; };
    if (std::none_of(fonts.begin(), fonts.end(), same)) fonts.push_back(std::move(f));
  }
  std::sort(fonts.begin(), fonts.end(), [](const TInstalledFont& a, const TInstalledFont& b) {
    return QString::fromStdString(ListedName(a)).compare(QString::fromStdString(ListedName(b)), Qt::CaseInsensitive) < 0;
  });
  return fonts;
}

QString RefreshFontCache(const QString& folder) { return RunFontTool("fc-cache", {folder}).Error; }

// ---- The test copy ------------------------------------------------------------------------------

TFontTestCopy::~TFontTestCopy() { Remove(); }

bool TFontTestCopy::Create(TFTfont& font, const QString& fontsFolder, QString& error) {
  Remove();
  std::random_device random;
  const int number = DrawTestNumber(random());
  FFamily = QString::fromStdString(TestFamilyName(number));
  std::string buildError;
  std::optional<TBytes> image = BuildTestImage(font, FFamily.toStdString(), buildError);
  if (!image) {
    error = Tr("the test copy of the font could not be built: %1").arg(QString::fromStdString(buildError));
    return false;
  }
  const QByteArray data(reinterpret_cast<const char*>(image->data()), qsizetype(image->size()));
  LiveTestCopies().push_back(this);

  FFontId = QFontDatabase::addApplicationFontFromData(data);
  if (FFontId < 0) {
    error = Tr("the font system refused the test copy of the font");
    return false;
  }
  const QStringList families = QFontDatabase::applicationFontFamilies(FFontId);
  if (!families.contains(FFamily)) {
    error = Tr("the test copy shows the family \"%1\" instead of \"%2\"").arg(families.join(", "), FFamily);
    Remove();
    return false;
  }

  // The copy other programs see: a private folder of this process inside the fonts folder.
  FFontsFolder = WithSlash(fontsFolder);
  if (!QDir().mkpath(FFontsFolder)) {
    error = Tr("the fonts folder %1 could not be created").arg(FFontsFolder);
    Remove();
    return false;
  }
  QByteArray pattern =
      QFile::encodeName(FFontsFolder + TestFolderPrefix + QString::number(::getpid()) + "-XXXXXX");
  if (!::mkdtemp(pattern.data())) {
    error = Tr("no private folder for the test copy could be made in %1: %2")
                .arg(FFontsFolder, QString::fromLocal8Bit(std::strerror(errno)));
    Remove();
    return false;
  }
  FFolder = QFile::decodeName(pattern);
  const QString file = FFolder + "/CVL" + QString::number(number) + ".ttf";
  if (QString reason = WriteNewFile(file, data); !reason.isEmpty()) {
    error = Tr("the test copy %1 could not be written: %2").arg(file, reason);
    Remove();
    return false;
  }
  FFile = file;
  if (QString reason = RefreshFontCache(FFontsFolder); !reason.isEmpty()) {
    error = Tr("fontconfig could not read the test copy: %1").arg(reason);
    Remove();
    return false;
  }
  return true;
}

QString TFontTestCopy::Remove() {
  QStringList problems;
  if (FFontId >= 0 && !QFontDatabase::removeApplicationFont(FFontId))
    problems << Tr("the font system kept the test font \"%1\"").arg(FFamily);
  FFontId = -1;
  bool removedFiles = false;
  if (!FFile.isEmpty()) {
    if (!QFile::remove(FFile)) problems << Tr("%1 could not be deleted").arg(FFile);
    FFile.clear();
    removedFiles = true;
  }
  if (!FFolder.isEmpty()) {
    if (::rmdir(QFile::encodeName(FFolder).constData()) != 0)
      problems << Tr("the folder %1 could not be deleted: %2").arg(FFolder, QString::fromLocal8Bit(std::strerror(errno)));
    FFolder.clear();
    removedFiles = true;
  }
  if (removedFiles && !FFontsFolder.isEmpty())
    if (QString reason = RefreshFontCache(FFontsFolder); !reason.isEmpty()) problems << reason;
  auto& live = LiveTestCopies();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  return problems.join("\n");
}

QStringList RemoveStaleTestCopies(const QString& fontsFolder) {
  QStringList removed;
  const QDir dir(fontsFolder);
  if (!dir.exists()) return removed;
  for (const QFileInfo& info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    const long owner = TestFolderOwner(info.fileName().toStdString());
    // Only this user's own folders are touched, never a link, never a running program's copy.
    if (owner <= 0 || info.isSymLink() || info.ownerId() != ::getuid()) continue;
    if (owner == long(::getpid()) || ProcessRunning(owner)) continue;
    if (QDir(info.absoluteFilePath()).removeRecursively()) removed << info.absoluteFilePath();
  }
  if (!removed.isEmpty()) RefreshFontCache(fontsFolder);
  return removed;
}

void RemoveAllTestCopies() {
  // Remove() takes each copy off the list.
  while (!LiveTestCopies().empty()) LiveTestCopies().back()->Remove();
}

// ---- The permanent install ----------------------------------------------------------------------

namespace {

// What an install puts into the fonts folder (the folder itself, the copy, the link), taken
// away again unless the install succeeds: a failed install leaves the folder as it was. A
// file or link the copy replaced gets its old content or target back. The font's own file,
// saved where it lies, is the user's save and stays.
class TInstallTakeBack {
public:
  TInstallTakeBack() = default;
  TInstallTakeBack(const TInstallTakeBack&) = delete;
  TInstallTakeBack& operator=(const TInstallTakeBack&) = delete;
  ~TInstallTakeBack() {
    if (FKept) return;
    if (!FLink.isEmpty()) {
      QFile::remove(FLink);
      if (!FLinkBefore.isEmpty()) QFile::link(FLinkBefore, FLink);
    }
    if (!FFile.isEmpty()) {
      if (FFileBefore) {
        QSaveFile f(FFile);
        if (f.open(QIODevice::WriteOnly)) {
          f.write(*FFileBefore);
          f.commit();
        }
      } else {
        QFile::remove(FFile);
      }
    }
    // The folders made for the install, from the innermost out, each only while empty.
    for (auto it = FFolders.rbegin(); it != FFolders.rend(); ++it) QDir().rmdir(*it);
  }

  // Makes folder and the folders above it that are missing; false when that fails.
  bool MakeFolder(const QString& folder) {
    QStringList missing;
    for (QString f = QDir::cleanPath(folder); !f.isEmpty() && !QFileInfo::exists(f);) {
      missing.prepend(f);
      const QString up = QFileInfo(f).path();
      if (up == f) break;
      f = up;
    }
    const bool made = QDir().mkpath(folder);
    for (const QString& f : missing)
      if (QFileInfo(f).isDir()) FFolders << f;
    return made;
  }
  // The file about to be written: what it holds now is kept to be put back.
  void WillWrite(const QString& file) {
    FFile = file;
    QFile f(file);
    if (QFileInfo(file).isFile() && f.open(QIODevice::ReadOnly)) FFileBefore = f.readAll();
  }
  // The link about to be made in place of whatever is there.
  void WillLink(const QString& link) {
    FLink = link;
    const QFileInfo info(link);
    if (info.isSymLink()) FLinkBefore = info.symLinkTarget();
  }
  void Keep() { FKept = true; }

private:
  QStringList FFolders;
  QString FFile;
  std::optional<QByteArray> FFileBefore;
  QString FLink, FLinkBefore;
  bool FKept = false;
};

}  // namespace

TInstallResult InstallFont(const TInstallRequest& request,
                           const std::function<bool(const QString& target)>& confirmOverwrite) {
  TInstallResult result;
  if (!request.Font) {
    result.Error = Tr("Install Error: no font to install.");
    return result;
  }
  const QString fontsFolder = WithSlash(request.FontsFolder);
  const std::string ownPath = request.FontPath.toStdString();
  const bool inFontsFolder = SameFolder(FolderOf(ownPath), fontsFolder.toStdString());
  const bool copy = request.CopyToFontsFolder && !inFontsFolder;
  const QString target = QString::fromStdString(InstallTarget(ownPath, fontsFolder.toStdString(), copy));
  result.Target = target;
  TInstallTakeBack takeBack;
  if (!takeBack.MakeFolder(fontsFolder)) {
    result.Error = Tr("Install Error [dir]: the fonts folder %1 could not be created.").arg(fontsFolder);
    return result;
  }

  // A font that stays in its own folder is registered by a link in the fonts folder.
  const bool needsLink = !copy && !inFontsFolder;
  const QString link = needsLink ? fontsFolder + QFileInfo(target).fileName() : QString();
  const QFileInfo linkInfo(link);
  const bool linkInPlace = needsLink && linkInfo.isSymLink() &&
                           QFileInfo(linkInfo.symLinkTarget()).canonicalFilePath() == QFileInfo(target).canonicalFilePath();

  // Everything that would be replaced is asked about before anything is written.
  const QFileInfo targetInfo(target);
  if ((targetInfo.exists() || targetInfo.isSymLink()) && !confirmOverwrite(target)) {
    result.Status = TInstallStatus::Declined;
    return result;
  }
  if (needsLink && !linkInPlace && (linkInfo.exists() || linkInfo.isSymLink()) && !confirmOverwrite(link)) {
    result.Status = TInstallStatus::Declined;
    return result;
  }

  TSaveOptions options;
  // fontconfig reads every file of a fonts folder, so no backup copy is left there.
  options.CreateBackup = !copy && !inFontsFolder && request.CreateBackup;
  options.FontFolders = FontsFolders();
  options.BackupFolder = UserDataFolder().toStdString();
  if (copy) takeBack.WillWrite(target);
  std::optional<TSaveError> failure = request.Font->Save(target.toStdString(), options);
  // Glyphs the open could not read are written only when the user agrees.
  if (failure && failure->Kind == TSaveErrorKind::NeedsConsent) {
    if (request.Font->Prompter->Message(TMsgKind::Confirmation, failure->Detail, TMsgButtons::OKCancel) == TMsgAnswer::OK) {
      options.WriteDamagedGlyphs = true;
      failure = request.Font->Save(target.toStdString(), options);
    } else {
      failure->Kind = TSaveErrorKind::Cancelled;
    }
  }
  if (failure) {
    if (failure->Kind == TSaveErrorKind::Cancelled) {
      result.Status = TInstallStatus::Declined;
      return result;
    }
    result.Error = QString::fromStdString(SaveErrorText(*failure));
    return result;
  }

  QString listed = target;
  if (needsLink) {
    listed = link;
    if (!linkInPlace) {
      takeBack.WillLink(link);
      QFile::remove(link);
      if (!QFile::link(target, link)) {
        result.Error = Tr("Install Error [wri]: the link %1 to %2 could not be made.").arg(link, target);
        return result;
      }
    }
  }
  if (QString reason = RefreshFontCache(fontsFolder); !reason.isEmpty()) {
    result.Error = Tr("Install Error [add]: %1").arg(reason);
    return result;
  }
  QString listError;
  const std::vector<TInstalledFont> fonts = ListInstalledFonts(&listError);
  // fontconfig names the file by the folder it was configured with, which may be spelled
  // differently (a linked home folder); the file itself decides.
  const QString listedFile = QFileInfo(listed).canonicalFilePath();
  const bool known = std::any_of(fonts.begin(), fonts.end(), [&](const TInstalledFont& f) {
    const QString file = QString::fromStdString(f.File);
    return file == listed || QFileInfo(file).canonicalFilePath() == listedFile;
  });
  if (!known) {
    result.Error = listError.isEmpty()
                       ? Tr("Install Error [add]: fontconfig does not list %1 after reading %2 again; "
                            "the folder is not one of its font folders.")
                             .arg(listed, fontsFolder)
                       : Tr("Install Error [add]: %1").arg(listError);
    return result;
  }
  takeBack.Keep();
  result.Status = TInstallStatus::Installed;
  result.Target = target;
  return result;
}

}  // namespace cvl
