// The rules behind the header, metrics, font information and small dialogs: OK without an
// edit writes back exactly what the tables held, a refused value changes nothing, the
// entry lists keep values that match no entry, the range bits from the font's characters
// equal fontTools' recalculation, a removed table comes back with undo, and monospaced is
// one undo step.
#include <gtest/gtest.h>

#include <sstream>

#include "base/prompter.h"
#include "base/smalldialogrules.h"
#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/hmtx.h"
#include "font/tables/os_2.h"
#include "font/os2ranges.h"
#include "font/rules/headermetrics.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

// The default prompter is set for each test and cleared afterwards, so no later test reaches this
// fixture's member after it is destroyed. Load returns false when the font is not installed;
// callers then skip the font or fail.
class DialogFieldsTest : public ::testing::Test {
protected:
  void SetUp() override { SetDefaultPrompter(&prompter); }
  void TearDown() override { SetDefaultPrompter(nullptr); }
  // Loads a Debian font, or skips the test when its package is missing.
  bool Load(TFTfont& font, const std::string& file) {
    const std::string path = cvltest::SystemFont(file);
    if (path.empty()) return false;
    font.Prompter = &prompter;
    return bool(font.LoadFromFile(path));
  }
  TRecordingPrompter prompter;
};

const char* const RealFonts[] = {"DejaVuSans.ttf", "Vera.ttf", "LiberationSans-Regular.ttf", "FreeSerif.ttf",
                                 "gulim.ttf", "DroidSansFallbackFull.ttf"};

// Lowercase hex without leading zeros, the same form as Python's "%x", so the range words compare
// as text.
std::string Hex(uint32_t v) {
  std::ostringstream s;
  s << std::hex << v;
  return s.str();
}

}  // namespace

// ---- header ---------------------------------------------------------------------------------

TEST_F(DialogFieldsTest, HeaderOkWithoutEditKeepsEveryByte) {
  // Fonts that are not installed are skipped. For the rest, reading the fields and applying them
  // unchanged must reproduce both tables byte for byte, even with values the dialog's controls
  // cannot express.
  for (const char* file : RealFonts) {
    SCOPED_TRACE(file);
    TFTfont font;
    if (!Load(font, file)) continue;
    TFThead& head = *font.Table<TFThead>();
    // Values the dialog cannot show: flag and macStyle bits above the shown ones, a direction
    // hint of no entry, a revision with a negative major part, dates with fractions of a second.
    head.flags |= 0xF7E0;
    head.macStyle = 0xFF7E;
    head.fontDirectionHint = 5;
    head.fontRevision = uint32_t(int32_t(-98304));  // -1.5
    // The date counts days, so 0.3 / 86400 adds 0.3 seconds.
    head.created += 0.3 / 86400.0;
    const TBytes headBefore = head.Serialize(), hheaBefore = font.Table<TFThhea>()->Serialize();
    auto error = ApplyHeaderFields(HeaderFieldsOf(head, font.Table<TFThhea>()), head, font.Table<TFThhea>());
    ASSERT_FALSE(error) << error->Text();
    EXPECT_EQ(head.Serialize(), headBefore);
    EXPECT_EQ(font.Table<TFThhea>()->Serialize(), hheaBefore);
  }
}

