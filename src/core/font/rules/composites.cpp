/*
 * Rules and an edit model for composite glyphs. The free functions classify and set a component's
 * quarter-turn matrix, refuse new components that would lie outside the font, point at the glyph
 * itself or form a cycle, and map font x to picture pixels. TCompositeEditModel edits one
 * composite through a working copy of the selected component. Each setter changes that copy,
 * WriteBack stores it, and Settle recomputes the glyph's box and then its component-derived
 * metrics. List edits (add, delete, move) go through EditList. When the font has a gvar table,
 * EditList captures the outline before the edit and afterwards makes the variations follow, using
 * an origins map from new points to old.
 */
#include "font/rules/composites.h"

#include "base/errors.h"
#include "base/numeric.h"
#include "font/font.h"
#include "font/tables/hmtx.h"
#include "geometry/pixelcoord.h"
#include "variations/fontgvar.h"

namespace cvl {

TComponentTurn TurnOf(const TGlyphComponent& c) {
  if (!c.HasTwoByTwo) return TComponentTurn::None;
  if (c.Scale01 == 0.0 && c.Scale10 == 0.0) return TComponentTurn::None;  // plain scales kept as a matrix
  // Only exact ±1 off-diagonal entries with a zero diagonal count as turns. A matrix such as (0,
  // -0.5, 0.5, 0) is General.
  if (c.XScale == 0.0 && c.YScale == 0.0) {
    if (c.Scale01 == -1.0 && c.Scale10 == 1.0) return TComponentTurn::Turn90;
    if (c.Scale01 == 1.0 && c.Scale10 == -1.0) return TComponentTurn::Turn270;
  }
  return TComponentTurn::General;
}

void SetTurn(TGlyphComponent& c, TComponentTurn turn) {
  switch (turn) {
    case TComponentTurn::None:
      // Only an existing matrix is reset, to all ones with the flag off. A component without a
      // matrix is left untouched.
      if (c.HasTwoByTwo) {
        c.HasTwoByTwo = false;
        c.Scale01 = c.Scale10 = c.XScale = c.YScale = 1.0;
      }
      break;
    case TComponentTurn::Turn90:
      c.HasTwoByTwo = true;
      c.Scale01 = -1.0;
      c.Scale10 = 1.0;
      c.XScale = c.YScale = 0.0;
      break;
    case TComponentTurn::Turn270:
      c.HasTwoByTwo = true;
      c.Scale01 = 1.0;
      c.Scale10 = -1.0;
      c.XScale = c.YScale = 0.0;
      break;
    case TComponentTurn::General:
      break;  // a matrix is kept as it is; nobody chooses it
  }
}

TComponentRefusal CheckNewComponent(const TFTglyf& glyf, int n, uint16_t glyphIndex) {
  // glyphIndex is 0-based while n is a 1-based glyph number, hence the +1: for n = 5, glyphIndex 4
  // is the composite itself. The third test refuses a glyph that already contains this composite,
  // which would create a cycle.
  if (glyphIndex >= glyf.Count()) return TComponentRefusal::NotAGlyph;
  if (glyphIndex + 1 == n) return TComponentRefusal::SourceGlyph;
  if (glyf.ContainsGlyph(glyphIndex + 1, static_cast<uint16_t>(n - 1))) return TComponentRefusal::ContainsSource;
  return TComponentRefusal::None;
}

int32_t GlyphPictureX(double fontX, int32_t offsetX, double pointSize, int32_t pixelsPerInch, double unitsPerEm) {
  // Example: 12 pt at 96 pixels per inch with 2048 units per em gives a scale of 1152 / 147456 =
  // 0.0078125, so font x 1024 becomes 8 pixels plus the offset.
  if (unitsPerEm <= 0) return offsetX;
  const double scale = pointSize * pixelsPerInch / (72.0 * unitsPerEm);
  return Checked<int32_t>(Nearest(fontX * scale) + offsetX);
}

TCompositeEditModel::TCompositeEditModel(TFTfont& font, int n) : FFont(font), FN(n) {
  if (!font.Table<TFTglyf>() || font.Table<TFTglyf>()->GlyphKind(n) != TGlyphKind::Composite)
    throw ERangeError("glyph " + std::to_string(n) + " is not a composite glyph");
  // Selection is 1-based, and 0 means nothing is selected. Every setter checks for 0 before
  // touching FWorking.
  Select(Count() > 0 ? 1 : 0);
}

int TCompositeEditModel::Count() const { return FFont.Table<TFTglyf>()->ComponentCount(FN); }

void TCompositeEditModel::Select(int position) {
  FSelected = position >= 1 && position <= Count() ? position : 0;
  // FWorking is a copy of the component; changes reach the glyph only through WriteBack.
  if (FSelected) FWorking = FFont.Table<TFTglyf>()->Components(FN)[size_t(FSelected - 1)];
}

void TCompositeEditModel::WriteBack() {
  if (!FSelected) return;
  FFont.Table<TFTglyf>()->Components(FN)[size_t(FSelected - 1)] = FWorking;
  Settle();
}

void TCompositeEditModel::Settle() {
  // The box is computed first because ApplyComponentMetrics derives the left side bearing from the
  // box's xMin.
  RecalcGlyphBounds(FFont, FN);
  FFont.ApplyComponentMetrics(static_cast<uint16_t>(FN));
}

void TCompositeEditModel::SetOffset(int16_t dx, int16_t dy) {
  if (!FSelected) return;
  FWorking.DX = dx;
  FWorking.DY = dy;
  WriteBack();
}

void TCompositeEditModel::SetScale(int xThousandths, int yThousandths) {
  if (!FSelected) return;
  // Thousandths become the stored factor: 1500 gives 1.5 and -1000 gives -1.0.
  FWorking.XScale = static_cast<int16_t>(xThousandths) / 1000.0;
  FWorking.YScale = static_cast<int16_t>(yThousandths) / 1000.0;
  WriteBack();
}

void TCompositeEditModel::SetTurn(TComponentTurn turn) {
  if (!FSelected) return;
  cvl::SetTurn(FWorking, turn);
  WriteBack();
}

void TCompositeEditModel::SetUseMyMetrics(bool on) {
  if (FSelected) {
    // Turning the flag on first clears it on every stored component, so after WriteBack only the
    // selected one carries it.
    if (on)
      for (TGlyphComponent& c : FFont.Table<TFTglyf>()->Components(FN)) c.UseMyMetrics = false;
    FWorking.UseMyMetrics = on;
    WriteBack();
  }
  // This runs even when nothing is selected, so the metrics are settled whatever the selection.
  Settle();
}

template <class Edit, class Origins>
bool TCompositeEditModel::EditList(Edit&& edit, Origins&& origins) {
  // A composite's variations hold one point per component (its offset) and the phantom points.
  const bool follow = FFont.RawTable("gvar") != nullptr;
  // The outline is captured only when the font has a gvar table; without one, edits skip the
  // variation step entirely.
  const TVarOutline before = follow ? GlyphVarOutline(FFont, FN) : TVarOutline();
  // A refused edit returns here without settling or touching the variations.
  if (!edit()) return false;
  if (follow) {
    const std::vector<TPointOrigin> o = origins(before.Points.size());
    auto record = GvarFollowOutlineEdit(FFont, FN, before, GlyphVarOutline(FFont, FN), o);
    // Only the first variation failure is kept in FVariationsError and later ones are dropped; the
    // edit itself stands either way.
    if (!record && FVariationsError.empty()) FVariationsError = record.Error().Text();
  }
  Settle();
  return true;
}

TComponentRefusal TCompositeEditModel::Add(uint16_t glyphIndex) {
  TFTglyf& glyf = *FFont.Table<TFTglyf>();
  const TComponentRefusal refusal = CheckNewComponent(glyf, FN, glyphIndex);
  if (refusal != TComponentRefusal::None) return refusal;
  EditList(
      [&] {
        // The position AddComponent returns becomes the selection, so the new component is
        // selected after adding.
        Select(glyf.AddComponent(FN, glyphIndex));
        return true;
      },
      [](size_t count) { return OriginsAfterAppending(count, 1); });
  return refusal;
}

bool TCompositeEditModel::DeleteSelected() {
  // The position is read before the edit because Select changes FSelected inside it, while the
  // origins lambda still needs the deleted position.
  const int position = FSelected;
  return EditList(
      [&] {
        if (!position || !FFont.Table<TFTglyf>()->DeleteComponent(FN, position)) return false;
        // The previous component becomes selected: deleting 3 selects 2, while deleting 1 selects
        // the component that moved up into position 1.
        Select(Count() == 0 ? 0 : std::max(1, position - 1));
        return true;
      },
      [&](size_t count) {
        const uint32_t gone[] = {uint32_t(position - 1)};
        return OriginsAfterDeleting(count, gone);
      });
}

bool TCompositeEditModel::MoveSelected(int delta) {
  const int from = FSelected, to = FSelected + delta;
  if (!from || delta == 0 || to < 1 || to > Count()) return false;
  return EditList(
      [&] {
        if (!FFont.Table<TFTglyf>()->MoveComponent(FN, from, to)) return false;
        Select(to);
        return true;
      },
      [&](size_t count) {
        // Example, moving from 1 to 3: identity origins 0,1,2 become 1,2,0, telling the variations
        // that the old first component's offset point is now the third.
        std::vector<TPointOrigin> o = IdentityOrigins(count);
        if (size_t(from) <= count && size_t(to) <= count) {
          const TPointOrigin moved = o[size_t(from - 1)];
          o.erase(o.begin() + (from - 1));
          o.insert(o.begin() + (to - 1), moved);
        }
        return o;
      });
}

int TCompositeEditModel::MetricsGlyph() const {
  // The result is a 1-based glyph number. As in MetricsComponent, the last component with
  // UseMyMetrics wins; the result is FN when no component has the flag.
  int glyph = FN;
  for (const TGlyphComponent& c : FFont.Table<TFTglyf>()->Components(FN))
    if (c.UseMyMetrics) glyph = c.GlyphIndex + 1;
  return glyph;
}

TMetricLines TCompositeEditModel::MetricLines() const {
  const TFThmtx* hmtx = FFont.Table<TFThmtx>();
  const THorMetric m = hmtx ? hmtx->GetMetrics(FN) : THorMetric{};
  // The origin is xMin − lsb: xMin 40 with lsb 30 puts it at 10, and an advance of 500 puts the
  // advance line at 510. Without hmtx both metrics are zero, so the origin is xMin.
  const double origin = double(FFont.Table<TFTglyf>()->GetBox(FN).XMin) - m.LeftSideBearing;
  return {origin, origin + m.AdvanceWidth};
}

}  // namespace cvl
