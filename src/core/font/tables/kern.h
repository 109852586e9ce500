#pragma once
// kern: kerning pairs in subtables of format 0.
#include <cstdint>
#include <vector>

#include "font/tables/bytes.h"

namespace cvl {

struct TcvlKerningPair {
  uint16_t Left = 0;   // glyph index, below 32768
  uint16_t Right = 0;  // glyph index
  int16_t Value = 0;   // font units
  bool operator==(const TcvlKerningPair&) const = default;
};

// The most pairs a subtable can hold: its length field (14 + 6 per pair) must stay 16 bits.
constexpr int MaxKerningPairsPerSubtable = 10920;

class TKerningSubTable {
public:
  // Header fields. Coverage = SubtableFormat * 256 + 1 (Horizontal) + 2 (Minimum)
  // + 4 (CrossStream) + 8 (Override).
  uint16_t version = 0;
  uint8_t SubtableFormat = 0;
  bool Horizontal = true;
  bool Minimum = false;
  bool CrossStream = false;
  bool Override = false;

  uint16_t Coverage() const;
  void SetCoverage(uint16_t coverage);

  // Positions count from 0. Pairs stay sorted by left, then right glyph; no pair twice.
  int PairCount() const { return static_cast<int>(FPairs.size()); }
  const TcvlKerningPair& Pair(int pos) const;  // ERangeError outside 0..PairCount()-1
  TcvlKerningPair& Pair(int pos);              // change Value only; Left/Right keep the order
  const std::vector<TcvlKerningPair>& Pairs() const { return FPairs; }
  // Inserts in order; a pair whose left and right glyphs are present already is not added
  // (false). A left glyph index of 32768 or more raises ERangeError.
  bool AddPair(const TcvlKerningPair& pair);
  void DeletePair(int pos);
  void ClearPairs() { FPairs.clear(); }
  // Replaces every pair: as if each were added with AddPair in the given order.
  void SetSortedPairs(std::vector<TcvlKerningPair> pairs);
  // Position of the pair of these glyphs, or -1.
  int FindPair(uint16_t left, uint16_t right) const;

  // Renumbering (glyph index g = n - 1 of glyph number n, 1..65536; ERangeError otherwise).
  void GlyphDeleted(int n);
  void GlyphInserted(int n);  // changes nothing when CheckGlyphInserted would throw
  // ERangeError when raising the indices at or above n-1 would not fit.
  void CheckGlyphInserted(int n) const;

private:
  std::vector<TcvlKerningPair> FPairs;
};

class TFTkern {
public:
  uint16_t version = 0;

  // The length is the span's size. Subtables of a format other than 0 are skipped by their
  // length and dropped; subtables left without pairs are dropped. Malformed bytes throw
  // ETableDecode saying what is wrong and where. A pair whose left glyph index is 32768 or
  // more cannot be held: a plain ERangeError says so (the loader then keeps the table as
  // its bytes, never losing its kerning). A failed decode changes nothing.
  void Decode(TByteSpan table);
  // The same, with false for malformed bytes (ERangeError still leaves for an unheld pair).
  bool Load(TByteSpan table);
  // Empty without subtables. ERangeError when a subtable holds more than 10920 pairs.
  TBytes Serialize() const;

  // Positions count from 0; references are valid until subtables are added or deleted.
  int SubtableCount() const { return static_cast<int>(FSubtables.size()); }
  TKerningSubTable& Subtable(int pos);  // ERangeError outside 0..SubtableCount()-1
  const TKerningSubTable& Subtable(int pos) const;
  TKerningSubTable& AddSubtable();  // appends a new subtable (version 0, horizontal)
  void AddSubtable(const TKerningSubTable& subtable);
  void DeleteSubtable(int pos);
  int TotalPairCount() const;

  // GlyphDeleted(n): removes every pair using glyph index n-1, lowers the indices above it,
  // and removes every subtable left without pairs. GlyphInserted(n): raises every index at
  // or above n-1. Both check first and change nothing when a raised index would not fit
  // (ERangeError).
  void GlyphDeleted(int n);
  void GlyphInserted(int n);

private:
  std::vector<TKerningSubTable> FSubtables;
};

}  // namespace cvl
