/*
 * Reads the pair-adjustment lookups named by a GPOS table's kern feature into editable subtables,
 * answers kerning queries over them, applies edits, and writes the table back through the
 * renumberer. Read walks the header, the feature list, the language systems of each script and the
 * lookup list, storing each distinct subtable once in FSubtables while lookups refer to it by
 * index. Queries and edits go through those indices; every edit marks its subtable Edited, and
 * structural additions set FStructureEdited. Write does work only when something is edited: it
 * hooks the renumberer so edited subtables, leading glyph-pair subtables and new lookups are
 * serialized here, while the rest of the table is rebuilt from the source bytes.
 */
#include "layout/gposkerning.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "layout/renumberer.h"

namespace cvl {

using namespace layout;

namespace {

constexpr uint32_t kKernTag = 0x6B65726E;  // 'kern'
constexpr uint32_t kDfltTag = 0x44464C54;  // 'DFLT'
constexpr uint16_t kXAdvance = 0x0004;

// How much a damaged table may make the reader do: glyphs of coverages and class ranges,
// pairs and class matrix cells, summed over the table. Real fonts stay far below it.
struct TBudget {
  // One budget is shared by all subtables of a Read call. Spend throws EDamaged before a damaged
  // count can drive a huge loop or allocation. The start is 16 << 20, that is 16777216 units.
  uint64_t Left = 16u << 20;
  void Spend(uint64_t n) {
    if (n > Left) throw EDamaged{"the table asks for more glyphs, pairs and classes than it can hold"};
    Left -= n;
  }
};

// A GPOS without scripts, features or lookups: what a font without GPOS starts from.
const uint8_t kEmptyGpos[] = {0, 1, 0, 0, 0, 10, 0, 12, 0, 14, 0, 0, 0, 0, 0, 0};

// Returns the covered glyphs in table order: format 1 as listed, format 2 with its ranges
// expanded. Need checks that the whole array lies inside the table before any element is read.
// format is handed back so a writer can reproduce the same coverage format.
std::vector<uint16_t> ReadCoverage(const TSource& s, uint64_t off, uint16_t& format, TBudget& budget) {
  format = s.U16(off);
  uint16_t n = s.U16(off + 2);
  std::vector<uint16_t> glyphs;
  if (format == 1) {
    s.Need(off + 4, 2ull * n);
    for (uint32_t i = 0; i < n; ++i) glyphs.push_back(s.U16(off + 4 + 2 * i));
  } else if (format == 2) {
    s.Need(off + 4, 6ull * n);
    for (uint32_t r = 0; r < n; ++r) {
      uint16_t first = s.U16(off + 4 + 6 * r), last = s.U16(off + 6 + 6 * r);
      // Rejects a reversed range, or one that would grow the list past 65536 entries.
      if (last < first || glyphs.size() + (last - first) > 65536)
        throw EDamaged{"a coverage range at " + Hex(uint32_t(off + 4 + 6 * r)) + " ends before it starts"};
      // A range 10..12 spends 3.
      budget.Spend(uint64_t(last - first) + 1);
      for (uint32_t g = first; g <= last; ++g) glyphs.push_back(uint16_t(g));
    }
  } else {
    throw EUnsupported{"coverage format " + std::to_string(format) + " at " + Hex(uint32_t(off))};
  }
  return glyphs;
}

// Fills classes (indexed by glyph; glyphs beyond the font are left out) from a class
// definition; a null offset leaves every glyph in class 0.
void ReadClassDef(const TSource& s, int64_t offset, std::vector<uint16_t>& classes, uint16_t& format, TBudget& budget) {
  // A negative offset is the -1 that ReadPairSubtable records for a null offset. classes and
  // format are then left as the caller set them.
  if (offset < 0) return;
  uint64_t off = uint64_t(offset);
  format = s.U16(off);
  // put drops glyphs that are not below the size of classes, so classes never grows past the size
  // the caller gave it.
  auto put = [&](uint32_t glyph, uint16_t cls) {
    if (glyph < classes.size()) classes[glyph] = cls;
  };
  if (format == 1) {
    uint16_t start = s.U16(off + 2), n = s.U16(off + 4);
    s.Need(off + 6, 2ull * n);
    budget.Spend(n);
    for (uint32_t k = 0; k < n; ++k) put(start + k, s.U16(off + 6 + 2 * k));
  } else if (format == 2) {
    uint16_t n = s.U16(off + 2);
    s.Need(off + 4, 6ull * n);
    for (uint32_t r = 0; r < n; ++r) {
      uint64_t at = off + 4 + 6 * r;
      uint16_t first = s.U16(at), last = s.U16(at + 2), cls = s.U16(at + 4);
      if (last < first) throw EDamaged{"a class range at " + Hex(uint32_t(at)) + " ends before it starts"};
      budget.Spend(uint64_t(last - first) + 1);
      // The loop also stops at the end of classes, so a range lying far beyond the font costs
      // budget but no iterations.
      for (uint32_t g = first; g <= last && g < classes.size(); ++g) put(g, cls);
    }
  } else {
    throw EUnsupported{"class definition format " + std::to_string(format) + " at " + Hex(uint32_t(off))};
  }
}

// Each of the low eight format bits adds one 16-bit field, so format 0x0005 gives two fields, 4
// bytes. ReadPairSubtable rejects the high bits before this is used.
uint32_t ValueSize(uint16_t format) { return 2u * uint32_t(__builtin_popcount(format & 0xFF)); }

// A value record at `at`; its device offsets count from base.
TGposValue ReadValue(const TSource& s, uint16_t format, uint64_t at, uint64_t base) {
  TGposValue v;
  int16_t* numbers[4] = {&v.XPlacement, &v.YPlacement, &v.XAdvance, &v.YAdvance};
  for (int bit = 0; bit < 8; ++bit) {
    if (!(format & (1 << bit))) continue;
    if (bit < 4) {
      *numbers[bit] = s.S16(at);
    } else if (uint16_t o = s.U16(at)) {
      s.Need(base + o, 6);
      v.Devices[size_t(bit - 4)] = int64_t(base + o);
    }
    at += 2;
  }
  return v;
}

// Parses one pair adjustment subtable into a TGposPairSubtable. The original coverage, class
// definition offsets and formats are recorded so that unedited parts can be reused when writing.
// Format 1 becomes a sorted pair list; format 2 becomes glyph-indexed class arrays and a row-major
// value matrix.
TGposPairSubtable ReadPairSubtable(const TSource& s, uint64_t off, uint16_t glyphCount, TBudget& budget) {
  TGposPairSubtable st;
  st.Offset = uint32_t(off);
  st.Format = s.U16(off);
  uint16_t covOff = s.U16(off + 2);
  if (!covOff) throw EDamaged{"a pair adjustment at " + Hex(uint32_t(off)) + " has no coverage"};
  std::vector<uint16_t> covered = ReadCoverage(s, off + covOff, st.CoverageFormat, budget);
  st.CoverageOffset = int64_t(off + covOff);
  // CoverageRead keeps the coverage in its original order, so WritePairSubtable can tell whether
  // the set of left glyphs has changed.
  st.CoverageRead = covered;
  st.ValueFormat1 = s.U16(off + 4);
  st.ValueFormat2 = s.U16(off + 6);
  // Bits above 0xFF would change the record size beyond what ValueSize counts.
  if ((st.ValueFormat1 | st.ValueFormat2) & 0xFF00)
    throw EUnsupported{"value format bits above 0xFF at " + Hex(uint32_t(off))};
  uint32_t vs1 = ValueSize(st.ValueFormat1), vs2 = ValueSize(st.ValueFormat2);
  if (st.Format == 1) {
    uint16_t n = s.U16(off + 8);
    // Pair set i belongs to covered[i], so there must be exactly one set per coverage entry.
    if (n != covered.size()) throw EDamaged{"a pair adjustment at " + Hex(uint32_t(off)) + " does not match its coverage"};
    s.Need(off + 10, 2ull * n);
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t so = s.U16(off + 10 + 2 * i);
      if (!so) throw EDamaged{"a pair set offset at " + Hex(uint32_t(off + 10 + 2 * i)) + " is null"};
      uint64_t ps = off + so;
      uint16_t m = s.U16(ps);
      // A pair record is the second glyph followed by both value records. With ValueFormat1 0x0004
      // and ValueFormat2 0, that is 2 + 2 + 0 = 4 bytes.
      uint64_t rs = 2 + vs1 + vs2;
      s.Need(ps + 2, rs * m);
      budget.Spend(m);
      for (uint32_t j = 0; j < m; ++j) {
        uint64_t at = ps + 2 + rs * j;
        TGposGlyphPair p;
        p.Left = covered[i];
        p.Right = s.U16(at);
        // Device offsets inside pair records count from the start of the pair set, hence base ps.
        p.First = ReadValue(s, st.ValueFormat1, at + 2, ps);
        p.Second = ReadValue(s, st.ValueFormat2, at + 2 + vs1, ps);
        st.Pairs.push_back(p);
      }
    }
    // A pair listed twice counts once, with its first value (as a shaper finds it).
    std::stable_sort(st.Pairs.begin(), st.Pairs.end(), [](const TGposGlyphPair& a, const TGposGlyphPair& b) {
      // Ordering by left glyph, then right glyph, is the invariant that FindPair's binary search
      // and SetGlyphPair's insertion rely on.
      return a.Left != b.Left ? a.Left < b.Left : a.Right < b.Right;
    });
    st.Pairs.erase(std::unique(st.Pairs.begin(), st.Pairs.end(),
                               [](const TGposGlyphPair& a, const TGposGlyphPair& b) {
                                 return a.Left == b.Left && a.Right == b.Right;
                               }),
                   st.Pairs.end());
  } else if (st.Format == 2) {
    // Covered is sorted and deduplicated for the binary search in LeftClass. For format 2 only its
    // CoverageRead copy keeps the original order.
    st.Covered = covered;
    std::sort(st.Covered.begin(), st.Covered.end());
    st.Covered.erase(std::unique(st.Covered.begin(), st.Covered.end()), st.Covered.end());
    // Both class arrays have one entry per glyph of the font. A glyph that no class definition
    // names stays in class 0.
    st.Class1.assign(glyphCount, 0);
    st.Class2.assign(glyphCount, 0);
    uint16_t cd1 = s.U16(off + 8), cd2 = s.U16(off + 10);
    st.ClassDef1Offset = cd1 ? int64_t(off + cd1) : -1;
    st.ClassDef2Offset = cd2 ? int64_t(off + cd2) : -1;
    // Pays for the two glyph-indexed class arrays.
    budget.Spend(2ull * glyphCount);
    ReadClassDef(s, st.ClassDef1Offset, st.Class1, st.ClassDef1Format, budget);
    ReadClassDef(s, st.ClassDef2Offset, st.Class2, st.ClassDef2Format, budget);
    st.Class1Count = s.U16(off + 12);
    st.Class2Count = s.U16(off + 14);
    if (!st.Class1Count || !st.Class2Count) throw EDamaged{"a class pair adjustment at " + Hex(uint32_t(off)) + " has no classes"};
    // The matrix has Class1Count rows of Class2Count cells, stored row-major. With 3 by 4 classes
    // and 4-byte records, it needs 48 bytes starting at off + 16.
    uint64_t rs = vs1 + vs2, cells = uint64_t(st.Class1Count) * st.Class2Count;
    s.Need(off + 16, rs * cells);
    // Records of no bytes take no room in the file, but a cell each in memory.
    budget.Spend(cells * 32);
    // Values1[k] and Values2[k] share the cell index k = class1 * Class2Count + class2. Their
    // device offsets count from the subtable start.
    for (uint64_t k = 0; k < cells; ++k) {
      st.Values1.push_back(ReadValue(s, st.ValueFormat1, off + 16 + rs * k, off));
      st.Values2.push_back(ReadValue(s, st.ValueFormat2, off + 16 + rs * k + vs1, off));
    }
  } else {
    throw EUnsupported{"pair adjustment format " + std::to_string(st.Format) + " at " + Hex(uint32_t(off))};
  }
  return st;
}

// ---- Writing ------------------------------------------------------------------------------

void WriteValue(TRenumberer& r, TWriter& w, uint16_t format, const TGposValue& v, int32_t base) {
  // Mirrors ReadValue: fields go out in bit order, the numbers as raw 16-bit words and the devices
  // as offsets from node base, resolved through the renumberer.
  const int16_t numbers[4] = {v.XPlacement, v.YPlacement, v.XAdvance, v.YAdvance};
  for (int bit = 0; bit < 8; ++bit) {
    if (!(format & (1 << bit))) continue;
    if (bit < 4)
      w.U16(uint16_t(numbers[bit]));
    else
      w.Off16(r.Device(v.Devices[size_t(bit - 4)]), base);
  }
}

// Derives a child key under the same primary. Its secondary lies past key.Secondary by one more
// than the size of r.G.N, so secondary 0 with 5 nodes gives 6.
TKey Behind(const TKey& key, TRenumberer& r) { return TKey{key.Primary, key.Secondary + 1 + r.G.N.size()}; }

// Serializes classes trimmed of leading and trailing class-0 glyphs. Format 1 writes the start
// glyph and every class in the trimmed span. Any other format writes each run of equal nonzero
// class as a range and skips class-0 glyphs. For example, classes {0,2,2,0,1} give start 1 and
// values 2,2,0,1 in format 1, or ranges 1-2 class 2 and 4-4 class 1 otherwise.
int32_t WriteClassDef(TRenumberer& r, uint16_t format, const std::vector<uint16_t>& classes, TKey key) {
  TWriter w;
  w.U16(format);
  size_t first = 0, last = classes.size();
  while (first < classes.size() && !classes[first]) ++first;
  while (last > first && !classes[last - 1]) --last;
  if (format == 1) {
    // When every glyph is in class 0, the span is empty and format 1 writes start 0 with count 0.
    w.U16(first < last ? uint32_t(first) : 0u);
    w.U16(uint32_t(last - first));
    for (size_t g = first; g < last; ++g) w.U16(classes[g]);
  } else {
    TWriter ranges;
    uint32_t count = 0;
    for (size_t g = first; g < last;) {
      if (!classes[g]) {
        ++g;
        continue;
      }
      size_t e = g;
      while (e + 1 < last && classes[e + 1] == classes[g]) ++e;
      ranges.U16(uint32_t(g));
      ranges.U16(uint32_t(e));
      ranges.U16(classes[g]);
      ++count;
      g = e + 1;
    }
    w.U16(count);
    w.Raw(ranges.B);
  }
  return r.G.Add(key, std::move(w));
}

// The subtable node is reserved first so that its value records can use id as the base for their
// device offsets. Set fills it only at the end, once all child nodes exist.
int32_t WritePairSubtable(TRenumberer& r, const TGposPairSubtable& st, TKey key) {
  int32_t id = r.G.Reserve(key);
  TWriter w;
  w.U16(st.Format);
  if (st.Format == 1) {
    // The distinct left glyphs, in the sorted order of Pairs. This is also the order in which the
    // pair sets are written below.
    std::vector<uint16_t> lefts;
    for (const TGposGlyphPair& p : st.Pairs)
      if (lefts.empty() || lefts.back() != p.Left) lefts.push_back(p.Left);
    // The coverage read is kept (it may be shared) while the left glyphs are the same.
    w.Off16(st.CoverageOffset >= 0 && lefts == st.CoverageRead ? r.Coverage(st.CoverageOffset).Node
                                                                : r.NewCoverage(st.CoverageFormat, lefts, Behind(key, r)));
    w.U16(st.ValueFormat1);
    w.U16(st.ValueFormat2);
    // There is one pair set per run of equal left glyphs, so the set count equals lefts.size().
    w.U16(uint32_t(lefts.size()));
    // Left glyphs with the same pairs share one pair set, as fonts usually have them.
    std::map<std::string, int32_t> shared;
    for (size_t i = 0; i < st.Pairs.size();) {
      size_t j = i;
      while (j < st.Pairs.size() && st.Pairs[j].Left == st.Pairs[i].Left) ++j;
      // Each pair set reserves its node before its bytes are known, so that its device offsets
      // have a base.
      int32_t set = r.G.Reserve(Behind(key, r));
      TWriter sw;
      sw.U16(uint32_t(j - i));
      for (size_t k = i; k < j; ++k) {
        sw.U16(st.Pairs[k].Right);
        WriteValue(r, sw, st.ValueFormat1, st.Pairs[k].First, set);
        WriteValue(r, sw, st.ValueFormat2, st.Pairs[k].Second, set);
      }
      // The sharing key is the set's bytes plus its links (position and target), so two sets match
      // only if they also point at the same nodes. On a match the newly reserved node is never
      // filled, and the offset goes to the first set.
      std::string same(sw.B.begin(), sw.B.end());
      for (const TLink& l : sw.L) same += "|" + std::to_string(l.At) + ":" + std::to_string(l.Target);
      auto [it, added] = shared.emplace(std::move(same), set);
      if (added) r.G.Set(set, std::move(sw));
      w.Off16(it->second);
      i = j;
    }
  } else {
    // Format 2 reuses the original coverage unless MoveGlyph changed which left glyphs are
    // covered.
    const bool keep = st.CoverageOffset >= 0 && !st.CoverageEdited;
    w.Off16(keep ? r.Coverage(st.CoverageOffset).Node : r.NewCoverage(st.CoverageFormat, st.Covered, Behind(key, r)));
    w.U16(st.ValueFormat1);
    w.U16(st.ValueFormat2);
    // Each class definition is reused the same way, unless MoveGlyph touched that side.
    w.Off16(st.ClassDef1Offset >= 0 && !st.Class1Edited ? r.ClassDef(st.ClassDef1Offset)
                                                        : WriteClassDef(r, st.ClassDef1Format, st.Class1, Behind(key, r)));
    w.Off16(st.ClassDef2Offset >= 0 && !st.Class2Edited ? r.ClassDef(st.ClassDef2Offset)
                                                        : WriteClassDef(r, st.ClassDef2Format, st.Class2, Behind(key, r)));
    w.U16(st.Class1Count);
    w.U16(st.Class2Count);
    // Cells go out row-major in the order they were read, with the subtable itself as the device
    // base.
    for (size_t k = 0; k < st.Values1.size(); ++k) {
      WriteValue(r, w, st.ValueFormat1, st.Values1[k], id);
      WriteValue(r, w, st.ValueFormat2, st.Values2[k], id);
    }
  }
  r.G.Set(id, std::move(w));
  return id;
}

// Edit calls report bad arguments as std::out_of_range, unlike Read, which reports through
// EDamaged and EUnsupported.
void RangeCheck(bool ok, const char* what) {
  if (!ok) throw std::out_of_range(std::string("kerning: ") + what);
}

}  // namespace

