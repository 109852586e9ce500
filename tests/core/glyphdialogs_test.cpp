// The editing rules of the composite-glyph editor, the glyph properties dialog and the
// mapping and platform dialogs, on real fonts: components refused when they would make a
// glyph contain itself, quarter turns and general matrices, use-my-metrics, the metric lines,
// codes added with their three outcomes, code fields, platform pairs with their name records,
// glyph names, and glyph snapshots that undo and redo one dialog's work exactly.
#include <algorithm>
#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/numeric.h"
#include "base/prompter.h"
#include "font/rules/composites.h"
#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/hmtx.h"
#include "font/tables/name.h"
#include "font/tables/post.h"
#include "font/glyphsnapshot.h"
#include "font/rules/mapping.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

// Fixture for the dialog rules. Each test loads one system font into the fixture's own font. Named
// turns a post-table glyph name into the 1-based glyph number that the glyf and hmtx calls take.
// Component and cmap calls take that number minus one.
class GlyphDialogRules : public ::testing::Test {
protected:
  // Fails the test, naming the package to install, when the font file is not found. The prompter
  // is attached before loading, so whatever the loader asks goes to the recording prompter.
  void Load(const std::string& file) {
    const std::string path = cvltest::SystemFont(file);
    if (path.empty()) GTEST_FAIL() << file << " missing: install the package " << cvltest::FontPackage(file);
    font.Prompter = &prompter;
    ASSERT_TRUE(font.LoadFromFile(path));
  }
  // A name missing from the post table shows up as a failure that names it. The value is still
  // returned and the test goes on.
  int Named(const std::string& name) {
    const int n = GlyphNamed(*font.Table<TFTpost>(), name);
    EXPECT_GT(n, 0) << name;
    return n;
  }
  TFTglyf& Glyf() { return *font.Table<TFTglyf>(); }
  TRecordingPrompter prompter;
  TFTfont font;
};

// The check follows components through other composites, so it catches a loop at any depth and not
// only a glyph placing itself.
TEST_F(GlyphDialogRules, ComponentsThatWouldMakeTheGlyphContainItselfAreRefused) {
  Load("FreeSerif.ttf");
  // Aacute is a composite of A and acute; a new composite placing Aacute is fine, but Aacute
  // may then not place the new composite, directly or through another composite.
  const int aacute = Named("Aacute");
  ASSERT_EQ(Glyf().GlyphKind(aacute), TGlyphKind::Composite);
  // Two more composites, made from emptied glyphs: c2 places c1, which places Aacute.
  Glyf().MakeEmpty(Named("Agrave"));
  Glyf().MakeEmpty(Named("Acircumflex"));
  const int c1 = Named("Agrave"), c2 = Named("Acircumflex");
  Glyf().SetGlyphKind(c1, TGlyphKind::Composite);
  Glyf().SetGlyphKind(c2, TGlyphKind::Composite);
  TCompositeEditModel m1(font, c1), m2(font, c2);
  // Component arguments are 0-based glyph indices, hence the minus one. Agrave now places Aacute.
  // On the next line Acircumflex places Agrave, which forms the chain Acircumflex, Agrave, Aacute,
  // A.
  EXPECT_EQ(m1.Add(uint16_t(aacute - 1)), TComponentRefusal::None);
  EXPECT_EQ(m2.Add(uint16_t(c1 - 1)), TComponentRefusal::None);
  const struct {
    int composite;
    int candidate;
    TComponentRefusal expected;
  } cases[] = {
      {c1, c1, TComponentRefusal::SourceGlyph},
      {c1, c2, TComponentRefusal::ContainsSource},      // c2 places c1
      {aacute, c2, TComponentRefusal::ContainsSource},  // c2 places c1, which places Aacute
      {aacute, c1, TComponentRefusal::ContainsSource},
      {c2, aacute, TComponentRefusal::None},
      {c1, uint16_t(Glyf().Count() + 1), TComponentRefusal::NotAGlyph},
  };
  // The table holds 1-based numbers and the loop subtracts one. The last case therefore asks for
  // index Count(), one past the final glyph, and must read as NotAGlyph rather than as a loop.
  for (const auto& c : cases)
    EXPECT_EQ(CheckNewComponent(Glyf(), c.composite, uint16_t(c.candidate - 1)), c.expected)
        << "composite " << c.composite << " candidate " << c.candidate;
  // Add gives the same refusal as CheckNewComponent and must leave the component list as it was.
  TCompositeEditModel ma(font, aacute);
  const int before = ma.Count();
  EXPECT_EQ(ma.Add(uint16_t(c2 - 1)), TComponentRefusal::ContainsSource);
  EXPECT_EQ(ma.Count(), before) << "a refused component must not be added";
}

