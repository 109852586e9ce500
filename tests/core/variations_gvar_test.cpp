// gvar: packed runs, inferred deltas (against fontTools' iup_delta), the table splice that
// keeps every other glyph's bytes and undoes byte for byte, and outline edits whose
// variations follow: fontTools' instancer pins every axis of the edited fonts and the
// instances show each edit as it is meant (kept points keep their deltas, added points sit
// where the renderer's interpolation puts them, new contours stay put), on Inter and on a
// fontTools-built font with sparse tuples and intermediate regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "font/font.h"
#include "font/tables/glyf.h"
#include "testsupport.h"
#include "variations/fontgvar.h"
#include "variations/fontvariations.h"
#include "variations/gvaredit.h"
#include "variations/gvartable.h"
#include "variations/itemvariationstore.h"
#include "variations/layoutinstance.h"
#include "variations/tuplevariations.h"
#include "variations_fixture.h"
#include "variations_oracle.h"

using namespace cvl;

namespace {

// Each call makes a fresh font, but all of them share one static prompter, so the pointer stored
// in Prompter stays valid for as long as any returned font lives. A failed load gives nullptr,
// which callers check with ASSERT_TRUE.
std::unique_ptr<TFTfont> LoadFont(const std::string& path) {
  static TRecordingPrompter prompter;
  auto font = std::make_unique<TFTfont>();
  font->Prompter = &prompter;
  if (!font->LoadFromFile(path)) return nullptr;
  return font;
}

// Copies only the X and Y of glyph n's points and its end-point list; on-curve flags are dropped.
// n is in glyf's numbering, which is one above the gvar index throughout this test, so callers
// pass g + 1. Glyph n must be a simple glyph, since Simple(n) is called without a kind check.
TVarOutline OutlineOf(const TFTglyf& glyf, int n) {
  TVarOutline o;
  const TGlyphSimpleData& s = glyf.Simple(n);
  for (const TGlyphPoint& p : s.Points) o.Points.push_back({p.X, p.Y});
  o.EndPoints = s.EndPoints;
  return o;
}

// Glyph indices of glyph names, as fontTools reads them.
std::vector<int> GlyphIds(const std::string& font, const std::vector<std::string>& names) {
  // Builds the body of a Python list literal such as "'A','B'," (Python accepts the trailing
  // comma). fontTools then prints the ids on one line, separated by spaces.
  std::string list;
  for (const std::string& n : names) list += "'" + n + "',";
  std::string out;
  // If Python fails, the result is an empty vector. The edit test asserts seven ids, so that
  // failure shows up there.
  if (cvltest::RunPython("from fontTools.ttLib import TTFont\nf = TTFont('" + font + "')\nprint(' '.join(str(f.getGlyphID(n)) for n in [" +
                             list + "]))\n",
                         &out) != 0)
    return {};
  std::istringstream in(out);
  std::vector<int> ids;
  // Reads ids until the stream runs out; the order matches names.
  for (int id; in >> id;) ids.push_back(id);
  return ids;
}

}  // namespace

