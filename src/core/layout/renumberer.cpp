/*
 * Renumbers glyphs in GSUB and GPOS by rebuilding each table as a graph of nodes in G. Each method
 * reads a structure from S, maps glyph IDs through M, drops rules that lose a glyph and reports
 * them through Drop. It then adds a node with its offset links, memoised by kind and source offset
 * so that shared structures are written once. Coverages are cached with both their old and new
 * glyph lists, and arrays that run parallel to a coverage are filtered with Alive(i) so they stay
 * aligned with the written coverage. Changes the source layout cannot hold set Rebuild, and Finish
 * then either patches the source bytes or lays out the graph, promoting lookups and moving tables
 * until every offset fits.
 */
#include "layout/renumberer.h"

#include <algorithm>
#include <set>

namespace cvl::layout {

namespace {
// Kinds of memoised nodes.
enum : uint64_t {
  // These are memo kinds. Some are combined with extra data from bit 8 up (a blob's size, a
  // subtable's lookup type, a class set's chain flag) or shifted to bit 40 for FCounted keys, so
  // one offset read in two ways gets two entries.
  kClassDef = 1,
  kDevice,
  kAnchor,
  kBlob,
  kVarStore,
  kSubtable,
  kLookup,
  kFeature,
  kLangSys,
  kScript,
  kSequence,
  kRule,
  kClassSet,
  kMathValues,
  kMathKern,
  kConstruction,
};

// Splits old glyph runs [first, first+length) into runs that stay consecutive after the
// map; calls emit(newStart, newEnd, firstOldIndexInRun) for each.
template <class F>
void SplitRun(const TGlyphIndexMap& m, uint32_t first, uint32_t length, F emit) {
  // start stays -1 until the first surviving glyph. Example: old glyphs 10–14 mapping to 20, 21,
  // removed, 22 and 30 emit (20, 22, 10) and then (30, 30, 14). A removed glyph does not split a
  // run when its neighbours stay adjacent.
  int32_t start = -1, prev = -1;
  uint32_t startOld = 0;
  for (uint32_t k = 0; k < length; ++k) {
    int32_t n = m.Map(first + k);
    if (n < 0) continue;
    if (start >= 0 && n == prev + 1) {
      prev = n;
      continue;
    }
    // Any gap or backward step in the new IDs closes the current run and opens the next one.
    if (start >= 0) emit(uint32_t(start), uint32_t(prev), startOld);
    start = prev = n;
    startOld = first + k;
  }
  if (start >= 0) emit(uint32_t(start), uint32_t(prev), startOld);
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Shared structures

const TCoverage& TRenumberer::Coverage(int64_t offset) {
  // Coverages are cached per offset, so each is read once and every subtable using it shares one
  // node and one Old/New list.
  uint64_t off = Req(offset, "a coverage table");
  auto it = FCoverages.find(off);
  if (it != FCoverages.end()) return it->second;
  TCoverage c;
  c.Format = S.U16(off);
  TWriter w;
  w.U16(c.Format);
  if (c.Format == 1) {
    // Format 1 keeps the source's glyph order. Removed glyphs are left out of the written list but
    // keep their slot in Old and New, with a negative New value.
    uint16_t n = S.U16(off + 2);
    S.Need(off + 4, 2ull * n);
    c.Old.reserve(n);
    c.New.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      c.Old.push_back(S.U16(off + 4 + 2 * i));
      c.New.push_back(Glyph(off + 4 + 2 * i));
    }
    size_t kept = 0;
    for (int32_t g : c.New) kept += g >= 0;
    w.U16(uint32_t(kept));
    for (int32_t g : c.New)
      if (g >= 0) w.U16(uint32_t(g));
  } else if (c.Format == 2) {
    uint16_t n = S.U16(off + 2);
    S.Need(off + 4, 6ull * n);
    TWriter ranges;
    uint32_t rangeCount = 0, index = 0, spanned = 0;
    for (uint32_t r = 0; r < n; ++r) {
      uint64_t at = off + 4 + 6 * r;
      uint16_t s = S.U16(at), e = S.U16(at + 2);
      if (e < s) throw EDamaged{"a coverage range at " + Hex(uint32_t(at)) + " ends before it starts"};
      // Real fonts have ranges that overlap by a glyph; kept as they are, within a bound.
      spanned += uint32_t(e) - s + 1;
      // Starts must not go down, and the total spanned is capped at twice 65536. This admits
      // one-glyph overlaps but bounds the work that many overlaps could cause.
      if ((r > 0 && s < S.U16(at - 6)) || spanned > 2 * 65536)
        throw EDamaged{"the coverage ranges at " + Hex(uint32_t(off)) + " are not in glyph order"};
      // Each range's start index must equal the number of glyphs listed before it. That makes a
      // glyph's position in Old and New its coverage index.
      if (S.U16(at + 4) != c.Old.size())
        throw EDamaged{"a coverage range at " + Hex(uint32_t(at)) + " has the wrong start index"};
      int32_t ns = Glyph(at), ne = Glyph(at + 2);
      // A range whose end glyph is gone, or that no longer spans the same number of new IDs,
      // cannot be patched in place.
      if (ns < 0 || ne < 0 || ne - ns != int32_t(e) - int32_t(s)) Rebuild = true;
      MapGlyph(e);
      for (uint32_t g = s; g <= e; ++g) {
        c.Old.push_back(uint16_t(g));
        c.New.push_back(M.Map(g));
      }
      // New ranges start wherever the map breaks adjacency, and their start indices count
      // survivors only. A run of new IDs a..b holds exactly b − a + 1 survivors, so index stays
      // the coverage index of the next one.
      SplitRun(M, s, uint32_t(e) - s + 1, [&](uint32_t a, uint32_t b, uint32_t) {
        ranges.U16(a);
        ranges.U16(b);
        ranges.U16(index);
        index += b - a + 1;
        ++rangeCount;
      });
    }
    w.U16(rangeCount);
    w.Raw(ranges.B);
  } else {
    throw EUnsupported{"coverage format " + std::to_string(c.Format) + " at " + Hex(uint32_t(off))};
  }
  // Survivors is the written coverage's size, which every parallel array has to match.
  for (int32_t g : c.New) c.Survivors += g >= 0;
  c.Node = G.Add(K(off), std::move(w));
  return FCoverages.emplace(off, std::move(c)).first->second;
}

// Builds a coverage from new glyph IDs given in order. Format 2 merges consecutive IDs, so {4, 5,
// 6, 9} gives the ranges 4–6 at index 0 and 9–9 at index 3.
int32_t TRenumberer::NewCoverage(uint16_t format, const std::vector<uint16_t>& glyphs, TKey key) {
  TWriter w;
  w.U16(format);
  if (format == 1) {
    w.U16(uint32_t(glyphs.size()));
    for (uint16_t g : glyphs) w.U16(g);
  } else {
    TWriter ranges;
    uint32_t count = 0;
    for (size_t i = 0; i < glyphs.size();) {
      size_t j = i;
      while (j + 1 < glyphs.size() && glyphs[j + 1] == glyphs[j] + 1) ++j;
      ranges.U16(glyphs[i]);
      ranges.U16(glyphs[j]);
      ranges.U16(uint32_t(i));
      ++count;
      i = j + 1;
    }
    w.U16(count);
    w.Raw(ranges.B);
  }
  return G.Add(key, std::move(w));
}

// keep must have one entry per coverage index. When the kept entries are exactly the surviving
// ones, the shared cached node is returned. Otherwise the subtable has dropped rules for its own
// reasons and gets a coverage of just the kept glyphs.
int32_t TRenumberer::CoverageFor(const TCoverage& c, uint64_t off, const std::vector<char>& keep) {
  bool same = true;
  for (size_t i = 0; i < c.Size() && same; ++i) same = bool(keep[i]) == c.Alive(i);
  if (same) return c.Node;
  Rebuild = true;
  std::vector<uint16_t> glyphs;
  for (size_t i = 0; i < c.Size(); ++i)
    if (keep[i]) glyphs.push_back(uint16_t(c.New[i]));
  // The secondary part grows with the node count, so this coverage never clashes with the shared
  // node keyed at K(off).
  return NewCoverage(c.Format, glyphs, K(off, 1 + G.N.size()));
}

// Memoised per offset. A null offset gives kNull.
int32_t TRenumberer::ClassDef(int64_t offset) {
  if (offset < 0) return kNull;
  uint64_t off = uint64_t(offset);
  if (int32_t m = Memo(kClassDef, off); m != kMissing) return m;
  uint16_t format = S.U16(off);
  TWriter w;
  w.U16(format);
  if (format == 1) {
    uint16_t start = S.U16(off + 2), n = S.U16(off + 4);
    S.Need(off + 6, 2ull * n);
    // An empty format 1 array is kept as it stands.
    if (n == 0) {
      w.U16(start);
      w.U16(0);
    } else {
      if (uint32_t(start) + n - 1 > 0xFFFF) throw EDamaged{"a class array at " + Hex(uint32_t(off)) + " passes glyph 65535"};
      int32_t ns = Glyph(off + 2), ne = MapGlyph(uint32_t(start) + n - 1);
      // If the first or last glyph is gone, or the array no longer spans the same number of new
      // IDs, it cannot be patched in place.
      if (ns < 0 || ne < 0 || ne - ns != n - 1) Rebuild = true;
      // The surviving glyphs in new numbering; glyphs inserted between them get class 0.
      int32_t first = -1, last = -1;
      for (uint32_t k = 0; k < n; ++k) {
        int32_t g = M.Map(start + k);
        if (g < 0) continue;
        if (first < 0) first = g;
        last = g;
      }
      // With no survivor, the result is an empty array starting at glyph 0.
      if (first < 0) {
        w.U16(0);
        w.U16(0);
      } else {
        // The new array spans first..last, and positions without a surviving glyph get class 0.
        // Example: start 10 with classes 1, 2, 3, 4, where 12 is removed and 13 becomes 14, gives
        // first 10, last 14 and the array 1, 2, 0, 0, 4.
        std::vector<uint16_t> classes(size_t(last - first + 1), 0);
        for (uint32_t k = 0; k < n; ++k)
          if (int32_t g = M.Map(start + k); g >= 0) classes[size_t(g - first)] = S.U16(off + 6 + 2 * k);
        w.U16(uint32_t(first));
        w.U16(uint32_t(classes.size()));
        for (uint16_t v : classes) w.U16(v);
      }
    }
  } else if (format == 2) {
    uint16_t n = S.U16(off + 2);
    S.Need(off + 4, 6ull * n);
    TWriter ranges;
    uint32_t count = 0, spanned = 0;
    for (uint32_t r = 0; r < n; ++r) {
      uint64_t at = off + 4 + 6 * r;
      uint16_t s = S.U16(at), e = S.U16(at + 2), cls = S.U16(at + 4);
      if (e < s) throw EDamaged{"a class range at " + Hex(uint32_t(at)) + " ends before it starts"};
      spanned += uint32_t(e) - s + 1;
      // The same ordering and span checks as in format 2 coverages apply here.
      if ((r > 0 && s < S.U16(at - 6)) || spanned > 2 * 65536)
        throw EDamaged{"the class ranges at " + Hex(uint32_t(off)) + " are not in glyph order"};
      int32_t ns = Glyph(at), ne = Glyph(at + 2);
      if (ns < 0 || ne < 0 || ne - ns != int32_t(e) - int32_t(s)) Rebuild = true;
      // Each range splits into runs adjacent in the new numbering, and every run keeps the range's
      // class.
      SplitRun(M, s, uint32_t(e) - s + 1, [&](uint32_t a, uint32_t b, uint32_t) {
        ranges.U16(a);
        ranges.U16(b);
        ranges.U16(cls);
        ++count;
      });
    }
    w.U16(count);
    w.Raw(ranges.B);
  } else {
    throw EUnsupported{"class definition format " + std::to_string(format) + " at " + Hex(uint32_t(off))};
  }
  int32_t id = G.Add(K(off), std::move(w));
  Remember(kClassDef, off, id);
  return id;
}

// Copies size raw bytes as a leaf node. The size is part of the memo kind, so the same offset read
// with two lengths yields two nodes.
int32_t TRenumberer::Blob(int64_t offset, uint64_t size) {
  if (offset < 0) return kNull;
  uint64_t off = uint64_t(offset);
  uint64_t kind = kBlob + (size << 8);
  if (int32_t m = Memo(kind, off); m != kMissing) return m;
  TWriter w;
  w.Raw(S.Slice(off, size));
  int32_t id = G.Add(K(off), std::move(w));
  Remember(kind, off, id);
  return id;
}

int32_t TRenumberer::Device(int64_t offset) {
  if (offset < 0) return kNull;
  uint64_t off = uint64_t(offset);
  uint16_t start = S.U16(off), end = S.U16(off + 2), format = S.U16(off + 4);
  uint64_t size = 6;
  if (format >= 1 && format <= 3 && end >= start) {
    // Formats 1–3 pack deltas of 2, 4 or 8 bits into 16-bit words after the 6-byte header. Sizes
    // 11 to 14 in format 2 take 4 × 4 = 16 bits, one word, so 8 bytes in all. Any other format is
    // taken as its 6-byte header alone.
    uint64_t bits = uint64_t(2) << (format - 1);
    size += 2 * ((uint64_t(end - start + 1) * bits + 15) / 16);
  }
  return Blob(offset, size);
}

// Memoised per offset. Formats 1 and 2 are copied whole, while format 3 keeps its 6 bytes of
// coordinates and relinks its two device tables, whose offsets count from the anchor.
int32_t TRenumberer::Anchor(int64_t offset) {
  if (offset < 0) return kNull;
  uint64_t off = uint64_t(offset);
  if (int32_t m = Memo(kAnchor, off); m != kMissing) return m;
  uint16_t format = S.U16(off);
  TWriter w;
  if (format == 1 || format == 2) {
    w.Raw(S.Slice(off, format == 1 ? 6 : 8));
  } else if (format == 3) {
    w.Raw(S.Slice(off, 6));
    w.Off16(Device(Off16(off, off + 6)));
    w.Off16(Device(Off16(off, off + 8)));
  } else {
    throw EUnsupported{"anchor format " + std::to_string(format) + " at " + Hex(uint32_t(off))};
  }
  int32_t id = G.Add(K(off), std::move(w));
  Remember(kAnchor, off, id);
  return id;
}

// Copies an item variation store without change, with its region list and each data set as blobs
// sized from their own headers. Only the offsets between them are rewritten.
int32_t TRenumberer::VarStore(int64_t offset) {
  if (offset < 0) return kNull;
  uint64_t off = uint64_t(offset);
  if (int32_t m = Memo(kVarStore, off); m != kMissing) return m;
  TWriter w;
  uint16_t format = S.U16(off);
  if (format != 1) throw EUnsupported{"item variation store format " + std::to_string(format)};
  w.U16(format);
  int64_t regions = Off32(off, off + 2);
  int32_t regionNode = kNull;
  if (regions >= 0) {
    uint16_t axes = S.U16(uint64_t(regions)), count = S.U16(uint64_t(regions) + 2);
    regionNode = Blob(regions, 4 + 6ull * axes * count);
  }
  w.Off32(regionNode);
  uint16_t n = S.U16(off + 6);
  w.U16(n);
  for (uint32_t i = 0; i < n; ++i) {
    int64_t d = Off32(off, off + 8 + 4 * i);
    int32_t node = kNull;
    if (d >= 0) {
      uint64_t at = uint64_t(d);
      uint16_t items = S.U16(at), wordDeltas = S.U16(at + 2), regionCount = S.U16(at + 4);
      bool longWords = wordDeltas & 0x8000;
      uint64_t words = wordDeltas & 0x7FFF;
      if (words > regionCount) throw EDamaged{"item variation data at " + Hex(uint32_t(at)) + " has more words than regions"};
      uint64_t row = words * (longWords ? 4 : 2) + (regionCount - words) * (longWords ? 2 : 1);
      node = Blob(d, 6 + 2ull * regionCount + row * items);
    }
    w.Off32(node);
  }
  int32_t id = G.Add(K(off), std::move(w));
  Remember(kVarStore, off, id);
  return id;
}

// Writes one value record. Bits 0–3 select 16-bit values copied as they are, and bits 4–7 select
// device offsets read from readBase and linked from writeBase. Format 0x55 thus gives X placement,
// X advance and their two device tables, 8 bytes in all.
void TRenumberer::Value(TWriter& w, uint16_t format, uint64_t at, uint64_t readBase, int32_t writeBase) {
  for (int bit = 0; bit < 8; ++bit) {
    if (!(format & (1 << bit))) continue;
    if (bit < 4)
      w.U16(S.U16(at));
    else
      w.Off16(Device(Off16(readBase, at)), writeBase);
    at += 2;
  }
}

// ---------------------------------------------------------------------------------------
// Finishing a table

TLayoutRenumberResult TRenumberer::Finish(int32_t root) {
  // Returns a patched copy of the source when nothing needed a rebuild. Otherwise it lays out the
  // graph from root, retrying with Extension promotion and table moves until offsets fit, or
  // reports an overflow.
  TLayoutRenumberResult r;
  if (!Rebuild) {
    // With neither a rebuild nor a patch, r is returned as constructed, with no bytes.
    if (Patches.empty()) return r;
    r.Bytes.assign(S.Bytes().begin(), S.Bytes().end());
    // Each patch is written as a big-endian 16-bit value at its source position.
    for (auto [at, v] : Patches) PutBE16(r.Bytes.data() + at, v);
    r.Outcome = TLayoutRenumberResult::TOutcome::Changed;
    return r;
  }
  std::vector<int32_t> over;
  bool ok = G.Layout(root, r.Bytes, over);
  // Lookups whose subtables moved out of 16-bit reach go behind Extension lookups. When the
  // lookup list itself cannot reach its lookups, the lookup tables (with the Extension
  // subtables they have) move right behind it first, as compact as they can be.
  auto promoteOverflowing = [&]() {
    // At most 8 rounds. Each round promotes every non-Extension lookup whose node overflows and
    // lays out again, stopping once nothing is left to promote.
    for (int round = 0; !ok && round < 8; ++round) {
      std::set<int32_t> overNodes(over.begin(), over.end());
      bool progress = false;
      for (size_t i = 0; i < FLookups.size(); ++i)
        if (overNodes.count(FLookups[i].Node) && FLookups[i].Type != FExtensionType) {
          Promote(i);
          progress = true;
        }
      if (!progress) break;
      ok = G.Layout(root, r.Bytes, over);
    }
  };
  // Promotion needs an Extension lookup type, which only BuildGsubGpos sets.
  if (!ok && FExtensionType) {
    promoteOverflowing();
    // When the lookup list's own offsets overflow, all lookups are first re-keyed to sit behind it
    // in index order.
    if (!ok && std::find(over.begin(), over.end(), FLookupList) != over.end()) {
      for (size_t i = 0; i < FLookups.size(); ++i) Compact(i);
      ok = G.Layout(root, r.Bytes, over);
      promoteOverflowing();
    }
  }
  // A subtable that cannot reach a table of its own (a coverage, a class definition, a set)
  // gets it right behind itself, with what that table reaches.
  auto moveChildren = [&]() {
    // At most 16 rounds. Links from the lookup list or a lookup are left to promotion; any other
    // overflowing target is moved right behind its referrer, but only when the referrer's key
    // sorts before the target's.
    for (int round = 0; !ok && round < 16; ++round) {
      std::set<int32_t> lookupNodes;
      for (const TLookupNode& l : FLookups) lookupNodes.insert(l.Node);
      std::vector<std::pair<int32_t, int32_t>> moves;
      for (auto [node, k] : G.OverflowingLinks) {
        if (node == FLookupList || lookupNodes.count(node)) continue;
        int32_t target = G.N[size_t(node)].L[k].Target;
        if (G.N[size_t(node)].Key < G.N[size_t(target)].Key) moves.push_back({target, node});
      }
      if (moves.empty()) break;
      for (auto [target, node] : moves) G.MoveBehind(target, node);
      ok = G.Layout(root, r.Bytes, over);
      if (!ok && FExtensionType) promoteOverflowing();
    }
  };
  moveChildren();
  // As a last resort, every lookup is compacted and turned into an Extension lookup.
  if (!ok && FExtensionType && !FLookups.empty()) {
    for (size_t i = 0; i < FLookups.size(); ++i) {
      Compact(i);
      Promote(i);
    }
    ok = G.Layout(root, r.Bytes, over);
    moveChildren();
  }
  if (!ok) {
    r.Bytes.clear();
    r.Outcome = TLayoutRenumberResult::TOutcome::Error;
    r.ErrorKind = TLayoutErrorKind::Overflow;
    r.Detail = Tag + ": the renumbered table does not fit the offsets of its format";
    return r;
  }
  // A result identical to the source returns no bytes, as when nothing changed.
  if (std::equal(r.Bytes.begin(), r.Bytes.end(), S.Bytes().begin(), S.Bytes().end())) {
    r.Bytes.clear();
    return r;
  }
  r.Outcome = TLayoutRenumberResult::TOutcome::Changed;
  return r;
}

// Re-keys lookup index under the lookup list's offset with the secondary part (index + 1) << 24.
// Index 2 thus gets 3 << 24, so lookups keep list order with room for the keys of their own
// Extension subtables just after each one.
void TRenumberer::Compact(size_t index) {
  TNode& node = G.N[size_t(FLookups[index].Node)];
  node.Key = K(FLookupListOff, (uint64_t(index) + 1) << 24);
  if (FLookups[index].Type != FExtensionType) return;
  for (size_t k = 0; k < node.L.size(); ++k) G.N[size_t(node.L[k].Target)].Key = K(FLookupListOff, node.Key.Secondary + 1 + k);
}

// Turns a lookup into an Extension lookup inside the graph. Each subtable link is redirected to a
// new 8-byte Extension subtable (format 1, the old type and a 32-bit offset to the old subtable),
// keyed right after the lookup. A lookup already of that type is left alone.
void TRenumberer::Promote(size_t index) {
  TLookupNode& l = FLookups[index];
  if (l.Type == FExtensionType) return;
  TNode& node = G.N[size_t(l.Node)];
  // This overwrites the lookup type field, the first two bytes of the lookup node.
  PutBE16(node.B.data(), FExtensionType);
  // The links and key are copied before G.Add adds nodes, and the links are stored back through
  // G.N afterwards rather than through node.
  std::vector<TLink> links = node.L;
  TKey key = node.Key;
  for (size_t k = 0; k < links.size(); ++k) {
    TWriter e;
    e.U16(1);
    e.U16(l.Type);
    e.Off32(links[k].Target);
    links[k].Target = G.Add(K(key.Primary, key.Secondary + 1 + k), std::move(e));
  }
  G.N[size_t(l.Node)].L = std::move(links);
  l.Type = FExtensionType;
}

// ---------------------------------------------------------------------------------------
// GSUB and GPOS: script, feature and lookup lists

int32_t TRenumberer::BuildGsubGpos(bool gpos) {
  // Versions 1.0 and 1.1 are accepted. Only 1.1 has the 32-bit feature variations offset at byte
  // 10.
  uint16_t major = S.U16(0), minor = S.U16(2);
  if (major != 1 || minor > 1) throw EUnsupported{"version " + std::to_string(major) + "." + std::to_string(minor)};
  // The Extension lookup type is 9 in GPOS and 7 in GSUB. Finish, Compact and Promote rely on it.
  FExtensionType = gpos ? 9 : 7;
  if (Hooks.NewFeatureTag) {
    // The added feature goes behind every feature whose tag is not above its own.
    uint64_t fl = Req(Off16(0, 6), "the feature list");
    uint16_t n = S.U16(fl);
    // This has to be set before the script list is built, since LangSys reads it. With features
    // aalt, liga and smcp and a new kern, only aalt is not above kern, so the index is 1.
    FNewFeatureIndex = 0;
    for (uint32_t i = 0; i < n; ++i)
      if (S.U32(fl + 2 + 6 * i) <= Hooks.NewFeatureTag) FNewFeatureIndex = i + 1;
  }
  TWriter w;
  w.U16(major);
  w.U16(minor);
  w.Off16(ScriptList(Req(Off16(0, 4), "the script list")));
  w.Off16(FeatureList(Req(Off16(0, 6), "the feature list")));
  uint64_t ll = Req(Off16(0, 8), "the lookup list");
  // Compact keys lookups under this offset so they land behind the lookup list.
  FLookupListOff = ll;
  {
    uint16_t n = S.U16(ll);
    std::vector<int32_t> lookups;
    for (uint32_t i = 0; i < n; ++i) lookups.push_back(Lookup(Req(Off16(ll, ll + 2 + 2 * i), "a lookup"), gpos, i));
    // Added lookups go after the source's, so existing lookup indices in features and context
    // rules stay valid. They join FLookups so that Finish can promote them.
    if (Hooks.NewLookups)
      for (auto [node, type] : Hooks.NewLookups()) {
        lookups.push_back(node);
        FLookups.push_back({node, type});
      }
    if (lookups.size() > 0xFFFF) throw EUnsupported{"more than 65535 lookups"};
    TWriter l;
    l.U16(uint32_t(lookups.size()));
    for (int32_t node : lookups) l.Off16(node);
    // Finish compares overflowing nodes with FLookupList to see whether the list itself cannot
    // reach its lookups.
    FLookupList = G.Add(K(ll), std::move(l));
  }
  w.Off16(FLookupList);
  if (minor == 1) w.Off32(FeatureVariations(Off32(0, 10)));
  return G.Add(K(0), std::move(w));
}

int32_t TRenumberer::LangSys(int64_t at) {
  if (at < 0) return kNull;
  uint64_t off = uint64_t(at);
  // Without an added feature, a language system is copied raw: a 6-byte header plus 2 bytes per
  // feature index.
  if (!Hooks.NewFeatureTag) return Blob(at, 6 + 2ull * S.U16(off + 4));
  if (int32_t m = Memo(kLangSys, off); m != kMissing) return m;
  // Feature indices behind the added feature move up by one; the added one joins in order.
  uint16_t n = S.U16(off + 4);
  S.Need(off + 6, 2ull * n);
  // Example: with new index 1, old indices 0, 1, 2 become 0, 2, 3, and sorting with the added one
  // gives 0, 1, 2, 3. Every language system thus gains the added feature.
  std::vector<uint32_t> features{FNewFeatureIndex};
  for (uint32_t i = 0; i < n; ++i) features.push_back(FeatureIndexAfter(S.U16(off + 6 + 2 * i)));
  std::sort(features.begin(), features.end());
  TWriter w;
  w.U16(S.U16(off));
  // The required feature index is renumbered the same way.
  w.U16(FeatureIndexAfter(S.U16(off + 2)));
  w.U16(uint32_t(features.size()));
  for (uint32_t f : features) w.U16(f);
  int32_t id = G.Add(K(off), std::move(w));
  Remember(kLangSys, off, id);
  return id;
}

int32_t TRenumberer::ScriptList(uint64_t off) {
  uint16_t n = S.U16(off);
  // Scripts added go in tag order among the table's own.
  std::vector<std::pair<uint32_t, int32_t>> records;
  // Each added script has only a default language system, with no lookup order, no required
  // feature (0xFFFF) and the added feature as its one feature.
  for (uint32_t tag : Hooks.NewScripts) {
    TWriter ls;
    ls.U16(0);
    ls.U16(0xFFFF);
    ls.U16(1);
    ls.U16(FNewFeatureIndex);
    // The script goes before its language system: offsets point forwards.
    int32_t script = G.Reserve(K(off, 1 + G.N.size()));
    TWriter sc;
    sc.Off16(G.Add(K(off, 1 + G.N.size()), std::move(ls)));
    sc.U16(0);
    G.Set(script, std::move(sc));
    records.push_back({tag, script});
  }
  TWriter w;
  w.U16(uint32_t(n + records.size()));
  // putAdded writes each pending added script whose tag is below before and marks it written with
  // kNull. The final call with 0xFFFFFFFF flushes the rest after the source's records.
  auto putAdded = [&](uint32_t before) {
    for (auto& r : records)
      if (r.second != kNull && r.first < before) {
        w.U32(r.first);
        w.Off16(r.second);
        r.second = kNull;
      }
  };
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t rec = off + 2 + 6 * i;
    putAdded(S.U32(rec));
    w.U32(S.U32(rec));
    uint64_t so = Req(Off16(off, rec + 4), "a script table");
    // Script tables are memoised by offset, so one shared by several records is written once.
    int32_t script = Memo(kScript, so);
    if (script == kMissing) {
      auto langSys = [&](int64_t at) { return LangSys(at); };
      TWriter s;
      s.Off16(langSys(Off16(so, so)));
      uint16_t m = S.U16(so + 2);
      s.U16(m);
      for (uint32_t j = 0; j < m; ++j) {
        s.U32(S.U32(so + 4 + 6 * j));
        s.Off16(langSys(Req(Off16(so, so + 8 + 6 * j), "a language system")));
      }
      script = G.Add(K(so), std::move(s));
      Remember(kScript, so, script);
    }
    w.Off16(script);
  }
  putAdded(0xFFFFFFFF);
  return G.Add(K(off), std::move(w));
}

// Memoised by offset alone. A parameter table is sized by the tag: size takes 10 bytes, ssNN takes
// 4, and cvNN takes 14 plus 3 per character, with the character count read at byte 12. Parameters
// under any other tag are refused.
int32_t TRenumberer::Feature(uint64_t off, uint32_t tag) {
  if (int32_t m = Memo(kFeature, off); m != kMissing) return m;
  TWriter w;
  int64_t params = Off16(off, off);
  int32_t paramsNode = kNull;
  if (params >= 0) {
    char t[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
    std::string name(t);
    uint64_t size;
    if (name == "size")
      size = 10;
    else if (name.rfind("ss", 0) == 0)
      size = 4;
    else if (name.rfind("cv", 0) == 0)
      size = 14 + 3ull * S.U16(uint64_t(params) + 12);
    else
      throw EUnsupported{"feature parameters of feature '" + name + "'"};
    paramsNode = Blob(params, size);
  }
  w.Off16(paramsNode);
  uint16_t n = S.U16(off + 2);
  // The extended feature keeps its own lookup indices and appends the extra ones after them.
  if (Hooks.ExtendedFeatureTag && tag == Hooks.ExtendedFeatureTag) {
    const std::vector<uint16_t>& extra = Hooks.ExtendedFeatureLookups;
    w.U16(uint32_t(n + extra.size()));
    w.Raw(S.Slice(off + 4, 2ull * n));
    for (uint16_t l : extra) w.U16(l);
  } else {
    w.Raw(S.Slice(off + 2, 2 + 2ull * n));
  }
  int32_t id = G.Add(K(off), std::move(w));
  Remember(kFeature, off, id);
  return id;
}

int32_t TRenumberer::FeatureList(uint64_t off) {
  uint16_t n = S.U16(off);
  TWriter w;
  w.U16(n + (Hooks.NewFeatureTag ? 1u : 0u));
  for (uint32_t i = 0; i < n; ++i) {
    // The new record goes just before the source's record at FNewFeatureIndex. Its table has no
    // parameters and lists the hook's lookup indices.
    if (Hooks.NewFeatureTag && i == FNewFeatureIndex) {
      TWriter f;
      f.Off16(kNull);
      f.U16(uint32_t(Hooks.NewFeatureLookups.size()));
      for (uint16_t l : Hooks.NewFeatureLookups) f.U16(l);
      w.U32(Hooks.NewFeatureTag);
      w.Off16(G.Add(K(off, 1 + G.N.size()), std::move(f)));
    }
    uint64_t rec = off + 2 + 6 * i;
    uint32_t tag = S.U32(rec);
    w.U32(tag);
    w.Off16(Feature(Req(Off16(off, rec + 4), "a feature table"), tag));
  }
  // An index equal to the count places the new record last.
  if (Hooks.NewFeatureTag && FNewFeatureIndex == n) {
    TWriter f;
    f.Off16(kNull);
    f.U16(uint32_t(Hooks.NewFeatureLookups.size()));
    for (uint16_t l : Hooks.NewFeatureLookups) f.U16(l);
    w.U32(Hooks.NewFeatureTag);
    w.Off16(G.Add(K(off, 1 + G.N.size()), std::move(f)));
  }
  return G.Add(K(off), std::move(w));
}

int32_t TRenumberer::FeatureVariations(uint64_t off) {
  // A null offset arrives as a negative value converted to unsigned, so it is cast back to test
  // it.
  if (int64_t(off) < 0) return kNull;
  TWriter w;
  w.U32(S.U32(off));
  uint32_t n = S.U32(off + 4);
  S.Need(off + 8, 8ull * n);
  w.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t rec = off + 8 + 8 * i;
    int64_t cs = Off32(off, rec);
    int32_t csNode = kNull;
    if (cs >= 0) {
      uint64_t c = uint64_t(cs);
      uint16_t m = S.U16(c);
      TWriter cw;
      cw.U16(m);
      for (uint32_t j = 0; j < m; ++j) {
        int64_t cond = Req(Off32(c, c + 2 + 4 * j), "a condition");
        uint16_t format = S.U16(uint64_t(cond));
        if (format != 1) throw EUnsupported{"condition format " + std::to_string(format)};
        // A format 1 condition is 8 bytes: format, axis index and two bounds.
        cw.Off32(Blob(cond, 8));
      }
      csNode = G.Add(K(c), std::move(cw));
    }
    int64_t fs = Off32(off, rec + 4);
    int32_t fsNode = kNull;
    if (fs >= 0) {
      uint64_t f = uint64_t(fs);
      TWriter fw;
      fw.U32(S.U32(f));
      uint16_t m = S.U16(f + 4);
      fw.U16(m);
      for (uint32_t j = 0; j < m; ++j) {
        fw.U16(FeatureIndexAfter(S.U16(f + 6 + 6 * j)));
        // Alternate feature tables pass tag 0, which never matches the extended feature tag.
        fw.Off32(Feature(Req(Off32(f, f + 8 + 6 * j), "an alternate feature table"), 0));
      }
      fsNode = G.Add(K(f), std::move(fw));
    }
    w.Off32(csNode);
    w.Off32(fsNode);
  }
  return G.Add(K(off), std::move(w));
}

// Memoised by offset, so a lookup listed twice gets one node and one FLookups entry.
int32_t TRenumberer::Lookup(uint64_t off, bool gpos, size_t index) {
  if (int32_t m = Memo(kLookup, off); m != kMissing) return m;
  uint16_t type = S.U16(off), flag = S.U16(off + 2), n = S.U16(off + 4);
  std::vector<int32_t> leading;
  // Leading subtables from the hook go before the lookup's own subtables. An index of SIZE_MAX
  // asks the hook for none.
  if (Hooks.LeadingSubtables && index != SIZE_MAX) leading = Hooks.LeadingSubtables(index, off);
  if (!leading.empty()) Rebuild = true;
  if (n + leading.size() > 0xFFFF) throw EUnsupported{"a lookup with more than 65535 subtables"};
  TWriter w;
  w.U16(type);
  w.U16(flag);
  w.U16(uint32_t(n + leading.size()));
  for (int32_t node : leading) {
    // In a non-Extension lookup, the new subtable is linked directly.
    if (type != FExtensionType) {
      w.Off16(node);
      continue;
    }
    // In an Extension lookup the new subtable sits behind an Extension subtable too.
    TWriter e;
    e.U16(1);
    // The lookup type it wraps is the one the lookup's Extension subtables name.
    e.U16(n ? S.U16(Req(Off16(off, off + 6), "a lookup subtable") + 2) : 2u);
    e.Off32(node);
    w.Off16(G.Add(K(off, 1 + G.N.size()), std::move(e)));
  }
  for (uint32_t i = 0; i < n; ++i) w.Off16(Subtable(type, Req(Off16(off, off + 6 + 2 * i), "a lookup subtable"), gpos));
  // Flag bit 0x10 means a mark filtering set index follows the subtable offsets, and it is copied
  // as it is.
  if (flag & 0x10) w.U16(S.U16(off + 6 + 2ull * n));
  int32_t id = G.Add(K(off), std::move(w));
  Remember(kLookup, off, id);
  // Recorded so Finish can compact or promote this lookup.
  FLookups.push_back({id, type});
  return id;
}

// Memoised by type and offset. An Extension subtable is rebuilt around its inner subtable, one
// level deep. A hook may replace any other subtable, which forces a rebuild.
int32_t TRenumberer::Subtable(uint16_t type, uint64_t off, bool gpos) {
  if (int32_t m = Memo(kSubtable + (uint64_t(type) << 8), off); m != kMissing) return m;
  int32_t id;
  if (type == FExtensionType) {
    uint16_t format = S.U16(off), inner = S.U16(off + 2);
    if (format != 1) throw EUnsupported{"extension format " + std::to_string(format)};
    if (inner == FExtensionType) throw EDamaged{"an extension subtable at " + Hex(uint32_t(off)) + " holds another"};
    TWriter w;
    w.U16(1);
    w.U16(inner);
    w.Off32(Subtable(inner, Req(Off32(off, off + 4), "an extension's subtable"), gpos));
    id = G.Add(K(off), std::move(w));
  } else if (std::optional<int32_t> edited = Hooks.Subtable ? Hooks.Subtable(type, off) : std::nullopt) {
    Rebuild = true;
    id = *edited;
  } else {
    id = gpos ? GposSubtable(type, off) : GsubSubtable(type, off);
  }
  Remember(kSubtable + (uint64_t(type) << 8), off, id);
  return id;
}

// ---------------------------------------------------------------------------------------
// Context and chained context (GSUB 5 and 6, GPOS 7 and 8)

TRenumberer::TCountedNode TRenumberer::RuleSet(uint64_t off, bool chain) {
  // The key puts the kind at bit 40 and the chain flag at bit 39, leaving 39 bits for the offset.
  // The set is cached with its counts, so one shared by several covered glyphs is read once.
  uint64_t key = (kRule << 40) | (uint64_t(chain) << 39) | off;
  if (auto it = FCounted.find(key); it != FCounted.end()) return it->second;
  TCountedNode r;
  uint16_t n = S.U16(off);
  TWriter w;
  std::vector<int32_t> rules;
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t ro = Req(Off16(off, off + 2 + 2 * i), "a context rule");
    TWriter rw;
    bool alive = true;
    uint64_t at = ro;
    // glyphs reads count glyph IDs at at and advances it. A removed glyph is written as 0 filler
    // and marks the whole rule dead.
    auto glyphs = [&](uint32_t count) {
      S.Need(at, 2ull * count);
      for (uint32_t k = 0; k < count; ++k, at += 2) {
        int32_t g = Glyph(at);
        alive = alive && g >= 0;
        rw.U16(uint32_t(std::max(g, 0)));
      }
    };
    if (!chain) {
      uint16_t count = S.U16(at), lookups = S.U16(at + 2);
      rw.U16(count);
      rw.U16(lookups);
      at += 4;
      // The first input glyph is the covered one, so the rule lists count − 1 of them, or none
      // when count is 0.
      glyphs(count ? count - 1u : 0u);
      // Lookup records are copied as they are, since added lookups only go at the end of the list
      // and existing indices keep their meaning.
      rw.Raw(S.Slice(at, 4ull * lookups));
    } else {
      uint16_t back = S.U16(at);
      rw.U16(back);
      at += 2;
      glyphs(back);
      uint16_t input = S.U16(at);
      rw.U16(input);
      at += 2;
      glyphs(input ? input - 1u : 0u);
      uint16_t ahead = S.U16(at);
      rw.U16(ahead);
      at += 2;
      glyphs(ahead);
      uint16_t lookups = S.U16(at);
      rw.U16(lookups);
      rw.Raw(S.Slice(at + 2, 4ull * lookups));
    }
    ++r.Total;
    // A rule that loses any glyph is dropped whole and counted once.
    if (!alive) {
      Drop(&TLayoutRuleCounts::ContextualRules);
      continue;
    }
    ++r.Kept;
    rules.push_back(G.Add(K(ro), std::move(rw)));
  }
  w.U16(uint32_t(rules.size()));
  for (int32_t id : rules) w.Off16(id);
  r.Node = G.Add(K(off), std::move(w));
  FCounted[key] = r;
  return r;
}

