/*
 * Reads, writes and edits the post table. A 32-byte header layout is shared by every format. For
 * format 2.0, Decode turns the glyph name indices and the length-prefixed string area into Names,
 * one entry per glyph, filling in the text of custom entries. Serialize numbers custom names again
 * from 258 in entry order and writes their strings in that same order, so entry indices need only
 * tell standard from custom. The editing methods keep standard entries free of text through
 * Stored, and GetGlyphName fills in the standard text from StandardGlyphNames on the copy it hands
 * out.
 */
#include "font/tables/post.h"

#include <algorithm>
#include <string>

#include "base/numeric.h"
#include "font/tables/layout.h"

namespace cvl {

// Indexed by a standard Index (0..257) in GetGlyphName.
const std::array<const char*, 258> StandardGlyphNames = {
    "notdef", "null", "CR", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent",
    "ampersand", "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen",
    "period", "slash", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight",
    "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at", "A", "B", "C", "D",
    "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave",
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s",
    "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", "Adieresis",
    "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute", "agrave",
    "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute", "egrave", "ecircumflex",
    "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute", "ograve",
    "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex", "udieresis", "dagger",
    "degree", "cent", "sterling", "section", "bullet", "paragraph", "germandbls", "registered",
    "copyright", "trademark", "acute", "dieresis", "notequal", "AE", "Oslash", "infinity",
    "plusminus", "lessequal", "greaterequal", "yen", "mu", "partialdiff", "summation", "product",
    "pi", "integral", "ordfeminine", "ordmasculine", "Omega", "ae", "oslash", "questiondown",
    "exclamationdown", "logicalnot", "radical", "florin", "approxequal", "increment",
    "guillemotleft", "guillemotright", "ellipsis", "nbspace", "Agrave", "Atilde", "Otilde", "OE",
    "oe", "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft", "quoteright", "divide",
    "lozenge", "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft", "guilsinglright",
    "fi", "fl", "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase", "perthousand",
    "Acircumflex", "Ecircumflex", "Aacute", "Edieresis", "Egrave", "Iacute", "Icircumflex",
    "Idieresis", "Igrave", "Oacute", "Ocircumflex", "applelogo", "Ograve", "Uacute", "Ucircumflex",
    "Ugrave", "dotlessi", "circumflex", "tilde", "macron", "breve", "dotaccent", "ring", "cedilla",
    "hungarumlaut", "ogonek", "caron", "Lslash", "lslash", "Scaron", "scaron", "Zcaron", "zcaron",
    "brokenbar", "Eth", "eth", "Yacute", "yacute", "Thorn", "thorn", "minus", "multiply",
    "onesuperior", "twosuperior", "threesuperior", "onehalf", "onequarter", "threequarters",
    "franc", "Gbreve", "gbreve", "Idot", "Scedilla", "scedilla", "Cacute", "cacute", "Ccaron",
    "ccaron", "dcroat"};

namespace {

// The header every format has.
const TTableLayout<TFTpost>& HeaderLayout() {
  static const TTableLayout<TFTpost> layout = {{
      Field<&TFTpost::format>("format"),
      Field<&TFTpost::italicAngle>("italicAngle"),
      Field<&TFTpost::underlinePosition>("underlinePosition"),
      Field<&TFTpost::underlineThickness>("underlineThickness"),
      Field<&TFTpost::isFixedPitch>("isFixedPitch"),
      Field<&TFTpost::minMemType42>("minMemType42"),
      Field<&TFTpost::maxMemType42>("maxMemType42"),
      Field<&TFTpost::minMemType1>("minMemType1"),
      Field<&TFTpost::maxMemType1>("maxMemType1"),
  }};
  return layout;
}

}  // namespace

bool TFTpost::Load(TByteSpan table) {
  try {
    Decode(table);
    return true;
  } catch (const ERangeError&) {
    return false;
  }
}

void TFTpost::Decode(TByteSpan table) {
  try {
    TFTpost t;
    // The header fields are read first; the reader then starts right after them, at offset 32.
    HeaderLayout().Read(t, table, HeaderSize);
    TByteReader r(table, HeaderSize);
    if (t.format == PostFormat2) {
      const uint16_t count = r.U16();
      std::vector<uint16_t> indices(count);
      for (auto& index : indices) index = r.U16();
      // The string area: length-prefixed strings up to the end of the table. A string
      // running past the end ends the area; only an index that needs it fails the load.
      std::vector<std::string> strings;
      // Example: with 3 bytes left and a length byte of 5, the loop stops, and the 2 bytes after
      // the length byte are dropped along with any strings past them.
      while (r.Remaining() > 0) {
        const uint8_t len = r.U8();
        if (r.Remaining() < len) break;
        TByteSpan s = r.Bytes(len);
        strings.emplace_back(s.begin(), s.end());
      }
      t.Names.reserve(count);
      for (uint16_t index : indices) {
        TNameFormat2 name{index, {}};
        if (index >= FirstCustomNameIndex) {
          // Example: index 260 takes strings[2], the third string of the area.
          const size_t k = index - FirstCustomNameIndex;
          // An index whose string is missing names no glyph: it reads as index 0 (.notdef),
          // as other font tools read it, instead of making the font unloadable.
          if (k < strings.size())
            name.Name = strings[k];
          else
            name.Index = 0;
        }
        t.Names.push_back(std::move(name));
      }
    } else if (IsUnsupportedFormat(t.format)) {
      // The table then holds only its header, as Serialize writes nothing more for format 3.0.
      t.format = PostFormat3;
    }
    *this = std::move(t);
  } catch (const ETruncated&) {
    // Within the format 2.0 part, only the count and index reads can run out, because the string
    // loop checks Remaining before each of its reads.
    throw ETableDecode("the glyph name indices run past the end of the table");
  }
}

TBytes TFTpost::Serialize() const {
  TByteWriter w;
  HeaderLayout().Write(*this, w);
  if (format != PostFormat2) return w.Take();

  // Example: entries with indices 0, 300, 5 and 1000 are written as 0, 258, 5 and 259. The second
  // loop then writes the strings of entries 300 and 1000 in that order, so 258 and 259 point at
  // them when the table is read again.
  w.U16(Checked<uint16_t>(Names.size()));
  // Custom names are numbered again from 258 in entry order.
  int next = FirstCustomNameIndex;
  for (const TNameFormat2& name : Names) {
    if (name.Index < FirstCustomNameIndex) {
      w.U16(name.Index);
    } else {
      // 65535 - 258 + 1 = 65278 custom names fit; one more throws.
      if (next > MaxNameIndex) throw ERangeError("post: too many custom glyph names");
      w.U16(static_cast<uint16_t>(next++));
    }
  }
  for (const TNameFormat2& name : Names) {
    if (name.Index < FirstCustomNameIndex) continue;
    // The length byte holds the low byte of the name's length.
    const uint8_t len = static_cast<uint8_t>(name.Name.size() & 0xFF);
    w.U8(len);
    w.Bytes(TByteSpan(reinterpret_cast<const uint8_t*>(name.Name.data()), len));
  }
  return w.Take();
}

bool TFTpost::GetGlyphName(int n, TNameFormat2& name) const {
  // The reset comes first so that a false result still hands out index 0 and empty text.
  name = TNameFormat2{};
  if (!IsFormat2() || n < 1 || n > NameCount()) return false;
  name = Names[n - 1];
  // Only the copy gets the standard text; the stored entry keeps its Name empty.
  if (name.Index < FirstCustomNameIndex) name.Name = StandardGlyphNames[name.Index];
  return true;
}

namespace {
// Drops the text of a standard index so Names keeps empty text on standard entries, whatever the
// caller passed.
TNameFormat2 Stored(const TNameFormat2& name) {
  if (name.Index < FirstCustomNameIndex) return {name.Index, {}};
  return name;
}
}  // namespace

bool TFTpost::SetGlyphName(int n, const TNameFormat2& name) {
  if (!IsFormat2() || n < 1 || n > NameCount()) return false;
  Names[n - 1] = Stored(name);
  return true;
}

bool TFTpost::InsertGlyphName(int n, const TNameFormat2& name) {
  // n equal to NameCount() + 1 appends after the last entry.
  if (!IsFormat2() || n < 1 || n > NameCount() + 1) return false;
  Names.insert(Names.begin() + (n - 1), Stored(name));
  return true;
}

bool TFTpost::DeleteGlyphName(int n) {
  if (!IsFormat2() || n < 1 || n > NameCount()) return false;
  Names.erase(Names.begin() + (n - 1));
  return true;
}

uint16_t TFTpost::NextCustomIndex() const {
  // Starting at -1 makes an empty list, or one with only standard indices, answer 258. Example:
  // indices {0, 300} give 301.
  int largest = -1;
  for (const TNameFormat2& name : Names) largest = std::max<int>(largest, name.Index);
  // When the largest index is 65535, largest + 1 would not fit 16 bits, so the search below runs
  // instead. Example: {0, 65535} gives 258.
  if (largest < MaxNameIndex) return static_cast<uint16_t>(std::max(int(FirstCustomNameIndex), largest + 1));
  // Custom names are numbered again from 258 on save, so any index not in use will do; the
  // lowest free one is taken instead of wrapping to 0, which would name the glyph .notdef.
  std::vector<bool> used(size_t(MaxNameIndex) + 1, false);
  for (const TNameFormat2& name : Names) used[name.Index] = true;
  for (int i = FirstCustomNameIndex; i <= MaxNameIndex; ++i)
    if (!used[size_t(i)]) return static_cast<uint16_t>(i);
  throw ERangeError("post: every custom glyph name index is in use");
}

int TFTpost::CustomNameCount() const {
  int count = 0;
  // The comparison adds 1 for each custom entry and 0 otherwise.
  for (const TNameFormat2& name : Names) count += name.Index >= FirstCustomNameIndex;
  return count;
}

int TFTpost::FixGlyphNames(int numGlyphs) {
  if (!IsFormat2()) return 0;
  // A negative numGlyphs counts as 0 and removes every entry. Example: 10 entries and numGlyphs 8
  // remove the last 2 and return 2.
  const int keep = std::max(numGlyphs, 0);
  if (NameCount() <= keep) return 0;
  const int removed = NameCount() - keep;
  Names.resize(keep);
  return removed;
}

}  // namespace cvl
