// Monochrome pictures of one glyph, drawn by the engine and by FreeType on the same canvas, for
// the tests that hold the engine's pixels against FreeType's.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

#include "platform/qtdrawingsurface.h"

namespace cvltest {

// A canvas of 4 em square (4 * ppem + 20 pixels), the glyph origin one em (ppem + 10 pixels)
// from the left and the baseline in the middle.
struct TGlyphMask {
  int W = 0, H = 0;
  std::vector<uint8_t> On;
  bool At(int x, int y) const { return x >= 0 && y >= 0 && x < W && y < H && On[y * W + x]; }
};

inline int MaskSize(int ppem) { return 4 * ppem + 20; }
inline int MaskOriginX(int ppem) { return ppem + 10; }

// The dark pixels of a bitmap the engine drew on such a canvas.
TGlyphMask MaskOfBitmap(cvl::TQtBitmap& bitmap);
// FreeType's monochrome rendering without hinting of glyph index g at ppem pixels per em.
TGlyphMask FreeTypeMask(FT_Face face, int g, int ppem);
// Chessboard distance from (x, y) to the nearest pixel of the other colour in m, up to
// limit + 1: how far a differing pixel lies from FreeType's edge.
int EdgeDistance(const TGlyphMask& m, int x, int y, int limit);

}  // namespace cvltest