// ---- Subtables -------------------------------------------------------------------------------

int TGposPairSubtable::LeftClass(uint16_t glyph) const {
  // Returns -1 when the left glyph is not covered, meaning the subtable does not apply. A covered
  // glyph beyond Class1 is in class 0.
  if (!std::binary_search(Covered.begin(), Covered.end(), glyph)) return -1;
  return glyph < Class1.size() ? Class1[glyph] : 0;
}

// Every right glyph has a class; a glyph outside Class2 falls into class 0.
int TGposPairSubtable::RightClass(uint16_t glyph) const { return glyph < Class2.size() ? Class2[glyph] : 0; }

// Side 1 lists only covered glyphs; any other side value scans every glyph of Class2.
std::vector<uint16_t> TGposPairSubtable::Members(int side, uint16_t cls) const {
  std::vector<uint16_t> out;
  if (side == 1) {
    for (uint16_t g : Covered)
      if ((g < Class1.size() ? Class1[g] : 0) == cls) out.push_back(g);
  } else {
    for (size_t g = 0; g < Class2.size(); ++g)
      if (Class2[g] == cls) out.push_back(uint16_t(g));
  }
  return out;
}

// Binary search over Pairs, which must be sorted by (Left, Right). Returns the index of the pair,
// or -1.
int TGposPairSubtable::FindPair(uint16_t left, uint16_t right) const {
  auto it = std::lower_bound(Pairs.begin(), Pairs.end(), std::make_pair(left, right),
                             [](const TGposGlyphPair& p, const std::pair<uint16_t, uint16_t>& k) {
                               return p.Left != k.first ? p.Left < k.first : p.Right < k.second;
                             });
  return it != Pairs.end() && it->Left == left && it->Right == right ? int(it - Pairs.begin()) : -1;
}

