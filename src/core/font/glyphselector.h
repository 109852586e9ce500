#pragma once
// Glyphs named on a command line: a comma-separated list whose items are glyph names of the
// post table, glyph indices as the file counts them (from 0), ranges A-B of indices, and
// U+XXXX for the glyph a character maps to. Every verb that takes glyphs reads them here, so
// they all understand the same items and word a bad one the same way.
#include <optional>
#include <string>
#include <vector>

namespace cvl {

class TFTfont;

// Why an item names no glyph.
enum class TGlyphSelectorErrorKind {
  Malformed,      // an empty item, or text that cannot be a name, index, range or U+ code
  UnknownName,    // no glyph carries that name
  OutOfRange,     // an index at or beyond the glyph count
  ReversedRange,  // a range A-B with A > B
  Unmapped,       // U+XXXX that no character map maps to a glyph
};

struct TGlyphSelectorError {
  TGlyphSelectorErrorKind Kind = TGlyphSelectorErrorKind::Malformed;
  std::string Item;    // the offending item as given
  int GlyphCount = 0;  // the font's glyph count, for the out-of-range wording
};

// The one wording of a bad item: "glyph 'ITEM': " and the reason.
std::string GlyphSelectorErrorText(const TGlyphSelectorError& error);

// The glyphs a selector names, as glyph indices from 0, ascending and each once; or the
// first bad item.
struct TGlyphSelection {
  std::vector<int> Indices;
  std::optional<TGlyphSelectorError> Error;
  explicit operator bool() const { return !Error; }
};

// Reads text against font. A purely numeric item is always an index (a glyph named "12" is
// reached as its index); any other item without a colon-free U+ prefix is a name.
TGlyphSelection ParseGlyphSelector(const TFTfont& font, const std::string& text);

// The glyph a character maps to: the first of the Unicode subtables (3,10), (0,6), (0,4),
// (3,1), (0,3), (0,*) that maps it. Glyph index, or nullopt when none does.
std::optional<int> GlyphOfCharacter(const TFTfont& font, uint32_t code);

// The glyph a user means by typing text into a glyph picker, looked up as it is typed: a
// number is a glyph index; "U+XXXX" the glyph of that character; a glyph name the glyph of
// that name; a single character (in UTF-8) the glyph it maps to; otherwise the first glyph,
// in index order, whose name begins with the text (case first as typed, then ignoring
// case). nullopt when nothing matches (or the text is empty).
std::optional<int> FindGlyphByTyping(const TFTfont& font, const std::string& text);

// How selectors are written, for --help and error hints.
extern const char* const GlyphSelectorHelp;

}  // namespace cvl
