// Variable fonts: the static instance cvltool instance writes, in process (load, vary every
// glyph and advance, recalculate and build the file image), and the outlines of 300 glyphs
// at one location with components placed, which a slider moving through the design space
// redraws per step. Inter-roman.var.ttf (2,548 glyphs, gvar with HVAR).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/hmtx.h"
#include "variations/fontvariations.h"
#include "support/benchfonts.h"

namespace {

void BM_InstanceOfInter(benchmark::State& state) {
  const std::string path = cvlbench::FindSystemFont("Inter-roman.var.ttf");
  if (path.empty()) {
    state.SkipWithError("Inter-roman.var.ttf is not installed (fonts-inter-variable)");
    return;
  }
  for (auto _ : state) {
    cvl::TFTfont font;
    font.Prompter = &cvlbench::QuietPrompter();
    if (!font.LoadFromFile(path)) {
      state.SkipWithError("cannot load Inter");
      return;
    }
    auto vars = cvl::TFontVariations::Of(font);
    auto location = vars->LocationOf(std::vector<cvl::TAxisValue>{{"wght", 700}});
    if (auto error = cvl::InstantiateFont(font, *vars, *location)) {
      state.SkipWithError(error->Text().c_str());
      return;
    }
    font.RecalculateTables();
    cvl::TBytes image = font.BuildFileImage();
    benchmark::DoNotOptimize(image.data());
  }
}
BENCHMARK(BM_InstanceOfInter)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_OutlinesOf300GlyphsAtALocation(benchmark::State& state) {
  const std::string path = cvlbench::FindSystemFont("Inter-roman.var.ttf");
  if (path.empty()) {
    state.SkipWithError("Inter-roman.var.ttf is not installed (fonts-inter-variable)");
    return;
  }
  cvl::TFTfont font;
  font.Prompter = &cvlbench::QuietPrompter();
  if (!font.LoadFromFile(path)) {
    state.SkipWithError("cannot load Inter");
    return;
  }
  auto vars = cvl::TFontVariations::Of(font);
  const cvl::TFTglyf& glyf = *font.Table<cvl::TFTglyf>();
  double wght = 100;
  for (auto _ : state) {
    // A new location each step, as a dragged slider gives.
    wght = wght >= 900 ? 100 : wght + 7;
    auto location = vars->LocationOf(std::vector<cvl::TAxisValue>{{"wght", wght}});
    cvl::TVarInstancer at(*vars, *location);
    size_t points = 0;
    for (uint16_t g = 0; g < 300; ++g) {
      auto outline = at.Outline(glyf, font.Table<cvl::TFThmtx>(), g);
      points += outline->Points.size();
    }
    benchmark::DoNotOptimize(points);
  }
}
BENCHMARK(BM_OutlinesOf300GlyphsAtALocation)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
