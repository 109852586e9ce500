// The glyph editor window: a full repaint (outline rebuilt, glyph picture drawn, overlay and
// rulers painted to the window) at fit zoom and at 800 % for a complex CJK glyph and a
// 5,000-point glyph; one mouse step of a contour drag with "Redraw while moving" on; and
// opening an editor on a glyph of a large font until its first paint. The CPU column counts
// every thread of the process (Qt's raster engine hands large blits to a pool).
//
// Aim: a repaint and a drag step under 8 ms, opening under 50 ms. Measured on a shared
// 2-core machine under heavy load (CPU, median of 3; 1200 x 900 window):
//   repaint, HanaMinA 1,083 points: fit 2.4 ms, 800 % 0.7 ms
//   repaint, BabelStoneHan 4,105 points: fit 5.9 ms, 800 % 4.3 ms
//   repaint, 5,000-point glyph: fit 7.1 ms, 800 % 2.5 ms (19.2 ms main-thread CPU before
//     steps outside the view were passed over and contours around it filled as one frame)
//   drag step: HanaMinA 1.2 ms, 5,000-point glyph 5.2 ms, BabelStoneHan 5.7 ms
//   opening on DroidSansFallbackFull's largest glyph (240 points): 1.4 ms
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "editors/glyphedit.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "support/benchqtmain.h"