// ---- Reading -------------------------------------------------------------------------------

bool TGposKerning::Read(std::span<const uint8_t> gpos, uint16_t glyphCount, std::string& error) {
  *this = TGposKerning();
  // Read always starts from a fresh object. An empty span means the font has no GPOS: that counts
  // as success, with FHasTable false, so Write later starts from kEmptyGpos.
  FGlyphCount = glyphCount;
  if (gpos.empty()) return true;
  FHasTable = true;
  try {
    TSource s(gpos);
    uint16_t major = s.U16(0), minor = s.U16(2);
    if (major != 1 || minor > 1) throw EUnsupported{"GPOS version " + std::to_string(major) + "." + std::to_string(minor)};
    // A null list offset stands for an empty list.
    uint64_t sl = s.U16(4), fl = s.U16(6), ll = s.U16(8);
    // Script tags are kept so that Write registers a new kern feature only for scripts the table
    // lacks.
    for (uint32_t i = 0, n = sl ? s.U16(sl) : 0; i < n; ++i) FScripts.push_back(s.U32(sl + 2 + 6 * i));
    // Without a feature list or a lookup list there is no kern lookup to read. FLookupCount is
    // still taken, so a new lookup gets the next free index.
    if (!fl || !ll) {
      FLookupCount = ll ? s.U16(ll) : 0;
      return true;
    }
    std::vector<uint16_t> kernLookups;
    std::map<uint32_t, std::vector<uint16_t>> kernFeatures;  // feature index -> lookups
    uint16_t featureCount = s.U16(fl);
    for (uint32_t i = 0; i < featureCount; ++i) {
      uint64_t rec = fl + 2 + 6 * i;
      // Only records tagged kern are followed; several kern features are all collected.
      if (s.U32(rec) != kKernTag) continue;
      FHasFeature = true;
      uint64_t f = fl + s.U16(rec + 4);
      uint16_t m = s.U16(f + 2);
      s.Need(f + 4, 2ull * m);
      for (uint32_t j = 0; j < m; ++j) {
        kernLookups.push_back(s.U16(f + 4 + 2 * j));
        kernFeatures[i].push_back(s.U16(f + 4 + 2 * j));
      }
    }
    // How many language systems reach each kern lookup: new glyph pairs go to the most used.
    std::map<uint16_t, size_t> reach;
    // For a language system at ls, the feature count is at ls + 4 and the indices follow at ls +
    // 6. Each kern feature it names adds one to every lookup of that feature, so a lookup named
    // through two of its features counts twice.
    auto countLangSys = [&](uint64_t ls) {
      uint16_t m = s.U16(ls + 4);
      s.Need(ls + 6, 2ull * m);
      for (uint32_t j = 0; j < m; ++j)
        if (auto it = kernFeatures.find(s.U16(ls + 6 + 2 * j)); it != kernFeatures.end())
          for (uint16_t l : it->second) ++reach[l];
    };
    for (uint32_t i = 0, n = sl ? s.U16(sl) : 0; i < n; ++i) {
      uint64_t so = sl + s.U16(sl + 6 + 6 * i);
      // Counts the default language system first, then each language system record of the script.
      if (uint16_t d = s.U16(so)) countLangSys(so + d);
      for (uint32_t j = 0, m = s.U16(so + 2); j < m; ++j)
        if (uint16_t o = s.U16(so + 8 + 6 * j)) countLangSys(so + o);
    }
    // Sorting and deduplicating the indices ensures each lookup is read once, even when several
    // features name it.
    std::sort(kernLookups.begin(), kernLookups.end());
    kernLookups.erase(std::unique(kernLookups.begin(), kernLookups.end()), kernLookups.end());
    FLookupCount = s.U16(ll);
    // A subtable shared by several lookups has one offset, so it is read once and all those
    // lookups refer to the same FSubtables index.
    std::map<uint64_t, size_t> byOffset;
    TBudget budget;
    for (uint16_t index : kernLookups) {
      if (index >= FLookupCount) throw EDamaged{"the kern feature names lookup " + std::to_string(index) + ", which the list lacks"};
      uint64_t lo = ll + s.U16(ll + 2 + 2ull * index);
      uint16_t type = s.U16(lo), flag = s.U16(lo + 2), n = s.U16(lo + 4);
      TGposKernLookup lookup;
      lookup.Index = index;
      lookup.Flag = flag;
      lookup.LanguageSystems = reach[index];
      // Type 2 is pair adjustment. Type 9 is an extension, followed below to the subtable it
      // wraps.
      bool pairs = type == 2;
      for (uint32_t i = 0; i < n; ++i) {
        uint64_t so = lo + s.U16(lo + 6 + 2 * i);
        if (type == 9) {
          if (s.U16(so) != 1) throw EUnsupported{"extension format " + std::to_string(s.U16(so))};
          // An extension that wraps another type stops the walk. If no earlier subtable of this
          // lookup was a pair adjustment, pairs stays false and the lookup is dropped.
          if (s.U16(so + 2) != 2) break;
          pairs = true;
          // The wrapped subtable's 32-bit offset counts from the extension subtable itself.
          so += s.U32(so + 4);
        }
        if (!pairs) break;
        auto [it, added] = byOffset.emplace(so, FSubtables.size());
        if (added) FSubtables.push_back(ReadPairSubtable(s, so, glyphCount, budget));
        lookup.Subtables.push_back(it->second);
      }
      if (pairs) FLookups.push_back(std::move(lookup));
    }
  } catch (const EDamaged& e) {
    error = "GPOS: " + e.What;
  } catch (const EUnsupported& e) {
    error = "GPOS: unsupported " + e.What;
  } catch (const std::bad_alloc&) {
    error = "GPOS: the table asks for more memory than there is";
  }
  // Any failure resets the object, so a partly read table is never edited or written.
  if (!error.empty()) {
    *this = TGposKerning();
    return false;
  }
  return true;
}

