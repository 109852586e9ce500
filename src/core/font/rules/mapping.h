#pragma once
// The editing rules behind the glyph properties, mapping and platform dialogs: which codes a
// subtable maps to a glyph, adding a code with its three outcomes, reading a code typed in
// hexadecimal or decimal, the platform/encoding pairs of the name table with adding,
// deleting and converting a pair (its cmap subtable together with its name records), the
// metrics a glyph may be given by hand, and a glyph's PostScript name from typed text.
#include <cstdint>
#include <string>
#include <vector>

#include "font/tables/cmap.h"
#include "font/tables/name.h"
#include "font/tables/post.h"

namespace cvl {

class TFTfont;
class TFTglyf;

// ---- character codes -----------------------------------------------------------------------

// The highest code a subtable can be given: 0x10FFFF for format 12, 0xFF for platform 1,
// else 0xFFFF.
uint32_t MaxCodeOf(const TCmapSubtable& subtable);

// "" when the subtable can hold code; else the message refusing it, naming the subtable (its
// format and platform/encoding) and the codes it holds. A format 4 subtable holds 0..0xFFFF,
// so 129504 (U+1F9E0) is refused there rather than cut to a code it could hold.
std::string CodeRefusal(const TCmapSubtable& subtable, uint64_t code);

// The codes the subtable at `position` (from 1) maps to glyph index `glyph`, in code order.
std::vector<uint32_t> CodesOfGlyphIn(const TFTcmap& cmap, int position, uint16_t glyph);

enum class TAddCodeResult {
  Added,             // the code maps to the glyph now
  AlreadyThisGlyph,  // it did already; nothing changed
  MappedElsewhere,   // it maps to another glyph and replace was false; nothing changed
  Refused,           // the subtable cannot hold it (code or glyph out of its range)
};
// Maps code to glyph in the subtable of that pair. A code mapped to another glyph moves only
// when replace is true.
TAddCodeResult AddCodeToGlyph(TFTcmap& cmap, uint32_t pairKey, uint32_t code, uint16_t glyph, bool replace);

// The value of a code field's text. Hexadecimal: digit by digit, 0-9 and A-F in either
// case, any other character counting as 0 ("4g" is 0x40). Decimal: the integer; a text that
// is no number gives `last`. Empty gives 0; a value above max gives max.
uint32_t ParseCodeText(const std::string& text, bool hexadecimal, uint32_t last, uint32_t max);
// "%x" or "%d".
std::string FormatCode(uint32_t code, bool hexadecimal);

// ---- platform/encoding pairs ---------------------------------------------------------------

// The pairs of the name table in record order, each once (as CmapPairKey): a table whose
// records are not sorted by pair would otherwise list a pair twice.
std::vector<uint32_t> NameTablePairs(const TFTname& name);
// The pairs "Add..." offers: each pair of ThePlatformRecord whose platform has no name
// record in the font and whose text is not among `listed`; and Microsoft UCS-4 (3,10), the
// companion of Microsoft Unicode for characters beyond U+FFFF, whenever the font has no
// such pair yet.
std::vector<TPlatformRecord> AddablePairs(const TFTname& name, const TFTcmap* cmap);
// The subtable format a new pair gets: 12 for the full-repertoire pairs (3,10), (0,4) and
// (0,6), else 4.
uint16_t NewSubtableFormat(uint16_t platform, uint16_t encoding);
// Adds the pair: its cmap subtable (when the font has a cmap and no such subtable) and a
// name record of name ID 2 with an empty text (language 1033 for platform 3, else 0).
void AddPlatformPair(TFTfont& font, uint16_t platform, uint16_t encoding);
// Deletes every name record of the pair and the pair's cmap subtable, when there is one.
void DeletePlatformPair(TFTfont& font, uint16_t platform, uint16_t encoding);
// The pair Change turns a Microsoft pair into: encoding 0 (Symbol) becomes 1 (Unicode),
// any other becomes 0.
uint32_t ChangedPair(uint16_t platform, uint16_t encoding);
enum class TChangePairResult { Changed, NotMicrosoft, TargetExists };
// Converts a Microsoft pair between Symbol and Unicode: its name records are written again
// under the new pair and its cmap subtable converts its codes (TFTcmap::ChangeSubtableIds).
// Refused, with nothing changed, when the new pair is already in the name table or the cmap:
// merging two pairs would overwrite one pair's names with the other's.
TChangePairResult ChangePlatformPair(TFTfont& font, uint16_t platform, uint16_t encoding);

// ---- glyph properties ----------------------------------------------------------------------

// The glyph number whose metrics composite glyph n takes (its last component with
// use-my-metrics), or 0 when its metrics are its own. A save gives such a composite its
// component's metrics again, so they are not edited by hand.
int MetricsSourceOf(const TFTglyf& glyf, int n);

enum class TGlyphNameResult { Stored, NotFormat2, Empty, TooLong, Duplicate };
// Gives glyph n the name typed (or the standard name picked: standardIndex 0..257, else -1).
// A typed name equal to a standard name takes its standard index; another name keeps the
// glyph's custom index, or gets NextCustomIndex when its index was a standard one. Refused:
// a post table not of format 2.0, an empty name, one longer than 63 characters, a name
// another glyph has (duplicateOf receives that glyph's number).
TGlyphNameResult SetGlyphNameText(TFTpost& post, int n, const std::string& text, int standardIndex,
                                  int* duplicateOf = nullptr);
// Glyph number of the first glyph other than n named `text`; 0 when none.
int GlyphNamed(const TFTpost& post, const std::string& text, int except = 0);

}  // namespace cvl