// TurnOf reads a component's matrix as None, one of the quarter turns, or General. SetTurn writes
// a quarter turn as an exact 2x2 matrix, and leaves the matrix alone when asked for General.
TEST_F(GlyphDialogRules, QuarterTurnsAndGeneralMatrices) {
  TGlyphComponent c;
  c.XScale = 1.0;
  c.YScale = 0.5;
  // With no 2x2 matrix, unequal x and y scales (1.0 and 0.5) still count as no turn.
  EXPECT_EQ(TurnOf(c), TComponentTurn::None);
  // A 90-degree turn is stored with the two-by-two flag set, zeros on the diagonal, -1 in Scale01
  // and 1 in Scale10.
  SetTurn(c, TComponentTurn::Turn90);
  EXPECT_EQ(TurnOf(c), TComponentTurn::Turn90);
  EXPECT_TRUE(c.HasTwoByTwo);
  EXPECT_EQ(c.Scale01, -1.0);
  EXPECT_EQ(c.Scale10, 1.0);
  EXPECT_EQ(c.XScale, 0.0);
  EXPECT_EQ(c.YScale, 0.0);
  SetTurn(c, TComponentTurn::Turn270);
  EXPECT_EQ(TurnOf(c), TComponentTurn::Turn270);
  // Going back to None clears the flag and sets both diagonal scales to 1.0. The 0.5 y scale from
  // before the turn is not brought back.
  SetTurn(c, TComponentTurn::None);
  EXPECT_FALSE(c.HasTwoByTwo);
  EXPECT_EQ(c.XScale, 1.0);
  EXPECT_EQ(c.YScale, 1.0) << "None after a quarter turn gives scale 1.0 in both directions";

  // Matrices that are no quarter turn show no turn (or None for plain scales) and stay as they are.
  const struct {
    double xx, s01, s10, yy;
    TComponentTurn shown;
  } matrices[] = {
      {0.7, 0.3, -0.2, 0.9, TComponentTurn::General},
      {0.5, 1.0, 0.5, 0.5, TComponentTurn::General},  // the old rule took this for 270 deg.
      {1.0, 1.0, 1.0, 1.0, TComponentTurn::General},  // and this for None, dropping it
      {0.0, -1.0, 1.0, 0.0, TComponentTurn::Turn90},
      {0.8, 0.0, 0.0, 1.2, TComponentTurn::None},
  };
  // Each matrix is set with the two-by-two flag on. SetTurn with General must leave the whole
  // component equal to what it was.
  for (const auto& m : matrices) {
    TGlyphComponent g;
    g.HasTwoByTwo = true;
    g.XScale = m.xx, g.Scale01 = m.s01, g.Scale10 = m.s10, g.YScale = m.yy;
    EXPECT_EQ(TurnOf(g), m.shown) << m.xx << " " << m.s01 << " " << m.s10 << " " << m.yy;
    TGlyphComponent kept = g;
    SetTurn(kept, TComponentTurn::General);
    EXPECT_EQ(kept, g);
  }
}

