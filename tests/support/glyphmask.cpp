/*
 * Builds the pixel masks that the engine-versus-FreeType tests compare, and measures how far a
 * pixel lies from an edge. Both masks use the canvas geometry of MaskSize and MaskOriginX, so
 * their pixels line up one for one.
 */
#include "glyphmask.h"

#include <cstdlib>

namespace cvltest {

TGlyphMask MaskOfBitmap(cvl::TQtBitmap& bitmap) {
  const int w = bitmap.Width(), h = bitmap.Height();
  TGlyphMask m{w, h, std::vector<uint8_t>(size_t(w) * h)};
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    // A pixel counts as dark when the first of its three bytes is below 128.
    for (int x = 0; x < w; ++x) m.On[y * w + x] = row[3 * x] < 128;
  }
  return m;
}

TGlyphMask FreeTypeMask(FT_Face face, int g, int ppem) {
  const int size = MaskSize(ppem);
  TGlyphMask m{size, size, std::vector<uint8_t>(size_t(size) * size)};
  // Any FreeType failure returns the blank canvas instead of an error.
  if (FT_Set_Pixel_Sizes(face, ppem, ppem) != 0) return m;
  if (FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO) != 0) return m;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return m;
  const FT_Bitmap& b = face->glyph->bitmap;
  const int originX = MaskOriginX(ppem), baseline = size / 2;
  for (unsigned row = 0; row < b.rows; ++row)
    for (unsigned col = 0; col < b.width; ++col) {
      // Mono rows pack 8 pixels per byte, most significant bit first, pitch bytes apart: column 10
      // reads bit 5 of byte 1.
      const bool on = (b.buffer[row * b.pitch + col / 8] >> (7 - col % 8)) & 1;
      // bitmap_top counts upward from the baseline, so it is subtracted; pixels off the canvas are
      // dropped.
      const int x = originX + face->glyph->bitmap_left + int(col), y = baseline - face->glyph->bitmap_top + int(row);
      if (on && x >= 0 && y >= 0 && x < size && y < size) m.On[y * size + x] = 1;
    }
  return m;
}

int EdgeDistance(const TGlyphMask& m, int x, int y, int limit) {
  const bool self = m.At(x, y);
  // Checks square rings of growing radius d; a pixel touching the other colour returns 1.
  for (int d = 1; d <= limit; ++d)
    for (int dy = -d; dy <= d; ++dy)
      for (int dx = -d; dx <= d; ++dx)
        if ((std::abs(dx) == d || std::abs(dy) == d) && m.At(x + dx, y + dy) != self) return d;
  return limit + 1;
}

}  // namespace cvltest