// Packed point numbers and packed deltas, written and read back, must give the same values and
// consume exactly the bytes that were written.
TEST(VariationCodec, PackedPointsAndDeltasReadBackAsWritten) {
  // An empty list is the encoding of "all points", so the reader must report all exactly when the
  // list is empty. The third case mixes short gaps with a gap of 293.
  std::vector<std::vector<uint16_t>> pointCases = {
      {}, {0}, {5, 6, 7, 300, 301, 70000 % 65536}, {1, 2, 3}, {},
  };
  std::vector<uint16_t> many;
  // 400 rising point numbers with a jump after i = 200: i = 200 gives 600 and i = 201 gives 603 +
  // 500 = 1103. The largest is 1197 + 500 = 1697, which fits in 16 bits.
  for (uint16_t i = 0; i < 400; ++i) many.push_back(static_cast<uint16_t>(i * 3 + (i > 200 ? 500 : 0)));
  pointCases.push_back(many);
  pointCases[2] = {5, 6, 7, 300, 301, 4464};
  for (const auto& points : pointCases) {
    TByteWriter w;
    WritePackedPoints(w, points);
    TByteReader r(w.Buffer());
    bool all = false;
    std::vector<uint16_t> back;
    ReadPackedPoints(r, all, back);
    EXPECT_EQ(all, points.empty());
    EXPECT_EQ(back, points);
    EXPECT_EQ(r.Remaining(), 0u);
  }
  // Covers the edges of the byte range (-128 and 127) and values just past them (128 and -129),
  // both 16-bit extremes, and long runs of zeros, of -3 and of 1000. The runs are longer than the
  // 64 values one run header can count in the OpenType packed-delta format.
  std::vector<std::vector<int32_t>> deltaCases = {
      {0}, {0, 0, 0, 5, -128, 127, 128, -129, 0, 1, 0, 0, 32767, -32768},
      std::vector<int32_t>(200, 0), std::vector<int32_t>(150, -3), std::vector<int32_t>(70, 1000),
  };
  // A fixed seed makes the mixed case the same on every run. Kinds 2 and 3 both draw from the full
  // 16-bit range, so about half the values need word-sized runs.
  std::mt19937 random(7);
  std::vector<int32_t> mixed;
  for (int i = 0; i < 500; ++i) {
    const int kind = int(random() % 4);
    mixed.push_back(kind == 0 ? 0 : kind == 1 ? int(random() % 256) - 128 : int(random() % 65536) - 32768);
  }
  deltaCases.push_back(mixed);
  for (const auto& deltas : deltaCases) {
    TByteWriter w;
    WritePackedDeltas(w, deltas);
    TByteReader r(w.Buffer());
    std::vector<int32_t> back;
    // The delta stream has no terminator, so the reader has to be told how many values to take.
    ReadPackedDeltas(r, deltas.size(), back);
    EXPECT_EQ(back, deltas);
    EXPECT_EQ(r.Remaining(), 0u);
  }
  // 32-bit runs (both flag bits) are read; deltas beyond 16 bits are not written.
  const TBytes longRun = {0xC1, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  // Hand-written bytes, because the writer never produces this kind of run.
  TByteReader r(longRun);
  std::vector<int32_t> back;
  ReadPackedDeltas(r, 2, back);
  EXPECT_EQ(back, (std::vector<int32_t>{65536, -1}));
  TByteWriter w;
  // 40000 is above 32767, so the writer refuses it with ERangeError instead of emitting a 32-bit
  // run.
  EXPECT_THROW(WritePackedDeltas(w, std::vector<int32_t>{40000}), ERangeError);
}

// Each case is also turned into a Python literal, so fontTools infers the same unlisted deltas and
// the two results can be compared value by value.
TEST(VariationCodec, InferredDeltasMatchFontToolsIup) {
  // Random contours (repeated coordinates included) with some points listed; fontTools'
  // iup_delta infers the rest the same way.
  std::mt19937 random(11);
  std::ostringstream cases;
  std::vector<std::vector<double>> ours;
  for (int c = 0; c < 40; ++c) {
    std::vector<TVarPoint> points;
    std::vector<uint16_t> ends;
    const int contours = 1 + int(random() % 3);
    for (int k = 0; k < contours; ++k) {
      const int n = 1 + int(random() % 9);
      // Coordinates come from a 5 by 7 grid (x in steps of 50, y in steps of 40). Neighbours
      // therefore often share a coordinate, which exercises the equal-coordinate branch of the
      // inference.
      for (int i = 0; i < n; ++i) points.push_back({double(random() % 5 * 50), double(random() % 7 * 40)});
      ends.push_back(static_cast<uint16_t>(points.size() - 1));
    }
    const size_t real = points.size();
    // fontTools' iup_delta expects the coordinate list to end with four points past the last
    // contour end. These stand for gvar's phantom points and belong to no contour.
    points.resize(real + 4);
    std::vector<uint8_t> listed(points.size());
    std::vector<double> dx(points.size()), dy(points.size());
    std::string deltas = "[";
    for (size_t i = 0; i < points.size(); ++i) {
      // About one point in three is listed. Unlisted points start with delta 0 here and are
      // printed as None for Python.
      listed[i] = random() % 3 == 0;
      dx[i] = listed[i] ? int(random() % 41) - 20 : 0;
      dy[i] = listed[i] ? int(random() % 41) - 20 : 0;
      deltas += listed[i] ? "(" + std::to_string(int(dx[i])) + "," + std::to_string(int(dy[i])) + ")," : "None,";
    }
    // Fills in dx and dy for the unlisted points in place. Listed values are expected to stay as
    // given, since fontTools keeps them too.
    InferDeltas(points, ends, listed, dx, dy);
    std::vector<double> flat;
    for (size_t i = 0; i < points.size(); ++i) {
      flat.push_back(dx[i]);
      flat.push_back(dy[i]);
    }
    ours.push_back(flat);
    std::string coords = "[";
    for (const TVarPoint& p : points) coords += "(" + std::to_string(int(p.X)) + "," + std::to_string(int(p.Y)) + "),";
    std::string endList = "[";
    for (uint16_t e : ends) endList += std::to_string(e) + ",";
    // One (deltas, coords, ends) tuple per line, in the same order as ours, so output line c
    // belongs to case c.
    cases << "(" << deltas << "], " << coords << "], " << endList << "]),\n";
  }
  std::string out;
  // %r of a float prints it with round-trip precision, so a 1e-9 tolerance is enough to compare
  // the two sides' floating-point results.
  ASSERT_EQ(cvltest::RunPython("from fontTools.varLib.iup import iup_delta\nfor d, c, e in [" + cases.str() +
                                   "]:\n    print(' '.join('%r %r' % (float(x), float(y)) for x, y in iup_delta(d, c, e)))\n",
                               &out),
            0)
      << out;
  std::istringstream in(out);
  std::string line;
  for (size_t c = 0; c < ours.size(); ++c) {
    ASSERT_TRUE(std::getline(in, line)) << out;
    std::istringstream values(line);
    for (size_t i = 0; i < ours[c].size(); ++i) {
      double v = 0;
      ASSERT_TRUE(values >> v) << "case " << c;
      EXPECT_NEAR(ours[c][i], v, 1e-9) << "case " << c << " value " << i;
    }
  }
}

TEST(GvarTable, SplicingOneGlyphKeepsEveryOtherByteAndUndoesExactly) {
  const std::string dir = cvltest::TempDir("gvar-splice");
  std::vector<std::string> fonts = {dir + "/fixture.ttf"};
  std::string why;
  ASSERT_TRUE(cvltest::BuildVariableFixture(fonts[0], &why)) << why;
  const std::string inter = cvltest::SystemFont("Inter-roman.var.ttf");
  // SystemFont returns an empty string when Inter is not installed; in that case only the fixture
  // is checked.
  if (!inter.empty()) fonts.push_back(inter);
  for (const std::string& path : fonts) {
    SCOPED_TRACE(path);
    auto font = LoadFont(path);
    ASSERT_TRUE(font);
    const TBytes original = font->RawTable("gvar")->Data;
    auto table = TGvarTable::Read(original);
    ASSERT_TRUE(table) << table.Error().Text();
    const uint16_t count = table->GlyphCount();

    // Every glyph decodes, and written again decodes to the same tuples.
    for (uint16_t g = 0; g < count; ++g) {
      // The gvar index is g, and the same glyph in glyf is number g + 1.
      const int n = g + 1;
      const TGlyphKind kind = font->Table<TFTglyf>()->GlyphKind(n);
      // The point count given to the decoder is the glyph's outline points for a simple glyph, its
      // component count for a composite, and 0 otherwise. That count also chooses the store
      // format.
      const uint32_t points = kind == TGlyphKind::Simple ? uint32_t(font->Table<TFTglyf>()->Simple(n).Points.size())
                              : kind == TGlyphKind::Composite ? uint32_t(font->Table<TFTglyf>()->ComponentCount(n))
                                                           : 0u;
      auto tuples = table->GlyphVariations(g, points);
      ASSERT_TRUE(tuples) << tuples.Error().Text();
      // Checks the round trip at the level of decoded tuples, not bytes, because the encoder may
      // pack differently from the tool that built the font.
      auto data = EncodeTupleStore(*tuples, table->StoreFormat(points));
      ASSERT_TRUE(data) << data.Error().Text();
      auto again = DecodeTupleStore(*data, table->StoreFormat(points));
      ASSERT_TRUE(again);
      EXPECT_EQ(*again, *tuples) << "glyph " << g;
    }

    // Glyphs' data replaced one after another (emptied, grown, swapped), then the records
    // spliced back in reverse order: the table is back byte for byte, and while replaced,
    // every other glyph's data is the same bytes.
    std::vector<TGvarGlyphRecord> records;
    TBytes gvar = original;
    // Glyph 1 appears twice, so its second record captures the data the first splice left. Undoing
    // both in reverse order must still reach the original.
    const std::vector<uint16_t> glyphs = {uint16_t(count - 1), 1, uint16_t(count / 2), 0, 1};
    for (size_t k = 0; k < glyphs.size(); ++k) {
      const uint16_t g = glyphs[k];
      // The record is taken before the splice, so Restore can later put this glyph's previous data
      // back.
      auto record = TGvarGlyphRecord::Of(gvar, g);
      ASSERT_TRUE(record);
      records.push_back(*record);
      // Odd steps empty the glyph. Even steps copy glyph (g + 3) % count's data from the unedited
      // table, which normally differs in length from what it replaces.
      TBytes data = k % 2 ? TBytes() : TBytes(table->GlyphData(uint16_t((g + 3) % count)).begin(),
                                              table->GlyphData(uint16_t((g + 3) % count)).end());
      // Short offsets count in two-byte units under OpenType, so three padding bytes make a length
      // that cannot be addressed without padding or long offsets.
      if (k == 2) data.resize(data.size() + 3, 0);  // odd length
      auto spliced = SpliceGlyphVariations(gvar, g, data);
      ASSERT_TRUE(spliced) << spliced.Error().Text();
      auto before = TGvarTable::Read(gvar);
      auto after = TGvarTable::Read(*spliced);
      ASSERT_TRUE(before && after);
      for (uint16_t other = 0; other < count; ++other) {
        if (other == g) continue;
        // Every other glyph's data must survive the splice unchanged, even though the offsets
        // after g move.
        ASSERT_TRUE(std::ranges::equal(before->GlyphData(other), after->GlyphData(other))) << other;
      }
      // Only the prefix is compared, because the splice may pad the glyph's data past data.size().
      ASSERT_TRUE(std::ranges::equal(after->GlyphData(g).first(data.size()), data));
      EXPECT_EQ(after->SharedTuples(), before->SharedTuples());
      gvar = std::move(*spliced);
    }
    // A glyph grown past what 16-bit offsets reach switches the table to 32-bit offsets.
    auto record = TGvarGlyphRecord::Of(gvar, 2);
    ASSERT_TRUE(record);
    records.push_back(*record);
    // 140000 bytes is more than 65535 × 2 = 131070, the furthest a 16-bit offset in two-byte units
    // reaches. This forces the table to switch to 32-bit offsets.
    auto grown = SpliceGlyphVariations(gvar, 2, TBytes(140000, 0));
    ASSERT_TRUE(grown);
    auto grownTable = TGvarTable::Read(*grown);
    ASSERT_TRUE(grownTable);
    EXPECT_TRUE(grownTable->LongOffsets());
    gvar = std::move(*grown);
    const TBytes edited = gvar;
    std::vector<TGvarGlyphRecord> redo;
    // Before each restore, the glyph's current record is saved, so the undone state can be redone.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      auto again = TGvarGlyphRecord::Of(gvar, it->Glyph);
      ASSERT_TRUE(again);
      redo.push_back(*again);
      auto restored = it->Restore(gvar);
      ASSERT_TRUE(restored) << restored.Error().Text();
      gvar = std::move(*restored);
    }
    EXPECT_EQ(gvar, original);
    // Redone in the order the edits were made, the table is the edited one byte for byte.
    for (auto it = redo.rbegin(); it != redo.rend(); ++it) {
      auto restored = it->Restore(gvar);
      ASSERT_TRUE(restored) << restored.Error().Text();
      gvar = std::move(*restored);
    }
    EXPECT_EQ(gvar, edited);
  }
}

