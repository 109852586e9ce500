#pragma once
// Fonts on a Linux desktop: fontconfig is the system's font registry. Its tools list the
// installed fonts (fc-list) and make a fonts folder known at once (fc-cache); both run with an
// argument list, never through a shell. The test copy of a font and the permanent install
// both live here, so the editor and cvltool install the same way.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "install/fontinstall.h"

namespace cvl {

class TFTfont;

// The outcome of running one of fontconfig's tools: Error says what failed ("" on success).
struct TToolResult {
  int ExitCode = -1;
  QString Output;  // standard output
  QString Error;
};
TToolResult RunFontTool(const QString& program, const QStringList& arguments);

// The fonts fontconfig knows (fc-list). error is set when the list could not be read.
std::vector<TInstalledFont> ListInstalledFonts(QString* error = nullptr);
// The TrueType fonts the installed-fonts dialog offers: glyf outlines, ".ttf" files that exist.
std::vector<TInstalledFont> ListInstalledTrueTypeFonts(QString* error = nullptr);
// Makes fontconfig read a fonts folder again (fc-cache on it); "" on success, else what failed.
QString RefreshFontCache(const QString& folder);

// ---- The test copy --------------------------------------------------------------------------

// The font of the active window under a family name of its own, for the test window. The
// editor shows it through Qt's application fonts (from memory); other programs see it through
// a copy in a private folder (mode 0700, made with an exclusive create, named after this
// process) inside the user's fonts folder, which fontconfig is asked to read. Remove() (also
// run by the destructor and at program end) takes both away again; a copy left behind by a
// program that did not end normally is removed at the next start (RemoveStaleTestCopies).
class TFontTestCopy {
public:
  TFontTestCopy() = default;
  ~TFontTestCopy();
  TFontTestCopy(const TFontTestCopy&) = delete;
  TFontTestCopy& operator=(const TFontTestCopy&) = delete;

  // Builds the test image of font under a new family and makes it available. false with
  // error saying what failed; whatever was made is removed again then.
  bool Create(TFTfont& font, const QString& fontsFolder, QString& error);
  // Removes the application font, the copy and its folder, and lets fontconfig know; "" on
  // success, else what could not be removed.
  QString Remove();

  QString Family() const { return FFamily; }
  QString CopyFile() const { return FFile; }      // "" when no copy was written
  QString CopyFolder() const { return FFolder; }
  int ApplicationFontId() const { return FFontId; }

private:
  QString FFamily;
  QString FFolder;
  QString FFile;
  QString FFontsFolder;
  int FFontId = -1;
};

// Removes the test copy folders in fontsFolder whose program is no longer running; returns
// the folders removed.
QStringList RemoveStaleTestCopies(const QString& fontsFolder);
// Removes every test copy of this program that is still in place (the program is ending).
void RemoveAllTestCopies();

// ---- The permanent install --------------------------------------------------------------------

struct TInstallRequest {
  TFTfont* Font = nullptr;
  QString FontPath;             // the font's own file
  QString FontsFolder;          // where fontconfig finds it (the user's fonts folder by default)
  bool CopyToFontsFolder = true;
  bool CreateBackup = false;    // a ".~tf" copy when the font is saved in place
};

enum class TInstallStatus { Installed, Declined, Failed };

struct TInstallResult {
  TInstallStatus Status = TInstallStatus::Failed;
  QString Target;  // the file fontconfig now lists
  QString Error;   // what failed, as the user reads it
};

// Saves the font to its target (InstallTarget) and makes fontconfig list it at once. A font
// left in its own folder gets a link in the fonts folder, the way a file is registered where
// it lies. confirmOverwrite is asked before an existing target is replaced; false ends the
// install as Declined with nothing written.
TInstallResult InstallFont(const TInstallRequest& request, const std::function<bool(const QString& target)>& confirmOverwrite);

}  // namespace cvl
