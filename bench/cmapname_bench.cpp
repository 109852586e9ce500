// Load and serialise of the cmap and name tables of large real fonts (tens of thousands of
// mappings, format 4 and format 12 subtables).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "font/tables/cmap.h"
#include "font/tables/name.h"

namespace {

// Reads the 12-byte sfnt header, takes the table count from bytes 4 and 5 (big-endian), then reads
// that many 16-byte directory records; with 20 tables that is 320 bytes. The first record whose
// four tag bytes match gives a 32-bit offset at record byte 8 and a length at byte 12, and the
// table's bytes are read from there. A missing file, a short read or an absent tag all give an
// empty result.
cvl::TBytes TableOf(const std::string& path, const std::string& tag) {
  std::ifstream f(path, std::ios::binary);
  uint8_t head[12];
  if (!f.read(reinterpret_cast<char*>(head), 12)) return {};
  unsigned n = (head[4] << 8) | head[5];
  cvl::TBytes dir(16 * size_t(n));
  if (!f.read(reinterpret_cast<char*>(dir.data()), std::streamsize(dir.size()))) return {};
  for (unsigned i = 0; i < n; ++i) {
    const uint8_t* e = &dir[16 * i];
    if (std::string(reinterpret_cast<const char*>(e), 4) != tag) continue;
    uint32_t offset = cvl::GetU32(cvl::TByteSpan(e, 16), 8);
    uint32_t length = cvl::GetU32(cvl::TByteSpan(e, 16), 12);
    cvl::TBytes data(length);
    f.seekg(offset);
    if (!f.read(reinterpret_cast<char*>(data.data()), length)) return {};
    return data;
  }
  return {};
}

// Fixed install paths; when a file is missing TableOf returns empty and the benchmark is skipped.
const char* const kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
const char* const kBabelStone = "/usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf";

template <typename Table>
void LoadAndSerialise(benchmark::State& state, const char* path, const char* tag) {
  // The table is read from disk once, before timing, so file I/O is not measured.
  cvl::TBytes raw = TableOf(path, tag);
  if (raw.empty()) {
    state.SkipWithError((std::string(path) + " is not installed").c_str());
    return;
  }
  size_t mappings = 0;
  for (auto _ : state) {
    // A fresh table each iteration, so every pass measures a full load from the raw bytes followed
    // by a serialisation.
    Table t;
    if (!t.Load(raw)) {
      state.SkipWithError("load failed");
      return;
    }
    cvl::TBytes out = t.Serialize();
    benchmark::DoNotOptimize(out.data());
    if constexpr (std::is_same_v<Table, cvl::TFTcmap>) {
      // Reset each iteration, so the counter reports one table's total rather than a sum over
      // iterations.
      mappings = 0;
      for (const auto& s : t.Subtables()) mappings += s.Mappings.size();
    }
  }
  state.counters["bytes"] = double(raw.size());
  // Left out for name tables, whose count stays zero.
  if (mappings) state.counters["mappings"] = double(mappings);
}

void BM_CmapDroidSansFallbackFull(benchmark::State& s) { LoadAndSerialise<cvl::TFTcmap>(s, kDroid, "cmap"); }
void BM_CmapBabelStoneHan(benchmark::State& s) { LoadAndSerialise<cvl::TFTcmap>(s, kBabelStone, "cmap"); }
void BM_NameDroidSansFallbackFull(benchmark::State& s) { LoadAndSerialise<cvl::TFTname>(s, kDroid, "name"); }
void BM_NameBabelStoneHan(benchmark::State& s) { LoadAndSerialise<cvl::TFTname>(s, kBabelStone, "name"); }

// Renumbering after a glyph deletion touches every mapping once.
void BM_CmapGlyphDeletedBabelStoneHan(benchmark::State& state) {
  // The table is loaded once; only the renumbering is timed.
  cvl::TBytes raw = TableOf(kBabelStone, "cmap");
  cvl::TFTcmap t;
  // One message covers both a missing file and a failed load.
  if (raw.empty() || !t.Load(raw)) {
    state.SkipWithError("BabelStoneHan.ttf is not installed");
    return;
  }
  for (auto _ : state) {
    // Each iteration renumbers twice, an insertion and then a deletion at glyph 100; DoNotOptimize
    // keeps the deletion's result from being discarded.
    t.GlyphInserted(100);
    benchmark::DoNotOptimize(t.GlyphDeleted(100));
  }
}

}  // namespace

BENCHMARK(BM_CmapDroidSansFallbackFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmapBabelStoneHan)->Unit(benchmark::kMillisecond);
// Name tables are small, so these two report in microseconds.
BENCHMARK(BM_NameDroidSansFallbackFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NameBabelStoneHan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CmapGlyphDeletedBabelStoneHan)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
