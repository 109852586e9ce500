// The cmap table: format 0/4/12 reading and writing, format 4 segment cutting, the mapping
// operations with their refusals, glyph renumbering, and real fonts against fontTools.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "base/errors.h"
#include "font/tables/cmap.h"
#include "sfnttables.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// ---- raw table building ----

struct TRawSub {
  // Platform and encoding IDs of the encoding record, and the subtable bytes it points at.
  uint16_t Platform, Encoding;
  TBytes Data;
};

// Big-endian writers; Put16 keeps only the low 16 bits of its argument, which Put32 relies on for
// the high half.
void Put16(TBytes& b, uint32_t v) { b.push_back(uint8_t(v >> 8)); b.push_back(uint8_t(v)); }
void Put32(TBytes& b, uint32_t v) { Put16(b, v >> 16); Put16(b, v & 0xFFFF); }

// Builds a whole cmap table: version 0, the record count, one 8-byte record per subtable, then the
// subtables back to back in the same order.
TBytes CmapBytes(const std::vector<TRawSub>& subs) {
  TBytes b;
  Put16(b, 0);
  Put16(b, uint32_t(subs.size()));
  // The first subtable starts after the 4-byte header and all records. With two subtables of 262
  // and 30 bytes, the offsets are 20 and 282.
  uint32_t offset = 4 + 8 * uint32_t(subs.size());
  for (const TRawSub& s : subs) {
    Put16(b, s.Platform);
    Put16(b, s.Encoding);
    Put32(b, offset);
    offset += uint32_t(s.Data.size());
  }
  for (const TRawSub& s : subs) b.insert(b.end(), s.Data.begin(), s.Data.end());
  return b;
}

// A format 0 subtable is a 6-byte header plus one glyph byte for each of the 256 codes, hence the
// fixed length 262.
TBytes Format0(const std::map<int, int>& glyphs, uint16_t language = 0) {
  TBytes b;
  Put16(b, 0);
  Put16(b, 262);
  Put16(b, language);
  // Codes missing from the map get glyph 0, and each glyph is cut to its low 8 bits.
  for (int c = 0; c < 256; ++c) b.push_back(glyphs.count(c) ? uint8_t(glyphs.at(c)) : 0);
  return b;
}

struct TRawSeg {
  uint16_t Start, End, Delta, RangeOffset;
};

// Writes a format 4 subtable from raw segments exactly as given, so callers must supply the
// closing 0xFFFF segment themselves.
TBytes Format4(const std::vector<TRawSeg>& segs, const std::vector<uint16_t>& glyphArray, uint16_t language = 0) {
  TBytes b;
  Put16(b, 4);
  // The 16 fixed bytes include the pad word, then come four 2-byte arrays per segment and the
  // glyph array.
  Put16(b, uint32_t(16 + 8 * segs.size() + 2 * glyphArray.size()));
  Put16(b, language);
  Put16(b, uint32_t(2 * segs.size()));
  Put16(b, 0); Put16(b, 0); Put16(b, 0);  // search fields are not used when reading
  for (auto& s : segs) Put16(b, s.End);
  // The pad word sits between the end codes and the start codes, so a reader must skip it.
  Put16(b, 0);
  for (auto& s : segs) Put16(b, s.Start);
  for (auto& s : segs) Put16(b, s.Delta);
  for (auto& s : segs) Put16(b, s.RangeOffset);
  for (uint16_t g : glyphArray) Put16(b, g);
  return b;
}

struct TRawGroup {
  uint32_t Start, End, Glyph;
};

// Format 12: 16-bit format and reserved words, then 32-bit length, language and group count, then
// 12 bytes per group (start code, end code, start glyph).
TBytes Format12(const std::vector<TRawGroup>& groups, uint32_t language = 0) {
  TBytes b;
  Put16(b, 12);
  Put16(b, 0);
  Put32(b, uint32_t(16 + 12 * groups.size()));
  Put32(b, language);
  Put32(b, uint32_t(groups.size()));
  for (auto& g : groups) { Put32(b, g.Start); Put32(b, g.End); Put32(b, g.Glyph); }
  return b;
}

// Format 6: first code and entry count, then one glyph per consecutive code; the length is 10
// header bytes plus 2 per glyph.
TBytes Format6(uint16_t first, const std::vector<uint16_t>& glyphs) {
  TBytes b;
  Put16(b, 6);
  Put16(b, uint32_t(10 + 2 * glyphs.size()));
  Put16(b, 0);
  Put16(b, first);
  Put16(b, uint32_t(glyphs.size()));
  for (uint16_t g : glyphs) Put16(b, g);
  return b;
}

// ---- reading what we wrote, independently of the loader ----

struct TParsed4 {
  // Header fields of a written format 4 subtable, kept so the tests can check the search fields
  // the writer derives.
  uint16_t Length, SegCountX2, SearchRange, EntrySelector, RangeShift;
  std::vector<TRawSeg> Segs;
  std::vector<uint16_t> GlyphArray;
};

// at() throws std::out_of_range, so a written table shorter than its fields claim fails the test
// instead of being read past its end.
uint16_t U16(const TBytes& b, size_t at) { return uint16_t((b.at(at) << 8) | b.at(at + 1)); }
uint32_t U32(const TBytes& b, size_t at) { return (uint32_t(U16(b, at)) << 16) | U16(b, at + 2); }

// The subtable of the written table at encoding record i.
size_t SubtableAt(const TBytes& table, size_t i) { return U32(table, 4 + 8 * i + 4); }

// Reads a format 4 subtable without the loader, so the writer is checked against the format and
// not against its own reader.
TParsed4 Parse4(const TBytes& t, size_t at) {
  TParsed4 p;
  EXPECT_EQ(U16(t, at), 4);
  p.Length = U16(t, at + 2);
  p.SegCountX2 = U16(t, at + 6);
  p.SearchRange = U16(t, at + 8);
  p.EntrySelector = U16(t, at + 10);
  p.RangeShift = U16(t, at + 12);
  size_t n = p.SegCountX2 / 2;
  for (size_t i = 0; i < n; ++i)
    p.Segs.push_back({U16(t, at + 16 + 2 * n + 2 * i), U16(t, at + 14 + 2 * i), U16(t, at + 16 + 4 * n + 2 * i),
                      U16(t, at + 16 + 6 * n + 2 * i)});
  // The glyph array is whatever follows the four arrays up to the subtable's declared length.
  for (size_t k = at + 16 + 8 * n; k < at + p.Length; k += 2) p.GlyphArray.push_back(U16(t, k));
  return p;
}

// Keeps the pairs in the given order, so expected lists must already be sorted by code to compare
// equal with stored mappings.
std::vector<TCmapMapping> Mappings(std::initializer_list<std::pair<uint32_t, uint16_t>> list) {
  std::vector<TCmapMapping> out;
  for (auto& [c, g] : list) out.push_back({c, g});
  return out;
}

// A table with one subtable of the pair holding the mappings, made through the operations.
TFTcmap WithMappings(uint16_t platform, uint16_t encoding, uint16_t format,
                     const std::vector<TCmapMapping>& mappings) {
  TFTcmap cmap;
  EXPECT_TRUE(cmap.AddSubtable(platform, encoding, format, 0));
  // Each mapping goes through AddMapping, so WithMappings exercises the same refusals and format
  // changes as the tests that call it directly.
  for (const TCmapMapping& m : mappings)
    EXPECT_TRUE(cmap.AddMapping(CmapPairKey(platform, encoding), m.Code, m.Glyph));
  return cmap;
}

TFTcmap Loaded(const TBytes& bytes) {
  TFTcmap cmap;
  // EXPECT rather than ASSERT: a failed load is reported, and the caller goes on with whatever the
  // table then holds.
  EXPECT_TRUE(cmap.Load(bytes));
  return cmap;
}

// Pair keys for platform 3 encoding 1, platform 3 encoding 0 and platform 1 encoding 0, used
// wherever an operation takes a key instead of two IDs.
const uint32_t kUnicode = CmapPairKey(3, 1);
const uint32_t kSymbol = CmapPairKey(3, 0);
const uint32_t kMac = CmapPairKey(1, 0);

}  // namespace

// ---------------------------------------------------------------- format 4 segment cutting

struct TCutCase {
  const char* Name;
  std::vector<TCmapMapping> In;
  // Expected segments before the closing one: start code, end code, array or delta.
  std::vector<std::tuple<uint16_t, uint16_t, bool>> Segments;
};

class CmapSegmentCutting : public ::testing::TestWithParam<TCutCase> {};

