/*
 * Turns text into glyph indices, both for command-line verbs and for a glyph picker. Character
 * lookups go through the cmap subtables in a fixed preference order. ParseGlyphSelector splits a
 * comma list and reads each item as a decimal index, a range, a U+ code or a post-table name,
 * stopping at the first bad item. FindGlyphByTyping resolves one typed string to at most one glyph
 * through a chain of ever looser matches. Both take the glyph count from the glyf table when the
 * font has one, else from the font, and reject any index at or past it.
 */
#include "font/glyphselector.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <unordered_map>

#include "font/font.h"
#include "font/tables/cmap.h"
#include "font/tables/glyf.h"
#include "font/tables/post.h"

namespace cvl {

const char* const GlyphSelectorHelp =
    "GLYPHS is a comma-separated list of glyph names (A, uni00E9), glyph indices counted from 0 as "
    "the file holds them (0 is .notdef), ranges of indices A-B, and U+XXXX for the glyph the "
    "character maps to; e.g. 0,A,U+00E9,36-40";

// The item is quoted as given, so an empty item shows as ''. For OutOfRange with GlyphCount 258
// the text ends "indices 0 to 257". A kind not handled by the switch returns only the prefix.
std::string GlyphSelectorErrorText(const TGlyphSelectorError& error) {
  std::string text = "glyph '" + error.Item + "': ";
  switch (error.Kind) {
    case TGlyphSelectorErrorKind::Malformed:
      return text + "not a glyph name, an index, a range A-B or U+XXXX";
    case TGlyphSelectorErrorKind::UnknownName:
      return text + "no glyph has this name";
    case TGlyphSelectorErrorKind::OutOfRange:
      return text + "the font has " + std::to_string(error.GlyphCount) + " glyphs, indices 0 to " +
             std::to_string(error.GlyphCount - 1);
    case TGlyphSelectorErrorKind::ReversedRange:
      return text + "a range A-B needs A <= B";
    case TGlyphSelectorErrorKind::Unmapped:
      return text + "no character map maps this character to a glyph";
  }
  return text;
}

std::optional<int> GlyphOfCharacter(const TFTfont& font, uint32_t code) {
  const TFTcmap* cmap = font.Table<TFTcmap>();
  if (!cmap) return std::nullopt;
  // Full-repertoire subtables first, then the BMP ones; platform 0 of any encoding last.
  static const std::pair<int, int> order[] = {{3, 10}, {0, 6}, {0, 4}, {3, 1}, {0, 3}, {0, -1}};
  // The outer loop walks the preference order and the inner loop walks the subtables, so a (3,10)
  // subtable wins even when a (3,1) subtable comes first in the font. Encoding -1 accepts any
  // encoding of platform 0.
  for (const auto& [platform, encoding] : order) {
    for (const TCmapSubtable& sub : cmap->Subtables()) {
      if (sub.PlatformID != platform || (encoding >= 0 && sub.EncodingID != encoding)) continue;
      const auto& list = sub.Mappings.List();
      // The binary search relies on each subtable's mapping list being sorted by ascending code.
      // The glyph found is not checked against the glyph count here; callers do that.
      auto it = std::lower_bound(list.begin(), list.end(), code,
                                 [](const TCmapMapping& m, uint32_t c) { return m.Code < c; });
      if (it != list.end() && it->Code == code) return int(it->Glyph);
    }
  }
  return std::nullopt;
}

namespace {

// A decimal index; one of more than 9 digits is out of range of any font and read as 10^9.
std::optional<long> DecimalIndex(const std::string& s) {
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  // Only all-digit strings pass, so "+5" or " 5" give nullopt, while "007" gives 7. At most nine
  // digits ever reach std::stol, so it cannot overflow a long.
  return s.size() > 9 ? 1000000000L : std::stol(s);
}

std::optional<uint32_t> CodePoint(const std::string& item) {
  // Accepts either case of U and 1 to 6 hex digits after "U+": "U+00E9" gives 0xE9 and "u+1f600"
  // gives 0x1F600. Longer digit strings and values above 0x10FFFF give nullopt, which also keeps
  // std::stoul in range.
  if (item.size() < 3 || (item[0] != 'U' && item[0] != 'u') || item[1] != '+') return std::nullopt;
  const std::string hex = item.substr(2);
  if (hex.size() > 6 || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(uint8_t(c)) != 0; }))
    return std::nullopt;
  const unsigned long v = std::stoul(hex, nullptr, 16);
  if (v > 0x10FFFF) return std::nullopt;
  return uint32_t(v);
}

}  // namespace

