#pragma once
// What the grayscale dialogs do to the font's gasp table. The ranges stay sorted by limit
// with no limit twice, the last range covers every size up to 65535, and behaviour bits
// the dialogs do not show (the symmetric ones of gasp version 1) are kept when the two
// shown bits change.
#include <cstdint>
#include <string>

#include "font/tables/gasp.h"

namespace cvl {

class TFTfont;

constexpr uint16_t GaspGridfit = 0x0001;
constexpr uint16_t GaspGrayscale = 0x0002;
constexpr uint16_t GaspAllSizes = 0xFFFF;

// "Gridfitting", "Grayscale rendering", "Gridfitting and grayscale rendering" for the two
// shown bits, "" for neither; further bits follow in hexadecimal ("... (+0x000C)").
std::string GaspBehaviorText(uint16_t behavior);
// The behaviour with the two shown bits set as given and every other bit kept.
uint16_t WithShownGaspBits(uint16_t behavior, bool gridfit, bool grayscale);

enum class TGaspEditResult {
  Done,
  Replaced,        // add: a range with that limit existed; its shown bits were replaced
  FirstMustCover,  // add: the first range of a table must have the limit 65535
  PastLastRange,   // add: a limit above the last range's would leave sizes uncovered
  OutOfOrder,      // limit change: the limit must stay between its neighbours' limits
  LastRange,       // limit change: the last range's limit stays
};
// Adds a range; creates the table (counted as an added table) when the font has none.
TGaspEditResult AddGaspRange(TFTfont& font, const TcvlGaspRange& range);
// Changes the limit of the range at pos; refused (nothing changed) when the order would
// break or the range is the last one.
TGaspEditResult SetGaspLimit(TFTGasp& gasp, int pos, uint16_t limit);
// Sets the two shown bits of the range at pos, keeping the others.
void SetGaspShownBits(TFTGasp& gasp, int pos, bool gridfit, bool grayscale);
// Deletes the range at pos; the table goes with its last range.
void DeleteGaspRange(TFTfont& font, int pos);
// Deletes every range and the table.
void DeleteAllGaspRanges(TFTfont& font);

}  // namespace cvl
