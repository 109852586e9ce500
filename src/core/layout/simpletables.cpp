#include "layout/simpletables.h"

#include <algorithm>
#include <set>

#include "layout/renumberer.h"

namespace cvl::layout {

namespace {

int32_t MapChecked(const TGlyphIndexMap& map, uint32_t g) {
  if (!map.InRange(g)) throw EDamaged{"glyph index " + std::to_string(g) + " is not below the glyph count"};
  return map.Map(g);
}

// Removes the fixed-size records of an array in place: the kept ones close up, the count
// field takes their number and the freed bytes at the end become zeros. keep(recordPos)
// may rewrite the record; returns whether it stays.
template <class F>
uint32_t CompactRecords(TBytes& out, uint64_t first, uint32_t count, uint32_t size, F keep) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t at = first + uint64_t(size) * i;
    if (!keep(at)) continue;
    if (kept != i) std::copy_n(out.begin() + int64_t(at), size, out.begin() + int64_t(first + uint64_t(size) * kept));
    ++kept;
  }
  std::fill_n(out.begin() + int64_t(first + uint64_t(size) * kept), uint64_t(size) * (count - kept), uint8_t(0));
  return kept;
}

}  // namespace

bool RenumberVorg(TSpan bytes, const TGlyphIndexMap& map, TBytes& out) {
  TSource s(bytes);
  if (s.U16(0) != 1) throw EUnsupported{"version " + std::to_string(s.U16(0))};
  uint16_t n = s.U16(6);
  s.Need(8, 4ull * n);
  TWriter w;
  w.Raw(s.Slice(0, 6));
  TWriter recs;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; ++i) {
    int32_t g = MapChecked(map, s.U16(8 + 4 * i));
    if (g < 0) continue;
    recs.U16(uint32_t(g));
    recs.U16(s.U16(10 + 4 * i));
    ++kept;
  }
  w.U16(kept);
  w.Raw(recs.B);
  out = std::move(w.B);
  return true;
}

