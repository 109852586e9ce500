/*
 * Rules behind the cmap and name dialogs and the glyph-name field: which codes a subtable can
 * hold, mapping codes to glyphs, and adding, deleting or renumbering a platform/encoding pair in
 * both tables together. Pairs travel as single keys built by CmapPairKey and split again by
 * CmapPairPlatform and CmapPairEncoding. Subtable positions, name records and post glyph numbers
 * count from 1 here, and a result of 0 stands for none, as FindSubtable, GlyphNamed and
 * MetricsSourceOf use it. Each change checks its refusals before it alters a table.
 */
#include "font/rules/mapping.h"

#include <algorithm>
#include <cstdio>

#include "base/errors.h"
#include "font/font.h"
#include "font/tables/glyf.h"

namespace cvl {

uint32_t MaxCodeOf(const TCmapSubtable& subtable) {
  // Format is tested before platform, so a format 12 subtable on platform 1 still takes the 32-bit
  // limit.
  if (subtable.Format == 12) return TFTcmap::MaxCode32;
  if (subtable.PlatformID == 1) return 0xFF;
  return 0xFFFF;
}

std::string CodeRefusal(const TCmapSubtable& subtable, uint64_t code) {
  const uint32_t max = MaxCodeOf(subtable);
  // An empty string means the code fits.
  if (code <= max) return "";
  char range[64], typed[64];
  std::snprintf(range, sizeof range, "0 to %u (0x%X)", max, max);
  std::snprintf(typed, sizeof typed, "%llu (0x%llX)", static_cast<unsigned long long>(code),
                static_cast<unsigned long long>(code));
  // Example: code 300 for a platform 1 subtable reads "... holds the codes 0 to 255 (0xFF); 300
  // (0x12C) cannot be mapped there."
  return "The format " + std::to_string(subtable.Format) + " subtable " +
         PlatformEncodingName(subtable.PlatformID, subtable.EncodingID) + " holds the codes " + range + "; " + typed +
         " cannot be mapped there.";
}

std::vector<uint32_t> CodesOfGlyphIn(const TFTcmap& cmap, int position, uint16_t glyph) {
  std::vector<uint32_t> codes;
  for (const TCmapMapping& m : cmap.Subtable(position).Mappings)
    if (m.Glyph == glyph) codes.push_back(m.Code);
  // Sorted so the codes show in ascending order whatever order the subtable keeps its mappings in.
  std::sort(codes.begin(), codes.end());
  return codes;
}

TAddCodeResult AddCodeToGlyph(TFTcmap& cmap, uint32_t pairKey, uint32_t code, uint16_t glyph, bool replace) {
  const int subtable = cmap.FindSubtable(pairKey);
  if (subtable == 0) return TAddCodeResult::Refused;
  // A position above 0 means the code is already mapped in that subtable.
  const int at = cmap.MappingPosition(pairKey, code);
  if (at > 0) {
    if (cmap.Mapping(subtable, at).Glyph == glyph) return TAddCodeResult::AlreadyThisGlyph;
    // The existing mapping stays unless the caller asked to replace it.
    if (!replace) return TAddCodeResult::MappedElsewhere;
  }
  // AddMapping gives a mapped code its new glyph in one go, so a refusal changes nothing.
  return cmap.AddMapping(pairKey, code, glyph) ? TAddCodeResult::Added : TAddCodeResult::Refused;
}

// An empty text gives 0.
uint32_t ParseCodeText(const std::string& text, bool hexadecimal, uint32_t last, uint32_t max) {
  if (text.empty()) return 0;
  uint64_t value = 0;
  if (hexadecimal) {
    for (char ch : text) {
      int digit = 0;
      if (ch >= '0' && ch <= '9') digit = ch - '0';
      else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
      else if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
      // Capped at max + 1 after each digit so a long text cannot overflow, while still being found
      // above max.
      value = std::min<uint64_t>(value * 16 + digit, uint64_t{max} + 1);
    }
  } else {
    for (char ch : text) {
      // In decimal any non-digit abandons the text and keeps the previous value, limited to max.
      if (ch < '0' || ch > '9') return std::min(last, max);
      value = std::min<uint64_t>(value * 10 + uint64_t(ch - '0'), uint64_t{max} + 1);
    }
  }
  // Example with max 255: "300" runs 3, 30, 300 capped to 256, and comes back as 255.
  return static_cast<uint32_t>(std::min<uint64_t>(value, max));
}

std::string FormatCode(uint32_t code, bool hexadecimal) {
  char buf[16];
  std::snprintf(buf, sizeof buf, hexadecimal ? "%x" : "%u", code);
  return buf;
}

std::vector<uint32_t> NameTablePairs(const TFTname& name) {
  std::vector<uint32_t> pairs;
  for (int i = 1; i <= name.RecordCount(); ++i) {
    const TNameEntry r = name.GetNameRecord(i);
    const uint32_t key = CmapPairKey(r.PlatformID, r.EncodingID);
    // Each pair appears once, in order of its first name record.
    if (std::find(pairs.begin(), pairs.end(), key) == pairs.end()) pairs.push_back(key);
  }
  return pairs;
}

namespace {

bool HasPair(const std::vector<uint32_t>& pairs, uint32_t key) {
  return std::find(pairs.begin(), pairs.end(), key) != pairs.end();
}

}  // namespace

std::vector<TPlatformRecord> AddablePairs(const TFTname& name, const TFTcmap* cmap) {
  const std::vector<uint32_t> pairs = NameTablePairs(name);
  std::vector<std::string> listed;
  for (uint32_t key : pairs) listed.push_back(PlatformEncodingName(CmapPairPlatform(key), CmapPairEncoding(key)));
  auto platformUsed = [&](uint16_t platform) {
    return std::any_of(pairs.begin(), pairs.end(), [&](uint32_t k) { return CmapPairPlatform(k) == platform; });
  };
  std::vector<TPlatformRecord> offers;
  // Offers a predefined pair only when its platform has no name record at all and its display name
  // is not already listed.
  for (const TPlatformRecord& r : ThePlatformRecord)
    if (!platformUsed(r.PlatformID) && std::find(listed.begin(), listed.end(), r.Text) == listed.end())
      offers.push_back(r);
  const uint32_t ucs4 = CmapPairKey(3, 10);
  // The (3,10) pair is offered unless either the name table or the cmap already has it.
  if (!HasPair(pairs, ucs4) && !(cmap && cmap->FindSubtable(ucs4) > 0)) {
    // Static so the c_str pointer kept in the returned record stays valid after the call.
    static const std::string ucs4Name = PlatformEncodingName(3, 10);
    offers.push_back({3, 10, ucs4Name.c_str()});
  }
  return offers;
}

uint16_t NewSubtableFormat(uint16_t platform, uint16_t encoding) {
  // Format 12 for the pairs NewSubtableFormat marks as needing 32-bit codes; every other pair gets
  // format 4.
  if ((platform == 3 && encoding == 10) || (platform == 0 && (encoding == 4 || encoding == 6))) return 12;
  return 4;
}

void AddPlatformPair(TFTfont& font, uint16_t platform, uint16_t encoding) {
  if (TFTcmap* cmap = font.Table<TFTcmap>())
    cmap->AddSubtable(platform, encoding, NewSubtableFormat(platform, encoding), 0);
  if (TFTname* name = font.Table<TFTname>()) {
    TNameEntry rec;
    rec.PlatformID = platform;
    rec.EncodingID = encoding;
    rec.LanguageID = platform == 3 ? 1033 : 0;
    rec.NameID = 2;
    name->SetNameRecord(rec);
  }
}

void DeletePlatformPair(TFTfont& font, uint16_t platform, uint16_t encoding) {
  if (TFTname* name = font.Table<TFTname>())
    for (int i = name->RecordCount(); i >= 1; --i) {
      const TNameEntry r = name->GetNameRecord(i);
      if (r.PlatformID == platform && r.EncodingID == encoding) name->DeleteNameRecord(i);
    }
  if (TFTcmap* cmap = font.Table<TFTcmap>())
    if (const int position = cmap->FindSubtable(platform, encoding)) cmap->DeleteSubtable(position);
}

uint32_t ChangedPair(uint16_t platform, uint16_t encoding) {
  // Encoding 0 becomes 1 and any other encoding becomes 0.
  return CmapPairKey(platform, encoding == 0 ? 1 : 0);
}

TChangePairResult ChangePlatformPair(TFTfont& font, uint16_t platform, uint16_t encoding) {
  if (platform != 3) return TChangePairResult::NotMicrosoft;
  const uint32_t from = CmapPairKey(platform, encoding);
  const uint32_t to = ChangedPair(platform, encoding);
  TFTname* name = font.Table<TFTname>();
  TFTcmap* cmap = font.Table<TFTcmap>();
  // The target is checked in both tables before either changes, so a refusal leaves both as they
  // were.
  if ((name && HasPair(NameTablePairs(*name), to)) || (cmap && cmap->FindSubtable(to) > 0))
    return TChangePairResult::TargetExists;
  if (name) {
    std::vector<TNameEntry> moved;
    // Collected from the last record down so deletion keeps lower record numbers valid, then added
    // back in reverse to restore their order.
    for (int i = name->RecordCount(); i >= 1; --i) {
      TNameEntry r = name->GetNameRecord(i);
      if (CmapPairKey(r.PlatformID, r.EncodingID) != from) continue;
      name->DeleteNameRecord(i);
      r.EncodingID = CmapPairEncoding(to);
      moved.push_back(r);
    }
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) name->SetNameRecord(*it);
  }
  if (cmap) cmap->ChangeSubtableIds(from, to);
  return TChangePairResult::Changed;
}

