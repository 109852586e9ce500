#pragma once
// hmtx: one advance width and left side bearing per glyph.
#include <cstdint>
#include <vector>

#include "font/tables/bytes.h"

namespace cvl {

// One glyph's horizontal metrics. Passed around as one 32-bit value, the advance
// width is the low half and the left side bearing the high half.
struct THorMetric {
  uint16_t AdvanceWidth = 0;
  int16_t LeftSideBearing = 0;

  uint32_t Packed() const { return uint32_t(AdvanceWidth) | (uint32_t(uint16_t(LeftSideBearing)) << 16); }
  static THorMetric FromPacked(uint32_t v) { return {uint16_t(v & 0xFFFF), int16_t(uint16_t(v >> 16))}; }
  bool operator==(const THorMetric&) const = default;
};

class TFThmtx {
public:
  // Reads numberOfHMetrics pairs and a left side bearing for each later glyph; the later
  // glyphs share the advance width of the last pair. Holds exactly numGlyphs entries.
  // numberOfHMetrics above numGlyphs uses only the first numGlyphs pairs; numberOfHMetrics 0
  // while glyphs exist, or a table too short for its entries, is a failed load.
  bool Load(TByteSpan table, uint16_t numberOfHMetrics, uint16_t numGlyphs);
  // The same, throwing ETableDecode with the reason instead of returning false.
  void Decode(TByteSpan table, uint16_t numberOfHMetrics, uint16_t numGlyphs);

  // Writes the compressed table: the final run of glyphs with equal advance widths keeps
  // only its first pair. numberOfHMetricsOut receives the pair count for hhea; with no
  // glyphs the table is empty and numberOfHMetricsOut is left as it was.
  // Throws ERangeError when the glyph count does not fit the format.
  TBytes Serialize(uint16_t& numberOfHMetricsOut) const;

  // Glyph number n counts from 1. GetMetrics gives 0 and 0 outside 1..Count().
  THorMetric GetMetrics(int n) const;
  // Set/Delete need an existing entry, Insert a position 1..Count()+1 (the new entry
  // becomes entry n, the later ones move up); otherwise ERangeError.
  void SetMetrics(int n, THorMetric entry);
  void InsertMetrics(int n, THorMetric entry);
  void DeleteMetrics(int n);

  int Count() const { return static_cast<int>(FMetrics.size()); }
  const std::vector<THorMetric>& Metrics() const { return FMetrics; }
  void Clear() { FMetrics.clear(); }

private:
  std::vector<THorMetric> FMetrics;
};

}  // namespace cvl
