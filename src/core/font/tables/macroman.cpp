/*
 * Converts between UTF-8 text and Macintosh Roman bytes through one 128-entry table for bytes 0x80
 * and up, with bytes below 0x80 passed through unchanged. Decoding looks each high byte up by
 * position; encoding splits the UTF-8 into code points with Utf8ToCodePoints and searches the
 * table for each, the position found plus 0x80 being the byte.
 */
#include "font/tables/macroman.h"

#include <algorithm>
#include <array>

#include "font/tables/name.h"

namespace cvl {

namespace {

// The characters of bytes 0x80 to 0xFF (bytes below 0x80 are ASCII). 0xDB is the euro sign
// and 0xF0 the Apple logo in the private use area, as Apple's current mapping has them.
constexpr std::array<char16_t, 128> HighHalf = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

}  // namespace

// The lead byte sets how many continuation bytes follow and how many of its own bits count, and
// each continuation byte adds six bits. For C3 A9: C3 >> 5 is 6, so one extra byte; c starts at 3
// and becomes 3 << 6 | 0x29 = 0xE9.
std::u32string Utf8ToCodePoints(const std::string& text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool good = extra >= 0 && i + size_t(extra) < text.size();
    for (int k = 1; good && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + size_t(k)]);
      good = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // A bad lead byte, a sequence cut off by the end of the text, or a follower not of the form
    // 10xxxxxx yields U+FFFD and skips only the lead byte, so the following bytes are read again.
    if (!good) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    out += c;
    i += size_t(extra) + 1;
  }
  return out;
}

std::string MacRomanToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out += b < 0x80 ? std::string(1, ch) : CodePointToUtf8(HighHalf[b - 0x80]);
  }
  return out;
}

bool Utf8ToMacRoman(const std::string& text, std::string& bytes, std::vector<std::string>* unmappable) {
  bytes.clear();
  bool all = true;
  for (char32_t c : Utf8ToCodePoints(text)) {
    if (c < 0x80) {
      bytes += char(c);
      continue;
    }
    const auto it = std::find(HighHalf.begin(), HighHalf.end(), char16_t(c));
    // The c <= 0xFFFF test keeps a code point beyond 16 bits from matching an entry equal to its
    // truncated char16_t value.
    if (c <= 0xFFFF && it != HighHalf.end()) {
      bytes += char(0x80 + (it - HighHalf.begin()));
      continue;
    }
    all = false;
    if (unmappable) {
      const std::string s = CodePointToUtf8(c);
      if (std::find(unmappable->begin(), unmappable->end(), s) == unmappable->end()) unmappable->push_back(s);
    }
  }
  return all;
}

}  // namespace cvl