bool TGposKerning::Edited() const {
  if (FStructureEdited) return true;
  for (const TGposPairSubtable& st : FSubtables)
    if (st.Edited) return true;
  return false;
}

// ---- Queries -------------------------------------------------------------------------------

std::vector<TGposKernRow> TGposKerning::Rows() const {
  // Gives one row per glyph pair and one per nonzero class cell, in lookup order and then subtable
  // order. Row values are the XAdvance of the first glyph.
  std::vector<TGposKernRow> rows;
  for (const TGposKernLookup& l : FLookups) {
    for (size_t k = 0; k < l.Subtables.size(); ++k) {
      const TGposPairSubtable& st = FSubtables[l.Subtables[k]];
      if (st.Format == 1) {
        for (const TGposGlyphPair& p : st.Pairs) {
          TGposKernRow row{false, l.Index, l.Subtables[k], p.Left, p.Right, p.First.XAdvance, false};
          // The first class subtable behind this one that covers the left glyph decides
          // the pair when this glyph pair is not there.
          for (size_t j = k + 1; j < l.Subtables.size(); ++j) {
            const TGposPairSubtable& later = FSubtables[l.Subtables[j]];
            if (later.Format == 1) {
              // Exception ends up true only when the first later subtable that would decide the
              // pair is a class subtable with a nonzero cell. A later glyph-pair subtable holding
              // the pair ends the search with false.
              if (later.FindPair(p.Left, p.Right) >= 0) break;
              continue;
            }
            int c1 = later.LeftClass(p.Left), c2 = later.RightClass(p.Right);
            if (c1 < 0) continue;
            // A class beyond the matrix leaves Exception false but still ends the search.
            if (c1 < later.Class1Count && c2 < later.Class2Count) {
              size_t cell = size_t(c1) * later.Class2Count + size_t(c2);
              row.Exception = !later.Values1[cell].IsZero() || !later.Values2[cell].IsZero();
            }
            break;
          }
          rows.push_back(row);
        }
      } else {
        // Only classes that hold at least one covered glyph give rows. Class 0 qualifies only if
        // some covered glyph is in class 0.
        std::vector<char> hasMembers(st.Class1Count, 0);
        for (uint16_t g : st.Covered) {
          uint16_t c = g < st.Class1.size() ? st.Class1[g] : 0;
          if (c < st.Class1Count) hasMembers[c] = 1;
        }
        for (uint32_t c1 = 0; c1 < st.Class1Count; ++c1) {
          if (!hasMembers[c1]) continue;
          for (uint32_t c2 = 0; c2 < st.Class2Count; ++c2) {
            size_t cell = size_t(c1) * st.Class2Count + c2;
            // Cells where both values are zero are not shown, matching what DeleteRow leaves
            // behind.
            if (st.Values1[cell].IsZero() && st.Values2[cell].IsZero()) continue;
            rows.push_back({true, l.Index, l.Subtables[k], uint16_t(c1), uint16_t(c2), st.Values1[cell].XAdvance, false});
          }
        }
      }
    }
  }
  return rows;
}

