// kern and gasp: sorted pairs and ranges, the subtable layout and its limit, renumbering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/tables/bytes.h"
#include "font/tables/gasp.h"
#include "font/tables/kern.h"
#include "tablebytes_fixture.h"
#include "testsupport.h"

using namespace cvl;

namespace {

using TPairs = std::vector<TcvlKerningPair>;

// Describes one subtable for KernTable: the high byte of Coverage picks the layout, so 0 gives a
// format 0 subtable built from Pairs, and any other value gives a header followed by Body.
struct TRawSubtable {
  // With the defaults, the subtable is format 0 with no extra body and a length field that exactly
  // covers its pairs.
  TRawSubtable(uint16_t coverage, TPairs pairs, TBytes body = {}, int lengthAdjust = 0)
      : Coverage(coverage), Pairs(std::move(pairs)), Body(std::move(body)), LengthAdjust(lengthAdjust) {}
  uint16_t Coverage;
  TPairs Pairs;
  TBytes Body;  // for other formats: the bytes after the 6-byte header
  int LengthAdjust;  // format 0: bytes added to (padding) or taken from the length field
};

// Builds raw kern bytes: a version and subtable count, then per subtable a version of 0, a length
// and the coverage. Format 0 adds pair count and three zero search fields, so the loader is tested
// without help from them.
TBytes KernTable(const std::vector<TRawSubtable>& subs, uint16_t version = 0) {
  TByteWriter w;
  w.U16(version);
  w.U16(uint16_t(subs.size()));
  for (const auto& s : subs) {
    w.U16(0);
    if ((s.Coverage >> 8) == 0) {
      // The 6-byte subtable header and 8-byte format 0 header give 14, plus 6 per pair: two pairs
      // give 26. A negative LengthAdjust only lowers this field; all pairs are still written.
      w.U16(uint16_t(14 + 6 * s.Pairs.size() + s.LengthAdjust));
      w.U16(s.Coverage);
      w.U16(uint16_t(s.Pairs.size()));
      w.U16(0);
      w.U16(0);
      w.U16(0);
      for (const auto& p : s.Pairs) {
        w.U16(p.Left);
        w.U16(p.Right);
        w.S16(p.Value);
      }
      // Only a positive adjust writes bytes, as zero padding after the pairs, which the length
      // field already counts.
      if (s.LengthAdjust > 0) w.Zeros(s.LengthAdjust);
    } else {
      // Other formats count their 6-byte header plus the body, so a 3-byte body gives 9.
      w.U16(uint16_t(6 + s.Body.size()));
      w.U16(s.Coverage);
      w.Bytes(s.Body);
    }
  }
  return w.Take();
}

// A failed Load adds a test failure, but the table is still returned as it stands.
TFTkern LoadedKern(const TBytes& bytes) {
  TFTkern k;
  EXPECT_TRUE(k.Load(bytes));
  return k;
}

TPairs PairsOf(const TFTkern& k, int sub) { return k.Subtable(sub).Pairs(); }

// Goes through AddPair one at a time, so sorting and duplicate handling take the incremental path;
// AddPair's result is ignored, so duplicates are dropped without notice.
TKerningSubTable SubtableWith(const TPairs& pairs) {
  TKerningSubTable s;
  for (const auto& p : pairs) s.AddPair(p);
  return s;
}

}  // namespace

