/*
 * Builds the file image of a font made of geometric sample glyphs. Each Samples() entry pairs a
 * name with a generator that builds contours in a 1600-unit box from the shape helpers; Outer and
 * Hole then set each contour's direction. BuiltInSamplesImage starts from the Unicode template and
 * builds fresh glyph, metrics, post and cmap tables from that list. It then renames the family,
 * swaps the tables in, recalculates and serialises the font. BuiltInSampleNames reads the same
 * list, so a name's position matches its glyph and its code.
 */
#include "font/samplesfont.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <utility>

#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/hmtx.h"
#include "font/tables/maxp.h"
#include "font/tables/name.h"
#include "font/tables/post.h"
#include "font/newfonttemplates.h"

namespace cvl {

namespace {

using TContour = std::vector<TGlyphPoint>;
using TShape = std::vector<TContour>;

// The first field is the on-curve flag: 1 for on-curve, 0 for off-curve.
TGlyphPoint On(double x, double y) { return {1, x, y}; }
TGlyphPoint Off(double x, double y) { return {0, x, y}; }

// Twice the signed area of the polygon through all points (y up: positive = counter-clockwise).
double TwiceArea(const TContour& c) {
  double a = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const auto& p = c[i];
    const auto& q = c[(i + 1) % c.size()];
    // Shoelace sum. For (0,0),(0,1),(1,1),(1,0) it gives -2, which means clockwise.
    a += p.X * q.Y - q.X * p.Y;
  }
  return a;
}

// Outer contours run clockwise, holes counter-clockwise: the TrueType way.
TContour Outer(TContour c) {
  // Reversing from the second point onward flips the direction but keeps the same starting point.
  if (TwiceArea(c) > 0) std::reverse(c.begin() + 1, c.end());
  return c;
}
TContour Hole(TContour c) {
  if (TwiceArea(c) < 0) std::reverse(c.begin() + 1, c.end());
  return c;
}

TContour Polygon(std::initializer_list<std::pair<double, double>> points) {
  TContour c;
  for (auto [x, y] : points) c.push_back(On(x, y));
  return c;
}

// An ellipse of eight quadratic arcs: off-curve points only, the on-curve points between
// them implied at the midpoints (which lie on the ellipse).
TContour Ellipse(double cx, double cy, double rx, double ry) {
  // k ≈ 1.082 places the off-curve points at the corners of an octagon around the ellipse. The
  // midpoint of neighbours at a±π/8 then lands exactly on the ellipse: with rx 700 the off points
  // sit at radius ≈757.7.
  const double k = 1.0 / std::cos(std::numbers::pi / 8);
  TContour c;
  for (int i = 0; i < 8; ++i) {
    // Angles start at π/8 and fall by π/4 per step, so the points run clockwise.
    const double a = -i * std::numbers::pi / 4 + std::numbers::pi / 8;
    c.push_back(Off(cx + rx * k * std::cos(a), cy + ry * k * std::sin(a)));
  }
  return c;
}

// Half of an ellipse ring (an arch), from angle 0 to pi, thickness t.
TContour Arch(double cx, double cy, double rx, double ry, double t) {
  const double k = 1.0 / std::cos(std::numbers::pi / 8);
  TContour c;
  // Runs along the outer arc from the right end over the top to the left end, steps in by t, then
  // returns along the inner arc. Each arc uses four off-curve points with the same k spacing as
  // Ellipse.
  c.push_back(On(cx + rx, cy));
  for (int i = 0; i < 4; ++i) {
    const double a = (i + 0.5) * std::numbers::pi / 4;
    c.push_back(Off(cx + rx * k * std::cos(a), cy + ry * k * std::sin(a)));
  }
  c.push_back(On(cx - rx, cy));
  c.push_back(On(cx - rx + t, cy));
  for (int i = 3; i >= 0; --i) {
    const double a = (i + 0.5) * std::numbers::pi / 4;
    c.push_back(Off(cx + (rx - t) * k * std::cos(a), cy + (ry - t) * k * std::sin(a)));
  }
  c.push_back(On(cx + rx - t, cy));
  return c;
}

TContour RoundedRect(double x0, double y0, double x1, double y1, double r) {
  // Each corner becomes one off-curve point at the corner itself, with on-curve points r away on
  // both sides, which makes a quadratic rounded corner.
  return {On(x0 + r, y0), Off(x0, y0), On(x0, y0 + r), On(x0, y1 - r), Off(x0, y1), On(x0 + r, y1),
          On(x1 - r, y1), Off(x1, y1), On(x1, y1 - r), On(x1, y0 + r), Off(x1, y0), On(x1 - r, y0)};
}

TContour Rect(double x0, double y0, double x1, double y1) { return Polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}); }

