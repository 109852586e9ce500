// cvltool contours / points: the editor's operations from the command line, checked against
// the same operations run in process, fontTools and FreeType.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>

#include "base/numeric.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "geometry/glyphoperations.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// Single quotes keep the tool path one shell word, even if it contains spaces.
std::string Tool() { return std::string("'") + CVLTOOL_PATH + "'"; }

// FreeType's unscaled view of one glyph: bearing, advance and outline box.
struct TFreeTypeGlyph {
  // Unscaled font units, as FreeTypeGlyph fills them.
  long BearingX = 0, Advance = 0;
  FT_BBox Box{};
};

// Opens a FreeType library and face for each call and loads the glyph by 0-based index with
// FT_LOAD_NO_SCALE, so the values are in font units. Returns false if any step fails. Once the
// library is open, the face and the library are released on every path.
bool FreeTypeGlyph(const std::string& path, int glyphIndex, TFreeTypeGlyph& out) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return false;
  FT_Face face;
  bool ok = FT_New_Face(lib, path.c_str(), 0, &face) == 0;
  if (ok) {
    ok = FT_Load_Glyph(face, static_cast<FT_UInt>(glyphIndex), FT_LOAD_NO_SCALE) == 0;
    if (ok) {
      out.BearingX = face->glyph->metrics.horiBearingX;
      out.Advance = face->glyph->metrics.horiAdvance;
      // The control box spans every outline point, off-curve ones included. Those are the points a
      // glyf bounding box covers.
      FT_Outline_Get_CBox(&face->glyph->outline, &out.Box);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return ok;
}

// fontTools' view: "xMin yMin xMax yMax lsb advance recalcMatches" and the coordinates.
std::string FontToolsGlyph(const std::string& path, const std::string& name) {
  // Prints three lines. The first holds the stored box, the lsb, the advance, and whether
  // recalcBounds agrees with the stored box. The second gives each point as x,y and the on-curve
  // bit of its flag. The third gives the contour end indices.
  std::string out;
  const int rc = cvltest::RunPython(R"(
from fontTools.ttLib import TTFont
f = TTFont(")" + path + R"(")
glyf = f["glyf"]
g = glyf[")" + name + R"("]
stored = (g.xMin, g.yMin, g.xMax, g.yMax)
g.recalcBounds(glyf)
aw, lsb = f["hmtx"][")" + name + R"("]
print(*stored, lsb, aw, stored == (g.xMin, g.yMin, g.xMax, g.yMax))
coords, ends, flags = g.getCoordinates(glyf)
print(" ".join("%d,%d,%d" % (x, y, fl & 1) for (x, y), fl in zip(coords, flags)))
print(" ".join(str(e) for e in ends))
)",
                                    &out);
  // A failed run returns text that cannot match, so the comparisons fail and show Python's output.
  return rc == 0 ? out : "python failed: " + out;
}

// The coordinates the in-process model leaves, rounded as the file stores them.
std::string ModelCoordinates(const TGlyphSimpleData& g) {
  // Writes the same two lines as the fontTools script. Each double coordinate is rounded with
  // Nearest, so it compares with the integers a saved file holds.
  std::ostringstream s;
  for (size_t i = 0; i < g.Points.size(); ++i)
    s << (i ? " " : "") << Nearest(g.Points[i].X) << "," << Nearest(g.Points[i].Y) << "," << int(g.Points[i].OnCurve);
  s << "\n";
  for (size_t i = 0; i < g.EndPoints.size(); ++i) s << (i ? " " : "") << g.EndPoints[i];
  return s.str();
}

// One command-line case paired with the in-process call that should produce the same glyph.
struct TCase {
  const char* name;
  std::string args;                          // after FONT OUT
  std::function<void(TGlyphEditModel&)> op;  // the same operation in process
};

}  // namespace