namespace {

constexpr const char* HanaMin = "/usr/share/fonts/truetype/hanazono/HanaMinA.ttf";
constexpr const char* BabelStone = "/usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf";
constexpr const char* DejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* Droid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// The simple glyph with the most points (glyph index).
int MostPoints(const cvl::TFTfont& font) {
  const cvl::TFTglyf& glyf = *font.Table<cvl::TFTglyf>();
  int best = -1, points = -1;
  for (int n = 1; n <= glyf.Count(); ++n) {
    if (glyf.GlyphKind(n) != cvl::TGlyphKind::Simple) continue;
    const int p = glyf.GetHeader(n).NumberOfPoints;
    if (p > points) {
      points = p;
      best = n - 1;
    }
  }
  return best;
}

// Replaces glyph index g with 50 wavy rings of 100 points each (on- and off-curve in turn).
void MakeSyntheticGlyph(cvl::TFTfont& font, int g) {
  std::vector<cvl::TGlyphPoint> points;
  std::vector<uint16_t> ends;
  for (int ring = 0; ring < 50; ++ring) {
    const double cx = 200 + (ring % 10) * 180, cy = 100 + (ring / 10) * 180, r = 70;
    for (int i = 0; i < 100; ++i) {
      const double a = 2 * std::numbers::pi * i / 100;
      const double rr = r + (i % 2 ? 12 : 0);
      points.push_back({uint8_t(i % 2 ? 0 : 1), cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    ends.push_back(uint16_t(points.size() - 1));
  }
  font.Table<cvl::TFTglyf>()->SetArrays(g + 1, std::move(points), std::move(ends), {});
}

struct TEditorCase {
  std::unique_ptr<cvl::TFTfont> Font;
  std::unique_ptr<cvl::TGlyphEditForm> Editor;
};

TEditorCase OpenEditor(const char* path, bool synthetic) {
  TEditorCase c;
  c.Font = std::make_unique<cvl::TFTfont>();
  if (!std::filesystem::exists(path) || !c.Font->LoadFromFile(path)) return {};
  int g = MostPoints(*c.Font);
  if (synthetic) MakeSyntheticGlyph(*c.Font, g);
  c.Editor = std::make_unique<cvl::TGlyphEditForm>();
  c.Editor->SetGlyph(c.Font.get(), g, nullptr, "bench");
  c.Editor->resize(1200, 900);
  c.Editor->show();
  QApplication::processEvents();
  c.Editor->Fit();
  QApplication::processEvents();
  return c;
}

// The glyphs measured, by range(0): the CJK glyph with the most points of HanaMinA, the
// synthetic glyph, the CJK glyph with the most points of BabelStoneHan.
struct TGlyphCase {
  const char* Path;
  bool Synthetic;
  const char* Label;
};
const TGlyphCase GlyphCases[] = {{HanaMin, false, "HanaMinA, most points"},
                                 {DejaVu, true, "5,000-point glyph"},
                                 {BabelStone, false, "BabelStoneHan, most points"}};

// range(0): the glyph case; range(1): 0 fit, 1 800 %.
void BM_Repaint(benchmark::State& state) {
  const TGlyphCase& g = GlyphCases[state.range(0)];
  TEditorCase c = OpenEditor(g.Path, g.Synthetic);
  if (!c.Editor) {
    state.SkipWithError("font not installed");
    return;
  }
  if (state.range(1) == 1) c.Editor->SetZoom(8000);
  c.Editor->SetContourMode(false);
  c.Editor->SelectAll();  // every marker drawn too
  state.SetLabel(std::string(g.Label) + ", " +
                 std::to_string(c.Editor->Model()->PointCount()) + " points, " +
                 (state.range(1) == 1 ? "800 %" : "fit"));
  for (auto _ : state) {
    c.Editor->Repaint();
    c.Editor->Canvas()->repaint();
  }
}
BENCHMARK(BM_Repaint)->ArgsProduct({{0, 1, 2}, {0, 1}})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// One mouse move of a contour drag with the live redraw.
void BM_DragStep(benchmark::State& state) {
  const TGlyphCase& g = GlyphCases[state.range(0)];
  TEditorCase c = OpenEditor(g.Path, g.Synthetic);
  if (!c.Editor) {
    state.SkipWithError("font not installed");
    return;
  }
  cvl::CVLSettings().RedrawWhileMoving = true;
  cvl::CVLSettings().SnapToGridlines = false;
  cvl::TGlyphEditForm& e = *c.Editor;
  // A pixel of some contour to grab.
  QPoint grab(-1, -1);
  for (int y = 0; y < e.View().Height && grab.x() < 0; y += 3)
    for (int x = 0; x < e.View().Width; x += 3)
      if (e.ContourAt(QPoint(x, y))) {
        grab = QPoint(x, y);
        break;
      }
  if (grab.x() < 0) {
    state.SkipWithError("no contour to grab");
    return;
  }
  QWidget* canvas = e.Canvas();
  auto send = [&](QEvent::Type type, QPoint area, Qt::MouseButtons buttons) {
    const QPointF at = area + e.AreaOrigin();
    QMouseEvent ev(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(canvas, &ev);
  };
  send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
  send(QEvent::MouseMove, grab + QPoint(8, 0), Qt::LeftButton);  // beyond the threshold
  int step = 0;
  state.SetLabel(std::string(g.Label) + ", " +
                 std::to_string(e.Model()->PointCount()) + " points");
  for (auto _ : state) {
    ++step;
    send(QEvent::MouseMove, grab + QPoint(8 + step % 40, step % 17), Qt::LeftButton);
    canvas->repaint();
  }
  send(QEvent::MouseButtonRelease, grab, Qt::NoButton);
}
BENCHMARK(BM_DragStep)->DenseRange(0, 2)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Opening an editor on the glyph with the most points of DroidSansFallbackFull, until the
// window has painted once.
void BM_OpenEditor(benchmark::State& state) {
  auto font = std::make_unique<cvl::TFTfont>();
  if (!std::filesystem::exists(Droid) || !font->LoadFromFile(Droid)) {
    state.SkipWithError("font not installed");
    return;
  }
  const int g = MostPoints(*font);
  state.SetLabel("DroidSansFallbackFull glyph " + std::to_string(g) + ", " +
                 std::to_string(font->Table<cvl::TFTglyf>()->GetHeader(g + 1).NumberOfPoints) + " points");
  for (auto _ : state) {
    auto editor = std::make_unique<cvl::TGlyphEditForm>();
    editor->SetGlyph(font.get(), g, nullptr, "bench");
    editor->resize(1200, 900);
    editor->show();
    editor->ApplyOpeningZoom();
    editor->Canvas()->repaint();
    benchmark::DoNotOptimize(editor->PictureBuilds());
    state.PauseTiming();
    editor.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenEditor)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return cvlbench::RunWidgetBenchmarks(argc, argv); }
