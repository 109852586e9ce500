// HVAR and VVAR: the advance and side-bearing (and vertical origin) delta-set index maps
// follow the glyphs. Without an advance map a glyph's deltas are found at its own index, so
// any renumbering writes one.
#include <algorithm>

#include "layout/renumberer.h"

namespace cvl::layout {

namespace {
// An index-map entry as decoded: Outer selects the item variation data set and Inner selects the
// row within it.
struct TEntry {
  uint32_t Outer = 0, Inner = 0;
};
}  // namespace

// Rebuilds the table for the new glyph order and returns its root node. Inserted glyphs are
// pointed at a row of zero deltas, so they get no variation. Kept glyphs keep the entry of their
// old index.
int32_t TRenumberer::BuildMetricsVariations(bool vertical) {
  if (S.U16(0) != 1) throw EUnsupported{"version " + std::to_string(S.U16(0))};
  // Set unconditionally: map entries are indexed by glyph, so a renumbering has to reorder them
  // rather than patch values in place.
  Rebuild = true;
  const int mapCount = vertical ? 4 : 3;
  // VVAR has a fourth map for vertical origins, so its header is 8 + 4 × 4 = 24 bytes against 20
  // for HVAR.
  const uint64_t headerSize = 8 + 4ull * mapCount;
  S.Need(0, headerSize);

  // The item variation store, with a row of zero deltas for inserted glyphs when needed.
  int64_t storeOff = Off32(0, 4);
  // A negative offset stands for a null one, and neither table can do without its store.
  if (storeOff < 0) throw EDamaged{"the item variation store is missing"};
  uint64_t st = uint64_t(storeOff);
  if (S.U16(st) != 1) throw EUnsupported{"item variation store format " + std::to_string(S.U16(st))};
  uint16_t dataCount = S.U16(st + 6);
  TEntry zero;
  bool needZero = M.Inserts();
  int32_t zeroData = kNull;  // a replacement for the first data set, or a new one
  if (needZero) {
    // With no data sets, a new set of one item, no word deltas and no regions is made. Its row is
    // empty, so every delta it gives is zero.
    if (dataCount == 0) {
      TWriter d;
      d.U16(1);
      d.U16(0);
      d.U16(0);
      zeroData = G.Add(K(S.Size(), 2), std::move(d));
      zero = {0, 0};
    } else {
      int64_t d0 = Off32(st, st + 8);
      if (d0 < 0) throw EDamaged{"the first item variation data is missing"};
      uint64_t at = uint64_t(d0);
      uint16_t items = S.U16(at), wordDeltas = S.U16(at + 2), regions = S.U16(at + 4);
      bool longWords = wordDeltas & 0x8000;
      uint64_t words = wordDeltas & 0x7FFF;
      if (words > regions) throw EDamaged{"item variation data has more words than regions"};
      // Row size in bytes: each word column takes 2 bytes (4 with the long flag) and each other
      // column 1 (or 2). Two words out of five regions without the flag give 2·2 + 3·1 = 7 bytes.
      uint64_t row = words * (longWords ? 4 : 2) + (regions - words) * (longWords ? 2 : 1);
      uint64_t rows = at + 6 + 2ull * regions;
      S.Need(rows, row * items);
      bool found = false;
      // The first all-zero row is reused, so the set only grows when it has none.
      for (uint32_t i = 0; i < items && !found; ++i) {
        TSpan r = S.Slice(rows + row * i, row);
        if (std::all_of(r.begin(), r.end(), [](uint8_t b) { return b == 0; })) {
          zero = {0, i};
          found = true;
        }
      }
      if (!found) {
        if (items == 0xFFFF) throw EUnsupported{"the first item variation data is full"};
        TWriter d;
        // The copy keeps the word count, region indices and every row, then gains one zero row at
        // index items. Because it is keyed at the old set's offset, it takes the place of set 0.
        d.U16(items + 1u);
        d.Raw(S.Slice(at + 2, 4 + 2ull * regions + row * items));
        d.B.insert(d.B.end(), row, 0);
        zeroData = G.Add(K(at), std::move(d));
        zero = {0, items};
      }
    }
  }
  TWriter sw;
  sw.U16(1);
  int64_t regionsOff = Off32(st, st + 2);
  sw.Off32(regionsOff >= 0 ? Blob(regionsOff, 4 + 6ull * S.U16(uint64_t(regionsOff)) *
                                                       S.U16(uint64_t(regionsOff) + 2))
                           : kNull);
  sw.U16(dataCount + (dataCount == 0 && zeroData != kNull ? 1u : 0u));
  for (uint32_t i = 0; i < dataCount; ++i) {
    if (i == 0 && zeroData != kNull) {
      sw.Off32(zeroData);
      continue;
    }
    int64_t d = Off32(st, st + 8 + 4 * i);
    int32_t node = kNull;
    if (d >= 0) {
      uint64_t at = uint64_t(d);
      uint16_t items = S.U16(at), wordDeltas = S.U16(at + 2), regions = S.U16(at + 4);
      bool longWords = wordDeltas & 0x8000;
      uint64_t words = wordDeltas & 0x7FFF;
      if (words > regions) throw EDamaged{"item variation data has more words than regions"};
      uint64_t row = words * (longWords ? 4 : 2) + (regions - words) * (longWords ? 2 : 1);
      node = Blob(d, 6 + 2ull * regions + row * items);
    }
    sw.Off32(node);
  }
  if (dataCount == 0 && zeroData != kNull) sw.Off32(zeroData);
  int32_t store = G.Add(K(st), std::move(sw));

  TWriter w;
  w.Raw(S.Slice(0, 4));
  w.Off32(store);
  for (int k = 0; k < mapCount; ++k) {
    // Map k's offset is at 8 + 4k. k = 0 is the advance map, the only map written when absent from
    // the source.
    int64_t mo = Off32(0, 8 + 4 * k);
    std::vector<TEntry> old;
    uint8_t entryFormat = 0;
    if (mo >= 0) {
      uint64_t m = uint64_t(mo);
      uint8_t format = S.U8(m);
      entryFormat = S.U8(m + 1);
      if (format > 1) throw EUnsupported{"delta-set index map format " + std::to_string(format)};
      uint32_t count = format == 0 ? S.U16(m + 2) : S.U32(m + 2);
      uint64_t data = m + (format == 0 ? 4 : 6);
      // Bits 4–5 give the entry size minus one, and bits 0–3 the inner width minus one. For 0x13,
      // entries are 2 bytes with 4 inner bits, so 0x0125 decodes as outer 0x12, inner 5.
      uint32_t size = ((entryFormat >> 4) & 3) + 1, innerBits = (entryFormat & 0xF) + 1;
      S.Need(data, uint64_t(size) * count);
      old.resize(count);
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t v = 0;
        for (uint32_t b = 0; b < size; ++b) v = (v << 8) | S.U8(data + uint64_t(size) * i + b);
        old[i] = {v >> innerBits, v & ((1u << innerBits) - 1)};
      }
    } else if (k == 0) {
      // No advance map: glyph g uses row g of the first data set.
      old.resize(M.OldCount());
      for (uint32_t g = 0; g < M.OldCount(); ++g) old[g] = {0, g};
    } else {
      w.Off32(kNull);
      continue;
    }
    // Glyphs past the end of a map use its last entry.
    if (!old.empty()) old.resize(std::max<size_t>(old.size(), M.OldCount()), old.back());
    std::vector<TEntry> entries(M.NewCount());
    for (uint32_t n = 0; n < M.NewCount(); ++n) {
      // OldOf is negative for an inserted glyph, which takes the zero row. A map present but empty
      // gives {0, 0}.
      int32_t o = M.OldOf(n);
      entries[n] = o >= 0 ? (old.empty() ? TEntry{} : old[size_t(o)]) : zero;
    }
    uint32_t maxOuter = 0, maxInner = 0;
    for (const TEntry& e : entries) {
      maxOuter = std::max(maxOuter, e.Outer);
      maxInner = std::max(maxInner, e.Inner);
    }
    // These are the smallest widths holding the largest indices, with inner at least 1 bit. A max
    // inner of 5 and a max outer of 0 give 3 and 0 bits, so entries take (3 + 0 + 7) / 8 = 1 byte.
    uint32_t innerBits = 1, outerBits = 0;
    while (innerBits < 16 && (maxInner >> innerBits)) ++innerBits;
    while ((maxOuter >> outerBits)) ++outerBits;
    uint32_t oldInner = (entryFormat & 0xF) + 1, oldSize = ((entryFormat >> 4) & 3) + 1;
    uint32_t size;
    // The old entry format stays when its inner width still holds every inner index and the needed
    // outer width still fits beside it.
    if (mo >= 0 && oldInner >= innerBits && oldInner + outerBits <= oldSize * 8) {
      innerBits = oldInner;
      size = oldSize;
    } else {
      size = (innerBits + outerBits + 7) / 8;
      if (size == 0) size = 1;
    }
    TWriter mw;
    mw.B.push_back(0);
    mw.B.push_back(uint8_t(((size - 1) << 4) | (innerBits - 1)));
    mw.U16(uint32_t(entries.size()));
    for (const TEntry& e : entries) {
      uint32_t v = (e.Outer << innerBits) | e.Inner;
      for (uint32_t b = size; b-- > 0;) mw.B.push_back(uint8_t(v >> (8 * b)));
    }
    // A new advance map is keyed past the source's end, with a secondary part distinct from the
    // one a new zero data set takes.
    w.Off32(G.Add(mo >= 0 ? K(uint64_t(mo)) : K(S.Size(), 1), std::move(mw)));
  }
  return G.Add(K(0), std::move(w));
}

}  // namespace cvl::layout
