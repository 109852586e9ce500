#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/numeric.h"
#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/hmtx.h"
#include "font/tables/maxp.h"
#include "font/tables/os_2.h"
#include "geometry/pixelcoord.h"

namespace cvl {

// The fields nobody edits by hand are derived again before every save: glyph boxes, the
// font box, maxp's maxima, the metrics of composites that borrow a component's metrics,
// hhea's extremes and OS/2's first and last character. A value that does not fit its field
// throws ERangeError here, before the file is opened.
//
// Glyphs still in file form stay so: their boxes are measured from their bytes, and every
// walk through components measures a shared component once, so the work is linear in
// glyphs plus components however the composites nest.
void TFTfont::RecalculateTables() {
  TFTglyf* glyf = Table<TFTglyf>();

  if (glyf) {
    // Every glyph's own box from its outline (a composite from its placed components).
    // A composite that contains itself throws ECycleError naming the glyph.
    RecalcAllGlyphBounds(*glyf);

    // Each glyph's box goes into 16-bit fields: one that does not fit is named with its glyph.
    for (int n = 1; n <= glyf->Count(); ++n) {
      if (glyf->GlyphKind(n) == TGlyphKind::Empty) continue;
      const TGlyphIntBox box = glyf->GetBox(n);
      const std::pair<const char*, int32_t> sides[] = {
          {"xMin", box.XMin}, {"yMin", box.YMin}, {"xMax", box.XMax}, {"yMax", box.YMax}};
      for (const auto& [field, value] : sides)
        if (value < -32768 || value > 32767)
          throw ERangeError("glyph " + std::to_string(n) + ": its box field " + field + " would be " +
                            std::to_string(value) + ", outside -32768..32767");
    }

    // The font box over simple and composite glyphs (zeros when there are none).
    if (Table<TFThead>()) {
      const TGlyphIntBox box = glyf->FontBox();
      Table<TFThead>()->SetBounds({box.XMin, box.YMin, box.XMax, box.YMax});
    }

    // maxp's maxima.
    if (Table<TFTmaxp>()) {
      const TGlyphSimpleMaxima simple = glyf->SimpleMaxima();
      const TGlyphCompositeMaxima composite = glyf->CompositeMaxima();
      const uint16_t points = Checked<uint16_t>(composite.MaxCompositePoints);
      const uint16_t contours = Checked<uint16_t>(composite.MaxCompositeContours);
      const uint16_t elements = Checked<uint16_t>(composite.MaxComponentElements);
      const uint16_t depth = Checked<uint16_t>(composite.MaxComponentDepth);
      Table<TFTmaxp>()->SetSimpleMaxima(simple.MaxPoints, simple.MaxContours);
      Table<TFTmaxp>()->SetCompositeMaxima(points, contours, elements, depth);
    }

    // Composites that take a component's metrics.
    ApplyComponentMetrics();

    // hhea's extremes over the simple glyphs, from the stored lsb and box.
    if (Table<TFThhea>() && Table<TFThmtx>()) {
      int64_t advanceWidthMax = 0, minLsb = 32000, minRsb = 32000, xMaxExtent = -32000;
      for (int n = 1; n <= glyf->Count(); ++n) {
        if (glyf->GlyphKind(n) != TGlyphKind::Simple) continue;
        const THorMetric m = Table<TFThmtx>()->GetMetrics(n);
        const TGlyphIntBox box = glyf->GetBox(n);
        const int64_t width = int64_t{box.XMax} - box.XMin;
        advanceWidthMax = std::max<int64_t>(advanceWidthMax, m.AdvanceWidth);
        minLsb = std::min<int64_t>(minLsb, m.LeftSideBearing);
        minRsb = std::min<int64_t>(minRsb, int64_t{m.AdvanceWidth} - m.LeftSideBearing - width);
        xMaxExtent = std::max<int64_t>(xMaxExtent, m.LeftSideBearing + width);
      }
      Table<TFThhea>()->SetExtremes(Checked<int32_t>(advanceWidthMax), Checked<int32_t>(minLsb), Checked<int32_t>(minRsb),
                          Checked<int32_t>(xMaxExtent));
    }
  }

  // OS/2's first and last character from every Unicode subtable of the character map.
  if (Table<TFTos_2>() && Table<TFTcmap>()) Table<TFTos_2>()->UpdateFirstLastChar(*Table<TFTcmap>());
}

namespace {

// The position (from 0) of the component whose metrics composite glyph n takes: its last
// one with UseMyMetrics; -1 when it has none (or is no composite).
int MetricsComponent(const TFTglyf& glyf, int n) {
  if (glyf.GlyphKind(n) != TGlyphKind::Composite) return -1;
  const std::vector<TGlyphComponent>& components = glyf.Components(n);
  for (size_t i = components.size(); i-- > 0;)
    if (components[i].UseMyMetrics) return static_cast<int>(i);
  return -1;
}

// Settles the metrics of composites that take them from a component.
//
// A composite read from a file keeps the entry the file gave it as long as nothing it is
// derived from has changed since: its own entry and box, which component it takes the
// metrics from, and that glyph's entry and box. Fonts disagree with the derivation below in
// many small ways (an advance width of 0, a bearing one unit off), and renderers go by the
// component anyway, so rewriting those entries would only change the file.
//
// Otherwise the entry follows the component's: the advance width is the component's, and
// the left side bearing keeps the composite where that component puts the origin. A glyph's
// origin lies at xMin - lsb (in its own units); the composite's origin must be its
// component's, so lsb = composite xMin - (component xMin - component lsb). Copying the
// component's lsb instead would move every accented letter whose accent widens it to the
// left. A component that itself takes its metrics from another is settled first, each glyph
// once, so one save settles whole chains (an edited glyph at the bottom reaches every
// composite above it) and a second save changes nothing.
class TComponentMetrics {
public:
  TComponentMetrics(const TFTglyf& glyf, TFThmtx& hmtx)
      : FGlyf(glyf), FHmtx(hmtx), FState(size_t(std::min(glyf.Count(), hmtx.Count())) + 1, NotYet) {}