// Class rules hold only class values and lookup records, so each is copied as a blob of computed
// size. Memoised per offset and chain flag.
int32_t TRenumberer::ClassRuleSet(uint64_t off, bool chain) {
  uint64_t kind = kClassSet + (uint64_t(chain) << 8);
  if (int32_t m = Memo(kind, off); m != kMissing) return m;
  uint16_t n = S.U16(off);
  TWriter w;
  w.U16(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t ro = Req(Off16(off, off + 2 + 2 * i), "a class rule");
    uint64_t size;
    if (!chain) {
      uint16_t count = S.U16(ro), lookups = S.U16(ro + 2);
      size = 4 + 2ull * (count ? count - 1 : 0) + 4ull * lookups;
    } else {
      uint64_t at = ro;
      // A chain rule is laid out as backtrack, input (less the first), lookahead and then 4-byte
      // lookup records, each block after a 2-byte count; at walks past all four.
      at += 2 + 2ull * S.U16(at);
      uint16_t input = S.U16(at);
      at += 2 + 2ull * (input ? input - 1 : 0);
      at += 2 + 2ull * S.U16(at);
      at += 2 + 4ull * S.U16(at);
      size = at - ro;
    }
    w.Off16(Blob(int64_t(ro), size));
  }
  int32_t id = G.Add(K(off), std::move(w));
  Remember(kind, off, id);
  return id;
}

