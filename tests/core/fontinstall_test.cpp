// Testing and installing fonts, the model's side: the test copy's family replacement (checked
// with FreeType and fontTools on the image), the font list of fontconfig as read back, the
// installed lookup, where an install goes, and the character sets of the test window.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

#include "font/font.h"
#include "font/tables/name.h"
#include "font/tables/os_2.h"
#include "install/fontinstall.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// Returns null when LoadFromFile fails, so callers must check the pointer; the font keeps a
// pointer to prompter, which must therefore outlive it.
std::unique_ptr<TFTfont> Load(const std::string& path, TRecordingPrompter& prompter) {
  auto font = std::make_unique<TFTfont>();
  font->Prompter = &prompter;
  if (!font->LoadFromFile(path)) return nullptr;
  return font;
}

// FreeType's family and style of a font image.
std::pair<std::string, std::string> FreeTypeNames(const TBytes& image) {
  // Both handles start null so the cleanup below touches only what was created. If the library or
  // the face cannot be opened, the pair stays empty and the caller's comparison fails instead of
  // crashing.
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  std::pair<std::string, std::string> names;
  if (FT_Init_FreeType(&lib) != 0) return names;
  if (FT_New_Memory_Face(lib, image.data(), FT_Long(image.size()), 0, &face) == 0) {
    // FreeType may leave family_name or style_name null, so each is read through a guard.
    names = {face->family_name ? face->family_name : "", face->style_name ? face->style_name : ""};
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return names;
}

// Fields in order: platform, encoding, language, name ID, text.
TNameEntry Rec(uint16_t p, uint16_t e, uint16_t l, uint16_t n, std::string text) { return {p, e, l, n, std::move(text)}; }

std::string TextOf(const TFTname& name, uint16_t p, uint16_t e, uint16_t l, uint16_t n) {
  int at = name.FindNameRecord(p, e, l, n);
  return at == 0 ? "<none>" : name.GetNameRecord(at).Text;
}

}  // namespace

// The family goes into every record a font list could show it in, on every platform and in
// every language; the other records stay as they were.
TEST(FontTestCopy, ReplaceFamilyNameReachesEveryRecordThatShowsTheFamily) {
  // Records cover Macintosh, Windows English, German and Japanese, Unicode and ISO 10646
  // platforms. The ISO text is built with an explicit length of 16 so its embedded zero bytes are
  // kept.
  TFTname name;
  const std::vector<TNameEntry> records = {
      Rec(1, 0, 0, 1, "Foo Sans"),          Rec(1, 0, 0, 4, "Foo Sans Bold"),      Rec(1, 0, 0, 6, "FooSans-Bold"),
      Rec(3, 1, 0x409, 0, "(c) Foo Sans"),  Rec(3, 1, 0x409, 1, "Foo Sans"),       Rec(3, 1, 0x409, 2, "Bold"),
      Rec(3, 1, 0x409, 3, "1.0;FOO;FooSans"), Rec(3, 1, 0x409, 4, "Foo Sans Bold"), Rec(3, 1, 0x409, 6, "FooSans-Bold"),
      Rec(3, 1, 0x409, 16, "Foo Sans"),     Rec(3, 1, 0x409, 21, "Foo Sans"),      Rec(3, 1, 0x407, 1, "Foo Grotesk"),
      Rec(3, 1, 0x407, 4, "Foo Grotesk Fett"), Rec(3, 1, 0x411, 4, "Unrelated Full"), Rec(0, 3, 0, 1, "Foo Sans"),
      Rec(2, 1, 0, 1, std::string("\0F\0o\0o\0 \0S\0a\0n\0s", 16)),
  };
  for (const TNameEntry& r : records) name.SetNameRecord(r);
  const std::string family = TestFamilyName(12345);
  ASSERT_EQ(family, "CVL test view12345");
  // The return value is the number of records whose text changed; it is checked against the tally
  // below.
  const int changed = ReplaceFamilyName(name, family);

  // Each case names a record by platform, encoding, language and name ID, with the text it must
  // hold afterwards. Name IDs 3 and 6 expect the family with its spaces removed ("CVL test
  // view12345" becomes "CVLtestview12345") and the suffix after it kept.
  const struct {
    uint16_t p, e, l, n;
    std::string expected;
  } cases[] = {
      {1, 0, 0, 1, family},
      {1, 0, 0, 4, family + " Bold"},
      {1, 0, 0, 6, "CVLtestview12345-Bold"},
      {3, 1, 0x409, 0, "(c) Foo Sans"},  // the copyright is no place a font list shows
      {3, 1, 0x409, 1, family},
      {3, 1, 0x409, 2, "Bold"},
      {3, 1, 0x409, 3, "1.0;FOO;CVLtestview12345"},
      {3, 1, 0x409, 4, family + " Bold"},
      {3, 1, 0x409, 6, "CVLtestview12345-Bold"},
      {3, 1, 0x409, 16, family},
      {3, 1, 0x409, 21, family},
      {3, 1, 0x407, 1, family},
      {3, 1, 0x407, 4, family + " Fett"},
      {3, 1, 0x411, 4, family},  // a full name without the family becomes the family
      {0, 3, 0, 1, family},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextOf(name, c.p, c.e, c.l, c.n), c.expected) << c.p << "/" << c.l << " name " << c.n;
  // ISO 10646 records hold UTF-16BE bytes.
  std::string iso;
  // Builds UTF-16BE for the ASCII family: a zero high byte, then each character.
  for (char ch : family) iso += std::string(1, '\0') + ch;
  EXPECT_EQ(TextOf(name, 2, 1, 0, 1), iso);
  // 14 = 3 Macintosh + 6 Windows English (IDs 0 and 2 unchanged) + 2 German + 1 Japanese + 1
  // Unicode + 1 ISO.
  EXPECT_EQ(changed, 14);
  // The count of records equals the input's 16: replacement edits the records in place and adds
  // none.
  EXPECT_EQ(name.RecordCount(), int(records.size()));
}

