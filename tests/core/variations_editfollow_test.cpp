// The glyph editor's operations on variable fonts: each one updates the glyph's variations as
// it is meant (moved points keep their deltas, added points take the interpolated ones,
// deleted points and contours lose theirs, reversed contours reorder them, pasted contours
// take none, a cleared glyph loses them all), fontTools' instancer agrees at several
// locations, and undo and redo give gvar back byte for byte. A gvar that cannot be read is
// reported when the font opens and never touched by an edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/prompter.h"
#include "font/font.h"
#include "font/glyphclipboard.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "geometry/contourblock.h"
#include "geometry/glyphoperations.h"
#include "testsupport.h"
#include "variations/gvartable.h"
#include "variations_fixture.h"
#include "variations_oracle.h"

using namespace cvl;

namespace {

std::unique_ptr<TFTfont> Load(const std::string& path, TLoadResult* result = nullptr) {
  static TRecordingPrompter prompter;
  auto font = std::make_unique<TFTfont>();
  font->Prompter = &prompter;
  TLoadResult r = font->LoadFromFile(path);
  const bool ok = bool(r);
  if (result) *result = std::move(r);
  if (!ok) return nullptr;
  return font;
}

std::vector<int> GlyphIds(const std::string& font, const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& n : names) list += "'" + n + "',";
  std::string out;
  if (cvltest::RunPython("from fontTools.ttLib import TTFont\nf = TTFont('" + font +
                             "')\nprint(' '.join(str(f.getGlyphID(n)) for n in [" + list + "]))\n",
                         &out) != 0)
    return {};
  std::istringstream in(out);
  std::vector<int> ids;
  for (int id; in >> id;) ids.push_back(id);
  return ids;
}

const TBytes& Gvar(const TFTfont& font) { return font.RawTable("gvar")->Data; }

// The editor's steps on one font, in order, with what each defines for the instances.
class TEditSession {
public:
  explicit TEditSession(TFTfont& font) : FFont(font) {}

  TGlyphEditModel& Model(int gid) {
    auto& m = FModels[gid];
    if (!m) {
      m = std::make_unique<TGlyphEditModel>(FFont, gid + 1);
      m->OnVariationsNote = [this](TVariationsNote note, const std::string&) { Notes.push_back(note); };
    }
    return *m;
  }
  // One editor step was made on glyph gid (nullptr: a step of the font's own engine).
  void Made(int gid, bool fontStep, const std::string& edit) {
    FSteps.push_back({gid, fontStep});
    Edits += "(" + std::to_string(gid) + ", " + edit + "),";
  }
  void UndoAll() {
    for (auto it = FSteps.rbegin(); it != FSteps.rend(); ++it)
      ASSERT_TRUE(it->FontStep ? FFont.UndoEngine->Undo() : Model(it->Gid).Undo());
  }
  void RedoAll() {
    for (const TStepMade& s : FSteps) ASSERT_TRUE(s.FontStep ? FFont.UndoEngine->Redo() : Model(s.Gid).Redo());
  }

  std::string Edits;
  std::vector<TVariationsNote> Notes;

private:
  struct TStepMade {
    int Gid;
    bool FontStep;
  };
  TFTfont& FFont;
  std::map<int, std::unique_ptr<TGlyphEditModel>> FModels;
  std::vector<TStepMade> FSteps;
};

// The first point (from 0) of glyph n followed by an on-curve point of the same contour,
// itself on-curve; the first off-curve point that is neither first nor last of its contour.
size_t FirstOnCurvePair(const TGlyphSimpleData& s) {
  for (size_t at = 0; at + 1 < s.Points.size(); ++at)
    if (s.Points[at].OnCurve && s.Points[at + 1].OnCurve &&
        std::find(s.EndPoints.begin(), s.EndPoints.end(), at) == s.EndPoints.end())
      return at;
  return s.Points.size();
}
size_t FirstInnerOffCurve(const TGlyphSimpleData& s) {
  size_t first = 0;
  for (uint16_t end : s.EndPoints) {
    for (size_t i = first + 1; i < end; ++i)
      if (!s.Points[i].OnCurve) return i;
    first = end + 1u;
  }
  return s.Points.size();
}

std::string Locations(const std::vector<std::string>& locations) {
  std::string out;
  for (const std::string& l : locations) out += l + ",";
  return out;
}

}  // namespace