int32_t TRenumberer::Context(uint64_t off, bool chain) {
  uint16_t format = S.U16(off);
  TWriter w;
  w.U16(format);
  if (format == 1) {
    uint64_t covOff = Req(Off16(off, off + 2), "a coverage");
    const TCoverage& c = Coverage(int64_t(covOff));
    uint16_t n = S.U16(off + 4);
    if (n != c.Size()) throw EDamaged{"a context subtable at " + Hex(uint32_t(off)) + " has " + std::to_string(n) +
                                      " rule sets for " + std::to_string(c.Size()) + " covered glyphs"};
    std::vector<int32_t> sets;
    for (uint32_t i = 0; i < n; ++i) {
      int64_t rs = Off16(off, off + 6 + 2 * i);
      // Rule sets run parallel to the coverage. The set of a removed covered glyph goes with all
      // its rules, counted by the set's rule count, which keeps the sets aligned with the coverage
      // node.
      if (!c.Alive(i)) {
        if (rs >= 0) Drop(&TLayoutRuleCounts::ContextualRules, S.U16(uint64_t(rs)));
        continue;
      }
      sets.push_back(rs >= 0 ? RuleSet(uint64_t(rs), chain).Node : kNull);
    }
    w.Off16(c.Node);
    w.U16(uint32_t(sets.size()));
    for (int32_t s : sets) w.Off16(s);
  } else if (format == 2) {
    w.Off16(Coverage(Off16(off, off + 2)).Node);
    uint64_t at = off + 4;
    // There is one class definition without chaining and three with it: backtrack, input and
    // lookahead.
    for (int k = 0; k < (chain ? 3 : 1); ++k, at += 2) w.Off16(ClassDef(Off16(off, at)));
    uint16_t n = S.U16(at);
    w.U16(n);
    for (uint32_t i = 0; i < n; ++i) {
      int64_t cs = Off16(off, at + 2 + 2 * i);
      w.Off16(cs >= 0 ? ClassRuleSet(uint64_t(cs), chain) : kNull);
    }
  } else if (format == 3) {
    uint64_t at = off + 2;
    // coverages writes a count and that many coverage offsets, advancing at past both.
    auto coverages = [&](uint16_t count) {
      w.U16(count);
      at += 2;
      for (uint32_t k = 0; k < count; ++k, at += 2) w.Off16(Coverage(Off16(off, at)).Node);
    };
    if (!chain) {
      uint16_t count = S.U16(at), lookups = S.U16(at + 2);
      w.U16(count);
      w.U16(lookups);
      at += 4;
      for (uint32_t k = 0; k < count; ++k, at += 2) w.Off16(Coverage(Off16(off, at)).Node);
      w.Raw(S.Slice(at, 4ull * lookups));
    } else {
      coverages(S.U16(at));
      coverages(S.U16(at));
      coverages(S.U16(at));
      uint16_t lookups = S.U16(at);
      w.U16(lookups);
      w.Raw(S.Slice(at + 2, 4ull * lookups));
    }
  } else {
    throw EUnsupported{std::string(chain ? "chained " : "") + "context format " + std::to_string(format) + " at " +
                       Hex(uint32_t(off))};
  }
  return G.Add(K(off), std::move(w));
}

