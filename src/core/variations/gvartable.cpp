/*
 * Reads a gvar table's header, offset array and shared tuples into a view over the caller's bytes,
 * and rebuilds the table with one glyph's variation data replaced. Read checks every glyph's byte
 * range, so GlyphData can take subspans without further checks and GlyphVariations can decode them
 * with the table's tuple format. SpliceGlyphVariations reads the header again and writes a new
 * table in three parts: everything before the glyph's data, the new data, and everything after it.
 * Offsets after the glyph move by the change in length, and the whole tail moves by any change in
 * the offset array's size. TGvarGlyphRecord::Of copies one glyph's data and the offset format so
 * they can be spliced back later.
 */
#include "variations/gvartable.h"

#include <algorithm>

namespace cvl {

namespace {

// Major and minor version, axis count, shared tuple count, 32-bit shared offset, glyph count,
// flags and 32-bit data offset: the fields at 0, 2, 4, 6, 8, 12, 14 and 16 that the splice also
// reads directly.
constexpr size_t GvarHeaderSize = 20;
constexpr uint16_t LongOffsetsFlag = 0x0001;
const char* const GvarTag = "gvar";

}  // namespace

TVarResult<TGvarTable> TGvarTable::Read(TByteSpan gvar) {
  TGvarTable t;
  t.FBytes = gvar;
  try {
    TByteReader r(gvar);
    const uint16_t major = r.U16();
    r.U16();  // minor version
    if (major != 1) return TVarError{GvarTag, "version " + std::to_string(major) + " is not supported"};
    t.FAxisCount = r.U16();
    const uint16_t sharedCount = r.U16();
    t.FSharedOffset = r.U32();
    t.FGlyphCount = r.U16();
    t.FLongOffsets = r.U16() & LongOffsetsFlag;
    t.FDataOffset = r.U32();
    t.FOffsets.resize(size_t(t.FGlyphCount) + 1);
    // Short offsets are stored halved: a stored 5 is byte 10 of the data array.
    for (uint32_t& o : t.FOffsets) o = t.FLongOffsets ? r.U32() : 2u * r.U16();
    r.Seek(t.FSharedOffset);
    t.FShared.resize(sharedCount);
    for (auto& tuple : t.FShared) {
      tuple.resize(t.FAxisCount);
      for (int16_t& v : tuple) v = r.S16();
    }
    for (size_t g = 0; g < t.FGlyphCount; ++g) {
      // The sums are taken in 64 bits so a data offset plus a large glyph offset cannot wrap past
      // 32 bits and slip through the bounds check.
      const uint64_t from = uint64_t(t.FDataOffset) + t.FOffsets[g];
      const uint64_t to = uint64_t(t.FDataOffset) + t.FOffsets[g + 1];
      if (from > to) return TVarError{GvarTag, "the offsets of glyph " + std::to_string(g) + " run backwards"};
      if (to > gvar.size())
        return TVarError{GvarTag, "the data of glyph " + std::to_string(g) + " runs past the end of the table"};
    }
  } catch (const ERangeError& e) {
    return TVarError{GvarTag, e.what()};
  }
  return t;
}

TByteSpan TGvarTable::GlyphData(uint16_t g) const {
  if (g >= FGlyphCount) return {};
  // Read has already checked this range for every g below the glyph count; equal neighbouring
  // offsets give an empty span.
  return FBytes.subspan(size_t(FDataOffset) + FOffsets[g], FOffsets[size_t(g) + 1] - FOffsets[g]);
}

TTupleStoreFormat TGvarTable::StoreFormat(uint32_t pointCount) const {
  TTupleStoreFormat f;
  f.AxisCount = FAxisCount;
  f.SharedTuples = FShared;
  // The four phantom points follow the outline's points, so a glyph of 10 points decodes as 14.
  f.PointCount = pointCount + 4;
  f.DeltaSets = 2;
  return f;
}

TVarResult<std::vector<TTupleVariation>> TGvarTable::GlyphVariations(uint16_t g, uint32_t pointCount) const {
  auto tuples = DecodeTupleStore(GlyphData(g), StoreFormat(pointCount));
  if (!tuples) return TVarError{GvarTag, "glyph " + std::to_string(g) + ": " + tuples.Error().Detail};
  return tuples;
}

TVarResult<TBytes> SpliceGlyphVariations(TByteSpan gvar, uint16_t g, TByteSpan data, std::optional<bool> longOffsets) {
  auto table = TGvarTable::Read(gvar);
  if (!table) return table.Error();
  const TGvarTable& t = *table;
  if (g >= t.GlyphCount())
    return TVarError{GvarTag, "glyph " + std::to_string(g) + " is beyond the table's " +
                                  std::to_string(t.GlyphCount()) + " glyphs"};
  // The data and shared offsets are not exposed by TGvarTable, so they are taken again from the
  // header bytes that Read has just validated.
  const size_t n = t.GlyphCount();
  const uint32_t dataOffset = GetU32(gvar, 16);
  const uint32_t sharedOffset = GetU32(gvar, 8);
  std::vector<uint64_t> offsets(n + 1);
  // The offsets are held in 64 bits so adding the length change to them cannot wrap.
  for (size_t i = 0; i <= n; ++i)
    offsets[i] = t.LongOffsets() ? GetU32(gvar, GvarHeaderSize + 4 * i) : 2u * uint64_t(GetU16(gvar, GvarHeaderSize + 2 * i));
  const size_t glyphStart = size_t(dataOffset + offsets[g]);
  const size_t glyphEnd = size_t(dataOffset + offsets[g + 1]);
  // Where the offset array ends: 3 glyphs with short offsets give 20 + 2 × 4 = 28.
  const size_t arrayEnd = GvarHeaderSize + (t.LongOffsets() ? 4 : 2) * (n + 1);
  // The bytes from arrayEnd to glyphStart are copied as they are, so the data array must start
  // after the offsets for that range to exist.
  if (dataOffset < arrayEnd)
    return TVarError{GvarTag, "the glyph data array overlaps the offsets"};
  const size_t sharedEnd = size_t(sharedOffset) + 2 * size_t(t.AxisCount()) * t.SharedTuples().size();
  // The shared tuples are moved by the array growth and, when they follow the glyph, by the length
  // change; they cannot be carried along if they sit inside the offsets or the bytes being
  // replaced.
  if (!t.SharedTuples().empty() && (sharedOffset < arrayEnd || (sharedOffset < glyphEnd && sharedEnd > glyphStart)))
    return TVarError{GvarTag, "the shared tuples overlap the offsets or the glyph's data"};

  // The new data, padded to an even length when the offsets are halved.
  TBytes glyph(data.begin(), data.end());
  const int64_t oldLength = int64_t(glyphEnd - glyphStart);
  // Whether every offset still fits the halved 16-bit format after the glyph's data grows by delta
  // bytes: each must be even and at most 0xFFFF once halved.
  auto fitsShort = [&](int64_t delta) {
    if (delta % 2) return false;
    for (size_t i = 0; i <= n; ++i) {
      const uint64_t o = i > g ? uint64_t(int64_t(offsets[i]) + delta) : offsets[i];
      if (o % 2 || o / 2 > 0xFFFF) return false;
    }
    return true;
  };
  bool useLong = t.LongOffsets();
  // A forced short format pads the data and fails if the offsets no longer fit; it never switches
  // to long on its own.
  if (longOffsets) {
    useLong = *longOffsets;
    if (!useLong && glyph.size() % 2) glyph.push_back(0);
    if (!useLong && !fitsShort(int64_t(glyph.size()) - oldLength))
      return TVarError{GvarTag, "the glyph data no longer fits 16-bit offsets"};
  } else if (!useLong) {
    // Unforced short offsets switch to long when the new sizes no longer fit; the padding byte
    // then stays in the data.
    if (glyph.size() % 2) glyph.push_back(0);
    useLong = !fitsShort(int64_t(glyph.size()) - oldLength);
  }
  const int64_t delta = int64_t(glyph.size()) - oldLength;
  // How far the data array moves: 3 glyphs going from short to long give 16 − 8 = 8 bytes.
  const int64_t growth = int64_t(useLong ? 4 : 2) * int64_t(n + 1) - int64_t(arrayEnd - GvarHeaderSize);

  // Everything after the offsets moves by growth; shared tuples after the glyph's data
  // also by delta (a table without shared tuples keeps its offset, which points nowhere).
  const uint64_t total = uint64_t(int64_t(gvar.size()) + growth + delta);
  // Offsets are 32-bit, so the new table must stay addressable by them.
  if (total > UINT32_MAX) return TVarError{GvarTag, "the table would pass 4 GB"};
  int64_t newShared = sharedOffset;
  if (sharedOffset >= arrayEnd) newShared += growth;
  if (!t.SharedTuples().empty() && sharedOffset >= glyphEnd) newShared += delta;
  const int64_t newData = int64_t(dataOffset) + growth;
  if (newShared < 0 || newShared > int64_t(UINT32_MAX) || newData > int64_t(UINT32_MAX))
    return TVarError{GvarTag, "an offset would pass 4 GB"};

  TByteWriter w;
  w.Reserve(size_t(total));
  // Version, axis count and shared tuple count are copied unchanged.
  w.Bytes(gvar.subspan(0, 8));
  w.U32(static_cast<uint32_t>(newShared));
  w.U16(GetU16(gvar, 12));
  const uint16_t flags = GetU16(gvar, 14);
  // Only bit 0 of the flags follows the chosen format; any other bits are kept.
  w.U16(static_cast<uint16_t>(useLong ? (flags | LongOffsetsFlag) : (flags & ~LongOffsetsFlag)));
  w.U32(static_cast<uint32_t>(newData));
  for (size_t i = 0; i <= n; ++i) {
    const uint64_t o = i > g ? uint64_t(int64_t(offsets[i]) + delta) : offsets[i];
    if (useLong)
      w.U32(static_cast<uint32_t>(o));
    else
      w.U16(static_cast<uint16_t>(o / 2));
  }
  // Shared tuples and the data of earlier glyphs, or whatever else lies between the offsets and
  // this glyph's data, go over byte for byte.
  w.Bytes(gvar.subspan(arrayEnd, glyphStart - arrayEnd));
  w.Bytes(glyph);
  w.Bytes(gvar.subspan(glyphEnd));
  return w.Take();
}

// The data is copied, so the record stays usable after the table's bytes change.
TVarResult<TGvarGlyphRecord> TGvarGlyphRecord::Of(TByteSpan gvar, uint16_t g) {
  auto table = TGvarTable::Read(gvar);
  if (!table) return table.Error();
  if (g >= table->GlyphCount())
    return TVarError{GvarTag, "glyph " + std::to_string(g) + " is beyond the table's " +
                                  std::to_string(table->GlyphCount()) + " glyphs"};
  TByteSpan d = table->GlyphData(g);
  return TGvarGlyphRecord{g, TBytes(d.begin(), d.end()), table->LongOffsets()};
}

}  // namespace cvl
