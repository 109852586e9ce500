// The font window on large fonts: opening a font file until the first grid is painted, and
// repainting a full window of cells for one scroll step. The scroll step draws only the
// visible rows, so its time should not grow with the font's glyph count (compare the fonts).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "shell/cvlchildwin.h"
#include "shell/fontdocument.h"
#include "support/benchqtmain.h"

namespace {

struct TFontCase {
  const char* Name;
  const char* Path;
};

const TFontCase Fonts[] = {
    {"Vera (268 glyphs)", "/usr/share/fonts/truetype/ttf-bitstream-vera/Vera.ttf"},
    {"DejaVuSans (6,253)", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {"DroidSansFallbackFull (49,382)", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"},
};

// A window of a full screen's size: 1280 x 1000 pixels of grid.
constexpr int WindowWidth = 1280 + 16;
constexpr int WindowHeight = 1000;

std::unique_ptr<cvl::TMDIChild> OpenWindow(const char* path) {
  auto font = std::make_unique<cvl::TFTfont>();
  if (!font->LoadFromFile(path)) return nullptr;
  auto w = std::make_unique<cvl::TMDIChild>();
  w->SetWindowNumber(100);
  w->SetFileName(path);
  w->AttachFont(std::move(font));
  w->resize(WindowWidth, WindowHeight);
  w->show();
  QApplication::processEvents();
  w->FormResize();
  return w;
}

void BM_OpenUntilFirstPaint(benchmark::State& state) {
  const TFontCase& f = Fonts[state.range(0)];
  state.SetLabel(f.Name);
  if (!std::filesystem::exists(f.Path)) {
    state.SkipWithError("font not installed");
    return;
  }
  for (auto _ : state) {
    std::unique_ptr<cvl::TMDIChild> w = OpenWindow(f.Path);
    if (!w) {
      state.SkipWithError("font did not load");
      return;
    }
    benchmark::DoNotOptimize(w->Picture().constBits());
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenUntilFirstPaint)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollStep(benchmark::State& state) {
  const TFontCase& f = Fonts[state.range(0)];
  state.SetLabel(f.Name);
  if (!std::filesystem::exists(f.Path)) {
    state.SkipWithError("font not installed");
    return;
  }
  std::unique_ptr<cvl::TMDIChild> w = OpenWindow(f.Path);
  if (!w || w->GridScrollBar()->maximum() < 2) {
    state.SkipWithError("nothing to scroll");
    return;
  }
  const int maximum = w->GridScrollBar()->maximum();
  const int page = std::max(1, w->VisibleRows());
  int row = 0;
  int64_t cells = 0;
  for (auto _ : state) {
    // A page down each step: every visible cell is new.
    row = row + page > maximum ? 0 : row + page;
    w->SetScrollPosition(row);
    cells += int64_t(w->Columns()) * (w->VisibleRows() + 1);
    benchmark::DoNotOptimize(w->Picture().constBits());
  }
  state.counters["cells/step"] = double(w->Columns()) * (w->VisibleRows() + 1);
}
BENCHMARK(BM_ScrollStep)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Scrolling back and forth between two pages: the cells of both come from the cell cache.
void BM_ScrollBackAndForth(benchmark::State& state) {
  const TFontCase& f = Fonts[state.range(0)];
  state.SetLabel(f.Name);
  if (!std::filesystem::exists(f.Path)) {
    state.SkipWithError("font not installed");
    return;
  }
  std::unique_ptr<cvl::TMDIChild> w = OpenWindow(f.Path);
  const int page = w ? std::max(1, w->VisibleRows()) : 1;
  if (!w || w->GridScrollBar()->maximum() < page) {
    state.SkipWithError("nothing to scroll");
    return;
  }
  const int middle = (w->GridScrollBar()->maximum() - page) / 2;
  bool down = false;
  for (auto _ : state) {
    down = !down;
    w->SetScrollPosition(down ? middle + page : middle);
    benchmark::DoNotOptimize(w->Picture().constBits());
  }
}
BENCHMARK(BM_ScrollBackAndForth)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The window after an edit of one visible glyph, as the document reports it: that glyph's
// cell (and those of composites built from it) is drawn again.
void BM_RedrawAfterGlyphChange(benchmark::State& state) {
  const TFontCase& f = Fonts[state.range(0)];
  state.SetLabel(f.Name);
  if (!std::filesystem::exists(f.Path)) {
    state.SkipWithError("font not installed");
    return;
  }
  std::unique_ptr<cvl::TMDIChild> w = OpenWindow(f.Path);
  if (!w) {
    state.SkipWithError("font did not load");
    return;
  }
  w->SetScrollPosition(w->GridScrollBar()->maximum() / 2);
  const int first = w->ScrollPosition() * w->Columns();
  const int visible = w->Columns() * std::max(1, w->VisibleRows());
  int k = 0;
  for (auto _ : state) {
    w->Document()->GlyphsEdited({first + k});
    k = (k + 1) % visible;
    benchmark::DoNotOptimize(w->Picture().constBits());
  }
}
BENCHMARK(BM_RedrawAfterGlyphChange)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A full redraw (Redraw: every cell, caption and marker is drawn again, nothing cached).
void BM_RedrawAfterChange(benchmark::State& state) {
  const TFontCase& f = Fonts[state.range(0)];
  state.SetLabel(f.Name);
  if (!std::filesystem::exists(f.Path)) {
    state.SkipWithError("font not installed");
    return;
  }
  std::unique_ptr<cvl::TMDIChild> w = OpenWindow(f.Path);
  if (!w) {
    state.SkipWithError("font did not load");
    return;
  }
  w->SetScrollPosition(w->GridScrollBar()->maximum() / 2);
  for (auto _ : state) {
    w->Redraw();
    benchmark::DoNotOptimize(w->Picture().constBits());
  }
}
BENCHMARK(BM_RedrawAfterChange)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return cvlbench::RunWidgetBenchmarks(argc, argv); }