TEST(GlyphEditVariations, EditorStepsKeepInstancesAsDefinedAndUndoByteForByte) {
  const std::string dir = cvltest::TempDir("gvar-editor");
  struct TFontCase {
    std::string Path;
    // moved, added, deleted, reversed, pasted into, contour deleted, cleared
    std::vector<std::string> Glyphs;
    std::vector<std::string> Locations;
  };
  std::vector<TFontCase> fonts;
  std::string why;
  ASSERT_TRUE(cvltest::BuildVariableFixture(dir + "/fixture.ttf", &why)) << why;
  fonts.push_back({dir + "/fixture.ttf",
                   {"A", "B", "A", "B", "B", "A", "C"},
                   {"{'wght': 100, 'wdth': 100}", "{'wght': 900, 'wdth': 100}", "{'wght': 400, 'wdth': 75}",
                    "{'wght': 400, 'wdth': 125}", "{'wght': 700, 'wdth': 100}", "{'wght': 300, 'wdth': 80}"}});
  const std::string inter = cvltest::SystemFont("Inter-roman.var.ttf");
  ASSERT_FALSE(inter.empty());
  fonts.push_back({inter,
                   {"uni004F", "uni0045", "uni006E", "uni0065", "uni006F", "uni0041", "uni0061"},
                   {"{'wght': 100}", "{'wght': 400}", "{'wght': 900}", "{'wght': 300}", "{'wght': 700}"}});

  for (size_t f = 0; f < fonts.size(); ++f) {
    const TFontCase& c = fonts[f];
    SCOPED_TRACE(c.Path);
    auto font = Load(c.Path);
    ASSERT_TRUE(font);
    TFTglyf& glyf = *font->Table<TFTglyf>();
    const std::vector<int> ids = GlyphIds(c.Path, c.Glyphs);
    ASSERT_EQ(ids.size(), 7u);
    const TBytes original = Gvar(*font);
    TEditSession session(*font);

    // Moved: the first point by (7, -5) (the model's dy counts downward); gvar stays as it was.
    {
      TGlyphEditModel& m = session.Model(ids[0]);
      m.SetContourMode(false);
      m.SelectedPoints.Assign({1});
      m.MovePoints(7, 5);
      EXPECT_EQ(Gvar(*font), original);
      session.Made(ids[0], false, "('move', 0, 7, -5)");
    }
    // Added: the midpoint after the first point followed by an on-curve point.
    {
      TGlyphEditModel& m = session.Model(ids[1]);
      const size_t at = FirstOnCurvePair(m.Glyph());
      ASSERT_LT(at, m.Glyph().Points.size());
      m.SetContourMode(false);
      m.SelectedPoints.Assign({uint16_t(at + 1)});
      m.AddPoints();
      session.Made(ids[1], false, "('add', " + std::to_string(at) + ")");
    }
    // Deleted: an off-curve point inside a contour.
    {
      TGlyphEditModel& m = session.Model(ids[2]);
      const size_t at = FirstInnerOffCurve(m.Glyph());
      ASSERT_LT(at, m.Glyph().Points.size());
      const int steps = m.Engine().StepCount();
      m.SetContourMode(false);
      m.SelectedPoints.Assign({uint16_t(at + 1)});
      m.DeletePoints();
      ASSERT_EQ(m.Engine().StepCount(), steps + 1);
      session.Made(ids[2], false, "('delete', " + std::to_string(at) + ")");
    }
    // Reversed: the first contour.
    {
      TGlyphEditModel& m = session.Model(ids[3]);
      m.SetContourMode(true);
      m.SelectedContours.Assign({1});
      const size_t end = m.Glyph().EndPoints[0];
      m.ChangeDirection();
      session.Made(ids[3], false, "('reverse', " + std::to_string(end) + ")");
    }
    // Pasted: a square, which takes no deltas; the editor hears that it does not vary.
    {
      TGlyphEditModel& m = session.Model(ids[4]);
      TContourBlock block;
      block.UnitsPerEm = font->Table<TFThead>()->unitsPerEm;
      block.Contours.push_back({{1, 100, 100}, {1, 100, 160}, {1, 160, 160}, {1, 160, 100}});
      session.Notes.clear();
      const TPasteResult pasted = m.PasteContours(WriteContourBlock(block));
      ASSERT_EQ(pasted.Error, TContourBlockError::None);
      ASSERT_EQ(pasted.Added.size(), 1u);
      EXPECT_EQ(session.Notes, std::vector<TVariationsNote>{TVariationsNote::NewContoursDoNotVary});
      session.Made(ids[4], false, "('contour', [(100, 100), (100, 160), (160, 160), (160, 100)])");
    }
    // Contour deleted: the second contour with its deltas.
    {
      TGlyphEditModel& m = session.Model(ids[5]);
      ASSERT_GE(m.ContourCount(), 2);
      auto [first, last] = m.ContourPoints(2);
      m.SetContourMode(true);
      m.SelectedContours.Assign({2});
      m.DeleteContours();
      session.Made(ids[5], false, "('delcontour', " + std::to_string(first - 1) + ", " + std::to_string(last - 1) + ")");
    }
    // Cleared in the font window: the glyph and its variations go, in one step of the font.
    {
      glyf.SelectAll(false);
      glyf.SetSelection({ids[6] + 1});
      ASSERT_TRUE(font->ClearGlyphs());
      session.Made(ids[6], true, "('emptied',)");
    }
    const TBytes edited = Gvar(*font);
    EXPECT_NE(edited, original);
    EXPECT_TRUE(session.Notes.empty() ||
                std::count(session.Notes.begin(), session.Notes.end(), TVariationsNote::NotFollowed) == 0);

    const std::string path = dir + "/edited" + std::to_string(f) + ".ttf";
    cvltest::WriteFileBytes(path, font->BuildFileImage());
    const std::string script = std::string(cvltest::OracleHelpers()) + "ORIGINAL = '" + c.Path + "'\nEDITED = '" +
                               path + "'\nEDITS = [" + session.Edits + "]\nLOCATIONS = [" + Locations(c.Locations) +
                               "]\n" + cvltest::EditReplayCheck();
    std::string output;
    EXPECT_EQ(cvltest::RunPython(script, &output), 0) << output;

    // Every step undone: the original table byte for byte; redone: the edited one.
    session.UndoAll();
    EXPECT_EQ(Gvar(*font), original);
    session.RedoAll();
    EXPECT_EQ(Gvar(*font), edited);
    session.UndoAll();
    EXPECT_EQ(Gvar(*font), original);
  }
}

