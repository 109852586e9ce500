#pragma once
// The machinery every table's renumbering shares: reading glyph fields through the map
// (recording the in-place change of each), coverages, class definitions, device and
// anchor tables, and finishing a table either by patching its glyph fields or by laying
// its graph out again.
#include <functional>
#include <optional>
#include <cstdint>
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

  // Edits made while a GSUB or GPOS table is written again (the kerning editor uses them):
  // subtables written anew, subtables and lookups added, and one feature added or extended.
  struct TEditHooks {
    // Writes the subtable of that type at that position instead of copying it; nullopt
    // copies it.
    std::function<std::optional<int32_t>(uint16_t type, uint64_t off)> Subtable;
    // Subtables (nodes of the lookup's type, before any Extension wrapping) written in front
    // of the own subtables of the lookup at that index of the lookup list.
    std::function<std::vector<int32_t>(size_t index, uint64_t off)> LeadingSubtables;
    // Lookups put behind the list's own, as (node, lookup type).
    std::function<std::vector<std::pair<int32_t, uint16_t>>()> NewLookups;
    // A feature added to the feature list (at its place in tag order) with these lookup
    // indices, and registered in every language system; 0 for none.
    uint32_t NewFeatureTag = 0;
    std::vector<uint16_t> NewFeatureLookups;
    // Scripts added to the script list, each with a default language system that holds
    // only the new feature.
    std::vector<uint32_t> NewScripts;
    // Lookup indices appended to every feature table of this tag; 0 for none.
    uint32_t ExtendedFeatureTag = 0;
    std::vector<uint16_t> ExtendedFeatureLookups;
  };
  TEditHooks Hooks;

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
  int32_t Lookup(uint64_t off, bool gpos, size_t index = SIZE_MAX);
  int32_t LangSys(int64_t off);
  // The index a feature of the table read has after the added feature went in.
  uint32_t FeatureIndexAfter(uint32_t old) const {
    return Hooks.NewFeatureTag && old != 0xFFFF && old >= FNewFeatureIndex ? old + 1 : old;
  }
  uint32_t FNewFeatureIndex = 0;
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