// ---------------------------------------------------------------------------------------
// GSUB subtables

int32_t TRenumberer::GsubSubtable(uint16_t type, uint64_t off) {
  uint16_t format = S.U16(off);
  auto unsupported = [&]() {
    return EUnsupported{"lookup type " + std::to_string(type) + " format " + std::to_string(format) + " at " +
                        Hex(uint32_t(off))};
  };
  TWriter w;
  switch (type) {
    case 1: {
      uint64_t covOff = Req(Off16(off, off + 2), "a coverage");
      const TCoverage& c = Coverage(int64_t(covOff));
      std::vector<char> keep(c.Size(), 0);
      std::vector<uint16_t> subs;
      if (format == 1) {
        uint16_t delta = S.U16(off + 4);
        bool sameDelta = true;
        for (size_t i = 0; i < c.Size(); ++i) {
          // The target is the old glyph plus delta modulo 65536, mapped to its new ID.
          int32_t t = MapGlyph((c.Old[i] + delta) & 0xFFFF);
          if (!c.Alive(i) || t < 0) {
            Drop(&TLayoutRuleCounts::SingleSubstitutions);
            continue;
          }
          keep[i] = 1;
          subs.push_back(uint16_t(t));
          // Format 1 can stay only if every kept glyph still reaches its new target by the same
          // delta. Example: delta 5 takes 10 to 15; if 15 becomes 14 while 10 stays 10, then 10 +
          // 5 ≠ 14 and the subtable switches to format 2.
          sameDelta = sameDelta && ((c.New[i] + delta) & 0xFFFF) == t;
        }
        int32_t cov = CoverageFor(c, covOff, keep);
        if (sameDelta) {
          w.U16(1);
          w.Off16(cov);
          w.U16(delta);
          break;
        }
        // Some covered glyph's target no longer lies at the delta: list the targets.
        Rebuild = true;
        w.U16(2);
        w.Off16(cov);
        w.U16(uint32_t(subs.size()));
        for (uint16_t g : subs) w.U16(g);
      } else if (format == 2) {
        uint16_t n = S.U16(off + 4);
        if (n != c.Size()) throw EDamaged{"a single substitution at " + Hex(uint32_t(off)) + " has " +
                                          std::to_string(n) + " targets for " + std::to_string(c.Size()) + " glyphs"};
        for (uint32_t i = 0; i < n; ++i) {
          int32_t t = Glyph(off + 6 + 2 * i);
          if (!c.Alive(i) || t < 0) {
            Drop(&TLayoutRuleCounts::SingleSubstitutions);
            continue;
          }
          keep[i] = 1;
          subs.push_back(uint16_t(t));
        }
        w.U16(2);
        w.Off16(CoverageFor(c, covOff, keep));
        w.U16(uint32_t(subs.size()));
        for (uint16_t g : subs) w.U16(g);
      } else {
        throw unsupported();
      }
      break;
    }
    case 2:
    case 3:
    case 4: {
      if (format != 1) throw unsupported();
      uint64_t covOff = Req(Off16(off, off + 2), "a coverage");
      const TCoverage& c = Coverage(int64_t(covOff));
      uint16_t n = S.U16(off + 4);
      if (n != c.Size()) throw EDamaged{"a substitution at " + Hex(uint32_t(off)) + " has " + std::to_string(n) +
                                        " sets for " + std::to_string(c.Size()) + " glyphs"};
      // keep marks the coverage entries whose set survives, for CoverageFor.
      std::vector<char> keep(n, 0);
      std::vector<int32_t> sets;
      for (uint32_t i = 0; i < n; ++i) {
        uint64_t so = Req(Off16(off, off + 6 + 2 * i), "a substitution set");
        // Sets are cached by type and offset together with their counts, since several covered
        // glyphs may share one.
        uint64_t key = (uint64_t(kSequence + type) << 40) | so;
        TCountedNode set;
        if (auto it = FCounted.find(key); it != FCounted.end()) {
          set = it->second;
        } else {
          uint16_t m = S.U16(so);
          TWriter sw;
          if (type == 4) {
            std::vector<int32_t> ligs;
            for (uint32_t j = 0; j < m; ++j) {
              uint64_t lo = Req(Off16(so, so + 2 + 2 * j), "a ligature");
              TWriter lw;
              int32_t lig = Glyph(lo);
              uint16_t comps = S.U16(lo + 2);
              // A ligature goes if its glyph or any component goes. Components start at index 1
              // because the first component is the covered glyph.
              bool alive = lig >= 0;
              lw.U16(uint32_t(std::max(lig, 0)));
              lw.U16(comps);
              for (uint32_t k = 1; k < comps; ++k) {
                int32_t g = Glyph(lo + 2 + 2 * k);
                alive = alive && g >= 0;
                lw.U16(uint32_t(std::max(g, 0)));
              }
              if (!alive) {
                Drop(&TLayoutRuleCounts::Ligatures);
                continue;
              }
              ligs.push_back(G.Add(K(lo), std::move(lw)));
            }
            set.Total = m;
            set.Kept = ligs.size();
            sw.U16(uint32_t(ligs.size()));
            for (int32_t l : ligs) sw.Off16(l);
          } else {
            std::vector<uint16_t> glyphs;
            S.Need(so + 2, 2ull * m);
            for (uint32_t j = 0; j < m; ++j)
              if (int32_t g = Glyph(so + 2 + 2 * j); g >= 0) glyphs.push_back(uint16_t(g));
            set.Total = m;
            set.Kept = glyphs.size();
            // A multiple substitution goes whole when one of its output glyphs goes;
            // an alternate set loses only the alternates that go.
            if (type == 3 && set.Kept < m) Drop(&TLayoutRuleCounts::AlternateSubstitutions, m - set.Kept);
            sw.U16(uint32_t(glyphs.size()));
            for (uint16_t g : glyphs) sw.U16(g);
          }
          set.Node = G.Add(K(so), std::move(sw));
          FCounted[key] = set;
        }
        bool kept = c.Alive(i);
        // A multiple substitution needs every output glyph. Alternate and ligature sets stay while
        // any member survives, and a set empty in the source stays as it was.
        if (type == 2) kept = kept && set.Kept == set.Total;
        if (type != 2 && set.Total > 0 && set.Kept == 0) kept = false;
        // Dropping the coverage entry drops the members that survived the set's own filtering,
        // since the others were already counted there.
        if (!kept) {
          if (type == 2)
            Drop(&TLayoutRuleCounts::MultipleSubstitutions);
          else if (type == 3)
            Drop(&TLayoutRuleCounts::AlternateSubstitutions, set.Kept);
          else
            Drop(&TLayoutRuleCounts::Ligatures, set.Kept);
          continue;
        }
        keep[i] = 1;
        sets.push_back(set.Node);
      }
      w.U16(1);
      w.Off16(CoverageFor(c, covOff, keep));
      w.U16(uint32_t(sets.size()));
      for (int32_t s : sets) w.Off16(s);
      break;
    }
    case 5:
    case 6:
      return Context(off, type == 6);
    case 8: {
      if (format != 1) throw unsupported();
      uint64_t covOff = Req(Off16(off, off + 2), "a coverage");
      const TCoverage& c = Coverage(int64_t(covOff));
      uint64_t at = off + 4;
      // The backtrack and lookahead coverages are gathered in mid first, because they sit between
      // the coverage offset and the filtered substitute array.
      TWriter mid;
      for (int k = 0; k < 2; ++k) {
        uint16_t count = S.U16(at);
        mid.U16(count);
        at += 2;
        for (uint32_t j = 0; j < count; ++j, at += 2) mid.Off16(Coverage(Off16(off, at)).Node);
      }
      uint16_t n = S.U16(at);
      if (n != c.Size()) throw EDamaged{"a reverse chaining substitution at " + Hex(uint32_t(off)) +
                                        " has the wrong number of targets"};
      std::vector<char> keep(n, 0);
      std::vector<uint16_t> subs;
      for (uint32_t i = 0; i < n; ++i) {
        int32_t t = Glyph(at + 2 + 2 * i);
        if (!c.Alive(i) || t < 0) {
          Drop(&TLayoutRuleCounts::ContextualRules);
          continue;
        }
        keep[i] = 1;
        subs.push_back(uint16_t(t));
      }
      w.U16(1);
      w.Off16(CoverageFor(c, covOff, keep));
      // mid's link positions count from its own start, so they are shifted by the bytes already in
      // w to point into w.
      for (TLink l : mid.L) {
        l.At += uint32_t(w.B.size());
        w.L.push_back(l);
      }
      w.Raw(mid.B);
      w.U16(uint32_t(subs.size()));
      for (uint16_t g : subs) w.U16(g);
      break;
    }
    default:
      throw EUnsupported{"GSUB lookup type " + std::to_string(type) + " at " + Hex(uint32_t(off))};
  }
  return G.Add(K(off), std::move(w));
}