TEST(GvarTable, DamagedBytesAreErrorsNeverCrashes) {
  const std::string dir = cvltest::TempDir("gvar-damaged");
  const std::string path = dir + "/fixture.ttf";
  std::string why;
  ASSERT_TRUE(cvltest::BuildVariableFixture(path, &why)) << why;
  auto font = LoadFont(path);
  ASSERT_TRUE(font);
  const TVarOutline outline = OutlineOf(*font->Table<TFTglyf>(), 2);
  std::mt19937 random(3);
  int errors = 0;
  // Every variation-related table is damaged in turn. Each one is put back at the end of its
  // rounds, so only one table is damaged at a time.
  for (const char* tag : {"gvar", "fvar", "avar", "cvar", "MVAR", "GSUB"}) {
    const TBytes original = font->RawTable(tag)->Data;
    for (int round = 0; round < 300; ++round) {
      TBytes damaged = original;
      // Every third round truncates the table to a random length from 0 to its full size. Every
      // round then overwrites one to four random bytes.
      if (round % 3 == 0) damaged.resize(random() % (damaged.size() + 1));
      for (int k = 0; k < 1 + round % 4 && !damaged.empty(); ++k) damaged[random() % damaged.size()] = uint8_t(random());
      font->RawTable(tag)->Data = damaged;
      // A failure must come with non-empty error text. Anything that parses must then survive a
      // location lookup and instancing every glyph.
      auto vars = TFontVariations::Of(*font);
      if (!vars) {
        ++errors;
        EXPECT_FALSE(vars.Error().Text().empty());
        continue;
      }
      auto location = vars->LocationOf(std::vector<TAxisValue>{{"wght", 700}, {"wdth", 90}});
      if (!location) continue;
      TVarInstancer at(*vars, *location);
      for (uint16_t g = 0; g < font->GlyphCount(); ++g) {
        auto outlineAt = at.Outline(*font->Table<TFTglyf>(), nullptr, g);
        if (!outlineAt) ++errors;
      }
      // Whole-font instancing is slower, so it runs only every tenth round and every GSUB round.
      // It runs on a freshly loaded font so that it does not work on the font this loop keeps
      // using.
      if (round % 10 == 0 || std::string(tag) == "GSUB") {
        // The whole instance, on a fresh copy of the font.
        auto fresh = LoadFont(path);
        ASSERT_TRUE(fresh);
        fresh->RawTable(tag)->Data = damaged;
        if (auto failure = InstantiateFont(*fresh, *vars, *location)) {
          EXPECT_FALSE(failure->Text().empty());
        }
      }
      if (std::string(tag) == "gvar") {
        // The damaged gvar goes straight to the edit and clear calls. Glyph 1 is A, and A's own
        // outline is used as both before and after.
        auto edited = GvarAfterOutlineEdit(damaged, 1, outline, outline, IdentityOrigins(outline.Points.size()));
        if (!edited) ++errors;
        auto cleared = GvarWithoutGlyphVariations(damaged, 1);
        if (!cleared) ++errors;
      }
    }
    font->RawTable(tag)->Data = original;
  }
  // Across all the rounds, at least one kind of damage must have been reported as an error rather
  // than passed over.
  EXPECT_GT(errors, 0);

  // Inter's HVAR, GDEF and GPOS damaged: read, asked for advances and pinned.
  const std::string inter = cvltest::SystemFont("Inter-roman.var.ttf");
  if (inter.empty()) return;
  auto real = LoadFont(inter);
  ASSERT_TRUE(real);
  // A single normalized coordinate, as Inter's roman file varies along one axis.
  const TVarLocation location = {0.6};
  for (int round = 0; round < 120; ++round) {
    TBytes hvar = real->RawTable("HVAR")->Data, gdef = real->RawTable("GDEF")->Data, gpos = real->RawTable("GPOS")->Data;
    TBytes& target = round % 3 == 0 ? hvar : round % 3 == 1 ? gdef : gpos;
    // Odd rounds also truncate the chosen table before bytes are overwritten.
    if (round % 2) target.resize(random() % (target.size() + 1));
    for (int k = 0; k < 3 && !target.empty(); ++k) target[random() % target.size()] = uint8_t(random());
    // Advance deltas are asked for every seventh glyph up to 3000 and thrown away. Only surviving
    // the damaged store matters here.
    if (auto table = THvarTable::Read(hvar)) {
      const std::vector<double> scalars = table->Store().RegionScalars(location);
      for (uint16_t g = 0; g < 3000; g += 7) (void)table->AdvanceDelta(g, scalars);
    }
    // The layout instancing result is discarded. The call only has to return without crashing on
    // damaged GPOS or GDEF.
    TLayoutInstanceNotes notes;
    (void)InstantiateLayoutTables(gpos, gdef, location, notes);
  }
}

