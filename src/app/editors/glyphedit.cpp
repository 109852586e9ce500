/*
 * Implements the simple-glyph editor window: it wires a canvas, two scroll bars and an optional
 * instance bar into a grid, binds the window to one glyph's TGlyphEditModel, and turns menu, key
 * and tool-window commands into model calls. Each model change comes back through OnChanged to
 * AfterOperation, which either repaints the cached picture or, when FSelectionOnly is set around a
 * selection-only call, refreshes just the overlay. The view state in FView (zoom, pixel scroll
 * offsets, area size) is shared by the mapping, scrolling and zoom code. SetGlyph must run before
 * the window is shown; ApplyOpeningZoom runs after it has its size. Closing hands the undo history
 * back to the font document so a later editor of the same glyph can resume it.
 */
#include "editors/glyphedit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "base/shellrules.h"
#include "editors/emptyglyphform.h"
#include "editors/glypheditcomposite.h"
#include "editors/glyphcanvas.h"
#include "editors/glyphtoolwindows.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/post.h"
#include "shell/commandguard.h"
#include "shell/cvlchildwin.h"
#include "shell/fontdocument.h"
#include "shell/instancebar.h"
#include "shell/instancelocation.h"
#include "undo/kelundoredorepeat.h"

namespace cvl {

namespace {

// std::nearbyint rounds in the current rounding mode, which is round-half-to-even by default, so
// 2.5 gives 2 and 3.5 gives 4.
int32_t Nearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

// mimeData() can be null, so it is checked before the format is tested.
bool ClipboardHasGlyphContours() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasFormat(ContourBlockFormatName);
}

// A function-local static: every editor window shares one set of guidelines, created on first use.
TGuidelines& Guidelines() {
  static TGuidelines lines;
  return lines;
}

// Fallback host for editors created without one; Host() returns it whenever FHost is null.
TGlyphEditorHost& DefaultGlyphEditorHost() {
  static TGlyphEditorHost host;
  return host;
}

// Every edit command goes through this, so an exception thrown by the model ends with an error box
// instead of escaping into Qt's event loop.
void TGlyphEditForm::Guarded(const std::function<void()>& f) { RunGuarded(f); }

// ---------------------------------------------------------------------------------------------
// creation and opening

TGlyphEditForm::TGlyphEditForm(QWidget* parent, TGlyphEditorHost* host) : QWidget(parent), FHost(host) {
  // The object names give tests and style sheets fixed handles on the widgets.
  setObjectName("GlyphEditForm");
  setWindowTitle(tr("Simple Glyph"));
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(200, 160);

  FCanvas = new TGlyphCanvas(this);
  FHScroll = new QScrollBar(Qt::Horizontal, this);
  FHScroll->setObjectName("HorizontalScrollBar");
  FVScroll = new QScrollBar(Qt::Vertical, this);
  FVScroll->setObjectName("VerticalScrollBar");
  // With NoFocus on both bars, arrow keys keep reaching keyPressEvent. A value change goes to
  // ScrollChanged, which stays quiet while FScrollGuard is set.
  for (QScrollBar* bar : {FHScroll, FVScroll}) {
    bar->setSingleStep(10);
    bar->setPageStep(200);
    bar->setFocusPolicy(Qt::NoFocus);  // keys always reach the window
    connect(bar, &QScrollBar::valueChanged, this, [this] { ScrollChanged(); });
  }
  // Layout: row 1 holds the canvas and the vertical bar, and row 2 the horizontal bar under the
  // canvas.
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Row 0 holds a variable font's instance bar (SetGlyph).
  layout->addWidget(FCanvas, 1, 0);
  layout->addWidget(FVScroll, 1, 1);
  layout->addWidget(FHScroll, 2, 0);
  // The menus are built once here. UpdateMenus later only changes their captions and enabled
  // states.
  CreateMenus();
}

// closeEvent resets FModel, so a closed window never sends this notice a second time.
TGlyphEditForm::~TGlyphEditForm() {
  // A window destroyed without closing (its parent went first) still tells its font window.
  if (FModel && FFontWindow) FFontWindow->GlyphEditorClosed();
}

void TGlyphEditForm::SetHost(TGlyphEditorHost* host) { FHost = host; }
// Never fails: with no host set, the shared default host takes the calls.
TGlyphEditorHost& TGlyphEditForm::Host() const { return FHost ? *FHost : DefaultGlyphEditorHost(); }
QWidget* TGlyphEditForm::Canvas() const { return FCanvas; }

// The model and the history store count glyphs from 1, so glyphIndex 0 is passed as 1; GlyphValid
// uses the same offset.
void TGlyphEditForm::SetGlyph(TFTfont* font, int glyphIndex, TMDIChild* fontWindow, const QString& caption) {
  FFont = font;
  FGlyphIndex = glyphIndex;
  FFontWindow = fontWindow;
  const TCVLSettings& s = CVLSettings();
  const int32_t maxCount = s.UndoOptionSimpleEditMaxCount;
  // The size limit is stored in KiB and converted to bytes here: a setting of 512 gives 524288.
  const int64_t maxSize = int64_t(s.UndoOptionSimpleEditMaxSize) * 1024;
  // An editor closed earlier on this glyph left its history with the font: it comes back
  // when the glyph is still as that editor left it.
  if (fontWindow && fontWindow->Document())
    FModel = fontWindow->Document()->EditorHistories().Take(glyphIndex + 1, maxCount, maxSize);
  // No stored history (no document, or none kept for this glyph): a fresh model starts with an
  // empty undo engine.
  if (!FModel) FModel = std::make_unique<TGlyphEditModel>(*font, glyphIndex + 1, font->Prompter, maxCount, maxSize);
  // The model's callbacks capture this, and the model is owned by the form, so they cannot outlive
  // the window.
  FModel->OnChanged = [this] { AfterOperation(); };
  FModel->OnVariationsNote = [this](TVariationsNote note, const std::string& detail) { VariationsNote(note, detail); };
  // Every step of the model reaches the font window's document, which marks the font
  // modified and tells the windows.
  if (fontWindow && fontWindow->Document()) fontWindow->Document()->Follow(*FModel, glyphIndex);
  // The window starts in whatever mode the model (possibly a restored one) was last in.
  FContourMode = FModel->ContourMode();
  // A variable font: the bar of the instance the font's windows show; the editor draws that
  // instance behind the glyph whenever it is not the default.
  delete FInstanceBar;
  // Drops the bar of an earlier SetGlyph call, so calling SetGlyph again does not stack bars in
  // row 0.
  FInstanceBar = nullptr;
  if (TInstanceLocation* location = InstanceLocation(); location && location->IsVariable()) {
    FInstanceBar = new TInstanceBar(*location, this);
    static_cast<QGridLayout*>(layout())->addWidget(FInstanceBar, 0, 0, 1, 2);
    // Moving the instance only changes the ghost drawn behind the glyph, so the window repaints
    // and the model stays as it is.
    connect(location, &TInstanceLocation::LocationChanged, this, [this] { Guarded([this] { Repaint(); }); });
  }
  setProperty("GlyphIndex", glyphIndex);
  setWindowTitle(caption);
  // The view size and scroll ranges are set now, although the canvas may not have its final size
  // until it is shown.
  UpdateViewSize();
  SetScrollRanges();
}

// Re-checked on every repaint, because the glyf table can change under the window. If the glyph is
// no longer simple or no longer exists, the window stops drawing.
bool TGlyphEditForm::GlyphValid() const {
  return FModel && FFont && FFont->Table<TFTglyf>() && FGlyphIndex >= 0 && FGlyphIndex < FFont->Table<TFTglyf>()->Count() &&
         FFont->Table<TFTglyf>()->GlyphKind(FGlyphIndex + 1) == TGlyphKind::Simple;
}

void TGlyphEditForm::ApplyOpeningZoom() {
  UpdateViewSize();
  const TCVLSettings& s = CVLSettings();
  // Both paths set the zoom and the scroll position together. The zoom field holds zoom / 10, so a
  // default of 100 gives zoom 1000.
  if (s.WantZoomCentered) Fit();
  else CenterGlyph(s.DefaultZoomValue / 10.0);
  FZoomOpened = true;
}

// ---------------------------------------------------------------------------------------------
// mapping, layout and scrolling

QPointF TGlyphEditForm::FontToScreen(double x, double y) const {
  return {FView.FontToScreenX(x), FView.FontToScreenY(y)};
}

QPointF TGlyphEditForm::ScreenToFont(double sx, double sy) const {
  return {FView.ScreenToFontX(sx), FView.ScreenToFontY(sy)};
}

void TGlyphEditForm::UpdateViewSize() {
  // The rulers take RulerSize pixels from the top and the left of the canvas. The clamp keeps a
  // canvas smaller than the ruler at 0.
  FView.Width = std::max(0, FCanvas->width() - RulerSize);
  FView.Height = std::max(0, FCanvas->height() - RulerSize);
}

void TGlyphEditForm::SetScrollRanges() {
  const double z = FView.Zoom;
  // The range is centred on 0 and grows with the zoom. For z = 1000 and size 800, (3*size)/8 = 300
  // (integer division), so lo = -16084 and hi = 16083.
  auto apply = [z](QScrollBar* bar, int32_t size) {
    const int lo = Nearest(z * -16384.0 / 1000.0 + (3 * size) / 8);
    const int hi = Nearest(z * 16383.0 / 1000.0 - (3 * size) / 8);
    // Changing the range can move the value; the blocker keeps that from calling ScrollChanged,
    // and the value is read back below instead.
    const QSignalBlocker block(bar);
    // At very small zoom the range collapses (lo >= hi). The bar is then fixed at 0 and disabled.
    if (lo >= hi) {
      bar->setRange(0, 0);
      bar->setEnabled(false);
    } else {
      bar->setRange(lo, hi);
      bar->setEnabled(true);
    }
  };
  apply(FHScroll, FView.Width);
  apply(FVScroll, FView.Height);
  FView.HPos = FHScroll->value();
  FView.VPos = FVScroll->value();
}

void TGlyphEditForm::ScrollTo(int h, int v) {
  // Setting both bars would otherwise repaint twice through ScrollChanged; the caller repaints
  // once afterwards.
  FScrollGuard = true;
  SetScrollRanges();
  // Values outside the new range are clamped, so the view cannot scroll past the range
  // SetScrollRanges allows.
  FHScroll->setValue(std::clamp(h, FHScroll->minimum(), FHScroll->maximum()));
  FVScroll->setValue(std::clamp(v, FVScroll->minimum(), FVScroll->maximum()));
  FView.HPos = FHScroll->value();
  FView.VPos = FVScroll->value();
  FScrollGuard = false;
}

void TGlyphEditForm::ScrollChanged() {
  FView.HPos = FHScroll->value();
  FView.VPos = FVScroll->value();
  // Called for each user scroll. FView is updated even under the guard, so the mapping always
  // matches the bars.
  if (!FScrollGuard) Repaint();
}

void TGlyphEditForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The canvas has its new size only after the layout ran.
  if (layout()) layout()->activate();
  UpdateViewSize();
  // Before SetGlyph there is no model and nothing to draw.
  if (FModel) {
    SetScrollRanges();
    Repaint();
  }
}

