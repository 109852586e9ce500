/*
 * Edits the font's gasp table for the grayscale dialogs. Adding a range creates the table when the
 * font has none and refuses limits that would leave sizes uncovered. Limit changes must keep each
 * limit strictly between its neighbours'. Deleting the last range drops the table from the font.
 * Edits of the two shown bits go through WithShownGaspBits so the other behaviour bits survive.
 */
#include "font/rules/gasp.h"

#include <cstdio>
#include <memory>

#include "font/font.h"

namespace cvl {

namespace {

// Unsets the typed table and drops the "gasp" entry, so a table whose last range went does not
// stay in the font with zero ranges.
void DropTableWhenEmpty(TFTfont& font) {
  const TFTGasp* gasp = font.Table<TFTGasp>();
  if (gasp && gasp->RangeCount() == 0) {
    font.SetTable(std::unique_ptr<TFTGasp>());
    font.RemoveTable("gasp");
  }
}

}  // namespace

std::string GaspBehaviorText(uint16_t behavior) {
  static const char* const shown[4] = {"", "Gridfitting", "Grayscale rendering",
                                       "Gridfitting and grayscale rendering"};
  // The two low bits index the text: 1 gridfit, 2 grayscale, 3 both, 0 the empty text.
  std::string text = shown[behavior & 3];
  const uint16_t others = behavior & ~uint16_t(3);
  // Any higher bits follow in hex, for example 0x000F gives "Gridfitting and grayscale rendering
  // (+0x000C)" and 0x0004 gives "(+0x0004)" with no leading space.
  if (others) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "(+0x%04X)", unsigned(others));
    text += text.empty() ? hex : std::string(" ") + hex;
  }
  return text;
}

uint16_t WithShownGaspBits(uint16_t behavior, bool gridfit, bool grayscale) {
  // Clears bits 0 and 1, then sets them from the flags; for example 0x0006 with gridfit on and
  // grayscale off gives 0x0005.
  return uint16_t((behavior & ~(GaspGridfit | GaspGrayscale)) | (gridfit ? GaspGridfit : 0) |
                  (grayscale ? GaspGrayscale : 0));
}

TGaspEditResult AddGaspRange(TFTfont& font, const TcvlGaspRange& range) {
  TFTGasp* gasp = font.Table<TFTGasp>();
  // A missing or empty table takes only the catch-all limit 65535 as its first range, so every
  // size stays covered.
  if (!gasp || gasp->RangeCount() == 0) {
    if (range.MaxPPEM != GaspAllSizes) return TGaspEditResult::FirstMustCover;
    if (!gasp) {
      font.SetTable(std::make_unique<TFTGasp>());
      font.CountAddedTable();
      gasp = font.Table<TFTGasp>();
    }
    gasp->AddRange(range);
    return TGaspEditResult::Done;
  }
  // An existing range with that limit is updated instead of duplicated: its shown bits come from
  // the new range, its other bits stay and the new range's other bits are ORed in.
  const int existing = gasp->FindRange(range.MaxPPEM);
  if (existing >= 0) {
    TcvlGaspRange& r = gasp->Range(existing);
    r.Behavior = WithShownGaspBits(r.Behavior, range.Behavior & GaspGridfit, range.Behavior & GaspGrayscale) |
                 (range.Behavior & ~(GaspGridfit | GaspGrayscale));
    return TGaspEditResult::Replaced;
  }
  // A limit above the last range's limit that is not 65535 would leave the sizes past the last
  // range uncovered, so it is refused.
  const uint16_t last = gasp->Range(gasp->RangeCount() - 1).MaxPPEM;
  if (range.MaxPPEM > last && range.MaxPPEM != GaspAllSizes) return TGaspEditResult::PastLastRange;
  gasp->AddRange(range);
  return TGaspEditResult::Done;
}

TGaspEditResult SetGaspLimit(TFTGasp& gasp, int pos, uint16_t limit) {
  // The last range's limit can only be "set" to the value it already has.
  if (pos == gasp.RangeCount() - 1) return gasp.Range(pos).MaxPPEM == limit ? TGaspEditResult::Done
                                                                              : TGaspEditResult::LastRange;
  const TcvlGaspRange& r = gasp.Range(pos);
  if (r.MaxPPEM == limit) return TGaspEditResult::Done;
  // With limits 8, 16 and 65535, the range at pos 1 accepts only 9..65534.
  if ((pos > 0 && limit <= gasp.Range(pos - 1).MaxPPEM) || limit >= gasp.Range(pos + 1).MaxPPEM)
    return TGaspEditResult::OutOfOrder;
  gasp.Range(pos).MaxPPEM = limit;
  return TGaspEditResult::Done;
}

void SetGaspShownBits(TFTGasp& gasp, int pos, bool gridfit, bool grayscale) {
  TcvlGaspRange& r = gasp.Range(pos);
  r.Behavior = WithShownGaspBits(r.Behavior, gridfit, grayscale);
}

void DeleteGaspRange(TFTfont& font, int pos) {
  TFTGasp* gasp = font.Table<TFTGasp>();
  if (!gasp) return;
  gasp->DeleteRange(pos);
  DropTableWhenEmpty(font);
}

void DeleteAllGaspRanges(TFTfont& font) {
  if (TFTGasp* gasp = font.Table<TFTGasp>()) gasp->ClearRanges();
  DropTableWhenEmpty(font);
}

}  // namespace cvl