TGlyphSelection ParseGlyphSelector(const TFTfont& font, const std::string& text) {
  TGlyphSelection result;
  const TFTglyf* glyf = font.Table<TFTglyf>();
  // Taking the count from glyf when it is present keeps the range checks in step with the glyph
  // entries that are actually loaded.
  const int count = glyf ? glyf->Count() : int(font.GlyphCount());
  std::set<int> indices;
  // emplace keeps the first entry for a name, so a name shared by several glyphs resolves to the
  // lowest index.
  std::unordered_map<std::string, int> names;  // filled on the first name
  // Stores the bad item together with the count for the wording and drops the indices gathered so
  // far. A returned selection therefore holds either indices or an error, never both.
  auto fail = [&](TGlyphSelectorErrorKind kind, const std::string& item) {
    result.Error = TGlyphSelectorError{kind, item, count};
    result.Indices.clear();
    return result;
  };

  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // On the last item comma is npos and start wraps to 0, but the loop breaks before start is
    // read again.
    start = comma + 1;
    // Empty text, ",," or a trailing comma all yield an empty item, which is reported as
    // Malformed.
    if (item.empty()) return fail(TGlyphSelectorErrorKind::Malformed, item);

    const size_t dash = item.find('-');
    const auto single = DecimalIndex(item);
    // "36-40" gives first 36 and last 40. "a-b" or "-5" fail DecimalIndex on one side and fall
    // through to the U+ and name tests.
    const auto first = dash == std::string::npos ? std::nullopt : DecimalIndex(item.substr(0, dash));
    const auto last = dash == std::string::npos ? std::nullopt : DecimalIndex(item.substr(dash + 1));
    // The single-number test comes first, so a digit-only item is always an index and never a
    // name.
    if (single) {
      if (*single >= count) return fail(TGlyphSelectorErrorKind::OutOfRange, item);
      indices.insert(int(*single));
    } else if (first && last) {
      if (*first > *last) return fail(TGlyphSelectorErrorKind::ReversedRange, item);
      if (*last >= count) return fail(TGlyphSelectorErrorKind::OutOfRange, item);
      // The set drops repeats, so "36-40,38" yields 36 through 40 once each.
      for (long i = *first; i <= *last; ++i) indices.insert(int(i));
    } else if (item.size() > 1 && (item[0] == 'U' || item[0] == 'u') && item[1] == '+') {
      const auto code = CodePoint(item);
      if (!code) return fail(TGlyphSelectorErrorKind::Malformed, item);
      const auto glyph = GlyphOfCharacter(font, *code);
      if (!glyph) return fail(TGlyphSelectorErrorKind::Unmapped, item);
      if (*glyph >= count) return fail(TGlyphSelectorErrorKind::OutOfRange, item);
      indices.insert(*glyph);
    } else {
      if (names.empty() && font.Table<TFTpost>()) {
        // post numbers glyphs from 1, hence n - 1 as the index. Glyphs without a name text are
        // left out.
        for (int n = 1; n <= count; ++n) {
          TNameFormat2 name;
          if (font.Table<TFTpost>()->GetGlyphName(n, name) && !name.Name.empty()) names.emplace(name.Name, n - 1);
        }
      }
      auto it = names.find(item);
      if (it == names.end()) return fail(TGlyphSelectorErrorKind::UnknownName, item);
      indices.insert(it->second);
    }
    if (comma == std::string::npos) break;
  }
  // The std::set order gives ascending indices, each once.
  result.Indices.assign(indices.begin(), indices.end());
  return result;
}

namespace {

// The one code point text holds in UTF-8; nullopt for anything else.
std::optional<uint32_t> SingleCharacter(const std::string& text) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  if (n == 1 && b[0] < 0x80) return b[0];
  // The lead byte picks the sequence length: 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx gives
  // 4. A continuation byte or any other lead gives 0, and so does a byte count that differs from
  // the length.
  size_t length = (b[0] & 0xE0) == 0xC0 ? 2 : (b[0] & 0xF0) == 0xE0 ? 3 : (b[0] & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || n != length) return std::nullopt;
  // 0x7F >> length keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07. For "é" (C3 A9) that is
  // 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  uint32_t code = b[0] & (0x7F >> length);
  for (size_t i = 1; i < n; ++i) {
    if ((b[i] & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (b[i] & 0x3F);
  }
  return code;
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::optional<int> FindGlyphByTyping(const TFTfont& font, const std::string& typed) {
  // Spaces and tabs are trimmed from both ends; blank input gives nullopt.
  const size_t from = typed.find_first_not_of(" \t");
  if (from == std::string::npos) return std::nullopt;
  const std::string text = typed.substr(from, typed.find_last_not_of(" \t") - from + 1);
  const TFTglyf* glyf = font.Table<TFTglyf>();
  const int count = glyf ? glyf->Count() : int(font.GlyphCount());
  // Digits are always an index, so typing "1" finds glyph 1, not the glyph that character '1' maps
  // to.
  if (const auto index = DecimalIndex(text)) {
    if (*index < count) return int(*index);
    return std::nullopt;
  }
  // Requiring more than two characters lets a bare "U+" fall through to name matching as a prefix.
  if (text.size() > 2 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+') {
    const auto code = CodePoint(text);
    const auto glyph = code ? GlyphOfCharacter(font, *code) : std::nullopt;
    if (glyph && *glyph < count) return glyph;
    return std::nullopt;
  }
  // Without a post table the vector stays empty, so every name step is skipped and only indices,
  // U+ codes and single characters can match.
  std::vector<std::string> names;
  if (const TFTpost* post = font.Table<TFTpost>()) {
    names.resize(size_t(count));
    for (int n = 1; n <= count; ++n) {
      TNameFormat2 name;
      if (post->GetGlyphName(n, name)) names[size_t(n - 1)] = name.Name;
    }
  }
  // Exact names are checked before characters: typing "A" picks the glyph named "A" even if the
  // cmap maps A to another glyph.
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == text) return int(i);
  if (const auto code = SingleCharacter(text)) {
    const auto glyph = GlyphOfCharacter(font, *code);
    if (glyph && *glyph < count) return glyph;
  }
  // rfind(text, 0) == 0 tests for a prefix, and the lowest index wins: "ae" finds the first glyph
  // whose name starts with "ae".
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i].rfind(text, 0) == 0) return int(i);
  const std::string lower = Lower(text);
  // Case is ignored only after the case-sensitive pass found nothing, so "A" prefers "Aacute" to
  // "a".
  for (size_t i = 0; i < names.size(); ++i)
    if (Lower(names[i]).rfind(lower, 0) == 0) return int(i);
  return std::nullopt;
}

}  // namespace cvl
