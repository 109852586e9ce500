#pragma once
// Macintosh Roman: the 8-bit character set of Macintosh name records (platform 1,
// encoding 0). Every byte stands for one character, so decoding never fails; encoding
// fails for characters the set does not hold.
#include <string>
#include <vector>

namespace cvl {

// The record's bytes as UTF-8 text.
std::string MacRomanToUtf8(const std::string& bytes);

// The UTF-8 text as Macintosh Roman bytes. Characters the set cannot hold are listed in
// `unmappable` (each once, in the order met, as UTF-8) and the result is false; `bytes`
// is then incomplete and must not be used.
bool Utf8ToMacRoman(const std::string& text, std::string& bytes, std::vector<std::string>* unmappable = nullptr);

// The code points of UTF-8 text (invalid bytes become U+FFFD), for the 8-bit encodings.
std::u32string Utf8ToCodePoints(const std::string& text);

}  // namespace cvl