TEST_F(DialogFieldsTest, HeaderShowsAndWritesItsFields) {
  TFThead head;
  // Version 1.5 shows as major 1 and a raw minor of 32768, not as a decimal fraction. Flags 0x15
  // set checkboxes 0, 2 and 4, and macStyle 0x2 is italic without bold.
  head.fontRevision = 65536 + 32768;  // revision 1.5 in 16.16 fixed point
  head.flags = 0x0015;
  head.macStyle = 0x0002;
  head.fontDirectionHint = -2;
  TFThhea hhea;
  THeaderFields f = HeaderFieldsOf(head, &hhea);
  EXPECT_EQ(f.MajorVersion, 1);
  EXPECT_EQ(f.MinorVersion, 32768);
  EXPECT_EQ(f.Flags, (std::array<bool, 5>{true, false, true, false, true}));
  EXPECT_FALSE(f.Bold);
  EXPECT_TRUE(f.Italic);
  EXPECT_EQ(f.DirectionEntry, 4);

  // Checkboxes {F,T,F,T,F} give 0x0A. Bold plus the kept italic gives 0x3. Direction entry 3
  // writes -1, matching DirectionHintEntry(-1) == 3 below. The creation seconds round-trip through
  // DateTimeToHeadSeconds.
  f.MajorVersion = 2;
  f.MinorVersion = 5;
  f.Flags = {false, true, false, true, false};
  f.Bold = true;
  f.DirectionEntry = 3;
  f.UnitsPerEm = 1000;
  f.CreatedSeconds = 3000000000u;
  f.Ascender = 900;
  f.Descender = -300;
  f.LineGap = 33;
  ASSERT_FALSE(ApplyHeaderFields(f, head, &hhea));
  EXPECT_EQ(head.fontRevision, 2u * 65536 + 5);
  EXPECT_EQ(head.flags, 0x000A);
  EXPECT_EQ(head.macStyle, 0x0003);
  EXPECT_EQ(head.fontDirectionHint, -1);
  EXPECT_EQ(head.unitsPerEm, 1000);
  EXPECT_EQ(DateTimeToHeadSeconds(head.created), 3000000000u);
  EXPECT_EQ(hhea.ascender, 900);
  EXPECT_EQ(hhea.descender, -300);
  EXPECT_EQ(hhea.lineGap, 33);
}

TEST_F(DialogFieldsTest, HeaderRefusalChangesNothing) {
  struct TCase {
    const char* Field;
    void (*Spoil)(THeaderFields&);
  };
  // Each spoiled value is outside what its field can hold. An earlier field (flag 0) and a later
  // one (descender) are changed too. Because both tables must stay unchanged, every value is
  // checked before any is written, and the error names the field by its label.
  const TCase cases[] = {
      {"Major version", [](THeaderFields& f) { f.MajorVersion = 40000; }},
      {"Units per em", [](THeaderFields& f) { f.UnitsPerEm = 70000; }},
      {"Smallest read. size", [](THeaderFields& f) { f.LowestRecPPEM = -1; }},
      {"Ascender", [](THeaderFields& f) { f.Ascender = 32768; }},
      {"Line gap", [](THeaderFields& f) { f.LineGap = -40000; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Field);
    TFThead head;
    TFThhea hhea;
    const TBytes headBefore = head.Serialize(), hheaBefore = hhea.Serialize();
    THeaderFields f = HeaderFieldsOf(head, &hhea);
    f.Flags[0] = !f.Flags[0];  // an earlier field in the order of writing, changed as well
    f.Descender = -77;         // and a later one
    c.Spoil(f);
    auto error = ApplyHeaderFields(f, head, &hhea);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Field, c.Field);
    EXPECT_EQ(head.Serialize(), headBefore);
    EXPECT_EQ(hhea.Serialize(), hheaBefore);
  }
}

// ---- metrics --------------------------------------------------------------------------------

TEST_F(DialogFieldsTest, MetricsOkWithoutEditKeepsEveryByte) {
  for (const char* file : RealFonts) {
    SCOPED_TRACE(file);
    TFTfont font;
    if (!Load(font, file)) continue;
    TFTos_2& os2 = *font.Table<TFTos_2>();
    const TBytes before = os2.Serialize();
    ASSERT_FALSE(ApplyMetricsFields(MetricsFieldsOf(os2), os2));
    EXPECT_EQ(os2.Serialize(), before);
  }
}

TEST_F(DialogFieldsTest, MetricsValuesOffTheListsSurviveOk) {
  // None of these values matches an entry exactly. Applying the unedited fields must still write
  // back 450, 0, 0x0104 and the rest, not the values of the entries shown for them.
  TFTos_2 os2;
  os2.version = 4;
  os2.usWeightClass = 450;
  os2.usWidthClass = 0;
  os2.fsType = 0x0104;
  os2.sFamilyClass = 0x080F;
  os2.panose = {2, 11, 6, 3, 3, 8, 4, 2, 2, 200};
  os2.fsSelection = 0x03C0 | 0x8000;  // bits 6 to 9 and a reserved bit
  os2.usWinAscent = 40000;
  os2.usWinDescent = 65535;
  os2.achVendID = "ab\x01 ";
  os2.ulUnicodeRange4 = 0x80000000u;
  const TBytes before = os2.Serialize();
  const TMetricsFields f = MetricsFieldsOf(os2);
  EXPECT_EQ(f.WeightEntry, 3) << "450 shows Normal (Regular)";
  EXPECT_EQ(f.WidthEntry, 4);
  EXPECT_EQ(f.EmbeddingEntry, 0) << "0x0104 shows Restricted License";
  EXPECT_EQ(f.FamilyClassEntry, 8);
  EXPECT_EQ(f.FamilySubclassEntry, 11) << "subclass 15 is the last entry";
  EXPECT_EQ(f.PanoseEntries[9], 0) << "a digit beyond its list shows Any";
  EXPECT_EQ(f.WinAscent, 40000);
  ASSERT_FALSE(ApplyMetricsFields(f, os2));
  EXPECT_EQ(os2.Serialize(), before);
}

