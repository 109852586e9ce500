// Opening and writing large real fonts: LoadFromFile + BuildFileImage, with the process's
// peak resident memory. DroidSansFallbackFull.ttf (4 MB, 49,382 glyphs) runs first, so the
// peak reported for it is its own; BabelStoneHan.ttf (51 MB, 64,833 glyphs) follows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "base/prompter.h"
#include "font/fonttable_font.h"

namespace {

std::string FindFont(const std::string& name) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == name) return it->path().string();
  return "";
}

double PeakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void LoadAndBuild(benchmark::State& state, const std::string& fileName, const std::string& package) {
  std::string path = FindFont(fileName);
  if (path.empty()) {
    state.SkipWithError((fileName + " not installed (package " + package + ")").c_str());
    return;
  }
  cvl::TConsolePrompter quiet;
  quiet.Quiet = true;
  size_t imageSize = 0;
  for (auto _ : state) {
    cvl::TFTfont font;
    font.Prompter = &quiet;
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
  state.counters["peak_per_file_size"] = PeakRssMB() / fileMB;
}

void LoadOnly(benchmark::State& state, const std::string& fileName, const std::string& package) {
  std::string path = FindFont(fileName);
  if (path.empty()) {
    state.SkipWithError((fileName + " not installed (package " + package + ")").c_str());
    return;
  }
  cvl::TConsolePrompter quiet;
  quiet.Quiet = true;
  for (auto _ : state) {
    cvl::TFTfont font;
    font.Prompter = &quiet;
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
BENCHMARK_CAPTURE(LoadAndBuild, BabelStoneHan, std::string("BabelStoneHan.ttf"), std::string("fonts-babelstone-han"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadOnly, BabelStoneHan, std::string("BabelStoneHan.ttf"), std::string("fonts-babelstone-han"))
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