  void Settle(int n) {
    // The chain of composites, each taking its metrics from the next, down to the first
    // glyph already settled or taking its own; then settled from the bottom up.
    FChain.clear();
    for (int m = n; Within(m) && FState[size_t(m)] == NotYet;) {
      const int position = MetricsComponent(FGlyf, m);
      if (position < 0) {
        FState[size_t(m)] = Done;
        break;
      }
      FState[size_t(m)] = Walking;
      const int source = FGlyf.Components(m)[size_t(position)].GlyphIndex + 1;
      FChain.push_back({m, source, position});
      m = source;  // a glyph already on the chain (a cycle) ends it as well
    }
    for (auto it = FChain.rbegin(); it != FChain.rend(); ++it) {
      Apply(*it);
      FState[size_t(it->Composite)] = Done;
    }
  }

private:
  enum : uint8_t { NotYet, Walking, Done };
  struct TLink {
    int Composite;  // glyph numbers
    int Source;
    int Position;   // of the use-my-metrics component
  };

  bool Within(int m) const { return m >= 1 && size_t(m) < FState.size(); }

  // True when the composite, its metrics component and that glyph are all as read.
  bool AsRead(const TLink& link, const THorMetric& own, const THorMetric& from) const {
    const std::optional<TMetricsAsRead>& read = FGlyf.Composite(link.Composite).MetricsAsRead;
    return read && read->Component == link.Position && read->AdvanceWidth == own.AdvanceWidth &&
           read->LeftSideBearing == own.LeftSideBearing && read->XMin == FGlyf.GetBox(link.Composite).XMin &&
           read->SourceAdvanceWidth == from.AdvanceWidth && read->SourceLeftSideBearing == from.LeftSideBearing &&
           read->SourceXMin == FGlyf.GetBox(link.Source).XMin;
  }

  void Apply(const TLink& link) {
    if (link.Source < 1 || link.Source > FHmtx.Count() || link.Source > FGlyf.Count()) return;
    const THorMetric from = FHmtx.GetMetrics(link.Source);
    if (AsRead(link, FHmtx.GetMetrics(link.Composite), from)) return;
    const int64_t origin = int64_t{FGlyf.GetBox(link.Source).XMin} - from.LeftSideBearing;
    const int64_t lsb = int64_t{FGlyf.GetBox(link.Composite).XMin} - origin;
    if (lsb < INT16_MIN || lsb > INT16_MAX)
      throw ERangeError("glyph " + std::to_string(link.Composite) + "'s left side bearing " + std::to_string(lsb) +
                        " does not fit a 16-bit field");
    FHmtx.SetMetrics(link.Composite, {from.AdvanceWidth, static_cast<int16_t>(lsb)});
  }

  const TFTglyf& FGlyf;
  TFThmtx& FHmtx;
  std::vector<uint8_t> FState;  // by glyph number
  std::vector<TLink> FChain;
};

}  // namespace

void TFTfont::ApplyComponentMetrics() {
  TFTglyf* glyf = Table<TFTglyf>();
  if (!glyf || !Table<TFThmtx>()) return;
  TComponentMetrics metrics(*glyf, *Table<TFThmtx>());
  for (int n = 1; n <= glyf->Count() && n <= Table<TFThmtx>()->Count(); ++n) metrics.Settle(n);
}

void TFTfont::ApplyComponentMetrics(uint16_t n) {
  TFTglyf* glyf = Table<TFTglyf>();
  if (!glyf || !Table<TFThmtx>() || n < 1 || n > glyf->Count() || n > Table<TFThmtx>()->Count()) return;
  TComponentMetrics(*glyf, *Table<TFThmtx>()).Settle(n);
}

void TFTfont::RecordComponentMetrics() {
  TFTglyf* glyf = Table<TFTglyf>();
  TFThmtx* hmtx = Table<TFThmtx>();
  if (!glyf || !hmtx) return;
  const int count = std::min(glyf->Count(), hmtx->Count());
  for (int n = 1; n <= count; ++n) {
    const int position = MetricsComponent(*glyf, n);
    if (position < 0) continue;
    const int source = glyf->Components(n)[size_t(position)].GlyphIndex + 1;
    if (source > count) continue;
    const THorMetric own = hmtx->GetMetrics(n);
    const THorMetric from = hmtx->GetMetrics(source);
    glyf->Composite(n).MetricsAsRead =
        TMetricsAsRead{position, own.AdvanceWidth, own.LeftSideBearing, glyf->GetBox(n).XMin,
                       from.AdvanceWidth, from.LeftSideBearing, glyf->GetBox(source).XMin};
  }
}

}  // namespace cvl
