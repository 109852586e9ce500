// Reading and writing the glyph list (glyf + loca) of large real fonts, and the list
// operations that move every later entry.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <fstream>
#include <map>
#include <string>

#include "font/tables/glyf.h"

namespace {

const char* const kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
const char* const kBabelStone = "/usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf";

// The four inputs TFTglyf::Load takes: raw glyf and loca bytes, indexToLocFormat from head and
// numGlyphs from maxp.
struct TFontTables {
  cvl::TBytes Glyf, Loca;
  int16_t Format = 0;
  uint16_t NumGlyphs = 0;
};

// Reads the whole file, walks the table directory and copies every table into a map by tag. It
// fails on a file shorter than the header, on a table extending past the end, or when any of glyf,
// loca, head or maxp is absent.
bool ReadFont(const std::string& path, TFontTables& out) {
  std::ifstream f(path, std::ios::binary);
  cvl::TBytes file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (file.size() < 12) return false;
  std::map<std::string, cvl::TBytes> tables;
  unsigned n = cvl::GetU16(file, 4);
  for (unsigned i = 0; i < n; ++i) {
    size_t e = 12 + 16 * size_t(i);
    std::string tag(reinterpret_cast<const char*>(&file[e]), 4);
    uint32_t off = cvl::GetU32(file, e + 8), len = cvl::GetU32(file, e + 12);
    // Comparing len with size minus off avoids the overflow that off + len could cause.
    if (off > file.size() || len > file.size() - off) return false;
    tables[tag] = cvl::TBytes(file.begin() + off, file.begin() + off + len);
  }
  if (!tables.count("glyf") || !tables.count("loca") || !tables.count("head") || !tables.count("maxp")) return false;
  out.Glyf = std::move(tables["glyf"]);
  out.Loca = std::move(tables["loca"]);
  // indexToLocFormat sits at byte 50 of head, and numGlyphs at byte 4 of maxp.
  out.Format = cvl::GetS16(tables["head"], 50);
  out.NumGlyphs = cvl::GetU16(tables["maxp"], 4);
  return true;
}

double PeakMB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes. It is the peak of the
  // whole process, including any benchmark that ran earlier in the same run.
  return u.ru_maxrss / 1024.0;
}

// The flags choose what is timed: load alone, serialising an already loaded copy, or load followed
// by serialising that fresh copy.
void LoadAndWrite(benchmark::State& state, const char* path, bool load, bool write) {
  TFontTables t;
  if (!ReadFont(path, t)) {
    state.SkipWithError((std::string(path) + " is not installed").c_str());
    return;
  }
  // Loaded once before timing, both for the point count and as the source in the write-only case.
  cvl::TFTglyf loaded;
  loaded.Load(t.Glyf, t.Loca, t.Format, t.NumGlyphs);
  size_t points = 0;
  // The loop runs indices 1 through Count(), and only simple glyphs add their NumberOfPoints.
  for (int n = 1; n <= loaded.Count(); ++n)
    if (loaded.GlyphKind(n) == cvl::TGlyphKind::Simple) points += size_t(loaded.GetHeader(n).NumberOfPoints);
  for (auto _ : state) {
    if (load) {
      cvl::TFTglyf g;
      if (!g.Load(t.Glyf, t.Loca, t.Format, t.NumGlyphs)) {
        state.SkipWithError("load failed");
        return;
      }
      if (write) {
        cvl::TBytes loca;
        // loca and fmt receive Serialize's other outputs and are then discarded.
        int16_t fmt;
        benchmark::DoNotOptimize(g.Serialize(loca, fmt).data());
      }
    } else {
      cvl::TBytes loca;
      int16_t fmt;
      benchmark::DoNotOptimize(loaded.Serialize(loca, fmt).data());
    }
  }
  // 1048576 is 2^20 bytes, one megabyte.
  state.counters["glyfMB"] = t.Glyf.size() / 1048576.0;
  state.counters["glyphs"] = t.NumGlyphs;
  state.counters["points"] = double(points);
  state.counters["peakRSS_MB"] = PeakMB();
}

void BM_GlyfLoadDroidSansFallbackFull(benchmark::State& s) { LoadAndWrite(s, kDroid, true, false); }
void BM_GlyfWriteDroidSansFallbackFull(benchmark::State& s) { LoadAndWrite(s, kDroid, false, true); }
void BM_GlyfLoadWriteDroidSansFallbackFull(benchmark::State& s) { LoadAndWrite(s, kDroid, true, true); }
void BM_GlyfLoadBabelStoneHan(benchmark::State& s) { LoadAndWrite(s, kBabelStone, true, false); }
// Every glyph turned into point records, as after touching them all in an editor.
void BM_GlyfDecodeAllBabelStoneHan(benchmark::State& state) {
  TFontTables t;
  if (!ReadFont(kBabelStone, t)) {
    state.SkipWithError("BabelStoneHan.ttf is not installed");
    return;
  }
  // The timing covers Load plus Entries() on every iteration; the result of Load is not checked
  // here.
  for (auto _ : state) {
    cvl::TFTglyf g;
    g.Load(t.Glyf, t.Loca, t.Format, t.NumGlyphs);
    benchmark::DoNotOptimize(g.Entries().data());
  }
  state.counters["peakRSS_MB"] = PeakMB();
}
void BM_GlyfWriteBabelStoneHan(benchmark::State& s) { LoadAndWrite(s, kBabelStone, false, true); }
void BM_GlyfLoadWriteBabelStoneHan(benchmark::State& s) { LoadAndWrite(s, kBabelStone, true, true); }

// Inserting and deleting glyph 1 moves every later entry; referencing walks every component.
void BM_GlyfInsertDeleteFirstBabelStoneHan(benchmark::State& state) {
  TFontTables t;
  cvl::TFTglyf g;
  if (!ReadFont(kBabelStone, t) || !g.Load(t.Glyf, t.Loca, t.Format, t.NumGlyphs)) {
    state.SkipWithError("BabelStoneHan.ttf is not installed");
    return;
  }
  // The list is one entry short before timing begins, so each iteration's insertion at 1 and
  // deletion at 1 happen in that room.
  g.DeleteGlyphEntry(g.Count());  // room for one more
  for (auto _ : state) {
    g.InsertGlyphEntry(1, cvl::TGlyphKind::Empty);
    // Shifts of +1 from 0 and then -1 from 1 walk the references twice per iteration.
    g.ShiftReferences(0, +1);
    g.ShiftReferences(1, -1);
    g.DeleteGlyphEntry(1);
  }
}

// The table is loaded once, and only ReferenceCounts over the whole Droid glyph list is timed.
void BM_GlyfReferenceCountsDroidSansFallbackFull(benchmark::State& state) {
  TFontTables t;
  cvl::TFTglyf g;
  if (!ReadFont(kDroid, t) || !g.Load(t.Glyf, t.Loca, t.Format, t.NumGlyphs)) {
    state.SkipWithError("DroidSansFallbackFull.ttf is not installed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(g.ReferenceCounts().data());
}

}  // namespace

BENCHMARK(BM_GlyfLoadDroidSansFallbackFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyfWriteDroidSansFallbackFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyfLoadWriteDroidSansFallbackFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyfLoadBabelStoneHan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyfWriteBabelStoneHan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyfLoadWriteBabelStoneHan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyfDecodeAllBabelStoneHan)->Unit(benchmark::kMillisecond);
// These two finish in well under a millisecond, so they report in microseconds.
BENCHMARK(BM_GlyfInsertDeleteFirstBabelStoneHan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyfReferenceCountsDroidSansFallbackFull)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
