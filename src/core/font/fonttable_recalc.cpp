#include "font/fonttable_font.h"

namespace cvl {

// The save-time recalculation of the derived fields. Until the glyph geometry is in place
// the derived fields are written as they stand.
void TFTfont::RecalculateTables() {}

void TFTfont::ApplyComponentMetrics() {}

void TFTfont::ApplyComponentMetrics(uint16_t) {}

}  // namespace cvl
