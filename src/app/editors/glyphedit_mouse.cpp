// The glyph editor's mouse: hit tests, the tool states with their drags and previews, the
// guidelines and metric lines, snapping to the guidelines, and the hover cursors.
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/cvlsettings.h"
#include "editors/glyphcanvas.h"
#include "editors/glyphedit.h"

namespace cvl {

namespace {

// Rounds with std::nearbyint in the default rounding mode, which sends halves to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t Nearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Handles run clockwise from 1 at the top left, which the snapping code below bears out: 2 top, 3
// top right, 4 right, 5 bottom right, 6 bottom, 7 bottom left, 8 left. So the odd numbers are the
// corners.
bool IsCorner(int handle) { return handle == 1 || handle == 3 || handle == 5 || handle == 7; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// hit tests

int TGlyphEditForm::PointAt(QPoint p) const {
  // Off-curve points that are not shown cannot be hit.
  return FOutline ? FOutline->PointAt(p.x(), p.y(), !FShowAllPoints) : 0;
}

// Returns 0 while no outline picture has been built; otherwise it gives the outline's answer for
// the point.
int TGlyphEditForm::ContourAt(QPoint p) const { return FOutline ? FOutline->ContourAt(p.x(), p.y()) : 0; }

// Handles can be hit only while the selection frame is visible.
int TGlyphEditForm::HandleAt(QPoint p) const { return FrameVisible() ? cvl::HandleAt(FFrame, p.x(), p.y()) : 0; }

// Returns the 1-based index of the first horizontal guideline within 2 pixels of the point's y, or
// 0. For example, a guideline drawn at screen y 100 is hit from 98 to 102.
int TGlyphEditForm::HorizontalGuidelineAt(QPoint p) const {
  const TGuidelines& g = Guidelines();
  for (size_t i = 0; i < g.Horizontal.size(); ++i)
    if (std::abs(Nearest(FView.FontToScreenY(g.Horizontal[i])) - p.y()) <= 2) return static_cast<int>(i + 1);
  return 0;
}

// Works like the horizontal test on x, with its own 1-based numbering over the vertical
// guidelines.
int TGlyphEditForm::VerticalGuidelineAt(QPoint p) const {
  const TGuidelines& g = Guidelines();
  for (size_t i = 0; i < g.Vertical.size(); ++i)
    if (std::abs(Nearest(FView.FontToScreenX(g.Vertical[i])) - p.x()) <= 2) return static_cast<int>(i + 1);
  return 0;
}

// Returns 1 for the origin line, 2 for the advance line, and 0 otherwise. Both lines are tested
// only while bearings are shown. When both lie within 2 pixels, the origin line wins.
int TGlyphEditForm::MetricLineAt(QPoint p) const {
  if (!FModel || !Host().BearingsShown()) return 0;
  if (std::abs(Nearest(FView.FontToScreenX(FModel->OriginLineX())) - p.x()) <= 2) return 1;
  if (std::abs(Nearest(FView.FontToScreenX(FModel->AdvanceLineX())) - p.x()) <= 2) return 2;
  return 0;
}

int TGlyphEditForm::MetricLineGrabAt(QPoint p) const {
  // At low zoom the origin and advance lines pass within reach of the points near them: a
  // point or a handle there is what the click is for, and the line is taken only where no
  // point or handle lies within reach.
  if (HandleAt(p) || PointAt(p)) return 0;
  return MetricLineAt(p);
}

// ---------------------------------------------------------------------------------------------
// mouse events of the canvas

void TGlyphEditForm::CanvasMousePress(QMouseEvent* e) {
  // Focus is taken before the model is tested, so keyboard input goes to the editor even when it
  // is empty.
  setFocus(Qt::MouseFocusReason);
  const QPoint canvas = e->position().toPoint();
  // canvas is in widget pixels and is used for the ruler test; p is relative to the drawing area,
  // as every hit test expects.
  const QPoint p = canvas - AreaOrigin();
  if (!FModel) return;
  Guarded([&] {
    // A drag out of a ruler makes a new guideline.
    if (e->button() == Qt::LeftButton && FToolState == tsIdle && (canvas.x() < RulerSize || canvas.y() < RulerSize)) {
      // The top ruler starts a horizontal guideline (1) and the left ruler a vertical one (2). In
      // the corner where both rulers meet neither is set, so FButtonDown stays false and the press
      // does nothing.
      if (canvas.y() < RulerSize && canvas.x() >= RulerSize) FNewGuide = 1;
      else if (canvas.x() < RulerSize && canvas.y() >= RulerSize) FNewGuide = 2;
      FGuidePoint = p;
      FButtonDown = FNewGuide != 0;
      return;
    }
    // Presses on a ruler with another button, or while a tool is active, are dropped.
    if (canvas.x() < RulerSize || canvas.y() < RulerSize) return;
    ButtonDown(p, e->button(), e->modifiers());
  });
}

void TGlyphEditForm::CanvasMouseMove(QMouseEvent* e) {
  const QPoint p = e->position().toPoint() - AreaOrigin();
  if (!FModel) return;
  // The ruler markers follow the mouse.
  const bool inside = p.x() >= 0 && p.y() >= 0 && p.x() <= FView.Width && p.y() <= FView.Height;
  if (inside != FMouseInside || p != FMouse) {
    // The 3-pixel strips around the old marker are invalidated on both rulers before those around
    // the new one. For example, moving from x 10 to 12 redraws ruler columns RulerSize+9 to +11
    // and RulerSize+11 to +13.
    FCanvas->update(QRect(RulerSize + FMouse.x() - 1, 0, 3, RulerSize));
    FCanvas->update(QRect(0, RulerSize + FMouse.y() - 1, RulerSize, 3));
    FMouse = p;
    FMouseInside = inside;
    FCanvas->update(QRect(RulerSize + p.x() - 1, 0, 3, RulerSize));
    FCanvas->update(QRect(0, RulerSize + p.y() - 1, RulerSize, 3));
  }
  if (inside) ShowMousePosition(p);
  Guarded([&] {
    // While a contour is being drawn, only the last mouse position is kept and the whole view is
    // repainted. No drag or hover logic runs.
    if (FToolState == tsDrawContour) {
      const QPoint old = FNewContourMouse;
      FNewContourMouse = p;
      FNewContourMouseValid = true;
      // The rubber band runs from the last point, so the area it covers is redrawn.
      (void)old;
      UpdateAll();
      return;
    }
    if (FButtonDown) DragMove(p);
    else HoverCursor(p);
  });
}

void TGlyphEditForm::CanvasMouseRelease(QMouseEvent* e) {
  // Only the left button ends a drag. A right press has already been ended by CancelTool before
  // its context menu.
  if (!FModel || e->button() != Qt::LeftButton) return;
  const QPoint p = e->position().toPoint() - AreaOrigin();
  Guarded([&] { ButtonUp(p); });
}

void TGlyphEditForm::CanvasDoubleClick(QMouseEvent* e) {
  if (!FModel || FToolState == tsDrawContour) {
    // A second click of the new-contour tool adds a point like the first.
    if (FModel && FToolState == tsDrawContour) CanvasMousePress(e);
    return;
  }
  const QPoint canvas = e->position().toPoint();
  if (canvas.x() < RulerSize || canvas.y() < RulerSize) return;
  if (e->button() != Qt::LeftButton) return;
  // A left double click on the drawing area cancels the tool and switches between contour mode and
  // point mode.
  CancelTool();
  SetContourMode(!FContourMode);
  Host().UpdateMenuItems();
}

void TGlyphEditForm::CanvasLeave() {
  // Redraws the ruler strips under the last marker so that no marker remains once the mouse has
  // left.
  if (FMouseInside) {
    FCanvas->update(QRect(RulerSize + FMouse.x() - 1, 0, 3, RulerSize));
    FCanvas->update(QRect(0, RulerSize + FMouse.y() - 1, RulerSize, 3));
  }
  FMouseInside = false;
}

// ---------------------------------------------------------------------------------------------
// button down

void TGlyphEditForm::ButtonDown(QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  if (FToolState == tsDrawContour) {
    // The new point sits on the nearest whole font unit, as every point of a glyph does once
    // saved.
    const QPointF f = ScreenToFont(p.x(), p.y());
    FModel->AddNewContourPoint(std::nearbyint(f.x()), std::nearbyint(f.y()), button == Qt::LeftButton);
    UpdateAll();
    return;
  }
  const bool left = button == Qt::LeftButton;
  const bool shift = mods & Qt::ShiftModifier;
  // Both points start here, so every drag offset is measured as FDragPoint minus FDownPoint.
  FDownPoint = p;
  FDragPoint = p;
  if (left) {
    FButtonDown = true;
    // A guideline or a metric line under the mouse is grabbed before anything else.
    if (FToolState == tsIdle) {
      // Evaluation stops at the first hit. A horizontal guideline therefore wins over a vertical
      // one, and both win over a metric line.
      if ((FGrabbedHorizontal = HorizontalGuidelineAt(p)) || (FGrabbedVertical = VerticalGuidelineAt(p)) ||
          (FGrabbedMetric = MetricLineGrabAt(p))) {
        FGuideMoving = false;
        FGuidePoint = p;
        return;
      }
    }
  }
  if (FToolState != tsIdle) return;  // the zoom tool runs no selection logic
  FClickOnSelected = false;
  TSelectionList& contours = FModel->SelectedContours;
  TSelectionList& points = FModel->SelectedPoints;
  // A handle wins over a contour, and a right press never takes a handle. Shift with left toggles
  // a contour. A plain click on an unselected contour replaces the selection. A click on a
  // selected contour keeps it and sets FClickOnSelected, so the release can switch handle modes.
  if (FContourMode) {
    const int handle = left ? HandleAt(p) : 0;
    if (handle) {
      FActiveHandle = handle;
      FToolState = tsHandlePress;
    } else if (const int c = ContourAt(p)) {
      if (shift && left) {
        contours.Toggle(static_cast<uint16_t>(c));
        FHandleMode = 1;
      } else if (!contours.Contains(static_cast<uint16_t>(c))) {
        contours.Assign({static_cast<uint16_t>(c)});
        FHandleMode = 1;
      } else {
        FClickOnSelected = true;
      }
      FToolState = tsContourPress;
    } else {
      // A press on empty space clears the selection unless it is a shift-left press, then starts a
      // rubber band.
      if (!(shift && left)) contours.Clear();
      FToolState = tsSelectPress;
    }
  } else {
    // Point mode follows the same rules. The point pressed on is remembered as the possible anchor
    // of a drag.
    FGrabbedPoint = 0;
    if (const int pt = PointAt(p)) {
      FGrabbedPoint = static_cast<uint16_t>(pt);
      if (shift && left) points.Toggle(static_cast<uint16_t>(pt));
      else if (!points.Contains(static_cast<uint16_t>(pt))) points.Assign({static_cast<uint16_t>(pt)});
      FToolState = tsPointPress;
    } else {
      if (!(shift && left)) points.Clear();
      FToolState = tsSelectPress;
    }
  }
  SelectionChanged();
  if (!left) {
    // The right button selects as a plain click does, then offers the mode's menu.
    CancelTool();
    ShowContextMenu(FCanvas->mapToGlobal(p + AreaOrigin()));
  }
}

// ---------------------------------------------------------------------------------------------
// moves with the button held

void TGlyphEditForm::DragMove(QPoint p) {
  const QPoint d = p - FDownPoint;
  // A move counts as a drag only once either axis exceeds DragThreshold pixels, so a slightly
  // shaky click stays a click.
  const bool beyond = std::abs(d.x()) > DragThreshold || std::abs(d.y()) > DragThreshold;
  // New guidelines from the rulers, grabbed guidelines and metric lines.
  if (FNewGuide) {
    FGuidePoint = p;
    UpdateAll();
    return;
  }
  if (FGrabbedHorizontal || FGrabbedVertical || FGrabbedMetric) {
    // A grabbed line starts moving only past GuideThreshold. A plain click on a line therefore
    // never moves it, since the release acts only when FGuideMoving is set.
    if (!FGuideMoving && (std::abs(d.x()) > GuideThreshold || std::abs(d.y()) > GuideThreshold)) FGuideMoving = true;
    if (FGuideMoving) {
      // The line follows the mouse at whole font units.
      const QPointF f = ScreenToFont(p.x(), p.y());
      // The mouse is turned into font units, rounded, and mapped back to screen pixels, so the
      // line jumps between whole font units.
      FGuidePoint = QPoint(Nearest(FView.FontToScreenX(Nearest(f.x()))), Nearest(FView.FontToScreenY(Nearest(f.y()))));
      UpdateAll();
    }
    return;
  }
  const QPoint oldDrag = FDragPoint;
  switch (FToolState) {
    case tsZoomTool:
      // A zoom press that moves beyond the threshold becomes a zoom rectangle. The union of the
      // old and new rectangles is redrawn, so the previous band is erased.
      if (beyond) FToolState = tsZoomDrag;
      [[fallthrough]];
    case tsZoomDrag:
      FDragPoint = p;
      if (FToolState == tsZoomDrag) UpdateArea(QRect(FDownPoint, oldDrag).normalized() | QRect(FDownPoint, p).normalized());
      return;
    case tsSelectPress:
      if (!beyond) return;
      FToolState = tsSelectDrag;
      [[fallthrough]];
    case tsSelectDrag:
      FDragPoint = p;
      UpdateArea(QRect(FDownPoint, oldDrag).normalized() | QRect(FDownPoint, p).normalized());
      return;
    case tsContourPress:
      // A contour drag starts only when contours are selected. The cursor is hidden when
      // RedrawWhileMoving makes the outline itself follow, and a cross is shown otherwise.
      if (!beyond || FModel->SelectedContours.Empty()) return;
      FToolState = tsContourDrag;
      FLiveDrag = CVLSettings().RedrawWhileMoving;
      FCanvas->setCursor(FLiveDrag ? Qt::BlankCursor : Qt::CrossCursor);
      [[fallthrough]];
    case tsContourDrag:
      // With SnapToGridlines the drag point is adjusted so the frame's edges land on guidelines.
      FDragPoint = CVLSettings().SnapToGridlines ? SnapContourDrag(p) : p;
      if (FLiveDrag) LiveDragRepaint();
      else UpdateAll();
      return;
    case tsPointPress:
      if (!beyond || FModel->SelectedPoints.Empty()) return;
      FToolState = tsPointDrag;
      FLiveDrag = CVLSettings().RedrawWhileMoving;
      FCanvas->setCursor(FLiveDrag ? Qt::BlankCursor : Qt::CrossCursor);
      [[fallthrough]];
    case tsPointDrag:
      FDragPoint = CVLSettings().SnapToGridlines ? SnapPointDrag(p) : p;
      if (FLiveDrag) LiveDragRepaint();
      else UpdateAll();
      return;
    case tsHandlePress:
      if (!beyond) return;
      FToolState = tsHandleDrag;
      [[fallthrough]];
    case tsHandleDrag: {
      // Snapping applies only to scale handles (mode 1). Rotation and skew follow the mouse
      // freely.
      FDragPoint = (FHandleMode == 1 && CVLSettings().SnapToGridlines) ? SnapHandleDrag(p) : p;
      QString status;
      HandlePreview(&status);
      // The preview text is cut to 40 characters and shown in status field 1.
      FStatusText = status.left(40);
      Host().ShowStatus(1, FStatusText);
      UpdateAll();
      return;
    }
    default: return;
  }
}

void TGlyphEditForm::LiveDragRepaint() {
  const QPoint d = FDragPoint - FDownPoint;
  // The move applied to a copy of the points, the view drawn from it, the glyph untouched.
  try {
    std::vector<TGlyphPoint> moved;
    // The translation comes from the same model call the release uses, so the preview matches the
    // move that is finally made.
    if (FToolState == tsContourDrag) {
      auto [dx, dy] = FModel->DragTranslation(FView, d.x(), d.y());
      moved = FModel->PreviewMovedContours(dx, dy);
    } else {
      auto [dx, dy] = FModel->PointDragTranslation(FView, d.x(), d.y(), DragAnchor());
      moved = FModel->PreviewMovedPoints(dx, dy);
    }
    const TSelectionFrame frame = FFrame;
    BuildPicture(&moved);
    FFrame = frame;  // the drag is measured against the frame it started with
  } catch (const std::exception&) {
    // The preview failed (an outline beyond the coordinate range): the view keeps its picture.
  }
  UpdateAll();
}

// ---------------------------------------------------------------------------------------------
// button up

void TGlyphEditForm::ButtonUp(QPoint p) {
  if (!FButtonDown) {
    // The zoom tool takes its click on release even without a press of its own.
    return;
  }
  FButtonDown = false;
  // A new guideline is kept only when released inside the drawing area along its own axis, and
  // while fewer than MaxCount exist. For example, a vertical guide released at x −5 is dropped.
  if (FNewGuide) {
    const int kind = FNewGuide;
    FNewGuide = 0;
    TGuidelines& g = Guidelines();
    const QPointF f = ScreenToFont(p.x(), p.y());
    if (kind == 2 && p.x() >= 0 && p.x() <= FView.Width && int(g.Vertical.size()) < TGuidelines::MaxCount)
      g.Vertical.push_back(Nearest(f.x()));
    if (kind == 1 && p.y() >= 0 && p.y() <= FView.Height && int(g.Horizontal.size()) < TGuidelines::MaxCount)
      g.Horizontal.push_back(Nearest(f.y()));
    UpdateAll();
    return;
  }
  // A guideline that never passed the move threshold is only released; it is not changed.
  if (FGrabbedHorizontal || FGrabbedVertical) {
    if (FGuideMoving) ReleaseGuide(p);
    FGrabbedHorizontal = FGrabbedVertical = 0;
    FGuideMoving = false;
    UpdateAll();
    return;
  }
  // The moving flag is cleared before ReleaseMetricLine runs, so it is already clear if that call
  // throws.
  if (FGrabbedMetric) {
    const bool moving = FGuideMoving;
    FGuideMoving = false;
    if (moving) ReleaseMetricLine(p);
    FGrabbedMetric = 0;
    UpdateAll();
    return;
  }
  const TToolState state = FToolState;
  // The state is reset to idle before any finisher runs, so the finishers and everything they call
  // see an idle editor.
  FToolState = tsIdle;
  const bool wasLive = FLiveDrag;
  FLiveDrag = false;
  FCanvas->unsetCursor();
  switch (state) {
    // A click with the zoom tool doubles the zoom around the middle of the press and release
    // points.
    case tsZoomTool:
      Host().ZoomToolEnded();
      ZoomByClick(FDownPoint, p);
      return;
    case tsZoomDrag:
      Host().ZoomToolEnded();
      ZoomToRect(QRect(QPoint(std::min(FDownPoint.x(), FDragPoint.x()), std::min(FDownPoint.y(), FDragPoint.y())),
                       QSize(std::abs(FDragPoint.x() - FDownPoint.x()), std::abs(FDragPoint.y() - FDownPoint.y()))));
      return;
    case tsSelectDrag:
      FinishSelectDrag();
      break;
    case tsContourPress:
      // A click on an already selected contour that never became a drag switches the handles
      // between mode 1 (scale) and mode 2 (rotate at corners, skew at edges).
      if (FClickOnSelected) FHandleMode = FHandleMode == 1 ? 2 : 1;
      FClickOnSelected = false;
      UpdateAll();
      break;
    case tsContourDrag:
    case tsPointDrag:
      try {
        state == tsContourDrag ? FinishContourDrag() : FinishPointDrag();
      } catch (...) {
        // The view may show the live preview of a move that did not happen.
        Repaint();
        throw;
      }
      break;
    case tsHandleDrag:
      FinishHandleDrag();
      break;
    default:
      UpdateAll();
      break;
  }
  // Contour and point drags clear their own preview in their finishers; any other state that was
  // live is redrawn from the glyph here.
  if (wasLive && state != tsContourDrag && state != tsPointDrag) Repaint();
  UpdateStatusText();
  Host().UpdateMenuItems();
}

void TGlyphEditForm::FinishSelectDrag() {
  // QRect's right and bottom are inclusive, so 1 is added to make them exclusive. For example, a
  // drag from 10,10 to 20,15 gives the band 10,10 to 21,16.
  const QRect r = QRect(FDownPoint, FDragPoint).normalized();
  const TDeviceRect band{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  if (FContourMode) {
    // In contour mode the contours inside the band are toggled, and the handles are set back to
    // scale.
    if (FOutline) FOutline->ToggleContoursInRect(band, FModel->SelectedContours);
    FHandleMode = 1;
  } else if (FOutline) {
    // Points whose markers lie within the rectangle grown by 3 pixels.
    FOutline->TogglePointsInRect(band, FModel->SelectedPoints, !FShowAllPoints);
  }
  SelectionChanged();
}

void TGlyphEditForm::FinishContourDrag() {
  const QPoint d = FDragPoint - FDownPoint;
  // A drag with no pixel offset, or one worth less than a font unit, only repaints to drop the
  // preview. Otherwise the model is given the screen offset and converts it itself.
  if (d.isNull()) {
    Repaint();
    return;
  }
  auto [dx, dy] = FModel->DragTranslation(FView, d.x(), d.y());
  if (dx == 0.0 && dy == 0.0) {
    Repaint();  // less than a font unit: nothing moves
    return;
  }
  FModel->DragContours(FView, d.x(), d.y());
}

void TGlyphEditForm::FinishPointDrag() {
  const QPoint d = FDragPoint - FDownPoint;
  // Same rules as the contour drag, with the moves computed relative to the anchor point.
  if (d.isNull()) {
    Repaint();
    return;
  }
  auto [dx, dy] = FModel->PointDragTranslation(FView, d.x(), d.y(), DragAnchor());
  if (dx == 0.0 && dy == 0.0) {
    Repaint();  // less than a font unit: nothing moves
    return;
  }
  FModel->DragPoints(FView, d.x(), d.y(), DragAnchor());
}

uint16_t TGlyphEditForm::DragAnchor() const {
  // The point the drag started on, when it is among the points that move.
  return FGrabbedPoint && FModel->SelectedPoints.Contains(FGrabbedPoint) ? FGrabbedPoint : 0;
}

void TGlyphEditForm::FinishHandleDrag() {
  const QPoint d = FDragPoint - FDownPoint;
  const int handle = FActiveHandle;
  // The active handle is cleared before the model call, so it is reset even if the call throws.
  FActiveHandle = 0;
  // In scale mode the frame is stretched. Otherwise corner handles rotate, using the press and
  // release points, and edge handles skew.
  if (FHandleMode == 1) {
    FModel->StretchByHandle(FView, FFrame, handle, d.x(), d.y());
  } else if (IsCorner(handle)) {
    FModel->RotateByHandle(FView, FFrame, {FDownPoint.x(), FDownPoint.y()}, {FDragPoint.x(), FDragPoint.y()});
  } else {
    FModel->SkewByHandle(FView, FFrame, handle, d.x(), d.y());
  }
}

void TGlyphEditForm::ReleaseGuide(QPoint p) {
  TGuidelines& g = Guidelines();
  const QPointF f = ScreenToFont(p.x(), p.y());
  // The stored index is checked against the list size before use. A guideline released outside the
  // drawing area along its own axis is deleted; otherwise it takes the rounded font coordinate.
  if (FGrabbedHorizontal && FGrabbedHorizontal <= int(g.Horizontal.size())) {
    const size_t i = size_t(FGrabbedHorizontal - 1);
    if (p.y() < 0 || p.y() > FView.Height) g.Horizontal.erase(g.Horizontal.begin() + qsizetype(i));
    else g.Horizontal[i] = Nearest(f.y());
  }
  if (FGrabbedVertical && FGrabbedVertical <= int(g.Vertical.size())) {
    const size_t i = size_t(FGrabbedVertical - 1);
    if (p.x() < 0 || p.x() > FView.Width) g.Vertical.erase(g.Vertical.begin() + qsizetype(i));
    else g.Vertical[i] = Nearest(f.x());
  }
}

void TGlyphEditForm::ReleaseMetricLine(QPoint p) {
  // Only x matters for metric lines. Grab 1 moves the origin and grab 2 the advance.
  const int32_t b = Nearest(FView.ScreenToFontX(p.x()));
  if (FGrabbedMetric == 1) FModel->MoveOrigin(b);
  else FModel->MoveAdvance(b);
}

// ---------------------------------------------------------------------------------------------
// zoom by the zoom tool

void TGlyphEditForm::ZoomByClick(QPoint down, QPoint up) {
  // The zoom is doubled and clamped to MinZoom..MaxZoom. Each scroll position is the midpoint's
  // content offset from the view centre, scaled by the zoom ratio. For example, zooming from 1 to
  // 2 with width 400, HPos 0 and midpoint x 300 gives h = (300 − 200) × 2 = 200.
  const double z = std::clamp(2 * FView.Zoom, MinZoom, MaxZoom);
  const double ratio = z / FView.Zoom;
  const int h = Nearest(((down.x() + up.x()) / 2.0 + FView.HPos - FView.Width / 2.0) * ratio);
  const int v = Nearest(((down.y() + up.y()) / 2.0 + FView.VPos - FView.Height / 2.0) * ratio);
  FView.Zoom = z;
  ScrollTo(h, v);
  Repaint();
}

void TGlyphEditForm::ZoomToRect(QRect r) {
  const int w = r.width(), h = r.height();
  // A rectangle under 5 pixels on either side counts as a click at its centre.
  if (w < 5 || h < 5) {
    ZoomByClick(r.topLeft(), r.topLeft() + QPoint(w, h));
    return;
  }
  // The axis the rectangle fills more of sets the zoom, so the whole rectangle fits. For example,
  // with a 400×300 view and a 100×50 rectangle, 0.25 is not less than 0.167, so the zoom is
  // multiplied by 400/100 = 4, and the height of 200 still fits.
  double z = (double(w) / FView.Width < double(h) / FView.Height) ? double(FView.Height) / h * FView.Zoom
                                                                   : double(FView.Width) / w * FView.Zoom;
  z = std::clamp(z, MinZoom, MaxZoom);
  const double ratio = z / FView.Zoom;
  const QPointF c(r.x() + w / 2.0, r.y() + h / 2.0);
  const int hp = Nearest((c.x() + FView.HPos - FView.Width / 2.0) * ratio);
  const int vp = Nearest((c.y() + FView.VPos - FView.Height / 2.0) * ratio);
  FView.Zoom = z;
  ScrollTo(hp, vp);
  Repaint();
}

// ---------------------------------------------------------------------------------------------
// snapping to the guidelines

std::vector<int32_t> TGlyphEditForm::GuidelinePixels(bool vertical) const {
  // Gives the guidelines' screen pixels in the same order as the guidelines themselves.
  const std::vector<int32_t>& lines = vertical ? Guidelines().Vertical : Guidelines().Horizontal;
  std::vector<int32_t> pixels;
  pixels.reserve(lines.size());
  for (int32_t f : lines) pixels.push_back(Nearest(vertical ? FView.FontToScreenX(f) : FView.FontToScreenY(f)));
  return pixels;
}

QPoint TGlyphEditForm::SnapContourDrag(QPoint p) const {
  if (FFrame.Empty()) return p;
  const QPoint d = p - FDownPoint;
  // The frame is shifted by the drag. Its top and bottom snap to horizontal guidelines and its
  // left and right to vertical ones. The correction, or 0 when nothing snaps, is added to the
  // mouse point.
  const int sy = SnapEdges(FFrame.Top + d.y(), FFrame.Bottom + d.y(), GuidelinePixels(false)).value_or(0);
  const int sx = SnapEdges(FFrame.Left + d.x(), FFrame.Right + d.x(), GuidelinePixels(true)).value_or(0);
  return p + QPoint(sx, sy);
}

QPoint TGlyphEditForm::SnapPointDrag(QPoint p) const {
  if (!FOutline) return p;
  const QPoint d = p - FDownPoint;
  const std::vector<TDevicePoint>& pts = FOutline->InputPoints();
  std::vector<int32_t> xs, ys;
  // Point numbers are 1-based. Numbers outside the built outline are skipped rather than read.
  for (uint16_t n : FModel->SelectedPoints.Items()) {
    if (n < 1 || n > pts.size()) continue;
    xs.push_back(pts[n - 1].X + d.x());
    ys.push_back(pts[n - 1].Y + d.y());
  }
  return p + QPoint(SnapCoordinates(xs, GuidelinePixels(true)).value_or(0),
                    SnapCoordinates(ys, GuidelinePixels(false)).value_or(0));
}

QPoint TGlyphEditForm::SnapHandleDrag(QPoint p) const {
  if (FFrame.Empty()) return p;
  const QPoint d = p - FDownPoint;
  const int h = FActiveHandle;
  // Only the edges the handle moves are snapped.
  auto one = [](int32_t edge, const std::vector<int32_t>& guides) { return SnapEdges(edge, edge, guides).value_or(0); };
  int sx = 0, sy = 0;
  // The top row of handles (1 to 3) snaps the top edge and the bottom row (5 to 7) the bottom
  // edge. Handles 1, 7 and 8 snap the left edge and 3 to 5 the right edge, so a corner snaps in
  // both axes.
  if (h == 1 || h == 2 || h == 3) sy = one(FFrame.Top + d.y(), GuidelinePixels(false));
  if (h == 5 || h == 6 || h == 7) sy = one(FFrame.Bottom + d.y(), GuidelinePixels(false));
  if (h == 1 || h == 7 || h == 8) sx = one(FFrame.Left + d.x(), GuidelinePixels(true));
  if (h == 3 || h == 4 || h == 5) sx = one(FFrame.Right + d.x(), GuidelinePixels(true));
  return p + QPoint(sx, sy);
}

// ---------------------------------------------------------------------------------------------
// handle previews

std::vector<QPointF> TGlyphEditForm::HandlePreview(QString* status) const {
  // Returns the frame's corners in screen pixels, in the order top left, top right, bottom right,
  // bottom left, or nothing when there is no frame or active handle.
  if (FFrame.Empty() || !FActiveHandle) return {};
  const TSelectionFrame& f = FFrame;
  const QPoint d = FDragPoint - FDownPoint;
  std::vector<QPointF> corners = {QPointF(f.Left, f.Top), QPointF(f.Right, f.Top), QPointF(f.Right, f.Bottom),
                                  QPointF(f.Left, f.Bottom)};
  if (FHandleMode == 1) {
    // Corners are scaled about the anchor and then rounded to whole font units. The status shows
    // percentages, so an SX of 1.5 reads as 150.0.
    const THandleScale s = ScaleForHandle(f, FActiveHandle, d.x(), d.y());
    for (QPointF& c : corners) {
      c = QPointF(s.AnchorX + (c.x() - s.AnchorX) * s.SX, s.AnchorY + (c.y() - s.AnchorY) * s.SY);
      // The moved corners sit on whole font units.
      const QPointF fu = ScreenToFont(c.x(), c.y());
      c = FontToScreen(std::nearbyint(fu.x()), std::nearbyint(fu.y()));
    }
    if (status)
      *status = tr("Scale: (%1 , %2)").arg(s.SX * 100, 0, 'f', 1).arg(s.SY * 100, 0, 'f', 1);
  } else if (IsCorner(FActiveHandle)) {
    const double a = RotationForDrag(f.CenterX, f.CenterY, {FDownPoint.x(), FDownPoint.y()},
                                     {FDragPoint.x(), FDragPoint.y()});
    // A positive angle turns clockwise on screen (y downward).
    const double c = std::cos(a), s = std::sin(a);
    for (QPointF& pt : corners) {
      const double dx = pt.x() - f.CenterX, dy = pt.y() - f.CenterY;
      pt = QPointF(f.CenterX + c * dx - s * dy, f.CenterY + s * dx + c * dy);
    }
    if (status) *status = tr("rotating: %1 degrees").arg(RotationDegreesForStatus(a), 0, 'f', 1);
  } else {
    // Only one skew direction applies, with horizontal first: x is shifted in proportion to the
    // corner's distance from the anchor row.
    const THandleSkew k = SkewForHandle(f, FActiveHandle, d.x(), d.y());
    for (QPointF& pt : corners) {
      if (k.H != 0) pt.setX(pt.x() - k.H * (pt.y() - k.AnchorY));
      else if (k.V != 0) pt.setY(pt.y() - k.V * (pt.x() - k.AnchorX));
    }
    if (status) *status = tr("stretch: %1").arg(k.Shift, 0, 'f', 1);
  }
  for (QPointF& c : corners) c += QPointF(0.5, 0.5);
  return corners;
}

// ---------------------------------------------------------------------------------------------
// hover cursors

void TGlyphEditForm::HoverCursor(QPoint p) {
  // Precedence is the zoom tool, then contour drawing (cursor left as it is), then handles, then
  // horizontal guidelines, then vertical guidelines and metric lines.
  if (FToolState == tsZoomTool) {
    FCanvas->setCursor(Qt::CrossCursor);
    return;
  }
  if (FToolState == tsDrawContour) return;
  if (const int h = HandleAt(p)) {
    // Both tables are indexed by handle number, and index 0 is unused. In rotate mode the corners
    // show a cross, and the edges show an arrow along the edge, the way a skew from that edge
    // moves. For example, handle 2 on the top edge shows a horizontal arrow.
    static const Qt::CursorShape scale[9] = {Qt::ArrowCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                             Qt::SizeBDiagCursor, Qt::SizeHorCursor,   Qt::SizeFDiagCursor,
                                             Qt::SizeVerCursor,   Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    static const Qt::CursorShape rotate[9] = {Qt::ArrowCursor,   Qt::CrossCursor,   Qt::SizeHorCursor,
                                              Qt::CrossCursor,   Qt::SizeVerCursor, Qt::CrossCursor,
                                              Qt::SizeHorCursor, Qt::CrossCursor,   Qt::SizeVerCursor};
    FCanvas->setCursor(FHandleMode == 2 ? rotate[h] : scale[h]);
    return;
  }
  if (HorizontalGuidelineAt(p)) {
    FCanvas->setCursor(Qt::SplitVCursor);
    return;
  }
  if (VerticalGuidelineAt(p) || MetricLineGrabAt(p)) {
    FCanvas->setCursor(Qt::SplitHCursor);
    return;
  }
  FCanvas->unsetCursor();
}

}  // namespace cvl
