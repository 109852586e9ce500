#pragma once
// gvar, the glyph variations table, as bytes with a view over them.
//
// The table is a header, one offset per glyph plus one (16-bit offsets halved, or 32-bit),
// the shared peak tuples, and every glyph's variation data one after another in glyph order.
// The font keeps gvar as raw bytes; an edit of one glyph's outline replaces that glyph's
// data alone (SpliceGlyphVariations): the header, the shared tuples, every other glyph's
// data and whatever else the file holds between them stay as they were, byte for byte, and
// only the offsets after the glyph move. Splicing back the data a splice replaced, in the
// offset format the table had, gives back the table exactly (TGvarGlyphRecord).
#include <cstdint>
#include <span>
#include <vector>

#include "variations/tuplevariations.h"
#include "variations/varcommon.h"

namespace cvl {

class TGvarTable {
public:
  // Reads the header, the shared tuples and the offsets, and checks that every glyph's data
  // lies within the bytes (the bytes must outlive the view).
  static TVarResult<TGvarTable> Read(TByteSpan gvar);

  uint16_t AxisCount() const { return FAxisCount; }
  uint16_t GlyphCount() const { return FGlyphCount; }
  bool LongOffsets() const { return FLongOffsets; }
  const std::vector<std::vector<int16_t>>& SharedTuples() const { return FShared; }
  // Glyph index g's variation data (empty when it has none or g is beyond the table).
  TByteSpan GlyphData(uint16_t g) const;
  // The format its tuple store is decoded and written with, for a glyph of pointCount
  // points (or components), the four phantom points not counted.
  TTupleStoreFormat StoreFormat(uint32_t pointCount) const;
  // Glyph index g's tuple variations, for a glyph of pointCount points (or components).
  TVarResult<std::vector<TTupleVariation>> GlyphVariations(uint16_t g, uint32_t pointCount) const;
  TByteSpan Bytes() const { return FBytes; }

private:
  TByteSpan FBytes;
  uint16_t FAxisCount = 0;
  uint16_t FGlyphCount = 0;
  bool FLongOffsets = false;
  uint32_t FSharedOffset = 0;
  uint32_t FDataOffset = 0;
  std::vector<std::vector<int16_t>> FShared;
  std::vector<uint32_t> FOffsets;  // glyphCount + 1 byte offsets from the data array
};

// A copy of gvar with glyph index g's data replaced by data. The offset format is kept
// unless the table no longer fits it (then 32-bit offsets); longOffsets forces a format.
// In the 16-bit format data of odd length gets a padding byte. Errors: a table that cannot
// be read, g beyond its glyphs, a layout where the shared tuples overlap the glyph's data.
TVarResult<TBytes> SpliceGlyphVariations(TByteSpan gvar, uint16_t g, TByteSpan data,
                                         std::optional<bool> longOffsets = std::nullopt);

// What an undo step keeps of a glyph's variations: its data and the table's offset format.
// Taken before an edit and spliced back on undo, it gives back the table byte for byte;
// taken again just before the undo splices, it is the redo record.
//
//   auto before = TGvarGlyphRecord::Of(gvar, g);        // kept by the undo step
//   gvar = *GvarAfterOutlineEdit(gvar, g, ...);          // the edit
//   undo: auto after = TGvarGlyphRecord::Of(gvar, g); gvar = *before->Restore(gvar);
//   redo: gvar = *after->Restore(gvar);
struct TGvarGlyphRecord {
  uint16_t Glyph = 0;
  TBytes Data;
  bool LongOffsets = false;

  static TVarResult<TGvarGlyphRecord> Of(TByteSpan gvar, uint16_t g);
  // The table with this record's data spliced back in.
  TVarResult<TBytes> Restore(TByteSpan gvar) const { return SpliceGlyphVariations(gvar, Glyph, Data, LongOffsets); }
  bool operator==(const TGvarGlyphRecord&) const = default;
};

}  // namespace cvl