// ---------------------------------------------------------------------------------------
// GPOS subtables

int32_t TRenumberer::MarkArray(uint64_t off, const TCoverage& marks) {
  uint16_t n = S.U16(off);
  if (n != marks.Size()) throw EDamaged{"a mark array at " + Hex(uint32_t(off)) + " does not match its coverage"};
  S.Need(off + 2, 4ull * n);
  TWriter w;
  w.U16(uint32_t(marks.Survivors));
  for (uint32_t i = 0; i < n; ++i) {
    if (!marks.Alive(i)) {
      Drop(&TLayoutRuleCounts::MarkAttachments);
      continue;
    }
    w.U16(S.U16(off + 2 + 4 * i));
    w.Off16(Anchor(Off16(off, off + 4 + 4 * i)));
  }
  return G.Add(K(off), std::move(w));
}

// Writes classCount anchor offsets per row. With a field, rows run parallel to cov and dead rows
// are dropped and counted in it. With nullptr the rows are a ligature's components, so all are
// kept and n is not checked against cov.
int32_t TRenumberer::AnchorRows(uint64_t off, const TCoverage& cov, uint16_t classCount,
                                size_t TLayoutRuleCounts::*field) {
  uint16_t n = S.U16(off);
  if (field && n != cov.Size()) throw EDamaged{"an anchor array at " + Hex(uint32_t(off)) + " does not match its coverage"};
  S.Need(off + 2, 2ull * n * classCount);
  TWriter w;
  w.U16(field ? uint32_t(cov.Survivors) : n);
  for (uint32_t i = 0; i < n; ++i) {
    if (field && !cov.Alive(i)) {
      Drop(field);
      continue;
    }
    for (uint32_t k = 0; k < classCount; ++k) w.Off16(Anchor(Off16(off, off + 2 + 2ull * (i * classCount + k))));
  }
  return G.Add(K(off), std::move(w));
}

