// Deleting 1,000 selected glyphs from a large CJK font (DroidSansFallbackFull, 49,382 glyphs,
// half of them composite) and undoing it. Reports the time of each and the undo memory
// (TotalSize of the font's engine) the deletion took, next to the size of the font file.
// Inserting and deleting one glyph in Noto Sans and in that font, and 100 glyphs at 10 places
// in Noto Sans, with the layout tables (GSUB, GPOS, GDEF) following: aims under 30 ms for
// one glyph, under 100 ms for the 100.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "undo/kelundoredorepeat.h"

namespace {

const char* const FontPath = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

struct TFixture {
  cvl::TRecordingPrompter Prompter;  // answers OK, should anything ask
  cvl::TFTfont Font;
  cvl::TDeleteOptions DeleteAll{cvl::TDeletePolicy::Delete, cvl::TDeletePolicy::Delete, cvl::TDeletePolicy::Delete,
                                cvl::TDeletePolicy::Delete, cvl::TDeletePolicy::Delete,
                                cvl::TDeletePolicy::Delete};  // nothing asks
  std::vector<int> Selection;
  bool Ok = false;

  TFixture() {
    Font.Prompter = &Prompter;
    if (!std::filesystem::exists(FontPath) || !Font.LoadFromFile(FontPath)) return;
    Font.UndoEngine->SetPrompter(&Prompter);
    // 1,000 glyphs spread over the whole font: simple and composite ones, some of them
    // components of others.
    int count = Font.Table<cvl::TFTglyf>()->Count();
    for (int i = 0; i < 1000; ++i) Selection.push_back(1 + int(int64_t(i) * (count - 1) / 1000));
    Ok = true;
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void BM_Delete1000Glyphs(benchmark::State& state) {
  TFixture& f = Fixture();
  if (!f.Ok) {
    state.SkipWithError("needs fonts-droid-fallback (DroidSansFallbackFull.ttf)");
    return;
  }
  int64_t undoBytes = 0;
  for (auto _ : state) {
    f.Font.Table<cvl::TFTglyf>()->SetSelection(f.Selection);
    f.Font.DeleteGlyphs(f.DeleteAll);
    state.PauseTiming();
    undoBytes = f.Font.UndoEngine->TotalSize();
    if (f.Font.Table<cvl::TFTglyf>()->Count() != 49382 - 1000) state.SkipWithError("not every glyph was deleted");
    f.Font.UndoEngine->Undo();
    state.ResumeTiming();
  }
  state.counters["undo_bytes"] = double(undoBytes);
  state.counters["undo_bytes_per_glyph"] = double(undoBytes) / 1000.0;
  state.counters["font_file_bytes"] = double(std::filesystem::file_size(FontPath));
}

void BM_Undo1000GlyphDeletion(benchmark::State& state) {
  TFixture& f = Fixture();
  if (!f.Ok) {
    state.SkipWithError("needs fonts-droid-fallback (DroidSansFallbackFull.ttf)");
    return;
  }
  int64_t afterUndo = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.Font.Table<cvl::TFTglyf>()->SetSelection(f.Selection);
    f.Font.DeleteGlyphs(f.DeleteAll);
    state.ResumeTiming();
    f.Font.UndoEngine->Undo();
    state.PauseTiming();
    afterUndo = f.Font.UndoEngine->TotalSize();  // the redo records
    if (f.Font.Table<cvl::TFTglyf>()->Count() != 49382) state.SkipWithError("undo did not restore every glyph");
    state.ResumeTiming();
  }
  state.counters["redo_bytes"] = double(afterUndo);
}

// ---- One operation with the layout tables: insert or delete one glyph in the middle, and
// 100 glyphs at 10 places in one insertion; each is undone again outside the timing.

struct TLayoutFont {
  cvl::TRecordingPrompter Prompter;  // answers OK to the deletion's question
  cvl::TFTfont Font;
  bool Ok = false;
  explicit TLayoutFont(const char* path) {
    Font.Prompter = &Prompter;
    if (!std::filesystem::exists(path) || !Font.LoadFromFile(path)) return;
    Font.UndoEngine->SetPrompter(&Prompter);
    Ok = Font.RawTable("GPOS") != nullptr;
  }
};

TLayoutFont& NotoSans() {
  static TLayoutFont f("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf");
  return f;
}
TLayoutFont& DroidFallback() {
  static TLayoutFont f(FontPath);
  return f;
}

// Runs one operation on the selection per iteration and undoes it untimed.
template <class TOperation>
void RunUndone(benchmark::State& state, TLayoutFont& f, const std::vector<int>& selection, TOperation operation) {
  if (!f.Ok) {
    state.SkipWithError("font not installed (fonts-noto-core, fonts-droid-fallback)");
    return;
  }
  const int count = f.Font.Table<cvl::TFTglyf>()->Count();
  for (auto _ : state) {
    state.PauseTiming();
    f.Font.Table<cvl::TFTglyf>()->SetSelection(selection);
    state.ResumeTiming();
    if (!operation(f.Font)) state.SkipWithError("the operation was refused");
    state.PauseTiming();
    f.Font.UndoEngine->Undo();
    if (f.Font.Table<cvl::TFTglyf>()->Count() != count) state.SkipWithError("undo did not restore the glyph count");
    state.ResumeTiming();
  }
}

bool InsertOneBefore(cvl::TFTfont& font) { return font.InsertGlyphs(cvl::TInsertMode::BeforeEachSelected, 1); }
bool DeleteSelected(cvl::TFTfont& font) {
  return font.DeleteGlyphs({cvl::TDeletePolicy::Delete, cvl::TDeletePolicy::Delete, cvl::TDeletePolicy::Delete,
                            cvl::TDeletePolicy::Delete, cvl::TDeletePolicy::Delete, cvl::TDeletePolicy::Delete});
}

int Middle(TLayoutFont& f) { return f.Ok ? f.Font.Table<cvl::TFTglyf>()->Count() / 2 : 1; }

void BM_NotoSansInsertOneGlyph(benchmark::State& s) { RunUndone(s, NotoSans(), {Middle(NotoSans())}, InsertOneBefore); }
void BM_NotoSansDeleteOneGlyph(benchmark::State& s) { RunUndone(s, NotoSans(), {Middle(NotoSans())}, DeleteSelected); }
void BM_DroidFallbackInsertOneGlyph(benchmark::State& s) {
  RunUndone(s, DroidFallback(), {Middle(DroidFallback())}, InsertOneBefore);
}
void BM_DroidFallbackDeleteOneGlyph(benchmark::State& s) {
  RunUndone(s, DroidFallback(), {Middle(DroidFallback())}, DeleteSelected);
}
void BM_NotoSansInsertHundredGlyphsAtTenPlaces(benchmark::State& s) {
  std::vector<int> places;
  const int count = NotoSans().Ok ? NotoSans().Font.Table<cvl::TFTglyf>()->Count() : 10;
  for (int p = 0; p < 10; ++p) places.push_back(2 + p * (count - 2) / 10);
  RunUndone(s, NotoSans(), places, [](cvl::TFTfont& font) { return font.InsertGlyphs(cvl::TInsertMode::BeforeEachSelected, 10); });
}

}  // namespace

BENCHMARK(BM_NotoSansInsertOneGlyph)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_NotoSansDeleteOneGlyph)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DroidFallbackInsertOneGlyph)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DroidFallbackDeleteOneGlyph)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_NotoSansInsertHundredGlyphsAtTenPlaces)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Delete1000Glyphs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Undo1000GlyphDeletion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
