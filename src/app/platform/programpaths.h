#pragma once
// Where the program finds its read-only data and where it writes its own files.
#include <QString>
#include <string>
#include <vector>

namespace cvl {

// The program's data folder (templates, tips, samples font, help), ending in "/":
// <prefix>/share/corvalin/ next to an installed program, else the source tree's resources/.
QString ProgramFolder();
// The program's own writable folder (backups of fonts from the system fonts folder), ending in "/".
QString UserDataFolder();
// A folder's path with one trailing "/" (the core's rule, FolderWithSlash).
QString WithSlash(const QString& folder);
// The user's fonts folder (~/.local/share/fonts/), ending in "/".
QString UserFontsFolder();
// Every folder fontconfig scans for fonts: the system-wide ones, the user's fonts folder and
// ~/.fonts, each ending in "/". A backup copy left in one of them would be installed as a
// second copy of the font.
std::vector<std::string> FontsFolders();
// True when path lies inside a system-wide fonts folder (/usr/share/fonts, /usr/local/share/fonts
// and the fonts folders of the other system data directories).
bool IsInSystemFontsFolder(const QString& path);

}  // namespace cvl
