#pragma once
// An order-preserving map from the glyph indices of a font before an insertion or a
// deletion to those after it. One map describes one whole operation: inserting glyphs at
// several places, or deleting several glyphs, is one map.
#include <cstdint>
#include <vector>

namespace cvl {

class TGlyphIndexMap {
public:
  static constexpr int32_t kDeleted = -1;

  TGlyphIndexMap() = default;
  // New glyphs take the given indices of the new numbering (any order, duplicates
  // ignored); the old glyphs fill the other places in their old order. Invalid (see Valid)
  // when an index is not below the new count or the new count passes 65535.
  static TGlyphIndexMap ForInsertion(uint32_t oldCount, std::vector<uint32_t> newIndices);
  // The given old glyphs disappear; the others close up. Invalid when an index is not
  // below the old count.
  static TGlyphIndexMap ForDeletion(uint32_t oldCount, std::vector<uint32_t> oldIndices);

  bool Valid() const { return FValid; }
  uint32_t OldCount() const { return FOldCount; }
  uint32_t NewCount() const { return FNewCount; }
  bool Inserts() const { return !FInserted.empty(); }
  bool Deletes() const { return !FDeleted.empty(); }
  bool IsIdentity() const { return FInserted.empty() && FDeleted.empty(); }
  // The new index of an old glyph; kDeleted for a deleted glyph. Only for old < OldCount().
  int32_t Map(uint32_t oldGlyph) const { return FOldToNew[oldGlyph]; }
  bool InRange(uint32_t oldGlyph) const { return oldGlyph < FOldCount; }
  // The inserted glyphs (new indices) and the deleted ones (old indices), ascending.
  const std::vector<uint32_t>& Inserted() const { return FInserted; }
  const std::vector<uint32_t>& Deleted() const { return FDeleted; }
  // The old glyph a new index came from; -1 for an inserted glyph.
  int32_t OldOf(uint32_t newGlyph) const { return FNewToOld[newGlyph]; }

private:
  bool FValid = false;
  uint32_t FOldCount = 0, FNewCount = 0;
  std::vector<int32_t> FOldToNew, FNewToOld;
  std::vector<uint32_t> FInserted, FDeleted;
};

}  // namespace cvl
