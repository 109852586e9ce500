/*
 * Reads, edits and writes the cmap table. Decode turns each encoding record into a TCmapSubtable:
 * formats 0, 4 and 12 become one mapping list sorted by code with one glyph per code, and any
 * other format is held as its own bytes, with formats 6 and 14 checked as readable so that glyph
 * renumbering can rewrite them later. The editing methods keep the subtables sorted by platform
 * and then encoding, with each pair at most once, and address them by 1-based position or by pair
 * key. Mapping lists and held bytes can be shared between subtables: the whole-font methods change
 * each shared one once, and Serialize writes shared or byte-identical subtables once and points
 * every record at that copy.
 */
#include "font/tables/cmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "base/numeric.h"

namespace cvl {

namespace {

// Orders pairs by platform first, then encoding: (3,1) < (3,10) < (4,0).
bool PairLess(uint16_t p1, uint16_t e1, uint16_t p2, uint16_t e2) {
  return p1 < p2 || (p1 == p2 && e1 < e2);
}

// Comparator for lower_bound over a list sorted by code.
bool CodeLess(const TCmapMapping& m, uint32_t code) { return m.Code < code; }

// Binary search, so the list must be sorted by code; returns end() when the code is absent.
std::vector<TCmapMapping>::const_iterator FindCode(const std::vector<TCmapMapping>& list, uint32_t code) {
  auto it = std::lower_bound(list.begin(), list.end(), code, CodeLess);
  return (it != list.end() && it->Code == code) ? it : list.end();
}

// Only format 12 accepts codes beyond the 16-bit limit.
uint32_t MaxCodeOf(const TCmapSubtable& sub) {
  return sub.Format == 12 ? TFTcmap::MaxCode32 : TFTcmap::MaxCode16;
}

// Format 0 holds one glyph byte per code 0..255.
bool FitsFormat0(const std::vector<TCmapMapping>& mappings) {
  // An empty list fits. AddMapping and Serialize both use this test to decide whether format 0 can
  // still be kept.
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
  // Example: a segment for 0x41–0x5A followed by one for 0x50–0x60 maps only 0x5B–0x60 from the
  // second, since nextFree is already 0x5B. A range that ends up empty returns before nextFree
  // moves.
  if (end > maxCode) end = maxCode;
  if (start < nextFree) start = nextFree;
  if (start > end) return;
  for (uint32_t c = start; c <= end; ++c) {
    // A negative result from glyphOf leaves the code unmapped; zero is kept as a mapping to glyph
    // 0.
    int64_t g = glyphOf(c);
    if (g >= 0) out.push_back({c, uint16_t(g)});
  }
  nextFree = end + 1;
}

// The header is format, length and language (6 bytes); the glyph bytes follow, at most 256, and
// Bytes throws if the table holds fewer than the length promises.
void ReadFormat0(TByteSpan t, size_t at, TCmapSubtable& sub) {
  uint16_t length = GetU16(t, at + 2);
  sub.Language = GetU16(t, at + 4);
  if (length < 6) throw ETruncated("cmap format 0 subtable shorter than its header");
  size_t count = std::min<size_t>(length - 6, 256);
  TByteReader r(t, at + 6);
  TByteSpan glyphs = r.Bytes(count);
  std::vector<TCmapMapping>& list = sub.Mappings.Edit();
  list.reserve(count);
  // Every code 0..count-1 gets a mapping, including those whose glyph byte is 0.
  for (size_t c = 0; c < count; ++c) list.push_back({uint32_t(c), glyphs[c]});
}

// After the 14-byte header come endCode[segCount], a 2-byte reservedPad, startCode[], idDelta[]
// and idRangeOffset[]. With segCount 3: ends at +14, starts at +22, deltas at +28, range offsets
// at +34.
void ReadFormat4(TByteSpan t, size_t at, TCmapSubtable& sub) {
  // The length word is not trusted as a bound (large subtables in real fonts wrap it);
  // every read is bounded by the table itself.
  sub.Language = GetU16(t, at + 4);
  uint16_t segCountX2 = GetU16(t, at + 6);
  if (segCountX2 == 0 || segCountX2 % 2 != 0) throw ETruncated("cmap format 4 with a bad segment count");
  size_t segCount = segCountX2 / 2;
  size_t endAt = at + 14;
  size_t startAt = endAt + 2 * segCount + 2;
  size_t deltaAt = startAt + 2 * segCount;
  size_t rangeAt = deltaAt + 2 * segCount;
  // Reading the last idRangeOffset word makes a table too short for the arrays fail before any
  // mapping is added.
  GetU16(t, rangeAt + 2 * segCount - 2);  // all four arrays lie inside the table
  uint32_t nextFree = 0;
  // The last segment is the closing 0xFFFF segment and maps nothing.
  for (size_t i = 0; i + 1 < segCount; ++i) {
    uint16_t endCode = GetU16(t, endAt + 2 * i);
    uint16_t startCode = GetU16(t, startAt + 2 * i);
    uint16_t idDelta = GetU16(t, deltaAt + 2 * i);
    size_t rangePos = rangeAt + 2 * i;
    uint16_t idRangeOffset = GetU16(t, rangePos);
    if (idRangeOffset == 0) {
      AppendRange(sub.Mappings.Edit(), nextFree, startCode, endCode, TFTcmap::MaxCode16,
                  [&](uint32_t c) { return int64_t(uint16_t(c + idDelta)); });
    } else {
      AppendRange(sub.Mappings.Edit(), nextFree, startCode, endCode, TFTcmap::MaxCode16, [&](uint32_t c) {
        // The glyph sits idRangeOffset bytes past this segment's own idRangeOffset word, plus two
        // bytes per code from startCode; the read is bounds-checked, so an offset past the table
        // throws.
        uint16_t g = GetU16(t, rangePos + idRangeOffset + 2 * size_t(c - startCode));
        // A zero glyph in the array stays 0; any other glyph gets idDelta added modulo 65536.
        return int64_t(g == 0 ? 0 : uint16_t(g + idDelta));
      });
    }
  }
}

// The header is format, reserved, 32-bit length, 32-bit language and numGroups (16 bytes); each
// group is startCode, endCode and startGlyph, 12 bytes.
void ReadFormat12(TByteSpan t, size_t at, TCmapSubtable& sub) {
  uint32_t length = GetU32(t, at + 4);
  sub.Language = GetU32(t, at + 8);
  uint32_t numGroups = GetU32(t, at + 12);
  // Both the declared length and the bytes actually left must hold numGroups groups. The read at
  // +12 already succeeded, so at + 16 is within the table and the subtraction cannot wrap.
  if (length < 16 || (length - 16) / 12 < numGroups || (t.size() - at - 16) / 12 < numGroups)
    throw ETruncated("cmap format 12 group count past the end of the table");
  uint32_t nextFree = 0;
  size_t pos = at + 16;
  for (uint32_t i = 0; i < numGroups; ++i, pos += 12) {
    uint32_t startCode = GetU32(t, pos);
    uint32_t endCode = GetU32(t, pos + 4);
    uint32_t startGlyph = GetU32(t, pos + 8);
    // Glyph indices past 65535 cannot exist in a TrueType font: those codes map nothing.
    AppendRange(sub.Mappings.Edit(), nextFree, startCode, endCode, TFTcmap::MaxCode32, [&](uint32_t c) {
      // Computed in 64 bits: startGlyph 0xFFF0 over 100 codes maps the first 16 codes, and the
      // codes after them map nothing.
      uint64_t g = uint64_t(startGlyph) + (c - startCode);
      return g > 0xFFFF ? int64_t(-1) : int64_t(g);
    });
  }
}

// ---- subtables held as bytes ----

// The length of a subtable of a format the model does not interpret, from its own length
// field (16-bit in formats 2 and 6, 32-bit at offset 2 in format 14, at offset 4 otherwise).
size_t RawSubtableLength(TByteSpan t, size_t at, uint16_t format) {
  // The result is checked to be at least 4 and to lie wholly inside the table, so the subspan the
  // caller takes is in bounds.
  size_t length;
  switch (format) {
    case 2:
    case 6: length = GetU16(t, at + 2); break;
    case 14: length = GetU32(t, at + 2); break;
    default: length = GetU32(t, at + 4); break;
  }
  if (length < 4 || at > t.size() || t.size() - at < length)
    throw ETruncated("a format " + std::to_string(format) + " subtable runs past the end of the table");
  return length;
}

// Format 6: a trimmed array of glyph indices for consecutive codes, renumbered in place.
void ForEachFormat6Glyph(TByteSpan b, const std::function<void(size_t at, uint16_t glyph)>& fn) {
  // entryCount is at byte 8 and the glyph array starts at byte 10; fn receives each entry's byte
  // offset so that callers can patch it in place. Every read is bounds-checked against the held
  // bytes.
  uint16_t count = GetU16(b, 8);
  for (size_t i = 0; i < count; ++i) fn(10 + 2 * i, GetU16(b, 10 + 2 * i));
}

// Format 14: variation selector records, each with an optional table of default variation
// sequences (no glyphs) and an optional table of sequences mapped to glyphs.
struct TVariationSelector {
  // A 24-bit code point of the variation selector.
  uint32_t Selector = 0;
  bool HasDefault = false;
  // Kept as bytes because it lists code ranges only and never needs renumbering.
  TBytes Default;  // the whole default-sequences table
  bool HasMapped = false;
  // Offsets of zero mean the table is absent, which HasDefault and HasMapped record separately.
  std::vector<std::pair<uint32_t, uint16_t>> Mapped;  // code, glyph
};

// Combines the 16 bits at at with the low byte of the word at at+1, giving bytes b0 b1 b2 as one
// big-endian 24-bit value; the second read bounds-checks all three bytes.
uint32_t GetU24(TByteSpan b, size_t at) { return (uint32_t(GetU16(b, at)) << 8) | (GetU16(b, at + 1) & 0xFF); }

// Offsets inside the records are relative to the start of the subtable. The read of the count at
// byte 6 throws first if the bytes are shorter than 10, so size() - 10 cannot wrap.
std::vector<TVariationSelector> ReadFormat14(TByteSpan b) {
  std::vector<TVariationSelector> out;
  uint32_t count = GetU32(b, 6);
  if ((b.size() - 10) / 11 < count) throw ETruncated("format 14 subtable shorter than its records");
  for (uint32_t i = 0; i < count; ++i) {
    size_t rec = 10 + 11 * size_t(i);
    TVariationSelector v;
    v.Selector = GetU24(b, rec);
    uint32_t defaultAt = GetU32(b, rec + 3);
    uint32_t mappedAt = GetU32(b, rec + 7);
    if (defaultAt != 0) {
      uint32_t ranges = GetU32(b, defaultAt);
      // The count read succeeded, so defaultAt + 4 is within the bytes; each range entry is 4
      // bytes.
      if ((b.size() - defaultAt - 4) / 4 < ranges) throw ETruncated("format 14 default table past its end");
      TByteSpan t = b.subspan(defaultAt, 4 + 4 * size_t(ranges));
      v.HasDefault = true;
      v.Default.assign(t.begin(), t.end());
    }
    if (mappedAt != 0) {
      uint32_t mappings = GetU32(b, mappedAt);
      // Each mapping entry is a 24-bit code followed by a 16-bit glyph, 5 bytes.
      if ((b.size() - mappedAt - 4) / 5 < mappings) throw ETruncated("format 14 mapping table past its end");
      v.HasMapped = true;
      v.Mapped.reserve(mappings);
      for (uint32_t k = 0; k < mappings; ++k) {
        size_t at = mappedAt + 4 + 5 * size_t(k);
        v.Mapped.emplace_back(GetU24(b, at), GetU16(b, at + 3));
      }
    }
    out.push_back(std::move(v));
  }
  return out;
}

void PutU24(TByteWriter& w, uint32_t v) {
  w.U8(uint8_t(v >> 16));
  w.U16(uint16_t(v));
}

// Writes the 10-byte header and zero-filled 11-byte records first, then appends each selector's
// tables and patches their offsets, measured from the subtable start because the writer begins
// empty. An absent table keeps offset 0, which ReadFormat14 reads back as absent.
TBytes WriteFormat14(const std::vector<TVariationSelector>& selectors, uint16_t format) {
  TByteWriter w;
  w.U16(format);
  w.U32(0);  // length, patched below
  w.U32(Checked<uint32_t>(selectors.size()));
  size_t records = w.Size();
  w.Zeros(11 * selectors.size());
  for (size_t i = 0; i < selectors.size(); ++i) {
    const TVariationSelector& v = selectors[i];
    size_t rec = records + 11 * i;
    w.Buffer()[rec] = uint8_t(v.Selector >> 16);
    w.PatchU16(rec + 1, uint16_t(v.Selector));
    if (v.HasDefault) {
      w.PatchU32(rec + 3, Checked<uint32_t>(w.Size()));
      w.Bytes(v.Default);
    }
    if (v.HasMapped) {
      w.PatchU32(rec + 7, Checked<uint32_t>(w.Size()));
      w.U32(Checked<uint32_t>(v.Mapped.size()));
      for (auto& [code, glyph] : v.Mapped) {
        PutU24(w, code);
        w.U16(glyph);
      }
    }
  }
  // The 32-bit length sits at byte 2, right after the format word.
  w.PatchU32(2, Checked<uint32_t>(w.Size()));
  return w.Take();
}

// The glyph indices a held subtable refers to, visited in order.
void ForEachRawGlyph(const TCmapSubtable& sub, const std::function<void(uint16_t)>& fn) {
  // Only formats 6 and 14 name glyphs; subtables without held bytes, or of other formats, visit
  // nothing.
  if (!sub.Raw) return;
  if (sub.Format == 6) ForEachFormat6Glyph(*sub.Raw, [&](size_t, uint16_t g) { fn(g); });
  if (sub.Format == 14)
    for (const TVariationSelector& v : ReadFormat14(*sub.Raw))
      for (auto& mapped : v.Mapped) fn(mapped.second);
}

// Renumbers the glyphs of a held format 6 or 14 subtable for glyph index g inserted
// (delta +1: indices from g up) or deleted (delta -1: g itself goes, indices above come down).
// Format 6 maps codes of a deleted glyph to glyph 0; format 14 drops their sequences.
std::shared_ptr<const TBytes> RenumberRaw(const TCmapSubtable& sub, int64_t g, int delta) {
  // Example for format 6 with g = 5: on insertion 5 becomes 6 and 3 is unchanged; on deletion 5
  // becomes 0 and 7 becomes 6. Bytes that would not change are returned as the same pointer, so
  // sharing and identity-based reuse in Serialize survive. Anything other than format 6 is read as
  // format 14.
  if (sub.Format == 6) {
    bool changes = false;
    ForEachFormat6Glyph(*sub.Raw, [&](size_t, uint16_t glyph) { changes = changes || glyph >= g; });
    if (!changes) return sub.Raw;
    auto bytes = std::make_shared<TBytes>(*sub.Raw);
    ForEachFormat6Glyph(*bytes, [&](size_t at, uint16_t glyph) {
      if (glyph < g) return;
      // On insertion, Checked throws for glyph 65535; GlyphInserted refuses that case before
      // calling here.
      uint16_t next = delta > 0 ? Checked<uint16_t>(glyph + 1) : glyph == g ? uint16_t(0) : uint16_t(glyph - 1);
      PutU16(&(*bytes)[at], next);
    });
    return bytes;
  }
  // Format 14 is decoded, changed and written again rather than patched, because deletions change
  // entry counts.
  std::vector<TVariationSelector> selectors = ReadFormat14(*sub.Raw);
  bool changes = false;
  for (TVariationSelector& v : selectors) {
    if (delta < 0)
      v.Mapped.erase(std::remove_if(v.Mapped.begin(), v.Mapped.end(),
                                    [&](auto& m) { return m.second == g && (changes = true); }),
                     v.Mapped.end());
    for (auto& m : v.Mapped) {
      if (m.second < g) continue;
      m.second = delta > 0 ? Checked<uint16_t>(m.second + 1) : uint16_t(m.second - 1);
      changes = true;
    }
  }
  if (!changes) return sub.Raw;
  return std::make_shared<TBytes>(WriteFormat14(selectors, sub.Format));
}

// ---- writing ----

struct TSegment {
  // Index into the mapping list of the segment's first mapping; Count mappings with consecutive
  // codes follow it.
  uint32_t First;  // index of its first mapping
  uint32_t Count;
  // True when the segment reads glyphs from the glyph array; false when one idDelta covers it.
  bool Array;
};

// Length of the run from s in which codes and glyphs both go up by one.
size_t DeltaRun(const std::vector<TCmapMapping>& m, size_t s) {
  size_t e = s + 1;
  while (e < m.size() && m[e].Code == m[e - 1].Code + 1 && m[e].Glyph == uint16_t(m[e - 1].Glyph + 1)) ++e;
  return e - s;
}

// Each segment adds four words (8 bytes) and each array glyph 2 bytes, so runs of four or more get
// their own delta segment. Example: codes 0x20–0x22 with glyphs 5, 9, 3, then 0x23–0x2C with
// glyphs 20–29, give an array segment of three codes and then a delta segment of ten. Every
// segment covers consecutive codes only, since a format 4 segment maps each code from start to
// end.
std::vector<TSegment> CutSegments(const std::vector<TCmapMapping>& m) {
  std::vector<TSegment> segs;
  size_t s = 0;
  while (s < m.size()) {
    size_t run = DeltaRun(m, s);
    size_t next = s + run;
    if (run >= 4) {
      segs.push_back({uint32_t(s), uint32_t(run), false});
    } else if (next < m.size() && m[next].Code == m[next - 1].Code + 1) {
      // An array segment over the consecutive codes from s, ending before the first run of
      // nine or more consecutive glyphs, which becomes a delta segment of its own. (A run of
      // nine after the first one implies an array run of ten codes or more.)
      size_t e = next;
      while (e < m.size() && m[e].Code == m[e - 1].Code + 1) {
        size_t r = DeltaRun(m, e);
        if (r >= 9) break;
        e += r;
      }
      segs.push_back({uint32_t(s), uint32_t(e - s), true});
      next = e;
    } else {
      // A short run followed by a gap in codes, or by the list's end, still gets a delta segment
      // of its own.
      segs.push_back({uint32_t(s), uint32_t(run), false});
    }
    s = next;
  }
  return segs;
}

// Only called when FitsFormat0 holds, so each code indexes the 256-byte array; 262 is the 6-byte
// header plus 256 glyph bytes, and unmapped codes write glyph 0.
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
  // The list is sorted, so checking the last code covers them all.
  if (!m.empty() && m.back().Code > TFTcmap::MaxCode16)
    throw ERangeError("cmap format 4 subtable with a code above 0xFFFE");
  std::vector<TSegment> segs = CutSegments(m);
  size_t segCount = segs.size() + 1;  // plus the closing segment
  size_t arrayEntries = 0;
  for (const TSegment& sg : segs)
    if (sg.Array) arrayEntries += sg.Count;
  uint16_t segCountX2 = Checked<uint16_t>(2 * segCount);
  // 16 bytes are the 14-byte header plus reservedPad, 8 per segment for the four arrays, 2 per
  // array glyph.
  uint16_t length = Checked<uint16_t>(16 + 8 * segCount + 2 * arrayEntries);
  uint16_t power = 1, selector = 0;
  // power ends as the largest power of two not above segCount: with segCount 3 it is 2 and
  // selector 1, giving searchRange 4 and rangeShift 6 - 4 = 2.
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
  // The closing segment's delta maps 0xFFFF to 0xFFFF + 1, which wraps to glyph 0.
  w.U16(1);
  size_t before = 0;
  for (size_t j = 0; j < segs.size(); ++j) {
    if (segs[j].Array) {
      // The distance in bytes from this segment's idRangeOffset word to its first glyph: segCount
      // - j words to the end of the idRangeOffset array plus the glyphs of earlier array segments.
      // With segCount 3 and j 0 it is 6, which ReadFormat4 resolves to the glyph array's first
      // entry.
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

// Groups are maximal runs in which both code and glyph go up by one; the glyph test uses int
// arithmetic, so it does not wrap as DeltaRun's does. An empty list writes zero groups and length
// 16.
void WriteFormat12(TByteWriter& w, const TCmapSubtable& sub) {
  const std::vector<TCmapMapping>& m = sub.Mappings;
  // Groups: runs of consecutive codes with consecutive glyphs.
  std::vector<size_t> starts;
  for (size_t i = 0; i < m.size(); ++i)
    if (i == 0 || m[i].Code != m[i - 1].Code + 1 || m[i].Glyph != m[i - 1].Glyph + 1) starts.push_back(i);
  w.U16(12);
  w.U16(0);
  w.U32(Checked<uint32_t>(16 + 12 * uint64_t(starts.size())));
  w.U32(sub.Language);
  w.U32(uint32_t(starts.size()));
  for (size_t g = 0; g < starts.size(); ++g) {
    size_t first = starts[g];
    size_t last = (g + 1 < starts.size() ? starts[g + 1] : m.size()) - 1;
    w.U32(m[first].Code);
    w.U32(m[last].Code);
    w.U32(m[first].Glyph);
  }
}

}  // namespace

// Decode builds into locals and assigns Version and FSubtables only at its end, so a failed load
// leaves the previous content. Only ERangeError and bad_alloc are turned into false; other
// exceptions reach the caller.
bool TFTcmap::Load(TByteSpan table) {
  try {
    Decode(table);
    return true;
  } catch (const ERangeError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void TFTcmap::Decode(TByteSpan table) {
  std::vector<TCmapSubtable> subs;
  uint16_t version = GetU16(table, 0);
  uint16_t count = GetU16(table, 2);
  // Reading the last record's final word makes a table too short for its records fail at once.
  GetU16(table, 4 + 8 * size_t(count) - 2);  // the encoding records lie inside the table
  // Records pointing at one offset share the subtable decoded there first.
  std::unordered_map<uint32_t, size_t> decodedAt;
  // Pair keys seen so far, used to refuse a repeated pair.
  std::set<uint32_t> pairs;
  subs.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    size_t rec = 4 + 8 * size_t(i);
    TCmapSubtable sub;
    sub.PlatformID = GetU16(table, rec);
    sub.EncodingID = GetU16(table, rec + 2);
    uint32_t offset = GetU32(table, rec + 4);
    // Two subtables of one pair cannot be told apart by the mapping dialogs, nor by the
    // fonts' users: such a table is refused rather than half read.
    if (!pairs.insert(sub.PairKey()).second)
      throw ERangeError("two encoding records for platform " + std::to_string(sub.PlatformID) + " encoding " +
                        std::to_string(sub.EncodingID));
    if (auto seen = decodedAt.find(offset); seen != decodedAt.end()) {
      const TCmapSubtable& first = subs[seen->second];
      sub.Format = first.Format;
      sub.Language = first.Language;
      sub.Mappings = first.Mappings;
      sub.Raw = first.Raw;
      subs.push_back(std::move(sub));
      continue;
    }
    sub.Format = GetU16(table, offset);
    switch (sub.Format) {
      case 0: ReadFormat0(table, offset, sub); break;
      case 4: ReadFormat4(table, offset, sub); break;
      case 12: ReadFormat12(table, offset, sub); break;
      default: {
        // Raw copies the bytes, so the held subtable does not depend on the source buffer.
        TByteSpan bytes = table.subspan(offset, RawSubtableLength(table, offset, sub.Format));
        sub.Raw = std::make_shared<const TBytes>(bytes.begin(), bytes.end());
        // Formats 6 and 14 must be readable, since glyph operations renumber them.
        if (sub.Format == 6) ForEachFormat6Glyph(*sub.Raw, [](size_t, uint16_t) {});
        if (sub.Format == 14) ReadFormat14(*sub.Raw);
        break;
      }
    }
    // subs.size() before the push is the index the new subtable will have.
    decodedAt.emplace(offset, subs.size());
    subs.push_back(std::move(sub));
  }
  Version = version;
  FSubtables = std::move(subs);
}

// The 4-byte header and zero-filled 8-byte records come first; each record's offset is patched
// once its subtable is placed, measured from the table start.
TBytes TFTcmap::Serialize() const {
  TByteWriter w;
  size_t total = 4 + 8 * FSubtables.size();
  w.Reserve(total);
  w.U16(Version);
  w.U16(Checked<uint16_t>(FSubtables.size()));
  size_t records = w.Size();
  w.Zeros(8 * FSubtables.size());
  // A subtable equal to one written before points at that one: records sharing a subtable
  // stay shared, and the table never grows with repeated content.
  struct TWritten {
    size_t Offset;
    size_t Length;
  };
  // Keyed by the shared storage together with format and language, since the same list written
  // with a different format or language gives different bytes.
  std::map<std::tuple<const void*, uint16_t, uint32_t>, size_t> byIdentity;
  // Hashes of written subtables, for reusing byte-identical ones whatever their source.
  std::unordered_multimap<std::string_view::size_type, TWritten> byContent;
  for (size_t i = 0; i < FSubtables.size(); ++i) {
    const TCmapSubtable& sub = FSubtables[i];
    size_t at = records + 8 * i;
    w.PatchU16(at, sub.PlatformID);
    w.PatchU16(at + 2, sub.EncodingID);
    const void* identity = sub.Raw ? static_cast<const void*>(sub.Raw.get()) : sub.Mappings.Identity();
    auto key = std::make_tuple(identity, sub.Format, sub.Language);
    // A null identity is never looked up here, so such subtables rely on the content check alone.
    if (identity) {
      if (auto seen = byIdentity.find(key); seen != byIdentity.end()) {
        w.PatchU32(at + 4, Checked<uint32_t>(seen->second));
        continue;
      }
    }
    size_t start = w.Size();
    if (sub.Raw)
      w.Bytes(*sub.Raw);
    else if (sub.Format == 12)
      WriteFormat12(w, sub);
    else if (sub.Format == 0 && FitsFormat0(sub.Mappings))
      WriteFormat0(w, sub);
    else  // format 4, and a format 0 subtable whose mappings no longer fit a byte per code
      WriteFormat4(w, sub);
    size_t length = w.Size() - start;
    std::string_view content(reinterpret_cast<const char*>(w.Buffer().data() + start), length);
    size_t hash = std::hash<std::string_view>()(content);
    size_t offset = start;
    auto [from, to] = byContent.equal_range(hash);
    for (auto it = from; it != to; ++it) {
      // Hashes can collide, so lengths and bytes are compared as well before an offset is reused.
      if (it->second.Length == length && std::memcmp(w.Buffer().data() + it->second.Offset, content.data(), length) == 0) {
        offset = it->second.Offset;
        break;
      }
    }
    if (offset != start)
      w.Buffer().resize(start);
    else
      byContent.emplace(hash, TWritten{start, length});
    if (identity) byIdentity.emplace(key, offset);
    w.PatchU32(at + 4, Checked<uint32_t>(offset));
  }
  return w.Take();
}

// ---- subtables ----

const TCmapSubtable& TFTcmap::Subtable(int position) const {
  // Positions are 1-based.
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

// Turns the 1-based position into an index into FSubtables; callers treat a negative result as not
// found.
int TFTcmap::PositionOfKey(uint32_t pairKey) const { return FindSubtable(pairKey) - 1; }

// The first subtable that sorts after the pair; a linear scan that relies on the list's order.
size_t TFTcmap::SortedPlace(uint16_t platform, uint16_t encoding) const {
  // Pairs are unique, so the scan stops at the first pair greater than the one given: adding (3,4)
  // to (0,3), (3,1), (3,10) gives index 2.
  size_t i = 0;
  while (i < FSubtables.size() &&
         !PairLess(platform, encoding, FSubtables[i].PlatformID, FSubtables[i].EncodingID))
    ++i;
  return i;
}

// Returns false instead of throwing when the pair exists, the format is not 0, 4 or 12, a language
// needs 32 bits in a 16-bit format, or the record count would pass what a 16-bit count holds. The
// new subtable starts with no mappings.
bool TFTcmap::AddSubtable(uint16_t platform, uint16_t encoding, uint16_t format, uint32_t language) {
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
  // Throws ERangeError for a bad position before anything is erased.
  Subtable(position);  // range check
  FSubtables.erase(FSubtables.begin() + (position - 1));
}

bool TFTcmap::ChangeSubtableIds(uint32_t oldPair, uint32_t newPair) {
  int at = PositionOfKey(oldPair);
  if (at < 0) return false;
  if (oldPair == newPair) return true;
  if (PositionOfKey(newPair) >= 0) return false;
  // Removed and inserted again so that the list stays sorted under the new pair.
  TCmapSubtable sub = std::move(FSubtables[at]);
  FSubtables.erase(FSubtables.begin() + at);
  sub.PlatformID = CmapPairPlatform(newPair);
  sub.EncodingID = CmapPairEncoding(newPair);
  bool fromSymbol = oldPair == CmapPairKey(3, 0);
  bool fromUnicode = oldPair == CmapPairKey(3, 1);
  // Conversion depends only on the old pair. Example from (3,0): 0xF041 becomes 0x41; from (3,1):
  // 0x41 becomes 0xF041.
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
    // After the stable sort, unique keeps the first mapping of each code, so a converted mapping
    // beats a kept one: 0xF041→7 and 0x41→9 leave only 0x41→7.
    converted.erase(std::unique(converted.begin(), converted.end(),
                                [](const TCmapMapping& a, const TCmapMapping& b) { return a.Code == b.Code; }),
                    converted.end());
    sub.Mappings = std::move(converted);
  }
  size_t place = SortedPlace(sub.PlatformID, sub.EncodingID);
  FSubtables.insert(FSubtables.begin() + place, std::move(sub));
  return true;
}

// ---- mappings ----

int TFTcmap::MappingCount(int subtablePosition) const {
  // An out-of-range subtable position throws through Subtable.
  return int(Subtable(subtablePosition).Mappings.size());
}

// Both positions are 1-based.
TCmapMapping TFTcmap::Mapping(int subtablePosition, int mappingPosition) const {
  const TCmapSubtable& sub = Subtable(subtablePosition);
  if (mappingPosition < 1 || size_t(mappingPosition) > sub.Mappings.size())
    throw ERangeError("cmap mapping position " + std::to_string(mappingPosition) + " out of range");
  return sub.Mappings[mappingPosition - 1];
}

// Returns a 1-based mapping position, or -1 when the pair or the code is missing.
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
  if (sub.IsRaw()) return false;
  // Platform 1 subtables are limited to byte codes and byte glyphs.
  if (sub.PlatformID == 1 && (code > 255 || glyph > 255)) return false;
  if (code > MaxCodeOf(sub)) return false;
  const std::vector<TCmapMapping>& current = sub.Mappings;
  auto found = std::lower_bound(current.begin(), current.end(), code, CodeLess);
  size_t place = size_t(found - current.begin());
  if (found != current.end() && found->Code == code) {
    // An existing code only has its glyph replaced, and Edit is called only when the glyph
    // differs; the format is left as it is.
    if (found->Glyph != glyph) sub.Mappings.Edit()[place].Glyph = glyph;
    return true;
  }
  if (sub.Format != 12 && current.size() >= MaxMappings16) return false;
  std::vector<TCmapMapping>& list = sub.Mappings.Edit();
  list.insert(list.begin() + std::ptrdiff_t(place), {code, glyph});
  // Sixteen-bit subtables become format 4 unless they hold 256 mappings that fit format 0, which
  // means every code 0–255 is present; nothing here turns a subtable into format 0.
  if (sub.Format != 12 && !(list.size() == 256 && FitsFormat0(list))) sub.Format = 4;
  return true;
}

bool TFTcmap::DeleteMapping(uint32_t pairKey, uint32_t code) {
  int at = PositionOfKey(pairKey);
  if (at < 0) return false;
  const std::vector<TCmapMapping>& current = FSubtables[at].Mappings;
  auto found = std::lower_bound(current.begin(), current.end(), code, CodeLess);
  // A missing code returns false with nothing changed.
  if (found == current.end() || found->Code != code) return false;
  size_t place = size_t(found - current.begin());
  std::vector<TCmapMapping>& list = FSubtables[at].Mappings.Edit();
  list.erase(list.begin() + std::ptrdiff_t(place));
  return true;
}

// Uses (3,0), else (3,1); codes are clamped to 0xFFFF. No such subtable gives {0, 0}, and an empty
// one gives {0xFFFF, 0}.
std::pair<uint16_t, uint16_t> TFTcmap::FirstLastChar() const {
  int at = PositionOfKey(CmapPairKey(3, 0));
  if (at < 0) at = PositionOfKey(CmapPairKey(3, 1));
  if (at < 0) return {0, 0};
  const std::vector<TCmapMapping>& list = FSubtables[at].Mappings;
  if (list.empty()) return {0xFFFF, 0};
  return {uint16_t(std::min<uint32_t>(list.front().Code, 0xFFFF)),
          uint16_t(std::min<uint32_t>(list.back().Code, 0xFFFF))};
}

// Only the first subtable of the platform is searched, because of the break. Codes join with '-',
// in list order: glyph 5 mapped from 0x41 and 0x61 gives "41-61" in hexadecimal, without a prefix.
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

// Only the interpreted mapping lists are searched; RawSubtablesUse covers held subtables.
bool TFTcmap::IsGlyphMapped(uint16_t glyph) const {
  for (const TCmapSubtable& sub : FSubtables)
    for (const TCmapMapping& m : sub.Mappings)
      if (m.Glyph == glyph) return true;
  return false;
}

bool TFTcmap::RawSubtablesUse(uint16_t glyph) const {
  bool used = false;
  for (const TCmapSubtable& sub : FSubtables)
    if (sub.IsRaw() && sub.IsRenumberable() && !used) ForEachRawGlyph(sub, [&](uint16_t g) { used = used || g == glyph; });
  return used;
}

std::vector<std::string> TFTcmap::UnrenumberableSubtables() const {
  std::vector<std::string> list;
  for (const TCmapSubtable& sub : FSubtables)
    if (!sub.IsRenumberable())
      list.push_back("(" + std::to_string(sub.PlatformID) + "," + std::to_string(sub.EncodingID) + ") format " +
                     std::to_string(sub.Format));
  return list;
}

// Returns how many subtables were removed.
int TFTcmap::DropUnrenumberableSubtables() {
  size_t before = FSubtables.size();
  FSubtables.erase(std::remove_if(FSubtables.begin(), FSubtables.end(),
                                  [](const TCmapSubtable& sub) { return !sub.IsRenumberable(); }),
                   FSubtables.end());
  return int(before - FSubtables.size());
}

// ---- whole-font maintenance ----
// Every subtable undergoes the same change, so a list shared by several subtables is
// changed once, in place, and stays shared.

namespace {

template <class Change>
void ForEachDistinctList(std::vector<TCmapSubtable>& subs, Change&& change) {
  std::set<const void*> done;
  for (TCmapSubtable& sub : subs) {
    if (sub.IsRaw()) continue;
    const void* id = sub.Mappings.Identity();
    if (id && !done.insert(id).second) continue;
    change(sub.Mappings.EditShared());
  }
}

// Held format 6 and 14 subtables, each distinct one renumbered once.
void RenumberRawSubtables(std::vector<TCmapSubtable>& subs, int64_t g, int delta) {
  // Keyed by the bytes' address, so subtables sharing bytes receive the same renumbered pointer
  // and stay shared.
  std::map<const TBytes*, std::shared_ptr<const TBytes>> renumbered;
  for (TCmapSubtable& sub : subs) {
    if (!sub.IsRaw() || !sub.IsRenumberable()) continue;
    auto it = renumbered.find(sub.Raw.get());
    if (it == renumbered.end()) it = renumbered.emplace(sub.Raw.get(), RenumberRaw(sub, g, delta)).first;
    sub.Raw = it->second;
  }
}

}  // namespace

void TFTcmap::GlyphInserted(int n) {
  // n is a 1-based glyph number; g is the glyph index. With n = 3, glyph 2 becomes 3 and glyph 1
  // stays.
  int64_t g = int64_t(n) - 1;
  if (g < 0) throw ERangeError("glyph number " + std::to_string(n) + " out of range");
  // Every subtable is checked for glyph 65535 before anything changes, so a refusal leaves the
  // table untouched.
  for (const TCmapSubtable& sub : FSubtables) {
    for (const TCmapMapping& m : sub.Mappings)
      if (m.Glyph == 0xFFFF) throw ERangeError("glyph index 65535 cannot move up");
    ForEachRawGlyph(sub, [](uint16_t glyph) {
      if (glyph == 0xFFFF) throw ERangeError("glyph index 65535 cannot move up");
    });
  }
  ForEachDistinctList(FSubtables, [g](std::vector<TCmapMapping>& list) {
    for (TCmapMapping& m : list)
      if (m.Glyph >= g) ++m.Glyph;
  });
  RenumberRawSubtables(FSubtables, g, +1);
}

int TFTcmap::GlyphDeleted(int n) {
  int64_t g = int64_t(n) - 1;
  if (g < 0) throw ERangeError("glyph number " + std::to_string(n) + " out of range");
  // Mappings removed per list identity, so a shared list is changed once but counted for every
  // subtable using it.
  std::map<const void*, int> removedFrom;
  for (TCmapSubtable& sub : FSubtables) {
    if (sub.IsRaw()) continue;
    const void* id = sub.Mappings.Identity();
    if (removedFrom.count(id)) continue;
    std::vector<TCmapMapping>& list = sub.Mappings.EditShared();
    auto keep = std::remove_if(list.begin(), list.end(), [g](const TCmapMapping& m) { return m.Glyph == g; });
    removedFrom[id] = int(list.end() - keep);
    list.erase(keep, list.end());
    for (TCmapMapping& m : list)
      if (m.Glyph > g) --m.Glyph;
  }
  // Each subtable counts the mappings it lost, shared list or not.
  int removed = 0;
  for (const TCmapSubtable& sub : FSubtables)
    if (!sub.IsRaw()) removed += removedFrom[sub.Mappings.Identity()];
  RenumberRawSubtables(FSubtables, g, -1);
  return removed;
}

// Drops mappings to glyph indices numGlyphs and above (with 100, glyph 100 goes, 99 stays) and
// counts them per subtable as GlyphDeleted does; held subtables are not checked.
int TFTcmap::FixMappings(int numGlyphs) {
  std::map<const void*, int> removedFrom;
  for (TCmapSubtable& sub : FSubtables) {
    if (sub.IsRaw()) continue;
    const void* id = sub.Mappings.Identity();
    if (removedFrom.count(id)) continue;
    std::vector<TCmapMapping>& list = sub.Mappings.EditShared();
    auto keep = std::remove_if(list.begin(), list.end(),
                               [numGlyphs](const TCmapMapping& m) { return int(m.Glyph) >= numGlyphs; });
    removedFrom[id] = int(list.end() - keep);
    list.erase(keep, list.end());
  }
  int removed = 0;
  for (const TCmapSubtable& sub : FSubtables)
    if (!sub.IsRaw()) removed += removedFrom[sub.Mappings.Identity()];
  return removed;
}

// Only (3,0), else (3,1), is shifted. Returns true with nothing changed when there is neither or
// its list is empty.
bool TFTcmap::ShiftCodes(int32_t delta) {
  int at = PositionOfKey(CmapPairKey(3, 0));
  if (at < 0) at = PositionOfKey(CmapPairKey(3, 1));
  if (at < 0) return true;
  TCmapSubtable& sub = FSubtables[at];
  if (sub.Mappings.empty()) return true;
  // Codes move together, so order and uniqueness hold; only the ends can leave the range.
  int64_t low = int64_t(sub.Mappings.front().Code) + delta;
  int64_t high = int64_t(sub.Mappings.back().Code) + delta;
  // Checking both ends before any change means a failed shift changes nothing: codes 0xF020–0xF0FF
  // with delta -0xF000 become 0x20–0xFF, but 0x20 with delta -0x21 would give -1 and is refused.
  if (low < 0 || high > int64_t(MaxCodeOf(sub))) return false;
  for (TCmapMapping& m : sub.Mappings.Edit()) m.Code = uint32_t(int64_t(m.Code) + delta);
  return true;
}

}  // namespace cvl
