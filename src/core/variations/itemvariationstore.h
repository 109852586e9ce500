#pragma once
// Item variation stores and delta-set index maps (HVAR, VVAR, MVAR and the layout tables
// keep their variations in them), and HVAR's advance width variations.
#include <cstdint>
#include <span>
#include <vector>

#include "variations/varaxes.h"
#include "variations/varcommon.h"

namespace cvl {

class TItemVariationStore {
public:
  // Reads the store that starts at offset within table (the tag names the table in errors).
  static TVarResult<TItemVariationStore> Read(TByteSpan table, size_t offset, const std::string& tag);

  // The weight of every region at a location, for Delta.
  std::vector<double> RegionScalars(std::span<const double> location) const;
  // The delta of item (outer, inner) with the region weights given; 0 for an item the store
  // does not have.
  double Delta(uint16_t outer, uint16_t inner, std::span<const double> regionScalars) const;

private:
  struct TRegion {
    std::vector<int16_t> Start, Peak, End;
  };
  struct TData {
    std::vector<uint16_t> Regions;  // region indices of the columns
    std::vector<int32_t> Deltas;    // itemCount rows of Regions.size() deltas
    uint16_t ItemCount = 0;
  };
  std::vector<TRegion> FRegions;
  std::vector<TData> FData;
};

// Maps an index (a glyph index) to an item of a store: outer and inner index.
class TDeltaSetIndexMap {
public:
  static TVarResult<TDeltaSetIndexMap> Read(TByteSpan table, size_t offset, const std::string& tag);
  // Indices beyond the map take its last entry; an empty map maps i to (0, i).
  std::pair<uint16_t, uint16_t> Map(uint32_t index) const;

private:
  std::vector<std::pair<uint16_t, uint16_t>> FEntries;
};

// HVAR's advance width deltas.
class THvarTable {
public:
  static TVarResult<THvarTable> Read(TByteSpan hvar);
  // The advance width delta of glyph index g, with the store's region weights at the location.
  double AdvanceDelta(uint16_t g, std::span<const double> regionScalars) const;
  const TItemVariationStore& Store() const { return FStore; }

private:
  TItemVariationStore FStore;
  bool FHasMap = false;
  TDeltaSetIndexMap FAdvanceMap;
};

}  // namespace cvl