// Each case runs cvltool on DejaVu Sans into its own file and applies the same operation to a
// freshly loaded font in process. It then compares the points, box, bearing and advance with what
// fontTools and FreeType read from the tool's file.
TEST(CvltoolGlyphEdit, ContoursAndPointsMatchTheEditorFontToolsAndFreeType) {
  const std::string dejavu = cvltest::SystemFont("DejaVuSans.ttf");
  if (dejavu.empty()) GTEST_FAIL() << "fonts-dejavu-core missing";
  const std::string dir = cvltest::TempDir("cvltool_glyphedit");
  // Selects every contour; contour numbers start at 1.
  auto all = [](TGlyphEditModel& m) {
    std::vector<uint16_t> c;
    for (int i = 1; i <= m.ContourCount(); ++i) c.push_back(static_cast<uint16_t>(i));
    m.SelectedContours.Assign(c);
  };
  const double deg = std::numbers::pi / 180;
  // The tool's DY points up, as font units do, while the model's DY points down, as screen pixels
  // do. So "--move 37,-12" pairs with MoveContours(37, 12), and "--move 10,20" with MovePoints(10,
  // -20).
  const std::vector<TCase> cases = {
      {"move", "--glyph a --move 37,-12", [&](TGlyphEditModel& m) { all(m); m.MoveContours(37, 12); }},
      {"move one contour", "--glyph o --contours 2 --move -25,0",
       [&](TGlyphEditModel& m) { m.SelectedContours.Assign({2}); m.MoveContours(-25, 0); }},
      {"scale about", "--glyph a --scale 1.5,0.75 --about 100,0",
       [&](TGlyphEditModel& m) { all(m); m.StretchContours(1.5, 0.75, 100, 0); }},
      {"scale centre", "--glyph a --scale 0.5,0.5",
       [&](TGlyphEditModel& m) { all(m); m.ScaleContoursPercent(50, 50); }},
      {"rotate", "--glyph a --rotate 30", [&](TGlyphEditModel& m) { all(m); m.RotateContoursDegrees(30); }},
      {"rotate about", "--glyph a --rotate -90 --about 0,0",
       [&](TGlyphEditModel& m) { all(m); m.RotateContours(-90 * deg, 0, 0); }},
      {"skew", "--glyph a --skew 0.2,0.1", [&](TGlyphEditModel& m) { all(m); m.SkewContoursPage(0.2, 0.1); }},
      {"mirror", "--glyph a --mirror h", [&](TGlyphEditModel& m) { all(m); m.MirrorContours(true, false); }},
      {"resize", "--glyph a --resize 700,800", [&](TGlyphEditModel& m) { all(m); m.ResizeContours(700, 800); }},
      {"reverse", "--glyph o --contours 1 --reverse",
       [&](TGlyphEditModel& m) { m.SelectedContours.Assign({1}); m.ChangeDirection(); }},
      {"delete", "--glyph B --contours 1,3 --delete",
       [&](TGlyphEditModel& m) { m.SelectedContours.Assign({1, 3}); m.DeleteContours(); }},
      {"points move", "--glyph a --points 1,5-6 --move 10,20",
       [&](TGlyphEditModel& m) { m.SelectedPoints.Assign({1, 5, 6}); m.MovePoints(10, -20); }},
      {"points off", "--glyph a --points 2,3 --off",
       [&](TGlyphEditModel& m) { m.SelectedPoints.Assign({2, 3}); m.SetOnCurve(false); }},
      {"points add", "--glyph a --points 1,4 --add",
       [&](TGlyphEditModel& m) { m.SelectedPoints.Assign({1, 4}); m.AddPoints(); }},
      {"points delete", "--glyph a --points 1-6 --delete",
       [&](TGlyphEditModel& m) { m.SelectedPoints.Assign({1, 2, 3, 4, 5, 6}); m.DeletePoints(); }},
  };
  int index = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases with --points use the points subcommand, and the model is switched out of contour mode
    // for them below.
    const bool points = c.args.find("--points") != std::string::npos;
    const std::string out = dir + "/case" + std::to_string(++index) + ".ttf";
    std::string msg;
    ASSERT_EQ(cvltest::RunCommand(Tool() + (points ? " points '" : " contours '") + dejavu + "' '" + out + "' " + c.args + " 2>&1", &msg), 0)
        << msg;
    // The same operation in process.
    TFTfont font;
    ASSERT_TRUE(font.LoadFromFile(dejavu));
    // Every args string starts with "--glyph ", which is eight characters, so the glyph name runs
    // from index 8 to the next space.
    const std::string name = c.args.substr(8, c.args.find(' ', 8) - 8);
    const int n = GlyphNumberOf(font, name);
    ASSERT_GT(n, 0);
    TGlyphEditModel m(font, n);
    if (points) m.SetContourMode(false);
    c.op(m);
    // The operation must be one undo step, no more and no fewer.
    ASSERT_EQ(m.Engine().StepCount(), 1);
    const TGlyphIntBox box = m.OutlineBox();

    const std::string ft = FontToolsGlyph(out, name);
    std::istringstream lines(ft);
    std::string first, coords, ends;
    std::getline(lines, first);
    std::getline(lines, coords);
    std::getline(lines, ends);
    int xMin, yMin, xMax, yMax, lsb, aw;
    std::string matches;
    std::istringstream(first) >> xMin >> yMin >> xMax >> yMax >> lsb >> aw >> matches;
    // fontTools recomputes the box from the saved points. "True" means the tool stored the box
    // those points give.
    EXPECT_EQ(matches, "True") << ft;
    EXPECT_EQ(coords + "\n" + ends, ModelCoordinates(m.Glyph())) << ft;
    EXPECT_EQ((TGlyphIntBox{xMin, yMin, xMax, yMax}), box) << ft;
    EXPECT_EQ(lsb, xMin) << "DejaVu's lsb equals xMin; an edit keeps it so";

    TFreeTypeGlyph g;
    // FreeType counts glyphs from 0 and the model from 1.
    ASSERT_TRUE(FreeTypeGlyph(out, n - 1, g));
    EXPECT_EQ(g.BearingX, xMin);
    EXPECT_EQ(g.Advance, aw);
    EXPECT_EQ(g.Box.xMin, xMin);
    EXPECT_EQ(g.Box.xMax, xMax);
    EXPECT_EQ(g.Box.yMin, yMin);
    EXPECT_EQ(g.Box.yMax, yMax);
  }
}