// With no family record present, one is added under Windows English, and the return value counts
// it as 1.
TEST(FontTestCopy, ATableWithoutFamilyGetsOne) {
  TFTname name;
  name.SetNameRecord(Rec(3, 1, 0x409, 2, "Regular"));
  EXPECT_EQ(ReplaceFamilyName(name, "CVL test view20000"), 1);
  EXPECT_EQ(TextOf(name, 3, 1, 0x409, 1), "CVL test view20000");
  EXPECT_EQ(TextOf(name, 3, 1, 0x409, 2), "Regular");
}

// The inputs include 0, values around 80000 and the 32-bit extremes; every result must lie in
// [10000, 90000).
TEST(FontTestCopy, TestNumbersStayInTheirRange) {
  for (uint32_t v : {0u, 1u, 79999u, 80000u, 123456789u, 0xFFFFFFFFu}) {
    int n = DrawTestNumber(v);
    EXPECT_GE(n, 10000);
    EXPECT_LT(n, 90000);
  }
}

// The image carries the test family for FreeType and for fontTools in every family-bearing
// record, and the editor's font is left exactly as it was.
TEST(FontTestCopy, TestImageCarriesTheTestFamilyAndLeavesTheFontAlone) {
  // A missing font fails the test rather than skipping it.
  const std::string path = cvltest::SystemFont("DejaVuSans.ttf");
  if (path.empty()) GTEST_FAIL() << "needs fonts-dejavu-core";
  TRecordingPrompter prompter;
  auto font = Load(path, prompter);
  ASSERT_TRUE(font);
  // The image taken before serves to prove, byte for byte, that BuildTestImage left the font
  // unchanged.
  const TBytes before = font->BuildFileImage();
  std::string error;
  std::optional<TBytes> image = BuildTestImage(*font, "CVL test view54321", error);
  ASSERT_TRUE(image) << error;
  EXPECT_FALSE(font->IsModified());
  EXPECT_EQ(font->BuildFileImage(), before);
  EXPECT_EQ(FullFontName(*font), "DejaVu Sans");

  // FreeType reads the image itself. The expected family is the test family, and the style is the
  // font's own style, unchanged.
  EXPECT_EQ(FreeTypeNames(*image), std::make_pair(std::string("CVL test view54321"), std::string("Book")));
  const std::string dir = cvltest::TempDir("testimage");
  cvltest::WriteFileBytes(dir + "/t.ttf", *image);
  std::string out;
  // The script prints each family-bearing record as "ID text" and then the glyph count. RunPython
  // must exit with 0, and its output is shown on failure.
  ASSERT_EQ(cvltest::RunPython("from fontTools.ttLib import TTFont\n"
                               "f = TTFont('" + dir + "/t.ttf')\n"
                               "for r in f['name'].names:\n"
                               "    if r.nameID in (1, 3, 4, 6, 16, 18, 21):\n"
                               "        print(r.nameID, r.toUnicode())\n"
                               "print('glyphs', len(f.getGlyphOrder()))\n",
                               &out),
            0)
      << out;
  // No printed record may still contain the old family.
  EXPECT_EQ(out.find("DejaVu"), std::string::npos) << out;
  EXPECT_NE(out.find("1 CVL test view54321"), std::string::npos) << out;
  // Name ID 6 must carry the family without spaces.
  EXPECT_NE(out.find("6 CVLtestview54321"), std::string::npos) << out;
  // The test copy must have the same number of glyphs as the font.
  EXPECT_NE(out.find("glyphs " + std::to_string(font->GlyphCount())), std::string::npos) << out;
}

