// Glyph editor, model side: building the pixel outline of a repaint, filling it, hit tests
// and one step of a contour drag, for a synthetic glyph of 5,000 points and for the CJK glyph
// of HanaMinA with the most points, at fit zoom and at 800 %, in a 1000 x 800 view.
// Goal (with the window's own drawing on top): a repaint under 8 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/hmtx.h"
#include "font/tables/maxp.h"
#include "geometry/glyphoperations.h"
#include "geometry/pixelcoordglyphedit.h"

#if __has_include("platform/qtdrawingsurface.h")
#include "platform/qtdrawingsurface.h"
#define CVL_BENCH_FILL 1
#endif

using namespace cvl;

namespace {

constexpr int32_t ViewW = 1000, ViewH = 800;

// 50 rings of 100 points each (on- and off-curve alternating), in a 10 x 5 grid: 5,000 points.
std::unique_ptr<TFTfont> SyntheticFont() {
  auto font = std::make_unique<TFTfont>();
  font->SetTable(std::make_unique<TFThead>());
  font->SetTable(std::make_unique<TFThhea>());
  font->SetTable(std::make_unique<TFTmaxp>());
  font->SetTable(std::make_unique<TFThmtx>());
  font->SetTable(std::make_unique<TFTglyf>());
  font->Table<TFTglyf>()->InsertGlyphEntry(1, TGlyphKind::Simple);
  font->Table<TFThmtx>()->InsertMetrics(1, {2000, 0});
  std::vector<TGlyphPoint> points;
  std::vector<uint16_t> ends;
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 10; ++col) {
      const double cx = 100 + col * 200, cy = 100 + row * 200, r = 80 - (col + row) % 3 * 10;
      for (int k = 0; k < 100; ++k) {
        const double a = 2 * std::numbers::pi * k / 100;
        const double rr = k % 2 ? r * 1.02 : r;
        points.push_back({uint8_t(k % 2 ? 0 : 1), cx + rr * std::cos(a), cy + rr * std::sin(a)});
      }
      ends.push_back(static_cast<uint16_t>(points.size() - 1));
    }
  }
  font->Table<TFTglyf>()->SetArrays(1, points, ends, {});
  return font;
}

struct TCjk {
  TFTfont Font;
  TRecordingPrompter Prompter;
  int Glyph = 0;
  TCjk() {
    Font.Prompter = &Prompter;
    if (!Font.LoadFromFile("/usr/share/fonts/truetype/hanazono/HanaMinA.ttf")) return;
    int32_t most = -1;
    for (int n = 1; n <= Font.Table<TFTglyf>()->Count(); ++n) {
      if (Font.Table<TFTglyf>()->GlyphKind(n) != TGlyphKind::Simple) continue;
      const int32_t p = Font.Table<TFTglyf>()->GetHeader(n).NumberOfPoints;
      if (p > most) {
        most = p;
        Glyph = n;
      }
    }
  }
};

TFTfont* FontFor(int which, int& glyph) {
  static auto synthetic = SyntheticFont();
  static TCjk cjk;
  if (which == 0) {
    glyph = 1;
    return synthetic.get();
  }
  glyph = cjk.Glyph;
  return cjk.Glyph ? &cjk.Font : nullptr;
}

// Fit (zoom 0) or a fixed zoom, centred on the glyph as the editor does.
TEditorView ViewFor(const TGlyphEditModel& m, double zoom) {
  const TGlyphIntBox b = m.OutlineBox();
  if (zoom == 0) {
    const double zx = b.XMax > b.XMin ? 0.95 * ViewW * 1000 / (b.XMax - b.XMin) : 100;
    const double zy = b.YMax > b.YMin ? 0.95 * ViewH * 1000 / (b.YMax - b.YMin) : 100;
    zoom = std::clamp(std::min(zx, zy), 1.0, 128000.0);
  }
  TEditorView v{zoom, ViewW, ViewH, 0, 0};
  v.HPos = static_cast<int32_t>(std::lround((b.XMin + b.XMax) / 2.0 * zoom / 1000));
  v.VPos = -static_cast<int32_t>(std::lround(zoom * (b.YMin + b.YMax) / 2.0 / 1000));
  return v;
}

std::unique_ptr<TPixelCoordinatesGlyphSimple> Outline(const std::vector<TGlyphPoint>& points,
                                                      const std::vector<uint16_t>& ends, const TEditorView& v) {
  auto px = std::make_unique<TPixelCoordinatesGlyphSimple>();
  px->Setup(v);
  px->AddGlyphPoints(points, ends);
  px->BuildPolygons();
  return px;
}

const char* GlyphName(int which) { return which == 0 ? "synthetic 5000 points" : "HanaMinA largest glyph"; }