// Each bad command must exit non-zero with exactly one line of output, and that line must contain
// the expected text.
TEST(CvltoolGlyphEdit, BadArgumentsFailWithOneLine) {
  const std::string dejavu = cvltest::SystemFont("DejaVuSans.ttf");
  if (dejavu.empty()) GTEST_FAIL() << "fonts-dejavu-core missing";
  const std::string dir = cvltest::TempDir("cvltool_glyphedit_bad");
  const std::string head = Tool() + " contours '" + dejavu + "' '" + dir + "/x.ttf' ";
  const std::string pts = Tool() + " points '" + dejavu + "' '" + dir + "/x.ttf' ";
  struct TBad { std::string command; const char* says; };
  const std::vector<TBad> cases = {
      {head + "--glyph nosuchglyph --reverse", "glyph 'nosuchglyph': no glyph has this name"},
      {head + "--glyph o --contours 3 --reverse", "bad contour '3'"},
      {head + "--glyph o --contours 2-1 --reverse", "bad contour '2-1'"},
      {head + "--glyph o --move 1", "--move needs DX,DY"},
      {head + "--glyph o --scale 0,1", "factors other than 0"},
      {head + "--glyph o --mirror x", "--mirror takes h, v or hv"},
      {head + "--glyph o --resize 10.5,3", "whole font units"},
      {head + "--glyph o --reverse --delete", "one operation only"},
      {head + "--glyph o --move 1,1 --about 0,0", "--about goes with"},
      {head + "--glyph o", "usage"},
      {pts + "--glyph o --points 0 --on", "bad point '0'"},
      {pts + "--glyph o --points 1", "usage"},
  };
  for (auto& c : cases) {
    std::string out;
    EXPECT_NE(cvltest::RunCommand(c.command + " 2>&1", &out), 0) << c.command;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.command << "\n" << out;
    // One newline means one line of output, so nothing is printed beyond the error.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
}

// A numeric --glyph value is taken as a 0-based glyph index.
TEST(CvltoolGlyphEdit, GlyphByIndexAndEmptiedGlyph) {
  const std::string dejavu = cvltest::SystemFont("DejaVuSans.ttf");
  if (dejavu.empty()) GTEST_FAIL() << "fonts-dejavu-core missing";
  TFTfont font;
  ASSERT_TRUE(font.LoadFromFile(dejavu));
  const int o = GlyphNumberOf(font, "o");
  const std::string dir = cvltest::TempDir("cvltool_glyphedit_index");
  std::string msg;
  // The index counts from 0, as the file does; deleting every contour empties the glyph.
  ASSERT_EQ(cvltest::RunCommand(Tool() + " contours '" + dejavu + "' '" + dir + "/e.ttf' --glyph " +
                                    std::to_string(o - 1) + " --delete 2>&1",
                                &msg),
            0)
      << msg;
  TFTfont edited;
  ASSERT_TRUE(edited.LoadFromFile(dir + "/e.ttf"));
  // A glyph with every contour deleted is stored as the Empty kind.
  EXPECT_EQ(edited.Table<TFTglyf>()->GlyphKind(o), TGlyphKind::Empty);
}
