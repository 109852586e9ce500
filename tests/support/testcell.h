#pragma once
// A glyph cell as the drawing tests lay one out, and the pixel engine set up to draw into it.
#include <cstdint>

#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/head.h"
#include "geometry/pixelcoord.h"

namespace cvltest {

// The point size a glyph is drawn at (at 96 dpi), the cell's size in pixels, where the
// glyph's origin lies in it, and the row the clip rectangle starts at.
struct TTestCell {
  double PointSize;
  int32_t Width, Height, OffsetX, OffsetY, ClipTop;
};

inline cvl::TPixelCoordinates CellEngine(const cvl::TFTfont& font, const TTestCell& cell, cvl::TPrompter* prompter) {
  cvl::TPixelCoordinates e;
  e.Prompter = prompter;
  e.ScaleX = e.ScaleY = cell.PointSize * 96 / (72.0 * font.Table<cvl::TFThead>()->unitsPerEm);
  e.TargetWidth = cell.Width;
  e.TargetHeight = cell.Height;
  e.OffsetX = cell.OffsetX;
  e.OffsetY = cell.OffsetY;
  e.ClipRect = {-1, cell.ClipTop, cell.Width, cell.Height};
  return e;
}

}  // namespace cvltest
