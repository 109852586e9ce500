// Deleting 1,000 selected glyphs from a large CJK font (DroidSansFallbackFull, 49,382 glyphs,
// half of them composite) and undoing it. Reports the time of each and the undo memory
// (TotalSize of the font's engine) the deletion took, next to the size of the font file.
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

}  // namespace

BENCHMARK(BM_Delete1000Glyphs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Undo1000GlyphDeletion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
