/*
 * Produces a renamed test copy of a font, reads font names, builds install paths, parses the
 * installed-font list and derives character sets. BuildTestImage serializes the font, loads that
 * image into a second TFTfont and recalculates it. It then renames the copy through
 * ReplaceFamilyName and serializes it again, so the editor's font is never touched. Name records
 * are read and written through TextOf and RecordBytes, so UTF-16BE records keep their encoding.
 * The installed-font helpers work on ParseFontList's output and compare families and styles
 * without regard to letter case. Character sets come from OS/2 code page bits.
 */
#include "install/fontinstall.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/name.h"
#include "font/tables/os_2.h"

namespace cvl {

namespace {

// Language used for English: the second lookup in FontNameText, and the language of the record
// added to a table that has no family at all.
constexpr uint16_t EnglishLanguage = 1033;

// Name IDs whose whole text is the family; ReplaceFamilyName overwrites these outright instead of
// substituting inside them.
bool IsFamilyID(uint16_t id) { return id == 1 || id == 16 || id == 21; }

// Records of platforms 0 and 3 come as UTF-8; ISO 10646 records (platform 2, encoding 1) hold
// UTF-16BE bytes; every other platform holds single-byte text whose ASCII part is ASCII.
bool IsUtf16Bytes(const TNameEntry& r) { return r.PlatformID == 2 && r.EncodingID == 1; }

// Decodes byte pairs big-endian into UTF-16 units, e.g. bytes 0x00 0x41 give 'A'; an odd last byte
// is not read.
std::string TextOf(const TNameEntry& r) {
  if (!IsUtf16Bytes(r)) return r.Text;
  std::u16string units;
  for (size_t i = 0; i + 1 < r.Text.size(); i += 2)
    units += char16_t((uint8_t(r.Text[i]) << 8) | uint8_t(r.Text[i + 1]));
  return Utf16ToUtf8(units);
}

// Inverse of TextOf: only the records TextOf decoded are encoded back to UTF-16BE, so each record
// keeps the encoding it came in.
std::string RecordBytes(const TNameEntry& r, const std::string& text) {
  if (!IsUtf16Bytes(r)) return text;
  std::string bytes;
  for (char16_t u : Utf8ToUtf16(text)) {
    bytes += char(u >> 8);
    bytes += char(u & 0xFF);
  }
  return bytes;
}

// PostScript names spell the family without spaces: "Foo Sans" gives "FooSans".
std::string WithoutSpaces(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// Replaces every occurrence of each old text (longest first, so "Foo Sans" goes before
// "Foo"); true when anything was replaced.
bool ReplaceAll(std::string& text, std::vector<std::string> olds, const std::string& replacement) {
  std::sort(olds.begin(), olds.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  bool any = false;
  for (const std::string& old : olds) {
    // An empty old text is skipped, since find("") would match at every position and never end.
    if (old.empty()) continue;
    // The search resumes after the inserted replacement, so a replacement containing the old text
    // is not matched again.
    for (size_t at = text.find(old); at != std::string::npos; at = text.find(old, at + replacement.size())) {
      text.replace(at, old.size(), replacement);
      any = true;
    }
  }
  return any;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ContainsNoCase(const std::vector<std::string>& list, const std::string& value) {
  const std::string v = Lower(value);
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return Lower(s) == v; });
}

// Splits at commas and drops empty pieces: "a,,b," gives {"a","b"} and "" gives {}. Looping while
// at <= size takes a last piece that has no trailing comma.
std::vector<std::string> SplitList(const std::string& field) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= field.size()) {
    size_t comma = std::min(field.find(',', at), field.size());
    if (comma > at) out.push_back(field.substr(at, comma - at));
    at = comma + 1;
  }
  return out;
}

}  // namespace

// ---- Test copy ----------------------------------------------------------------------------------

std::string TestFamilyName(int number) { return "CVL test view" + std::to_string(number); }