TEST_F(DialogFieldsTest, MetricsEntriesWriteTheirValues) {
  struct TCase {
    const char* What;
    void (*Edit)(TMetricsFields&);
    bool (*Check)(const TFTos_2&);
  };
  // Each case starts from a version 3 table, edits one field and then checks that the table
  // survives a load/serialize round trip. Vendor text is padded with spaces to four characters or
  // cut to four. Not available writes version 0, 78 bytes long, yet keeps the code page words in
  // the object.
  const TCase cases[] = {
      {"weight Bold", [](TMetricsFields& f) { f.WeightEntry = 6; }, [](const TFTos_2& t) { return t.usWeightClass == 700; }},
      {"width Expanded", [](TMetricsFields& f) { f.WidthEntry = 6; }, [](const TFTos_2& t) { return t.usWidthClass == 7; }},
      {"embedding Installable", [](TMetricsFields& f) { f.EmbeddingEntry = 3; }, [](const TFTos_2& t) { return t.fsType == 0; }},
      {"family Sans Serif / Miscellaneous",
       [](TMetricsFields& f) {
         f.FamilyClassEntry = 8;
         f.FamilySubclassEntry = 11;
       },
       [](const TFTos_2& t) { return t.sFamilyClass == 0x080F; }},
      {"family class 6", [](TMetricsFields& f) { f.FamilyClassEntry = 6; f.FamilySubclassEntry = 0; },
       [](const TFTos_2& t) { return t.sFamilyClass == 0x0600; }},
      {"PANOSE", [](TMetricsFields& f) { f.PanoseEntries = {2, 11, 6, 3, 3, 8, 4, 2, 2, 4}; },
       [](const TFTos_2& t) { return t.panose == std::array<uint8_t, 10>{2, 11, 6, 3, 3, 8, 4, 2, 2, 4}; }},
      {"vendor ms", [](TMetricsFields& f) { f.VendorText = "ms"; }, [](const TFTos_2& t) { return t.achVendID == "ms  "; }},
      {"vendor abcd", [](TMetricsFields& f) { f.VendorText = "abcdef"; }, [](const TFTos_2& t) { return t.achVendID == "abcd"; }},
      {"selection bits 0 and 7",
       [](TMetricsFields& f) {
         f.Selection = {};
         f.Selection[0] = f.Selection[7] = true;
       },
       [](const TFTos_2& t) { return t.fsSelection == 0x0081; }},
      {"not available", [](TMetricsFields& f) { f.Available = false; f.CodePageRanges = {5, 6}; },
       [](const TFTos_2& t) { return t.version == 0 && t.ulCodePageRange1 == 5 && t.ulCodePageRange2 == 6 && t.Serialize().size() == 78; }},
      {"win ascent unsigned", [](TMetricsFields& f) { f.WinAscent = 65535; }, [](const TFTos_2& t) { return t.usWinAscent == 65535; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TFTos_2 os2;
    os2.version = 3;
    TMetricsFields f = MetricsFieldsOf(os2);
    c.Edit(f);
    ASSERT_FALSE(ApplyMetricsFields(f, os2));
    EXPECT_TRUE(c.Check(os2));
    TFTos_2 reread;
    ASSERT_TRUE(reread.Load(os2.Serialize()));
    EXPECT_EQ(reread.Serialize(), os2.Serialize());
  }
}

TEST_F(DialogFieldsTest, MetricsLaterFieldsFollowTheVersion) {
  // Later holds the fields added after version 1, in TOS2LaterField order; version 1 shows 0xFFFF
  // for the upper optical size. The lengths follow the OS/2 versions: 96 bytes for versions 2 to
  // 4, 100 for 5, and 86 for 1. CapHeight survives the move from 4 to 5.
  TFTos_2 os2;
  os2.version = 1;
  TMetricsFields f = MetricsFieldsOf(os2);
  EXPECT_EQ(f.Later[size_t(TOS2LaterField::UpperOpticalPointSize)], 0xFFFF);
  f.Version = 4;
  f.Later = {-510, 1400, 0x20, 0x20, 3, 0, 0xFFFF};
  ASSERT_FALSE(ApplyMetricsFields(f, os2));
  EXPECT_EQ(os2.version, 4);
  ASSERT_TRUE(os2.HoldsFieldsOf(2));
  EXPECT_FALSE(os2.HoldsFieldsOf(5));
  EXPECT_EQ(LaterFieldValue(os2, TOS2LaterField::xHeight), -510);
  EXPECT_EQ(LaterFieldValue(os2, TOS2LaterField::CapHeight), 1400);
  EXPECT_EQ(LaterFieldValue(os2, TOS2LaterField::MaxContext), 3);
  EXPECT_EQ(os2.Serialize().size(), 96u);

  f = MetricsFieldsOf(os2);
  f.Version = 5;
  f.Later[size_t(TOS2LaterField::LowerOpticalPointSize)] = 160;
  f.Later[size_t(TOS2LaterField::UpperOpticalPointSize)] = 480;
  ASSERT_FALSE(ApplyMetricsFields(f, os2));
  EXPECT_EQ(os2.Serialize().size(), 100u);
  EXPECT_EQ(LaterFieldValue(os2, TOS2LaterField::CapHeight), 1400);
  EXPECT_EQ(LaterFieldValue(os2, TOS2LaterField::UpperOpticalPointSize), 480);

  f = MetricsFieldsOf(os2);
  f.Version = 1;
  ASSERT_FALSE(ApplyMetricsFields(f, os2));
  EXPECT_EQ(os2.Serialize().size(), 86u);
}

TEST_F(DialogFieldsTest, MetricsRefusalChangesNothing) {
  struct TCase {
    const char* Field;
    void (*Spoil)(TMetricsFields&);
  };
  const TCase cases[] = {
      {"Average weighted escapement", [](TMetricsFields& f) { f.AvgCharWidth = 32768; }},
      {"Strikeout position", [](TMetricsFields& f) { f.Sizes[9] = -32769; }},
      {"WinAscent", [](TMetricsFields& f) { f.WinAscent = 65536; }},
      {"WinDescent", [](TMetricsFields& f) { f.WinDescent = -1; }},
      {"x-height", [](TMetricsFields& f) { f.Later[0] = 40000; }},
      {"Upper optical size", [](TMetricsFields& f) { f.Version = 5; f.Later[6] = 70000; }},
  };
  // WeightEntry changes before the refused field and CodePageRanges after it, yet the serialized
  // table stays identical. The upper optical size is refused only when version 5 holds it.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Field);
    TFTos_2 os2;
    os2.version = 4;
    const TBytes before = os2.Serialize();
    TMetricsFields f = MetricsFieldsOf(os2);
    f.WeightEntry = 8;  // changed before the refused field
    f.CodePageRanges = {1, 1};  // and after it
    c.Spoil(f);
    auto error = ApplyMetricsFields(f, os2);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Field, c.Field);
    EXPECT_EQ(os2.Serialize(), before);
  }
}