TEST(Kern, PairsAreSortedAndNeverTwice) {
  struct TCase {
    const char* Name;
    TPairs Read;
    TPairs Held;
  };
  // Held is Read ordered by left, then right, keeping the first value of a repeated pair: {9,9,1}
  // before {9,9,3} keeps 1. Rights of 40000 and 65535 are expected to compare as unsigned.
  const std::vector<TCase> cases = {
      {"a pair twice keeps the first value", {{5, 9, -40}, {5, 9, 70}}, {{5, 9, -40}}},
      {"left, then right", {{7, 2, 1}, {3, 4, 2}, {7, 1, 3}}, {{3, 4, 2}, {7, 1, 3}, {7, 2, 1}}},
      {"right above 32767", {{1, 65535, 1}, {1, 40000, 2}, {0, 65535, 3}}, {{0, 65535, 3}, {1, 40000, 2}, {1, 65535, 1}}},
      {"reverse order with duplicates",
       {{9, 9, 1}, {8, 8, 2}, {9, 9, 3}, {1, 2, 4}, {8, 8, 5}},
       {{1, 2, 4}, {8, 8, 2}, {9, 9, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Read from a file ...
    TFTkern k = LoadedKern(KernTable({{1, c.Read}}));
    ASSERT_EQ(k.SubtableCount(), 1);
    EXPECT_EQ(PairsOf(k, 0), c.Held);
    // ... or added one by one.
    EXPECT_EQ(SubtableWith(c.Read).Pairs(), c.Held);
    // Written in list order.
    TFTkern back = LoadedKern(k.Serialize());
    EXPECT_EQ(PairsOf(back, 0), c.Held);
  }
  TKerningSubTable s;
  EXPECT_TRUE(s.AddPair({4, 4, 1}));
  // A repeat is refused with false, and the first value, 1, stays.
  EXPECT_FALSE(s.AddPair({4, 4, 2}));
  EXPECT_EQ(s.Pair(0).Value, 1);
  // FindPair gives the index of an exact left/right match, or -1 when there is none.
  EXPECT_EQ(s.FindPair(4, 4), 0);
  EXPECT_EQ(s.FindPair(4, 5), -1);
}

TEST(Kern, SubtableHeaderFields) {
  struct TCase {
    int Pairs;
    uint16_t Length, SearchRange, EntrySelector, RangeShift;
  };
  // Length is 14 + 6n. SearchRange is 6 times the largest power of two not above n, entrySelector
  // is that power's log2, and rangeShift is 6n minus searchRange. For 5 pairs: power 4, so 24, 2
  // and 30 - 24 = 6. For 10920: length 65534, power 8192, so 49152, 13, 16368.
  const std::vector<TCase> cases = {
      {1, 20, 6, 0, 0},     {2, 26, 12, 1, 0},        {3, 32, 12, 1, 6},        {5, 44, 24, 2, 6},
      {8, 62, 48, 3, 0},    {1940, 11654, 6144, 10, 5496}, {10920, 65534, 49152, 13, 16368},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Pairs) + " pairs");
    TFTkern k;
    auto& sub = k.AddSubtable();
    TPairs pairs;
    // Left i/200 and right i%200 give distinct pairs already in order, so SetSortedPairs gets
    // sorted input; -i fits in 16 bits up to 10919.
    for (int i = 0; i < c.Pairs; ++i) pairs.push_back({uint16_t(i / 200), uint16_t(i % 200), int16_t(-i)});
    sub.SetSortedPairs(pairs);
    TBytes b = k.Serialize();
    // The 4-byte table header comes before the subtable, so the size is 4 plus the subtable
    // length.
    ASSERT_EQ(b.size(), 4u + c.Length);
    EXPECT_EQ(GetU16(b, 0), 0);  // version
    EXPECT_EQ(GetU16(b, 2), 1);  // subtables
    EXPECT_EQ(GetU16(b, 4), 0);  // subtable version
    EXPECT_EQ(GetU16(b, 6), c.Length);
    EXPECT_EQ(GetU16(b, 8), 1);  // coverage: horizontal, format 0
    EXPECT_EQ(GetU16(b, 10), c.Pairs);
    EXPECT_EQ(GetU16(b, 12), c.SearchRange);
    EXPECT_EQ(GetU16(b, 14), c.EntrySelector);
    EXPECT_EQ(GetU16(b, 16), c.RangeShift);
    // The first pair is i = 0, so its left (offset 18) and value (offset 22) are both 0.
    EXPECT_EQ(GetU16(b, 18), 0);  // first pair
    EXPECT_EQ(GetS16(b, 22), 0);
    EXPECT_EQ(PairsOf(LoadedKern(b), 0), pairs);
  }
}

TEST(Kern, CoverageBits) {
  // Bits 0 to 3 of coverage are expected to map, in order, to Horizontal, Minimum, CrossStream and
  // Override; the high byte stays 0, so the format is 0.
  const std::vector<std::pair<uint16_t, std::vector<bool>>> cases = {
      {0x0001, {true, false, false, false}}, {0x0002, {false, true, false, false}},
      {0x0004, {false, false, true, false}}, {0x0008, {false, false, false, true}},
      {0x000F, {true, true, true, true}},   {0x0000, {false, false, false, false}},
  };
  for (const auto& [coverage, bits] : cases) {
    TFTkern k = LoadedKern(KernTable({{coverage, {{1, 2, 3}}}}));
    const auto& s = k.Subtable(0);
    EXPECT_EQ((std::vector<bool>{s.Horizontal, s.Minimum, s.CrossStream, s.Override}), bits) << coverage;
    EXPECT_EQ(s.SubtableFormat, 0);
    // Offset 8 follows the 4-byte table header and the subtable version and length, so coverage
    // must be written back unchanged.
    EXPECT_EQ(GetU16(k.Serialize(), 8), coverage);
  }
  TKerningSubTable fresh;
  // A new subtable has coverage 1, meaning horizontal and format 0.
  EXPECT_EQ(fresh.Coverage(), 1);
  EXPECT_EQ(fresh.version, 0);
}

TEST(Kern, SubtableOfMoreThan10920PairsCannotBeWritten) {
  TFTkern k;
  TPairs pairs;
  // 10921 pairs would give a length of 14 + 65526 = 65540, past 16 bits; 10920 gives 65534, which
  // fits.
  for (int i = 0; i < 10921; ++i) pairs.push_back({uint16_t(i / 256), uint16_t(i % 256), 1});
  k.AddSubtable().SetSortedPairs(TPairs(pairs.begin(), pairs.end() - 1));
  EXPECT_NO_THROW(k.Serialize());
  k.AddSubtable().SetSortedPairs(pairs);
  // The fitting first subtable does not save the table: one subtable over the limit is enough to
  // make Serialize throw.
  EXPECT_THROW(k.Serialize(), ERangeError);
}

TEST(Kern, LeftGlyphOf32768OrMoreCannotBeHeld) {
  TKerningSubTable s;
  EXPECT_TRUE(s.AddPair({32767, 1, 1}));
  EXPECT_THROW(s.AddPair({32768, 1, 1}), ERangeError);
  EXPECT_THROW(s.SetSortedPairs({{40000, 1, 1}}), ERangeError);
  // Neither refused call changed the subtable: only the pair from the first AddPair is held.
  EXPECT_EQ(s.PairCount(), 1);
  // Read from a file, the whole font is to fail: the error leaves the loader.
  TFTkern k = LoadedKern(KernTable({{1, {{1, 2, 3}}}}));
  // A left glyph over the limit raises ERangeError out of Load instead of a false result. The
  // table still holds its earlier pairs.
  EXPECT_THROW(k.Load(KernTable({{1, {{2, 3, 4}, {32768, 1, 5}}}})), ERangeError);
  EXPECT_EQ(PairsOf(k, 0), (TPairs{{1, 2, 3}})) << "the old pairs stay";
}

TEST(Kern, OtherFormatsAndEmptySubtablesAreDropped) {
  const TBytes format2Body = {0, 8, 0, 1, 2, 3, 4, 5, 6, 7};
  // Five subtables are read: format 2, one pair, no pairs, format 3 with no body, and coverage 9
  // (horizontal plus override) with one pair. Only the two format 0 subtables with pairs are kept.
  TFTkern k = LoadedKern(KernTable({{0x0201, {}, format2Body}, {1, {{4, 5, -6}}}, {1, {}}, {0x0301, {}, {}}, {0x0009, {{1, 1, 1}}}}));
  ASSERT_EQ(k.SubtableCount(), 2);
  EXPECT_EQ(PairsOf(k, 0), (TPairs{{4, 5, -6}}));
  EXPECT_TRUE(k.Subtable(1).Override);
  EXPECT_EQ(k.TotalPairCount(), 2);
  // Only subtables without pairs: nothing left, written with length 0.
  TFTkern empty = LoadedKern(KernTable({{1, {}}, {0x0201, {}, format2Body}}));
  EXPECT_EQ(empty.SubtableCount(), 0);
  EXPECT_TRUE(empty.Serialize().empty());
  EXPECT_TRUE(TFTkern().Serialize().empty());
}

TEST(Kern, SubtableEndsAfterItsPairsOrItsLongerLength) {
  // A subtable padded beyond its pairs: the next one starts where the length says.
  TFTkern padded = LoadedKern(KernTable({{1, {{1, 2, 3}}, {}, 4}, {1, {{7, 8, 9}}}}));
  ASSERT_EQ(padded.SubtableCount(), 2);
  EXPECT_EQ(PairsOf(padded, 1), (TPairs{{7, 8, 9}}));
  // A length field that understates the pairs does not cut them.
  TFTkern shortLength = LoadedKern(KernTable({{1, {{1, 2, 3}, {1, 3, 4}}, {}, -6}, {1, {{7, 8, 9}}}}));
  ASSERT_EQ(shortLength.SubtableCount(), 2);
  EXPECT_EQ(PairsOf(shortLength, 0).size(), 2u);
  EXPECT_EQ(PairsOf(shortLength, 1), (TPairs{{7, 8, 9}}));
}

TEST(Kern, MalformedTablesFailToLoadWithTheirReason) {
  TBytes good = KernTable({{1, {{1, 2, 3}, {4, 5, 6}}}});
  // The good table is 30 bytes: a 4-byte table header, a 6-byte subtable header, an 8-byte format
  // 0 header and two 6-byte pairs.
  auto cut = [&](size_t n) { return TBytes(good.begin(), good.begin() + n); };
  TBytes moreSubtables = good;
  // Byte 3 is the low byte of the subtable count, so the table now claims 2 subtables but holds
  // bytes for 1.
  moreSubtables[3] = 2;
  TBytes otherFormatTooLong = KernTable({{0x0201, {}, {1, 2, 3}}});
  // Bytes 6 and 7 are the subtable length field; 200 is past the 9 bytes that follow the table
  // header.
  otherFormatTooLong[6] = 0;
  otherFormatTooLong[7] = 200;
  TBytes otherFormatNoLength = KernTable({{0x0201, {}, {1, 2, 3}}});
  otherFormatNoLength[6] = 0;
  otherFormatNoLength[7] = 0;
  TBytes manyPairs = good;
  // Byte 10 is the high byte of the pair count, so 2 becomes 0xFF02 = 65282.
  manyPairs[10] = 0xFF;
  TBytes paddedTooFar = good;
  // A length of 40 goes past the 26 bytes left after the table header.
  paddedTooFar[7] = 40;
  const std::vector<std::tuple<const char*, TBytes, std::string>> cases = {
      {"empty", cut(0), "the table ends inside its header (0 of 4 bytes)"},
      {"cut in the header", cut(3), "the table ends inside its header (3 of 4 bytes)"},
      {"cut in a subtable header", cut(9), "subtable 1 of 1 is cut off: 5 bytes remain for its 6-byte header"},
      {"cut in the format 0 header", cut(17), "subtable 1 of 1 is cut off inside its format 0 header"},
      {"cut in the pairs", cut(good.size() - 1), "subtable 1 of 1 declares 2 pairs, but the table holds room for 1"},
      {"more subtables than bytes", moreSubtables, "subtable 2 of 2 is cut off: 0 bytes remain for its 6-byte header"},
      {"other format longer than the table", otherFormatTooLong,
       "subtable 1 of 1 (format 2) is 200 bytes long, but only 9 bytes remain"},
      {"other format of length 0", otherFormatNoLength,
       "subtable 1 of 1 (format 2) gives a length of 0 bytes, shorter than its header"},
      {"pair count beyond the table", manyPairs,
       "subtable 1 of 1 declares 65282 pairs, but the table holds room for 2"},
      {"padded beyond the table", paddedTooFar, "subtable 1 of 1 is 40 bytes long, but only 26 bytes remain"},
  };
  for (const auto& [name, bytes, reason] : cases) {
    SCOPED_TRACE(name);
    // Each case starts from a loaded pair {9,9,9}, so a failed load can be shown to leave it in
    // place.
    TFTkern k = LoadedKern(KernTable({{1, {{9, 9, 9}}}}));
    try {
      // Decode raises ETableDecode carrying the reason; Load reports the same bytes as false.
      k.Decode(bytes);
      ADD_FAILURE() << "decoded";
    } catch (const ETableDecode& e) {
      EXPECT_EQ(std::string(e.what()), reason);
    }
    EXPECT_FALSE(k.Load(bytes));
    EXPECT_EQ(PairsOf(k, 0), (TPairs{{9, 9, 9}})) << "a failed load changes nothing";
  }
}

// GlyphDeleted takes a glyph number, and index = number - 1. Pairs that use that index are
// removed, higher indices drop by one, and subtables left without pairs are removed. Deleting 5
// (index 4) removes {3,4} and {4,6} and turns {5,7} into {4,6}.
TEST(Kern, GlyphDeletedRenumbersAndRemovesEmptySubtables) {
  struct TCase {
    const char* Name;
    std::vector<TPairs> Before;
    int Deleted;  // glyph number
    std::vector<TPairs> After;
  };
  // Deleting 6 (index 5) lowers 10 to 9 without removing a pair; deleting 3 (index 2) changes
  // nothing, because every index in the pairs is below 2.
  const std::vector<TCase> cases = {
      {"glyph number 5 (index 4)", {{{3, 4, 1}, {4, 6, 2}, {5, 7, 3}}}, 5, {{{4, 6, 3}}}},
      {"last pair of the first of two subtables",
       {{{2, 3, 1}}, {{1, 5, 2}, {3, 4, 3}, {6, 2, 4}}},
       4,
       {{{1, 4, 2}, {5, 2, 4}}}},
      {"every subtable emptied", {{{0, 1, 1}}, {{1, 0, 2}}}, 2, {}},
      {"a glyph no pair uses only lowers", {{{0, 10, 1}, {10, 0, 2}}}, 6, {{{0, 9, 1}, {9, 0, 2}}}},
      {"the glyph above every pair", {{{0, 1, 1}}}, 3, {{{0, 1, 1}}}},
      {"empty subtables in the middle", {{{1, 1, 1}}, {{2, 2, 2}}, {{3, 3, 3}}}, 3, {{{1, 1, 1}}, {{2, 2, 3}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFTkern k;
    for (const auto& pairs : c.Before) k.AddSubtable(SubtableWith(pairs));
    k.GlyphDeleted(c.Deleted);
    ASSERT_EQ(size_t(k.SubtableCount()), c.After.size());
    for (size_t i = 0; i < c.After.size(); ++i) EXPECT_EQ(PairsOf(k, int(i)), c.After[i]) << "subtable " << i;
  }
  TFTkern k;
  k.AddSubtable(SubtableWith({{1, 2, 3}}));
  // Glyph number 0 has no index, so it throws, and the pairs are left as they were.
  EXPECT_THROW(k.GlyphDeleted(0), ERangeError);
  EXPECT_EQ(PairsOf(k, 0), (TPairs{{1, 2, 3}}));
}

// GlyphInserted takes the new glyph's number, and every index from number - 1 up rises by one.
// Number 3 turns {1,2} into {1,3}, {2,1} into {3,1} and {3,3} into {4,4}.
TEST(Kern, GlyphInsertedRaisesFromThePosition) {
  struct TCase {
    const char* Name;
    TPairs Before;
    int Inserted;  // glyph number of the new glyph
    TPairs After;
  };
  const std::vector<TCase> cases = {
      {"at the top", {{0, 1, 1}, {2, 0, 2}}, 1, {{1, 2, 1}, {3, 1, 2}}},
      {"at index 2", {{1, 2, 1}, {2, 1, 2}, {3, 3, 3}}, 3, {{1, 3, 1}, {3, 1, 2}, {4, 4, 3}}},
      {"after every glyph", {{1, 2, 1}}, 4, {{1, 2, 1}}},
      {"right glyph 65534", {{5, 65534, 1}}, 1, {{6, 65535, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFTkern k;
    k.AddSubtable(SubtableWith(c.Before));
    k.GlyphInserted(c.Inserted);
    EXPECT_EQ(PairsOf(k, 0), c.After);
  }
  // Raising past what a pair can hold changes nothing in any subtable.
  TFTkern k;
  k.AddSubtable(SubtableWith({{1, 2, 3}}));
  k.AddSubtable(SubtableWith({{32767, 2, 3}}));
  // Left 32767 would become 32768, which a left cannot hold. The first subtable is unchanged, so
  // all subtables are checked before any is raised.
  EXPECT_THROW(k.GlyphInserted(1), ERangeError);
  EXPECT_EQ(PairsOf(k, 0), (TPairs{{1, 2, 3}}));
  k.DeleteSubtable(1);
  k.AddSubtable(SubtableWith({{1, 65535, 3}}));
  // A right of 65535 has no room to rise, and again nothing changes.
  EXPECT_THROW(k.GlyphInserted(2), ERangeError);
  EXPECT_EQ(PairsOf(k, 0), (TPairs{{1, 2, 3}}));
  // Only indices from the position on rise.
  TFTkern high;
  high.AddSubtable(SubtableWith({{32767, 40000, 1}}));
  // Number 32769 is index 32768: left 32767 stays below it, and right 40000 rises to 40001.
  high.GlyphInserted(32769);
  EXPECT_EQ(PairsOf(high, 0), (TPairs{{32767, 40001, 1}}));
}

// Any position outside the held range throws ERangeError, whether for a subtable or a pair, and -1
// is out of range too.
TEST(Kern, SubtableAndPairPositionsAreChecked) {
  TFTkern k;
  EXPECT_THROW(k.Subtable(0), ERangeError);
  EXPECT_THROW(k.DeleteSubtable(0), ERangeError);
  auto& s = k.AddSubtable();
  s.AddPair({1, 2, 3});
  EXPECT_THROW(s.Pair(1), ERangeError);
  EXPECT_THROW(s.DeletePair(-1), ERangeError);
  // Pair returns a reference into the table, so the edit shows through k.Subtable(0).
  s.Pair(0).Value = -99;
  EXPECT_EQ(k.Subtable(0).Pair(0).Value, -99);
  s.DeletePair(0);
  EXPECT_EQ(s.PairCount(), 0);
}

// ---- gasp ----

namespace {

// Writes a gasp table: version, range count, then 4 bytes per range holding its MaxPPEM limit and
// its behavior.
TBytes GaspTable(uint16_t version, const std::vector<TcvlGaspRange>& ranges) {
  TByteWriter w;
  w.U16(version);
  w.U16(uint16_t(ranges.size()));
  for (const auto& r : ranges) {
    w.U16(r.MaxPPEM);
    w.U16(r.Behavior);
  }
  return w.Take();
}

}  // namespace

TEST(Gasp, RangesAreSortedByLimitAndEqualLimitsKeepTheirOrder) {
  struct TCase {
    const char* Name;
    std::vector<TcvlGaspRange> Read, Held;
  };
  // Ranges are ordered by MaxPPEM alone. Equal limits stay in the order they were read or added,
  // so {9,1}, {9,2}, {9,3} keep that order.
  const std::vector<TCase> cases = {
      {"8, 65535, 16", {{8, 2}, {65535, 3}, {16, 1}}, {{8, 2}, {16, 1}, {65535, 3}}},
      {"equal limits follow each other", {{9, 1}, {5, 0}, {9, 2}, {9, 3}}, {{5, 0}, {9, 1}, {9, 2}, {9, 3}}},
      {"already sorted", {{8, 2}, {65535, 3}}, {{8, 2}, {65535, 3}}},
      {"one range", {{65535, 15}}, {{65535, 15}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFTGasp g;
    ASSERT_TRUE(g.Load(GaspTable(1, c.Read)));
    EXPECT_EQ(g.Ranges(), c.Held);
    EXPECT_EQ(g.version, 1);
    // Serialize writes the sorted order with the version that was loaded.
    EXPECT_EQ(g.Serialize(), GaspTable(1, c.Held));
    TFTGasp added;
    for (const auto& r : c.Read) added.AddRange(r);
    EXPECT_EQ(added.Ranges(), c.Held);
  }
}

TEST(Gasp, OperationsAndEmptyTable) {
  TFTGasp g;
  EXPECT_EQ(g.version, 0);
  EXPECT_TRUE(g.Serialize().empty());
  g.AddRange({65535, 3});
  g.AddRange({8, 2});
  // Adding 65535 and then 8 puts 8 at index 0. FindRange looks for an exact limit: 9 gives -1,
  // even though 9 falls under the 65535 range.
  EXPECT_EQ(g.FindRange(65535), 1);
  EXPECT_EQ(g.FindRange(9), -1);
  g.Range(0).Behavior = 1;
  EXPECT_EQ(g.Serialize(), GaspTable(0, {{8, 1}, {65535, 3}}));
  g.DeleteRange(0);
  // After one deletion only index 0 is left, so index 1 throws.
  EXPECT_THROW(g.DeleteRange(1), ERangeError);
  EXPECT_THROW(g.Range(-1), ERangeError);
  g.DeleteRange(0);
  EXPECT_TRUE(g.Serialize().empty());
  // A header with a count of 0 loads as a valid empty table.
  ASSERT_TRUE(g.Load(GaspTable(0, {})));
  EXPECT_EQ(g.RangeCount(), 0);
}

TEST(Gasp, MalformedTablesFailToLoadWithTheirReason) {
  TBytes good = GaspTable(1, {{8, 2}, {65535, 3}});
  TBytes tooMany = good;
  tooMany[3] = 3;
  // Good is 12 bytes. Cut to 5, 1 byte follows the header, so there is room for 0 ranges; cut to
  // 11, 7 bytes follow, so there is room for 1. Byte 3 is the low byte of the count, so tooMany
  // claims 3 ranges.
  const std::vector<std::pair<TBytes, std::string>> cases = {
      {TBytes(), "the table ends inside its header (0 of 4 bytes)"},
      {TBytes(good.begin(), good.begin() + 3), "the table ends inside its header (3 of 4 bytes)"},
      {TBytes(good.begin(), good.begin() + 5), "it declares 2 ranges, but the table holds room for 0"},
      {TBytes(good.begin(), good.end() - 1), "it declares 2 ranges, but the table holds room for 1"},
      {tooMany, "it declares 3 ranges, but the table holds room for 2"},
  };
  for (const auto& [bytes, reason] : cases) {
    SCOPED_TRACE(reason);
    TFTGasp g;
    // The range added before each failing load must still be the only one afterwards.
    g.AddRange({7, 7});
    try {
      g.Decode(bytes);
      ADD_FAILURE() << "decoded";
    } catch (const ETableDecode& e) {
      EXPECT_EQ(std::string(e.what()), reason);
    }
    EXPECT_FALSE(g.Load(bytes));
    EXPECT_EQ(g.Ranges(), (std::vector<TcvlGaspRange>{{7, 7}}));
  }
}

// ---- real fonts against fontTools ----

namespace {

// Names a font file, the package given in the failure message when it is missing, and the pair
// count expected in each subtable, in order.
struct TKernFontCase {
  const char* File;
  const char* Package;
  std::vector<int> PairsPerSubtable;
};

}  // namespace

TEST(Kern, RealFontsMatchFontToolsAndRoundTrip) {
  const std::vector<TKernFontCase> fonts = {
      {"Vera.ttf", "ttf-bitstream-vera", {1940}},
      {"FreeSerif.ttf", "fonts-freefont-ttf", {10527, 10643, 10653, 10660, 6957}},
      {"DejaVuSans.ttf", "fonts-dejavu-core", {2727}},
      {"LiberationSans-Regular.ttf", "fonts-liberation2", {908}},
  };
  for (const auto& f : fonts) {
    const std::string path = cvltest::SystemFont(f.File);
    // A missing font is recorded as a failure, not skipped, and the other fonts are still checked.
    if (path.empty()) {
      ADD_FAILURE() << f.File << " missing: install " << f.Package;
      continue;
    }
    SCOPED_TRACE(path);
    auto table = cvltest::TableBytesOfFont(path, "kern");
    ASSERT_TRUE(table);
    TFTkern k = LoadedKern(*table);
    ASSERT_EQ(size_t(k.SubtableCount()), f.PairsPerSubtable.size());

    // One line per subtable: coverage, then left right value of every pair in order.
    std::string out;
    // Prints, per subtable, its coverage and then its pairs as glyph IDs sorted by left, then
    // right, which matches the order the loader holds.
    const std::string script =
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont('" + path + "')\n"
        "for t in f['kern'].kernTables:\n"
        "  pairs = sorted((f.getGlyphID(l), f.getGlyphID(r), v) for (l, r), v in t.kernTable.items())\n"
        "  print(t.coverage, ' '.join('%d %d %d' % p for p in pairs))\n";
    ASSERT_EQ(cvltest::RunPython(script, &out), 0) << out;
    auto lines = cvltest::NumberLines(out);
    ASSERT_GE(lines.size(), f.PairsPerSubtable.size());
    for (int s = 0; s < k.SubtableCount(); ++s) {
      SCOPED_TRACE("subtable " + std::to_string(s));
      const auto& sub = k.Subtable(s);
      ASSERT_EQ(sub.PairCount(), f.PairsPerSubtable[s]);
      // Only the low byte of coverage is compared with the first number on the line.
      EXPECT_EQ(sub.Coverage() & 0xFF, lines[s][0]);
      // After the coverage, each pair takes three numbers, so 1940 pairs give 5821 numbers.
      ASSERT_EQ(lines[s].size(), 1 + 3 * size_t(sub.PairCount()));
      for (int i = 0; i < sub.PairCount(); ++i) {
        const auto& p = sub.Pair(i);
        ASSERT_EQ((std::vector<long>{p.Left, p.Right, p.Value}),
                  (std::vector<long>(lines[s].begin() + 1 + 3 * i, lines[s].begin() + 4 + 3 * i)))
            << "pair " << i;
      }
    }
    // These tables are sorted and complete already: written back byte for byte.
    EXPECT_TRUE(k.Serialize() == *table);
  }
}

TEST(Gasp, RealFontsMatchFontToolsAndRoundTrip) {
  const std::vector<std::pair<const char*, const char*>> fonts = {{"Vera.ttf", "ttf-bitstream-vera"},
                                                                  {"FreeSerif.ttf", "fonts-freefont-ttf"},
                                                                  {"DejaVuSans.ttf", "fonts-dejavu-core"},
                                                                  {"LiberationSans-Regular.ttf", "fonts-liberation2"}};
  std::vector<std::string> paths;
  // One script covers every font that was found and prints one line each, in the order of paths,
  // so lines[i] belongs to paths[i]; missing fonts are left out of both.
  std::string script = "from fontTools.ttLib import TTFont\n";
  for (const auto& [file, package] : fonts) {
    const std::string path = cvltest::SystemFont(file);
    if (path.empty()) {
      ADD_FAILURE() << file << " missing: install " << package;
      continue;
    }
    paths.push_back(path);
    script += "g = TTFont('" + path + "')['gasp']\n"
              "print(g.version, ' '.join('%d %d' % kv for kv in sorted(g.gaspRange.items())))\n";
  }
  std::string out;
  ASSERT_EQ(cvltest::RunPython(script, &out), 0) << out;
  auto lines = cvltest::NumberLines(out);
  ASSERT_GE(lines.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    auto table = cvltest::TableBytesOfFont(paths[i], "gasp");
    ASSERT_TRUE(table);
    TFTGasp g;
    ASSERT_TRUE(g.Load(*table));
    // Puts our values in the printed layout: the version, then limit and behavior for each range
    // in held order.
    std::vector<long> ours = {g.version};
    for (const auto& r : g.Ranges()) {
      ours.push_back(r.MaxPPEM);
      ours.push_back(r.Behavior);
    }
    EXPECT_EQ(ours, lines[i]);
    EXPECT_TRUE(g.Serialize() == *table);
  }
}