// Range 10000 to 89999; e.g. randomValue 123456 leaves 43456 after the modulo and gives 53456.
int DrawTestNumber(uint32_t randomValue) { return 10000 + int(randomValue % 80000u); }

int ReplaceFamilyName(TFTname& name, const std::string& family) {
  // First pass: the distinct non-empty texts of the family records of every platform and language;
  // the second pass searches the other records for these.
  std::vector<std::string> oldFamilies;
  for (int i = 1; i <= name.RecordCount(); ++i) {
    TNameEntry r = name.GetNameRecord(i);
    if (IsFamilyID(r.NameID)) {
      std::string text = TextOf(r);
      if (!text.empty() && std::find(oldFamilies.begin(), oldFamilies.end(), text) == oldFamilies.end())
        oldFamilies.push_back(text);
    }
  }
  if (oldFamilies.empty()) {
    // A font nobody can list by family: it gets the family in the record font lists read first.
    name.SetNameRecord({3, 1, EnglishLanguage, 1, family});
    return 1;
  }
  std::vector<std::string> oldPostScript;
  for (const std::string& f : oldFamilies) oldPostScript.push_back(WithoutSpaces(f));
  const std::string psFamily = WithoutSpaces(family);

  int changed = 0;
  for (int i = 1; i <= name.RecordCount(); ++i) {
    TNameEntry r = name.GetNameRecord(i);
    std::string text = TextOf(r);
    std::string updated = text;
    if (IsFamilyID(r.NameID)) {
      updated = family;
    } else if (r.NameID == 3) {
      // Unique IDs spell the family either way ("Foo Sans Bold", "FooSans-Bold").
      ReplaceAll(updated, oldFamilies, family);
      ReplaceAll(updated, oldPostScript, psFamily);
    } else if (r.NameID == 4 || r.NameID == 18) {
      // A full name that contains no old family is replaced whole by the new family.
      if (!ReplaceAll(updated, oldFamilies, family)) updated = family;
    } else if (r.NameID == 6) {
      // Fallback keeps the style suffix from the first dash: "XYZ-Bold" with family "CVL test
      // view12345" becomes "CVLtestview12345-Bold"; a name with no dash becomes the bare
      // PostScript family.
      if (!ReplaceAll(updated, oldPostScript, psFamily)) {
        size_t dash = text.find('-');
        updated = psFamily + (dash == std::string::npos ? std::string() : text.substr(dash));
      }
    } else {
      continue;
    }
    // Only records whose text really changes are written back and counted, so the result is 0 when
    // every record already carried the new family.
    if (updated == text) continue;
    r.Text = RecordBytes(r, updated);
    name.SetNameRecord(r);
    ++changed;
  }
  return changed;
}

std::optional<TBytes> BuildTestImage(TFTfont& font, const std::string& family, std::string& error) {
  try {
    // The copy is made from the font's own image, so the editor's font keeps every value it has.
    TBytes original = font.BuildFileImage();
    // The copy's load warnings were the original's, already heard.
    TFTfont copy;
    const TLoadResult loaded = copy.LoadFromMemory(original);
    if (!loaded) {
      const std::string& detail = loaded.Error->Detail;
      error = "the font could not be read back from memory" + (detail.empty() ? "" : ": " + detail);
      return std::nullopt;
    }
    // Recalculated before the rename, as a save would do, so the image differs from a saved file
    // only in its names.
    copy.RecalculateTables();
    // A font without a naming table gets an empty one, so ReplaceFamilyName takes its branch that
    // adds a family record.
    if (!copy.HasTable<TFTname>()) {
      copy.SetTable(std::make_unique<TFTname>());
      copy.CountAddedTable();
    }
    ReplaceFamilyName(*copy.Table<TFTname>(), family);
    return copy.BuildFileImage();
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

long TestFolderOwner(const std::string& folderName) {
  const std::string prefix = TestFolderPrefix;
  // rfind at position 0 is a starts-with test.
  if (folderName.rfind(prefix, 0) != 0) return 0;
  const size_t start = prefix.size();
  const size_t dash = folderName.find('-', start);
  // Rejects an empty id, an id longer than nine digits (which keeps the value within 32 bits), and
  // a name with nothing after the dash. Example: "corvalin-test-4321-ab" gives 4321;
  // "corvalin-test--ab" and "corvalin-test-4321-" give 0.
  if (dash == std::string::npos || dash == start || dash - start > 9 || dash + 1 >= folderName.size()) return 0;
  long pid = 0;
  for (size_t i = start; i < dash; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(folderName[i]))) return 0;
    pid = pid * 10 + (folderName[i] - '0');
  }
  return pid;
}