bool RenumberColr(TSpan bytes, const TGlyphIndexMap& map, TBytes& out) {
  TSource s(bytes);
  uint16_t version = s.U16(0);
  if (version > 1) throw EUnsupported{"version " + std::to_string(version)};
  out.assign(bytes.begin(), bytes.end());
  auto put = [&](uint64_t at, uint32_t v) { PutBE16(out.data() + at, uint16_t(v)); };
  // Version 0: base glyph records and layer records. A layer of a deleted glyph goes; the
  // layer ranges of the base records close up with it.
  uint16_t bases = s.U16(2), layers = s.U16(12);
  uint32_t baseAt = s.U32(4), layerAt = s.U32(8);
  if (bases) s.Need(baseAt, 6ull * bases);
  if (layers) s.Need(layerAt, 4ull * layers);
  std::vector<uint32_t> before(layers + 1u, 0);
  for (uint32_t i = 0; i < layers; ++i)
    before[i + 1] = before[i] + (MapChecked(map, s.U16(layerAt + 4 * i)) >= 0 ? 1 : 0);
  uint32_t keptBases = CompactRecords(out, baseAt, bases, 6, [&](uint64_t at) {
    int32_t g = MapChecked(map, s.U16(at));
    if (g < 0) return false;
    uint32_t first = s.U16(at + 2), count = s.U16(at + 4);
    if (first + count > layers) throw EDamaged{"a base glyph record names layers past the end"};
    put(at, uint32_t(g));
    put(at + 2, before[first]);
    put(at + 4, before[first + count] - before[first]);
    return true;
  });
  put(2, keptBases);
  uint32_t keptLayers = CompactRecords(out, layerAt, layers, 4, [&](uint64_t at) {
    int32_t g = MapChecked(map, s.U16(at));
    if (g < 0) return false;
    put(at, uint32_t(g));
    return true;
  });
  put(12, keptLayers);
  if (version == 0) return true;

  // Version 1, changed in place: paint records of deleted glyphs leave the base glyph list,
  // clip ranges follow their glyphs (a glyph inserted inside one has no paint, so the clip
  // never applies to it), and the glyphs the paints draw are renumbered.
  uint32_t listAt = s.U32(14), layerListAt = s.U32(18), clipAt = s.U32(22);
  std::vector<uint64_t> paints;
  if (listAt) {
    uint32_t n = s.U32(listAt);
    s.Need(listAt + 4, 6ull * n);
    for (uint32_t i = 0; i < n; ++i) paints.push_back(uint64_t(listAt) + s.U32(listAt + 4 + 6 * i + 2));
    uint32_t kept = CompactRecords(out, listAt + 4, n, 6, [&](uint64_t at) {
      int32_t g = MapChecked(map, s.U16(at));
      if (g < 0) return false;
      put(at, uint32_t(g));
      return true;
    });
    out[listAt] = uint8_t(kept >> 24);
    out[listAt + 1] = uint8_t(kept >> 16);
    put(listAt + 2, kept & 0xFFFF);
  }
  if (layerListAt) {
    uint32_t n = s.U32(layerListAt);
    s.Need(layerListAt + 4, 4ull * n);
    for (uint32_t i = 0; i < n; ++i) paints.push_back(uint64_t(layerListAt) + s.U32(layerListAt + 4 + 4 * i));
  }
  if (clipAt) {
    if (s.U8(clipAt) != 1) throw EUnsupported{"clip list format " + std::to_string(s.U8(clipAt))};
    uint32_t n = s.U32(clipAt + 1);
    s.Need(clipAt + 5, 7ull * n);
    int32_t previousStart = -1;
    uint32_t spanned = 0;
    uint32_t kept = CompactRecords(out, clipAt + 5, n, 7, [&](uint64_t at) {
      uint16_t a = s.U16(at), b = s.U16(at + 2);
      if (b < a) throw EDamaged{"a clip range ends before it starts"};
      spanned += uint32_t(b) - a + 1;
      if (int32_t(a) < previousStart || spanned > 2 * 65536) throw EDamaged{"the clip ranges are not in glyph order"};
      previousStart = a;
      int32_t first = -1, last = -1;
      for (uint32_t g = a; g <= b; ++g)
        if (int32_t n2 = MapChecked(map, g); n2 >= 0) {
          if (first < 0) first = n2;
          last = n2;
        }
      if (first < 0) return false;
      put(at, uint32_t(first));
      put(at + 2, uint32_t(last));
      return true;
    });
    out[clipAt + 1] = uint8_t(kept >> 24);
    out[clipAt + 2] = uint8_t(kept >> 16);
    put(clipAt + 3, kept & 0xFFFF);
  }
  std::set<uint64_t> seen;
  while (!paints.empty()) {
    uint64_t p = paints.back();
    paints.pop_back();
    if (!seen.insert(p).second) continue;
    if (seen.size() > 1000000) throw EDamaged{"the paint graph does not end"};
    uint8_t format = s.U8(p);
    auto child = [&](uint64_t at) {
      if (uint32_t o = s.U24(at)) paints.push_back(p + o);
    };
    if (format == 10) {
      child(p + 1);
      int32_t g = MapChecked(map, s.U16(p + 4));
      if (g >= 0) {
        put(p + 4, uint32_t(g));
      } else {
        // The outline is gone: the paint (6 bytes) becomes a fully transparent fill (5 bytes
        // and an unused one).
        TWriter w;
        w.B.push_back(2);
        w.U16(0xFFFF);
        w.U16(0);
        w.B.push_back(0);
        std::copy(w.B.begin(), w.B.end(), out.begin() + int64_t(p));
      }
    } else if (format == 11) {
      int32_t g = MapChecked(map, s.U16(p + 1));
      if (g < 0) throw EUnsupported{"a color glyph reuses a deleted color glyph (paint at " + Hex(uint32_t(p)) + ")"};
      put(p + 1, uint32_t(g));
    } else if (format >= 12 && format <= 31) {
      child(p + 1);
    } else if (format == 32) {
      child(p + 1);
      child(p + 5);
    } else if (format == 0 || format > 32) {
      throw EUnsupported{"paint format " + std::to_string(format)};
    }
  }
  return true;
}

