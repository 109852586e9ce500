// The instance view of a variable font (Inter): one step of the weight slider, which draws
// the visible cells of the font window again at the new location (about 300 cells), and
// which rebuilds the glyph editor's picture with the instance's ghost. The steps alternate
// between two weights so every step draws a new instance; the default-location redraw of the
// same cells is the yardstick.
//
// Aim: the font window's step under 16 ms, the editor's under 8 ms. Measured on a shared
// 2-core machine under heavy load (load average 14; process CPU, median of 7; the wall time
// there was 3 to 4 times the CPU time):
//   font window, 320 cells: slider step 13.5 ms, default redraw of the same cells 12.4 ms
//   editor, 1200 x 900 at fit, every point shown: "a" (55 points) 1.6 ms against a default
//     repaint of 1.0 ms; the glyph with the most points (146) 2.9 ms against 2.2 ms
//     (10.5 ms before the ghost was filled by the surface instead of a QPainter)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "editors/glyphedit.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "shell/cvlchildwin.h"
#include "shell/instancelocation.h"
#include "support/benchqtmain.h"

namespace {

constexpr const char* Inter = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";

// A font window of about 300 visible cells: 20 columns of 64-pixel cells and 15 rows.
std::unique_ptr<cvl::TMDIChild> OpenWindow() {
  auto font = std::make_unique<cvl::TFTfont>();
  if (!std::filesystem::exists(Inter) || !font->LoadFromFile(Inter)) return nullptr;
  cvl::CVLSettings().SingleWidth = 64;
  cvl::CVLSettings().SingleHeight = 64;
  auto w = std::make_unique<cvl::TMDIChild>();
  w->SetWindowNumber(100);
  w->SetFileName(Inter);
  w->AttachFont(std::move(font));
  w->show();
  QApplication::processEvents();
  // The grid's height for 15 rows below the instance bar.
  const int grid = w->ImagePresentation()->height();
  w->resize(20 * 64 + cvl::ScrollPanelWidth, w->height() - grid + 15 * w->CellHeight());
  QApplication::processEvents();
  w->FormResize();
  return w;
}

// range(0): 0 the default location each step (the yardstick), 1 the slider between weights.
void BM_SliderStepFontWindow(benchmark::State& state) {
  std::unique_ptr<cvl::TMDIChild> w = OpenWindow();
  if (!w || !w->InstanceLocation()) {
    state.SkipWithError("Inter-roman.var.ttf not installed");
    return;
  }
  cvl::TInstanceLocation& location = *w->InstanceLocation();
  w->SetScrollPosition(1);  // Latin letters and their accented forms
  int step = 0;
  for (auto _ : state) {
    if (state.range(0) == 0) w->Redraw();
    else location.SetUserValue(0, (step++ % 2) ? 300.0 : 700.0);  // redraws through LocationChanged
    benchmark::DoNotOptimize(w->Picture().constBits());
  }
  state.counters["cells"] = double(w->Columns()) * (w->VisibleRows() + 1);
  state.SetLabel(state.range(0) == 0 ? "default, redraw" : "slider step");
}
BENCHMARK(BM_SliderStepFontWindow)->DenseRange(0, 1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// The editor of a glyph (range(0): 0 "a", 1 the glyph with the most points) in a 1200 x 900
// window at fit zoom, every point shown (range(1): 0 a repaint at the default, the yardstick;
// 1 the slider step); the font window's cells are held back so only the
// editor's picture and paint count.
void BM_SliderStepEditor(benchmark::State& state) {
  std::unique_ptr<cvl::TMDIChild> w = OpenWindow();
  if (!w || !w->InstanceLocation()) {
    state.SkipWithError("Inter-roman.var.ttf not installed");
    return;
  }
  cvl::TFTfont& font = *w->FontData();
  const cvl::TFTglyf& glyf = *font.Table<cvl::TFTglyf>();
  int g = -1;
  if (state.range(0) == 0) {
    g = 504;  // "a" (uni0061) in Inter's glyph order
    if (glyf.GlyphKind(g + 1) != cvl::TGlyphKind::Simple) g = -1;
  }
  if (g < 0) {
    int points = -1;
    for (int n = 1; n <= glyf.Count(); ++n)
      if (glyf.GlyphKind(n) == cvl::TGlyphKind::Simple && glyf.GetHeader(n).NumberOfPoints > points) {
        points = glyf.GetHeader(n).NumberOfPoints;
        g = n - 1;
      }
  }
  w->LockRedraw();
  auto editor = std::make_unique<cvl::TGlyphEditForm>();
  editor->SetGlyph(&font, g, w.get(), "bench");
  editor->resize(1200, 900);
  editor->show();
  QApplication::processEvents();
  editor->Fit();
  editor->SetContourMode(false);
  QApplication::processEvents();
  cvl::TInstanceLocation& location = *w->InstanceLocation();
  int step = 0;
  for (auto _ : state) {
    if (state.range(1) == 0) editor->Repaint();  // the default: the same picture without a ghost
    else location.SetUserValue(0, (step++ % 2) ? 300.0 : 700.0);  // the editor rebuilds its picture
    editor->Canvas()->repaint();
  }
  state.SetLabel("glyph " + std::to_string(g) + ", " + std::to_string(editor->Model()->PointCount()) + " points" +
                 (state.range(1) == 0 ? ", default, repaint" : editor->GhostOutline() ? ", slider step, ghost" : ", NO GHOST"));
  editor.reset();
}
BENCHMARK(BM_SliderStepEditor)->ArgsProduct({{0, 1}, {0, 1}})->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return cvlbench::RunWidgetBenchmarks(argc, argv); }
