// Opening and writing large real fonts: LoadFromFile + BuildFileImage (and, as a save does,
// with RecalculateTables between them), with the process's
// peak resident memory (getrusage) and the resident memory before the font was opened.
// DroidSansFallbackFull.ttf (4 MB, 49,382 glyphs) runs first, so the peak reported for it is
// its own; BabelStoneHan.ttf (51 MB, 64,833 glyphs) follows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/prompter.h"
#include "font/font.h"
#include "support/benchfonts.h"

namespace {

// Resident memory now, from /proc/self/statm (pages).
double CurrentRssMB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Taken before any benchmark runs: the program's own code and libraries.
const double StartRssMB = CurrentRssMB();

double PeakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void LoadAndBuild(benchmark::State& state, const std::string& fileName, const std::string& package) {
  std::string path = cvlbench::FindSystemFont(fileName);
  if (path.empty()) {
    state.SkipWithError((fileName + " not installed (package " + package + ")").c_str());
    return;
  }
  size_t imageSize = 0;
  double baseline = StartRssMB;
  for (auto _ : state) {
    cvl::TFTfont font;
    font.Prompter = &cvlbench::QuietPrompter();
    if (!font.LoadFromFile(path)) {
      state.SkipWithError("load failed");
      return;
    }
    cvl::TBytes image = font.BuildFileImage();
    imageSize = image.size();
    benchmark::DoNotOptimize(image.data());
  }
  double fileMB = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  state.counters["file_MB"] = fileMB;
  state.counters["image_MB"] = double(imageSize) / (1024.0 * 1024.0);
  state.counters["peak_rss_MB"] = PeakRssMB();
  // The process's own memory before the font (code, libraries) is not the font's.
  state.counters["baseline_rss_MB"] = baseline;
  state.counters["peak_over_baseline_per_file_size"] = (PeakRssMB() - baseline) / fileMB;
}

// What a save does after the open: the derived fields recalculated, then the image built.
void LoadRecalculateBuild(benchmark::State& state, const std::string& fileName, const std::string& package) {
  std::string path = cvlbench::FindSystemFont(fileName);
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

void LoadOnly(benchmark::State& state, const std::string& fileName, const std::string& package) {
  std::string path = cvlbench::FindSystemFont(fileName);
  if (path.empty()) {
    state.SkipWithError((fileName + " not installed (package " + package + ")").c_str());
    return;
  }
  for (auto _ : state) {
    cvl::TFTfont font;
    font.Prompter = &cvlbench::QuietPrompter();
    benchmark::DoNotOptimize(font.LoadFromFile(path));
  }
}

}  // namespace

BENCHMARK_CAPTURE(LoadAndBuild, DroidSansFallbackFull, std::string("DroidSansFallbackFull.ttf"),
                  std::string("fonts-droid-fallback"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadOnly, DroidSansFallbackFull, std::string("DroidSansFallbackFull.ttf"),
                  std::string("fonts-droid-fallback"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadRecalculateBuild, DroidSansFallbackFull, std::string("DroidSansFallbackFull.ttf"),
                  std::string("fonts-droid-fallback"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadAndBuild, BabelStoneHan, std::string("BabelStoneHan.ttf"), std::string("fonts-babelstone-han"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadRecalculateBuild, BabelStoneHan, std::string("BabelStoneHan.ttf"),
                  std::string("fonts-babelstone-han"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadOnly, BabelStoneHan, std::string("BabelStoneHan.ttf"), std::string("fonts-babelstone-han"))
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