// Values on no entry map to a fixed entry: weights 0 and 1000 to 4, width 10 to 4, fsType 12 to 4.
// A family class or subclass beyond its list maps to 0. Vendor IDs compare case-insensitively,
// ignoring the trailing space padding. An unlisted direction hint gives an empty result.
TEST(DialogListsTest, EntriesOfListValues) {
  EXPECT_EQ(WeightEntryOf(450), 3);
  EXPECT_EQ(WeightEntryOf(0), 4);
  EXPECT_EQ(WeightEntryOf(1000), 4);
  EXPECT_EQ(WidthEntryOf(9), 8);
  EXPECT_EQ(WidthEntryOf(10), 4);
  EXPECT_EQ(EmbeddingEntryOf(6), 0);
  EXPECT_EQ(EmbeddingEntryOf(12), 4);
  EXPECT_EQ(EmbeddingEntryOf(0), 3);
  EXPECT_EQ(FamilyClassEntryOf(0x0600), 6);
  EXPECT_EQ(FamilySubclassCount(6), 1);
  EXPECT_EQ(FamilyClassEntryOf(0x1000), 0);
  EXPECT_EQ(FamilySubclassEntryOf(0x050F), 6);
  EXPECT_EQ(FamilySubclassEntryOf(0x0520), 0);
  EXPECT_EQ(FamilyClassValue(5, 6), 0x050F);
  EXPECT_TRUE(VendorIdMatches("ms", "MS "));
  EXPECT_TRUE(VendorIdMatches("b&h", "B&H"));
  EXPECT_FALSE(VendorIdMatches("msft", "MS "));
  EXPECT_EQ(DirectionHintEntry(-1), 3);
  EXPECT_FALSE(DirectionHintEntry(5));
}