// The edits: each glyph gets one, the instances of the edited font are compared with the
// instances of the original at every axis's ends and two named instances.
TEST(GvarEdit, InstancesShowEachEditAsMeant) {
  const std::string dir = cvltest::TempDir("gvar-edit");
  struct TFontCase {
    std::string Path;
    // moved, added, deleted, reversed, new contour, cleared, a composite losing a component
    std::vector<std::string> Glyphs;
    std::vector<std::string> Locations;
  };
  std::vector<TFontCase> fonts;
  std::string why;
  ASSERT_TRUE(cvltest::BuildVariableFixture(dir + "/fixture.ttf", &why)) << why;
  // Glyph roles in order: A moved, B added to, A loses a point, B reversed, B gets a contour, D
  // cleared, C loses a component. Locations cover both axes' ends and the default, the two named
  // instances, and a point that mixes both axes.
  fonts.push_back({dir + "/fixture.ttf",
                   {"A", "B", "A", "B", "B", "D", "C"},
                   {"{'wght': 100, 'wdth': 100}", "{'wght': 400, 'wdth': 100}", "{'wght': 900, 'wdth': 100}",
                    "{'wght': 400, 'wdth': 75}", "{'wght': 400, 'wdth': 125}", "{'wght': 700, 'wdth': 100}",
                    "{'wght': 300, 'wdth': 80}", "{'wght': 650, 'wdth': 120}"}});
  const std::string inter = cvltest::SystemFont("Inter-roman.var.ttf");
  if (!inter.empty())
    fonts.push_back({inter,
                     {"uni004F", "uni0045", "uni006E", "uni0065", "uni006F", "uni0061", "uni01C2"},
                     {"{'wght': 100}", "{'wght': 400}", "{'wght': 900}", "{'wght': 300}", "{'wght': 700}"}});
  for (size_t f = 0; f < fonts.size(); ++f) {
    const TFontCase& c = fonts[f];
    SCOPED_TRACE(c.Path);
    auto font = LoadFont(c.Path);
    ASSERT_TRUE(font);
    TFTglyf& glyf = *font->Table<TFTglyf>();
    // ids follow c.Glyphs, so each index below picks the glyph for one kind of edit.
    const std::vector<int> ids = GlyphIds(c.Path, c.Glyphs);
    ASSERT_EQ(ids.size(), 7u);
    TBytes gvar = font->RawTable("gvar")->Data;
    const TBytes original = gvar;
    std::vector<TGvarGlyphRecord> undo;
    // What python checks, per glyph: the kind of edit and its parameters.
    std::string edits;

    // The same glyph may take two edits (the fixture has few glyphs): each edit starts from
    // the glyph as the previous one left it, and python replays them in order.
    auto apply = [&](int g, const TVarOutline& before, TVarOutline after, const std::vector<TPointOrigin>& origins,
                     const std::string& description) {
      // Saves the undo record, rewrites gvar for the edit, and then puts the same outline into
      // glyf, so the saved font's default outline matches the variations.
      auto record = TGvarGlyphRecord::Of(gvar, uint16_t(g));
      ASSERT_TRUE(record);
      undo.push_back(*record);
      auto edited = GvarAfterOutlineEdit(gvar, uint16_t(g), before, after, origins);
      ASSERT_TRUE(edited) << edited.Error().Text();
      gvar = std::move(*edited);
      TGlyphArrays arrays = glyf.GetArrays(g + 1);
      std::vector<TGlyphPoint> points;
      std::vector<uint8_t> onCurve(after.Points.size(), 1);
      // Kept points take their old on-curve flag; added points default to on-curve.
      for (size_t i = 0; i < origins.size(); ++i)
        if (origins[i].Kind == TPointOrigin::Kept) onCurve[i] = arrays.Points[origins[i].OldPoint].OnCurve;
      for (size_t i = 0; i < after.Points.size(); ++i) points.push_back({onCurve[i], after.Points[i].X, after.Points[i].Y});
      // The glyph's instructions are carried over unchanged.
      glyf.SetArrays(g + 1, std::move(points), after.EndPoints, std::move(arrays.Instructions));
      // A Python tuple (gvar index, edit), replayed by the script in this order.
      edits += "(" + std::to_string(g) + ", " + description + "),";
    };

    // Moved: the first point of the first contour, by (7, -5), its deltas kept.
    {
      const int g = ids[0];
      TVarOutline before = OutlineOf(glyf, g + 1), after = before;
      after.Points[0].X += 7;
      after.Points[0].Y -= 5;
      apply(g, before, after, IdentityOrigins(before.Points.size()), "('move', 0, 7, -5)");
    }
    // Added: a point in the middle of the first segment between two on-curve points.
    {
      const int g = ids[1];
      TVarOutline before = OutlineOf(glyf, g + 1);
      const TGlyphSimpleData& s = glyf.Simple(g + 1);
      size_t at = 0;
      // Finds the first point that is on-curve, is followed by an on-curve point, and is not a
      // contour end, so that both points belong to the same contour.
      while (at + 1 < s.Points.size() &&
             !(s.Points[at].OnCurve && s.Points[at + 1].OnCurve &&
               std::find(s.EndPoints.begin(), s.EndPoints.end(), at) == s.EndPoints.end()))
        ++at;
      ASSERT_LT(at + 1, s.Points.size());
      TVarOutline after = before;
      // Inserted at at + 1 as the midpoint. The script's 'add' case computes the same midpoint
      // from the instanced original.
      after.Points.insert(after.Points.begin() + long(at) + 1,
                          {(before.Points[at].X + before.Points[at + 1].X) / 2,
                           (before.Points[at].Y + before.Points[at + 1].Y) / 2});
      // Every contour end at or after at moves up by one. at itself is never an end, given the
      // search above.
      for (uint16_t& e : after.EndPoints)
        if (e >= at) ++e;
      std::vector<TPointOrigin> origins;
      // Points 0 to at keep their index. The new point is interpolated, and later old points keep
      // their old index while sitting one place further on.
      for (size_t i = 0; i <= at; ++i) origins.push_back(TPointOrigin::From(uint32_t(i)));
      origins.push_back(TPointOrigin::NewInterpolated());
      for (size_t i = at + 1; i < before.Points.size(); ++i) origins.push_back(TPointOrigin::From(uint32_t(i)));
      apply(g, before, after, origins, "('add', " + std::to_string(at) + ")");
    }
    // Deleted: the first control point.
    {
      const int g = ids[2];
      TVarOutline before = OutlineOf(glyf, g + 1);
      const TGlyphSimpleData& s = glyf.Simple(g + 1);
      // The first off-curve point. A glyph with none fails the assert below.
      size_t at = 0;
      while (at < s.Points.size() && s.Points[at].OnCurve) ++at;
      ASSERT_LT(at, s.Points.size());
      TVarOutline after = before;
      after.Points.erase(after.Points.begin() + long(at));
      for (uint16_t& e : after.EndPoints)
        if (e >= at) --e;
      const uint32_t deleted[] = {uint32_t(at)};
      apply(g, before, after, OriginsAfterDeleting(before.Points.size(), deleted),
            "('delete', " + std::to_string(at) + ")");
    }
    // Reversed: the first contour's points in the opposite order.
    {
      const int g = ids[3];
      TVarOutline before = OutlineOf(glyf, g + 1), after = before;
      // Point i takes old point end - i, so point 0 and the contour end swap places.
      const size_t end = before.EndPoints[0];
      for (size_t i = 0; i <= end; ++i) after.Points[i] = before.Points[end - i];
      const std::pair<uint32_t, uint32_t> contours[] = {{0u, uint32_t(end)}};
      apply(g, before, after, OriginsAfterReversing(before.Points.size(), contours, false),
            "('reverse', " + std::to_string(end) + ")");
    }
    // A new contour: a small square with no deltas.
    {
      const int g = ids[4];
      TVarOutline before = OutlineOf(glyf, g + 1), after = before;
      // Four new points with no deltas; the script expects them at the same place at every
      // location.
      for (TVarPoint p : {TVarPoint{100, 100}, TVarPoint{100, 160}, TVarPoint{160, 160}, TVarPoint{160, 100}})
        after.Points.push_back(p);
      after.EndPoints.push_back(uint16_t(after.Points.size() - 1));
      apply(g, before, after, OriginsAfterAppending(before.Points.size(), 4),
            "('contour', [(100, 100), (100, 160), (160, 160), (160, 100)])");
    }
    // A composite's first component deleted: the others keep their varied offsets.
    {
      // A composite's varied points are its component offsets, one per component, so deleting the
      // first component deletes point 0 of that outline.
      const int g = ids[6];
      ASSERT_EQ(glyf.GlyphKind(g + 1), TGlyphKind::Composite);
      std::vector<std::pair<int16_t, int16_t>> offsets;
      for (const TGlyphComponent& k : glyf.Components(g + 1)) offsets.emplace_back(k.DX, k.DY);
      ASSERT_GE(offsets.size(), 2u);
      const TVarOutline before = VarOutlineOfComponents(offsets);
      offsets.erase(offsets.begin());
      const TVarOutline after = VarOutlineOfComponents(offsets);
      const uint32_t deleted[] = {0};
      auto record = TGvarGlyphRecord::Of(gvar, uint16_t(g));
      ASSERT_TRUE(record);
      undo.push_back(*record);
      auto edited = GvarAfterOutlineEdit(gvar, uint16_t(g), before, after, OriginsAfterDeleting(before.Points.size(), deleted));
      ASSERT_TRUE(edited) << edited.Error().Text();
      gvar = std::move(*edited);
      // glyf loses the matching component, so the saved font agrees with the edited gvar.
      ASSERT_TRUE(glyf.DeleteComponent(g + 1, 1));
      edits += "(" + std::to_string(g) + ", ('delete', 0)),";
    }
    // Cleared: the glyph's variations dropped.
    {
      // Only gvar changes here, so the script expects this glyph's default outline at every
      // location.
      const int g = ids[5];
      auto record = TGvarGlyphRecord::Of(gvar, uint16_t(g));
      ASSERT_TRUE(record);
      undo.push_back(*record);
      auto cleared = GvarWithoutGlyphVariations(gvar, uint16_t(g));
      ASSERT_TRUE(cleared);
      gvar = std::move(*cleared);
      edits += "(" + std::to_string(g) + ", ('cleared',)),";
    }

    // The edited font, with the new gvar and the edited glyf, is written for the script to
    // compare.
    font->RawTable("gvar")->Data = gvar;
    const std::string edited = dir + "/edited" + std::to_string(f) + ".ttf";
    cvltest::WriteFileBytes(edited, font->BuildFileImage());
    std::string locations;
    for (const std::string& l : c.Locations) locations += l + ",";
    // The script uses load, reference, own_points and close from OracleHelpers. Edited glyphs may
    // differ by 1 unit from the expected outline, and all others must match exactly. Unedited
    // glyphs must also keep their advances.
    const std::string script = std::string(cvltest::OracleHelpers()) + "ORIGINAL = '" + c.Path + "'\nEDITED = '" +
                               edited + "'\nEDITS = [" + edits + "]\nLOCATIONS = [" + locations + "]\n" + R"PY(
import os, tempfile
from fontTools import subset

# Every glyph byte of the table splice is checked elsewhere; here the edited glyphs, the
# glyphs their composites use and a stretch of others are instanced, glyph indices kept.
def reduced(path, gids):
    f = load(path)
    options = subset.Options()
    options.retain_gids = True
    options.notdef_outline = True
    options.glyph_names = True
    options.layout_features = []
    s = subset.Subsetter(options)
    s.populate(gids=gids)
    s.subset(f)
    out = os.path.join(tempfile.mkdtemp(), 'reduced.ttf')
    f.save(out)
    return out

bad = []
order = TTFont(ORIGINAL).getGlyphOrder()
default = TTFont(ORIGINAL)['glyf']
keep = sorted(set(range(min(60, len(order)))) | {gid for gid, _ in EDITS})
ORIGINAL_R = reduced(ORIGINAL, keep)
EDITED_R = reduced(EDITED, keep)
for loc in LOCATIONS:
    ref = reference(ORIGINAL_R, loc)
    ours = reference(EDITED_R, loc)
    expected = {}
    for gid in keep:
        expected[order[gid]] = list(own_points(ref['glyf'], order[gid])[1])
    for gid, edit in EDITS:
        name = order[gid]
        pts = expected[name]
        if edit[0] == 'move':
            i = edit[1]; pts[i] = (pts[i][0] + edit[2], pts[i][1] + edit[3])
        elif edit[0] == 'add':
            i = edit[1]; pts.insert(i + 1, ((pts[i][0] + pts[i + 1][0]) / 2, (pts[i][1] + pts[i + 1][1]) / 2))
        elif edit[0] == 'delete':
            del pts[edit[1]]
        elif edit[0] == 'reverse':
            pts[:edit[1] + 1] = pts[edit[1]::-1]
        elif edit[0] == 'contour':
            pts.extend(edit[1])
        elif edit[0] == 'cleared':
            pts[:] = own_points(default, name)[1]
    edited = {gid for gid, _ in EDITS}
    for gid, name in enumerate(order):
        if gid not in keep: continue
        got = own_points(ours['glyf'], name)[1]
        want = expected[name]
        tol = 1 if gid in edited else 0
        if not close(got, want, tol):
            bad.append('%s %s: %s != %s' % (loc, name, got[:8], want[:8]))
        # Advances stay; left side bearings follow the boxes, which composites placing an
        # edited glyph change.
        if gid not in edited and ours['hmtx'][name][0] != ref['hmtx'][name][0]:
            bad.append('%s %s: advance %s != %s' % (loc, name, ours['hmtx'][name], ref['hmtx'][name]))
print(len(bad), 'differences')
for b in bad[:25]: print(b)
raise SystemExit(1 if bad else 0)
)PY";
    std::string output;
    EXPECT_EQ(cvltest::RunPython(script, &output), 0) << output;

    // Undone in reverse order, the table is the original byte for byte.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
      auto restored = it->Restore(gvar);
      ASSERT_TRUE(restored);
      gvar = std::move(*restored);
    }
    EXPECT_EQ(gvar, original);
  }
}

