// The "CVL Glyph Selection" block: its byte layout, reading hostile blocks, and pasting between
// real fonts of different unitsPerEm with undo and redo.
#include <gtest/gtest.h>

#include <cstring>

#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/glyphclipboard.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

// Returns null when the font file cannot be found or fails to load, so the caller can fail with a
// message naming the package that supplies it; the package name is otherwise unused here.
std::unique_ptr<TFTfont> Load(const std::string& file, const char* package) {
  const std::string path = cvltest::SystemFont(file);
  if (path.empty()) return nullptr;
  auto font = std::make_unique<TFTfont>();
  if (!font->LoadFromFile(path)) return nullptr;
  (void)package;
  return font;
}

// GTEST_FAIL returns from the test body, so nothing after a failed load runs against a null font.
#define LOAD_OR_FAIL(var, file, package)                                         \
  auto var = Load(file, package);                                                \
  if (!var) GTEST_FAIL() << file << " missing: install the package " << package;

// Little-endian read; at() throws on a short block, so a layout mismatch makes the test error out
// instead of reading past the end.
uint32_t LE32(const TBytes& b, size_t off) {
  return uint32_t(b.at(off)) | uint32_t(b.at(off + 1)) << 8 | uint32_t(b.at(off + 2)) << 16 | uint32_t(b.at(off + 3)) << 24;
}
uint16_t LE16(const TBytes& b, size_t off) { return uint16_t(b.at(off) | b.at(off + 1) << 8); }
// Rebuilds the eight bytes into an integer and copies the bits into a double, so the exact stored
// value comes back and EXPECT_EQ can compare it without tolerance.
double LEDouble(const TBytes& b, size_t off) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(b.at(off + i)) << (8 * i);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

// Scans glyph numbers from 1 up to and including Count(); returns 0 when no glyph of that kind
// exists, which callers reject with ASSERT_GT.
int FirstOfKind(const TFTglyf& glyf, TGlyphKind kind, int from = 1) {
  for (int n = from; n <= glyf.Count(); ++n)
    if (glyf.GlyphKind(n) == kind) return n;
  return 0;
}

// A hand-made block of one simple entry.
TBytes OneSimpleEntry(uint32_t upem, uint16_t source, int16_t contours, int32_t points,
                      const std::vector<uint16_t>& ends) {
  // Layout: a 12-byte header, then one 20-byte entry head, four box doubles, 24 bytes per point
  // and two bytes per end point. For 3 points and one end point that is 12+20+32+72+2 = 138 bytes.
  TBytes b;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
  auto u16 = [&](uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
  auto f64 = [&](double d) { uint64_t v; std::memcpy(&v, &d, 8); for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i))); };
  // Marker 100, unitsPerEm, then an entry count of 1.
  u32(100); u32(upem); u32(1);
  u16(source); u16(0);
  // Entry head: source glyph, kind 0 (simple), contours, padding, point count, an instruction
  // length of 0 and six zero bytes. The kind therefore sits at byte 14 and the count at bytes 8 to
  // 11.
  u16(uint16_t(contours)); u16(0); u32(uint32_t(points)); u16(0); b.insert(b.end(), 6, 0);
  f64(0); f64(0); f64(100); f64(100);
  // Each point is an on-curve flag byte, seven padding bytes, then X and Y; point i sits at (10i,
  // 20i).
  for (int i = 0; i < points; ++i) { b.push_back(1); b.insert(b.end(), 7, 0); f64(10.0 * i); f64(20.0 * i); }
  for (uint16_t e : ends) u16(e);
  return b;
}

// Each test installs its own recording prompter and clears the default again afterwards, so no
// pointer to the destroyed member is left behind.
class GlyphClipboardTest : public ::testing::Test {
protected:
  void SetUp() override { SetDefaultPrompter(&Prompter); }
  void TearDown() override { SetDefaultPrompter(nullptr); }
  TRecordingPrompter Prompter;
};

}  // namespace