// ---------------------------------------------------------------------------------------------
// zoom

void TGlyphEditForm::SetZoom(double z) {
  // A value clamped to the current zoom changes nothing, so ZoomIn at MaxZoom or ZoomOut at
  // MinZoom does nothing.
  z = std::clamp(z, MinZoom, MaxZoom);
  if (z == FView.Zoom) return;
  // A drag in progress uses pixel positions taken at the old zoom, so it is ended first.
  CancelTool();
  const double ratio = z / FView.Zoom;
  // The scroll values are pixel offsets at the old zoom, so they scale with it: going from 1000 to
  // 2000 turns h = 150 into 300 and keeps the same font position in view.
  const int h = Nearest(FHScroll->value() * ratio), v = Nearest(FVScroll->value() * ratio);
  FView.Zoom = z;
  ScrollTo(h, v);
  Repaint();
}

void TGlyphEditForm::ZoomIn() { SetZoom(FView.Zoom * 2); }
void TGlyphEditForm::ZoomOut() { SetZoom(FView.Zoom / 2); }

void TGlyphEditForm::StartZoomTool() {
  CancelTool();
  SetToolState(tsZoomTool);
}

void TGlyphEditForm::CenterGlyph(double z) {
  CancelTool();
  z = std::clamp(z, MinZoom, MaxZoom);
  const TGlyphIntBox box = FModel ? FModel->OutlineBox() : TGlyphIntBox{};
  FView.Zoom = z;
  // At zoom z a font unit is z/1000 pixels. The y offset is negated because font y grows upward
  // and screen y grows downward; a box from 0 to 700 tall at z = 1000 scrolls to v = -350.
  ScrollTo(Nearest((box.XMin + box.XMax) / 2.0 * z / 1000.0), -Nearest(z * (box.YMin + box.YMax) / 2.0 / 1000.0));
  Repaint();
}