TEST(GvarEdit, AnEditThatKeepsEveryDeltaLeavesTheTableAsItWas) {
  const std::string dir = cvltest::TempDir("gvar-keep");
  ASSERT_TRUE(cvltest::BuildVariableFixture(dir + "/fixture.ttf"));
  auto font = LoadFont(dir + "/fixture.ttf");
  ASSERT_TRUE(font);
  const TBytes gvar = font->RawTable("gvar")->Data;
  // gvar indices 1 and 2 are A and B. Both have tuples that leave point 1 unlisted.
  for (int g : {1, 2}) {
    const TVarOutline before = OutlineOf(*font->Table<TFTglyf>(), g + 1);
    // Unchanged, and every point moved by the same amount (the inferred deltas stay).
    TVarOutline shifted = before;
    // A uniform shift changes no ratio the interpolation uses, so every inferred delta stays the
    // same. The table must come back byte for byte.
    for (TVarPoint& p : shifted.Points) p = {p.X + 11, p.Y - 4};
    for (const TVarOutline* after : std::vector<const TVarOutline*>{&before, &shifted}) {
      auto edited = GvarAfterOutlineEdit(gvar, uint16_t(g), before, *after, IdentityOrigins(before.Points.size()));
      ASSERT_TRUE(edited) << edited.Error().Text();
      EXPECT_EQ(*edited, gvar);
    }
    // A point of a sparse tuple's inferred stretch moved: the glyph's data is rewritten.
    TVarOutline moved = before;
    // Point 1 is unlisted in A's W0 tuple and in B's W1 tuple. Moving it changes what would be
    // inferred there, so the glyph's data must be rewritten.
    moved.Points[1].X += 40;
    auto edited = GvarAfterOutlineEdit(gvar, uint16_t(g), before, moved, IdentityOrigins(before.Points.size()));
    ASSERT_TRUE(edited);
    EXPECT_NE(*edited, gvar);
  }
  // Refusals: origins that do not fit the outlines.
  const TVarOutline before = OutlineOf(*font->Table<TFTglyf>(), 2);
  std::vector<TPointOrigin> tooFar = IdentityOrigins(before.Points.size());
  // 999 is past the ten points of glyph A.
  tooFar[0] = TPointOrigin::From(999);
  EXPECT_FALSE(GvarAfterOutlineEdit(gvar, 1, before, before, tooFar));
  // Three origins for a ten-point outline do not fit, and the fixture has only five glyphs, so
  // gvar index 99 is out of range.
  EXPECT_FALSE(GvarAfterOutlineEdit(gvar, 1, before, before, IdentityOrigins(3)));
  EXPECT_FALSE(GvarAfterOutlineEdit(gvar, 99, before, before, IdentityOrigins(before.Points.size())));
}

