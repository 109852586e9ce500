/*
 * Keeps the raw per-glyph tables (hdmx, LTSH, gvar, and vmtx with vhea) in step when one glyph
 * index is inserted or deleted, and builds the question asked before such an operation. Each table
 * is parsed into a small in-memory form, edited at index g and written back. A table whose layout
 * does not match numGlyphs is returned as a copy of its input, so callers must pass the glyph
 * count from before the change. TablesNotFollowingGlyphs uses the same readers to name the tables
 * that would fall out of step, and GlyphNumberingQuestion turns those names into text.
 */
#include "font/tables/rawglyphs.h"

#include <algorithm>
#include <optional>

#include "base/numeric.h"
#include "font/tables/cmap.h"
#include "font/font.h"

namespace cvl {

namespace {

// Tables that name glyphs by number and that the model cannot renumber. The layout tables
// (GSUB, GPOS, GDEF, ...) follow through rawlayout.h; one of them that cannot be read is
// named by the caller.
const char* const UnfollowedTags[] = {"morx", "kerx", "EBLC", "EBDT", "CBLC", "sbix", "SVG "};

// ---- hdmx: numRecords device records, each a pixel size, a maximum width and one width
// byte per glyph, padded to a multiple of four.

struct THdmx {
  // Version is written back unchanged; each record's maximum-width byte is not stored because
  // WriteHdmx recomputes it from the widths.
  uint16_t Version = 0;
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> Records;  // pixel size, widths
};

std::optional<THdmx> ReadHdmx(TByteSpan b, uint16_t numGlyphs) {
  if (b.size() < 8) return std::nullopt;
  THdmx h;
  h.Version = GetU16(b, 0);
  int16_t count = GetS16(b, 2);
  int32_t size = GetS32(b, 4);
  // size is at least numGlyphs + 2, so it is never zero. Dividing the remaining bytes by size
  // checks that count records fit without multiplying count by size, which could overflow.
  if (count < 0 || size < int32_t(numGlyphs) + 2 || (b.size() - 8) / size_t(size) < size_t(count)) return std::nullopt;
  for (int i = 0; i < count; ++i) {
    size_t at = 8 + size_t(i) * size_t(size);
    // Byte at is the pixel size and at + 1 is the stored maximum, which is skipped. Only numGlyphs
    // widths are kept, and the record's padding is dropped.
    h.Records.emplace_back(b[at], std::vector<uint8_t>(b.begin() + at + 2, b.begin() + at + 2 + numGlyphs));
  }
  return h;
}

TBytes WriteHdmx(const THdmx& h) {
  // The records come from ReadHdmx and are edited together, so the first record's width count
  // holds for all of them. The record size is glyphs + 2 rounded up to a multiple of four: 5
  // glyphs give 7, which rounds to 8 with one zero pad byte.
  size_t glyphs = h.Records.empty() ? 0 : h.Records.front().second.size();
  size_t size = (glyphs + 2 + 3) & ~size_t(3);
  TByteWriter w;
  w.U16(h.Version);
  w.S16(Checked<int16_t>(h.Records.size()));
  w.S32(Checked<int32_t>(size));
  for (auto& [pixelSize, widths] : h.Records) {
    w.U8(pixelSize);
    w.U8(widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end()));
    w.Bytes(widths);
    w.Zeros(size - 2 - widths.size());
  }
  return w.Take();
}

// ---- vmtx with vhea's numOfLongVerMetrics

constexpr size_t VheaLongMetricsAt = 34;

struct TVerMetric {
  uint16_t Advance;
  int16_t TopSideBearing;
};

// The result always holds numGlyphs entries. The table must hold 4 bytes per long metric and 2 per
// remaining bearing: numLong 2 and numGlyphs 4 need 12 bytes.
std::optional<std::vector<TVerMetric>> ReadVmtx(TByteSpan vmtx, uint16_t numLong, uint16_t numGlyphs) {
  if (numLong == 0 || numLong > numGlyphs) return std::nullopt;
  if (vmtx.size() < 4 * size_t(numLong) + 2 * size_t(numGlyphs - numLong)) return std::nullopt;
  std::vector<TVerMetric> m;
  m.reserve(numGlyphs);
  for (size_t i = 0; i < numLong; ++i) m.push_back({GetU16(vmtx, 4 * i), GetS16(vmtx, 4 * i + 2)});
  // Glyphs past the long metrics repeat the advance of the last long entry, which m.back() holds
  // through the whole loop.
  for (size_t i = numLong; i < numGlyphs; ++i)
    m.push_back({m.back().Advance, GetS16(vmtx, 4 * size_t(numLong) + 2 * (i - numLong))});
  return m;
}

// The final run of equal advances keeps only its first long entry, as hmtx is written.
TBytes WriteVmtx(const std::vector<TVerMetric>& m, uint16_t& numLong) {
  // k steps back to the first index of the trailing run of equal advances. With advances {500,
  // 600, 600, 600}, k goes 3, 2, 1 and stops because m[0] is 500. Entries 0 and 1 are written
  // long, the rest as bearings only, and numLong is 2. An empty list gives no bytes and numLong 0.
  size_t k = m.empty() ? 0 : m.size() - 1;
  while (k > 0 && m[k - 1].Advance == m.back().Advance) --k;
  TByteWriter w;
  for (size_t i = 0; i < m.size(); ++i) {
    if (i <= k) w.U16(m[i].Advance);
    w.S16(m[i].TopSideBearing);
  }
  // numLong is handed back so the caller can store it in vhea's numOfLongVerMetrics.
  numLong = Checked<uint16_t>(m.empty() ? 0 : k + 1);
  return w.Take();
}

// ---- gvar: a header, one offset per glyph plus one, the shared tuples, the glyphs' data.

struct TGvar {
  TBytes Header;        // the first 20 bytes
  TBytes SharedTuples;  // sharedTupleCount * axisCount coordinates
  // One byte run per glyph in glyph order; an empty run means the glyph has no variations.
  std::vector<TBytes> Glyphs;
};

std::optional<TGvar> ReadGvar(TByteSpan b, uint16_t numGlyphs) {
  if (b.size() < 20) return std::nullopt;
  uint16_t axisCount = GetU16(b, 4);
  uint16_t sharedCount = GetU16(b, 6);
  uint32_t sharedAt = GetU32(b, 8);
  uint16_t glyphCount = GetU16(b, 12);
  // Bit 0 of the flags selects 32-bit offsets. Short offsets store half the byte offset, which is
  // why they are doubled below.
  bool longOffsets = GetU16(b, 14) & 1;
  uint32_t dataAt = GetU32(b, 16);
  if (glyphCount != numGlyphs) return std::nullopt;
  size_t sharedSize = 2 * size_t(axisCount) * sharedCount;
  // Comparing sharedAt with the size before subtracting keeps the unsigned subtraction from
  // wrapping.
  if (sharedAt > b.size() || b.size() - sharedAt < sharedSize) return std::nullopt;
  size_t entry = longOffsets ? 4 : 2;
  if (b.size() < 20 + entry * (size_t(glyphCount) + 1)) return std::nullopt;
  auto offset = [&](size_t i) -> uint64_t {
    return longOffsets ? GetU32(b, 20 + 4 * i) : 2 * uint64_t(GetU16(b, 20 + 2 * i));
  };
  TGvar g;
  // The 20 header bytes are kept whole so the version, axisCount and sharedTupleCount survive;
  // WriteGvar patches the offset and count fields.
  g.Header.assign(b.begin(), b.begin() + 20);
  g.SharedTuples.assign(b.begin() + sharedAt, b.begin() + sharedAt + sharedSize);
  for (size_t i = 0; i < glyphCount; ++i) {
    // The offsets are relative to dataAt and summed in 64 bits, so a large dataAt cannot wrap.
    // Offsets that decrease or run past the table reject the whole table.
    uint64_t from = dataAt + offset(i), to = dataAt + offset(i + 1);
    if (from > to || to > b.size()) return std::nullopt;
    g.Glyphs.emplace_back(b.begin() + from, b.begin() + to);
  }
  return g;
}

TBytes WriteGvar(const TGvar& g) {
  // The writer keeps long offsets if the table already had them. Otherwise it chooses short
  // offsets only when every glyph's data has an even length and the total fits in 0xFFFF words:
  // 131070 bytes stay short, 131072 switch to long.
  uint64_t total = 0;
  bool evenLengths = true;
  for (const TBytes& d : g.Glyphs) {
    total += d.size();
    evenLengths = evenLengths && d.size() % 2 == 0;
  }
  // Short offsets count words; they stay short while the data allows.
  bool longOffsets = (GetU16(g.Header, 14) & 1) || !evenLengths || total / 2 > 0xFFFF;
  size_t entry = longOffsets ? 4 : 2;
  // The offset array holds one entry more than the glyph count, then the shared tuples follow,
  // then the glyph data. Three glyphs with short offsets put the shared tuples at 20 + 2 × 4 = 28.
  size_t sharedAt = 20 + entry * (g.Glyphs.size() + 1);
  size_t dataAt = sharedAt + g.SharedTuples.size();
  TByteWriter w;
  w.Bytes(g.Header);
  w.PatchU32(8, Checked<uint32_t>(sharedAt));
  w.PatchU16(12, Checked<uint16_t>(g.Glyphs.size()));
  // Only bit 0 is rewritten; the header's other flag bits are kept.
  w.PatchU16(14, uint16_t((GetU16(g.Header, 14) & ~1u) | (longOffsets ? 1u : 0u)));
  w.PatchU32(16, Checked<uint32_t>(dataAt));
  uint64_t at = 0;
  // The extra final entry holds the end of the last glyph's data, that is the total length.
  for (size_t i = 0; i <= g.Glyphs.size(); ++i) {
    if (longOffsets)
      w.U32(Checked<uint32_t>(at));
    else
      w.U16(Checked<uint16_t>(at / 2));
    if (i < g.Glyphs.size()) at += g.Glyphs[i].size();
  }
  w.Bytes(g.SharedTuples);
  for (const TBytes& d : g.Glyphs) w.Bytes(d);
  return w.Take();
}

TBytes Copy(TByteSpan b) { return TBytes(b.begin(), b.end()); }

// The default vertical advance of an inserted glyph: the font's vertical line height from
// vhea (ascent - descent), else the advance of glyph 0.
uint16_t DefaultVerticalAdvance(TByteSpan vhea, const std::vector<TVerMetric>& m) {
  // The sum is taken in 32 bits, so an ascent of 800 and a descent of -200 give 1000 without
  // overflow. A height of 0 or less, or above 0xFFFF, falls back to glyph 0's advance, or 0 when
  // there are no metrics.
  int32_t height = int32_t(GetS16(vhea, 4)) - GetS16(vhea, 6);
  if (height > 0 && height <= 0xFFFF) return uint16_t(height);
  return m.empty() ? 0 : m.front().Advance;
}

void RenumberVertical(TFTfont& font, uint16_t g, uint16_t numGlyphs, bool insert) {
  TFTunknown* vhea = font.RawTable("vhea");
  TFTunknown* vmtx = font.RawTable("vmtx");
  // Missing tables, a vhea too short to hold numOfLongVerMetrics, or a vmtx that does not parse
  // leave both tables as they are; VerticalMatches reports that case.
  if (!vhea || !vmtx || vhea->Data.size() < VheaLongMetricsAt + 2) return;
  auto m = ReadVmtx(vmtx->Data, GetU16(vhea->Data, VheaLongMetricsAt), numGlyphs);
  // An insertion may use g == numGlyphs to append, but a deletion needs an existing glyph.
  if (!m || g > numGlyphs || (!insert && g >= numGlyphs)) return;
  if (insert)
    m->insert(m->begin() + g, TVerMetric{DefaultVerticalAdvance(vhea->Data, *m), 0});
  else
    m->erase(m->begin() + g);
  uint16_t numLong = 0;
  TBytes data = WriteVmtx(*m, numLong);
  vmtx->Data = std::move(data);
  PutU16(&vhea->Data[VheaLongMetricsAt], numLong);
}

bool VerticalMatches(const TFTfont& font, uint16_t numGlyphs) {
  const TFTunknown* vhea = font.RawTable("vhea");
  const TFTunknown* vmtx = font.RawTable("vmtx");
  // Without vmtx there is nothing to renumber. A vmtx without a usable vhea counts as not
  // matching.
  if (!vmtx) return true;
  return vhea && vhea->Data.size() >= VheaLongMetricsAt + 2 &&
         ReadVmtx(vmtx->Data, GetU16(vhea->Data, VheaLongMetricsAt), numGlyphs).has_value();
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // Gives "a", "a and b", and "a, b and c", with no comma before the last name.
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::string Trimmed(std::string tag) {
  while (!tag.empty() && tag.back() == ' ') tag.pop_back();
  return tag;
}

}  // namespace

TBytes HdmxGlyphInserted(TByteSpan hdmx, uint16_t g, uint16_t numGlyphs) {
  auto h = ReadHdmx(hdmx, numGlyphs);
  if (!h || g > numGlyphs) return Copy(hdmx);
  for (auto& record : h->Records) record.second.insert(record.second.begin() + g, uint8_t(0));
  // With no records, WriteHdmx could not know the width count and would write a 4-byte record
  // size, so the input is copied instead.
  if (h->Records.empty()) return Copy(hdmx);
  return WriteHdmx(*h);
}

TBytes HdmxGlyphDeleted(TByteSpan hdmx, uint16_t g, uint16_t numGlyphs) {
  auto h = ReadHdmx(hdmx, numGlyphs);
  if (!h || g >= numGlyphs || h->Records.empty()) return Copy(hdmx);
  for (auto& record : h->Records) record.second.erase(record.second.begin() + g);
  return WriteHdmx(*h);
}

TBytes LtshGlyphInserted(TByteSpan ltsh, uint16_t g, uint16_t numGlyphs) {
  if (ltsh.size() < 4 + size_t(numGlyphs) || GetU16(ltsh, 2) != numGlyphs || g > numGlyphs) return Copy(ltsh);
  // Only the 4-byte header and one byte per glyph are kept. The inserted glyph gets the value 1:
  // with numGlyphs 3 and g 1, the bytes a b c become a 1 b c and the count becomes 4.
  TBytes out(ltsh.begin(), ltsh.begin() + 4 + numGlyphs);
  out.insert(out.begin() + 4 + g, uint8_t(1));
  PutU16(&out[2], Checked<uint16_t>(numGlyphs + 1));
  return out;
}

TBytes LtshGlyphDeleted(TByteSpan ltsh, uint16_t g, uint16_t numGlyphs) {
  if (ltsh.size() < 4 + size_t(numGlyphs) || GetU16(ltsh, 2) != numGlyphs || g >= numGlyphs) return Copy(ltsh);
  TBytes out(ltsh.begin(), ltsh.begin() + 4 + numGlyphs);
  out.erase(out.begin() + 4 + g);
  // g < numGlyphs means numGlyphs is at least 1, so the count cannot wrap.
  PutU16(&out[2], uint16_t(numGlyphs - 1));
  return out;
}

TBytes GvarGlyphInserted(TByteSpan gvar, uint16_t g, uint16_t numGlyphs) {
  auto v = ReadGvar(gvar, numGlyphs);
  if (!v || g > numGlyphs) return Copy(gvar);
  // WriteGvar takes glyphCount from Glyphs.size(), so it changes together with the insertion.
  v->Glyphs.insert(v->Glyphs.begin() + g, TBytes());
  return WriteGvar(*v);
}

TBytes GvarGlyphDeleted(TByteSpan gvar, uint16_t g, uint16_t numGlyphs) {
  auto v = ReadGvar(gvar, numGlyphs);
  if (!v || g >= numGlyphs) return Copy(gvar);
  v->Glyphs.erase(v->Glyphs.begin() + g);
  return WriteGvar(*v);
}

const std::vector<std::string>& PerGlyphRawTags() {
  // vhea is listed because it holds numOfLongVerMetrics, which changes with vmtx.
  static const std::vector<std::string> tags = {"hdmx", "LTSH", "vhea", "vmtx", "gvar"};
  return tags;
}

void RawTablesGlyphInserted(TFTfont& font, uint16_t g, uint16_t numGlyphs) {
  // The tables are handled independently: a missing table is skipped, and one that does not match
  // is left unchanged while the others are still edited.
  if (TFTunknown* t = font.RawTable("hdmx")) t->Data = HdmxGlyphInserted(t->Data, g, numGlyphs);
  if (TFTunknown* t = font.RawTable("LTSH")) t->Data = LtshGlyphInserted(t->Data, g, numGlyphs);
  if (TFTunknown* t = font.RawTable("gvar")) t->Data = GvarGlyphInserted(t->Data, g, numGlyphs);
  RenumberVertical(font, g, numGlyphs, true);
}

void RawTablesGlyphDeleted(TFTfont& font, uint16_t g, uint16_t numGlyphs) {
  if (TFTunknown* t = font.RawTable("hdmx")) t->Data = HdmxGlyphDeleted(t->Data, g, numGlyphs);
  if (TFTunknown* t = font.RawTable("LTSH")) t->Data = LtshGlyphDeleted(t->Data, g, numGlyphs);
  if (TFTunknown* t = font.RawTable("gvar")) t->Data = GvarGlyphDeleted(t->Data, g, numGlyphs);
  RenumberVertical(font, g, numGlyphs, false);
}

std::vector<std::string> TablesNotFollowingGlyphs(const TFTfont& font, const std::vector<std::string>& unreadLayout) {
  const uint16_t numGlyphs = font.GlyphCount();
  std::vector<std::string> tags;
  for (const TFTunknown& u : font.Unknowns) {
    if (u.Tag == RemovedTableTag) continue;
    std::string tag = TagToString(u.Tag);
    // For hdmx, LTSH, gvar, vmtx and kern, the assignments below overwrite this first value.
    bool unfollowed = std::find(std::begin(UnfollowedTags), std::end(UnfollowedTags), tag) != std::end(UnfollowedTags) ||
                      std::find(unreadLayout.begin(), unreadLayout.end(), tag) != unreadLayout.end();
    // A per-glyph table that does not match the glyph count cannot be renumbered either.
    if (tag == "hdmx") unfollowed = !ReadHdmx(u.Data, numGlyphs);
    if (tag == "LTSH") unfollowed = u.Data.size() < 4 + size_t(numGlyphs) || GetU16(u.Data, 2) != numGlyphs;
    if (tag == "gvar") unfollowed = !ReadGvar(u.Data, numGlyphs);
    // vhea itself is never flagged; it is checked together with vmtx.
    if (tag == "vmtx") unfollowed = !VerticalMatches(font, numGlyphs);
    if (tag == "kern") unfollowed = true;  // kept raw: it could not be decoded
    // Names are trimmed of padding, and a tag already listed is not added again.
    if (unfollowed && std::find(tags.begin(), tags.end(), Trimmed(tag)) == tags.end()) tags.push_back(Trimmed(tag));
  }
  return tags;
}

std::string GlyphNumberingQuestion(const TFTfont& font, const std::vector<std::string>& unreadLayout,
                                   const std::string& removedRules) {
  std::vector<std::string> tables = TablesNotFollowingGlyphs(font, unreadLayout);
  std::vector<std::string> subtables;
  if (const TFTcmap* cmap = font.Table<TFTcmap>()) subtables = cmap->UnrenumberableSubtables();
  std::vector<std::string> parts;
  // The final period is dropped so the joined text reads as one sentence ending in ": continue?".
  if (!removedRules.empty()) parts.push_back(removedRules.back() == '.' ? removedRules.substr(0, removedRules.size() - 1) : removedRules);
  if (!tables.empty())
    parts.push_back(JoinNames(tables) + (tables.size() == 1 ? " refers" : " refer") +
                    " to glyphs by number and will no longer match");
  if (!subtables.empty())
    parts.push_back(std::string(parts.empty() ? "The" : "the") + (subtables.size() == 1 ? " cmap subtable " : " cmap subtables ") +
                    JoinNames(subtables) + " cannot follow the new glyph numbers and will be dropped");
  if (parts.empty()) return "";
  std::string text;
  // The parts are joined with "; ". Three unfollowed tables alone give "morx, kerx and sbix refer
  // to glyphs by number and will no longer match: continue?".
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text + ": continue?";
}

}  // namespace cvl