void TGlyphEditForm::Fit() {
  if (!FModel) return;
  CancelTool();
  UpdateViewSize();
  const TGlyphIntBox box = FModel->OutlineBox();
  const double w = box.XMax - box.XMin, h = box.YMax - box.YMin;
  // Leaves a 5% margin. A 500-unit-wide glyph in an 800-pixel area gives zx = 0.95*800*1000/500 =
  // 1520. An empty width or height falls back to zoom 100, and CenterGlyph clamps the result.
  const double zx = w == 0 ? 100 : 0.95 * FView.Width * 1000.0 / w;
  const double zy = h == 0 ? 100 : 0.95 * FView.Height * 1000.0 / h;
  CenterGlyph(std::min(zx, zy));
}

bool TGlyphEditForm::ZoomFieldEntered(const QString& text) {
  bool ok = false;
  // QLocale::c() reads the text with a dot as decimal separator whatever the user's locale; NaN
  // and infinity are refused as well.
  const double v = QLocale::c().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(v)) {
    Host().ShowZoom(FView.Zoom);
    return false;
  }
  // The field is in percent and zoom is percent * 10, so "150" sets zoom 1500.
  SetZoom(v * 10);
  Host().ShowZoom(FView.Zoom);
  return true;
}

// ---------------------------------------------------------------------------------------------
// repainting

void TGlyphEditForm::Repaint() {
  if (!GlyphValid()) return;
  // While locked, repaints only set a flag; UnlockRepaint repaints once when the count falls back
  // to 0.
  if (FRepaintLock > 0) {
    FRepaintPending = true;
    return;
  }
  FRepaintPending = false;
  Host().ShowZoom(FView.Zoom);
  SetScrollRanges();
  // Rebuilds FOutline, which the selection frame below is measured on, so the order matters.
  BuildPicture();
  FFrame = FOutline->SelectionFrame(FModel->SelectedContours);
  UpdateTransformWindow();
  UpdateAll();
}

void TGlyphEditForm::LockRepaint() {
  // The counter nests: only the first lock sets the wait cursor, and only the matching last unlock
  // clears it.
  if (FRepaintLock++ == 0) setCursor(Qt::WaitCursor);
}

void TGlyphEditForm::UnlockRepaint() {
  // An unbalanced unlock is ignored, so the count never goes negative.
  if (FRepaintLock == 0) return;
  if (--FRepaintLock == 0) {
    unsetCursor();
    // Repaints on the final unlock even when nothing was pending.
    Repaint();
  }
}

void TGlyphEditForm::AfterOperation() {
  // The outline or the selection changed through the model. A change of the selection alone
  // redraws only the overlay.
  if (FSelectionOnly) {
    SelectionChanged();
    return;
  }
  // Tells the next build that the ghost of a variable font must be recomputed.
  FVariationsMayHaveChanged = true;
  if (FRepaintLock > 0) {
    FRepaintPending = true;
  } else {
    Repaint();
  }
  UpdateStatusText();
  Host().UpdateMenuItems();
}

void TGlyphEditForm::SelectionChanged() {
  // Only the overlay changes: the frame comes from the outline built at the last repaint.
  if (FOutline) FFrame = FOutline->SelectionFrame(FModel->SelectedContours);
  UpdateStatusText();
  UpdateTransformWindow();
  UpdateAll();
  Host().UpdateMenuItems();
}

// ---------------------------------------------------------------------------------------------
// modes and selection