TEST_F(GlyphClipboardTest, BlockLayoutFollowsTheFormatExactly) {
  LOAD_OR_FAIL(font, "DejaVuSans.ttf", "fonts-dejavu-core");
  TFTglyf& glyf = *font->Table<TFTglyf>();
  const int simple = 37;  // "A", hinted
  const int composite = FirstOfKind(glyf, TGlyphKind::Composite);
  const int empty = FirstOfKind(glyf, TGlyphKind::Empty);
  ASSERT_GT(composite, 0);
  ASSERT_GT(empty, 0);
  ASSERT_EQ(glyf.GlyphKind(simple), TGlyphKind::Simple);
  glyf.SetSelection({simple, composite, empty});

  const TBytes block = BuildGlyphSelectionBlock(*font);
  EXPECT_EQ(LE32(block, 0), 100u);
  // 2048 is DejaVu Sans's unitsPerEm, as the paste test also asserts.
  EXPECT_EQ(LE32(block, 4), 2048u);
  EXPECT_EQ(LE32(block, 8), 3u);

  // Entries in ascending glyph number; composite and empty glyphs carry no outline.
  std::vector<int> order = {simple, composite, empty};
  // The block lists entries by ascending glyph number whatever order the selection was given in.
  std::sort(order.begin(), order.end());
  size_t off = 12;
  for (int n : order) {
    EXPECT_EQ(LE16(block, off), n);
    // A non-simple entry is just four bytes: glyph number and kind -2.
    if (n != simple) {
      EXPECT_EQ(int16_t(LE16(block, off + 2)), -2) << "glyph " << n;
      off += 4;
      continue;
    }
    const TGlyphSimpleData& g = glyf.Simple(simple);
    EXPECT_EQ(int16_t(LE16(block, off + 2)), 0);
    EXPECT_EQ(int16_t(LE16(block, off + 4)), g.NumberOfContours);
    EXPECT_EQ(int32_t(LE32(block, off + 8)), g.NumberOfPoints);
    EXPECT_EQ(LE16(block, off + 12), g.Instructions.size());
    EXPECT_GT(g.Instructions.size(), 0u);
    // The box doubles start 20 bytes into the entry, so the fourth one, YMax, is at 20 + 3*8 = 44.
    EXPECT_EQ(LEDouble(block, off + 20), g.XMin);
    EXPECT_EQ(LEDouble(block, off + 44), g.YMax);
    // Points start after the 20-byte head and the 32-byte box.
    const size_t p = off + 52;
    for (size_t i = 0; i < g.Points.size(); ++i) {
      EXPECT_EQ(block[p + 24 * i], g.Points[i].OnCurve);
      EXPECT_EQ(LEDouble(block, p + 24 * i + 8), g.Points[i].X);
      EXPECT_EQ(LEDouble(block, p + 24 * i + 16), g.Points[i].Y);
    }
    // End points follow the last point, then the raw instruction bytes, whose length was read from
    // entry byte 12.
    const size_t e = p + 24 * g.Points.size();
    for (size_t i = 0; i < g.EndPoints.size(); ++i) EXPECT_EQ(LE16(block, e + 2 * i), g.EndPoints[i]);
    const size_t ins = e + 2 * g.EndPoints.size();
    EXPECT_TRUE(std::equal(g.Instructions.begin(), g.Instructions.end(), block.begin() + ins));
    off = ins + g.Instructions.size();
  }
  // Any extra or missing byte anywhere in the block shows up here as an offset mismatch.
  EXPECT_EQ(off, block.size()) << "the block is exactly header plus entries";
}