// The calls the document makes on a font: each edit updates the font's gvar and hands back
// the record its undo step keeps; undo and redo give the table back byte for byte; a font
// without gvar is left alone.
TEST(GvarEdit, FontLevelCallsUndoAndRedoByteForByte) {
  const std::string dir = cvltest::TempDir("gvar-font");
  ASSERT_TRUE(cvltest::BuildVariableFixture(dir + "/fixture.ttf"));
  auto font = LoadFont(dir + "/fixture.ttf");
  ASSERT_TRUE(font);
  const TBytes original = font->RawTable("gvar")->Data;
  std::vector<TGvarGlyphRecord> undo;

  // Glyph A (number 2) gets a point between its first two; glyph C (number 4, composite)
  // loses its variations; glyph B (number 3) gets a new contour.
  const TVarOutline before = GlyphVarOutline(*font, 2);
  ASSERT_EQ(before.Points.size(), 10u);
  TVarOutline after = before;
  // (300, 0) is the midpoint of A's first two points, (100, 0) and (500, 0). Both contour ends
  // follow the insertion, so both shift: 5 becomes 6 and 9 becomes 10.
  after.Points.insert(after.Points.begin() + 1, {300, 0});
  for (uint16_t& e : after.EndPoints) ++e;
  // An error means the edit failed; an empty inner value means there were no variations to follow,
  // as the static font shows below.
  auto record = GvarFollowOutlineEdit(*font, 2, before, after,
                                      OriginsAfterInserting(before.Points.size(), 1, TPointOrigin::Interpolated));
  ASSERT_TRUE(record) << record.Error().Text();
  ASSERT_TRUE(*record);
  undo.push_back(**record);
  // C places two components, so its varied outline has two points.
  EXPECT_EQ(GlyphVarOutline(*font, 4).Points.size(), 2u);
  record = GvarDropGlyphVariations(*font, 4);
  ASSERT_TRUE(record && *record);
  undo.push_back(**record);
  TVarOutline b = GlyphVarOutline(*font, 3), b2 = b;
  b2.Points.push_back({10, 10});
  b2.Points.push_back({10, 20});
  b2.Points.push_back({20, 20});
  b2.EndPoints.push_back(uint16_t(b2.Points.size() - 1));
  record = GvarFollowOutlineEdit(*font, 3, b, b2, OriginsAfterAppending(b.Points.size(), 3));
  ASSERT_TRUE(record && *record);
  undo.push_back(**record);
  const TBytes edited = font->RawTable("gvar")->Data;
  auto table = TGvarTable::Read(edited);
  ASSERT_TRUE(table);
  // Glyph number 4 is gvar index 3, and its variations were dropped.
  EXPECT_TRUE(table->GlyphData(3).empty());
  // A now has 11 points, and its rewritten tuples must decode at that count.
  auto tuples = table->GlyphVariations(1, 11);
  ASSERT_TRUE(tuples) << tuples.Error().Text();

  std::vector<TGvarGlyphRecord> redo;
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
    // Each restore hands back the record of the state it replaced, so the edit can be redone.
    auto back = RestoreGlyphVariations(*font, *it);
    ASSERT_TRUE(back && *back);
    redo.push_back(**back);
  }
  EXPECT_EQ(font->RawTable("gvar")->Data, original);
  for (auto it = redo.rbegin(); it != redo.rend(); ++it) ASSERT_TRUE(RestoreGlyphVariations(*font, *it));
  EXPECT_EQ(font->RawTable("gvar")->Data, edited);

  // A static font: nothing to follow.
  ASSERT_EQ(cvltest::RunCommand(std::string(CVLTOOL_PATH) + " instance " + dir + "/fixture.ttf " + dir + "/static.ttf"), 0);
  auto statik = LoadFont(dir + "/static.ttf");
  ASSERT_TRUE(statik);
  const TVarOutline s = GlyphVarOutline(*statik, 2);
  auto none = GvarFollowOutlineEdit(*statik, 2, s, s, IdentityOrigins(s.Points.size()));
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}