// Builds the subtable through the operations, writes it, parses the bytes independently, and
// finally reloads them to check that the mappings survive unchanged.
TEST_P(CmapSegmentCutting, WritesTheExpectedSegmentsAndReadsBack) {
  const TCutCase& c = GetParam();
  TFTcmap cmap = WithMappings(3, 1, 4, c.In);
  TBytes t = cmap.Serialize();
  TParsed4 p = Parse4(t, SubtableAt(t, 0));
  // Every written subtable ends with a closing segment that is not listed in the case.
  ASSERT_EQ(p.Segs.size(), c.Segments.size() + 1);
  size_t arrayEntries = 0;
  for (size_t j = 0; j < c.Segments.size(); ++j) {
    auto [start, end, array] = c.Segments[j];
    EXPECT_EQ(p.Segs[j].Start, start) << "segment " << j;
    EXPECT_EQ(p.Segs[j].End, end) << "segment " << j;
    // A non-zero idRangeOffset marks a segment whose glyphs come from the glyph array; zero marks
    // a delta segment.
    EXPECT_EQ(p.Segs[j].RangeOffset != 0, array) << "segment " << j;
    if (array) {
      EXPECT_EQ(p.Segs[j].Delta, 0);
      // idRangeOffset leads from its own entry to this segment's part of the glyph array.
      EXPECT_EQ(p.Segs[j].RangeOffset, 2 * (p.Segs.size() - j + arrayEntries));
      // Later array segments start after the entries already used, so their offsets grow by two
      // bytes per earlier entry.
      arrayEntries += end - start + 1;
    }
  }
  // Only array segments add glyph array entries; delta segments add none.
  EXPECT_EQ(p.GlyphArray.size(), arrayEntries);
  const TRawSeg& last = p.Segs.back();
  EXPECT_EQ(last.Start, 0xFFFF);
  EXPECT_EQ(last.End, 0xFFFF);
  // Delta 1 maps code 0xFFFF to glyph 0, because 0xFFFF + 1 wraps to 0 modulo 65536.
  EXPECT_EQ(last.Delta, 1);
  EXPECT_EQ(last.RangeOffset, 0);
  // Each of the four per-segment arrays takes SegCountX2 bytes, hence 4 * SegCountX2.
  EXPECT_EQ(p.Length, 16 + 4 * p.SegCountX2 + 2 * arrayEntries);
  // Search fields follow the segment count.
  unsigned power = 1, selector = 0;
  // Finds the largest power of two not above the segment count. Three segments give power 2 and
  // selector 1, so searchRange is 4 and rangeShift is 6 - 4 = 2.
  while (2 * power <= p.Segs.size()) { power *= 2; ++selector; }
  EXPECT_EQ(p.SearchRange, 2 * power);
  EXPECT_EQ(p.EntrySelector, selector);
  EXPECT_EQ(p.RangeShift, p.SegCountX2 - 2 * power);

  TFTcmap back = Loaded(t);
  ASSERT_EQ(back.SubtableCount(), 1);
  // Reading back must yield exactly the input list, including mappings to glyph 0.
  EXPECT_EQ(back.Subtable(1).Mappings, c.In);
}

// Maps firstCode, firstCode+1 and so on to the glyphs in order.
std::vector<TCmapMapping> Consecutive(uint32_t firstCode, std::vector<uint16_t> glyphs) {
  std::vector<TCmapMapping> out;
  for (size_t i = 0; i < glyphs.size(); ++i) out.push_back({uint32_t(firstCode + i), glyphs[i]});
  return out;
}

std::vector<uint16_t> Range(uint16_t first, uint16_t last) {
  std::vector<uint16_t> g;
  // The counter is 32-bit, so a last value of 0xFFFF still ends the loop.
  for (uint32_t v = first; v <= last; ++v) g.push_back(uint16_t(v));
  return g;
}

