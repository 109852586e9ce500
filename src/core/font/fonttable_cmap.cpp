/*
 * Reads and writes a font's cmap table, which maps character codes to glyph indices. Load parses
 * the encoding records and their format 0, 4 and 12 subtables into per-subtable mapping lists,
 * sorted by code with each code once; other formats are dropped. Serialize rebuilds the bytes,
 * picking a format for each subtable and packing its mappings into segments or groups. The editing
 * methods keep FSubtables ordered by platform then encoding, and keep each mapping list sorted,
 * because the binary searches and SortedPlace depend on both orders. Subtable and mapping
 * positions exposed to callers are 1-based.
 */
#include "font/fonttable_cmap.h"

#include <algorithm>
#include <cstdio>

#include "base/numeric.h"

namespace cvl {

namespace {

// Lexicographic order on (platform, encoding): (1,0) sorts before (3,0), and (3,0) before (3,1).
bool PairLess(uint16_t p1, uint16_t e1, uint16_t p2, uint16_t e2) {
  return p1 < p2 || (p1 == p2 && e1 < e2);
}

bool CodeLess(const TCmapMapping& m, uint32_t code) { return m.Code < code; }

// Binary search, so the list must be sorted by Code; returns list.end() when the code is absent.
std::vector<TCmapMapping>::const_iterator FindCode(const std::vector<TCmapMapping>& list, uint32_t code) {
  auto it = std::lower_bound(list.begin(), list.end(), code, CodeLess);
  return (it != list.end() && it->Code == code) ? it : list.end();
}

// Format 12 takes the 32-bit code limit; formats 0 and 4 share the 16-bit limit.
uint32_t MaxCodeOf(const TCmapSubtable& sub) {
  return sub.Format == 12 ? TFTcmap::MaxCode32 : TFTcmap::MaxCode16;
}

// Format 0 holds one glyph byte per code 0..255.
bool FitsFormat0(const std::vector<TCmapMapping>& mappings) {
  // An empty list fits.
  for (const TCmapMapping& m : mappings)
    if (m.Code > 255 || m.Glyph > 255) return false;
  return true;
}

// ---- reading ----

// Every code from start to end not yet covered by an earlier segment or group is mapped;
// codes already covered keep their first mapping. nextFree is the lowest code not yet
// covered, which keeps the list sorted and bounds the work by the code range whatever the
// file says.
template <typename GlyphOf>
void AppendRange(std::vector<TCmapMapping>& out, uint32_t& nextFree, uint32_t start, uint32_t end,
                 uint32_t maxCode, GlyphOf glyphOf) {
  // Example: with nextFree 10, a segment 5..12 maps only 10..12 and leaves nextFree at 13; a
  // segment 3..8 then returns without change.
  if (end > maxCode) end = maxCode;
  if (start < nextFree) start = nextFree;
  if (start > end) return;
  for (uint32_t c = start; c <= end; ++c) {
    // A negative result leaves the code unmapped, but nextFree still moves past it, so no later
    // segment can map it.
    int64_t g = glyphOf(c);
    if (g >= 0) out.push_back({c, uint16_t(g)});
  }
  nextFree = end + 1;
}

void ReadFormat0(TByteSpan t, size_t at, TCmapSubtable& sub) {
  // Header words are format, length and language; the glyph bytes start at +6. A length of 106
  // gives codes 0..99, and any length above 262 is capped at 256 codes. Every byte becomes a
  // mapping, including those for glyph 0.
  uint16_t length = GetU16(t, at + 2);
  sub.Language = GetU16(t, at + 4);
  // Guards the subtraction below from wrapping.
  if (length < 6) throw ETruncated("cmap format 0 subtable shorter than its header");
  size_t count = std::min<size_t>(length - 6, 256);
  TByteReader r(t, at + 6);
  TByteSpan glyphs = r.Bytes(count);
  sub.Mappings.reserve(count);
  for (size_t c = 0; c < count; ++c) sub.Mappings.push_back({uint32_t(c), glyphs[c]});
}

void ReadFormat4(TByteSpan t, size_t at, TCmapSubtable& sub) {
  // The length word is not trusted as a bound (large subtables in real fonts wrap it);
  // every read is bounded by the table itself.
  sub.Language = GetU16(t, at + 4);
  // After segCountX2 come three 16-bit search fields, so endCode starts at +14, and startCode
  // follows it after a 2-byte pad. Example: segCount 3 puts the arrays at +14, +22, +28 and +34.
  uint16_t segCountX2 = GetU16(t, at + 6);
  if (segCountX2 == 0 || segCountX2 % 2 != 0) throw ETruncated("cmap format 4 with a bad segment count");
  size_t segCount = segCountX2 / 2;
  size_t endAt = at + 14;
  size_t startAt = endAt + 2 * segCount + 2;
  size_t deltaAt = startAt + 2 * segCount;
  size_t rangeAt = deltaAt + 2 * segCount;
  GetU16(t, rangeAt + 2 * segCount - 2);  // all four arrays lie inside the table
  uint32_t nextFree = 0;
  // The last segment is the closing 0xFFFF segment and maps nothing.
  for (size_t i = 0; i + 1 < segCount; ++i) {
    uint16_t endCode = GetU16(t, endAt + 2 * i);
    uint16_t startCode = GetU16(t, startAt + 2 * i);
    uint16_t idDelta = GetU16(t, deltaAt + 2 * i);
    size_t rangePos = rangeAt + 2 * i;
    uint16_t idRangeOffset = GetU16(t, rangePos);
    // The glyph is the code plus idDelta modulo 65536; code 0x41 with idDelta 0xFFE3 gives glyph
    // 0x24.
    if (idRangeOffset == 0) {
      AppendRange(sub.Mappings, nextFree, startCode, endCode, TFTcmap::MaxCode16,
                  [&](uint32_t c) { return int64_t(uint16_t(c + idDelta)); });
    } else {
      // idRangeOffset is a byte offset from its own word to the glyph entry of startCode. A stored
      // 0 stays glyph 0 and is kept as a mapping to glyph 0; any other entry gets idDelta added.
      AppendRange(sub.Mappings, nextFree, startCode, endCode, TFTcmap::MaxCode16, [&](uint32_t c) {
        uint16_t g = GetU16(t, rangePos + idRangeOffset + 2 * size_t(c - startCode));
        return int64_t(g == 0 ? 0 : uint16_t(g + idDelta));
      });
    }
  }
}

void ReadFormat12(TByteSpan t, size_t at, TCmapSubtable& sub) {
  // Header: 16-bit format and reserved words, then 32-bit length, language and group count; the
  // 12-byte groups start at +16.
  uint32_t length = GetU32(t, at + 4);
  sub.Language = GetU32(t, at + 8);
  uint32_t numGroups = GetU32(t, at + 12);
  // The checks divide instead of multiplying, so numGroups * 12 cannot overflow. Example: a length
  // of 40 allows at most 2 groups.
  if (length < 16 || (length - 16) / 12 < numGroups || (t.size() - at - 16) / 12 < numGroups)
    throw ETruncated("cmap format 12 group count past the end of the table");
  uint32_t nextFree = 0;
  size_t pos = at + 16;
  for (uint32_t i = 0; i < numGroups; ++i, pos += 12) {
    uint32_t startCode = GetU32(t, pos);
    uint32_t endCode = GetU32(t, pos + 4);
    uint32_t startGlyph = GetU32(t, pos + 8);
    // Glyph indices past 65535 cannot exist in a TrueType font: those codes map nothing.
    AppendRange(sub.Mappings, nextFree, startCode, endCode, TFTcmap::MaxCode32, [&](uint32_t c) {
      // Example: startGlyph 65530 over codes 0x100..0x10F maps 0x100..0x105 to 65530..65535; the
      // rest map nothing.
      uint64_t g = uint64_t(startGlyph) + (c - startCode);
      return g > 0xFFFF ? int64_t(-1) : int64_t(g);
    });
  }
}

// ---- writing ----

struct TSegment {
  // A planned format 4 segment over Count mappings from index First, whose codes are consecutive.
  uint32_t First;  // index of its first mapping
  uint32_t Count;
  // True: the glyphs go into the glyph array through idRangeOffset. False: a single idDelta covers
  // the run.
  bool Array;
};

// Length of the run from s in which codes and glyphs both go up by one.
size_t DeltaRun(const std::vector<TCmapMapping>& m, size_t s) {
  // Always at least 1. The glyph step wraps 65535 to 0 through uint16_t, matching idDelta
  // arithmetic. Codes 10,11,12 with glyphs 5,6,9 give a run of 2.
  size_t e = s + 1;
  while (e < m.size() && m[e].Code == m[e - 1].Code + 1 && m[e].Glyph == uint16_t(m[e - 1].Glyph + 1)) ++e;
  return e - s;
}

std::vector<TSegment> CutSegments(const std::vector<TCmapMapping>& m) {
  std::vector<TSegment> segs;
  size_t s = 0;
  while (s < m.size()) {
    size_t run = DeltaRun(m, s);
    size_t next = s + run;
    // A delta segment costs 8 bytes in the four segment arrays whatever its length, while an array
    // entry costs 2 bytes per code.
    if (run >= 4) {
      segs.push_back({uint32_t(s), uint32_t(run), false});
    } else if (next < m.size() && m[next].Code == m[next - 1].Code + 1) {
      // An array segment over the consecutive codes from s, ending before the first run of
      // nine or more consecutive glyphs, which becomes a delta segment of its own. (A run of
      // nine after the first one implies an array run of ten codes or more.)
      size_t e = next;
      // Whole delta runs shorter than nine are absorbed. Example: codes 1..3 with glyphs 7,3,9
      // followed by codes 4..13 with glyphs 20..29 give an array segment 1..3 and a delta segment
      // 4..13.
      while (e < m.size() && m[e].Code == m[e - 1].Code + 1) {
        size_t r = DeltaRun(m, e);
        if (r >= 9) break;
        e += r;
      }
      segs.push_back({uint32_t(s), uint32_t(e - s), true});
      next = e;
    } else {
      // A short run followed by a gap in codes, or by the end of the list, becomes its own small
      // delta segment.
      segs.push_back({uint32_t(s), uint32_t(run), false});
    }
    s = next;
  }
  return segs;
}

// Fixed size: 6 header bytes plus 256 glyph bytes. The caller checks FitsFormat0 first, so every
// Code indexes inside glyphs; codes with no mapping are written as glyph 0.
void WriteFormat0(TByteWriter& w, const TCmapSubtable& sub) {
  w.U16(0);
  w.U16(262);
  w.U16(Checked<uint16_t>(sub.Language));
  uint8_t glyphs[256] = {};
  for (const TCmapMapping& m : sub.Mappings) glyphs[m.Code] = uint8_t(m.Glyph);
  w.Bytes(TByteSpan(glyphs, 256));
}

void WriteFormat4(TByteWriter& w, const TCmapSubtable& sub) {
  const std::vector<TCmapMapping>& m = sub.Mappings;
  // The list is sorted, so only the last code needs checking.
  if (!m.empty() && m.back().Code > TFTcmap::MaxCode16)
    throw ERangeError("cmap format 4 subtable with a code above 0xFFFE");
  std::vector<TSegment> segs = CutSegments(m);
  size_t segCount = segs.size() + 1;  // plus the closing segment
  size_t arrayEntries = 0;
  for (const TSegment& sg : segs)
    if (sg.Array) arrayEntries += sg.Count;
  uint16_t segCountX2 = Checked<uint16_t>(2 * segCount);
  // The header and pad take 16 bytes, each segment takes 8 across the four arrays, and each array
  // entry takes 2. Example: 3 cut segments plus 5 array entries give segCount 4 and length 58.
  uint16_t length = Checked<uint16_t>(16 + 8 * segCount + 2 * arrayEntries);
  uint16_t power = 1, selector = 0;
  // power ends as the largest power of two not above segCount. Example: segCount 5 gives
  // searchRange 8, entrySelector 2 and rangeShift 2.
  while (2u * power <= segCount) { power *= 2; ++selector; }
  w.U16(4);
  w.U16(length);
  w.U16(Checked<uint16_t>(sub.Language));
  w.U16(segCountX2);
  w.U16(uint16_t(2 * power));
  w.U16(selector);
  w.U16(uint16_t(segCountX2 - 2 * power));
  for (const TSegment& sg : segs) w.U16(uint16_t(m[sg.First + sg.Count - 1].Code));
  w.U16(0xFFFF);
  w.U16(0);  // reservedPad
  for (const TSegment& sg : segs) w.U16(uint16_t(m[sg.First].Code));
  w.U16(0xFFFF);
  for (const TSegment& sg : segs)
    w.U16(sg.Array ? 0 : uint16_t(m[sg.First].Glyph - m[sg.First].Code));
  // The closing segment's delta of 1 maps code 0xFFFF to glyph 0.
  w.U16(1);
  size_t before = 0;
  for (size_t j = 0; j < segs.size(); ++j) {
    if (segs[j].Array) {
      // Bytes from this segment's word to its first glyph entry: the segCount - j words left in
      // the idRangeOffset array, plus the entries of earlier array segments. Example: segCount 4,
      // j 1 and 2 earlier entries give 10.
      w.U16(Checked<uint16_t>(2 * (segCount - j + before)));
      before += segs[j].Count;
    } else {
      w.U16(0);
    }
  }
  w.U16(0);
  for (const TSegment& sg : segs)
    if (sg.Array)
      for (uint32_t k = 0; k < sg.Count; ++k) w.U16(m[sg.First + k].Glyph);
}

void WriteFormat12(TByteWriter& w, const TCmapSubtable& sub) {
  const std::vector<TCmapMapping>& m = sub.Mappings;
  // Groups: runs of consecutive codes with consecutive glyphs.
  std::vector<size_t> starts;
  // Glyph steps here do not wrap, unlike DeltaRun, because m[i - 1].Glyph + 1 is computed as int:
  // glyph 65535 followed by 0 starts a new group.
  for (size_t i = 0; i < m.size(); ++i)
    if (i == 0 || m[i].Code != m[i - 1].Code + 1 || m[i].Glyph != m[i - 1].Glyph + 1) starts.push_back(i);
  w.U16(12);
  w.U16(0);
  w.U32(Checked<uint32_t>(16 + 12 * uint64_t(starts.size())));
  w.U32(sub.Language);
  w.U32(uint32_t(starts.size()));
  for (size_t g = 0; g < starts.size(); ++g) {
    size_t first = starts[g];
    // The last mapping of a group sits just before the next group's start, or at the end of the
    // list.
    size_t last = (g + 1 < starts.size() ? starts[g + 1] : m.size()) - 1;
    w.U32(m[first].Code);
    w.U32(m[last].Code);
    w.U32(m[first].Glyph);
  }
}

}  // namespace

// The subtables are parsed into a local list, and Version and FSubtables change only after every
// record is read. A caught ERangeError or bad_alloc therefore returns false and leaves the earlier
// contents in place.
bool TFTcmap::Load(TByteSpan table) {
  try {
    std::vector<TCmapSubtable> subs;
    uint16_t version = GetU16(table, 0);
    uint16_t count = GetU16(table, 2);
    for (uint16_t i = 0; i < count; ++i) {
      // Each 8-byte encoding record holds platform, encoding and a 32-bit offset from the table
      // start. Subtables keep the file's record order, and records that share an offset are each
      // read into a separate subtable.
      size_t rec = 4 + 8 * size_t(i);
      TCmapSubtable sub;
      sub.PlatformID = GetU16(table, rec);
      sub.EncodingID = GetU16(table, rec + 2);
      uint32_t offset = GetU32(table, rec + 4);
      sub.Format = GetU16(table, offset);
      switch (sub.Format) {
        case 0: ReadFormat0(table, offset, sub); break;
        case 4: ReadFormat4(table, offset, sub); break;
        case 12: ReadFormat12(table, offset, sub); break;
        default: continue;  // other formats are dropped with their encoding record
      }
      subs.push_back(std::move(sub));
    }
    Version = version;
    FSubtables = std::move(subs);
    return true;
  } catch (const ERangeError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

TBytes TFTcmap::Serialize() const {
  TByteWriter w;
  size_t total = 4 + 8 * FSubtables.size();
  for (const TCmapSubtable& sub : FSubtables) total += 16 + 4 * sub.Mappings.size();
  // Only a size estimate for the reservation; the writer still grows as needed.
  w.Reserve(total);
  w.U16(Version);
  w.U16(Checked<uint16_t>(FSubtables.size()));
  size_t records = w.Size();
  // The records are zero-filled first and patched as each subtable is written, because a
  // subtable's offset is known only when writing reaches it.
  w.Zeros(8 * FSubtables.size());
  for (size_t i = 0; i < FSubtables.size(); ++i) {
    const TCmapSubtable& sub = FSubtables[i];
    size_t at = records + 8 * i;
    w.PatchU16(at, sub.PlatformID);
    w.PatchU16(at + 2, sub.EncodingID);
    w.PatchU32(at + 4, Checked<uint32_t>(w.Size()));
    if (sub.Format == 12)
      WriteFormat12(w, sub);
    else if (sub.Format == 0 && FitsFormat0(sub.Mappings))
      WriteFormat0(w, sub);
    else  // format 4, and a format 0 subtable whose mappings no longer fit a byte per code
      WriteFormat4(w, sub);
  }
  return w.Take();
}

// ---- subtables ----

const TCmapSubtable& TFTcmap::Subtable(int position) const {
  // Positions run from 1 to SubtableCount().
  if (position < 1 || position > SubtableCount())
    throw ERangeError("cmap subtable position " + std::to_string(position) + " out of range");
  return FSubtables[position - 1];
}

// Returns a 1-based position, or 0 when no subtable has the pair.
int TFTcmap::FindSubtable(uint16_t platform, uint16_t encoding) const {
  for (size_t i = 0; i < FSubtables.size(); ++i)
    if (FSubtables[i].PlatformID == platform && FSubtables[i].EncodingID == encoding) return int(i) + 1;
  return 0;
}

// Subtracts one from FindSubtable's result; callers treat a negative result as no subtable.
int TFTcmap::PositionOfKey(uint32_t pairKey) const { return FindSubtable(pairKey) - 1; }

// The first subtable that sorts after the pair; a linear scan that relies on the list's order.
size_t TFTcmap::SortedPlace(uint16_t platform, uint16_t encoding) const {
  // Stops at the first subtable that sorts strictly after the pair, so an equal pair would be
  // passed over.
  size_t i = 0;
  while (i < FSubtables.size() &&
         !PairLess(platform, encoding, FSubtables[i].PlatformID, FSubtables[i].EncodingID))
    ++i;
  return i;
}

bool TFTcmap::AddSubtable(uint16_t platform, uint16_t encoding, uint16_t format, uint32_t language) {
  // Rejects a duplicate pair, a format other than 0, 4 or 12, a language wider than 16 bits
  // outside format 12, and a subtable count that would no longer fit the 16-bit record count. The
  // new subtable starts with no mappings.
  if (FindSubtable(platform, encoding) != 0) return false;
  if (format != 0 && format != 4 && format != 12) return false;
  if (format != 12 && language > 0xFFFF) return false;
  if (FSubtables.size() >= 0xFFFF) return false;
  TCmapSubtable sub;
  sub.PlatformID = platform;
  sub.EncodingID = encoding;
  sub.Format = format;
  sub.Language = language;
  FSubtables.insert(FSubtables.begin() + SortedPlace(platform, encoding), std::move(sub));
  return true;
}

void TFTcmap::DeleteSubtable(int position) {
  // Throws ERangeError before anything is erased.
  Subtable(position);  // range check
  FSubtables.erase(FSubtables.begin() + (position - 1));
}

bool TFTcmap::ChangeSubtableIds(uint32_t oldPair, uint32_t newPair) {
  int at = PositionOfKey(oldPair);
  if (at < 0) return false;
  // The same pair succeeds without change; a target pair that is already taken fails.
  if (oldPair == newPair) return true;
  if (PositionOfKey(newPair) >= 0) return false;
  TCmapSubtable sub = std::move(FSubtables[at]);
  FSubtables.erase(FSubtables.begin() + at);
  sub.PlatformID = CmapPairPlatform(newPair);
  sub.EncodingID = CmapPairEncoding(newPair);
  // The conversion depends only on the old pair, so (3,0) to (1,0) converts as well. Example: from
  // (3,0), code 0xF041 becomes 0x41.
  bool fromSymbol = oldPair == CmapPairKey(3, 0);
  bool fromUnicode = oldPair == CmapPairKey(3, 1);
  if (fromSymbol || fromUnicode) {
    // Converted mappings come first so that a stable sort keeps them ahead of an unconverted
    // mapping that lands on the same code.
    std::vector<TCmapMapping> converted, kept;
    for (const TCmapMapping& m : sub.Mappings) {
      if (fromSymbol && m.Code >= 0xF000 && m.Code <= 0xFFFF)
        converted.push_back({m.Code - 0xF000, m.Glyph});
      else if (fromUnicode && m.Code < 0x100)
        converted.push_back({m.Code + 0xF000, m.Glyph});
      else
        kept.push_back(m);
    }
    converted.insert(converted.end(), kept.begin(), kept.end());
    std::stable_sort(converted.begin(), converted.end(),
                     [](const TCmapMapping& a, const TCmapMapping& b) { return a.Code < b.Code; });
    // unique keeps the first of equal codes, which after the stable sort is the converted one:
    // 0xF041→5 and 0x41→9 leave 0x41→5.
    converted.erase(std::unique(converted.begin(), converted.end(),
                                [](const TCmapMapping& a, const TCmapMapping& b) { return a.Code == b.Code; }),
                    converted.end());
    sub.Mappings = std::move(converted);
  }
  // The subtable was erased, so it is reinserted at the place its new pair sorts to.
  size_t place = SortedPlace(sub.PlatformID, sub.EncodingID);
  FSubtables.insert(FSubtables.begin() + place, std::move(sub));
  return true;
}

// ---- mappings ----

int TFTcmap::MappingCount(int subtablePosition) const {
  return int(Subtable(subtablePosition).Mappings.size());
}

// mappingPosition runs from 1 to MappingCount.
TCmapMapping TFTcmap::Mapping(int subtablePosition, int mappingPosition) const {
  const TCmapSubtable& sub = Subtable(subtablePosition);
  if (mappingPosition < 1 || size_t(mappingPosition) > sub.Mappings.size())
    throw ERangeError("cmap mapping position " + std::to_string(mappingPosition) + " out of range");
  return sub.Mappings[mappingPosition - 1];
}

// Returns a 1-based position, or -1 when the subtable or the code is missing.
int TFTcmap::MappingPosition(uint32_t pairKey, uint32_t code) const {
  int at = PositionOfKey(pairKey);
  if (at < 0) return -1;
  const std::vector<TCmapMapping>& list = FSubtables[at].Mappings;
  auto it = FindCode(list, code);
  return it == list.end() ? -1 : int(it - list.begin()) + 1;
}

bool TFTcmap::AddMapping(uint32_t pairKey, uint32_t code, uint16_t glyph) {
  int at = PositionOfKey(pairKey);
  if (at < 0) return false;
  TCmapSubtable& sub = FSubtables[at];
  // Platform 1 subtables take only byte-sized codes and glyphs.
  if (sub.PlatformID == 1 && (code > 255 || glyph > 255)) return false;
  if (code > MaxCodeOf(sub)) return false;
  auto it = std::lower_bound(sub.Mappings.begin(), sub.Mappings.end(), code, CodeLess);
  // Replacing the glyph of an existing code skips the count limit and leaves the format as it is.
  if (it != sub.Mappings.end() && it->Code == code) {
    it->Glyph = glyph;
    return true;
  }
  if (sub.Format != 12 && sub.Mappings.size() >= MaxMappings16) return false;
  sub.Mappings.insert(it, {code, glyph});
  // After an insertion, a non-12 subtable becomes format 4 unless it now holds exactly 256
  // byte-sized mappings, that is, every code 0..255.
  if (sub.Format != 12 && !(sub.Mappings.size() == 256 && FitsFormat0(sub.Mappings))) sub.Format = 4;
  return true;
}

bool TFTcmap::DeleteMapping(uint32_t pairKey, uint32_t code) {
  int at = PositionOfKey(pairKey);
  if (at < 0) return false;
  std::vector<TCmapMapping>& list = FSubtables[at].Mappings;
  auto it = std::lower_bound(list.begin(), list.end(), code, CodeLess);
  if (it == list.end() || it->Code != code) return false;
  list.erase(it);
  return true;
}

// Prefers (3,0) over (3,1). Returns (0,0) when neither exists and (0xFFFF,0) when the chosen list
// is empty; codes are clamped, so 0x1F600 reports as 0xFFFF.
std::pair<uint16_t, uint16_t> TFTcmap::FirstLastChar() const {
  int at = PositionOfKey(CmapPairKey(3, 0));
  if (at < 0) at = PositionOfKey(CmapPairKey(3, 1));
  if (at < 0) return {0, 0};
  const std::vector<TCmapMapping>& list = FSubtables[at].Mappings;
  if (list.empty()) return {0xFFFF, 0};
  return {uint16_t(std::min<uint32_t>(list.front().Code, 0xFFFF)),
          uint16_t(std::min<uint32_t>(list.back().Code, 0xFFFF))};
}

// Only the first subtable with the platform is searched. Codes are joined in code order with '-':
// glyph at codes 65 and 97 gives "41-61" or "65-97".
std::string TFTcmap::CodesOfGlyph(uint16_t glyph, uint16_t platform, bool hexadecimal) const {
  std::string text;
  for (const TCmapSubtable& sub : FSubtables) {
    if (sub.PlatformID != platform) continue;
    for (const TCmapMapping& m : sub.Mappings) {
      if (m.Glyph != glyph) continue;
      char buf[16];
      std::snprintf(buf, sizeof buf, hexadecimal ? "%x" : "%u", unsigned(m.Code));
      if (!text.empty()) text += '-';
      text += buf;
    }
    break;
  }
  return text;
}

// Searches every subtable, whatever its platform.
bool TFTcmap::IsGlyphMapped(uint16_t glyph) const {
  for (const TCmapSubtable& sub : FSubtables)
    for (const TCmapMapping& m : sub.Mappings)
      if (m.Glyph == glyph) return true;
  return false;
}

// ---- whole-font maintenance ----

void TFTcmap::GlyphInserted(int n) {
  // n is a 1-based glyph number, so g is the new glyph's index. Every mapping at g or above moves
  // up by one, so n 5 raises indices 4 and up.
  int64_t g = int64_t(n) - 1;
  if (g < 0) throw ERangeError("glyph number " + std::to_string(n) + " out of range");
  // All mappings are checked before any change, so a throw leaves the table unchanged.
  for (const TCmapSubtable& sub : FSubtables)
    for (const TCmapMapping& m : sub.Mappings)
      if (m.Glyph == 0xFFFF) throw ERangeError("glyph index 65535 cannot move up");
  for (TCmapSubtable& sub : FSubtables)
    for (TCmapMapping& m : sub.Mappings)
      if (m.Glyph >= g) ++m.Glyph;
}

// Removes the mappings to g and shifts higher indices down by one; returns how many mappings were
// removed across all subtables.
int TFTcmap::GlyphDeleted(int n) {
  int64_t g = int64_t(n) - 1;
  if (g < 0) throw ERangeError("glyph number " + std::to_string(n) + " out of range");
  int removed = 0;
  for (TCmapSubtable& sub : FSubtables) {
    auto keep = std::remove_if(sub.Mappings.begin(), sub.Mappings.end(),
                               [g](const TCmapMapping& m) { return m.Glyph == g; });
    removed += int(sub.Mappings.end() - keep);
    sub.Mappings.erase(keep, sub.Mappings.end());
    for (TCmapMapping& m : sub.Mappings)
      if (m.Glyph > g) --m.Glyph;
  }
  return removed;
}

// Drops mappings whose glyph is numGlyphs or above; a numGlyphs of 0 or less removes all of them.
int TFTcmap::FixMappings(int numGlyphs) {
  int removed = 0;
  for (TCmapSubtable& sub : FSubtables) {
    auto keep = std::remove_if(sub.Mappings.begin(), sub.Mappings.end(),
                               [numGlyphs](const TCmapMapping& m) { return int(m.Glyph) >= numGlyphs; });
    removed += int(sub.Mappings.end() - keep);
    sub.Mappings.erase(keep, sub.Mappings.end());
  }
  return removed;
}

// Shifts the codes of (3,0), or of (3,1) if (3,0) is missing. Example: 0x20..0x7E with delta
// 0xF000 becomes 0xF020..0xF07E. When either end would leave the range, nothing changes and the
// result is false.
bool TFTcmap::ShiftCodes(int32_t delta) {
  int at = PositionOfKey(CmapPairKey(3, 0));
  if (at < 0) at = PositionOfKey(CmapPairKey(3, 1));
  if (at < 0) return true;
  TCmapSubtable& sub = FSubtables[at];
  if (sub.Mappings.empty()) return true;
  // Codes move together, so order and uniqueness hold; only the ends can leave the range.
  int64_t low = int64_t(sub.Mappings.front().Code) + delta;
  int64_t high = int64_t(sub.Mappings.back().Code) + delta;
  if (low < 0 || high > int64_t(MaxCodeOf(sub))) return false;
  for (TCmapMapping& m : sub.Mappings) m.Code = uint32_t(int64_t(m.Code) + delta);
  return true;
}

}  // namespace cvl