TContour Star(double cx, double cy, double outer, double inner, int tips) {
  TContour c;
  for (int i = 0; i < 2 * tips; ++i) {
    // Starts at the top and alternates outer and inner radii in clockwise steps of π/tips. Five
    // tips give ten points 36° apart.
    const double a = std::numbers::pi / 2 - i * std::numbers::pi / tips;
    const double r = i % 2 == 0 ? outer : inner;
    c.push_back(On(cx + r * std::cos(a), cy + r * std::sin(a)));
  }
  return c;
}

// An arrow pointing right, turned by quarter turns (0 right, 1 up, 2 left, 3 down) about
// the centre of the 1600-unit box.
TContour Arrow(int quarterTurns) {
  TContour c = Polygon({{200, 600}, {200, 1000}, {900, 1000}, {900, 1350}, {1450, 800}, {900, 250}, {900, 600}});
  for (int t = 0; t < quarterTurns; ++t)
    for (auto& p : c) p = {p.OnCurve, 1600 - p.Y, p.X};
  return c;
}

struct TSample {
  const char* Name;
  std::function<TShape()> Make;
};

const std::vector<TSample>& Samples() {
  // Built once. Its order fixes each sample's glyph position, post index and code.
  static const std::vector<TSample> samples = {
      {"circle", [] { return TShape{Outer(Ellipse(800, 800, 700, 700))}; }},
      {"ring", [] { return TShape{Outer(Ellipse(800, 800, 700, 700)), Hole(Ellipse(800, 800, 500, 500))}; }},
      {"ellipse", [] { return TShape{Outer(Ellipse(800, 700, 700, 450))}; }},
      {"square", [] { return TShape{Outer(Rect(100, 100, 1500, 1500))}; }},
      {"rectangle", [] { return TShape{Outer(Rect(100, 300, 1500, 1100))}; }},
      {"roundedsquare", [] { return TShape{Outer(RoundedRect(100, 100, 1500, 1500, 300))}; }},
      {"roundedrectangle", [] { return TShape{Outer(RoundedRect(100, 300, 1500, 1100, 200))}; }},
      {"squareframe", [] { return TShape{Outer(Rect(100, 100, 1500, 1500)), Hole(Rect(300, 300, 1300, 1300))}; }},
      {"triangle", [] { return TShape{Outer(Polygon({{100, 100}, {800, 1500}, {1500, 100}}))}; }},
      {"righttriangle", [] { return TShape{Outer(Polygon({{100, 100}, {100, 1500}, {1500, 100}}))}; }},
      {"diamond", [] { return TShape{Outer(Polygon({{800, 50}, {100, 800}, {800, 1550}, {1500, 800}}))}; }},
      {"stem", [] { return TShape{Outer(Rect(680, 0, 920, 1500))}; }},
      {"thinstem", [] { return TShape{Outer(Rect(740, 0, 860, 1500))}; }},
      {"crossbar", [] { return TShape{Outer(Rect(100, 700, 1500, 900))}; }},
      {"diagonalstem", [] { return TShape{Outer(Polygon({{100, 0}, {1200, 1500}, {1500, 1500}, {400, 0}}))}; }},
      {"bowl", [] { return TShape{Outer(Ellipse(800, 600, 600, 600)), Hole(Ellipse(820, 600, 380, 440))}; }},
      {"arch", [] { return TShape{Outer(Arch(800, 500, 650, 800, 220))}; }},
      {"slabserif", [] { return TShape{Outer(Rect(300, 0, 1300, 160))}; }},
      {"bracketedserif", [] {
         // A foot serif whose brackets curve up into a stem.
         return TShape{Outer(TContour{On(200, 0), On(200, 80), Off(560, 100), On(640, 300), On(640, 1500),
                                      On(960, 1500), On(960, 300), Off(1040, 100), On(1400, 80), On(1400, 0)})};
       }},
      {"wedgeserif", [] { return TShape{Outer(Polygon({{250, 0}, {680, 500}, {680, 1500}, {920, 1500}, {920, 500}, {1350, 0}}))}; }},
      {"arrowright", [] { return TShape{Outer(Arrow(0))}; }},
      {"arrowup", [] { return TShape{Outer(Arrow(1))}; }},
      {"arrowleft", [] { return TShape{Outer(Arrow(2))}; }},
      {"arrowdown", [] { return TShape{Outer(Arrow(3))}; }},
      {"star", [] { return TShape{Outer(Star(800, 750, 760, 300, 5))}; }},
      {"plus", [] {
         return TShape{Outer(Polygon({{650, 100}, {650, 650}, {100, 650}, {100, 950}, {650, 950}, {650, 1500},
                                      {950, 1500}, {950, 950}, {1500, 950}, {1500, 650}, {950, 650}, {950, 100}}))};
       }},
      {"dot", [] { return TShape{Outer(Ellipse(800, 200, 180, 180))}; }},
      {"teardrop", [] {
         return TShape{Outer(TContour{On(800, 1500), Off(1300, 800), On(1300, 500), Off(1300, 100), On(800, 100),
                                      Off(300, 100), On(300, 500), Off(300, 800)})};
       }},
      {"halfcircle", [] {
         // A thickness equal to rx leaves the inner arc with radius 0. Keeping the first six
         // points (start, four off-curve, end) leaves only the outer half, closed along the base
         // line.
         TContour c = Arch(800, 200, 700, 700, 700);
         return TShape{Outer(TContour(c.begin(), c.begin() + 6))};
       }},
  };
  return samples;
}

}  // namespace

