/*
 * Builds order-preserving glyph renumberings for one insertion or one deletion. Each factory sorts
 * and deduplicates its index list, checks it against the counts, then walks the longer numbering
 * once, filling the old-to-new and new-to-old tables in step. A map that fails a check comes back
 * with its counts set but no tables, and Valid() false.
 */
#include "layout/glyphindexmap.h"

#include <algorithm>

namespace cvl {

namespace {
// Both factories rely on the indices being ascending and distinct, so that one cursor k can walk
// them in step with the numbering.
void SortUnique(std::vector<uint32_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}
}  // namespace

TGlyphIndexMap TGlyphIndexMap::ForInsertion(uint32_t oldCount, std::vector<uint32_t> newIndices) {
  TGlyphIndexMap m;
  SortUnique(newIndices);
  m.FOldCount = oldCount;
  m.FNewCount = oldCount + uint32_t(newIndices.size());
  if (oldCount > 65535 || m.FNewCount > 65535) return m;
  if (!newIndices.empty() && newIndices.back() >= m.FNewCount) return m;
  m.FOldToNew.resize(oldCount);
  m.FNewToOld.assign(m.FNewCount, -1);
  size_t k = 0;
  uint32_t old = 0;
  for (uint32_t n = 0; n < m.FNewCount; ++n) {
    if (k < newIndices.size() && newIndices[k] == n) { ++k; continue; }
    m.FOldToNew[old] = int32_t(n);
    m.FNewToOld[n] = int32_t(old);
    ++old;
  }
  m.FInserted = std::move(newIndices);
  m.FValid = true;
  return m;
}

TGlyphIndexMap TGlyphIndexMap::ForDeletion(uint32_t oldCount, std::vector<uint32_t> oldIndices) {
  TGlyphIndexMap m;
  SortUnique(oldIndices);
  m.FOldCount = oldCount;
  if (oldCount > 65535 || (!oldIndices.empty() && oldIndices.back() >= oldCount)) return m;
  m.FNewCount = oldCount - uint32_t(oldIndices.size());
  m.FOldToNew.resize(oldCount);
  m.FNewToOld.resize(m.FNewCount);
  size_t k = 0;
  uint32_t n = 0;
  for (uint32_t old = 0; old < oldCount; ++old) {
    if (k < oldIndices.size() && oldIndices[k] == old) { m.FOldToNew[old] = kDeleted; ++k; continue; }
    m.FOldToNew[old] = int32_t(n);
    m.FNewToOld[n] = int32_t(old);
    ++n;
  }
  m.FDeleted = std::move(oldIndices);
  m.FValid = true;
  return m;
}

}  // namespace cvl