// ---- range bits from the font's characters --------------------------------------------------

TEST(Os2RangesTest, CodePageRulesOnSmallCharacterSets) {
  std::set<uint32_t> ascii;
  for (uint32_t c = 0x20; c < 0x7F; ++c) ascii.insert(c);
  auto with = [&](std::initializer_list<uint32_t> more) {
    std::set<uint32_t> s = ascii;
    s.insert(more);
    return s;
  };
  // The two code page words are joined into one 64-bit value, so bits 32 to 63 can be compared
  // directly.
  auto bits = [](const std::set<uint32_t>& s) {
    auto w = CodePageRangesOf(s);
    return uint64_t(w[0]) | (uint64_t(w[1]) << 32);
  };
  EXPECT_EQ(bits({}), 1u) << "nothing recognised falls back to Latin 1";
  EXPECT_EQ(bits(ascii), 1u);
  EXPECT_EQ(bits(with({0xDE})), 1u);
  EXPECT_EQ(bits({0xDE}), 1u) << "Þ without ASCII is not Latin 1, and the fallback is";
  // Adding 0x411 to ASCII gives bit 2 alone: bit 0 appears only when no other rule applies or its
  // own characters are there.
  EXPECT_EQ(bits(with({0x411})), 1u << 2);
  EXPECT_EQ(bits(with({0x411, 0x405, 0x2524})), (1u << 2) | (uint64_t(1) << 57));
  EXPECT_EQ(bits(with({0x631, 0x221A})), (1u << 6) | (uint64_t(1) << 51));
  EXPECT_EQ(bits(with({0x2030, 0x2211})), 1u << 29);
  EXPECT_EQ(bits(with({0x255A})), (uint64_t(1) << 62) | (uint64_t(1) << 63));
  EXPECT_EQ(bits(with({0xC5, 0x2524, 0x221A})), uint64_t(1) << 50);
  std::set<uint32_t> almost = ascii;
  almost.erase(0x7D);  // the right brace is needed, the tilde is not
  almost.insert(0xDE);
  EXPECT_EQ(bits(almost), 1u);
  almost.insert(0x7D);
  almost.erase(0x7E);
  EXPECT_EQ(bits(almost), 1u);
}

TEST(Os2RangesTest, UnicodeBlocksAndPlanes) {
  // Among these codes only those above 0xFFFF can set bit 57. 0x4E00 gives bit 59 and 0xE000 bit
  // 60, and words[3] bit 26 is overall bit 122.
  auto words = UnicodeRangesOf({0x41, 0x410, 0x1F000, 0x4E00, 0xE000, 0x10FFFF, 0x110000});
  EXPECT_EQ(words[0], (1u << 0) | (1u << 9));
  EXPECT_EQ(words[1], (1u << (57 - 32)) | (1u << (59 - 32)) | (1u << (60 - 32)));
  EXPECT_EQ(words[3], 1u << (122 - 96)) << "Mahjong Tiles belong to bit 122";
  EXPECT_EQ(UnicodeRangesOf({0x0870})[0], 0u) << "a code between blocks sets nothing";
}