// ---- Names -------------------------------------------------------------------------------------

std::string FontNameText(const TFTfont& font, uint16_t nameID, uint16_t language) {
  const TFTname* name = font.Table<TFTname>();
  if (!name) return "";
  if (auto t = name->GetMicrosoftName(language, nameID)) return *t;
  if (auto t = name->GetMicrosoftName(EnglishLanguage, nameID)) return *t;
  // Last resort in any language: platform 3, then 0, then 1; within a platform the first record in
  // table order wins and is decoded by TextOf.
  for (uint16_t platform : {uint16_t(3), uint16_t(0), uint16_t(1)})
    for (int i = 1; i <= name->RecordCount(); ++i) {
      TNameEntry r = name->GetNameRecord(i);
      if (r.PlatformID == platform && r.NameID == nameID) return TextOf(r);
    }
  return "";
}

// ---- Paths ---------------------------------------------------------------------------------------

std::string FolderOf(const std::string& path) {
  // "/a/b.ttf" gives "/a/" here and "b.ttf" from FileNameOf; a bare "b.ttf" gives "".
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderWithSlash(std::string folder) {
  if (folder.empty()) return folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Trailing slashes are trimmed down to the root, then one is added: "/a//" gives "/a/", "///"
  // gives "/".
  return folder == "/" ? folder : folder + "/";
}

bool SameFolder(const std::string& a, const std::string& b) {
  // An empty path never matches, not even another empty path.
  return !a.empty() && !b.empty() && FolderWithSlash(a) == FolderWithSlash(b);
}

std::string InstallTarget(const std::string& fontPath, const std::string& fontsFolder, bool copyToFontsFolder) {
  if (!copyToFontsFolder) return fontPath;
  // E.g. "/home/u/fonts" and "/tmp/x.ttf" with copying give "/home/u/fonts/x.ttf".
  return FolderWithSlash(fontsFolder) + FileNameOf(fontPath);
}

// ---- Installed fonts -------------------------------------------------------------------------

std::vector<TInstalledFont> ParseFontList(const std::string& text) {
  std::vector<TInstalledFont> fonts;
  size_t at = 0;
  while (at < text.size()) {
    // A missing final newline still ends the last line; a trailing newline adds no empty line
    // because the loop stops at the text's end.
    size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    std::vector<std::string> fields;
    size_t f = 0;
    while (true) {
      size_t tab = line.find('\t', f);
      fields.push_back(line.substr(f, tab == std::string::npos ? std::string::npos : tab - f));
      if (tab == std::string::npos) break;
      f = tab + 1;
    }
    // Only lines with exactly five tab-separated fields and an absolute file path are kept; any
    // other line is skipped silently.
    if (fields.size() != 5 || fields[0].empty() || fields[0][0] != '/') continue;
    TInstalledFont font;
    font.File = fields[0];
    font.Families = SplitList(fields[1]);
    font.Styles = SplitList(fields[2]);
    font.FullNames = SplitList(fields[3]);
    font.Format = fields[4];
    fonts.push_back(std::move(font));
  }
  return fonts;
}

bool IsListedTrueType(const TInstalledFont& font) {
  const std::string name = FileNameOf(font.File);
  // size() > 4 rejects a name that is only ".ttf"; the lowercased extension lets ".TTF" pass.
  return font.Format == "TrueType" && name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".ttf";
}

std::string ListedName(const TInstalledFont& font) {
  // A font listed without families falls back to its file name; a "Regular" style in any letter
  // case adds nothing.
  std::string name = font.Families.empty() ? FileNameOf(font.File) : font.Families.front();
  if (!font.Styles.empty() && Lower(font.Styles.front()) != "regular") name += " " + font.Styles.front();
  return name;
}

std::optional<TInstalledFont> FindInstalled(const std::vector<TInstalledFont>& fonts, const std::string& family,
                                            const std::string& style, const std::vector<std::string>& ignore) {
  // List order decides: the first match is returned as a copy, and an empty style matches any
  // style.
  for (const TInstalledFont& f : fonts) {
    if (std::find(ignore.begin(), ignore.end(), f.File) != ignore.end()) continue;
    if (ContainsNoCase(f.Families, family) && (style.empty() || ContainsNoCase(f.Styles, style))) return f;
  }
  return std::nullopt;
}

bool FamilyListed(const std::vector<TInstalledFont>& fonts, const std::string& family) {
  return std::any_of(fonts.begin(), fonts.end(), [&](const TInstalledFont& f) { return ContainsNoCase(f.Families, family); });
}

// ---- Character sets --------------------------------------------------------------------------------

namespace {

struct TCharsetEntry {
  int Number;
  const char* Name;
};
constexpr std::array<TCharsetEntry, 19> TheCharsets{{
    {0, "ANSI"},          {1, "DEFAULT"},     {2, "SYMBOL"},      {77, "MAC"},       {128, "SHIFTJIS"},
    {129, "HANGEUL"},     {130, "JOHAB"},     {134, "GB2312"},    {136, "CHINESEBIG5"}, {161, "GREEK"},
    {162, "TURKISH"},     {163, "VIETNAMESE"}, {177, "HEBREW"},   {178, "ARABIC"},   {186, "BALTIC"},
    {204, "RUSSIAN"},     {222, "THAI"},      {238, "EASTEUROPE"}, {255, "OEM"},
}};

// The character set of each code page bit of OS/2 ulCodePageRange1.
struct TCodePageBit {
  int Bit;
  int Charset;
};
constexpr std::array<TCodePageBit, 18> TheCodePageBits{{
    {0, 0},     {1, 238},  {2, 204},  {3, 161},  {4, 162},  {5, 177},  {6, 178},  {7, 186},  {8, 163},
    {16, 222},  {17, 128}, {18, 134}, {19, 129}, {20, 136}, {21, 130}, {29, 77},  {30, 255}, {31, 2},
}};

}  // namespace

std::string CharacterSetName(int number) {
  for (const TCharsetEntry& e : TheCharsets)
    if (e.Number == number) return e.Name;
  return "";
}

std::vector<TCharacterSet> FontCharacterSets(const TFTfont& font) {
  std::vector<TCharacterSet> sets;
  const TFTos_2* os2 = font.Table<TFTos_2>();
  // Code page ranges exist only from OS/2 version 1, so version 0 declares none. Sets come out in
  // TheCodePageBits order: bits 0 and 2 give ANSI, then RUSSIAN.
  if (os2 && os2->version >= 1)
    for (const TCodePageBit& b : TheCodePageBits)
      if (os2->ulCodePageRange1 & (uint32_t(1) << b.Bit)) sets.push_back({b.Charset, CharacterSetName(b.Charset)});
  // A font declaring no known bit still gets one entry, 1 "DEFAULT", so the list is never empty.
  if (sets.empty()) sets.push_back({1, CharacterSetName(1)});
  return sets;
}

}  // namespace cvl