TEST_F(GlyphClipboardTest, PasteBetweenFontsOfDifferentUnitsPerEmScalesAndUndoRestores) {
  LOAD_OR_FAIL(source, "DejaVuSans.ttf", "fonts-dejavu-core");
  LOAD_OR_FAIL(target, "FreeSerif.ttf", "fonts-freefont-ttf");
  ASSERT_EQ(source->Table<TFThead>()->unitsPerEm, 2048);
  ASSERT_EQ(target->Table<TFThead>()->unitsPerEm, 1000);
  const int a = 37;
  source->Table<TFTglyf>()->SetSelection({a});
  const TBytes block = BuildGlyphSelectionBlock(*source);

  // Entries go to their source glyph numbers (no selection in the target to match).
  TFTglyf& glyf = *target->Table<TFTglyf>();
  // Copied before the paste so that undo can be checked against the untouched outline.
  const TGlyphEntry before = glyf.Entry(a);
  const int undoSteps = target->UndoEngine->StepCount();
  ASSERT_TRUE(PasteGlyphSelectionBlock(*target, block));
  // The whole paste is recorded as a single undo step.
  EXPECT_EQ(target->UndoEngine->StepCount(), undoSteps + 1);
  EXPECT_EQ(target->UndoEngine->UndoName(), "Paste Glyphs");

  const TGlyphSimpleData& src = source->Table<TFTglyf>()->Simple(a);
  const TGlyphSimpleData& got = glyf.Simple(a);
  ASSERT_EQ(got.Points.size(), src.Points.size());
  for (size_t i = 0; i < got.Points.size(); ++i) {
    // Coordinates are scaled by target over source unitsPerEm; for example x = 1024 becomes 1024 *
    // 1000 / 2048 = 500.
    EXPECT_DOUBLE_EQ(got.Points[i].X, src.Points[i].X * 1000.0 / 2048.0);
    EXPECT_DOUBLE_EQ(got.Points[i].Y, src.Points[i].Y * 1000.0 / 2048.0);
    EXPECT_EQ(got.Points[i].OnCurve, src.Points[i].OnCurve);
  }
  EXPECT_EQ(got.EndPoints, src.EndPoints);
  EXPECT_TRUE(got.Instructions.empty()) << "pasted glyphs carry no instructions";
  EXPECT_EQ(got.InstructionLength, 0);
  EXPECT_EQ(got.XMax, src.XMax) << "the box comes unscaled from the block";
  EXPECT_TRUE(glyf.IsSelected(a));

  // Undo gives the glyph back as it was, selection included; redo pastes again.
  ASSERT_TRUE(target->UndoEngine->Undo());
  EXPECT_EQ(glyf.GlyphKind(a), before.Kind);
  ASSERT_TRUE(before.Simple);
  EXPECT_EQ(*glyf.Entry(a).Simple, *before.Simple);
  EXPECT_EQ(glyf.SelectedCount(), 0);
  ASSERT_TRUE(target->UndoEngine->Redo());
  EXPECT_EQ(glyf.Simple(a).Points.size(), src.Points.size());
  EXPECT_TRUE(glyf.IsSelected(a));
  ASSERT_TRUE(target->UndoEngine->Undo());
  EXPECT_EQ(*glyf.Entry(a).Simple, *before.Simple);
}

TEST_F(GlyphClipboardTest, TargetsAreTheSelectionWhenCountsMatchElseTheSourceNumbers) {
  LOAD_OR_FAIL(font, "Vera.ttf", "ttf-bitstream-vera");
  TFTglyf& glyf = *font->Table<TFTglyf>();
  const int count = glyf.Count();
  glyf.SetSelection({37, 38, 39});  // A B C
  const TBytes three = BuildGlyphSelectionBlock(*font);
  const auto pointsOf = [&](int n) { return glyf.Simple(n).Points.size(); };
  const size_t a = pointsOf(37), b = pointsOf(38), c = pointsOf(39);

  // Three entries onto three selected glyphs: in ascending order.
  glyf.SetSelection({100, 50, 60});
  ASSERT_TRUE(PasteGlyphSelectionBlock(*font, three));
  EXPECT_EQ(pointsOf(50), a);
  EXPECT_EQ(pointsOf(60), b);
  EXPECT_EQ(pointsOf(100), c);
  font->UndoEngine->Undo();
  // SelectedGlyphs reports the restored selection in ascending order, not in the order it was set.
  EXPECT_EQ(glyf.SelectedGlyphs(), (std::vector<int>{50, 60, 100})) << "undo restores the selection";

  // Two selected: entries go to their own glyph numbers, untouched glyphs stay.
  const size_t fifty = pointsOf(50);
  // Two selected glyphs against three entries: the counts differ, so the entries go back to 37, 38
  // and 39.
  glyf.SetSelection({50, 60});
  ASSERT_TRUE(PasteGlyphSelectionBlock(*font, three));
  EXPECT_EQ(pointsOf(50), fifty);
  // The pasted glyphs are added to the existing selection rather than replacing it.
  EXPECT_EQ(glyf.SelectedGlyphs(), (std::vector<int>{37, 38, 39, 50, 60}));
  font->UndoEngine->Undo();

  // A source glyph number beyond the font lands on the last glyph.
  const TBytes far = OneSimpleEntry(2048, 60000, 1, 3, {2});
  // With nothing selected, no selection can match the entry count.
  glyf.SelectAll(false);
  ASSERT_TRUE(PasteGlyphSelectionBlock(*font, far));
  EXPECT_EQ(glyf.GlyphKind(count), TGlyphKind::Simple);
  EXPECT_EQ(glyf.Simple(count).Points.size(), 3u);
}