// fontTools recalculates the range words from the font's cmap; ours from the same font must
// equal them. The code page words are compared where the installed fontTools can compute them.
TEST_F(DialogFieldsTest, RangesFromCharactersEqualFontTools) {
  int compared = 0;
  for (const char* file : RealFonts) {
    SCOPED_TRACE(file);
    TFTfont font;
    const std::string path = cvltest::SystemFont(file);
    if (path.empty() || !Load(font, file)) continue;
    // A copy, so the recalculation leaves the loaded font's table untouched.
    TFTos_2 os2 = *font.Table<TFTos_2>();
    RecalcRangesFromCharacters(os2, *font.Table<TFTcmap>());
    std::string out;
    // The script prints four hex Unicode words, then either two code page words or "none" when the
    // installed fontTools lacks recalcCodePageRanges.
    ASSERT_EQ(cvltest::RunPython(R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(")" + path + R"(")
os2 = f["OS/2"]
os2.recalcUnicodeRanges(f)
print("%x %x %x %x" % (os2.ulUnicodeRange1, os2.ulUnicodeRange2, os2.ulUnicodeRange3, os2.ulUnicodeRange4))
if hasattr(os2, "recalcCodePageRanges"):
    os2.recalcCodePageRanges(f)
    print("%x %x" % (os2.ulCodePageRange1, os2.ulCodePageRange2))
else:
    print("none")
)",
                                  &out),
              0)
        << out;
    std::istringstream in(out);
    std::string u1, u2, u3, u4, c1, c2;
    in >> u1 >> u2 >> u3 >> u4 >> c1;
    EXPECT_EQ(Hex(os2.ulUnicodeRange1) + " " + Hex(os2.ulUnicodeRange2) + " " + Hex(os2.ulUnicodeRange3) + " " +
                  Hex(os2.ulUnicodeRange4),
              u1 + " " + u2 + " " + u3 + " " + u4);
    if (c1 != "none") {
      in >> c2;
      EXPECT_EQ(Hex(os2.ulCodePageRange1) + " " + Hex(os2.ulCodePageRange2), c1 + " " + c2);
    }
    ++compared;
  }
  // Fonts missing from the system are skipped; the test fails only when it compared none.
  if (compared == 0) GTEST_FAIL() << "none of the fonts is installed: install the packages ttf-bitstream-vera, fonts-dejavu-core";
}

// ---- monospaced and table removal -----------------------------------------------------------

TEST_F(DialogFieldsTest, MonospacedIsOneUndoStep) {
  TFTfont font;
  if (!Load(font, "Vera.ttf")) GTEST_FAIL() << "ttf-bitstream-vera is not installed";
  const std::vector<THorMetric> before = font.Table<TFThmtx>()->Metrics();
  // 1229.5 rounds to 1230 for every advance width, while every side bearing is kept. The whole
  // change is a single named undo step.
  ASSERT_FALSE(ApplyMonospaced(font, std::nullopt, 1229.5));
  for (const THorMetric& m : font.Table<TFThmtx>()->Metrics()) EXPECT_EQ(m.AdvanceWidth, 1230);
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(font.Table<TFThmtx>()->Metrics()[i].LeftSideBearing, before[i].LeftSideBearing);
  EXPECT_EQ(font.UndoEngine->UndoName(), "Edit Monospaced Settings");
  font.UndoEngine->Undo();
  EXPECT_EQ(font.Table<TFThmtx>()->Metrics(), before);
  font.UndoEngine->Redo();
  EXPECT_EQ(font.Table<TFThmtx>()->Metrics()[7].AdvanceWidth, 1230);

  // A refused value leaves every glyph as it was, so glyph 7 still has the width set above.
  auto error = ApplyMonospaced(font, -40000.0, 500.0);
  ASSERT_TRUE(error);
  EXPECT_EQ(font.Table<TFThmtx>()->Metrics()[7].AdvanceWidth, 1230) << "a refused value changes no glyph";
}

