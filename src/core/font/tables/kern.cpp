/*
 * Holds the kern table as a list of subtables, each a stream of kerning pairs kept sorted by
 * PairKey, with no two pairs for the same left and right glyph. AddPair and SetSortedPairs keep
 * that order, and FindPair relies on it for its binary search. Decode reads format 0 subtables and
 * skips other formats and empty ones. Serialize writes each subtable in the format 0 layout with
 * its search fields computed afresh. Inserting or deleting a glyph renumbers the indices in every
 * subtable, and insertion checks all of them first.
 */
#include "font/tables/kern.h"

#include <algorithm>
#include <string>

#include "base/numeric.h"

namespace cvl {

namespace {

// Pairs are ordered by this key; left glyph indices stay below 32768 so that it stays
// below 2^31.
uint32_t PairKey(uint16_t left, uint16_t right) { return (uint32_t(left) << 16) | right; }

constexpr uint16_t MaxLeftGlyph = 32767;
// 6 bytes of subtable header (version, length, coverage) plus 8 bytes of format 0 header (the pair
// count and the three search fields).
constexpr size_t SubtableHeaderSize = 14;

}  // namespace

// The format goes in the high byte and the flags in bits 0 to 3: format 0, horizontal with
// override, gives 1 + 8 = 9.
uint16_t TKerningSubTable::Coverage() const {
  return static_cast<uint16_t>(SubtableFormat * 256 + (Horizontal ? 1 : 0) + (Minimum ? 2 : 0) +
                               (CrossStream ? 4 : 0) + (Override ? 8 : 0));
}

void TKerningSubTable::SetCoverage(uint16_t coverage) {
  // Bits 4 to 7 are not kept, so Coverage() writes them back as 0.
  SubtableFormat = static_cast<uint8_t>(coverage >> 8);
  Horizontal = (coverage & 1) != 0;
  Minimum = (coverage & 2) != 0;
  CrossStream = (coverage & 4) != 0;
  Override = (coverage & 8) != 0;
}

const TcvlKerningPair& TKerningSubTable::Pair(int pos) const {
  if (pos < 0 || pos >= PairCount()) throw ERangeError("kern: no pair at position " + std::to_string(pos));
  return FPairs[pos];
}

// Changing Left or Right through this reference can break the key order that FindPair and AddPair
// depend on.
TcvlKerningPair& TKerningSubTable::Pair(int pos) {
  if (pos < 0 || pos >= PairCount()) throw ERangeError("kern: no pair at position " + std::to_string(pos));
  return FPairs[pos];
}

bool TKerningSubTable::AddPair(const TcvlKerningPair& pair) {
  if (pair.Left > MaxLeftGlyph)
    throw ERangeError("kern: left glyph index " + std::to_string(pair.Left) + " is 32768 or more");
  const uint32_t key = PairKey(pair.Left, pair.Right);
  // Binary search for the first pair not below key: with pairs (1,5) and (2,3), adding (1,7) lands
  // between them.
  auto it = std::lower_bound(FPairs.begin(), FPairs.end(), key,
                             [](const TcvlKerningPair& p, uint32_t k) { return PairKey(p.Left, p.Right) < k; });
  // A pair with the same left and right glyphs keeps its value, and AddPair returns false.
  if (it != FPairs.end() && PairKey(it->Left, it->Right) == key) return false;
  FPairs.insert(it, pair);
  return true;
}

// The same result as adding the pairs one by one with AddPair (the first of equal pairs
// stays), without the quadratic cost of inserting into an unsorted stream.
void TKerningSubTable::SetSortedPairs(std::vector<TcvlKerningPair> pairs) {
  for (const TcvlKerningPair& p : pairs)
    if (p.Left > MaxLeftGlyph)
      throw ERangeError("kern: left glyph index " + std::to_string(p.Left) + " is 32768 or more");
  // A stable sort keeps equal pairs in their input order, so unique below keeps the first of each.
  std::stable_sort(pairs.begin(), pairs.end(), [](const TcvlKerningPair& a, const TcvlKerningPair& b) {
    return PairKey(a.Left, a.Right) < PairKey(b.Left, b.Right);
  });
  auto last = std::unique(pairs.begin(), pairs.end(), [](const TcvlKerningPair& a, const TcvlKerningPair& b) {
    return a.Left == b.Left && a.Right == b.Right;
  });
  pairs.erase(last, pairs.end());
  FPairs = std::move(pairs);
}

void TKerningSubTable::DeletePair(int pos) {
  if (pos < 0 || pos >= PairCount()) throw ERangeError("kern: no pair at position " + std::to_string(pos));
  FPairs.erase(FPairs.begin() + pos);
}

int TKerningSubTable::FindPair(uint16_t left, uint16_t right) const {
  const uint32_t key = PairKey(left, right);
  auto it = std::lower_bound(FPairs.begin(), FPairs.end(), key,
                             [](const TcvlKerningPair& p, uint32_t k) { return PairKey(p.Left, p.Right) < k; });
  if (it == FPairs.end() || PairKey(it->Left, it->Right) != key) return -1;
  return static_cast<int>(it - FPairs.begin());
}

namespace {
void CheckGlyphNumber(int n) {
  // The range 1..65536 makes the index g = n - 1 fit 0..65535.
  if (n < 1 || n > 65536) throw ERangeError("kern: no glyph number " + std::to_string(n));
}
}  // namespace

// Removing glyph g and lowering the indices above it keeps the order of the other pairs.
void TKerningSubTable::GlyphDeleted(int n) {
  CheckGlyphNumber(n);
  const int g = n - 1;
  std::erase_if(FPairs, [g](const TcvlKerningPair& p) { return p.Left == g || p.Right == g; });
  for (TcvlKerningPair& p : FPairs) {
    // Deleting glyph number 3 (g = 2) drops (2,5) and turns (4,5) into (3,4).
    if (p.Left > g) --p.Left;
    if (p.Right > g) --p.Right;
  }
}

// Raising every index from g on keeps the order too.
void TKerningSubTable::GlyphInserted(int n) {
  // The check runs before any change, so a throw leaves the pairs untouched. Inserting glyph
  // number 3 turns (2,5) into (3,6) and leaves (1,1) as it is.
  CheckGlyphInserted(n);
  const int g = n - 1;
  for (TcvlKerningPair& p : FPairs) {
    if (p.Left >= g) ++p.Left;
    if (p.Right >= g) ++p.Right;
  }
}

void TKerningSubTable::CheckGlyphInserted(int n) const {
  CheckGlyphNumber(n);
  const int g = n - 1;
  for (const TcvlKerningPair& p : FPairs) {
    // A left index at g or above that is already 32767 would become 32768.
    if (p.Left >= g && p.Left >= MaxLeftGlyph) throw ERangeError("kern: left glyph index would reach 32768");
    // A right index of 65535 at or above g would wrap to 0.
    if (p.Right >= g && p.Right == 0xFFFF) throw ERangeError("kern: glyph index would pass 65535");
  }
}

// The version and subtables are assigned only at the end, so any throw leaves the object as it
// was.
void TFTkern::Decode(TByteSpan table) {
  if (table.size() < 4)
    throw ETableDecode("the table ends inside its header (" + std::to_string(table.size()) + " of 4 bytes)");
  TByteReader r(table);
  const uint16_t tableVersion = r.U16();
  const uint16_t count = r.U16();
  std::vector<TKerningSubTable> subtables;
  for (uint16_t i = 0; i < count; ++i) {
    const std::string which = "subtable " + std::to_string(i + 1) + " of " + std::to_string(count);
    const size_t start = r.Pos();
    if (r.Remaining() < 6)
      throw ETableDecode(which + " is cut off: " + std::to_string(r.Remaining()) +
                         " bytes remain for its 6-byte header");
    TKerningSubTable sub;
    sub.version = r.U16();
    const uint16_t length = r.U16();
    sub.SetCoverage(r.U16());
    if (sub.SubtableFormat != 0) {
      // Another format: skipped by its length and dropped.
      if (length < 6)
        throw ETableDecode(which + " (format " + std::to_string(sub.SubtableFormat) + ") gives a length of " +
                           std::to_string(length) + " bytes, shorter than its header");
      // The length is compared against the bytes from start to the end of the table.
      if (length > table.size() - start)
        throw ETableDecode(which + " (format " + std::to_string(sub.SubtableFormat) + ") is " + std::to_string(length) +
                           " bytes long, but only " + std::to_string(table.size() - start) + " bytes remain");
      r.Seek(start + length);
      continue;
    }
    // Format 0 is read by its pair count.
    if (r.Remaining() < 8)
      throw ETableDecode(which + " is cut off inside its format 0 header");
    const uint16_t nPairs = r.U16();
    r.Skip(6);  // searchRange, entrySelector, rangeShift
    // Dividing avoids multiplying nPairs; 20 remaining bytes leave room for 3 pairs.
    if (r.Remaining() / 6 < nPairs)
      throw ETableDecode(which + " declares " + std::to_string(nPairs) + " pairs, but the table holds room for " +
                         std::to_string(r.Remaining() / 6));
    std::vector<TcvlKerningPair> pairs(nPairs);
    for (TcvlKerningPair& p : pairs) {
      p.Left = r.U16();
      p.Right = r.U16();
      p.Value = r.S16();
      // The model cannot hold this pair: the table is kept as it is rather than lose it.
      if (p.Left > MaxLeftGlyph)
        throw ERangeError(which + " kerns left glyph index " + std::to_string(p.Left) +
                          ", which is 32768 or more; the editor cannot hold such a pair");
    }
    // The pairs are sorted by key, and duplicate glyph pairs keep their first value, whatever
    // order the file used.
    sub.SetSortedPairs(std::move(pairs));
    // A subtable may be longer than its pairs; one whose own size passes 16 bits has a
    // wrapped length field and ends after its pairs.
    const size_t computed = SubtableHeaderSize + 6 * size_t(nPairs);
    // With 10 pairs, computed is 14 + 60 = 74, and a length of 80 skips 6 extra bytes. With 10921
    // pairs, computed is 65540, too large for the field, so reading goes on right after the pairs.
    if (computed <= 0xFFFF && length > computed) {
      if (length > table.size() - start)
        throw ETableDecode(which + " is " + std::to_string(length) + " bytes long, but only " +
                           std::to_string(table.size() - start) + " bytes remain");
      r.Seek(start + length);
    }
    // Subtables with no pairs are not kept.
    if (sub.PairCount() > 0) subtables.push_back(std::move(sub));
  }
  version = tableVersion;
  FSubtables = std::move(subtables);
}

bool TFTkern::Load(TByteSpan table) {
  try {
    Decode(table);
    return true;
  } catch (const ETableDecode&) {
    // Only ETableDecode becomes false.
    return false;
  }
}

TBytes TFTkern::Serialize() const {
  if (FSubtables.empty()) return {};
  TByteWriter w;
  w.U16(version);
  w.U16(Checked<uint16_t>(FSubtables.size()));
  for (const TKerningSubTable& sub : FSubtables) {
    const size_t nPairs = sub.Pairs().size();
    if (nPairs > size_t(MaxKerningPairsPerSubtable))
      throw ERangeError("kern: a subtable of " + std::to_string(nPairs) + " pairs exceeds the limit of " +
                        std::to_string(MaxKerningPairsPerSubtable));
    uint16_t power = 1, log2 = 0;
    // power ends as the largest power of two not above nPairs, and log2 as its exponent. For 10
    // pairs: power 8, log2 3, searchRange 48 and rangeShift 60 - 48 = 12.
    while (nPairs > 0 && size_t(power) * 2 <= nPairs) {
      power *= 2;
      ++log2;
    }
    const uint16_t searchRange = nPairs == 0 ? 0 : static_cast<uint16_t>(6 * power);
    if (nPairs == 0) log2 = 0;
    w.U16(sub.version);
    // Throws when 14 plus 6 per pair passes 65535.
    w.U16(Checked<uint16_t>(SubtableHeaderSize + 6 * nPairs));
    w.U16(sub.Coverage());
    w.U16(static_cast<uint16_t>(nPairs));
    w.U16(searchRange);
    w.U16(log2);
    w.U16(static_cast<uint16_t>(6 * nPairs - searchRange));
    for (const TcvlKerningPair& p : sub.Pairs()) {
      w.U16(p.Left);
      w.U16(p.Right);
      w.S16(p.Value);
    }
  }
  return w.Take();
}

TKerningSubTable& TFTkern::Subtable(int pos) {
  if (pos < 0 || pos >= SubtableCount()) throw ERangeError("kern: no subtable at position " + std::to_string(pos));
  return FSubtables[pos];
}

const TKerningSubTable& TFTkern::Subtable(int pos) const {
  if (pos < 0 || pos >= SubtableCount()) throw ERangeError("kern: no subtable at position " + std::to_string(pos));
  return FSubtables[pos];
}

TKerningSubTable& TFTkern::AddSubtable() {
  // The returned reference lasts only until FSubtables next grows or shrinks.
  FSubtables.emplace_back();
  return FSubtables.back();
}

void TFTkern::AddSubtable(const TKerningSubTable& subtable) { FSubtables.push_back(subtable); }

void TFTkern::DeleteSubtable(int pos) {
  if (pos < 0 || pos >= SubtableCount()) throw ERangeError("kern: no subtable at position " + std::to_string(pos));
  FSubtables.erase(FSubtables.begin() + pos);
}

int TFTkern::TotalPairCount() const {
  int total = 0;
  for (const TKerningSubTable& sub : FSubtables) total += sub.PairCount();
  return total;
}

void TFTkern::GlyphDeleted(int n) {
  for (TKerningSubTable& sub : FSubtables) sub.GlyphDeleted(n);
  // Subtables that the deletion left empty are removed, just as Decode drops empty ones.
  std::erase_if(FSubtables, [](const TKerningSubTable& sub) { return sub.PairCount() == 0; });
}

void TFTkern::GlyphInserted(int n) {
  // Check every subtable first so that a failure changes nothing.
  for (const TKerningSubTable& sub : FSubtables) sub.CheckGlyphInserted(n);
  for (TKerningSubTable& sub : FSubtables) sub.GlyphInserted(n);
}

}  // namespace cvl