std::vector<uint16_t> Join(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The cases show the cutting rule: a whole run of consecutive glyphs becomes a delta segment, even
// a run of three, and so does a run of four ahead of other codes. Inside array territory only a
// run of nine or more is split off. Code gaps end segments, and glyph 0 entries are written like
// any other glyph.
INSTANTIATE_TEST_SUITE_P(
    Format4, CmapSegmentCutting,
    ::testing::Values(
        TCutCase{"Alphabet", Consecutive(0x41, Range(36, 61)), {{0x41, 0x5A, false}}},
        TCutCase{"ShortArray", Consecutive(0x20, {3, 10, 7}), {{0x20, 0x22, true}}},
        TCutCase{"RunOfThree", Consecutive(0x20, {3, 4, 5}), {{0x20, 0x22, false}}},
        TCutCase{"ArrayThenLongRun", Consecutive(0x100, Join({9, 4, 12, 2, 30}, Range(40, 54))),
                 {{0x100, 0x104, true}, {0x105, 0x113, false}}},
        // A run of nine after the array's start cuts it; a run of eight does not.
        TCutCase{"RunOfNineCuts", Consecutive(0x30, Join({7}, Range(20, 28))),
                 {{0x30, 0x30, true}, {0x31, 0x39, false}}},
        TCutCase{"RunOfEightStaysInArray", Consecutive(0x30, Join({7}, Range(20, 27))), {{0x30, 0x38, true}}},
        TCutCase{"MidRunsStayInArray", Consecutive(0x30, Join(Join({1}, Range(5, 9)), {20})), {{0x30, 0x36, true}}},
        // Short runs separated by code gaps stay delta segments.
        TCutCase{"ShortRunsWithGaps", Mappings({{0x10, 5}, {0x11, 6}, {0x20, 9}, {0x40, 3}}),
                 {{0x10, 0x11, false}, {0x20, 0x20, false}, {0x40, 0x40, false}}},
        // A run of four at the start is a delta segment even when codes go on.
        TCutCase{"RunOfFourThenArray", Consecutive(0x50, {10, 11, 12, 13, 2, 8}),
                 {{0x50, 0x53, false}, {0x54, 0x55, true}}},
        // Glyphs below their codes: idDelta wraps modulo 65536.
        TCutCase{"WrappingDelta", Consecutive(0xF020, Range(3, 10)), {{0xF020, 0xF027, false}}},
        TCutCase{"GlyphZeroIsOrdinary", Consecutive(0x20, {0, 0, 5}), {{0x20, 0x22, true}}},
        TCutCase{"Empty", {}, {}}),
    [](const ::testing::TestParamInfo<TCutCase>& i) { return std::string(i.param.Name); });

// One data segment plus the closing one: segCountX2 4, searchRange 2 * 2 = 4, entrySelector 1,
// rangeShift 4 - 4 = 0. The delta 36 - 0x41 = -29 is stored as 0xFFE3.
TEST(CmapFormat4, AlphabetWritesTheSearchFieldsOfTwoSegments) {
  TFTcmap cmap = WithMappings(3, 1, 4, Consecutive(0x41, Range(36, 61)));
  TBytes t = cmap.Serialize();
  TParsed4 p = Parse4(t, SubtableAt(t, 0));
  EXPECT_EQ(p.SegCountX2, 4);
  EXPECT_EQ(p.SearchRange, 4);
  EXPECT_EQ(p.EntrySelector, 1);
  EXPECT_EQ(p.RangeShift, 0);
  EXPECT_EQ(p.Segs[0].Delta, uint16_t(36 - 0x41));
}

TEST(CmapFormat4, ReadsDeltaAndArraySegmentsWithTheirDeltas) {
  // Segment 0: delta; segment 1: array whose non-zero entries get idDelta added; closing.
  std::vector<TRawSeg> segs = {{0x20, 0x21, uint16_t(-0x1D), 0}, {0x30, 0x32, 2, 4}, {0xFFFF, 0xFFFF, 1, 0}};
  TFTcmap cmap = Loaded(CmapBytes({{3, 1, Format4(segs, {10, 0, 0xFFFF})}}));
  ASSERT_EQ(cmap.SubtableCount(), 1);
  // 10 + 2 = 12; the 0 entry stays 0 without the delta; 0xFFFF + 2 wraps to 1.
  EXPECT_EQ(cmap.Subtable(1).Mappings, Mappings({{0x20, 3}, {0x21, 4}, {0x30, 12}, {0x31, 0}, {0x32, 1}}));
}

TEST(CmapFormat4, OverlappingSegmentsKeepTheFirstMapping) {
  // The first segment holds 0x20..0x30 (17 codes). The second overlaps it from 0x28 on and adds
  // only 0x31..0x40 (16 codes). The third lies below codes already read.
  std::vector<TRawSeg> segs = {{0x20, 0x30, 0, 0}, {0x28, 0x40, 100, 0}, {0x10, 0x12, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}};
  TFTcmap cmap = Loaded(CmapBytes({{3, 1, Format4(segs, {})}}));
  const auto& m = cmap.Subtable(1).Mappings;
  // 0x21 = 17 + 16, so the third segment, whose codes fall below the earlier ones, adds nothing.
  ASSERT_EQ(m.size(), 0x21u);
  EXPECT_EQ(m[8], (TCmapMapping{0x28, 0x28}));
  // Index 0x11 is the 18th mapping, the first one taken from the second segment, with its delta of
  // 100.
  EXPECT_EQ(m[0x11], (TCmapMapping{0x31, 0x31 + 100}));
}

TEST(CmapFormat4, FullSubtableOfDistinctGlyphsStillFits) {
  // The largest subtable the operations allow, with no two neighbouring glyphs consecutive
  // (every mapping lands in the glyph array).
  std::vector<TCmapMapping> m;
  // Neighbouring codes get glyphs that differ by 7919 modulo 50000, never by 1, so no delta run
  // forms.
  for (uint32_t c = 0; c < 30000; ++c) m.push_back({c, uint16_t((c * 7919) % 50000)});
  TFTcmap cmap = WithMappings(3, 1, 4, m);
  TBytes t = cmap.Serialize();
  EXPECT_EQ(Loaded(t).Subtable(1).Mappings, m);
  // Too many array entries for the 16-bit length: a range error, not a wrapped length.
  for (uint32_t c = 30000; c < 40000; ++c) ASSERT_TRUE(cmap.AddMapping(kUnicode, c, uint16_t((c * 7919) % 50000)));
  EXPECT_THROW(cmap.Serialize(), ERangeError);
}

// ---------------------------------------------------------------- formats 0, 6, 12

TEST(CmapFormat0, ReadsEveryCodeAndWritesLostMappingsAsGlyphZero) {
  std::map<int, int> glyphs;
  // Glyph 3c modulo 256, so every code has a distinct non-trivial glyph to check after writing.
  for (int c = 0; c < 256; ++c) glyphs[c] = (c * 3) % 256;
  TFTcmap cmap = Loaded(CmapBytes({{1, 0, Format0(glyphs, 7)}}));
  ASSERT_EQ(cmap.MappingCount(1), 256);
  EXPECT_EQ(cmap.Subtable(1).Format, 0);
  EXPECT_EQ(cmap.Subtable(1).Language, 7u);
  // The second argument is a 1-based position: position 0x42 holds code 0x41, whose glyph is 3 *
  // 0x41 = 0xC3.
  EXPECT_EQ(cmap.Mapping(1, 0x42), (TCmapMapping{0x41, 0xC3}));
  // Deleting leaves 255 mappings, and the subtable stays format 0.
  ASSERT_TRUE(cmap.DeleteMapping(kMac, 0x41));
  EXPECT_EQ(cmap.Subtable(1).Format, 0);
  TBytes t = cmap.Serialize();
  size_t at = SubtableAt(t, 0);
  // The one subtable is the last thing in the table and is exactly 262 bytes long.
  ASSERT_EQ(t.size(), at + 262);
  EXPECT_EQ(U16(t, at), 0);
  EXPECT_EQ(U16(t, at + 2), 262);
  EXPECT_EQ(U16(t, at + 4), 7);
  // The deleted code has no mapping any more and is written as glyph 0.
  for (int c = 0; c < 256; ++c) EXPECT_EQ(t[at + 6 + c], c == 0x41 ? 0 : (c * 3) % 256) << c;
}

TEST(CmapFormat0, ShortSubtableMapsOnlyTheCodesItHolds) {
  // The length of 10 leaves 4 glyph bytes after the 6-byte header.
  TBytes sub = {0, 0, 0, 10, 0, 0, 5, 6, 7, 8};  // length 10: four codes
  TFTcmap cmap = Loaded(CmapBytes({{1, 0, sub}}));
  EXPECT_EQ(cmap.Subtable(1).Mappings, Mappings({{0, 5}, {1, 6}, {2, 7}, {3, 8}}));
}

TEST(CmapFormat0, MappingsThatNoLongerFitAreWrittenAsFormat4) {
  // Unicode -> Symbol moves the codes of a format 0 subtable above 255.
  TFTcmap cmap = Loaded(CmapBytes({{3, 1, Format0({{0x41, 3}, {0x42, 9}})}}));
  // The conversion adds 0xF000 to codes up to 0xFF, taking them past format 0's 0..255 range.
  ASSERT_TRUE(cmap.ChangeSubtableIds(kUnicode, kSymbol));
  TBytes t = cmap.Serialize();
  EXPECT_EQ(U16(t, SubtableAt(t, 0)), 4);
  TFTcmap back = Loaded(t);
  // The loader keeps a mapping for each of the 256 format 0 codes, glyph 0 included. The converted
  // codes therefore run 0xF000..0xF0FF, and 0xF041 is the 0x42nd.
  EXPECT_EQ(back.MappingPosition(kSymbol, 0xF041), 0x42);  // after the 0x40.. codes mapped to 0
  EXPECT_EQ(back.Subtable(1).Mappings.back(), (TCmapMapping{0xF0FF, 0}));
}

TEST(CmapFormat12, ReadsGroupsBeyondTheBmpAndRebuildsThem) {
  // The second group starts at glyph 70000 - 69990 = 10, with language 5.
  TFTcmap cmap = Loaded(CmapBytes({{3, 10, Format12({{0x20, 0x22, 3}, {0x1F600, 0x1F602, 70000 - 69990}}, 5)}}));
  ASSERT_EQ(cmap.SubtableCount(), 1);
  const TCmapSubtable& s = cmap.Subtable(1);
  EXPECT_EQ(s.Format, 12);
  EXPECT_EQ(s.Language, 5u);
  EXPECT_EQ(s.Mappings, Mappings({{0x20, 3}, {0x21, 4}, {0x22, 5}, {0x1F600, 10}, {0x1F601, 11}, {0x1F602, 12}}));

  // A mapping that breaks a group splits it; one that continues a group joins it.
  const uint32_t key = CmapPairKey(3, 10);
  // 0x21 to 40 breaks the run 3, 4, 5 into three single-code groups. 0x1F603 to 13 continues 10,
  // 11, 12, and 0x10FFFF starts a new group: five in all.
  ASSERT_TRUE(cmap.AddMapping(key, 0x21, 40));
  ASSERT_TRUE(cmap.AddMapping(key, 0x1F603, 13));
  ASSERT_TRUE(cmap.AddMapping(key, 0x10FFFF, 2));
  EXPECT_EQ(cmap.Subtable(1).Format, 12);
  TBytes t = cmap.Serialize();
  size_t at = SubtableAt(t, 0);
  EXPECT_EQ(U16(t, at), 12);
  // The length is 16 + 12 * 5 = 76. The next two fields are the language and the group count, both
  // 5 here.
  EXPECT_EQ(U32(t, at + 4), 16 + 12 * 5u);
  EXPECT_EQ(U32(t, at + 8), 5u);
  EXPECT_EQ(U32(t, at + 12), 5u);
  std::vector<uint32_t> groups;
  // Five groups of three 32-bit fields each.
  for (size_t k = 0; k < 15; ++k) groups.push_back(U32(t, at + 16 + 4 * k));
  EXPECT_EQ(groups, (std::vector<uint32_t>{0x20, 0x20, 3, 0x21, 0x21, 40, 0x22, 0x22, 5, 0x1F600, 0x1F603, 10,
                                           0x10FFFF, 0x10FFFF, 2}));
  EXPECT_EQ(Loaded(t).Subtable(1).Mappings, cmap.Subtable(1).Mappings);
}

TEST(CmapFormat12, TakesPartInGlyphRenumbering) {
  // Both subtables map 0x41..0x43 to glyphs 5, 6 and 7; the format 12 one also maps 0x1F600 to 6.
  TFTcmap cmap = Loaded(CmapBytes({{3, 1, Format4({{0x41, 0x43, uint16_t(5 - 0x41), 0}, {0xFFFF, 0xFFFF, 1, 0}}, {})},
                                   {3, 10, Format12({{0x41, 0x43, 5}, {0x1F600, 0x1F600, 6}})}}));
  // The argument is 1-based and the result is the number of removed mappings; glyphs above the
  // deleted one move down by one (7 becomes 6).
  EXPECT_EQ(cmap.GlyphDeleted(7), 3);  // glyph index 6: 0x42 twice and 0x1F600
  EXPECT_EQ(cmap.Subtable(2).Mappings, Mappings({{0x41, 5}, {0x43, 6}}));
  // The argument is again 1-based: glyph 6 makes a new index 5.
  cmap.GlyphInserted(6);  // index 5 and above move up
  EXPECT_EQ(cmap.Subtable(1).Mappings, Mappings({{0x41, 6}, {0x43, 7}}));
  EXPECT_EQ(cmap.Subtable(2).Mappings, Mappings({{0x41, 6}, {0x43, 7}}));
  ASSERT_TRUE(cmap.AddMapping(CmapPairKey(3, 10), 0x20000, 9));
  // FixMappings removes mappings to glyphs at or above its argument; only the new glyph 9 is at
  // least 8.
  EXPECT_EQ(cmap.FixMappings(8), 1);
  EXPECT_EQ(cmap.Subtable(2).Mappings, Mappings({{0x41, 6}, {0x43, 7}}));
}

TEST(CmapOtherFormats, AreKeptByteForByte) {
  TBytes format6 = Format6(0x20, {1, 2, 3});
  // Subtables are numbered from 1 in pair order: (0,3), (1,0), (3,1).
  TFTcmap cmap = Loaded(CmapBytes({{0, 3, Format4({{0x41, 0x41, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {})},
                                   {1, 0, format6},
                                   {3, 1, Format4({{0x42, 0x42, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {})}}));
  ASSERT_EQ(cmap.SubtableCount(), 3);
  int mac = cmap.FindSubtable(1, 0);
  ASSERT_EQ(mac, 2);
  EXPECT_EQ(cmap.Subtable(mac).Format, 6);
  EXPECT_EQ(*cmap.Subtable(mac).Raw, format6);
  // Raw subtables refuse mapping edits.
  EXPECT_FALSE(cmap.AddMapping(CmapPairKey(1, 0), 0x41, 1));  // its mappings are not interpreted
  TBytes t = cmap.Serialize();
  // The record count in the written header includes the raw subtable.
  EXPECT_EQ(U16(t, 2), 3);
  TFTcmap back = Loaded(t);
  EXPECT_EQ(*back.Subtable(2).Raw, format6);
  EXPECT_EQ(back.Subtable(3).Mappings, Mappings({{0x42, 0x42}}));
}

// Format 6 and 14 subtables follow inserted and deleted glyphs; the others cannot and are
// named for the glyph operation's question.
TEST(CmapOtherFormats, Format6And14FollowGlyphOperations) {
  // Format 14: one selector with a default table and two mapped sequences (to glyphs 3, 5).
  TBytes format14 = {0, 14, 0, 0, 0, 0, 0, 0, 0, 1,
                     0x00, 0xFE, 0x00, 0, 0, 0, 21, 0, 0, 0, 29,  // selector U+FE00
                     0, 0, 0, 1, 0x00, 0x4E, 0x00, 0,            // default: U+4E00, one code
                     0, 0, 0, 2, 0x00, 0x4E, 0x01, 0, 3, 0x00, 0x4E, 0x02, 0, 5};
  // The format 14 length is 32 bits starting at offset 2. Only its low half at offset 4 is
  // patched, since the table is far shorter than 65536 bytes.
  PutU16(&format14[4], uint16_t(format14.size()));
  // A format 2 subtable that is all zero except its format and length: the loader keeps it as
  // bytes, but it cannot be renumbered.
  TBytes format2(6 + 512, 0);
  format2[1] = 2;
  PutU16(&format2[2], uint16_t(format2.size()));
  TFTcmap cmap = Loaded(CmapBytes({{0, 5, format14}, {1, 0, Format6(0x20, {1, 3, 5})}, {1, 1, format2}}));
  ASSERT_EQ(cmap.SubtableCount(), 3);
  // Glyph 5 appears in the format 6 and format 14 bytes; glyph 4 appears in neither.
  EXPECT_TRUE(cmap.RawSubtablesUse(5));
  EXPECT_FALSE(cmap.RawSubtablesUse(4));
  EXPECT_EQ(cmap.UnrenumberableSubtables(), std::vector<std::string>{"(1,1) format 2"});

  // Format 6 glyphs are at offset 10 onward, after the five header words.
  cmap.GlyphInserted(4 + 1);  // a glyph at index 4: 5 becomes 6, 3 stays
  TBytes six = *cmap.Subtable(2).Raw;
  EXPECT_EQ(U16(six, 10), 1);
  EXPECT_EQ(U16(six, 12), 3);
  EXPECT_EQ(U16(six, 14), 6);
  TBytes fourteen = *cmap.Subtable(1).Raw;
  ASSERT_EQ(fourteen.size(), format14.size());
  EXPECT_EQ(U16(fourteen, 36), 3);  // the glyphs of the two mapped sequences
  EXPECT_EQ(U16(fourteen, 41), 6);

  // Format 6 cannot drop a code, so the entry for glyph 3 becomes 0. The format 14 record for
  // glyph 3 is removed, shrinking the subtable by 5 bytes, and glyph 6 moves down to 5.
  cmap.GlyphDeleted(3 + 1);  // index 3 goes: its sequence goes, its format 6 code maps to 0
  six = *cmap.Subtable(2).Raw;
  EXPECT_EQ(U16(six, 12), 0);
  EXPECT_EQ(U16(six, 14), 5);
  fourteen = *cmap.Subtable(1).Raw;
  EXPECT_EQ(fourteen.size(), format14.size() - 5);
  // The 32-bit length field is rewritten to match the shortened subtable.
  EXPECT_EQ(U16(fourteen, 2) * 65536 + U16(fourteen, 4), int(fourteen.size()));
  EXPECT_EQ(U16(fourteen, 36), 5);
  // The default sequences are untouched.
  EXPECT_EQ(TBytes(fourteen.begin() + 21, fourteen.begin() + 29), TBytes(format14.begin() + 21, format14.begin() + 29));

  // Only the format 2 subtable was reported, so one is dropped.
  EXPECT_EQ(cmap.DropUnrenumberableSubtables(), 1);
  EXPECT_TRUE(cmap.UnrenumberableSubtables().empty());
}

// Records pointing at one subtable are decoded once and written once; a pair given twice is
// refused with a reason.
TEST(CmapSharedSubtables, AreDecodedOnceAndWrittenOnce) {
  // One identity segment over 0x20..0xFFFD, so every record sharing it decodes to 0xFFDE mappings.
  TBytes full = Format4({{0x20, 0xFFFD, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {});
  TBytes table = CmapBytes({{0, 3, full}});
  // 2000 more records, all at the first subtable's offset.
  const uint32_t offset = GetU32(table, 8);
  const uint16_t count = 2001;
  TBytes big(4 + 8 * count);
  PutU16(&big[2], count);
  for (uint16_t i = 0; i < count; ++i) {
    // Platform i / 100 and encoding i % 100 give 2001 distinct pairs in ascending order, with
    // platforms 0 to 20.
    PutU16(&big[4 + 8 * i], uint16_t(i / 100));
    PutU16(&big[6 + 8 * i], uint16_t(i % 100));
    // Every record points at the same place, just past the records.
    PutU32(&big[8 + 8 * i], 4 + 8 * count);
  }
  big.insert(big.end(), table.begin() + offset, table.end());
  TFTcmap cmap = Loaded(big);
  ASSERT_EQ(cmap.SubtableCount(), count);
  EXPECT_TRUE(cmap.Subtable(1).Mappings.SharesWith(cmap.Subtable(count).Mappings));
  TBytes written = cmap.Serialize();
  // Writing 2001 separate copies would add tens of kilobytes. The small slack only allows the
  // rewritten subtable to differ slightly in size.
  EXPECT_LT(written.size(), big.size() + 64);
  // Changing one subtable gives it a list of its own.
  ASSERT_TRUE(cmap.AddMapping(CmapPairKey(0, 1), 0x20, 7));
  EXPECT_EQ(cmap.Subtable(2).Mappings.front().Glyph, 7);
  EXPECT_EQ(cmap.Subtable(1).Mappings.front().Glyph, 0x20);
  // Renumbering reaches every subtable once.
  cmap.GlyphInserted(1);
  EXPECT_EQ(cmap.Subtable(count).Mappings.front().Glyph, 0x21);
  EXPECT_EQ(cmap.Subtable(2).Mappings.front().Glyph, 8);

  TBytes twice = CmapBytes({{3, 1, full}, {3, 1, full}});
  TFTcmap refused;
  try {
    // Decode is expected to throw here, where Load reports failures by returning false.
    refused.Decode(twice);
    ADD_FAILURE() << "a pair given twice was accepted";
  } catch (const ERangeError& e) {
    EXPECT_STREQ(e.what(), "two encoding records for platform 3 encoding 1");
  }
}

// ---------------------------------------------------------------- malformed tables

struct TBadCase {
  const char* Name;
  TBytes Table;
};

class CmapMalformed : public ::testing::TestWithParam<TBadCase> {};

// Starts from a valid one-mapping table and checks that a failed Load leaves it in place.
TEST_P(CmapMalformed, FailsToLoadAndKeepsTheOldContent) {
  TFTcmap cmap = WithMappings(3, 1, 4, Mappings({{0x41, 1}}));
  EXPECT_FALSE(cmap.Load(GetParam().Table));
  ASSERT_EQ(cmap.SubtableCount(), 1);
  EXPECT_EQ(cmap.MappingCount(1), 1);
}

// Overwrites the 16-bit record count in the table header.
TBytes WithCount(TBytes t, uint16_t count) { t[2] = uint8_t(count >> 8); t[3] = uint8_t(count); return t; }
TBytes Truncated(TBytes t, size_t n) { t.resize(n); return t; }

// Each case fails one check. 0xFFFF records need more than 500 kilobytes; an offset of 0x7FFFFFF0
// lies outside the table; a format 0 length of 4 is below its 6-byte header. A format 4 range
// offset of 4 from the first of two entries reaches array entry 0, but 16 codes need more than the
// two entries present.
INSTANTIATE_TEST_SUITE_P(
    Cases, CmapMalformed,
    ::testing::Values(
        TBadCase{"Empty", {}},
        TBadCase{"HeaderOnly", {0, 0, 0}},
        TBadCase{"HugeSubtableCount", WithCount(CmapBytes({{3, 1, Format0({})}}), 0xFFFF)},
        TBadCase{"OffsetOutside", {0, 0, 0, 1, 0, 3, 0, 1, 0x7F, 0xFF, 0xFF, 0xF0}},
        TBadCase{"Format0Cut", Truncated(CmapBytes({{1, 0, Format0({})}}), 100)},
        TBadCase{"Format0LengthBelowHeader", CmapBytes({{1, 0, {0, 0, 0, 4, 0, 0}}})},
        TBadCase{"Format4NoSegments", CmapBytes({{3, 1, Format4({}, {})}})},
        TBadCase{"Format4OddSegCount", [] {
                   TBytes t = CmapBytes({{3, 1, Format4({{0x41, 0x41, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {})}});
                   // The subtable starts at 12, and byte 7 inside it is the low byte of
                   // segCountX2; 3 makes the count odd.
                   t[12 + 7] = 3;
                   return t;
                 }()},
        TBadCase{"Format4ArraysCut", Truncated(CmapBytes({{3, 1, Format4({{0x41, 0x41, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {})}}), 40)},
        TBadCase{"Format4RangeOffsetOutside",
                 CmapBytes({{3, 1, Format4({{0x41, 0x50, 0, 0x7FF0}, {0xFFFF, 0xFFFF, 1, 0}}, {1, 2})}})},
        TBadCase{"Format4RangeOffsetPastArrayEnd",
                 CmapBytes({{3, 1, Format4({{0x41, 0x50, 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {1, 2})}})},
        TBadCase{"Format12HugeGroupCount", [] {
                   TBytes t = CmapBytes({{3, 10, Format12({{0x41, 0x41, 1}})}});
                   // Byte 12 inside the subtable is the high byte of the group count, giving
                   // 0x10000001 groups.
                   t[12 + 12] = 0x10;
                   return t;
                 }()},
        TBadCase{"Format12LengthBelowGroups", [] {
                   TBytes t = CmapBytes({{3, 10, Format12({{0x41, 0x41, 1}, {0x50, 0x51, 1}})}});
                   // Byte 7 inside the subtable is the low byte of the 32-bit length; 20 is below
                   // the 16 + 24 two groups need.
                   t[12 + 7] = 20;
                   return t;
                 }()},
        TBadCase{"Format12Cut", Truncated(CmapBytes({{3, 10, Format12({{0x41, 0x41, 1}, {0x50, 0x51, 1}})}}), 40)}),
    [](const ::testing::TestParamInfo<TBadCase>& i) { return std::string(i.param.Name); });

TEST(CmapMalformed, HugeRangesAreBoundedByTheCodeSpace) {
  // Groups spanning all 32-bit codes, overlapping each other, glyphs past 65535.
  std::vector<TRawGroup> groups(200, TRawGroup{0, 0xFFFFFFFF, 0});
  groups.push_back({0x20, 0x30, 0xFFFFFFF0});
  TFTcmap cmap = Loaded(CmapBytes({{3, 10, Format12(groups)}}));
  const auto& m = cmap.Subtable(1).Mappings;
  // Codes up to 0x10FFFF, glyph = code while it fits 16 bits, nothing after that.
  ASSERT_EQ(m.size(), 0x10000u);
  EXPECT_EQ(m.back(), (TCmapMapping{0xFFFF, 0xFFFF}));
  // Reversed segments and groups map nothing.
  TFTcmap rev = Loaded(CmapBytes({{3, 1, Format4({{0x50, 0x40, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {})},
                                  {3, 10, Format12({{0x50, 0x40, 1}})}}));
  EXPECT_EQ(rev.MappingCount(1), 0);
  EXPECT_EQ(rev.MappingCount(2), 0);
}

TEST(CmapMalformed, EveryTruncationAndBitFlipLoadsOrFailsCleanly) {
  // All three readable formats appear, including a format 4 array segment that starts inside the
  // glyph array.
  TBytes good = CmapBytes({{0, 3, Format4({{0x20, 0x22, 0, 8}, {0x41, 0x5A, 3, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {4, 9, 2})},
                           {1, 0, Format0({{0x41, 4}})},
                           {3, 10, Format12({{0x20, 0x22, 4}, {0x1F600, 0x1F6FF, 10}})}});
  ASSERT_TRUE(TFTcmap().Load(good));
  // Every prefix, from empty up to one byte short, is loaded; any result is acceptable as long as
  // the call returns.
  for (size_t n = 0; n < good.size(); ++n) {
    TFTcmap cmap;
    (void)cmap.Load(TByteSpan(good.data(), n));
  }
  // Each of the 8 bits of every byte is flipped alone, and whatever loads must also write.
  for (size_t i = 0; i < good.size(); ++i)
    for (int bit = 0; bit < 8; ++bit) {
      TBytes bad = good;
      bad[i] ^= uint8_t(1 << bit);
      TFTcmap cmap;
      if (!cmap.Load(bad)) continue;
      try {
        (void)cmap.Serialize();
      } catch (const ERangeError&) {  // a flipped code or count may not fit format 4 any more
      }
    }
}

// ---------------------------------------------------------------- subtables

TEST(CmapSubtables, AddFindDeleteKeepThePairOrder) {
  // Pairs are added out of order; the listing below shows they are kept sorted by platform and
  // then encoding.
  TFTcmap cmap;
  EXPECT_TRUE(cmap.AddSubtable(3, 1, 4, 0));
  EXPECT_TRUE(cmap.AddSubtable(1, 0, 0, 0));
  EXPECT_TRUE(cmap.AddSubtable(3, 0, 4, 0));
  EXPECT_TRUE(cmap.AddSubtable(3, 10, 12, 0));
  EXPECT_TRUE(cmap.AddSubtable(0, 3, 4, 0));
  EXPECT_FALSE(cmap.AddSubtable(3, 1, 0, 0));   // pair exists
  // Only formats 0, 4 and 12 can be created, as the refusal of format 6 shows.
  EXPECT_FALSE(cmap.AddSubtable(3, 2, 6, 0));   // format it cannot write
  EXPECT_FALSE(cmap.AddSubtable(3, 2, 4, 0x10000));  // language past 16 bits
  std::vector<uint32_t> keys;
  for (const TCmapSubtable& s : cmap.Subtables()) keys.push_back(s.PairKey());
  EXPECT_EQ(keys, (std::vector<uint32_t>{CmapPairKey(0, 3), kMac, kSymbol, kUnicode, CmapPairKey(3, 10)}));
  // Positions are 1-based, and FindSubtable takes either the two IDs or a pair key; 0 means
  // absent.
  EXPECT_EQ(cmap.FindSubtable(3, 1), 4);
  EXPECT_EQ(cmap.FindSubtable(kSymbol), 3);
  EXPECT_EQ(cmap.FindSubtable(2, 0), 0);
  cmap.DeleteSubtable(2);
  EXPECT_EQ(cmap.FindSubtable(1, 0), 0);
  EXPECT_EQ(cmap.SubtableCount(), 4);
  // Only four subtables remain, so 5 is past the end, and 0 is never a valid position.
  EXPECT_THROW(cmap.DeleteSubtable(5), ERangeError);
  EXPECT_THROW(cmap.DeleteSubtable(0), ERangeError);
  EXPECT_THROW(cmap.Subtable(0), ERangeError);
  // Subtable 1 is now the empty (0,3) one, so position 1 has no mapping.
  EXPECT_THROW(cmap.Mapping(1, 1), ERangeError);
}

struct TChangeCase {
  const char* Name;
  uint32_t From, To;
  std::vector<TCmapMapping> In, Out;
};

class CmapChangeIds : public ::testing::TestWithParam<TChangeCase> {};

TEST_P(CmapChangeIds, ConvertsCodesAndMovesTheSubtable) {
  const TChangeCase& c = GetParam();
  // CmapPairPlatform and CmapPairEncoding split a pair key back into its two IDs.
  TFTcmap cmap = WithMappings(CmapPairPlatform(c.From), CmapPairEncoding(c.From), 4, c.In);
  // The neighbouring pairs make the changed subtable change place, which the sortedness check then
  // catches if it does not.
  ASSERT_TRUE(cmap.AddSubtable(1, 0, 0, 0));
  ASSERT_TRUE(cmap.AddSubtable(3, 4, 4, 0));
  ASSERT_TRUE(cmap.ChangeSubtableIds(c.From, c.To));
  int at = cmap.FindSubtable(c.To);
  ASSERT_GT(at, 0);
  EXPECT_EQ(cmap.FindSubtable(c.From), 0);
  EXPECT_EQ(cmap.Subtable(at).Mappings, c.Out);
  std::vector<uint32_t> order;
  for (const TCmapSubtable& s : cmap.Subtables()) order.push_back((uint32_t(s.PlatformID) << 16) | s.EncodingID);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

// Unicode to Symbol adds 0xF000 to codes up to 0xFF and leaves higher codes alone; Symbol to
// Unicode subtracts it from 0xF020..0xF0FF. Results are re-sorted by code.
INSTANTIATE_TEST_SUITE_P(
    Cases, CmapChangeIds,
    ::testing::Values(
        TChangeCase{"UnicodeToSymbol", kUnicode, kSymbol, Mappings({{0x41, 5}, {0x2022, 9}}),
                    Mappings({{0x2022, 9}, {0xF041, 5}})},
        TChangeCase{"SymbolToUnicode", kSymbol, kUnicode, Mappings({{0x41, 1}, {0xF020, 3}, {0xF0FF, 4}}),
                    Mappings({{0x20, 3}, {0x41, 1}, {0xFF, 4}})},
        // Two mappings on one code after converting: the converted one stays.
        TChangeCase{"SymbolToUnicodeCollision", kSymbol, kUnicode, Mappings({{0x41, 1}, {0xF041, 7}}),
                    Mappings({{0x41, 7}})},
        TChangeCase{"UnicodeToSymbolCollision", kUnicode, kSymbol, Mappings({{0x41, 1}, {0xF041, 7}}),
                    Mappings({{0xF041, 1}})},
        // Any other old pair keeps its codes.
        TChangeCase{"OtherPairsKeepCodes", CmapPairKey(3, 5), CmapPairKey(0, 3), Mappings({{0x41, 1}}),
                    Mappings({{0x41, 1}})}),
    [](const ::testing::TestParamInfo<TChangeCase>& i) { return std::string(i.param.Name); });

TEST(CmapChangeIds, Refusals) {
  TFTcmap cmap = WithMappings(3, 1, 4, Mappings({{0x41, 5}}));
  ASSERT_TRUE(cmap.AddSubtable(3, 0, 4, 0));
  EXPECT_FALSE(cmap.ChangeSubtableIds(CmapPairKey(3, 2), kUnicode));  // no such pair
  // Both refusals leave the Unicode subtable's mappings as they were.
  EXPECT_FALSE(cmap.ChangeSubtableIds(kUnicode, kSymbol));            // new pair taken
  EXPECT_EQ(cmap.Subtable(2).Mappings, Mappings({{0x41, 5}}));
}

// ---------------------------------------------------------------- mappings

TEST(CmapMappings, AddReplacesInsertsSortedAndDeletes) {
  TFTcmap cmap = WithMappings(3, 1, 4, Mappings({{0x20, 3}, {0x7E, 90}, {0x41, 36}}));
  // Mappings are kept sorted by code whatever the order they were added in, so 0x41 is second
  // among 0x20, 0x41 and 0x7E.
  EXPECT_EQ(cmap.MappingPosition(kUnicode, 0x41), 2);
  ASSERT_TRUE(cmap.AddMapping(kUnicode, 0x7F, 91));
  EXPECT_EQ(cmap.MappingPosition(kUnicode, 0x7F), 4);  // last
  // Adding an existing code replaces its glyph in place instead of adding a second mapping.
  ASSERT_TRUE(cmap.AddMapping(kUnicode, 0x41, 5));
  EXPECT_EQ(cmap.Mapping(1, 2), (TCmapMapping{0x41, 5}));
  EXPECT_EQ(cmap.MappingCount(1), 4);
  EXPECT_TRUE(cmap.DeleteMapping(kUnicode, 0x20));
  // A second delete of the same code, or a delete in a missing subtable, returns false.
  EXPECT_FALSE(cmap.DeleteMapping(kUnicode, 0x20));
  EXPECT_FALSE(cmap.DeleteMapping(kSymbol, 0x41));
  EXPECT_EQ(cmap.MappingPosition(kUnicode, 0x20), -1);
  EXPECT_EQ(cmap.MappingPosition(kSymbol, 0x41), -1);
  EXPECT_EQ(cmap.Subtable(1).Mappings, Mappings({{0x41, 5}, {0x7E, 90}, {0x7F, 91}}));
}

struct TRefusal {
  const char* Name;
  uint16_t Platform, Encoding, Format;
  uint32_t Code;
  uint16_t Glyph;
};

class CmapAddMappingRefusal : public ::testing::TestWithParam<TRefusal> {};

TEST_P(CmapAddMappingRefusal, ChangesNothing) {
  const TRefusal& r = GetParam();
  // The format is noted first because a refused add must not change it either.
  TFTcmap cmap = WithMappings(r.Platform, r.Encoding, r.Format, Mappings({{0x41, 7}}));
  uint16_t format = cmap.Subtable(1).Format;
  EXPECT_FALSE(cmap.AddMapping(CmapPairKey(r.Platform, r.Encoding), r.Code, r.Glyph));
  EXPECT_EQ(cmap.Subtable(1).Mappings, Mappings({{0x41, 7}}));
  EXPECT_EQ(cmap.Subtable(1).Format, format);
}

// The Macintosh pair is limited to codes and glyphs up to 255, even in format 4. Format 4 refuses
// 0xFFFF, which belongs to the closing segment, and codes past 0xFFFF; format 12 refuses codes
// past 0x10FFFF.
INSTANTIATE_TEST_SUITE_P(Cases, CmapAddMappingRefusal,
                         ::testing::Values(TRefusal{"MacCodeAbove255", 1, 0, 4, 0x100, 3},
                                           TRefusal{"MacGlyphAbove255", 1, 0, 4, 0x42, 256},
                                           TRefusal{"MacReplaceWithGlyphAbove255", 1, 0, 4, 0x41, 300},
                                           TRefusal{"ClosingCodeInFormat4", 3, 1, 4, 0xFFFF, 3},
                                           TRefusal{"BeyondBmpInFormat4", 3, 1, 4, 0x1F600, 3},
                                           TRefusal{"BeyondUnicodeInFormat12", 3, 10, 12, 0x110000, 3}),
                         [](const ::testing::TestParamInfo<TRefusal>& i) { return std::string(i.param.Name); });

TEST(CmapMappings, RefusesMissingSubtableAndTheMappingAfterTheLimit) {
  TFTcmap cmap;
  EXPECT_FALSE(cmap.AddMapping(kUnicode, 0x41, 1));
  ASSERT_TRUE(cmap.AddSubtable(3, 1, 4, 0));
  // Codes 0 up to the limit fill the subtable, one below each.
  for (uint32_t c = 0; c < TFTcmap::MaxMappings16; ++c) ASSERT_TRUE(cmap.AddMapping(kUnicode, c, 1));
  EXPECT_FALSE(cmap.AddMapping(kUnicode, 0xFFFE, 1));
  EXPECT_TRUE(cmap.AddMapping(kUnicode, 0x10, 2));  // replacing is still allowed
  EXPECT_EQ(cmap.MappingCount(1), int(TFTcmap::MaxMappings16));
  // Format 12 has no such limit.
  ASSERT_TRUE(cmap.AddSubtable(3, 10, 12, 0));
  // 70000 is past the 16-bit limit, and format 12 still accepts every mapping.
  for (uint32_t c = 0; c < 70000; ++c) ASSERT_TRUE(cmap.AddMapping(CmapPairKey(3, 10), c, 1));
  EXPECT_EQ(cmap.MappingCount(2), 70000);
}

TEST(CmapMappings, FormatZeroBecomesFormatFourUnlessItHoldsAFullByteTable) {
  std::map<int, int> full;
  for (int c = 0; c < 256; ++c) full[c] = c;
  TFTcmap cmap = Loaded(CmapBytes({{3, 1, Format0(full)}}));
  // All 256 codes are held, so replacing one keeps format 0.
  ASSERT_TRUE(cmap.AddMapping(kUnicode, 0x41, 9));  // replacing keeps the format
  EXPECT_EQ(cmap.Subtable(1).Format, 0);
  // A code past 0xFF cannot be written as format 0, so the subtable turns into format 4.
  ASSERT_TRUE(cmap.AddMapping(kUnicode, 0x100, 9));
  EXPECT_EQ(cmap.Subtable(1).Format, 4);

  TFTcmap mac = Loaded(CmapBytes({{1, 0, Format0(full)}}));
  ASSERT_TRUE(mac.DeleteMapping(kMac, 0xFF));
  ASSERT_TRUE(mac.AddMapping(kMac, 0xFF, 3));  // back to 256 codes 0..255
  EXPECT_EQ(mac.Subtable(1).Format, 0);
  // Deleting leaves 255 codes, all still within 0..255, and the format stays 0.
  ASSERT_TRUE(mac.DeleteMapping(kMac, 0x10));
  EXPECT_EQ(mac.Subtable(1).Format, 0);
  // 255 mappings plus a code that format 0 cannot hold: 256 mappings, but format 4.
  ASSERT_TRUE(cmap.DeleteMapping(kUnicode, 0x100));
  ASSERT_TRUE(cmap.DeleteMapping(kUnicode, 0x20));
  ASSERT_TRUE(cmap.AddMapping(kUnicode, 0x300, 9));
  EXPECT_EQ(cmap.Subtable(1).Format, 4);
}

TEST(CmapMappings, FirstLastChar) {
  // With no subtable at all, the result is (0, 0).
  EXPECT_EQ(TFTcmap().FirstLastChar(), std::make_pair(uint16_t(0), uint16_t(0)));
  TFTcmap cmap = WithMappings(3, 1, 4, Mappings({{0x20, 1}, {0x7E, 2}}));
  EXPECT_EQ(cmap.FirstLastChar(), std::make_pair(uint16_t(0x20), uint16_t(0x7E)));
  ASSERT_TRUE(cmap.AddSubtable(3, 0, 4, 0));  // symbol is preferred, even when empty
  // An empty symbol subtable gives (0xFFFF, 0), a first code above its last.
  EXPECT_EQ(cmap.FirstLastChar(), std::make_pair(uint16_t(0xFFFF), uint16_t(0)));
  ASSERT_TRUE(cmap.AddMapping(kSymbol, 0xF020, 1));
  ASSERT_TRUE(cmap.AddMapping(kSymbol, 0xF0FF, 1));
  EXPECT_EQ(cmap.FirstLastChar(), std::make_pair(uint16_t(0xF020), uint16_t(0xF0FF)));
  TFTcmap wide = WithMappings(3, 1, 12, Mappings({{0x41, 1}, {0x1F600, 2}}));
  // Codes past the BMP are capped at 0xFFFF.
  EXPECT_EQ(wide.FirstLastChar(), std::make_pair(uint16_t(0x41), uint16_t(0xFFFF)));
}

TEST(CmapMappings, CodesOfGlyphUsesTheFirstSubtableOfThePlatform) {
  // Glyph 5 has three codes in (3,1). The 0x1F600 code added to (3,10) is left out, since (3,1)
  // comes first among platform 3.
  TFTcmap cmap = WithMappings(3, 1, 4, Mappings({{0x41, 5}, {0x61, 5}, {0x2022, 5}, {0x42, 6}}));
  ASSERT_TRUE(cmap.AddSubtable(3, 10, 12, 0));
  ASSERT_TRUE(cmap.AddMapping(CmapPairKey(3, 10), 0x1F600, 5));
  ASSERT_TRUE(cmap.AddSubtable(1, 0, 0, 0));
  EXPECT_EQ(cmap.CodesOfGlyph(5, 3, true), "41-61-2022");
  // The same codes in decimal: 65, 97 and 8226.
  EXPECT_EQ(cmap.CodesOfGlyph(5, 3, false), "65-97-8226");
  EXPECT_EQ(cmap.CodesOfGlyph(7, 3, false), "");
  // The platform 1 subtable is empty, and platform 0 has no subtable.
  EXPECT_EQ(cmap.CodesOfGlyph(5, 1, false), "");
  EXPECT_EQ(cmap.CodesOfGlyph(5, 0, false), "");
  EXPECT_TRUE(cmap.IsGlyphMapped(6));
  EXPECT_FALSE(cmap.IsGlyphMapped(7));
}

// ---------------------------------------------------------------- whole-font maintenance

TEST(CmapMaintenance, GlyphDeletedAndInsertedRenumberEverySubtable) {
  TFTcmap cmap = WithMappings(3, 1, 4, Mappings({{0x41, 3}, {0x42, 4}, {0x43, 5}, {0x44, 4}, {0x45, 0}}));
  ASSERT_TRUE(cmap.AddSubtable(1, 0, 0, 0));
  ASSERT_TRUE(cmap.AddMapping(kMac, 0x41, 4));
  ASSERT_TRUE(cmap.AddMapping(kMac, 0x42, 200));
  // Glyph 5 means index 4: 0x42 and 0x44 in (3,1) and 0x41 in the Macintosh subtable go. Glyphs
  // above 4 move down, so 5 becomes 4 and 200 becomes 199.
  EXPECT_EQ(cmap.GlyphDeleted(5), 3);  // glyph index 4
  EXPECT_EQ(cmap.Subtable(2).Mappings, Mappings({{0x41, 3}, {0x43, 4}, {0x45, 0}}));
  EXPECT_EQ(cmap.Subtable(1).Mappings, Mappings({{0x42, 199}}));
  // A glyph past every mapping removes nothing.
  EXPECT_EQ(cmap.GlyphDeleted(1000), 0);
  cmap.GlyphInserted(4);  // a new glyph index 3: 3 and above move up
  EXPECT_EQ(cmap.Subtable(2).Mappings, Mappings({{0x41, 4}, {0x43, 5}, {0x45, 0}}));
  EXPECT_EQ(cmap.Subtable(1).Mappings, Mappings({{0x42, 200}}));
  cmap.GlyphInserted(1);
  // Inserting at index 0 moves every glyph up, glyph 0 included.
  EXPECT_EQ(cmap.Subtable(2).Mappings, Mappings({{0x41, 5}, {0x43, 6}, {0x45, 1}}));
  EXPECT_THROW(cmap.GlyphDeleted(0), ERangeError);
  ASSERT_TRUE(cmap.AddMapping(kUnicode, 0x50, 0xFFFF));
  // Glyph 0xFFFF cannot move up, so the insertion is refused as a whole.
  EXPECT_THROW(cmap.GlyphInserted(1), ERangeError);
  EXPECT_EQ(cmap.Subtable(2).Mappings.front().Glyph, 5);  // nothing moved
}

TEST(CmapMaintenance, FixMappingsRemovesMappingsToMissingGlyphs) {
  TFTcmap cmap = WithMappings(3, 1, 4, Mappings({{0x41, 9}, {0x42, 10}, {0x43, 11}, {0x44, 2}}));
  ASSERT_TRUE(cmap.AddSubtable(0, 3, 4, 0));
  ASSERT_TRUE(cmap.AddMapping(CmapPairKey(0, 3), 0x41, 10));
  // Glyphs 10 and 11 in (3,1) and glyph 10 in (0,3) are at or above 10.
  EXPECT_EQ(cmap.FixMappings(10), 3);
  EXPECT_EQ(cmap.Subtable(2).Mappings, Mappings({{0x41, 9}, {0x44, 2}}));
  EXPECT_EQ(cmap.MappingCount(1), 0);
  EXPECT_EQ(cmap.FixMappings(10), 0);
}

struct TShiftCase {
  const char* Name;
  uint32_t Pair;
  uint16_t Format;
  std::vector<TCmapMapping> In;
  int32_t Delta;
  bool Ok;
  std::vector<TCmapMapping> Out;
};

class CmapShiftCodes : public ::testing::TestWithParam<TShiftCase> {};

TEST_P(CmapShiftCodes, ShiftsTheSymbolOrUnicodeSubtable) {
  const TShiftCase& c = GetParam();
  // The subtable under test is built through the operations in the case's format, next to a
  // Macintosh subtable that must be left alone.
  TFTcmap cmap = WithMappings(CmapPairPlatform(c.Pair), CmapPairEncoding(c.Pair), c.Format, c.In);
  ASSERT_TRUE(cmap.AddSubtable(1, 0, 0, 0));
  ASSERT_TRUE(cmap.AddMapping(kMac, 0x41, 3));
  EXPECT_EQ(cmap.ShiftCodes(c.Delta), c.Ok);
  EXPECT_EQ(cmap.Subtable(cmap.FindSubtable(c.Pair)).Mappings, c.Out);
  EXPECT_EQ(cmap.Subtable(1).Mappings, Mappings({{0x41, 3}}));  // other subtables stay
}

// Codes may not go below 0, and in format 4 may not reach 0xFFFF (0xFEFF + 0x100). Format 12 may
// go past the BMP. A refusal leaves the codes as they were.
INSTANTIATE_TEST_SUITE_P(
    Cases, CmapShiftCodes,
    ::testing::Values(
        TShiftCase{"SymbolDown", kSymbol, 4, Mappings({{0xF020, 3}, {0xF0FF, 4}}), -256, true,
                   Mappings({{0xEF20, 3}, {0xEFFF, 4}})},
        TShiftCase{"UnicodeUp", kUnicode, 4, Mappings({{0x20, 3}}), 0x100, true, Mappings({{0x120, 3}})},
        TShiftCase{"BelowZeroRefused", kUnicode, 4, Mappings({{0x20, 3}, {0x300, 4}}), -256, false,
                   Mappings({{0x20, 3}, {0x300, 4}})},
        TShiftCase{"OntoClosingCodeRefused", kUnicode, 4, Mappings({{0xFEFF, 3}}), 0x100, false,
                   Mappings({{0xFEFF, 3}})},
        TShiftCase{"WideSubtableGoesPastBmp", kUnicode, 12, Mappings({{0xFFF0, 3}}), 0x100, true,
                   Mappings({{0x100F0, 3}})}),
    [](const ::testing::TestParamInfo<TShiftCase>& i) { return std::string(i.param.Name); });

TEST(CmapMaintenance, ShiftCodesWithoutMicrosoftSubtableChangesNothing) {
  TFTcmap cmap = WithMappings(1, 0, 0, Mappings({{0x41, 3}}));
  // With no platform 3 subtable to shift, the call succeeds and changes nothing.
  EXPECT_TRUE(cmap.ShiftCodes(-256));
  EXPECT_EQ(cmap.Subtable(1).Mappings, Mappings({{0x41, 3}}));
}

// ---------------------------------------------------------------- real fonts against fontTools

namespace {

// fontTools' view of each cmap subtable: "platform encoding format" -> code:glyph pairs.
// Mappings to glyph 0 are left out: fontTools does not report them.
using TSubtableView = std::map<std::string, std::map<uint32_t, uint32_t>>;

// Keys have the same "platform encoding format" form that the parsed fontTools lines use. Mappings
// to glyph 0 are left out, as in fontTools' output.
TSubtableView OurView(const TFTcmap& cmap) {
  TSubtableView v;
  for (const TCmapSubtable& s : cmap.Subtables()) {
    if (s.IsRaw()) continue;  // held as bytes: compared byte for byte instead
    auto& m = v[std::to_string(s.PlatformID) + " " + std::to_string(s.EncodingID) + " " + std::to_string(s.Format)];
    for (const TCmapMapping& x : s.Mappings)
      if (x.Glyph != 0) m[x.Code] = x.Glyph;
  }
  return v;
}

}  // namespace

TEST(CmapRealFonts, MatchFontToolsBeforeAndAfterWriting) {
  std::vector<std::string> fonts;
  for (const char* f : {"DejaVuSans.ttf", "Vera.ttf", "FreeSerif.ttf", "LiberationSans-Regular.ttf",
                        "DroidSansFallbackFull.ttf", "gulim.ttf", "BabelStoneHan.ttf", "HanaMinA.ttf"}) {
    std::string p = cvltest::SystemFont(f);
    if (p.empty()) {
      std::cout << "[ skipped ] " << f << " is not installed (fonts-hanazono and the other font packages)\n";
      continue;
    }
    fonts.push_back(p);
  }
  // GTEST_FAIL returns from the test, so no empty run passes.
  if (fonts.empty()) GTEST_FAIL() << "no real fonts installed (fonts-dejavu-core)";
  std::string dir = cvltest::TempDir("cmapreal");
  std::vector<TFTcmap> ours(fonts.size());
  std::string list;
  for (size_t i = 0; i < fonts.size(); ++i) {
    // Each installed font's cmap is loaded, written to the temporary directory, and listed for the
    // script.
    TBytes raw = cvltest::ReadSfntTable(fonts[i], "cmap");
    ASSERT_TRUE(ours[i].Load(raw)) << fonts[i];
    std::string out = dir + "/" + std::to_string(i) + ".cmap";
    cvltest::WriteFileBytes(out, ours[i].Serialize());
    list += "('" + fonts[i] + "', '" + out + "'),";
  }
  std::string script = R"PY(
import sys
from fontTools.ttLib import TTFont, newTable
def dump(tag, i, tables, font):
    ids = {n: k for k, n in enumerate(font.getGlyphOrder())}
    for t in tables:
        if t.format not in (0, 4, 12):
            print("DROP", i, t.platformID, t.platEncID, t.format); continue
        items = " ".join("%d:%d" % (c, ids[n] if n in ids else font.getGlyphID(n)) for c, n in sorted(t.cmap.items()))
        print(tag, i, t.platformID, t.platEncID, t.format, "|", items)
for i, (path, ours) in enumerate([)PY" + list + R"PY(]):
    font = TTFont(path, lazy=True)
    dump("ORIG", i, font["cmap"].tables, font)
    mine = newTable("cmap")
    mine.decompile(open(ours, "rb").read(), font)
    dump("MINE", i, mine.tables, font)
)PY";
  std::string output;
  ASSERT_EQ(cvltest::RunPython(script, &output), 0) << output;
  std::vector<TSubtableView> orig(fonts.size()), mine(fonts.size());
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string tag, p, e, f, bar;
    size_t i;
    ls >> tag >> i;
    // DROP lines and any other script output are skipped here.
    if (tag != "ORIG" && tag != "MINE") continue;
    ls >> p >> e >> f >> bar;
    // Indexing by the font number and the subtable key creates the entry on first use.
    auto& m = (tag == "ORIG" ? orig : mine)[i][p + " " + e + " " + f];
    std::string item;
    while (ls >> item) {
      size_t colon = item.find(':');
      m[std::stoul(item.substr(0, colon))] = std::stoul(item.substr(colon + 1));
    }
  }
  for (size_t i = 0; i < fonts.size(); ++i) {
    SCOPED_TRACE(fonts[i]);
    TSubtableView v = OurView(ours[i]);
    EXPECT_FALSE(orig[i].empty());
    // Our readable subtables must match, one for one, the fontTools subtables of formats 0, 4 and
    // 12.
    EXPECT_EQ(v.size(), orig[i].size());
    for (auto& [key, m] : orig[i]) {
      ASSERT_TRUE(v.count(key)) << key;
      EXPECT_TRUE(v[key] == m) << key << ": " << v[key].size() << " mappings here, " << m.size() << " in fontTools";
    }
    // What fontTools reads from our bytes is what we hold.
    EXPECT_TRUE(mine[i] == v) << "written table differs";
    // Loading what we wrote gives the same model.
    TFTcmap again;
    ASSERT_TRUE(again.Load(cvltest::ReadFileBytes(dir + "/" + std::to_string(i) + ".cmap")));
    ASSERT_EQ(again.SubtableCount(), ours[i].SubtableCount());
    // Positions are 1-based, matching Subtable's numbering.
    for (int k = 1; k <= again.SubtableCount(); ++k) EXPECT_EQ(again.Subtable(k).Mappings, ours[i].Subtable(k).Mappings);
  }
}

TEST(CmapRealFonts, DejaVuSansFormat12CarriesCharactersBeyondTheBmp) {
  std::string path = cvltest::SystemFont("DejaVuSans.ttf");
  if (path.empty()) GTEST_FAIL() << "fonts-dejavu-core is not installed";
  TFTcmap cmap;
  ASSERT_TRUE(cmap.Load(cvltest::ReadSfntTable(path, "cmap")));
  // Pair (3,10) must exist and be format 12 with at least one code past 0xFFFF.
  int wide = cmap.FindSubtable(3, 10);
  ASSERT_GT(wide, 0);
  EXPECT_EQ(cmap.Subtable(wide).Format, 12);
  EXPECT_GT(cmap.Subtable(wide).Mappings.back().Code, 0xFFFFu);
  // Its Macintosh subtable is format 6, held as bytes.
  ASSERT_GT(cmap.FindSubtable(1, 0), 0);
  EXPECT_EQ(cmap.Subtable(cmap.FindSubtable(1, 0)).Format, 6);
  EXPECT_TRUE(cmap.Subtable(cmap.FindSubtable(1, 0)).IsRaw());
  // Deleting a glyph reaches the format 12 subtable as well.
  uint16_t g = cmap.Subtable(wide).Mappings.back().Glyph;
  int toG = 0, wideBefore = cmap.MappingCount(wide), wideToG = 0;
  for (const TCmapSubtable& s : cmap.Subtables())
    for (const TCmapMapping& m : s.Mappings) {
      toG += m.Glyph == g;
      // The wide subtable is recognised by its address while walking all subtables.
      if (&s == &cmap.Subtable(wide)) wideToG += m.Glyph == g;
    }
  // GlyphDeleted takes a 1-based number, and its result counts removals across every subtable.
  EXPECT_EQ(cmap.GlyphDeleted(g + 1), toG);
  EXPECT_EQ(cmap.MappingCount(wide), wideBefore - wideToG);
}