void TGlyphEditForm::SetContourMode(bool on) {
  if (!FModel || on == FContourMode) return;
  CancelTool();
  FContourMode = on;
  // The mode switch only changes the selection, so the flag sends the model's OnChanged to
  // SelectionChanged instead of a full rebuild.
  FSelectionOnly = true;
  FModel->SetContourMode(on);
  FSelectionOnly = false;
  SelectionChanged();
}

void TGlyphEditForm::SetShowAllPoints(bool on) {
  if (on == FShowAllPoints) return;
  FShowAllPoints = on;
  UpdateAll();
}

void TGlyphEditForm::SelectAll() {
  if (!FModel) return;
  // A fresh selection starts with handle mode 1; Paste and NewContourApply reset it the same way.
  FHandleMode = 1;
  FSelectionOnly = true;
  FModel->SelectAll();
  FSelectionOnly = false;
  SelectionChanged();
}

void TGlyphEditForm::ClearSelection() {
  if (!FModel) return;
  FHandleMode = 1;
  FSelectionOnly = true;
  FModel->ClearSelection();
  FSelectionOnly = false;
  SelectionChanged();
}

void TGlyphEditForm::SetToolState(TToolState s) {
  FToolState = s;
  if (s == tsZoomTool) FCanvas->setCursor(Qt::CrossCursor);
}

void TGlyphEditForm::CancelTool() {
  // Read before FLiveDrag is cleared. A live drag drew the moved outline into the picture, so only
  // a full rebuild removes it; otherwise an overlay update is enough.
  const bool wasLive = FLiveDrag;
  // Drops the contour being drawn and hides its tool window.
  if (FToolState == tsDrawContour && FModel) {
    FModel->CancelNewContour();
    Host().ShowNewContourWindow(false);
  }
  // Lets the host pop the zoom-in button back up.
  if (FToolState == tsZoomTool || FToolState == tsZoomDrag) Host().ZoomToolEnded();
  FToolState = tsIdle;
  FButtonDown = false;
  FClickOnSelected = false;
  FActiveHandle = 0;
  FGrabbedHorizontal = FGrabbedVertical = FGrabbedMetric = 0;
  FGuideMoving = false;
  FNewGuide = 0;
  FLiveDrag = false;
  FNewContourMouseValid = false;
  FCanvas->unsetCursor();
  if (wasLive) Repaint();
  else UpdateAll();
}

// ---------------------------------------------------------------------------------------------
// status texts and the transformation window

void TGlyphEditForm::UpdateStatusText() {
  QString text;
  if (FModel) {
    const TGlyphSimpleData& g = FModel->Glyph();
    if (!FContourMode) {
      const int n = FModel->SelectedPoints.Count();
      if (n == 1) {
        const uint16_t p = FModel->SelectedPoints[0];
        // Point numbers are 1-based; a number outside the glyph's points leaves the text empty.
        if (p >= 1 && p <= g.Points.size()) {
          const TGlyphPoint& pt = g.Points[p - 1];
          text = (pt.OnCurve ? tr("Point on Curve: [%1,%2]") : tr("Point off Curve: [%1,%2]"))
                     .arg(Nearest(pt.X))
                     .arg(Nearest(pt.Y));
        }
      } else if (n > 1) {
        text = tr("%1 points selected").arg(n);
      }
    } else {
      const int n = FModel->SelectedContours.Count();
      if (n == 1) {
        const uint16_t c = FModel->SelectedContours[0];
        if (c >= 1 && c <= FModel->ContourCount()) {
          auto [first, last] = FModel->ContourPoints(c);
          // The contour's point count from its first and last point numbers: 5 to 12 gives 8.
          text = tr("Contour : [%1] with %2 Points").arg(c).arg(last - first + 1);
        }
      } else if (n > 1) {
        text = tr("%1 contours selected").arg(n);
      }
    }
  }
  // Long texts are cut to 40 characters.
  FStatusText = text.left(40);
  // What the last edit did to the font's variations is shown once, in place of the selection.
  Host().ShowStatus(1, FVariationsNotice.isEmpty() ? FStatusText : FVariationsNotice);
  // The notice is cleared after being shown, so the next status update returns to the selection
  // text.
  FVariationsNotice.clear();
}

void TGlyphEditForm::VariationsNote(TVariationsNote note, const std::string& detail) {
  // New contours only need the short status notice; an unreadable gvar also gets the warning
  // below.
  if (note == TVariationsNote::NewContoursDoNotVary) {
    FVariationsNotice = tr("The new contours do not vary: the font's other masters keep them where they are.");
    return;
  }
  FVariationsNotice = tr("The glyph variations were left as they were.");
  // Told once (the model reports it once), after the step has closed.
  const QString text = tr("The glyph variations (gvar) of this font could not be read (%1). Your edits are made "
                          "on the default outlines; the variations are left as they were and do not follow them.")
                           .arg(QString::fromStdString(detail));
  // Queued to this object, so the modal box opens from the event loop after the current step
  // returns and never inside the model's call.
  QMetaObject::invokeMethod(
      this, [text] { DefaultPrompter().Message(TMsgKind::Warning, text.toStdString(), TMsgButtons::OK); },
      Qt::QueuedConnection);
}

void TGlyphEditForm::ShowMousePosition(QPoint p) {
  const QPointF f = ScreenToFont(p.x(), p.y());
  Host().ShowStatus(0, QString("%1,%2").arg(Nearest(f.x())).arg(Nearest(f.y())));
}

