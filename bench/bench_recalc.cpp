// The save path of large real fonts, step by step: loading, the save-time recalculation
// (boxes, maxima, composite metrics, extremes), writing glyf, and the whole load +
// recalculate + build, with the process's peak resident memory (getrusage).
// DroidSansFallbackFull.ttf (4 MB, 49,382 glyphs, 26,135 composites) runs first, so the
// peak reported for it is its own; BabelStoneHan.ttf (51 MB, 64,833 glyphs) follows.
// A generated font of composites nested 40 deep, each holding two copies of the one below,
// shows that the recalculation and the drawing walk cost glyphs plus components, not placed
// copies (2^40 of them).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/hmtx.h"
#include "font/tables/maxp.h"
#include "geometry/pixelcoord.h"
#include "support/benchfonts.h"

namespace {

double PeakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Loads the font once per benchmark; false (and the benchmark skipped) when it is missing.
bool Load(benchmark::State& state, cvl::TFTfont& font, const std::string& fileName, const std::string& package) {
  const std::string path = cvlbench::FindSystemFont(fileName);
  if (path.empty()) {
    state.SkipWithError((fileName + " not installed (package " + package + ")").c_str());
    return false;
  }
  font.Prompter = &cvlbench::QuietPrompter();
  if (!font.LoadFromFile(path)) {
    state.SkipWithError("load failed");
    return false;
  }
  return true;
}

void LoadRecalcBuild(benchmark::State& state, const std::string& fileName, const std::string& package) {
  const std::string path = cvlbench::FindSystemFont(fileName);
  if (path.empty()) {
    state.SkipWithError((fileName + " not installed (package " + package + ")").c_str());
    return;
  }
  for (auto _ : state) {
    cvl::TFTfont font;
    font.Prompter = &cvlbench::QuietPrompter();
    if (!font.LoadFromFile(path)) {
      state.SkipWithError("load failed");
      return;
    }
    font.RecalculateTables();
    cvl::TBytes image = font.BuildFileImage();
    benchmark::DoNotOptimize(image.data());
  }
  state.counters["peak_rss_MB"] = PeakRssMB();
}

void Recalculate(benchmark::State& state, const std::string& fileName, const std::string& package) {
  cvl::TFTfont font;
  if (!Load(state, font, fileName, package)) return;
  for (auto _ : state) font.RecalculateTables();
  state.counters["glyphs"] = font.Table<cvl::TFTglyf>()->Count();
}

void WriteGlyf(benchmark::State& state, const std::string& fileName, const std::string& package) {
  cvl::TFTfont font;
  if (!Load(state, font, fileName, package)) return;
  size_t size = 0;
  for (auto _ : state) {
    cvl::TBytes loca;
    int16_t format = 0;
    cvl::TBytes glyf = font.Table<cvl::TFTglyf>()->Serialize(loca, format);
    size = glyf.size();
    benchmark::DoNotOptimize(glyf.data());
  }
  state.counters["glyf_MB"] = double(size) / (1024.0 * 1024.0);
}

// A font whose glyph 1 is a square and glyph k + 1 a composite of two copies of glyph k,
// the second one unit to the right: 41 glyphs that place 2^40 squares.
void BuildDoublingChain(cvl::TFTfont& font, int levels) {
  using namespace cvl;
  font.SetTable(std::make_unique<TFThead>());
  font.SetTable(std::make_unique<TFThhea>());
  font.SetTable(std::make_unique<TFTmaxp>());
  font.SetTable(std::make_unique<TFThmtx>());
  font.SetTable(std::make_unique<TFTglyf>());
  TFTglyf& glyf = *font.Table<TFTglyf>();
  glyf.InsertGlyphEntry(1, TGlyphKind::Simple);
  glyf.SetArrays(1, {{1, 0, 0}, {1, 10, 0}, {1, 10, 10}, {1, 0, 10}}, {3}, {});
  font.Table<TFThmtx>()->InsertMetrics(1, {10, 0});
  for (int n = 2; n <= levels + 1; ++n) {
    glyf.InsertGlyphEntry(n, TGlyphKind::Composite);
    TGlyphComponent left = IdentityPlacement(), right = IdentityPlacement();
    left.GlyphIndex = right.GlyphIndex = static_cast<uint16_t>(n - 2);
    right.DX = 1;
    right.UseMyMetrics = true;
    glyf.Components(n) = {left, right};
    font.Table<TFThmtx>()->InsertMetrics(n, {10, 0});
  }
  font.Table<TFTmaxp>()->numGlyphs = static_cast<uint16_t>(levels + 1);
}

void DoublingChainRecalculate(benchmark::State& state) {
  cvl::TFTfont font;
  BuildDoublingChain(font, 40);
  for (auto _ : state) {
    try {
      font.RecalculateTables();  // the point totals overflow maxp's 16 bits: a range error
    } catch (const cvl::ERangeError&) {
    }
    benchmark::DoNotOptimize(font.Table<cvl::TFTglyf>()->GetBox(41));
  }
}

void DoublingChainPlace(benchmark::State& state) {
  cvl::TFTfont font;
  BuildDoublingChain(font, 40);
  for (auto _ : state) {
    cvl::TPixelCoordinates engine;
    try {
      cvl::PlaceGlyph(*font.Table<cvl::TFTglyf>(), 41, engine, cvl::IdentityPlacement());  // more than 32767 contours
    } catch (const cvl::ERangeError&) {
    }
    benchmark::DoNotOptimize(engine.PointCount());
  }
}

}  // namespace

BENCHMARK_CAPTURE(LoadRecalcBuild, DroidSansFallbackFull, std::string("DroidSansFallbackFull.ttf"),
                  std::string("fonts-droid-fallback"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Recalculate, DroidSansFallbackFull, std::string("DroidSansFallbackFull.ttf"),
                  std::string("fonts-droid-fallback"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WriteGlyf, DroidSansFallbackFull, std::string("DroidSansFallbackFull.ttf"),
                  std::string("fonts-droid-fallback"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadRecalcBuild, BabelStoneHan, std::string("BabelStoneHan.ttf"), std::string("fonts-babelstone-han"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Recalculate, BabelStoneHan, std::string("BabelStoneHan.ttf"), std::string("fonts-babelstone-han"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WriteGlyf, BabelStoneHan, std::string("BabelStoneHan.ttf"), std::string("fonts-babelstone-han"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DoublingChainRecalculate)->Unit(benchmark::kMicrosecond);
BENCHMARK(DoublingChainPlace)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