// Returns the row of the first subtable that applies, searching lookups in order, so a pair kerned
// in two lookups reports only the first. A class row carries the class numbers as Left and Right.
std::optional<TGposKernRow> TGposKerning::RowOf(uint16_t left, uint16_t right) const {
  for (const TGposKernLookup& l : FLookups) {
    for (size_t index : l.Subtables) {
      const TGposPairSubtable& st = FSubtables[index];
      if (st.Format == 1) {
        int at = st.FindPair(left, right);
        if (at >= 0) return TGposKernRow{false, l.Index, index, left, right, st.Pairs[size_t(at)].First.XAdvance, false};
        continue;
      }
      int c1 = st.LeftClass(left), c2 = st.RightClass(right);
      // A class outside the matrix is treated as the subtable not applying.
      if (c1 < 0 || c1 >= st.Class1Count || c2 >= st.Class2Count) continue;
      size_t cell = size_t(c1) * st.Class2Count + size_t(c2);
      return TGposKernRow{true, l.Index, index, uint16_t(c1), uint16_t(c2), st.Values1[cell].XAdvance, false};
    }
  }
  return std::nullopt;
}

// Within a lookup the first applying subtable decides; results of separate lookups add up. If
// lookup A has the pair at -40 and lookup B gives its classes -10, the result is -50.
int TGposKerning::KerningOf(uint16_t left, uint16_t right) const {
  int total = 0;
  for (const TGposKernLookup& l : FLookups) {
    for (size_t index : l.Subtables) {
      const TGposPairSubtable& st = FSubtables[index];
      if (st.Format == 1) {
        int at = st.FindPair(left, right);
        if (at < 0) continue;
        total += st.Pairs[size_t(at)].First.XAdvance;
        break;
      }
      int c1 = st.LeftClass(left), c2 = st.RightClass(right);
      if (c1 < 0 || c1 >= st.Class1Count || c2 >= st.Class2Count) continue;
      total += st.Values1[size_t(c1) * st.Class2Count + size_t(c2)].XAdvance;
      break;
    }
  }
  return total;
}