void TGlyphEditForm::UpdateTransformWindow() {
  TTransformToolWindow* window = Host().TransformToolWindow();
  if (!window || !FModel) return;
  if (FContourMode) {
    const bool selected = !FModel->SelectedContours.Empty();
    const TFontFrame f = FModel->ContourFrame();
    // An empty frame counts as no selection, so the window shows nothing to edit.
    window->ShowContourState(selected && !f.IsEmpty, f.Left, f.Bottom, f.Width(), f.Height());
  } else {
    const TCheckState s = FModel->CommonOnCurve();
    const Qt::CheckState state = s == TCheckState::Checked     ? Qt::Checked
                                 : s == TCheckState::Unchecked ? Qt::Unchecked
                                                               : Qt::PartiallyChecked;
    std::optional<int> x, y;
    // A coordinate with no single value stays nullopt, so the window leaves that field blank.
    if (auto v = FModel->CommonPointX()) x = *v;
    if (auto v = FModel->CommonPointY()) y = *v;
    window->ShowPointState(!FModel->SelectedPoints.Empty(), x, y, state);
  }
}

// ---------------------------------------------------------------------------------------------
// edit commands

void TGlyphEditForm::Undo() {
  if (!FModel) return;
  CancelTool();
  // CancelTool first, so a drag or a half-drawn contour cannot outlive the step it belonged to.
  Guarded([&] { FModel->Undo(); });
  Host().UpdateMenuItems();
}

void TGlyphEditForm::Redo() {
  if (!FModel) return;
  CancelTool();
  Guarded([&] { FModel->Redo(); });
  Host().UpdateMenuItems();
}

void TGlyphEditForm::Repeat() {
  if (!FModel) return;
  CancelTool();
  Guarded([&] { FModel->Repeat(); });
  Host().UpdateMenuItems();
}

void TGlyphEditForm::UndoSteps(int n) { RunSteps(n, &TGlyphEditModel::Undo); }

void TGlyphEditForm::RedoSteps(int n) { RunSteps(n, &TGlyphEditModel::Redo); }

void TGlyphEditForm::RunSteps(int n, bool (TGlyphEditModel::*step)()) {
  if (!FModel) return;
  CancelTool();
  LockRepaint();
  try {
    // The bool each step returns is ignored, so the loop always makes n calls. The lock turns n
    // model changes into one repaint.
    for (int i = 0; i < n; ++i) (FModel.get()->*step)();
  } catch (const std::exception& e) {
    // Unlocks before reporting, so the lock count returns to 0 and the window repaints even after
    // a failure.
    UnlockRepaint();
    ReportCommandError(e);
    Host().UpdateMenuItems();
    return;
  }
  UnlockRepaint();
  Host().UpdateMenuItems();
}

void TGlyphEditForm::Copy() {
  // Only selected contours are copied, and only in contour mode (CanCutCopy).
  if (!CanCutCopy()) return;
  Guarded([&] {
    const TBytes block = FModel->CopyContours();
    // An empty block leaves the clipboard as it was.
    if (block.empty()) return;
    auto* data = new QMimeData;
    data->setData(ContourBlockFormatName, QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size())));
    // The clipboard takes ownership of the QMimeData.
    QGuiApplication::clipboard()->setMimeData(data);
  });
  Host().UpdateMenuItems();
}

void TGlyphEditForm::Cut() {
  if (!CanCutCopy()) return;
  CancelTool();
  Guarded([&] {
    const TBytes block = FModel->CutContours();
    if (block.empty()) return;
    auto* data = new QMimeData;
    data->setData(ContourBlockFormatName, QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size())));
    QGuiApplication::clipboard()->setMimeData(data);
  });
  Host().UpdateMenuItems();
}