// Use-my-metrics is held by at most one component. Setting it on one clears it on the others, and
// the composite's advance is copied from the flagged component's glyph.
TEST_F(GlyphDialogRules, UseMyMetricsMovesTheAdvanceAndStaysOnOneComponent) {
  Load("FreeSerif.ttf");
  const int target = Named("Aacute"), a = Named("A"), acute = Named("acute");
  Glyf().MakeEmpty(target);
  Glyf().SetGlyphKind(target, TGlyphKind::Composite);
  // An advance of 1 makes the copy of A's advance visible when the flag is set.
  font.Table<TFThmtx>()->SetMetrics(target, {1, 0});
  TCompositeEditModel m(font, target);
  // A model of an emptied composite has no components and selection 0, which means nothing is
  // selected. Selections count from 1.
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.Selected(), 0);
  // Each Add selects the new component and starts it with no offset and unit scale.
  ASSERT_EQ(m.Add(uint16_t(a - 1)), TComponentRefusal::None);
  EXPECT_EQ(m.Selected(), 1);
  EXPECT_EQ(m.Working().DX, 0);
  EXPECT_EQ(m.Working().XScale, 1.0);
  ASSERT_EQ(m.Add(uint16_t(acute - 1)), TComponentRefusal::None);
  EXPECT_EQ(m.Selected(), 2);
  // The offset applies to the selected component, the acute added last.
  m.SetOffset(180, 230);
  m.Select(1);
  m.SetUseMyMetrics(true);
  EXPECT_EQ(m.MetricsGlyph(), a);
  EXPECT_EQ(font.Table<TFThmtx>()->GetMetrics(target).AdvanceWidth, font.Table<TFThmtx>()->GetMetrics(a).AdvanceWidth);
  m.Select(2);
  m.SetUseMyMetrics(true);
  // Components(target) is 0-based, so [0] is A and [1] is the acute.
  EXPECT_FALSE(Glyf().Components(target)[0].UseMyMetrics) << "checking a second component clears the first";
  EXPECT_TRUE(Glyf().Components(target)[1].UseMyMetrics);
  EXPECT_EQ(font.Table<TFThmtx>()->GetMetrics(target).AdvanceWidth,
            font.Table<TFThmtx>()->GetMetrics(acute).AdvanceWidth);
  EXPECT_EQ(MetricsSourceOf(Glyf(), target), acute);
  // With the flag cleared there is no metrics source, and MetricsSourceOf returns 0, which is no
  // glyph number.
  m.SetUseMyMetrics(false);
  EXPECT_EQ(MetricsSourceOf(Glyf(), target), 0);

  // The metric lines: origin = xMin - lsb, the end one advance further.
  const TMetricLines lines = m.MetricLines();
  const THorMetric mt = font.Table<TFThmtx>()->GetMetrics(target);
  EXPECT_EQ(lines.Origin, Glyf().GetBox(target).XMin - mt.LeftSideBearing);
  EXPECT_EQ(lines.End - lines.Origin, mt.AdvanceWidth);

  // Deleting: the one before is selected; the first stays selected; the last leaves none.
  EXPECT_TRUE(m.DeleteSelected());
  EXPECT_EQ(m.Selected(), 1);
  EXPECT_TRUE(m.DeleteSelected());
  EXPECT_EQ(m.Selected(), 0);
  EXPECT_FALSE(m.DeleteSelected());
}

// Example at size 20 and 96 ppi: 512 units give 512*20*96/(72*2048) = 6.67 pixels. That rounds to
// 7, and adding the offset 13 gives 20.
TEST(GlyphPicture, MetricLinesFollowTheGlyphScaleAtEverySize) {
  // A font unit x maps like the glyph's own points: nearest(x * size * ppi / (72 * upem)) + offset.
  for (double size : {20.0, 37.0, 139.0})
    for (int ppi : {96, 192})
      for (double x : {0.0, 512.0, 1499.0, -120.0})
        EXPECT_EQ(GlyphPictureX(x, 13, size, ppi, 2048.0), 13 + Nearest(x * size * ppi / (72.0 * 2048.0)));
}