// Each line holds five tab-separated fields: file, families, styles, full names (lists split on
// commas) and format. A relative path and a line with missing fields are dropped, so five lines
// give three fonts. The last line has no newline and is still read.
TEST(FontInstall, FontListIsReadFieldByField) {
  const std::string text =
      "/usr/share/fonts/a/Foo.ttf\tFoo Sans,Foo Sans Cond\tBold,Fett\tFoo Sans Bold\tTrueType\n"
      "/usr/share/fonts/b/Bar.otf\tBar\tRegular\tBar Regular\tCFF\n"
      "relative/Baz.ttf\tBaz\tRegular\tBaz\tTrueType\n"   // not a path fontconfig gives
      "/usr/share/fonts/c/Short.ttf\tShort\tRegular\n"      // fields missing
      "/usr/share/fonts/d/Upper.TTF\tUpper\tRegular\tUpper\tTrueType";
  const std::vector<TInstalledFont> fonts = ParseFontList(text);
  ASSERT_EQ(fonts.size(), 3u);
  EXPECT_EQ(fonts[0], (TInstalledFont{"/usr/share/fonts/a/Foo.ttf", {"Foo Sans", "Foo Sans Cond"}, {"Bold", "Fett"},
                                      {"Foo Sans Bold"}, "TrueType"}));
  EXPECT_EQ(fonts[1].Format, "CFF");
  EXPECT_EQ(fonts[2].File, "/usr/share/fonts/d/Upper.TTF");

  const struct {
    std::string file, format;
    bool listed;
  } types[] = {{"/f/a.ttf", "TrueType", true},  {"/f/a.TTF", "TrueType", true}, {"/f/a.otf", "TrueType", false},
               {"/f/a.ttf", "CFF", false},      {"/f/a.ttc", "TrueType", false}, {"/f/.ttf", "TrueType", false}};
  // Only a ".ttf" file (the extension in any case) whose format is TrueType is listed. ".otf",
  // ".ttc", CFF and a bare ".ttf" are refused.
  for (const auto& t : types)
    EXPECT_EQ(IsListedTrueType({t.file, {}, {}, {}, t.format}), t.listed) << t.file << " " << t.format;

  EXPECT_EQ(ListedName(fonts[0]), "Foo Sans Bold");
  EXPECT_EQ(ListedName(fonts[2]), "Upper");
}

// Family and style match without regard to case, through any of a font's family or style names.
// Ignored files are skipped, and the earlier of two equal fonts wins ("/b" before "/c"). No match
// gives null, shown here as "".
TEST(FontInstall, InstalledLookupMatchesFamilyAndStyleAsFontconfigDoes) {
  const std::vector<TInstalledFont> fonts = {
      {"/a/FooBold.ttf", {"Foo Sans", "Foo Sans Localised"}, {"Bold", "Fett"}, {}, "TrueType"},
      {"/b/Foo.ttf", {"Foo Sans"}, {"Regular"}, {}, "TrueType"},
      {"/c/Foo.ttf", {"Foo Sans"}, {"Regular"}, {}, "TrueType"},
  };
  const struct {
    std::string family, style;
    std::vector<std::string> ignore;
    std::string found;
  } cases[] = {
      {"Foo Sans", "Bold", {}, "/a/FooBold.ttf"},
      {"foo sans", "FETT", {}, "/a/FooBold.ttf"},
      {"Foo Sans Localised", "Bold", {}, "/a/FooBold.ttf"},
      {"Foo Sans", "Regular", {}, "/b/Foo.ttf"},
      {"Foo Sans", "Regular", {"/b/Foo.ttf"}, "/c/Foo.ttf"},
      {"Foo Sans", "Italic", {}, ""},
      {"Foo", "Regular", {}, ""},
  };
  for (const auto& c : cases) {
    auto f = FindInstalled(fonts, c.family, c.style, c.ignore);
    EXPECT_EQ(f ? f->File : "", c.found) << c.family << " " << c.style;
  }
  // Family names must match whole: "Foo" is not taken as a prefix of "Foo Sans".
  EXPECT_TRUE(FamilyListed(fonts, "FOO SANS"));
  EXPECT_FALSE(FamilyListed(fonts, "Foo"));
}