void TGlyphEditForm::Paste() {
  if (!FModel) return;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // A contour block takes precedence: an image is traced only when the clipboard holds no block.
  if (data && !data->hasFormat(ContourBlockFormatName) && data->hasImage()) {
    PasteImage(qvariant_cast<QImage>(data->imageData()));
    return;
  }
  if (!data || !data->hasFormat(ContourBlockFormatName)) return;
  CancelTool();
  const QByteArray bytes = data->data(ContourBlockFormatName);
  Guarded([&] {
    const TPasteResult r =
        FModel->PasteContours(TByteSpan(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
    // A rejected block leaves the glyph as it was; the overlay is still refreshed before the
    // warning.
    if (r.Error != TContourBlockError::None) {
      SelectionChanged();
      DefaultPrompter().Message(TMsgKind::Warning,
                                tr("The contours on the clipboard cannot be pasted: %1")
                                    .arg(QString::fromStdString(ContourBlockErrorText(r.Error)))
                                    .toStdString(),
                                TMsgButtons::OK);
      return;
    }
    // The pasted contours show with scale handles.
    if (!FContourMode) SetContourMode(true);
    FHandleMode = 1;
    SelectionChanged();
  });
  Host().UpdateMenuItems();
}

void TGlyphEditForm::DeleteSelection() {
  // The Delete key and the menus use the current mode to choose between deleting contours and
  // deleting points.
  if (FContourMode) DeleteContours();
  else DeletePoints();
}

void TGlyphEditForm::DeleteContours() {
  // Each contour and point command checks its mode and a non-empty selection itself, so the menus
  // and keys can call it without checking first.
  if (!FModel || !FContourMode || FModel->SelectedContours.Empty()) return;
  CancelTool();
  Guarded([&] { FModel->DeleteContours(); });
}

void TGlyphEditForm::ChangeDirection() {
  if (!FModel || !FContourMode || FModel->SelectedContours.Empty()) return;
  CancelTool();
  Guarded([&] { FModel->ChangeDirection(); });
}

void TGlyphEditForm::AddPoints() {
  if (!FModel || FContourMode || FModel->SelectedPoints.Empty()) return;
  CancelTool();
  Guarded([&] { FModel->AddPoints(); });
}

void TGlyphEditForm::DeletePoints() {
  if (!FModel || FContourMode || FModel->SelectedPoints.Empty()) return;
  CancelTool();
  Guarded([&] { FModel->DeletePoints(); });
}

void TGlyphEditForm::SetOnCurve(bool on) {
  if (!FModel || FContourMode || FModel->SelectedPoints.Empty()) return;
  CancelTool();
  Guarded([&] { FModel->SetOnCurve(on); });
}

// ---- the new-contour tool

void TGlyphEditForm::StartNewContour() {
  if (!FModel || !FContourMode) return;
  CancelTool();
  // Starting a contour changes only the selection, so the model's change goes to the overlay path.
  FSelectionOnly = true;
  FModel->StartNewContour();
  FSelectionOnly = false;
  FToolState = tsDrawContour;
  FNewContourMouseValid = false;
  FCanvas->setCursor(Qt::CrossCursor);
  Host().ShowNewContourWindow(true);
  SelectionChanged();
}

void TGlyphEditForm::NewContourApply() {
  if (!FModel || FToolState != tsDrawContour) return;
  // Unlike CancelTool, the contour is not cancelled here: the model turns it into an edit, and the
  // tool state is reset by hand afterwards.
  Guarded([&] { FModel->ApplyNewContour(); });
  FHandleMode = 1;
  FToolState = tsIdle;
  FNewContourMouseValid = false;
  FCanvas->unsetCursor();
  Host().ShowNewContourWindow(false);
  SelectionChanged();
}

void TGlyphEditForm::NewContourBack() {
  if (!FModel || FToolState != tsDrawContour) return;
  // Takes back the last point placed; only the overlay shows the contour in progress, so no
  // rebuild is needed.
  FModel->BackNewContour();
  UpdateAll();
}

void TGlyphEditForm::NewContourCancel() {
  if (FToolState != tsDrawContour) return;
  CancelTool();
  // CancelTool alone would only update the overlay; this also rebuilds the picture.
  Repaint();
}

// ---- the transformation window's pages

void TGlyphEditForm::ApplyPosition() {
  TTransformToolWindow* w = Host().TransformToolWindow();
  if (!w || !FModel) return;
  CancelTool();
  Guarded([&] {
    if (FContourMode) {
      if (FModel->SelectedContours.Empty()) return;
      const auto x = w->PositionX(), y = w->PositionY();
      // A contour move needs both coordinates; an empty field leaves the contours where they are.
      if (!x || !y) return;
      FModel->PositionContours(*x, *y);
    } else {
      if (FModel->SelectedPoints.Empty()) return;
      const Qt::CheckState s = w->OnCurveState();
      // In point mode the optional coordinates go to the model as they are. A partly checked box
      // becomes Grayed.
      FModel->ChangePoints(w->PositionX(), w->PositionY(),
                           s == Qt::Checked     ? TCheckState::Checked
                           : s == Qt::Unchecked ? TCheckState::Unchecked
                                                : TCheckState::Grayed);
    }
  });
}

void TGlyphEditForm::ApplyRotation() {
  TTransformToolWindow* w = Host().TransformToolWindow();
  // Rotation, scale, mirror, size and skew apply only to selected contours in contour mode.
  if (!w || !FModel || !FContourMode || FModel->SelectedContours.Empty()) return;
  CancelTool();
  Guarded([&] { FModel->RotateContoursDegrees(w->RotationDegrees()); });
}

void TGlyphEditForm::ApplyScale() {
  TTransformToolWindow* w = Host().TransformToolWindow();
  if (!w || !FModel || !FContourMode || FModel->SelectedContours.Empty()) return;
  CancelTool();
  Guarded([&] { FModel->ScaleContoursPercent(w->ScaleH(), w->ScaleV()); });
}

void TGlyphEditForm::ApplyMirror() {
  TTransformToolWindow* w = Host().TransformToolWindow();
  if (!w || !FModel || !FContourMode || FModel->SelectedContours.Empty()) return;
  CancelTool();
  Guarded([&] { FModel->MirrorContours(w->MirrorHorizontal(), w->MirrorVertical()); });
}

void TGlyphEditForm::ApplySize() {
  TTransformToolWindow* w = Host().TransformToolWindow();
  if (!w || !FModel || !FContourMode || FModel->SelectedContours.Empty()) return;
  CancelTool();
  Guarded([&] { FModel->ResizeContours(w->SizeH(), w->SizeV()); });
}

void TGlyphEditForm::ApplySkew() {
  TTransformToolWindow* w = Host().TransformToolWindow();
  if (!w || !FModel || !FContourMode || FModel->SelectedContours.Empty()) return;
  CancelTool();
  Guarded([&] { FModel->SkewContoursPage(w->SkewH(), w->SkewV()); });
}

// ---------------------------------------------------------------------------------------------
// keyboard, activation, closing

void TGlyphEditForm::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // Any key with a modifier goes to QWidget, so menu and main-window shortcuts still receive it.
  if (mods != Qt::NoModifier || !FModel) {
    QWidget::keyPressEvent(event);
    return;
  }
  const int key = event->key();
  // While a contour is being drawn, Escape, Enter and Backspace act on that contour; all other
  // keys fall through to the shared handling below.
  if (FToolState == tsDrawContour) {
    switch (key) {
      case Qt::Key_Escape: NewContourCancel(); return;
      case Qt::Key_Return:
      case Qt::Key_Enter: NewContourApply(); return;
      case Qt::Key_Backspace: NewContourBack(); return;
      default: break;
    }
  }
  switch (key) {
    case Qt::Key_W:
      // Toggling the mode changes the menus' enabled items, so the host refreshes them right away.
      SetContourMode(!FContourMode);
      Host().UpdateMenuItems();
      return;
    case Qt::Key_Delete: DeleteSelection(); return;
    case Qt::Key_C:
      if (FContourMode) ChangeDirection();
      return;
    case Qt::Key_Insert:
      if (!FContourMode) AddPoints();
      return;
    case Qt::Key_N:
      if (!FContourMode) SetOnCurve(true);
      return;
    case Qt::Key_F:
      if (!FContourMode) SetOnCurve(false);
      return;
    case Qt::Key_Escape:
      CancelTool();
      return;
    // The arrows nudge the selection by one font unit (one step each); with nothing selected
    // they scroll the view by the scroll bars' small change.
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
      const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;  // downward, as a drag
      // Nudges move the selection only while no tool is active, so the arrows cannot disturb a
      // drag.
      if (FToolState == tsIdle && FContourMode && !FModel->SelectedContours.Empty()) {
        Guarded([&] { FModel->MoveContours(dx, dy); });
      } else if (FToolState == tsIdle && !FContourMode && !FModel->SelectedPoints.Empty()) {
        Guarded([&] { FModel->MovePoints(dx, dy); });
      } else {
        // Each setValue goes through ScrollChanged, which repaints; setValue clamps to the bar's
        // range.
        FHScroll->setValue(FHScroll->value() + dx * FHScroll->singleStep());
        FVScroll->setValue(FVScroll->value() + dy * FVScroll->singleStep());
      }
      return;
    }
    default: break;
  }
  QWidget::keyPressEvent(event);
}