// Args: glyph (0 synthetic, 1 CJK), zoom (0 = fit, else Zoom value: 8000 = 800 %).
void BM_BuildOutline(benchmark::State& state) {
  int g = 0;
  TFTfont* font = FontFor(int(state.range(0)), g);
  if (!font) return state.SkipWithError("HanaMinA.ttf missing (install fonts-hanazono)");
  TGlyphEditModel m(*font, g);
  const TEditorView v = ViewFor(m, double(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(Outline(m.Glyph().Points, m.Glyph().EndPoints, v));
  state.SetLabel(std::string(GlyphName(int(state.range(0)))) + ", " + std::to_string(m.PointCount()) + " points");
}

void BM_HitTest(benchmark::State& state) {
  int g = 0;
  TFTfont* font = FontFor(int(state.range(0)), g);
  if (!font) return state.SkipWithError("HanaMinA.ttf missing (install fonts-hanazono)");
  TGlyphEditModel m(*font, g);
  const TEditorView v = ViewFor(m, double(state.range(1)));
  auto px = Outline(m.Glyph().Points, m.Glyph().EndPoints, v);
  // One click: a contour under the mouse (a grid of clicks over the view, averaged).
  int64_t clicks = 0;
  for (auto _ : state) {
    for (int y = 40; y < ViewH; y += 160)
      for (int x = 50; x < ViewW; x += 200) {
        benchmark::DoNotOptimize(px->ContourAt(x, y));
        ++clicks;
      }
  }
  state.SetItemsProcessed(clicks);
  state.SetLabel("per click: see items_per_second");
}

void BM_RectangleSelect(benchmark::State& state) {
  int g = 0;
  TFTfont* font = FontFor(int(state.range(0)), g);
  if (!font) return state.SkipWithError("HanaMinA.ttf missing (install fonts-hanazono)");
  TGlyphEditModel m(*font, g);
  const TEditorView v = ViewFor(m, double(state.range(1)));
  auto px = Outline(m.Glyph().Points, m.Glyph().EndPoints, v);
  TSelectionList sel;
  for (auto _ : state) benchmark::DoNotOptimize(px->ToggleContoursInRect({0, 0, ViewW, ViewH}, sel));
}

// One step of a contour drag with "Redraw while moving": the moved outline built again.
void BM_DragStep(benchmark::State& state) {
  int g = 0;
  TFTfont* font = FontFor(int(state.range(0)), g);
  if (!font) return state.SkipWithError("HanaMinA.ttf missing (install fonts-hanazono)");
  TGlyphEditModel m(*font, g);
  m.SelectAll();
  const TEditorView v = ViewFor(m, double(state.range(1)));
  int step = 0;
  for (auto _ : state) {
    ++step;
    const auto moved = m.PreviewMovedContours(step % 7, -(step % 5));
    benchmark::DoNotOptimize(Outline(moved, m.Glyph().EndPoints, v));
  }
}

// The release of a drag: one "Move contours" step and its undo.
void BM_MoveAndUndo(benchmark::State& state) {
  int g = 0;
  TFTfont* font = FontFor(int(state.range(0)), g);
  if (!font) return state.SkipWithError("HanaMinA.ttf missing (install fonts-hanazono)");
  TGlyphEditModel m(*font, g);
  m.SelectAll();
  for (auto _ : state) {
    m.MoveContours(3, 4);
    m.Undo();
  }
}

#ifdef CVL_BENCH_FILL
// The glyph layer: polygons filled into an off-screen picture of the view.
void BM_Fill(benchmark::State& state) {
  int g = 0;
  TFTfont* font = FontFor(int(state.range(0)), g);
  if (!font) return state.SkipWithError("HanaMinA.ttf missing (install fonts-hanazono)");
  TGlyphEditModel m(*font, g);
  const TEditorView v = ViewFor(m, double(state.range(1)));
  auto px = Outline(m.Glyph().Points, m.Glyph().EndPoints, v);
  TQtBitmap picture(ViewW, ViewH);
  for (auto _ : state) px->Fill(picture.Canvas());
}
#endif

void Args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"glyph", "zoom"});
  for (int glyph : {0, 1})
    for (int zoom : {0, 8000}) b->Args({glyph, zoom});
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_BuildOutline)->Apply(Args);
BENCHMARK(BM_HitTest)->Apply(Args)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RectangleSelect)->Apply(Args);
BENCHMARK(BM_DragStep)->Apply(Args);
BENCHMARK(BM_MoveAndUndo)->Args({0, 0})->Args({1, 0})->Unit(benchmark::kMillisecond);
#ifdef CVL_BENCH_FILL
BENCHMARK(BM_Fill)->Apply(Args);
#endif

BENCHMARK_MAIN();