// Writes one ligature attachment per surviving covered ligature, each built by AnchorRows without
// a field.
int32_t TRenumberer::LigatureArray(uint64_t off, const TCoverage& cov, uint16_t classCount) {
  uint16_t n = S.U16(off);
  if (n != cov.Size()) throw EDamaged{"a ligature array at " + Hex(uint32_t(off)) + " does not match its coverage"};
  TWriter w;
  w.U16(uint32_t(cov.Survivors));
  for (uint32_t i = 0; i < n; ++i) {
    int64_t la = Req(Off16(off, off + 2 + 2 * i), "a ligature attachment");
    if (!cov.Alive(i)) {
      Drop(&TLayoutRuleCounts::MarkAttachments);
      continue;
    }
    w.Off16(AnchorRows(uint64_t(la), cov, classCount, nullptr));
  }
  return G.Add(K(off), std::move(w));
}

int32_t TRenumberer::GposSubtable(uint16_t type, uint64_t off) {
  uint16_t format = S.U16(off);
  auto unsupported = [&]() {
    return EUnsupported{"lookup type " + std::to_string(type) + " format " + std::to_string(format) + " at " +
                        Hex(uint32_t(off))};
  };
  // Reserved first so that Value can link device tables from this subtable's node before its bytes
  // are set.
  int32_t id = G.Reserve(K(off));
  TWriter w;
  switch (type) {
    case 1: {
      const TCoverage& c = Coverage(Off16(off, off + 2));
      uint16_t vf = S.U16(off + 4);
      uint32_t vs = ValueSize(vf);
      w.U16(format);
      w.Off16(c.Node);
      w.U16(vf);
      if (format == 1) {
        // Format 1 shares one value record, so only the number of coverage glyphs lost is
        // reported.
        if (c.Survivors != c.Size()) Drop(&TLayoutRuleCounts::SingleAdjustments, c.Size() - c.Survivors);
        Value(w, vf, off + 6, off, id);
      } else if (format == 2) {
        uint16_t n = S.U16(off + 6);
        if (n != c.Size()) throw EDamaged{"a single positioning at " + Hex(uint32_t(off)) + " does not match its coverage"};
        S.Need(off + 8, uint64_t(vs) * n);
        w.U16(uint32_t(c.Survivors));
        for (uint32_t i = 0; i < n; ++i) {
          if (!c.Alive(i)) {
            Drop(&TLayoutRuleCounts::SingleAdjustments);
            continue;
          }
          Value(w, vf, off + 8 + uint64_t(vs) * i, off, id);
        }
      } else {
        throw unsupported();
      }
      break;
    }
    case 2: {
      uint64_t covOff = Req(Off16(off, off + 2), "a coverage");
      const TCoverage& c = Coverage(int64_t(covOff));
      uint16_t vf1 = S.U16(off + 4), vf2 = S.U16(off + 6);
      uint32_t vs1 = ValueSize(vf1), vs2 = ValueSize(vf2);
      if (format == 1) {
        uint16_t n = S.U16(off + 8);
        if (n != c.Size()) throw EDamaged{"a pair positioning at " + Hex(uint32_t(off)) + " does not match its coverage"};
        std::vector<int32_t> sets;
        // Covered glyphs often share one pair set: it is written once.
        std::unordered_map<uint64_t, std::pair<int32_t, size_t>> shared;
        for (uint32_t i = 0; i < n; ++i) {
          uint64_t ps = Req(Off16(off, off + 10 + 2 * i), "a pair set");
          uint16_t m = S.U16(ps);
          // A pair value record is the second glyph followed by both value records.
          uint64_t rs = 2 + vs1 + vs2;
          S.Need(ps + 2, rs * m);
          if (!c.Alive(i)) {
            Drop(&TLayoutRuleCounts::KerningPairs, m);
            continue;
          }
          if (auto it = shared.find(ps); it != shared.end()) {
            // A reused set reports again the pairs its first write dropped.
            if (it->second.second) Drop(&TLayoutRuleCounts::KerningPairs, it->second.second);
            sets.push_back(it->second.first);
            continue;
          }
          // Device offsets in pair value records count from the pair set.
          int32_t setId = G.Reserve(K(ps));
          TWriter pw;
          TWriter recs;
          uint32_t kept = 0;
          for (uint32_t j = 0; j < m; ++j) {
            uint64_t at = ps + 2 + rs * j;
            int32_t second = Glyph(at);
            if (second < 0) {
              Drop(&TLayoutRuleCounts::KerningPairs);
              continue;
            }
            ++kept;
            recs.U16(uint32_t(second));
            Value(recs, vf1, at + 2, ps, setId);
            Value(recs, vf2, at + 2 + vs1, ps, setId);
          }
          pw.U16(kept);
          // Links are shifted by 2 for the pair count written before the records.
          for (TLink l : recs.L) {
            l.At += 2;
            pw.L.push_back(l);
          }
          pw.Raw(recs.B);
          G.Set(setId, std::move(pw));
          sets.push_back(setId);
          // m − kept remembers how many pairs this set lost, for later reuse.
          shared[ps] = {sets.back(), size_t(m - kept)};
        }
        w.U16(1);
        w.Off16(c.Node);
        w.U16(vf1);
        w.U16(vf2);
        w.U16(uint32_t(sets.size()));
        for (int32_t s : sets) w.Off16(s);
      } else if (format == 2) {
        w.U16(2);
        w.Off16(c.Node);
        w.U16(vf1);
        w.U16(vf2);
        w.Off16(ClassDef(Off16(off, off + 8)));
        w.Off16(ClassDef(Off16(off, off + 10)));
        uint16_t c1 = S.U16(off + 12), c2 = S.U16(off + 14);
        w.U16(c1);
        w.U16(c2);
        // Class-based pairs keep every record, because classes are unchanged and only the class
        // definitions are renumbered.
        uint64_t rs = vs1 + vs2;
        S.Need(off + 16, rs * c1 * c2);
        for (uint64_t k = 0; k < uint64_t(c1) * c2; ++k) {
          Value(w, vf1, off + 16 + rs * k, off, id);
          Value(w, vf2, off + 16 + rs * k + vs1, off, id);
        }
      } else {
        throw unsupported();
      }
      break;
    }
    case 3: {
      if (format != 1) throw unsupported();
      const TCoverage& c = Coverage(Off16(off, off + 2));
      uint16_t n = S.U16(off + 4);
      if (n != c.Size()) throw EDamaged{"a cursive attachment at " + Hex(uint32_t(off)) + " does not match its coverage"};
      S.Need(off + 6, 4ull * n);
      w.U16(1);
      w.Off16(c.Node);
      w.U16(uint32_t(c.Survivors));
      // Entry and exit anchors go per covered glyph and are dropped with it.
      for (uint32_t i = 0; i < n; ++i) {
        if (!c.Alive(i)) {
          Drop(&TLayoutRuleCounts::CursiveAttachments);
          continue;
        }
        w.Off16(Anchor(Off16(off, off + 6 + 4 * i)));
        w.Off16(Anchor(Off16(off, off + 8 + 4 * i)));
      }
      break;
    }
    case 4:
    case 5:
    case 6: {
      if (format != 1) throw unsupported();
      // Mark-to-base, mark-to-ligature and mark-to-mark share this header: two coverages, the
      // class count and two arrays.
      const TCoverage& marks = Coverage(Off16(off, off + 2));
      const TCoverage& bases = Coverage(Off16(off, off + 4));
      uint16_t classes = S.U16(off + 6);
      w.U16(1);
      w.Off16(marks.Node);
      w.Off16(bases.Node);
      w.U16(classes);
      w.Off16(MarkArray(Req(Off16(off, off + 8), "a mark array"), marks));
      uint64_t second = Req(Off16(off, off + 10), "an attachment array");
      if (type == 5)
        w.Off16(LigatureArray(second, bases, classes));
      else
        w.Off16(AnchorRows(second, bases, classes, &TLayoutRuleCounts::MarkAttachments));
      break;
    }
    case 7:
    case 8:
      return Context(off, type == 8);
    default:
      throw EUnsupported{"GPOS lookup type " + std::to_string(type) + " at " + Hex(uint32_t(off))};
  }
  // Fills the node reserved at the start, which Value's device links already point from.
  G.Set(id, std::move(w));
  return id;
}

}  // namespace cvl::layout
