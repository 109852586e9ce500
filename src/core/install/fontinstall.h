#pragma once
// The font-model side of testing and installing a font: the test copy under a family name of
// its own, the names the installer shows, where an installed copy goes, and the installed
// fonts as the system's font list reports them. No user interface and no process is run
// here; the editor and cvltool run fontconfig's tools and hand their output in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "font/tables/bytes.h"

namespace cvl {

class TFTfont;
class TFTname;

// ---- Test copy ------------------------------------------------------------------------------

// The family a test copy is shown under: "CVL test view" followed by the number.
std::string TestFamilyName(int number);
// A number for a test family or folder: 10000 plus a whole number below 80000.
int DrawTestNumber(uint32_t randomValue);

// Gives the naming table the family `family` wherever a font list could show the old one:
// the family names (IDs 1, 16, 21) of every platform and language are replaced; the full
// names (IDs 4, 18), the unique ID (3) and the PostScript name (6) get the new family in
// place of the old one (the PostScript name without spaces). A table without any family
// record gets one (Microsoft, Unicode BMP, English). Returns the number of records changed.
int ReplaceFamilyName(TFTname& name, const std::string& family);

// The font as a complete file image under the family `family`, for the test view. The font
// itself is not touched: the image is built from a copy, which is recalculated as a save
// would do. nullopt on failure, with error saying what failed.
std::optional<TBytes> BuildTestImage(TFTfont& font, const std::string& family, std::string& error);

// The private folders of test copies are named "corvalin-test-" + process id + "-" + a
// random part. The process id of such a folder name; 0 when the name is not one of them.
inline constexpr const char* TestFolderPrefix = "corvalin-test-";
long TestFolderOwner(const std::string& folderName);

// ---- Names the installer shows ----------------------------------------------------------------

// A Microsoft name record's text of that name ID: in `language` first, then in English
// (1033), then in any language; then any Unicode record; "" when none.
std::string FontNameText(const TFTfont& font, uint16_t nameID, uint16_t language = 1033);
// The full font name (name ID 4) in `language`, else in English.
inline std::string FullFontName(const TFTfont& font, uint16_t language = 1033) {
  return FontNameText(font, 4, language);
}

// ---- Where the installed copy goes -----------------------------------------------------------

// A folder's path as the installer keeps it: with exactly one trailing "/" (the root stays
// "/"; "" stays "").
std::string FolderWithSlash(std::string folder);
// The folder part of a path, ending in "/" ("" for a bare file name).
std::string FolderOf(const std::string& path);
// The file name part of a path.
std::string FileNameOf(const std::string& path);
// The same folder: paths are compared as they are spelled, letter case included (the file
// system tells "Fonts" from "fonts"), each with one trailing "/".
bool SameFolder(const std::string& a, const std::string& b);
// Where the font is installed: the fonts folder + the font's file name when it is copied
// there, otherwise the font's own path.
std::string InstallTarget(const std::string& fontPath, const std::string& fontsFolder, bool copyToFontsFolder);

// ---- Installed fonts ----------------------------------------------------------------------

// One font of the system's font list.
struct TInstalledFont {
  std::string File;
  std::vector<std::string> Families;   // every language's family name, the first is the default
  std::vector<std::string> Styles;
  std::vector<std::string> FullNames;
  std::string Format;                  // "TrueType", "CFF", ...
  bool operator==(const TInstalledFont&) const = default;
};

// The fields the font list is asked for, in the order ParseFontList reads them (file,
// family, style, full name, format; tab-separated, one font a line): fc-list's --format.
inline constexpr const char* FontListFormat = "%{file}\\t%{family}\\t%{style}\\t%{fullname}\\t%{fontformat}\\n";
// Reads the font list written in FontListFormat; lines that do not have the five fields
// are left out.
std::vector<TInstalledFont> ParseFontList(const std::string& text);
// A TrueType font file the installed-fonts list offers: outlines in glyf (not CFF) and the
// extension ".ttf" in any letter case. Whether the file still exists is the caller's check.
bool IsListedTrueType(const TInstalledFont& font);
// The name an installed font is listed under: its default family and its default style
// ("DejaVu Sans Bold"); a "Regular" style is left out.
std::string ListedName(const TInstalledFont& font);

// Whether a font of this family and style is installed: the first listed font that has the
// family among its family names and the style among its styles (both compared without
// regard to letter case, as fontconfig matches them). Files listed in `ignore` do not count.
std::optional<TInstalledFont> FindInstalled(const std::vector<TInstalledFont>& fonts, const std::string& family,
                                            const std::string& style, const std::vector<std::string>& ignore = {});
// Whether any listed font has this family.
bool FamilyListed(const std::vector<TInstalledFont>& fonts, const std::string& family);

// ---- Character sets of the test window ---------------------------------------------------------

// A character set the font declares (OS/2 code page ranges) and its name: 0 "ANSI",
// 161 "GREEK", ... A font without declared code pages has the one entry 1 "DEFAULT".
struct TCharacterSet {
  int Number = 0;
  std::string Name;
};
std::vector<TCharacterSet> FontCharacterSets(const TFTfont& font);
// The name of a character set number; "" for a number not in the table.
std::string CharacterSetName(int number);

}  // namespace cvl
