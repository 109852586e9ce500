#pragma once
// gasp: grid-fitting and grayscale rendering by size.
#include <cstdint>
#include <vector>

#include "font/tables/bytes.h"

namespace cvl {

struct TcvlGaspRange {
  uint16_t MaxPPEM = 0;   // upper size limit, pixels per em
  uint16_t Behavior = 0;  // 1 grid-fitting, 2 grayscale rendering
  bool operator==(const TcvlGaspRange&) const = default;
};

class TFTGasp {
public:
  uint16_t version = 0;

  // The length is the span's size; a table too short for its header or its count throws
  // ETableDecode saying so, and changes nothing.
  void Decode(TByteSpan table);
  // The same, with false for malformed bytes.
  bool Load(TByteSpan table);
  // Empty without ranges.
  TBytes Serialize() const;

  // Positions count from 0; ranges stay sorted by MaxPPEM.
  int RangeCount() const { return static_cast<int>(FRanges.size()); }
  const TcvlGaspRange& Range(int pos) const;  // ERangeError outside 0..RangeCount()-1
  TcvlGaspRange& Range(int pos);
  const std::vector<TcvlGaspRange>& Ranges() const { return FRanges; }
  // Inserted before the first range with a larger MaxPPEM (after equal ones).
  void AddRange(const TcvlGaspRange& range);
  void DeleteRange(int pos);
  void ClearRanges() { FRanges.clear(); }
  // Position of the first range with this limit, or -1.
  int FindRange(uint16_t maxPPEM) const;

private:
  std::vector<TcvlGaspRange> FRanges;
};

}  // namespace cvl
