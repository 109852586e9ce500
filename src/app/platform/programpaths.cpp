/*
 * Finds the program's read-only data folder, its own writable folder and the folders that hold
 * fonts. Each result passes through WithSlash, so it ends in exactly one "/". Both the fonts
 * folder list and the system folder check start from /usr/share/fonts/ and /usr/local/share/fonts/
 * and add "fonts/" under each directory of XDG_DATA_DIRS.
 */
#include "platform/programpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "install/fontinstall.h"

namespace cvl {

QString WithSlash(const QString& folder) {
  return QString::fromStdString(FolderWithSlash(folder.toStdString()));
}

QString ProgramFolder() {
  // An installed program runs from <prefix>/bin, so /usr/bin gives /usr/bin/../share/corvalin,
  // which cleans to /usr/share/corvalin/.
  QString installed = QCoreApplication::applicationDirPath() + "/../share/corvalin";
  if (QFileInfo(installed).isDir()) return WithSlash(QDir::cleanPath(installed));
#ifdef CVL_RESOURCE_DIR
  return WithSlash(QString::fromUtf8(CVL_RESOURCE_DIR));
#else
  return WithSlash(QCoreApplication::applicationDirPath());
#endif
}

QString UserDataFolder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // Used when QStandardPaths reports no writable location.
  if (dir.isEmpty()) dir = QDir::homePath() + "/.local/share/Corvalin";
  return WithSlash(dir);
}

QString UserFontsFolder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (dir.isEmpty()) dir = QDir::homePath() + "/.local/share";
  return WithSlash(dir) + "fonts/";
}

std::vector<std::string> FontsFolders() {
  QStringList folders = {"/usr/share/fonts/", "/usr/local/share/fonts/"};
  for (const QString& d : QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS")).split(':', Qt::SkipEmptyParts))
    folders << WithSlash(QDir::cleanPath(d)) + "fonts/";
  folders << UserFontsFolder() << WithSlash(QDir::homePath()) + ".fonts/";
  std::vector<std::string> out;
  for (const QString& f : folders) out.push_back(f.toStdString());
  return out;
}

bool IsInSystemFontsFolder(const QString& path) {
  // The absolute folder of the file: /usr/share/fonts/truetype/a.ttf gives
  // "/usr/share/fonts/truetype/", which starts with the root "/usr/share/fonts/". Because of the
  // trailing slash, "/usr/share/fontsx/" does not match that root.
  QString folder = WithSlash(QFileInfo(QFileInfo(path).absolutePath()).absoluteFilePath());
  QStringList roots = {"/usr/share/fonts/", "/usr/local/share/fonts/"};
  QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
  for (const QString& d : QString::fromLocal8Bit(dataDirs).split(':', Qt::SkipEmptyParts))
    roots << WithSlash(QDir::cleanPath(d)) + "fonts/";
  QString user = UserFontsFolder();
  for (const QString& r : roots) {
    // XDG_DATA_DIRS may name the user's own data folder, and its fonts folder does not count as
    // system-wide.
    if (r == user) continue;
    if (folder.startsWith(r)) return true;
  }
  return false;
}

}  // namespace cvl