TEST(GlyphEditVariations, PastingGlyphsDropsTheTargetsVariationsUntilUndone) {
  const std::string dir = cvltest::TempDir("gvar-pasteglyphs");
  std::string why;
  ASSERT_TRUE(cvltest::BuildVariableFixture(dir + "/fixture.ttf", &why)) << why;
  auto font = Load(dir + "/fixture.ttf");
  ASSERT_TRUE(font);
  TFTglyf& glyf = *font->Table<TFTglyf>();
  const TBytes original = Gvar(*font);
  // B (glyph index 2) copied over A (index 1).
  glyf.SelectAll(false);
  glyf.SetSelection({3});
  const TBytes block = BuildGlyphSelectionBlock(*font);
  glyf.SelectAll(false);
  glyf.SetSelection({2});
  ASSERT_TRUE(PasteGlyphSelectionBlock(*font, block, nullptr));
  auto table = TGvarTable::Read(Gvar(*font));
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->GlyphData(1).empty());
  EXPECT_FALSE(table->GlyphData(2).empty());
  const TBytes pasted = Gvar(*font);
  ASSERT_TRUE(font->UndoEngine->Undo());
  EXPECT_EQ(Gvar(*font), original);
  ASSERT_TRUE(font->UndoEngine->Redo());
  EXPECT_EQ(Gvar(*font), pasted);
}

TEST(GlyphEditVariations, CvltoolPointDeletionOnInterKeepsTheInstancerWorking) {
  const std::string inter = cvltest::SystemFont("Inter-roman.var.ttf");
  ASSERT_FALSE(inter.empty());
  const std::string dir = cvltest::TempDir("gvar-cvltool");
  const std::string out = dir + "/deleted.ttf";
  std::string output;
  ASSERT_EQ(cvltest::RunCommand(std::string("'") + CVLTOOL_PATH + "' points '" + inter + "' '" + out +
                                    "' --glyph uni0061 --points 3 --delete 2>&1",
                                &output),
            0)
      << output;
  EXPECT_EQ(output.find("gvar"), std::string::npos) << output;
  const std::vector<int> ids = GlyphIds(inter, {"uni0061"});
  ASSERT_EQ(ids.size(), 1u);
  const std::string script = std::string(cvltest::OracleHelpers()) + "ORIGINAL = '" + inter + "'\nEDITED = '" + out +
                             "'\nEDITS = [(" + std::to_string(ids[0]) + ", ('delete', 2)),]\nLOCATIONS = [" +
                             Locations({"{'wght': 100}", "{'wght': 400}", "{'wght': 650}", "{'wght': 900}"}) + "]\n" +
                             cvltest::EditReplayCheck();
  EXPECT_EQ(cvltest::RunPython(script, &output), 0) << output;
}