// ---- Edits ---------------------------------------------------------------------------------

TGposPairSubtable& TGposKerning::Edit(size_t subtable) {
  // Marks the subtable Edited before handing it out, so whatever the caller changes is written by
  // Write.
  RangeCheck(subtable < FSubtables.size(), "no such subtable");
  FSubtables[subtable].Edited = true;
  return FSubtables[subtable];
}

void TGposKerning::SetGlyphPairValue(size_t subtable, uint16_t left, uint16_t right, int16_t value) {
  RangeCheck(subtable < FSubtables.size() && FSubtables[subtable].Format == 1, "not a glyph pair subtable");
  int at = FSubtables[subtable].FindPair(left, right);
  RangeCheck(at >= 0, "no such glyph pair");
  TGposPairSubtable& st = Edit(subtable);
  st.Pairs[size_t(at)].First.XAdvance = value;
  // Setting the bit makes every record in the subtable carry an XAdvance field from now on.
  st.ValueFormat1 |= kXAdvance;
}

void TGposKerning::SetClassPairValue(size_t subtable, uint16_t leftClass, uint16_t rightClass, int16_t value) {
  RangeCheck(subtable < FSubtables.size() && FSubtables[subtable].Format == 2, "not a class pair subtable");
  const TGposPairSubtable& cur = FSubtables[subtable];
  RangeCheck(leftClass < cur.Class1Count && rightClass < cur.Class2Count, "no such class pair");
  TGposPairSubtable& st = Edit(subtable);
  st.Values1[size_t(leftClass) * st.Class2Count + rightClass].XAdvance = value;
  st.ValueFormat1 |= kXAdvance;
}

// For class rows, Left and Right hold class numbers rather than glyphs.
void TGposKerning::SetValue(const TGposKernRow& row, int16_t value) {
  if (row.ClassPair)
    SetClassPairValue(row.Subtable, row.Left, row.Right, value);
  else
    SetGlyphPairValue(row.Subtable, row.Left, row.Right, value);
}

// Chooses the kern lookup with the most language systems; on a tie the first one wins, since only
// a strictly greater count replaces it. A leading glyph-pair subtable is reused. Otherwise a fresh
// one is inserted at the front. With no kern lookup at all, a new lookup is created.
size_t TGposKerning::GlyphPairSubtable() {
  TGposKernLookup* best = nullptr;
  for (TGposKernLookup& l : FLookups)
    if (!l.Subtables.empty() && (!best || l.LanguageSystems > best->LanguageSystems)) best = &l;
  if (best) {
    TGposKernLookup& l = *best;
    if (FSubtables[l.Subtables.front()].Format == 1) return l.Subtables.front();
    // Glyph pairs go in front of the lookup's class pairs, so that they override them.
    FSubtables.push_back(TGposPairSubtable{});
    FSubtables.back().Edited = true;
    l.Subtables.insert(l.Subtables.begin(), FSubtables.size() - 1);
    // Leading counts the subtables inserted at the front, which Write emits through the
    // LeadingSubtables hook ahead of the lookup's original subtables.
    ++l.Leading;
    return FSubtables.size() - 1;
  }
  TGposKernLookup l;
  l.New = true;
  // The new lookup takes the index just past the existing lookup list.
  l.Index = FLookupCount;
  FSubtables.push_back(TGposPairSubtable{});
  FSubtables.back().Edited = true;
  l.Subtables.push_back(FSubtables.size() - 1);
  l.Leading = 1;
  FLookups.push_back(l);
  FStructureEdited = true;
  return FSubtables.size() - 1;
}

