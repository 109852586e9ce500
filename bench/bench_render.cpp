// Glyph drawing speed: every glyph of DejaVu Sans drawn into a cell bitmap through
// DrawGlyphToBitmap at the font window's default glyph size (26 pt in a 52 x 52 cell) and at
// 72 pt, the same glyphs rendered by FreeType (monochrome, no hinting) at the same pixel size
// in the same run, and one screen of 300 font window cells (goal: under 16 ms, one frame).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "geometry/pixelcoord.h"
#include "platform/qtdrawingsurface.h"

using namespace cvl;

namespace {

const char* const FontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct TLoaded {
  TFTfont Font;
  TRecordingPrompter Prompter;
  bool Ok = false;
  TLoaded() {
    Font.Prompter = &Prompter;
    Ok = bool(Font.LoadFromFile(FontPath));
  }
};

TLoaded& Loaded() {
  static TLoaded loaded;
  return loaded;
}

// The font window's cell: SingleWidth x (SingleHeight + caption band), glyph origin and
// baseline as the font window places them.
struct TCell {
  int W, H, B, OffsetX, OffsetY;
  explicit TCell(double size) {
    W = std::max(52, int(2 * size));
    H = W;
    B = 14;
    OffsetX = (W - int(std::nearbyint(size))) / 2 - 4;
    OffsetY = (int(std::nearbyint(size * 0.5)) - H / 5) / 2 + B + 8;
  }
};

void BM_EngineAllGlyphs(benchmark::State& state) {
  TLoaded& l = Loaded();
  if (!l.Ok) return state.SkipWithError("DejaVuSans.ttf missing (fonts-dejavu-core)");
  const double size = double(state.range(0));
  const TCell cell(size);
  TQtBitmap bitmap(cell.W, cell.H + cell.B);
  bitmap.Canvas().SetPen({clBlack, 1, TPenStyle::Solid, TPenMode::Copy});
  const int count = l.Font.Table<TFTglyf>()->Count();
  for (auto _ : state) {
    for (int n = 1; n <= count; ++n) {
      bitmap.Canvas().SetBrush({clWhite, TBrushStyle::Solid});
      bitmap.Canvas().FillRect({0, 0, cell.W, cell.H + cell.B});
      benchmark::DoNotOptimize(DrawGlyphToBitmap(l.Font, n, bitmap, cell.OffsetX, cell.OffsetY, cell.B - 1, size));
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_FreeTypeAllGlyphs(benchmark::State& state) {
  TLoaded& l = Loaded();
  if (!l.Ok) return state.SkipWithError("DejaVuSans.ttf missing (fonts-dejavu-core)");
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, FontPath, 0, &face))
    return state.SkipWithError("FreeType cannot open the font");
  // The same pixels per em as the engine: size x screen ppi / 72.
  const int ppi = QtScreenPixelsPerInchY();
  FT_Set_Char_Size(face, 0, FT_F26Dot6(state.range(0) * 64), ppi, ppi);
  const int count = int(face->num_glyphs);
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      if (FT_Load_Glyph(face, i, FT_LOAD_NO_HINTING | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO) == 0)
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// One screen of the font window: 300 cells, each a new bitmap drawn and copied to the screen
// picture (captions left out: they are text, not glyph drawing).
void BM_ScreenOf300Cells(benchmark::State& state) {
  TLoaded& l = Loaded();
  if (!l.Ok) return state.SkipWithError("DejaVuSans.ttf missing (fonts-dejavu-core)");
  const double size = 26;
  const TCell cell(size);
  const int columns = 20, rows = 15;
  TQtBitmap screen(columns * cell.W, rows * (cell.H + cell.B));
  const int first = int(state.range(0));
  for (auto _ : state) {
    for (int k = 0; k < columns * rows; ++k) {
      TQtBitmap bitmap(cell.W, cell.H + cell.B);
      bitmap.Canvas().SetPen({clBlack, 1, TPenStyle::Solid, TPenMode::Copy});
      DrawGlyphToBitmap(l.Font, first + k, bitmap, cell.OffsetX, cell.OffsetY, cell.B - 1, size);
      screen.Canvas().Draw((k % columns) * cell.W, (k / columns) * (cell.H + cell.B), bitmap);
    }
    benchmark::DoNotOptimize(screen.Image().constBits());
  }
}

}  // namespace

BENCHMARK(BM_EngineAllGlyphs)->Arg(26)->Arg(72)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeAllGlyphs)->Arg(26)->Arg(72)->Unit(benchmark::kMillisecond);
// Glyph 1 starts with Latin letters; glyph 2000 sits among accented and CJK-free symbols.
BENCHMARK(BM_ScreenOf300Cells)->Arg(1)->Arg(2000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