TEST(GlyphEditVariations, UnreadableGvarIsReportedAndNeverTouched) {
  const std::string dir = cvltest::TempDir("gvar-damaged");
  std::string why;
  ASSERT_TRUE(cvltest::BuildVariableFixture(dir + "/fixture.ttf", &why)) << why;
  // Two copies with a gvar kept as raw bytes: one whose glyph count is no longer the font's,
  // one whose last offset points past the end of the table.
  const std::string script = "import struct\n"
                             "from fontTools.ttLib import TTFont\n"
                             "from fontTools.ttLib.tables.DefaultTable import DefaultTable\n"
                             "raw = TTFont('" + dir + "/fixture.ttf').getTableData('gvar')\n"
                             "count = bytearray(raw); count[12:14] = struct.pack('>H', 3)\n"
                             "past = bytearray(raw); n = struct.unpack('>H', raw[12:14])[0]\n"
                             "if struct.unpack('>H', raw[14:16])[0] & 1:\n"
                             "    past[20 + 4 * n:24 + 4 * n] = struct.pack('>I', 0x7FFFFF)\n"
                             "else:\n"
                             "    past[20 + 2 * n:22 + 2 * n] = struct.pack('>H', 0xFFF0)\n"
                             "for name, data in (('count', count), ('offsets', past)):\n"
                             "    f = TTFont('" + dir + "/fixture.ttf')\n"
                             "    t = DefaultTable('gvar'); t.data = bytes(data); f['gvar'] = t\n"
                             "    f.save('" + dir + "/' + name + '.ttf')\n";
  ASSERT_EQ(cvltest::RunPython(script, &why), 0) << why;
  for (const char* name : {"count", "offsets"}) {
    SCOPED_TRACE(name);
    TLoadResult result;
    auto font = Load(dir + "/" + name + ".ttf", &result);
    ASSERT_TRUE(font);
    ASSERT_EQ(std::count_if(result.Warnings.begin(), result.Warnings.end(),
                            [](const TLoadWarning& w) { return w.Table == "gvar"; }),
              1);
    const TBytes before = Gvar(*font);
    TGlyphEditModel m(*font, 2);
    std::vector<std::string> told;
    m.OnVariationsNote = [&](TVariationsNote note, const std::string& detail) {
      EXPECT_EQ(note, TVariationsNote::NotFollowed);
      told.push_back(detail);
    };
    const int points = m.PointCount();
    m.SetContourMode(false);
    m.SelectedPoints.Assign({3});
    m.DeletePoints();
    m.SelectedPoints.Assign({1});
    m.AddPoints();
    // Both edits made, the user told once, the table as it was.
    EXPECT_EQ(m.PointCount(), points);
    EXPECT_EQ(m.Engine().StepCount(), 2);
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(Gvar(*font), before);
    ASSERT_TRUE(m.Undo());
    ASSERT_TRUE(m.Undo());
    EXPECT_EQ(Gvar(*font), before);
  }
}

TEST(GlyphEditVariations, CvltoolInfoListsAxesAndNamedInstances) {
  const std::string dir = cvltest::TempDir("gvar-info");
  std::string why;
  ASSERT_TRUE(cvltest::BuildVariableFixture(dir + "/fixture.ttf", &why)) << why;
  std::string out;
  ASSERT_EQ(cvltest::RunCommand(std::string("'") + CVLTOOL_PATH + "' info '" + dir + "/fixture.ttf'", &out), 0) << out;
  EXPECT_NE(out.find("Variation axes: 2\n"
                     "  Tag     Minimum    Default    Maximum  Name\n"
                     "  wght        100        400        900  Weight\n"
                     "  wdth         75        100        125  Width\n"
                     "Named instances: 2\n"
                     "  Bold: wght=700 wdth=100\n"
                     "  Condensed Light: wght=300 wdth=80\n"),
            std::string::npos)
      << out;

  // Inter: every axis and instance as fontTools reads them.
  const std::string inter = cvltest::SystemFont("Inter-roman.var.ttf");
  ASSERT_FALSE(inter.empty());
  ASSERT_EQ(cvltest::RunCommand(std::string("'") + CVLTOOL_PATH + "' info '" + inter + "'", &out), 0) << out;
  std::string expected;
  ASSERT_EQ(cvltest::RunPython("from fontTools.ttLib import TTFont\n"
                               "f = TTFont('" + inter + "')\n"
                               "name = f['name']\n"
                               "fvar = f['fvar']\n"
                               "print('Named instances: %d' % len(fvar.instances))\n"
                               "for i in fvar.instances:\n"
                               "    print('  %s: %s' % (name.getDebugName(i.subfamilyNameID), ' '.join(\n"
                               "        '%s=%g' % (a.axisTag, i.coordinates[a.axisTag]) for a in fvar.axes)))\n",
                               &expected),
            0)
      << expected;
  EXPECT_NE(out.find(expected), std::string::npos) << out << "\nwanted:\n" << expected;
  EXPECT_NE(out.find("  wght        100        400        900  Weight\n"), std::string::npos) << out;
}
