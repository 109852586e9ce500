#include "font/tables/hmtx.h"

#include <string>

#include "base/numeric.h"

namespace cvl {

bool TFThmtx::Load(TByteSpan table, uint16_t numberOfHMetrics, uint16_t numGlyphs) {
  try {
    Decode(table, numberOfHMetrics, numGlyphs);
    return true;
  } catch (const ERangeError&) {
    return false;
  }
}

void TFThmtx::Decode(TByteSpan table, uint16_t numberOfHMetrics, uint16_t numGlyphs) {
  try {
    std::vector<THorMetric> metrics;
    if (numGlyphs > 0) {
      // No advance width to share.
      if (numberOfHMetrics == 0) throw ETableDecode("hhea's numberOfHMetrics is 0 while the font has glyphs");
      // Pairs beyond the glyph count belong to no glyph.
      const size_t pairs = numberOfHMetrics < numGlyphs ? numberOfHMetrics : numGlyphs;
      metrics.reserve(numGlyphs);
      TByteReader r(table);
      for (size_t i = 0; i < pairs; ++i) {
        THorMetric m;
        m.AdvanceWidth = r.U16();
        m.LeftSideBearing = r.S16();
        metrics.push_back(m);
      }
      // The side bearings of the remaining glyphs follow all numberOfHMetrics pairs. When
      // every glyph has its pair, the unused pairs need not be there: nothing is read
      // from them.
      const uint16_t shared = metrics.back().AdvanceWidth;
      if (pairs < numGlyphs) {
        if (numberOfHMetrics > pairs) r.Skip(4 * (numberOfHMetrics - pairs));
        for (size_t i = pairs; i < numGlyphs; ++i) metrics.push_back({shared, r.S16()});
      }
    }
    FMetrics = std::move(metrics);
  } catch (const ETruncated&) {
    throw ETableDecode("the table is " + std::to_string(table.size()) + " bytes long, too short for " +
                       std::to_string(numGlyphs) + " glyphs with " + std::to_string(numberOfHMetrics) + " pairs");
  }
}

TBytes TFThmtx::Serialize(uint16_t& numberOfHMetricsOut) const {
  const size_t n = FMetrics.size();
  if (n == 0) return {};
  Checked<uint16_t>(n);
  // The final run of equal advance widths keeps only its first pair.
  size_t k = n - 1;
  const uint16_t last = FMetrics[n - 1].AdvanceWidth;
  while (k > 0 && FMetrics[k - 1].AdvanceWidth == last) --k;
  TByteWriter w;
  w.Reserve(2 * n + 2 * (k + 1));
  for (size_t i = 0; i <= k; ++i) {
    w.U16(FMetrics[i].AdvanceWidth);
    w.S16(FMetrics[i].LeftSideBearing);
  }
  for (size_t i = k + 1; i < n; ++i) w.S16(FMetrics[i].LeftSideBearing);
  numberOfHMetricsOut = static_cast<uint16_t>(k + 1);
  return w.Take();
}

THorMetric TFThmtx::GetMetrics(int n) const {
  if (n < 1 || n > Count()) return {};
  return FMetrics[n - 1];
}

void TFThmtx::SetMetrics(int n, THorMetric entry) {
  if (n < 1 || n > Count()) throw ERangeError("hmtx: no glyph number " + std::to_string(n));
  FMetrics[n - 1] = entry;
}

void TFThmtx::InsertMetrics(int n, THorMetric entry) {
  if (n < 1 || n > Count() + 1) throw ERangeError("hmtx: cannot insert at glyph number " + std::to_string(n));
  FMetrics.insert(FMetrics.begin() + (n - 1), entry);
}

void TFThmtx::DeleteMetrics(int n) {
  if (n < 1 || n > Count()) throw ERangeError("hmtx: no glyph number " + std::to_string(n));
  FMetrics.erase(FMetrics.begin() + (n - 1));
}

}  // namespace cvl
