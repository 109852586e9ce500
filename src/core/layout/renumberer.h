#pragma once
// The machinery every table's renumbering shares: reading glyph fields through the map
// (recording the in-place change of each), coverages, class definitions, device and
// anchor tables, and finishing a table either by patching its glyph fields or by laying
// its graph out again.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "layout/glyphindexmap.h"
#include "layout/layoutgraph.h"
#include "layout/layoutrenumber.h"

namespace cvl::layout {

// A coverage table after the map: the glyphs it held (in coverage order) and where each went.
struct TCoverage {
  int32_t Node = kNull;
  uint16_t Format = 1;
  std::vector<uint16_t> Old;
  std::vector<int32_t> New;  // kDeleted for a glyph that left
  size_t Survivors = 0;
  size_t Size() const { return Old.size(); }
  bool Alive(size_t i) const { return New[i] >= 0; }
};

class TRenumberer {
public:
  TRenumberer(std::string tag, TSpan bytes, const TGlyphIndexMap& map, TLayoutRuleCounts* counts)
      : Tag(std::move(tag)), S(bytes), M(map), C(counts) {}

  // GSUB and GPOS.
  int32_t BuildGsubGpos(bool gpos);
  int32_t BuildGdef();
  int32_t BuildMath();
  // HVAR and VVAR: the delta-set index maps follow the glyphs; inserted glyphs get a row of
  // zero deltas.
  int32_t BuildMetricsVariations(bool vertical);
  // A GPOS lookup held elsewhere (JSTF): read through the map for its patches only.
  void ReadGposLookup(uint64_t off) { FExtensionType = 9; Lookup(off, true); }
  // Lays the result out (or patches the original); moves lookups behind Extension lookups
  // when offsets overflow.
  TLayoutRenumberResult Finish(int32_t root);

  const std::string Tag;
  TSource S;
  const TGlyphIndexMap& M;
  TLayoutRuleCounts* C;
  TGraph G;
  // Set as soon as any structure changes shape; until then the patches describe the result.
  bool Rebuild = false;
  std::vector<std::pair<uint32_t, uint16_t>> Patches;

  static TKey K(uint64_t primary, uint64_t secondary = 0) { return TKey{primary, secondary}; }
  // The absolute position an offset field points to; -1 for a null offset.
  int64_t Off16(uint64_t base, uint64_t at) const {
    uint16_t o = S.U16(at);
    return o ? int64_t(base + o) : -1;
  }
  int64_t Off32(uint64_t base, uint64_t at) const {
    uint32_t o = S.U32(at);
    return o ? int64_t(base + o) : -1;
  }
  static uint64_t Req(int64_t off, const char* what) {
    if (off < 0) throw EDamaged{std::string("a required offset to ") + what + " is null"};
    return uint64_t(off);
  }
  // A glyph that is a value (not a field of its own), e.g. the target of a delta.
  int32_t MapGlyph(uint32_t g) const {
    if (!M.InRange(g)) throw EDamaged{"glyph index " + std::to_string(g) + " is not below the glyph count"};
    return M.Map(g);
  }
  // A glyph field: returns its new value and records the in-place change.
  int32_t Glyph(uint64_t at) {
    uint16_t g = S.U16(at);
    int32_t n = MapGlyph(g);
    if (n < 0)
      Rebuild = true;
    else if (n != g)
      Patches.push_back({uint32_t(at), uint16_t(n)});
    return n;
  }
  // A rule that names a deleted glyph goes.
  void Drop(size_t TLayoutRuleCounts::*field, size_t n = 1) {
    Rebuild = true;
    if (C) C->*field += n;
  }

  const TCoverage& Coverage(int64_t off);
  // The coverage node for the entries kept: the shared one when the subtable keeps exactly
  // the glyphs the coverage kept, a new one otherwise.
  int32_t CoverageFor(const TCoverage& c, uint64_t off, const std::vector<char>& keep);
  int32_t NewCoverage(uint16_t format, const std::vector<uint16_t>& glyphs, TKey key);
  int32_t ClassDef(int64_t off);
  int32_t Device(int64_t off);
  int32_t Anchor(int64_t off);
  int32_t Blob(int64_t off, uint64_t size);
  int32_t VarStore(int64_t off);
  // Copies a GPOS value record read at `at`; device offsets are read relative to readBase and
  // written relative to node writeBase.
  void Value(TWriter& w, uint16_t format, uint64_t at, uint64_t readBase, int32_t writeBase);
  static uint32_t ValueSize(uint16_t format) { return 2u * uint32_t(__builtin_popcount(format & 0xFF)); }

private:
  struct TCountedNode {
    int32_t Node = kNull;
    size_t Total = 0, Kept = 0;
  };
  int32_t Lookup(uint64_t off, bool gpos);
  int32_t Subtable(uint16_t type, uint64_t off, bool gpos);
  int32_t GsubSubtable(uint16_t type, uint64_t off);
  int32_t GposSubtable(uint16_t type, uint64_t off);
  int32_t Context(uint64_t off, bool chain);
  TCountedNode RuleSet(uint64_t off, bool chain);
  int32_t ClassRuleSet(uint64_t off, bool chain);
  int32_t ScriptList(uint64_t off);
  int32_t FeatureList(uint64_t off);
  int32_t Feature(uint64_t off, uint32_t tag);
  int32_t FeatureVariations(uint64_t off);
  int32_t MarkArray(uint64_t off, const TCoverage& marks);
  int32_t AnchorRows(uint64_t off, const TCoverage& cov, uint16_t classCount, size_t TLayoutRuleCounts::*field);
  int32_t LigatureArray(uint64_t off, const TCoverage& cov, uint16_t classCount);
  int32_t MathValueTable(uint64_t off, bool kern);
  int32_t MathGlyphInfo(uint64_t off);
  int32_t MathVariants(uint64_t off);
  int32_t MathConstruction(uint64_t off);

  static constexpr int32_t kMissing = -3;
  std::unordered_map<uint64_t, TCoverage> FCoverages;
  std::unordered_map<uint64_t, int32_t> FMemo;  // (kind << 40 | position) -> node
  std::unordered_map<uint64_t, TCountedNode> FCounted;
  int32_t Memo(uint64_t kind, uint64_t off) const {
    auto it = FMemo.find((kind << 40) | off);
    return it == FMemo.end() ? kMissing : it->second;
  }
  void Remember(uint64_t kind, uint64_t off, int32_t node) { FMemo[(kind << 40) | off] = node; }

  struct TLookupNode {
    int32_t Node;
    uint16_t Type;
  };
  std::vector<TLookupNode> FLookups;
  int32_t FLookupList = kNull;
  uint64_t FLookupListOff = 0;
  uint16_t FExtensionType = 0;
  // Moves a lookup table right behind the lookup list, with its Extension subtables.
  void Compact(size_t lookup);
  // Makes a lookup an Extension lookup: each subtable goes behind an Extension subtable.
  void Promote(size_t lookup);
};

}  // namespace cvl::layout