const std::vector<std::string>& BuiltInSampleNames() {
  // Copied once from Samples() in the same order.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const TSample& s : Samples()) out.push_back(s.Name);
    return out;
  }();
  return names;
}

TBytes BuiltInSamplesImage() {
  // The tables of a new font, with the glyphs, metrics, names and character map replaced.
  std::unique_ptr<TFTfont> font = BuildTemplateFont(TFontTemplate::Unicode);
  const auto& samples = Samples();
  const int count = static_cast<int>(samples.size());
  auto glyf = std::make_unique<TFTglyf>();
  auto hmtx = std::make_unique<TFThmtx>();
  auto post = std::make_unique<TFTpost>();
  // Format 2 is the post format that stores glyph names, which the loop below adds.
  post->format = PostFormat2;
  post->underlinePosition = -217;
  post->underlineThickness = 150;
  auto cmap = std::make_unique<TFTcmap>();
  cmap->Version = 0;
  // The (3,1) pair is the only one the samples are mapped in below.
  cmap->AddSubtable(3, 1, 4, 0);
  for (int n = 1; n <= count; ++n) {
    glyf->InsertGlyphEntry(n, TGlyphKind::Empty);
    glyf->MakeSimple(n);
    std::vector<TGlyphPoint> points;
    std::vector<uint16_t> ends;
    for (const TContour& c : samples[static_cast<size_t>(n - 1)].Make()) {
      // Coordinates are rounded to whole units. ends holds the index of each contour's last point:
      // the ring's two 8-point ellipses give 7 and 15.
      for (const TGlyphPoint& p : c) points.push_back({p.OnCurve, std::round(p.X), std::round(p.Y)});
      ends.push_back(static_cast<uint16_t>(points.size() - 1));
    }
    glyf->SetArrays(n, std::move(points), std::move(ends), {});
    // Every glyph gets the same metrics, with 1600 matching the box the shapes are drawn in.
    hmtx->InsertMetrics(n, THorMetric{1600, 0});
    // Custom indices run from FirstCustomNameIndex in sample order.
    post->Names.push_back(TNameFormat2{static_cast<uint16_t>(FirstCustomNameIndex + n - 1), samples[size_t(n - 1)].Name});
    // The samples sit in the private use area, from U+E000.
    cmap->AddMapping(CmapPairKey(3, 1), 0xE000u + static_cast<uint32_t>(n - 1), static_cast<uint16_t>(n - 1));
  }
  glyf->SelectAll(false);
  // The family is called what it is; the template's other names stay.
  if (TFTname* name = font->Table<TFTname>()) {
    for (const auto& [id, text] : std::initializer_list<std::pair<uint16_t, const char*>>{
             {1, "Samples"}, {3, "Corvalin: Samples Regular: 1.0"}, {4, "Samples"}, {6, "Samples"}}) {
      // IDs 1, 3, 4 and 6 are set both on Macintosh Roman records (1,0, language 0) and on
      // Microsoft Unicode records (3,1, 0x409).
      name->SetNameRecord(TNameEntry{1, 0, 0, id, text});
      name->SetNameRecord(TNameEntry{3, 1, 0x409, id, text});
    }
  }
  // The template's maxp stays, so its glyph count is set to the number of samples.
  font->Table<TFTmaxp>()->numGlyphs = static_cast<uint16_t>(count);
  font->SetTable(std::move(glyf));
  font->SetTable(std::move(hmtx));
  font->SetTable(std::move(post));
  font->SetTable(std::move(cmap));
  // Runs after all four tables are swapped in, so that values derived from them describe the
  // sample glyphs.
  font->RecalculateTables();
  return font->BuildFileImage();
}

}  // namespace cvl
