#pragma once
// What the kerning dialogs do to the font's kern table: the rows of the pair list, and
// adding, changing and deleting pairs in the subtable each pair belongs to, with the table
// created for the first pair and removed with the last.
#include <cstdint>
#include <string>
#include <vector>

#include "font/tables/kern.h"

namespace cvl {

class TFTfont;

// One line of the pair list: the subtable (position from 0) and its pair.
struct TKerningRow {
  int Subtable = 0;
  TcvlKerningPair Pair;
  bool operator==(const TKerningRow&) const = default;
};

// Every pair of every subtable, subtable by subtable in pair order; empty without kern.
std::vector<TKerningRow> KerningRows(const TFTfont& font);
// The subtable new pairs go to: the last one; -1 without a kern table.
int DefaultWorkingSubtable(const TFTfont& font);

enum class TKernAddResult {
  Added,
  AlreadyPresent,    // the subtable has a pair of these glyphs already; its value stays
  LeftTooLarge,      // a left glyph index of 32768 or more cannot be held
  GlyphOutsideFont,  // a glyph index not below numGlyphs
  SubtableFull,      // the subtable holds the most pairs a subtable can be written with
  Declined,          // the user chose not to add it when warned of what it would do
};
// Adds a pair to the working subtable. Without a kern table one is created (and counted as
// an added table); without a working subtable (-1, or a position past the last) a new
// horizontal subtable is appended and `workingSubtable` set to it. Every refusal is found
// before anything changes.
TKernAddResult AddKerningPair(TFTfont& font, int& workingSubtable, const TcvlKerningPair& pair);

// The rows a list shows: those of one subtable (-1: every subtable) whose left or right
// glyph matches the filter text. A number matches that glyph index; other text matches
// glyph names containing it, ignoring ASCII case (glyphNames[i] is glyph i's name, may be
// shorter than the font). An empty text matches every row. Positions into `rows`.
std::vector<int> FilterKerningRows(const std::vector<TKerningRow>& rows, int subtable, const std::string& text,
                                   const std::vector<std::string>& glyphNames);
// The PostScript names of every glyph ("" for a glyph without one).
std::vector<std::string> GlyphNameList(const TFTfont& font);

// Sets the value of the pair of these glyphs in that subtable; false when there is none.
bool SetKerningValue(TFTfont& font, int subtable, uint16_t left, uint16_t right, int16_t value);
// Deletes the pair of these glyphs from that subtable (false when there is none); a
// subtable left without pairs goes, and the kern table with its last subtable.
bool DeleteKerningPair(TFTfont& font, int subtable, uint16_t left, uint16_t right);
// Deletes every pair of that subtable, then the subtable, and the kern table when it was
// the last one. False when there is no such subtable.
bool DeleteAllKerningPairs(TFTfont& font, int subtable);

// The kerning a kern table gives a pair as text is shaped with it: every horizontal subtable
// that is not cross-stream applies, so their values for the pair add up.
int KernTableKerningOf(const TFTkern& kern, uint16_t left, uint16_t right);
// Changes the kerning of a pair by delta font units: the pair's value in the last applying
// subtable that holds it changes; a pair no such subtable holds is added, with value delta, to
// the last applying subtable (a new horizontal subtable when none has room). False, with
// nothing changed, when a glyph is not below glyphCount, the left glyph cannot be held
// (32768 or more) or the value would leave 16 bits.
bool AdjustKernTablePair(TFTkern& kern, uint16_t glyphCount, uint16_t left, uint16_t right, int delta);
// The subtable whose pair AdjustKernTablePair changes: the last applying subtable that holds
// the pair; -1 when none does.
int KernTableSubtableOf(const TFTkern& kern, uint16_t left, uint16_t right);

}  // namespace cvl