// ParseCodeText(text, hex, last, max) works as follows. Hex digits are read in either case. An
// empty text gives 0 whatever last is. A value above max is clamped to max, so "1f600" gives
// 0xFFFF under a 0xFFFF limit. The decimal text "6x" falls back to last (33).
TEST(CodeFields, HexadecimalAndDecimalTexts) {
  const struct {
    const char* text;
    bool hex;
    uint32_t last, max, expected;
  } cases[] = {
      {"41", true, 0, 0xFFFF, 0x41},     {"4g", true, 0, 0xFFFF, 0x40},    {"Ff", true, 0, 0xFFFF, 0xFF},
      {"", true, 7, 0xFFFF, 0},          {"1f600", true, 0, 0xFFFF, 0xFFFF}, {"1f600", true, 0, 0x10FFFF, 0x1F600},
      {"123456789", true, 0, 0x10FFFF, 0x10FFFF},
      {"65", false, 0, 0xFFFF, 65},      {"6x", false, 33, 0xFFFF, 33},    {"", false, 33, 0xFFFF, 0},
      {"99999999999", false, 0, 0xFFFF, 0xFFFF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseCodeText(c.text, c.hex, c.last, c.max), c.expected) << c.text << (c.hex ? " hex" : " dec");
  // Hex output is lowercase with no prefix or padding; decimal output is the plain number.
  EXPECT_EQ(FormatCode(0x20ac, true), "20ac");
  EXPECT_EQ(FormatCode(8364, false), "8364");
}

// CodeRefusal returns an empty string when the subtable's format can hold the code. Otherwise it
// returns a sentence naming the format, the platform and both limits, in decimal and in hex.
TEST(CodeFields, CodesASubtableCannotHoldAreRefusedByName) {
  TCmapSubtable bmp;  // format 4, Microsoft Unicode
  bmp.PlatformID = 3, bmp.EncodingID = 1, bmp.Format = 4;
  TCmapSubtable full = bmp;
  full.EncodingID = 10, full.Format = 12;
  TCmapSubtable mac;
  mac.PlatformID = 1, mac.EncodingID = 0, mac.Format = 0;
  // 0xFFFF is the last code format 4 takes, and 129504 lies beyond it.
  EXPECT_EQ(CodeRefusal(bmp, 0xFFFF), "");
  EXPECT_EQ(CodeRefusal(bmp, 129504),
            "The format 4 subtable Microsoft Unicode holds the codes 0 to 65535 (0xFFFF); 129504 (0x1F9E0) cannot "
            "be mapped there.");
  EXPECT_EQ(CodeRefusal(full, 129504), "");
  EXPECT_EQ(CodeRefusal(full, 0x10FFFF), "");
  // Format 12 reaches 0x10FFFF, and one past it is refused.
  EXPECT_NE(CodeRefusal(full, 0x110000), "");
  // Format 0 holds single-byte codes only, 0 to 0xFF.
  EXPECT_EQ(CodeRefusal(mac, 0xFF), "");
  EXPECT_EQ(CodeRefusal(mac, 0x100), "The format 0 subtable Macintosh holds the codes 0 to 255 (0xFF); 256 (0x100) "
                                     "cannot be mapped there.");
}

// AddCodeToGlyph returns AlreadyThisGlyph, MappedElsewhere, Added or Refused. With the last
// argument false, a code owned by another glyph stays where it is. With true, it is moved to the
// new glyph.
TEST_F(GlyphDialogRules, AddingCodesHasThreeOutcomes) {
  Load("DejaVuSans.ttf");
  TFTcmap& cmap = *font.Table<TFTcmap>();
  // CmapPairKey packs a platform and an encoding into the one key that the cmap lookups take.
  const uint32_t unicode = CmapPairKey(3, 1), ucs4 = CmapPairKey(3, 10), mac = CmapPairKey(1, 0);
  const uint16_t a = uint16_t(Named("A") - 1), b = uint16_t(Named("B") - 1);
  EXPECT_EQ(AddCodeToGlyph(cmap, unicode, 0x41, a, false), TAddCodeResult::AlreadyThisGlyph);
  // Without the move flag, 0x41 stays on A, as the next line checks.
  EXPECT_EQ(AddCodeToGlyph(cmap, unicode, 0x41, b, false), TAddCodeResult::MappedElsewhere);
  EXPECT_EQ(cmap.Mapping(cmap.FindSubtable(unicode), cmap.MappingPosition(unicode, 0x41)).Glyph, a);
  EXPECT_EQ(AddCodeToGlyph(cmap, unicode, 0x41, b, true), TAddCodeResult::Added);
  // B keeps its own 0x42 and gains the moved 0x41, listed in rising order. A keeps no code in this
  // subtable.
  EXPECT_EQ(CodesOfGlyphIn(cmap, cmap.FindSubtable(unicode), b), (std::vector<uint32_t>{0x41, 0x42}));
  EXPECT_TRUE(CodesOfGlyphIn(cmap, cmap.FindSubtable(unicode), a).empty());
  // Beyond U+FFFF only in the format 12 subtable.
  EXPECT_EQ(AddCodeToGlyph(cmap, unicode, 0x10FFFD, a, false), TAddCodeResult::Refused);
  EXPECT_EQ(AddCodeToGlyph(cmap, ucs4, 0x10FFFD, a, false), TAddCodeResult::Added);
  EXPECT_EQ(AddCodeToGlyph(cmap, ucs4, 0x110000, a, false), TAddCodeResult::Refused);
  // MaxCodeOf goes by the subtable's format: the (3,10) subtable reaches 0x10FFFF and the (3,1)
  // one stops at 0xFFFF.
  EXPECT_EQ(MaxCodeOf(cmap.Subtable(cmap.FindSubtable(ucs4))), 0x10FFFFu);
  EXPECT_EQ(MaxCodeOf(cmap.Subtable(cmap.FindSubtable(unicode))), 0xFFFFu);
  EXPECT_EQ(AddCodeToGlyph(cmap, mac, 0x100, a, false), TAddCodeResult::Refused);
  // A platform 3 key with encoding 7 is refused as well.
  EXPECT_EQ(AddCodeToGlyph(cmap, CmapPairKey(3, 7), 0x41, a, false), TAddCodeResult::Refused);
}

// AddPlatformPair creates a cmap subtable and name records for a pair, and DeletePlatformPair
// removes both. AddablePairs stops offering a pair once it exists.
TEST_F(GlyphDialogRules, PlatformPairsComeAndGoWithTheirNameRecords) {
  Load("gulim.ttf");
  TFTname& name = *font.Table<TFTname>();
  TFTcmap& cmap = *font.Table<TFTcmap>();
  // gulim's records are not in pair order (Macintosh, Microsoft, Macintosh again): each pair
  // is listed once.
  EXPECT_EQ(NameTablePairs(name), (std::vector<uint32_t>{CmapPairKey(1, 0), CmapPairKey(3, 1)}));
  // Apple and ISO pairs, and Microsoft UCS-4, are offered; no other Microsoft or Macintosh pair.
  std::vector<uint32_t> offered;
  // Only the platform and encoding of each offered record are compared, in the order AddablePairs
  // returns them.
  for (const TPlatformRecord& r : AddablePairs(name, &cmap)) offered.push_back(CmapPairKey(r.PlatformID, r.EncodingID));
  EXPECT_EQ(offered, (std::vector<uint32_t>{CmapPairKey(0, 0), CmapPairKey(0, 1), CmapPairKey(0, 2), CmapPairKey(0, 3),
                                            CmapPairKey(2, 0), CmapPairKey(3, 10)}));

  // Adding (3,10) gives a format 12 subtable and a name record, which is looked up here by
  // language 1033 and name ID 2.
  AddPlatformPair(font, 3, 10);
  ASSERT_GT(cmap.FindSubtable(3, 10), 0);
  EXPECT_EQ(cmap.Subtable(cmap.FindSubtable(3, 10)).Format, 12);
  EXPECT_GT(name.FindNameRecord(3, 10, 1033, 2), 0);
  // Once added, (3,10) is no longer offered.
  for (const TPlatformRecord& r : AddablePairs(name, &cmap)) EXPECT_FALSE(r.PlatformID == 3 && r.EncodingID == 10);

  // Deleting (1,0), gulim's only Macintosh pair, removes its subtable and every platform 1 name
  // record.
  DeletePlatformPair(font, 1, 0);
  EXPECT_EQ(cmap.FindSubtable(1, 0), 0);
  for (int i = 1; i <= name.RecordCount(); ++i) EXPECT_NE(name.GetNameRecord(i).PlatformID, 1);
}

// ChangePlatformPair switches a Microsoft subtable between (3,1) and (3,0) and re-encodes the
// Microsoft name records with it. The codes are converted too: 0x41 becomes 0xF041, while U+20AC
// stays.
TEST_F(GlyphDialogRules, ChangingAMicrosoftPairConvertsCodesAndNames) {
  Load("gulim.ttf");
  TFTname& name = *font.Table<TFTname>();
  TFTcmap& cmap = *font.Table<TFTcmap>();
  const int namesBefore = name.RecordCount();
  // Glyph number minus one, as the cmap calls take glyph indices.
  const uint16_t a = uint16_t(GlyphNamed(*font.Table<TFTpost>(), "A") - 1);
  // Keep two codes, 0x41 and U+20AC, to see both rules.
  const uint32_t unicode = CmapPairKey(3, 1);
  const int pos = cmap.FindSubtable(unicode);
  // The codes are copied first, so the deleting loop does not walk the mapping list it is
  // shrinking.
  std::vector<uint32_t> codes;
  for (const TCmapMapping& m : cmap.Subtable(pos).Mappings) codes.push_back(m.Code);
  for (uint32_t c : codes)
    if (c != 0x41) cmap.DeleteMapping(unicode, c);
  ASSERT_TRUE(cmap.AddMapping(unicode, 0x20AC, a));
  // A Macintosh pair is not changed.
  EXPECT_EQ(ChangePlatformPair(font, 1, 0), TChangePairResult::NotMicrosoft);
  ASSERT_EQ(ChangePlatformPair(font, 3, 1), TChangePairResult::Changed);
  // The (3,1) subtable is gone and a (3,0) one takes its place.
  EXPECT_EQ(cmap.FindSubtable(3, 1), 0);
  const int symbol = cmap.FindSubtable(3, 0);
  ASSERT_GT(symbol, 0);
  std::vector<uint32_t> now;
  for (const TCmapMapping& m : cmap.Subtable(symbol).Mappings) now.push_back(m.Code);
  // Mappings are listed in rising code order, so U+20AC comes before 0xF041.
  EXPECT_EQ(now, (std::vector<uint32_t>{0x20AC, 0xF041}));
  // The name records are re-encoded, not added or dropped, so the count stays the same.
  EXPECT_EQ(name.RecordCount(), namesBefore);
  for (int i = 1; i <= name.RecordCount(); ++i) {
    const TNameEntry r = name.GetNameRecord(i);
    if (r.PlatformID == 3) {
      EXPECT_EQ(r.EncodingID, 0);
    }
  }
  // Back again; a pair that exists already is not merged into.
  ASSERT_EQ(ChangePlatformPair(font, 3, 0), TChangePairResult::Changed);
  AddPlatformPair(font, 3, 0);
  const int recordsWithBoth = name.RecordCount();
  // With (3,0) already present, changing (3,1) is refused as TargetExists and no name record
  // changes.
  EXPECT_EQ(ChangePlatformPair(font, 3, 1), TChangePairResult::TargetExists);
  EXPECT_EQ(name.RecordCount(), recordsWithBoth);
}

// SetGlyphNameText returns Duplicate (with the owner in the out parameter), Empty, TooLong or
// Stored. A renamed standard name gets a new custom index. A custom index stays through further
// renames. A typed standard name takes its standard index.
TEST_F(GlyphDialogRules, GlyphNamesFollowThePostRules) {
  Load("FreeSerif.ttf");
  TFTpost& post = *font.Table<TFTpost>();
  const int n = Named("Aacute");
  int other = 0;
  EXPECT_EQ(SetGlyphNameText(post, n, "Agrave", -1, &other), TGlyphNameResult::Duplicate);
  EXPECT_EQ(other, Named("Agrave"));
  EXPECT_EQ(SetGlyphNameText(post, n, "", -1), TGlyphNameResult::Empty);
  // A 64-character name is refused.
  EXPECT_EQ(SetGlyphNameText(post, n, std::string(64, 'x'), -1), TGlyphNameResult::TooLong);
  TNameFormat2 rec;
  ASSERT_TRUE(post.GetGlyphName(n, rec));
  ASSERT_LT(rec.Index, FirstCustomNameIndex) << "Aacute is a standard name";
  // The next custom index is read before the rename; the rename must use it.
  const uint16_t next = post.NextCustomIndex();
  EXPECT_EQ(SetGlyphNameText(post, n, "Aacute.alt", -1), TGlyphNameResult::Stored);
  ASSERT_TRUE(post.GetGlyphName(n, rec));
  EXPECT_EQ(rec.Index, next) << "a standard index becomes a new custom one";
  EXPECT_EQ(rec.Name, "Aacute.alt");
  EXPECT_EQ(SetGlyphNameText(post, n, "Aacute.ss01", -1), TGlyphNameResult::Stored);
  ASSERT_TRUE(post.GetGlyphName(n, rec));
  EXPECT_EQ(rec.Index, next) << "a custom index stays";
  EXPECT_EQ(SetGlyphNameText(post, n, "Aacute", -1), TGlyphNameResult::Stored);
  ASSERT_TRUE(post.GetGlyphName(n, rec));
  // The standard index is the name's position in StandardGlyphNames.
  const auto standard = std::find(StandardGlyphNames.begin(), StandardGlyphNames.end(), std::string("Aacute"));
  EXPECT_EQ(rec.Index, standard - StandardGlyphNames.begin()) << "a typed standard name takes its standard index";
  EXPECT_EQ(SetGlyphNameText(post, n, "", 0), TGlyphNameResult::Duplicate) << "notdef is glyph 1's";
}

// A snapshot holds the given glyphs plus the post and cmap tables. Matches compares the font with
// it, and Restore writes it back. RecordGlyphStep turns the difference into one named undo step,
// or nothing when there is none.
TEST_F(GlyphDialogRules, GlyphSnapshotsCancelAndRecordOneStep) {
  Load("FreeSerif.ttf");
  const int n = Named("Aacute");
  const std::vector<TGlyphComponent> components = Glyf().Components(n);
  // The whole file image is the reference, so restore, undo and redo are checked byte for byte.
  const TBytes original = font.BuildFileImage();
  const TGlyphSnapshot before = TGlyphSnapshot::Of(font, {n}, TTableSnapshot::Of<TFTpost, TFTcmap>(font));
  EXPECT_TRUE(before.Matches(font));
  // Recomputing the box alone is no change.
  Glyf().SetBox(n, 1, 2, 3, 4);
  EXPECT_TRUE(before.Matches(font));
  EXPECT_FALSE(RecordGlyphStep(font, before, "Edit composite glyph"));
  // Restore also undoes the box change: the image afterwards equals the original.
  before.Restore(font);
  EXPECT_EQ(font.BuildFileImage(), original);

  // The edits touch four kinds of data: a component offset and use-my-metrics (glyf and hmtx), a
  // new cmap mapping, and a glyph name in post.
  TCompositeEditModel m(font, n);
  m.Select(2);
  m.SetOffset(m.Working().DX + 40, m.Working().DY);
  m.SetUseMyMetrics(true);
  font.Table<TFTcmap>()->AddMapping(CmapPairKey(3, 1), 0xE000, uint16_t(n - 1));
  SetGlyphNameText(*font.Table<TFTpost>(), n, "Aacute.alt", -1);
  EXPECT_FALSE(before.Matches(font));
  const TBytes edited = font.BuildFileImage();
  // All of these become one step under the given name, which the undo engine reports.
  ASSERT_TRUE(RecordGlyphStep(font, before, "Glyph properties"));
  EXPECT_EQ(font.UndoEngine->UndoName(), "Glyph properties");
  ASSERT_TRUE(font.UndoEngine->Undo());
  EXPECT_EQ(font.BuildFileImage(), original);
  EXPECT_EQ(Glyf().Components(n), components);
  ASSERT_TRUE(font.UndoEngine->Redo());
  EXPECT_EQ(font.BuildFileImage(), edited);
  ASSERT_TRUE(font.UndoEngine->Undo());
  EXPECT_EQ(font.BuildFileImage(), original);

  // A five-byte buffer does not decode; Decode throws ERangeError.
  EXPECT_THROW(TGlyphSnapshot::Decode(TBytes{0, 0, 0, 1, 0}), ERangeError);
}

}  // namespace
