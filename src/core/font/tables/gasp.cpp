/*
 * Reads, edits and writes the gasp table. Decode parses the header and ranges into a fresh object
 * and moves it into place only after every range was read. The range methods keep FRanges sorted
 * by MaxPPEM, with positions counted from 0. Serialize writes the ranges in that order, and Load
 * turns Decode's ERangeError into false.
 */
#include "font/tables/gasp.h"

#include <algorithm>
#include <string>

#include "base/numeric.h"

namespace cvl {

void TFTGasp::Decode(TByteSpan table) {
  if (table.size() < 4)
    throw ETableDecode("the table ends inside its header (" + std::to_string(table.size()) + " of 4 bytes)");
  TByteReader r(table);
  const uint16_t tableVersion = r.U16();
  const uint16_t count = r.U16();
  // The remaining bytes are divided by 4 rather than count multiplied: 10 remaining bytes hold
  // room for 2 ranges, so a count of 3 throws.
  if (r.Remaining() / 4 < count)
    throw ETableDecode("it declares " + std::to_string(count) + " ranges, but the table holds room for " +
                       std::to_string(r.Remaining() / 4));
  // Built in a temporary so that a throw leaves *this unchanged.
  TFTGasp t;
  t.version = tableVersion;
  for (uint16_t i = 0; i < count; ++i) {
    TcvlGaspRange range;
    range.MaxPPEM = r.U16();
    range.Behavior = r.U16();
    // AddRange stores out-of-order ranges sorted, and ranges with equal limits keep their file
    // order.
    t.AddRange(range);
  }
  *this = std::move(t);
}

bool TFTGasp::Load(TByteSpan table) {
  try {
    Decode(table);
    return true;
  } catch (const ERangeError&) {
    return false;
  }
}

TBytes TFTGasp::Serialize() const {
  // No ranges gives no bytes at all, not a 4-byte header with a count of zero.
  if (FRanges.empty()) return {};
  TByteWriter w;
  w.U16(version);
  w.U16(Checked<uint16_t>(FRanges.size()));
  for (const TcvlGaspRange& range : FRanges) {
    w.U16(range.MaxPPEM);
    w.U16(range.Behavior);
  }
  return w.Take();
}

const TcvlGaspRange& TFTGasp::Range(int pos) const {
  if (pos < 0 || pos >= RangeCount()) throw ERangeError("gasp: no range at position " + std::to_string(pos));
  return FRanges[pos];
}

TcvlGaspRange& TFTGasp::Range(int pos) {
  if (pos < 0 || pos >= RangeCount()) throw ERangeError("gasp: no range at position " + std::to_string(pos));
  return FRanges[pos];
}

void TFTGasp::AddRange(const TcvlGaspRange& range) {
  // For example, with limits 8, 16, 16 a new range with limit 16 lands at position 3.
  auto it = std::upper_bound(FRanges.begin(), FRanges.end(), range.MaxPPEM,
                             [](uint16_t ppem, const TcvlGaspRange& r) { return ppem < r.MaxPPEM; });
  FRanges.insert(it, range);
}

void TFTGasp::DeleteRange(int pos) {
  if (pos < 0 || pos >= RangeCount()) throw ERangeError("gasp: no range at position " + std::to_string(pos));
  FRanges.erase(FRanges.begin() + pos);
}

int TFTGasp::FindRange(uint16_t maxPPEM) const {
  for (int i = 0; i < RangeCount(); ++i)
    if (FRanges[i].MaxPPEM == maxPPEM) return i;
  return -1;
}

}  // namespace cvl