bool TGlyphEditForm::event(QEvent* event) {
  // Tab and Backtab are keys of the editor too, not focus moves.
  return QWidget::event(event);
}

void TGlyphEditForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Losing activation ends any drag or tool, so no half-finished tool state is left behind.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) CancelTool();
}

void TGlyphEditForm::closeEvent(QCloseEvent* event) {
  if (!FModel) {
    event->accept();
    return;
  }
  CancelTool();
  bool emptied = false;
  Guarded([&] {
    // CloseGlyph reports whether closing left the glyph empty; an invalid glyph is not touched.
    if (GlyphValid()) emptied = FModel->CloseGlyph();
  });
  // The pixel outline is released before the model is handed over or destroyed.
  FOutline.reset();
  // The history stays with the font for the next editor of this glyph (not when closing
  // emptied the glyph: its steps no longer fit an empty glyph).
  if (!emptied && GlyphValid() && FFontWindow && FFontWindow->Document())
    FFontWindow->Document()->EditorHistories().Keep(std::move(FModel));
  FModel.reset();
  event->accept();
  // An emptied glyph changed the font, so the document is told before the font window hears the
  // editor went.
  if (emptied && FFontWindow && FFontWindow->Document()) FFontWindow->Document()->GlyphsEdited({FGlyphIndex});
  if (FFontWindow) FFontWindow->GlyphEditorClosed();
  if (emptied) Host().GlyphMadeEmpty();
  // Emitted last, after the font window and the host have been told.
  emit EditorClosed(this);
}

// ---------------------------------------------------------------------------------------------
// context menus

void TGlyphEditForm::CreateMenus() {
  auto item = [this](QMenu* menu, const QString& name, const QString& caption, auto slot) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // Each call appends Undo, Redo and Repeat in that order, so UpdateMenus can match FUndoItems[i]
  // to captions[i % 3] across both menus.
  auto history = [this, item](QMenu* menu, const QString& prefix) {
    menu->addSeparator();
    FUndoItems.push_back(item(menu, prefix + "UndoItem", tr("&Undo"), [this] { Undo(); }));
    FUndoItems.push_back(item(menu, prefix + "RedoItem", tr("&Redo"), [this] { Redo(); }));
    FUndoItems.push_back(item(menu, prefix + "RepeatItem", tr("Re&peat"), [this] { Repeat(); }));
    menu->addSeparator();
    FImportItems.push_back(item(menu, prefix + "ImportImageItem", tr("&Import Image..."), [this] { ImportImage(); }));
  };

  FPointMenu = new QMenu(this);
  FPointMenu->setObjectName("PointMenu");
  FPointAdd = item(FPointMenu, "PointAddItem", tr("&Add Points"), [this] { AddPoints(); });
  FPointDelete = item(FPointMenu, "PointDeleteItem", tr("&Delete Points"), [this] { DeletePoints(); });
  FPointOnCurve = item(FPointMenu, "PointOnCurveItem", tr("&On Curve"), [this] { SetOnCurve(true); });
  FPointOffCurve = item(FPointMenu, "PointOffCurveItem", tr("O&ff Curve"), [this] { SetOnCurve(false); });
  // Join and Split get no slot and stay disabled.
  FPointJoin = FPointMenu->addAction(tr("&Join"));
  FPointJoin->setObjectName("PointJoinItem");
  FPointSplit = FPointMenu->addAction(tr("&Split"));
  FPointSplit->setObjectName("PointSplitItem");
  for (QAction* a : {FPointJoin, FPointSplit}) {
    a->setEnabled(false);
    a->setStatusTip(tr("Not avaible yet!"));
    a->setToolTip(tr("Not avaible yet!"));
  }
  history(FPointMenu, "Point");

  FContourMenu = new QMenu(this);
  FContourMenu->setObjectName("ContourMenu");
  FContourNew = item(FContourMenu, "ContourNewItem", tr("New..."), [this] { StartNewContour(); });
  FContourDelete = item(FContourMenu, "ContourDeleteItem", tr("&Delete"), [this] { DeleteContours(); });
  FContourDirection = item(FContourMenu, "ContourDirectionItem", tr("&Change Direction"), [this] { ChangeDirection(); });
  history(FContourMenu, "Contour");
}