bool RenumberBase(TSpan bytes, const TGlyphIndexMap& map, TBytes& out) {
  TSource s(bytes);
  if (s.U16(0) != 1) throw EUnsupported{"version " + std::to_string(s.U16(0))};
  out.assign(bytes.begin(), bytes.end());
  bool changed = false;
  std::set<uint64_t> seen;
  // Only a coordinate of format 2 names a glyph (whose contour point it follows). When that
  // glyph goes, the coordinate keeps its value as format 1, the rest of its bytes zeroed.
  auto coord = [&](uint64_t base, uint64_t at) {
    uint16_t o = s.U16(at);
    if (!o || !seen.insert(base + o).second) return;
    uint64_t c = base + o;
    if (s.U16(c) != 2) return;
    int32_t g = MapChecked(map, s.U16(c + 4));
    if (g < 0) {
      PutBE16(out.data() + c, 1);
      PutBE16(out.data() + c + 4, 0);
      PutBE16(out.data() + c + 6, 0);
    } else {
      PutBE16(out.data() + c + 4, uint16_t(g));
    }
    changed = true;
  };
  auto minMax = [&](uint64_t m) {
    coord(m, m);
    coord(m, m + 2);
    uint16_t n = s.U16(m + 4);
    for (uint32_t i = 0; i < n; ++i) {
      coord(m, m + 6 + 8 * i + 4);
      coord(m, m + 6 + 8 * i + 6);
    }
  };
  for (uint64_t axisField : {4, 6}) {
    uint16_t axis = s.U16(axisField);
    if (!axis) continue;
    uint16_t list = s.U16(axis + 2);
    if (!list) continue;
    uint64_t l = uint64_t(axis) + list;
    uint16_t scripts = s.U16(l);
    for (uint32_t i = 0; i < scripts; ++i) {
      uint16_t so = s.U16(l + 2 + 6 * i + 4);
      if (!so) continue;
      uint64_t sc = l + so;
      if (uint16_t v = s.U16(sc)) {
        uint64_t values = sc + v;
        uint16_t n = s.U16(values + 2);
        for (uint32_t k = 0; k < n; ++k) coord(values, values + 4 + 2 * k);
      }
      if (uint16_t d = s.U16(sc + 2)) minMax(sc + d);
      uint16_t langs = s.U16(sc + 4);
      for (uint32_t k = 0; k < langs; ++k)
        if (uint16_t m = s.U16(sc + 6 + 6 * k + 4)) minMax(sc + m);
    }
  }
  return changed;
}

bool RenumberJstf(TSpan bytes, const TGlyphIndexMap& map, TBytes& out) {
  TSource s(bytes);
  if (s.U16(0) != 1) throw EUnsupported{"version " + std::to_string(s.U16(0))};
  // The GPOS lookups of JstfMax tables are read through the GPOS machinery; they may only
  // change glyph fields in place.
  TRenumberer lookups("JSTF", bytes, map, nullptr);
  out.assign(bytes.begin(), bytes.end());
  std::set<uint64_t> seen;
  uint16_t scripts = s.U16(4);
  for (uint32_t i = 0; i < scripts; ++i) {
    uint64_t sc = s.U16(6 + 6 * i + 4);
    if (!sc) continue;
    if (uint16_t e = s.U16(sc); e && seen.insert(sc + e).second) {
      uint64_t ext = sc + e;
      uint16_t n = s.U16(ext);
      s.Need(ext + 2, 2ull * n);
      uint32_t kept = CompactRecords(out, ext + 2, n, 2, [&](uint64_t at) {
        int32_t g = MapChecked(map, s.U16(at));
        if (g < 0) return false;
        PutBE16(out.data() + at, uint16_t(g));
        return true;
      });
      PutBE16(out.data() + ext, uint16_t(kept));
    }
    std::vector<uint64_t> langSys;
    if (uint16_t d = s.U16(sc + 2)) langSys.push_back(sc + d);
    uint16_t langs = s.U16(sc + 4);
    for (uint32_t k = 0; k < langs; ++k)
      if (uint16_t o = s.U16(sc + 6 + 6 * k + 4)) langSys.push_back(sc + o);
    for (uint64_t ls : langSys) {
      uint16_t prios = s.U16(ls);
      for (uint32_t p = 0; p < prios; ++p) {
        uint16_t po = s.U16(ls + 2 + 2 * p);
        if (!po) continue;
        uint64_t pr = ls + po;
        // Offsets 8 and 18 of a priority are the shrinkage and extension JstfMax tables; the
        // others hold lookup indices only.
        for (uint64_t field : {8, 18}) {
          uint16_t mo = s.U16(pr + field);
          if (!mo || !seen.insert(pr + mo).second) continue;
          uint64_t jm = pr + mo;
          uint16_t n = s.U16(jm);
          for (uint32_t k = 0; k < n; ++k)
            if (uint16_t lo = s.U16(jm + 2 + 2 * k)) lookups.ReadGposLookup(jm + lo);
        }
      }
    }
  }
  if (lookups.Rebuild) throw EUnsupported{"a JstfMax lookup would change shape"};
  for (auto [at, v] : lookups.Patches) PutBE16(out.data() + at, v);
  return true;
}

}  // namespace cvl::layout