// When copying, the target is the folder plus the font's file name, with a slash added if the
// folder has none. Without copying, the target is the font's own path. Case is kept throughout.
TEST(FontInstall, TargetsAndFoldersKeepTheirCase) {
  const struct {
    std::string font, folder;
    bool copy;
    std::string target;
  } targets[] = {
      {"/home/u/Work/MyFont.TTF", "/home/u/.local/share/fonts/", true, "/home/u/.local/share/fonts/MyFont.TTF"},
      {"/home/u/Work/MyFont.TTF", "/home/u/.local/share/fonts", true, "/home/u/.local/share/fonts/MyFont.TTF"},
      {"/home/u/Work/MyFont.TTF", "/home/u/.local/share/fonts/", false, "/home/u/Work/MyFont.TTF"},
  };
  for (const auto& t : targets) EXPECT_EQ(InstallTarget(t.font, t.folder, t.copy), t.target);

  // Trailing and doubled trailing slashes are ignored, case is significant, and two empty folders
  // are not the same.
  const struct {
    std::string a, b;
    bool same;
  } folders[] = {{"/home/u/fonts/", "/home/u/fonts", true},  {"/home/u/Fonts/", "/home/u/fonts/", false},
                 {"/home/u/fonts//", "/home/u/fonts/", true}, {"", "", false}, {"/a/", "/a/b/", false}};
  for (const auto& f : folders) EXPECT_EQ(SameFolder(f.a, f.b), f.same) << f.a << " | " << f.b;
  // Trailing slashes collapse to exactly one; "/" and "" stay as they are.
  for (const auto& [folder, kept] : std::vector<std::pair<std::string, std::string>>{
           {"/home/u/fonts", "/home/u/fonts/"}, {"/home/u/fonts//", "/home/u/fonts/"}, {"/", "/"}, {"", ""}})
    EXPECT_EQ(FolderWithSlash(folder), kept) << folder;
  // The folder keeps its trailing slash, and a bare file name has an empty folder.
  EXPECT_EQ(FolderOf("/x/y/z.ttf"), "/x/y/");
  EXPECT_EQ(FileNameOf("/x/y/z.ttf"), "z.ttf");
  EXPECT_EQ(FolderOf("z.ttf"), "");
}

// The owner is read from names of the form "corvalin-test-<digits>-<suffix>". A missing or
// non-numeric number, a missing or empty suffix, another prefix, or a ten-digit number gives 0.
TEST(FontTestCopy, TestFolderNamesNameTheirProgram) {
  const struct {
    std::string name;
    long owner;
  } cases[] = {{"corvalin-test-1234-Ab3xYz", 1234}, {"corvalin-test-1-a", 1},       {"corvalin-test--a", 0},
               {"corvalin-test-12x-a", 0},          {"corvalin-test-1234", 0},       {"corvalin-test-1234-", 0},
               {"other-test-1234-a", 0},            {"corvalin-test-1234567890-a", 0}};
  for (const auto& c : cases) EXPECT_EQ(TestFolderOwner(c.name), c.owner) << c.name;
}

// Without an OS/2 table, one default set is reported. Code page bits 0, 2, 3, 17 and 31 yield five
// sets in bit order.
TEST(FontTestCopy, CharacterSetsFollowTheDeclaredCodePages) {
  TFTfont font;
  EXPECT_EQ(FontCharacterSets(font).size(), 1u);  // no OS/2: the default set only
  auto os2 = std::make_unique<TFTos_2>();
  os2->version = 1;
  os2->ulCodePageRange1 = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 17) | (1u << 31);
  font.SetTable(std::move(os2));
  std::vector<std::string> names;
  for (const TCharacterSet& s : FontCharacterSets(font)) names.push_back(s.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"ANSI", "RUSSIAN", "GREEK", "SHIFTJIS", "SYMBOL"}));
  // Once the version is 0, the code page fields are ignored even though they are still set, and
  // only DEFAULT remains.
  font.Table<TFTos_2>()->version = 0;  // version 0 has no code page fields
  ASSERT_EQ(FontCharacterSets(font).size(), 1u);
  EXPECT_EQ(FontCharacterSets(font)[0].Name, "DEFAULT");
  // Numbers map to names, and a number with no set gives an empty name.
  EXPECT_EQ(CharacterSetName(238), "EASTEUROPE");
  EXPECT_EQ(CharacterSetName(3), "");
}