TEST_F(GlyphClipboardTest, CompositeTravelsAsEmptyAndUndoBringsTheTargetBack) {
  LOAD_OR_FAIL(font, "DejaVuSans.ttf", "fonts-dejavu-core");
  TFTglyf& glyf = *font->Table<TFTglyf>();
  const int composite = FirstOfKind(glyf, TGlyphKind::Composite);
  ASSERT_GT(composite, 0);
  const auto components = glyf.Components(composite);
  glyf.SetSelection({composite});
  const TBytes block = BuildGlyphSelectionBlock(*font);
  // A 12-byte header plus one 4-byte composite entry; no components travel in the block.
  ASSERT_EQ(block.size(), 16u);

  // Pasted onto itself: the composite becomes empty; undo returns its components.
  glyf.SetSelection({composite});
  ASSERT_TRUE(PasteGlyphSelectionBlock(*font, block));
  EXPECT_EQ(glyf.GlyphKind(composite), TGlyphKind::Empty);
  ASSERT_TRUE(font->UndoEngine->Undo());
  ASSERT_EQ(glyf.GlyphKind(composite), TGlyphKind::Composite);
  EXPECT_EQ(glyf.Components(composite), components);
}

TEST_F(GlyphClipboardTest, HostileBlocksAreIgnoredWithoutChangingTheFont) {
  LOAD_OR_FAIL(font, "Vera.ttf", "ttf-bitstream-vera");
  TFTglyf& glyf = *font->Table<TFTglyf>();
  const TBytes good = OneSimpleEntry(2048, 5, 1, 3, {2});
  struct TCase {
    const char* What;
    TBytes Block;
  };
  std::vector<TCase> cases;
  TBytes wrongMarker = good;
  wrongMarker[0] = 99;
  cases.push_back({"marker 99", wrongMarker});
  cases.push_back({"truncated", TBytes(good.begin(), good.end() - 1)});
  cases.push_back({"header only", TBytes(good.begin(), good.begin() + 10)});
  TBytes zeroUpem = good;
  // 2048 is stored as bytes 0x00, 0x08, 0, 0, so clearing bytes 4 and 5 makes unitsPerEm zero.
  zeroUpem[4] = zeroUpem[5] = 0;
  cases.push_back({"unitsPerEm 0", zeroUpem});
  // With three points the valid end indexes are 0 to 2.
  cases.push_back({"end point past the points", OneSimpleEntry(2048, 5, 1, 3, {3})});
  cases.push_back({"end points not rising", OneSimpleEntry(2048, 5, 2, 3, {2, 1})});
  // An end point of 1 leaves point 2 outside every contour.
  cases.push_back({"points not all used", OneSimpleEntry(2048, 5, 1, 3, {1})});
  cases.push_back({"negative point count", OneSimpleEntry(2048, 5, 1, -1, {})});
  TBytes hugeCount = good;
  // Raises the entry count to 65535 while the block still holds only one entry.
  hugeCount[8] = 0xFF;
  hugeCount[9] = 0xFF;
  cases.push_back({"entry count larger than the block", hugeCount});
  TBytes badKind = good;
  // Byte 14 is the low byte of the entry's kind field.
  badKind[14] = 7;
  cases.push_back({"unknown kind", badKind});

  const TGlyphEntry before = glyf.Entry(5);
  for (const TCase& c : cases) {
    bool beep = false;
    EXPECT_FALSE(PasteGlyphSelectionBlock(*font, c.Block, &beep)) << c.What;
    // A rejected block must leave no undo step behind, not even an empty one.
    EXPECT_EQ(font->UndoEngine->StepCount(), 0) << c.What;
    EXPECT_EQ(glyf.GlyphKind(5), before.Kind) << c.What;
  }
  // The unmodified block is accepted, so each rejection above comes from its own alteration.
  EXPECT_TRUE(PasteGlyphSelectionBlock(*font, good));
}

TEST_F(GlyphClipboardTest, AnOutlineWithoutContoursBeepsButIsPasted) {
  LOAD_OR_FAIL(font, "Vera.ttf", "ttf-bitstream-vera");
  bool beep = false;
  ASSERT_TRUE(PasteGlyphSelectionBlock(*font, OneSimpleEntry(2048, 40, 0, 0, {}), &beep));
  EXPECT_TRUE(beep);
  EXPECT_EQ(font->Table<TFTglyf>()->GlyphKind(40), TGlyphKind::Simple);
  EXPECT_EQ(font->Table<TFTglyf>()->Simple(40).NumberOfContours, 0);
  // The flag is written false on a clean paste, not just left at the true value from the previous
  // call.
  ASSERT_TRUE(PasteGlyphSelectionBlock(*font, OneSimpleEntry(2048, 40, 1, 3, {2}), &beep));
  EXPECT_FALSE(beep);
}
