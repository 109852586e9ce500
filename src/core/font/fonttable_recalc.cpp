#include <algorithm>
#include <string>

#include "base/errors.h"
#include "base/numeric.h"
#include "font/fonttable_cmap.h"
#include "font/fonttable_font.h"
#include "font/fonttable_glyf.h"
#include "font/fonttable_head.h"
#include "font/fonttable_hhea.h"
#include "font/fonttable_hmtx.h"
#include "font/fonttable_maxp.h"
#include "font/fonttable_os_2.h"
#include "geometry/pixelcoord.h"

namespace cvl {

// The fields nobody edits by hand are derived again before every save: glyph boxes, the
// font box, maxp's maxima, the metrics of composites that borrow a component's metrics,
// hhea's extremes and OS/2's first and last character. A value that does not fit its field
// throws ERangeError here, before the file is opened.
void TFTfont::RecalculateTables() {
  TFTglyf* glyf = Glyf();

  if (glyf) {
    // 1. Every glyph's own box from its outline (a composite from its placed components).
    //    A composite that contains itself throws ECycleError naming the glyph.
    for (int n = 1; n <= glyf->Count(); ++n) RecalcGlyphBounds(*glyf, n);

    // 2. The font box over simple and composite glyphs (zeros when there are none).
    if (Head()) {
      const TGlyphIntBox box = glyf->FontBox();
      Head()->SetBounds({box.XMin, box.YMin, box.XMax, box.YMax});
    }

    // 3. and 4. maxp's maxima.
    if (Maxp()) {
      const TGlyphSimpleMaxima simple = glyf->SimpleMaxima();
      const TGlyphCompositeMaxima composite = glyf->CompositeMaxima();
      const uint16_t points = Checked<uint16_t>(composite.MaxCompositePoints);
      const uint16_t contours = Checked<uint16_t>(composite.MaxCompositeContours);
      const uint16_t elements = Checked<uint16_t>(composite.MaxComponentElements);
      const uint16_t depth = Checked<uint16_t>(composite.MaxComponentDepth);
      Maxp()->SetSimpleMaxima(simple.MaxPoints, simple.MaxContours);
      Maxp()->SetCompositeMaxima(points, contours, elements, depth);
    }

    // 5. Composites that take a component's metrics.
    ApplyComponentMetrics();

    // 6. hhea's extremes over the simple glyphs, from the stored lsb and box.
    if (Hhea() && Hmtx()) {
      int64_t advanceWidthMax = 0, minLsb = 32000, minRsb = 32000, xMaxExtent = -32000;
      for (int n = 1; n <= glyf->Count(); ++n) {
        const TGlyphEntry& e = glyf->Entry(n);
        if (e.Kind != GlyphKindSimple || !e.Simple) continue;
        const THorMetric m = Hmtx()->GetMetrics(n);
        const int64_t width = Nearest(e.Simple->XMax) - Nearest(e.Simple->XMin);
        advanceWidthMax = std::max<int64_t>(advanceWidthMax, m.AdvanceWidth);
        minLsb = std::min<int64_t>(minLsb, m.LeftSideBearing);
        minRsb = std::min<int64_t>(minRsb, int64_t{m.AdvanceWidth} - m.LeftSideBearing - width);
        xMaxExtent = std::max<int64_t>(xMaxExtent, m.LeftSideBearing + width);
      }
      Hhea()->SetExtremes(Checked<int32_t>(advanceWidthMax), Checked<int32_t>(minLsb), Checked<int32_t>(minRsb),
                          Checked<int32_t>(xMaxExtent));
    }
  }

  // 7. OS/2's first and last character from the character map.
  if (OS2() && Cmap()) {
    const auto [first, last] = Cmap()->FirstLastChar();
    OS2()->SetFirstLastChar(first, last);
  }
}

void TFTfont::ApplyComponentMetrics() {
  TFTglyf* glyf = Glyf();
  if (!glyf || !Hmtx()) return;
  for (int n = 1; n <= glyf->Count() && n <= 65535; ++n)
    if (glyf->Entry(n).Kind == GlyphKindComposite) ApplyComponentMetrics(static_cast<uint16_t>(n));
}

// The composite's hmtx entry becomes a copy of the entry of its last component that has
// UseMyMetrics set; composites without one keep their entry.
void TFTfont::ApplyComponentMetrics(uint16_t n) {
  TFTglyf* glyf = Glyf();
  TFThmtx* hmtx = Hmtx();
  if (!glyf || !hmtx || n < 1 || n > glyf->Count() || n > hmtx->Count()) return;
  const TGlyphEntry& e = glyf->Entry(n);
  if (e.Kind != GlyphKindComposite || !e.Composite) return;
  const TGlyphComponent* chosen = nullptr;
  for (const TGlyphComponent& c : e.Composite->Components)
    if (c.UseMyMetrics) chosen = &c;
  if (!chosen || chosen->GlyphIndex + 1 > hmtx->Count()) return;
  hmtx->SetMetrics(n, hmtx->GetMetrics(chosen->GlyphIndex + 1));
}

}  // namespace cvl
