/*
 * Parses an item variation store into regions and rows of per-region deltas, and evaluates an
 * item's delta as the sum of each column's delta times its region's scalar. RegionScalars is
 * computed once for a location and then passed to every Delta call. A delta-set index map turns an
 * index such as a glyph index into an outer and inner item index. THvarTable joins the two for
 * advance widths, and uses the glyph index itself as the inner index of data 0 when it has no map.
 */
#include "variations/itemvariationstore.h"

#include <algorithm>

#include "variations/tuplevariations.h"

namespace cvl {

TVarResult<TItemVariationStore> TItemVariationStore::Read(TByteSpan table, size_t offset, const std::string& tag) {
  TItemVariationStore s;
  try {
    TByteReader r(table, offset);
    const uint16_t format = r.U16();
    if (format != 1) return TVarError{tag, "item variation store format " + std::to_string(format)};
    // The region list and item data offsets count from the start of the store, not of the table.
    const uint32_t regionsAt = r.U32();
    const uint16_t dataCount = r.U16();
    std::vector<uint32_t> dataAt(dataCount);
    for (uint32_t& o : dataAt) o = r.U32();

    TByteReader rr(table, offset + regionsAt);
    const uint16_t axisCount = rr.U16();
    const uint16_t regionCount = rr.U16();
    s.FRegions.resize(regionCount);
    for (TRegion& region : s.FRegions) {
      region.Start.resize(axisCount);
      region.Peak.resize(axisCount);
      region.End.resize(axisCount);
      for (size_t a = 0; a < axisCount; ++a) {
        region.Start[a] = rr.S16();
        region.Peak[a] = rr.S16();
        region.End[a] = rr.S16();
      }
    }
    s.FData.resize(dataCount);
    for (size_t d = 0; d < dataCount; ++d) {
      TData& data = s.FData[d];
      // An empty TData has ItemCount 0, so Delta returns 0 for every item of it.
      if (dataAt[d] == 0) continue;  // a null offset: no items
      TByteReader dr(table, offset + dataAt[d]);
      data.ItemCount = dr.U16();
      const uint16_t wordField = dr.U16();
      // The high bit widens both kinds of column: word columns become 32-bit and the rest 16-bit,
      // instead of 16-bit and 8-bit.
      const bool longWords = wordField & 0x8000;
      const size_t wordCount = wordField & 0x7FFF;
      const uint16_t columns = dr.U16();
      if (wordCount > columns) return TVarError{tag, "an item variation data with more word columns than columns"};
      data.Regions.resize(columns);
      for (uint16_t& region : data.Regions) {
        region = dr.U16();
        if (region >= regionCount) return TVarError{tag, "an item variation data refers to a missing region"};
      }
      // Bytes per item row: 2 word columns of 5 in the short form give 2 × 2 + 3 = 7 bytes, 14 in
      // the long form.
      const size_t rowSize = (wordCount * 2 + (columns - wordCount)) * (longWords ? 2 : 1);
      // Dividing avoids an overflowing product and rejects an oversized item count before anything
      // is allocated; the max keeps a store with no columns from dividing by zero.
      if (dr.Remaining() / std::max<size_t>(rowSize, 1) < data.ItemCount)
        throw ETruncated("an item variation data runs past the end of the table");
      data.Deltas.resize(size_t(data.ItemCount) * columns);
      size_t k = 0;
      for (size_t item = 0; item < data.ItemCount; ++item)
        for (size_t c = 0; c < columns; ++c) {
          // The first wordCount columns of each row are the wide ones.
          if (c < wordCount)
            data.Deltas[k++] = longWords ? dr.S32() : dr.S16();
          else
            data.Deltas[k++] = longWords ? dr.S16() : dr.S8();
        }
    }
  } catch (const ERangeError& e) {
    return TVarError{tag, e.what()};
  }
  return s;
}

std::vector<double> TItemVariationStore::RegionScalars(std::span<const double> location) const {
  std::vector<double> scalars(FRegions.size());
  for (size_t i = 0; i < FRegions.size(); ++i)
    scalars[i] = RegionScalar(FRegions[i].Start, FRegions[i].Peak, FRegions[i].End, location);
  return scalars;
}

double TItemVariationStore::Delta(uint16_t outer, uint16_t inner, std::span<const double> regionScalars) const {
  if (outer >= FData.size()) return 0.0;
  const TData& data = FData[outer];
  if (inner >= data.ItemCount) return 0.0;
  const size_t columns = data.Regions.size();
  double sum = 0.0;
  for (size_t c = 0; c < columns; ++c) {
    const uint16_t region = data.Regions[c];
    // Columns whose region falls outside the given scalars add nothing, which covers scalars built
    // for a different store.
    if (region < regionScalars.size()) sum += regionScalars[region] * data.Deltas[size_t(inner) * columns + c];
  }
  return sum;
}

TVarResult<TDeltaSetIndexMap> TDeltaSetIndexMap::Read(TByteSpan table, size_t offset, const std::string& tag) {
  TDeltaSetIndexMap m;
  try {
    TByteReader r(table, offset);
    const uint8_t format = r.U8();
    const uint8_t entryFormat = r.U8();
    uint32_t count = 0;
    if (format == 0)
      count = r.U16();
    else if (format == 1)
      count = r.U32();
    else
      return TVarError{tag, "delta-set index map format " + std::to_string(format)};
    // Bits 4–5 hold the entry size minus one and bits 0–3 the inner bit count minus one: 0x13
    // gives 2-byte entries with 4 inner bits, so entry 0x0123 maps to outer 0x12, inner 3.
    const size_t entrySize = ((entryFormat >> 4) & 0x3) + 1u;
    const unsigned innerBits = (entryFormat & 0x0F) + 1u;
    if (r.Remaining() / entrySize < count) throw ETruncated("a delta-set index map runs past the end of the table");
    m.FEntries.resize(count);
    for (auto& [outer, inner] : m.FEntries) {
      uint32_t entry = 0;
      // Entries are big-endian.
      for (size_t b = 0; b < entrySize; ++b) entry = (entry << 8) | r.U8();
      outer = static_cast<uint16_t>(entry >> innerBits);
      inner = static_cast<uint16_t>(entry & ((1u << innerBits) - 1));
    }
  } catch (const ERangeError& e) {
    return TVarError{tag, e.what()};
  }
  return m;
}

std::pair<uint16_t, uint16_t> TDeltaSetIndexMap::Map(uint32_t index) const {
  // With no entries the index itself is the inner index of data 0, truncated to 16 bits.
  if (FEntries.empty()) return {0, static_cast<uint16_t>(index)};
  return index < FEntries.size() ? FEntries[index] : FEntries.back();
}

TVarResult<THvarTable> THvarTable::Read(TByteSpan hvar) {
  THvarTable t;
  try {
    // Version at 0, store offset at 4 and advance map offset at 8.
    const uint16_t major = GetU16(hvar, 0);
    if (major != 1) return TVarError{"HVAR", "version " + std::to_string(major) + " is not supported"};
    const uint32_t storeAt = GetU32(hvar, 4);
    const uint32_t mapAt = GetU32(hvar, 8);
    auto store = TItemVariationStore::Read(hvar, storeAt, "HVAR");
    if (!store) return store.Error();
    t.FStore = std::move(*store);
    // A zero map offset means no map; AdvanceDelta then uses the glyph index directly.
    if (mapAt) {
      auto map = TDeltaSetIndexMap::Read(hvar, mapAt, "HVAR");
      if (!map) return map.Error();
      t.FAdvanceMap = std::move(*map);
      t.FHasMap = true;
    }
  } catch (const ERangeError& e) {
    return TVarError{"HVAR", e.what()};
  }
  return t;
}

double THvarTable::AdvanceDelta(uint16_t g, std::span<const double> regionScalars) const {
  if (!FHasMap) return FStore.Delta(0, g, regionScalars);
  auto [outer, inner] = FAdvanceMap.Map(g);
  return FStore.Delta(outer, inner, regionScalars);
}

}  // namespace cvl