int MetricsSourceOf(const TFTglyf& glyf, int n) {
  // 0 for a glyph that is not composite or whose components do not set UseMyMetrics.
  if (glyf.GlyphKind(n) != TGlyphKind::Composite) return 0;
  int source = 0;
  for (const TGlyphComponent& c : glyf.Components(n))
    if (c.UseMyMetrics) source = c.GlyphIndex + 1;
  return source;
}

int GlyphNamed(const TFTpost& post, const std::string& text, int except) {
  for (int m = 1; m <= post.NameCount(); ++m) {
    // The glyph being renamed is skipped so it never counts as its own duplicate.
    if (m == except) continue;
    TNameFormat2 rec;
    if (post.GetGlyphName(m, rec) && rec.Name == text) return m;
  }
  return 0;
}

TGlyphNameResult SetGlyphNameText(TFTpost& post, int n, const std::string& text, int standardIndex,
                                  int* duplicateOf) {
  TNameFormat2 rec;
  if (!post.IsFormat2() || !post.GetGlyphName(n, rec)) return TGlyphNameResult::NotFormat2;
  // A standardIndex of 0..257 picks that standard name and ignores the typed text.
  std::string name = standardIndex >= 0 && standardIndex < 258 ? StandardGlyphNames[size_t(standardIndex)] : text;
  if (name.empty()) return TGlyphNameResult::Empty;
  if (name.size() > 63) return TGlyphNameResult::TooLong;
  // A name equal to the stored one reports Stored without writing anything.
  if (rec.Name == name) return TGlyphNameResult::Stored;  // unchanged
  if (const int other = GlyphNamed(post, name, n)) {
    if (duplicateOf) *duplicateOf = other;
    return TGlyphNameResult::Duplicate;
  }
  const auto standard = std::find_if(StandardGlyphNames.begin(), StandardGlyphNames.end(),
                                     [&](const char* s) { return name == s; });
  // A standard name takes its standard index; a custom name keeps the glyph's existing custom
  // index or, coming from a standard name, gets the next free one.
  if (standard != StandardGlyphNames.end()) {
    rec.Index = static_cast<uint16_t>(standard - StandardGlyphNames.begin());
    rec.Name = name;
  } else {
    if (rec.Index < FirstCustomNameIndex) rec.Index = post.NextCustomIndex();
    rec.Name = name;
  }
  post.SetGlyphName(n, rec);
  return TGlyphNameResult::Stored;
}

}  // namespace cvl