void TGlyphEditForm::UpdateMenus() {
  if (!FModel) return;
  const bool points = !FContourMode && !FModel->SelectedPoints.Empty();
  for (QAction* a : {FPointAdd, FPointDelete, FPointOnCurve, FPointOffCurve}) a->setEnabled(points);
  const bool contours = FContourMode && !FModel->SelectedContours.Empty();
  FContourDelete->setEnabled(contours);
  FContourDirection->setEnabled(contours);
  // New works with an empty selection, but only in contour mode.
  FContourNew->setEnabled(FContourMode);
  // Undo, Redo and Repeat read as the main window's Edit entries do.
  TkelUndoRedoRepeat& e = FModel->Engine();
  // Each caption gets its item's enabled state and name, as UndoCaption builds the main menu's
  // text.
  const TUndoCaption captions[3] = {UndoCaption(TUndoKind::Undo, e.CanUndo(), e.UndoName()),
                                    UndoCaption(TUndoKind::Redo, e.CanRedo(), e.RedoName()),
                                    UndoCaption(TUndoKind::Repeat, e.CanRepeat(), e.RepeatName())};
  const bool can[3] = {e.CanUndo(), e.CanRedo(), e.CanRepeat()};
  for (size_t i = 0; i < FUndoItems.size(); ++i) {
    FUndoItems[i]->setText(QString::fromStdString(captions[i % 3].Caption));
    FUndoItems[i]->setEnabled(can[i % 3]);
  }
}

void TGlyphEditForm::ShowContextMenu(QPoint global) {
  // The menus are refreshed only when they open, so the captions and enabled items always match
  // the current selection and history.
  UpdateMenus();
  (FContourMode ? FContourMenu : FPointMenu)->popup(global);
}

void TGlyphEditForm::FormActivate() {
  // Switching windows ends any tool, then the shared zoom field, status bar and transformation
  // window show this window's state.
  CancelTool();
  Host().ShowZoom(FView.Zoom);
  UpdateStatusText();
  UpdateTransformWindow();
}

// ---------------------------------------------------------------------------------------------
// opening from the font window

TGlyphEditForm* OpenGlyphEditorWindow(QMdiArea* area, TMDIChild& fontWindow, int glyphIndex, TGlyphEditorHost* host) {
  TFTfont* font = fontWindow.FontData();
  // Refuses a missing area, a font without a glyf table or an index out of range, without asking
  // anything.
  if (!area || !font || !font->Table<TFTglyf>() || glyphIndex < 0 || glyphIndex >= font->Table<TFTglyf>()->Count()) return nullptr;
  TFTglyf& glyf = *font->Table<TFTglyf>();
  const int n = glyphIndex + 1;
  // Glyph numbers are 1-based: index 0 is glyph 1.
  if (glyf.GlyphKind(n) == TGlyphKind::Empty) {
    const int choice = TEmptyGlyphForm::Ask(&fontWindow);
    if (choice == TEmptyGlyphForm::ChoiceComposite) {
      EditCompositeGlyph(fontWindow, glyphIndex);
      return nullptr;
    }
    if (choice != TEmptyGlyphForm::ChoiceSimple) return nullptr;
    // The glyph becomes an empty simple glyph, and the font's windows are told, before the editor
    // opens; the check below then passes.
    glyf.MakeSimple(n);
    if (fontWindow.Document()) fontWindow.Document()->GlyphsEdited({glyphIndex});
  }
  // Composite glyphs open in the modal composite-glyph editor.
  if (glyf.GlyphKind(n) == TGlyphKind::Composite) {
    EditCompositeGlyph(fontWindow, glyphIndex);
    return nullptr;
  }
  // Any other kind opens nothing.
  if (glyf.GlyphKind(n) != TGlyphKind::Simple) return nullptr;

  QString name;
  if (font->Table<TFTpost>()) {
    TNameFormat2 record;
    if (font->Table<TFTpost>()->GetGlyphName(n, record)) name = QString::fromStdString(record.Name);
  }
  // Without a post name the caption uses the index, for instance "#42".
  if (name.isEmpty()) name = QString("#%1").arg(glyphIndex);
  const QString caption = fontWindow.FileName() + " " + name;

  // Created without a parent; addSubWindow reparents it into the area.
  auto* editor = new TGlyphEditForm(nullptr, host);
  editor->SetGlyph(font, glyphIndex, &fontWindow, caption);
  // The editor and its subwindow get the font window's number + 1.
  const int32_t number = fontWindow.WindowNumber() + 1;
  SetWindowNumberOf(editor, number);
  QMdiSubWindow* sub = area->addSubWindow(editor);
  // Closing the subwindow deletes it and the editor, which runs closeEvent's hand-over of the
  // history.
  sub->setAttribute(Qt::WA_DeleteOnClose);
  SetWindowNumberOf(sub, number);
  sub->setWindowTitle(caption);
  fontWindow.EditorOpened();
  // Two thirds of the area's width and three quarters of its height, with at least 320 by 260
  // pixels.
  sub->resize(std::max(320, area->width() * 2 / 3), std::max(260, area->height() * 3 / 4));
  sub->show();
  KeepInsideArea(sub);
  area->setActiveSubWindow(sub);
  editor->setFocus();
  // Last, after show and resize: the fit and the centring read the canvas's final size.
  editor->ApplyOpeningZoom();
  return editor;
}

}  // namespace cvl
