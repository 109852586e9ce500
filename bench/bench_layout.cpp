// Renumbering the layout tables (GSUB, GPOS, GDEF) of real fonts for one inserted or deleted
// glyph, and for 100 glyphs inserted at 10 places in one operation.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "layout/layoutrenumber.h"

namespace {

// Reads the whole file and walks the sfnt table directory: the table count is the big-endian
// 16-bit value at bytes 4-5, and 16-byte records start at byte 12, with the tag first, the offset
// at bytes 8-11 and the length at bytes 12-15. A short file, a missing tag or a table running past
// the file's end gives an empty vector.
std::vector<uint8_t> ReadTable(const std::string& path, const std::string& tag) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (file.size() < 12) return {};
  unsigned n = (file[4] << 8) | file[5];
  // The second bound stops at a truncated directory even when the count claims more records.
  for (unsigned i = 0; i < n && 12 + 16 * (i + 1) <= file.size(); ++i) {
    const uint8_t* e = &file[12 + 16 * i];
    if (std::string(reinterpret_cast<const char*>(e), 4) != tag) continue;
    uint32_t off = (uint32_t(e[8]) << 24) | (uint32_t(e[9]) << 16) | (uint32_t(e[10]) << 8) | e[11];
    uint32_t len = (uint32_t(e[12]) << 24) | (uint32_t(e[13]) << 16) | (uint32_t(e[14]) << 8) | e[15];
    // The sum is taken in 64 bits so that a large offset plus length cannot wrap around and pass
    // the check.
    if (uint64_t(off) + len > file.size()) return {};
    return std::vector<uint8_t>(file.begin() + off, file.begin() + off + len);
  }
  return {};
}

struct TFont {
  std::map<std::string, std::vector<uint8_t>> Tables;
  uint32_t Glyphs = 0;
  explicit TFont(const std::string& path) {
    std::vector<uint8_t> maxp = ReadTable(path, "maxp");
    // numGlyphs sits at bytes 4-5 of maxp; without maxp, Glyphs stays 0.
    if (maxp.size() >= 6) Glyphs = (uint32_t(maxp[4]) << 8) | maxp[5];
    for (const char* tag : {"GSUB", "GPOS", "GDEF"})
      if (auto b = ReadTable(path, tag); !b.empty()) Tables[tag] = std::move(b);
  }
};

// Function-local statics read each font once, on first use, and share it across benchmarks.
const TFont& Noto() {
  static TFont f("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf");
  return f;
}
const TFont& Droid() {
  static TFont f("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf");
  return f;
}

// Each iteration renumbers every layout table the font has; a table that fails reports its Detail
// as the benchmark's error.
void Run(benchmark::State& state, const TFont& font, const cvl::TGlyphIndexMap& map) {
  if (font.Tables.empty() || !map.Valid()) {
    state.SkipWithError("font not installed");
    return;
  }
  for (auto _ : state) {
    for (const auto& [tag, bytes] : font.Tables) {
      cvl::TLayoutRenumberResult r = cvl::RenumberLayoutTable(tag, bytes, map);
      if (!r.Ok()) state.SkipWithError(r.Detail.c_str());
      benchmark::DoNotOptimize(r.Bytes.data());
    }
  }
}

void BM_NotoSansInsertOne(benchmark::State& s) {
  Run(s, Noto(), cvl::TGlyphIndexMap::ForInsertion(Noto().Glyphs, {Noto().Glyphs / 2}));
}
void BM_NotoSansDeleteOne(benchmark::State& s) {
  Run(s, Noto(), cvl::TGlyphIndexMap::ForDeletion(Noto().Glyphs, {Noto().Glyphs / 2}));
}
void BM_DroidFallbackInsertOne(benchmark::State& s) {
  Run(s, Droid(), cvl::TGlyphIndexMap::ForInsertion(Droid().Glyphs, {Droid().Glyphs / 2}));
}
void BM_DroidFallbackDeleteOne(benchmark::State& s) {
  Run(s, Droid(), cvl::TGlyphIndexMap::ForDeletion(Droid().Glyphs, {Droid().Glyphs / 2}));
}
void BM_NotoSansInsertHundredAtTenPlaces(benchmark::State& s) {
  // Ten runs of ten consecutive indices spread over the new count: with 920 glyphs, newCount is
  // 1020 and the runs are 1-10, 101-110, and so on up to 901-910.
  std::vector<uint32_t> places;
  uint32_t newCount = Noto().Glyphs + 100;
  for (uint32_t p = 0; p < 10; ++p)
    for (uint32_t k = 0; k < 10; ++k) places.push_back(1 + p * (newCount - 20) / 10 + k);
  Run(s, Noto(), cvl::TGlyphIndexMap::ForInsertion(Noto().Glyphs, places));
}

BENCHMARK(BM_NotoSansInsertOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotoSansDeleteOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DroidFallbackInsertOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DroidFallbackDeleteOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotoSansInsertHundredAtTenPlaces)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