TEST_F(DialogFieldsTest, RemovedTableComesBackWithUndo) {
  TFTfont font;
  if (!Load(font, "Vera.ttf")) GTEST_FAIL() << "ttf-bitstream-vera is not installed";
  const TBytes original = font.BuildFileImage();
  const uint16_t tables = font.NumTables;
  int row = -1;
  // The row is found by tag. After removal it stays in TableTags with state Removed, so row
  // indices stay valid for undo.
  for (size_t i = 0; i < font.TableTags.size(); ++i)
    if (font.TableTags[i] == "PCLT") row = int(i);
  ASSERT_GE(row, 0);
  int interpreted = -1;
  for (size_t i = 0; i < font.TableTags.size(); ++i)
    if (font.TableTags[i] == "head") interpreted = int(i);
  EXPECT_FALSE(RemoveUninterpretedTable(font, interpreted)) << "interpreted tables are not removed here";

  ASSERT_TRUE(RemoveUninterpretedTable(font, row));
  EXPECT_EQ(font.TableStates[size_t(row)], TTableState::Removed);
  EXPECT_EQ(font.NumTables, tables - 1);
  EXPECT_FALSE(font.RawTable("PCLT"));
  // An interpreted row and an already removed row are both refused.
  EXPECT_FALSE(RemoveUninterpretedTable(font, row)) << "a removed row cannot be removed again";
  const std::string dir = cvltest::TempDir("removetable");
  const TBytes without = font.BuildFileImage();
  cvltest::WriteFileBytes(dir + "/without.ttf", without);
  std::string out;
  // fontTools reads the written file independently: PCLT must be gone, and the directory must
  // count one table fewer.
  ASSERT_EQ(cvltest::RunPython("from fontTools.ttLib import TTFont\nf = TTFont('" + dir +
                                   "/without.ttf')\nprint('PCLT' in f, len(f.reader.tables))\n",
                               &out),
            0)
      << out;
  EXPECT_EQ(out, "False " + std::to_string(tables - 1) + "\n");

  EXPECT_EQ(font.UndoEngine->UndoName(), "Remove table PCLT");
  font.UndoEngine->Undo();
  EXPECT_EQ(font.TableStates[size_t(row)], TTableState::Raw);
  EXPECT_EQ(font.NumTables, tables);
  // Undo restores the Raw state and the exact original image; redo reproduces the image written
  // without the table.
  EXPECT_EQ(font.BuildFileImage(), original);
  font.UndoEngine->Redo();
  EXPECT_EQ(font.BuildFileImage(), without);
}

// ---- the small dialogs' rules ---------------------------------------------------------------

TEST(SmallDialogRulesTest, GridPositions) {
  // Distances off the grid, such as 7, 0 and INT32_MIN, map to position 9. 50 and -50 share
  // position 4.
  const struct {
    int32_t Distance;
    int Position;
  } cases[] = {{5, 0}, {10, 1}, {-25, 3}, {50, 4}, {-50, 4}, {500, 8}, {1000, 9}, {7, 9}, {0, 9}, {INT32_MIN, 9}};
  for (const auto& c : cases) EXPECT_EQ(GridPositionOf(c.Distance), c.Position) << c.Distance;
  // GridDistanceOf(3, false) gives back the -25 that GridPositionOf maps to 3.
  EXPECT_EQ(GridDistanceOf(3, false), -25);
  EXPECT_EQ(GridDistanceOf(7, true), 400);
}

TEST(SmallDialogRulesTest, CaptionEntries) {
  // Values with no entry give -1.
  EXPECT_EQ(CaptionEntryOf(4), 3) << "ISO mappings";
  EXPECT_EQ(CaptionEntryOf(3), 4) << "Microsoft Mappings";
  EXPECT_EQ(CaptionEntryOf(5), 5);
  EXPECT_EQ(CaptionEntryOf(9), -1);
}

TEST(SmallDialogRulesTest, TipsStartAtTheSecondLineAndWrap) {
  // \r\n and \n both end a line, and the final newline adds no empty line, so there are five tips.
  // Current starts at the second line, and Next advances and wraps from five back to one. A single
  // tip repeats, and an empty list gives empty strings.
  TTipCycle five(TTipCycle::LinesOf("one\r\ntwo\nthree\nfour\nfive\n"));
  std::vector<std::string> shown{five.Current()};
  for (int i = 0; i < 5; ++i) shown.push_back(five.Next());
  EXPECT_EQ(shown, (std::vector<std::string>{"two", "three", "four", "five", "one", "two"}));
  TTipCycle one(TTipCycle::LinesOf("only"));
  EXPECT_EQ(one.Current(), "only");
  EXPECT_EQ(one.Next(), "only");
  TTipCycle none({});
  EXPECT_EQ(none.Current(), "");
  EXPECT_EQ(none.Next(), "");
}