TGposKernAdd TGposKerning::SetGlyphPair(uint16_t left, uint16_t right, int16_t value) {
  RangeCheck(left < FGlyphCount && right < FGlyphCount, "a glyph is not in the font");
  size_t index = GlyphPairSubtable();
  TGposPairSubtable& st = Edit(index);
  int at = st.FindPair(left, right);
  if (at >= 0) {
    st.Pairs[size_t(at)].First.XAdvance = value;
    st.ValueFormat1 |= kXAdvance;
    return TGposKernAdd::Changed;
  }
  TGposGlyphPair p;
  p.Left = left;
  p.Right = right;
  p.First.XAdvance = value;
  // Inserting at the lower bound keeps Pairs sorted for FindPair.
  auto it = std::lower_bound(st.Pairs.begin(), st.Pairs.end(), p, [](const TGposGlyphPair& a, const TGposGlyphPair& b) {
    return a.Left != b.Left ? a.Left < b.Left : a.Right < b.Right;
  });
  st.Pairs.insert(it, p);
  st.ValueFormat1 |= kXAdvance;
  return TGposKernAdd::Added;
}

// A class cell is zeroed rather than removed, so the matrix keeps its shape. A glyph pair is
// erased from the list.
void TGposKerning::DeleteRow(const TGposKernRow& row) {
  RangeCheck(row.Subtable < FSubtables.size(), "no such subtable");
  const TGposPairSubtable& cur = FSubtables[row.Subtable];
  if (row.ClassPair) {
    RangeCheck(cur.Format == 2 && row.Left < cur.Class1Count && row.Right < cur.Class2Count, "no such class pair");
    TGposPairSubtable& st = Edit(row.Subtable);
    size_t cell = size_t(row.Left) * st.Class2Count + row.Right;
    st.Values1[cell] = TGposValue{};
    st.Values2[cell] = TGposValue{};
    return;
  }
  RangeCheck(cur.Format == 1, "not a glyph pair subtable");
  int at = cur.FindPair(row.Left, row.Right);
  RangeCheck(at >= 0, "no such glyph pair");
  TGposPairSubtable& st = Edit(row.Subtable);
  st.Pairs.erase(st.Pairs.begin() + at);
}

void TGposKerning::MoveGlyph(size_t subtable, int side, uint16_t glyph, uint16_t cls) {
  RangeCheck(subtable < FSubtables.size() && FSubtables[subtable].Format == 2, "not a class pair subtable");
  RangeCheck(side == 1 || side == 2, "no such side");
  RangeCheck(glyph < FGlyphCount, "a glyph is not in the font");
  const TGposPairSubtable& cur = FSubtables[subtable];
  // cls may equal the current count, which opens a new class. Keeping it below 0xFFFF keeps the
  // count within 16 bits.
  RangeCheck(cls <= (side == 1 ? cur.Class1Count : cur.Class2Count) && cls < 0xFFFF, "no such class");
  TGposPairSubtable& st = Edit(subtable);
  if (side == 1) {
    if (cls == st.Class1Count) {
      // A new left class: a row of empty records.
      ++st.Class1Count;
      // The matrix is row-major, so a new last row is simply appended.
      st.Values1.resize(st.Values1.size() + st.Class2Count);
      st.Values2.resize(st.Values2.size() + st.Class2Count);
    }
    st.Class1[glyph] = cls;
    st.Class1Edited = true;
    // Left coverage follows the class: moving to class 0 leaves the coverage, any other class
    // enters it. CoverageEdited is set only when membership actually changes.
    auto it = std::lower_bound(st.Covered.begin(), st.Covered.end(), glyph);
    bool covered = it != st.Covered.end() && *it == glyph;
    if (cls == 0 && covered) st.Covered.erase(it);
    if (cls != 0 && !covered) st.Covered.insert(it, glyph);
    if ((cls == 0) == covered) st.CoverageEdited = true;
    return;
  }
  if (cls == st.Class2Count) {
    // A new right class: a column of empty records.
    std::vector<TGposValue> v1, v2;
    // Rebuilds the matrix with one empty cell at the end of each row. Going from 2 by 2 to 2 by 3
    // moves cell (1,0) from index 2 to index 3.
    for (uint32_t c1 = 0; c1 < st.Class1Count; ++c1) {
      for (uint32_t c2 = 0; c2 < st.Class2Count; ++c2) {
        v1.push_back(st.Values1[size_t(c1) * st.Class2Count + c2]);
        v2.push_back(st.Values2[size_t(c1) * st.Class2Count + c2]);
      }
      v1.emplace_back();
      v2.emplace_back();
    }
    st.Values1 = std::move(v1);
    st.Values2 = std::move(v2);
    ++st.Class2Count;
  }
  st.Class2[glyph] = cls;
  st.Class2Edited = true;
}

// ---- Writing -------------------------------------------------------------------------------

