#pragma once
// The "CVL Glyph Selection" block: whole glyphs copied from one font and pasted into another
// (or the same) font, through the system clipboard or any other carrier. Little-endian, no
// alignment between entries:
//   header   u32 marker (100), u32 unitsPerEm of the source, u32 N
//   entry    u16 source glyph number (from 1), s16 kind (0 simple, -2 no outline, -1 composite)
//   kind 0   s16 contours C, 2 pad, s32 points P, u16 instruction length I, 6 pad,
//            4 doubles xMin yMin xMax yMax, P x (u8 on-curve, 7 pad, double x, double y),
//            C x u16 end points, I instruction bytes
// Composite glyphs are carried as kind -2 (their components are not copied).
#include <cstdint>
#include <vector>

#include "font/tables/bytes.h"
#include "font/tables/glyf.h"

namespace cvl {

class TFTfont;

constexpr uint32_t GlyphSelectionMarker = 100;
constexpr const char* PasteGlyphsStepName = "Paste Glyphs";

// One glyph of a block as read.
struct TGlyphSelectionEntry {
  uint16_t SourceGlyph = 0;  // glyph number in the source font
  TGlyphKind Kind = TGlyphKind::Empty;
  bool NoContoursBeep = false;  // contour count and its padding all zero
  TGlyphSimpleData Outline;     // kind 0 only
};

struct TGlyphSelection {
  uint32_t UnitsPerEm = 0;
  std::vector<TGlyphSelectionEntry> Entries;
};

// The selected glyphs of the font, in ascending glyph number. Built in two passes over the
// same routine: one measures, one writes into a zero-filled block of that size.
// Throws ERangeError when a glyph does not fit the format (more than 65535 selected glyphs).
TBytes BuildGlyphSelectionBlock(const TFTfont& font);

// Reads a block. False when the marker is not 100 or the block is malformed (truncated,
// counts that do not match, end points out of order, unitsPerEm 0): such a block is ignored.
bool ReadGlyphSelectionBlock(TByteSpan block, TGlyphSelection& out);

// Pastes a block into the font as one undo step "Paste Glyphs" (see the block's rules:
// N equal to the selected count puts entry k onto the k-th selected glyph, otherwise onto
// the source glyph number, clamped to the last glyph; points scaled by this font's
// unitsPerEm / the block's; instructions dropped). Undo gives every target glyph back as it
// was (kind, outline or components) and restores the selection.
// Returns false (font unchanged) when the block is ignored, also when an outline, scaled,
// would lie outside the coordinates a glyph can hold. beep is set when an entry
// carried an outline without contours.
bool PasteGlyphSelectionBlock(TFTfont& font, TByteSpan block, bool* beep = nullptr);

}  // namespace cvl