TLayoutRenumberResult TGposKerning::Write(std::span<const uint8_t> gpos) const {
  // An unedited object returns a default result, so that nothing is written.
  if (!Edited()) return {};
  TLayoutRenumberResult result;
  std::span<const uint8_t> source = FHasTable ? gpos : std::span<const uint8_t>(kEmptyGpos);
  // Lists the header leaves out (null offsets) are written as empty lists behind the table.
  TBytes completed;
  // Bytes 4, 6 and 8 hold the script, feature and lookup list offsets. Each null one is pointed at
  // two zero bytes appended to the table, an empty list's count. The offsets are 16-bit, so the
  // appended list must start below 0x10000. For a 100-byte table whose feature list is null, the
  // offset becomes 100 and bytes 100-101 are zero.
  if (FHasTable && gpos.size() >= 10 && (!(gpos[4] | gpos[5]) || !(gpos[6] | gpos[7]) || !(gpos[8] | gpos[9]))) {
    completed.assign(gpos.begin(), gpos.end());
    for (size_t at = 4; at <= 8; at += 2) {
      if (completed[at] | completed[at + 1]) continue;
      if (completed.size() > 0xFFFF) {
        result.Outcome = TLayoutRenumberResult::TOutcome::Error;
        result.ErrorKind = TLayoutErrorKind::Overflow;
        result.Detail = "GPOS: a list the table leaves out cannot be added within reach of its header";
        return result;
      }
      PutBE16(completed.data() + at, uint16_t(completed.size()));
      completed.push_back(0);
      completed.push_back(0);
    }
    source = completed;
  }
  try {
    // An insertion of no glyphs keeps every glyph index, so the renumberer only rebuilds the
    // table.
    TGlyphIndexMap identity = TGlyphIndexMap::ForInsertion(FGlyphCount, {});
    TRenumberer r("GPOS", source, identity, nullptr);
    // Edited subtables are found by their original offset. Subtables created here have Offset 0
    // and go out through the LeadingSubtables and NewLookups hooks instead.
    std::map<uint64_t, size_t> edited;
    for (size_t i = 0; i < FSubtables.size(); ++i)
      if (FSubtables[i].Edited && FSubtables[i].Offset) edited[FSubtables[i].Offset] = i;
    // Replaces each edited pair adjustment. Returning nullopt leaves every other subtable to the
    // renumberer.
    r.Hooks.Subtable = [&](uint16_t type, uint64_t off) -> std::optional<int32_t> {
      auto it = edited.find(off);
      if (type != 2 || it == edited.end()) return std::nullopt;
      return WritePairSubtable(r, FSubtables[it->second], TKey{off, 0});
    };
    // For an existing lookup, writes its inserted leading subtables so that they come before the
    // original ones.
    r.Hooks.LeadingSubtables = [&](size_t index, uint64_t off) {
      std::vector<int32_t> nodes;
      for (const TGposKernLookup& l : FLookups)
        if (!l.New && l.Index == index)
          for (size_t k = 0; k < l.Leading; ++k)
            nodes.push_back(WritePairSubtable(r, FSubtables[l.Subtables[k]], TKey{off, 1 + r.G.N.size()}));
      return nodes;
    };
    std::vector<uint16_t> newLookups;
    for (const TGposKernLookup& l : FLookups)
      if (l.New) newLookups.push_back(l.Index);
    // Each new lookup becomes a type 2 lookup holding all of its subtables. Their keys use
    // source.size() as the primary, past every offset of the source.
    r.Hooks.NewLookups = [&]() {
      std::vector<std::pair<int32_t, uint16_t>> nodes;
      for (const TGposKernLookup& l : FLookups) {
        if (!l.New) continue;
        TWriter w;
        w.U16(2);
        w.U16(l.Flag);
        w.U16(uint32_t(l.Subtables.size()));
        TKey key{source.size(), 1 + r.G.N.size()};
        for (size_t index : l.Subtables) w.Off16(WritePairSubtable(r, FSubtables[index], TKey{source.size(), 1 + r.G.N.size()}));
        nodes.push_back({r.G.Add(key, std::move(w)), 2});
      }
      return nodes;
    };
    if (!newLookups.empty()) {
      // A table that already has a kern feature gets the new lookups added to it; otherwise a new
      // kern feature is made.
      if (FHasFeature) {
        r.Hooks.ExtendedFeatureTag = kKernTag;
        r.Hooks.ExtendedFeatureLookups = newLookups;
      } else {
        // The feature is registered for the default script and every script the font has.
        r.Hooks.NewFeatureTag = kKernTag;
        r.Hooks.NewFeatureLookups = newLookups;
        // The script set is ExtraScripts plus DFLT, minus the scripts the table already has.
        std::vector<uint32_t> scripts = ExtraScripts;
        scripts.push_back(kDfltTag);
        std::sort(scripts.begin(), scripts.end());
        scripts.erase(std::unique(scripts.begin(), scripts.end()), scripts.end());
        for (uint32_t tag : scripts)
          if (std::find(FScripts.begin(), FScripts.end(), tag) == FScripts.end()) r.Hooks.NewScripts.push_back(tag);
      }
    }
    // The tree is built first; Rebuild must be set before Finish serializes from root.
    int32_t root = r.BuildGsubGpos(true);
    r.Rebuild = true;
    result = r.Finish(root);
    // A font that had no GPOS gains the template table even when the renumberer reports no change.
    if (result.Outcome == TLayoutRenumberResult::TOutcome::Unchanged && !FHasTable) {
      result.Outcome = TLayoutRenumberResult::TOutcome::Changed;
      result.Bytes.assign(source.begin(), source.end());
    }
  } catch (const EDamaged& e) {
    result = {};
    result.Outcome = TLayoutRenumberResult::TOutcome::Error;
    result.ErrorKind = TLayoutErrorKind::Damaged;
    result.Detail = "GPOS: " + e.What;
  } catch (const EUnsupported& e) {
    result = {};
    result.Outcome = TLayoutRenumberResult::TOutcome::Error;
    result.ErrorKind = TLayoutErrorKind::Unsupported;
    result.Detail = "GPOS: unsupported " + e.What;
  }
  return result;
}

}  // namespace cvl
