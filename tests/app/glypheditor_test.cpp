// The simple-glyph editor window: opening from the font window, zoom, guidelines, the mouse
// driving the outline operations, the transformation window and the close rules, with real
// fonts and QTest events.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "editors/emptyglyphform.h"
#include "editors/glyphedit.h"
#include "editors/glyphtoolwindows.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/hmtx.h"
#include "font/tables/post.h"
#include "platform/qtdrawingsurface.h"
#include "shell/cvlmain.h"
#include "shell/fontdocument.h"
#include "font/rules/mapping.h"
#include "appfixture.h"
#include "fontcopy.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

// Adds static helpers that turn font coordinates into drawing-area pixels and drive the editor
// canvas with QTest mouse events. Every test then works through OpenFont and Edit. Pixel arguments
// to Drag and Click are drawing-area coordinates, which C shifts by AreaOrigin before they reach
// the canvas widget.
class GlyphEditorTest : public cvltest::TGlyphEditorFixture {
protected:
  // Canvas coordinates of a drawing-area pixel.
  static QPoint C(const TGlyphEditForm* e, QPoint area) { return area + e->AreaOrigin(); }
  // Rounds each coordinate of FontToScreen to the nearest pixel with lround, so 10.4 becomes 10
  // and 10.5 becomes 11. The result is a drawing-area pixel and still has to pass through C.
  static QPoint Area(const TGlyphEditForm* e, double fx, double fy) {
    const QPointF p = e->FontToScreen(fx, fy);
    return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
  }

  // Hovers at the start before the press, so the editor sees the pointer there as it would with a
  // real mouse. Four intermediate moves follow at quarter steps, so a drag by (40,8) moves through
  // (10,2), (20,4), (30,6) and (40,8). The release lands exactly on the target.
  static void Drag(TGlyphEditForm* e, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* c = e->Canvas();
    QTest::mouseMove(c, C(e, from));
    QTest::mousePress(c, Qt::LeftButton, mods, C(e, from));
    const int steps = 4;
    for (int i = 1; i <= steps; ++i) QTest::mouseMove(c, C(e, from + (to - from) * i / steps));
    QTest::mouseRelease(c, Qt::LeftButton, mods, C(e, to));
    // Lets queued repaints and deferred updates run before the test inspects the editor.
    QApplication::processEvents();
  }

  // Moves onto the pixel first so hover-dependent hit testing matches the click position.
  static void Click(TGlyphEditForm* e, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseMove(e->Canvas(), C(e, at));
    QTest::mouseClick(e->Canvas(), Qt::LeftButton, mods, C(e, at));
    QApplication::processEvents();
  }

};

// The font window is declared in the caller's scope. When OpenFont returns null, the test fails
// with the missing package's name. Being a macro, GTEST_FAIL returns from the test body itself,
// not from a helper.
#define OPEN_OR_FAIL(var, file, package)                                        \
  TMDIChild* var = OpenFont(file);                                               \
  if (!var) GTEST_FAIL() << file << " missing: install the package " << package;

}  // namespace

TEST_F(GlyphEditorTest, DoubleClickOpensTheEditorWithCaptionAndWindowNumber) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditForm* e = Edit(w, "a");
  ASSERT_NE(e, nullptr);
  // The caption is the font window's file name, a space, then the glyph name.
  EXPECT_EQ(e->windowTitle(), w->FileName() + " a");
  // The editor's sub-window takes the window number right after its font window.
  EXPECT_EQ(WindowNumberOf(e->parentWidget()), w->WindowNumber() + 1);
  EXPECT_EQ(w->EditorCount(), 1);
  EXPECT_TRUE(main->Action("ModeContourItem")->isEnabled());
  EXPECT_TRUE(main->ZoomField->isEnabled());
  // The zoom field shows Zoom divided by 10 with two decimals, so Zoom 1000 reads "100.00".
  EXPECT_EQ(main->ZoomField->text(), QString::number(e->Zoom() / 10, 'f', 2));
  // Opening and closing untouched changes nothing: no step, the font stays unmodified.
  EXPECT_FALSE(w->FontData()->IsModified());
  // Closing the parent closes the MDI sub-window that holds the editor.
  e->parentWidget()->close();
  QApplication::processEvents();
  EXPECT_EQ(w->EditorCount(), 0);
  EXPECT_FALSE(w->FontData()->IsModified());
}

namespace {

// Points of contour c (from 1) of a glyph.
std::vector<TGlyphPoint> ContourPointsOf(const TGlyphSimpleData& g, int c) {
  // Contours are numbered from 1, and EndPoints holds the last point index of each. With EndPoints
  // {3, 7}, contour 2 starts at 3 + 1 = 4 and ends at 7. The caller must pass c between 1 and the
  // number of contours.
  const int first = c == 1 ? 0 : g.EndPoints[size_t(c - 2)] + 1;
  const int last = g.EndPoints[size_t(c - 1)];
  return std::vector<TGlyphPoint>(g.Points.begin() + first, g.Points.begin() + last + 1);
}

// The number of the contour with the widest box (the ring of an "o").
uint16_t OuterContour(const TGlyphEditModel& m) {
  // Starting at -1 lets any contour beat the initial value, even one of zero width. A tie keeps
  // the earlier contour, and a glyph without contours yields 1.
  uint16_t best = 1;
  double widest = -1;
  for (int c = 1; c <= m.ContourCount(); ++c) {
    const TFontFrame f = m.ContourFrame({uint16_t(c)});
    if (f.Width() > widest) {
      widest = f.Width();
      best = uint16_t(c);
    }
  }
  return best;
}

}  // namespace

TEST_F(GlyphEditorTest, DraggingAContourIsOneMoveStepAndUndoRestoresTheExactPoints) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  // The same drag is checked with live redrawing on and off.
  for (bool live : {true, false}) {
    CVLSettings().RedrawWhileMoving = live;
    TGlyphEditForm* e = Edit(w, "o");
    ASSERT_NE(e, nullptr);
    // At zoom 1000 one pixel is one font unit. A drag of (20, -10) screen pixels therefore moves
    // the contour 20 units right and 10 units up, because screen y grows downward.
    e->SetZoom(1000);  // one pixel per font unit
    const TGlyphSimpleData before = e->Model()->Glyph();
    ASSERT_EQ(before.EndPoints.size(), 2u);
    const uint16_t outer = OuterContour(*e->Model());
    const TFontFrame ring = e->Model()->ContourFrame({outer});
    // Grab the ring just inside its left side.
    const QPoint grab = Area(e, ring.Left + 30, ring.CenterY());
    ASSERT_EQ(e->ContourAt(grab), outer);
    const int builds = e->PictureBuilds();
    Drag(e, grab, grab + QPoint(20, -10));
    if (live) {
      // More than one extra build means the intermediate moves were drawn, not just the release.
      EXPECT_GT(e->PictureBuilds(), builds + 1) << "the moves were drawn live";
    }
    const TGlyphSimpleData& after = e->Model()->Glyph();
    // ContourPoints gives 1-based point numbers, hence the i + 1 in the comparison.
    auto [first, last] = e->Model()->ContourPoints(outer);
    for (size_t i = 0; i < before.Points.size(); ++i) {
      if (i + 1 >= first && i + 1 <= last) {
        EXPECT_EQ(after.Points[i].X, before.Points[i].X + 20) << i;
        EXPECT_EQ(after.Points[i].Y, before.Points[i].Y + 10) << i;
      } else {
        EXPECT_EQ(after.Points[i], before.Points[i]) << "the counter stays";
      }
    }
    TkelUndoRedoRepeat& engine = e->UndoEngine();
    // The whole drag, however many moves it had, must be one undo step.
    EXPECT_EQ(engine.UndoList().size(), 1u);
    EXPECT_EQ(engine.UndoName(), "Move contours");
    // The main window's Undo item carries the step name after "&Undo ".
    EXPECT_EQ(main->Action("EditUndoItem")->text(), "&Undo Move contours");
    main->EditUndoItemClick();
    EXPECT_EQ(e->Model()->Glyph().Points, before.Points);
    main->EditRedoItemClick();
    EXPECT_EQ(e->Model()->Glyph().Points, after.Points);
    // The last undo leaves the glyph as it started, so the second pass drags the original outline.
    main->EditUndoItemClick();
    e->parentWidget()->close();
    QApplication::processEvents();
  }
}

TEST_F(GlyphEditorTest, ContourDragMarksTheFontWindowTitleAndRedrawsItsCells) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditForm* e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  e->SetZoom(1000);
  EXPECT_FALSE(w->isWindowModified());
  int redraws = 0;
  // Counts each Redrawn signal of the font window during the drag.
  QObject::connect(w, &TMDIChild::Redrawn, [&] { ++redraws; });
  const uint16_t outer = OuterContour(*e->Model());
  const TFontFrame ring = e->Model()->ContourFrame({outer});
  const QPoint grab = Area(e, ring.Left + 30, ring.CenterY());
  ASSERT_EQ(e->ContourAt(grab), outer);
  Drag(e, grab, grab + QPoint(20, -10));
  ASSERT_EQ(e->UndoEngine().UndoName(), "Move contours");
  EXPECT_TRUE(w->IsFontModified());
  EXPECT_TRUE(w->isWindowModified()) << "the font window's title shows [*]";
  // Both the font window widget and its MDI sub-window carry the modified mark.
  EXPECT_TRUE(w->parentWidget()->isWindowModified());
  EXPECT_GT(redraws, 0) << "the font window drew the changed glyph";
  // The editor's undo is an edit of the font as well.
  ASSERT_TRUE(w->SaveFont());
  EXPECT_FALSE(w->isWindowModified());
  // Undoing after a save counts as a new change, so the mark returns.
  main->EditUndoItemClick();
  EXPECT_TRUE(w->isWindowModified());
  e->parentWidget()->close();
  QApplication::processEvents();
}

TEST_F(GlyphEditorTest, ClickPicksTheCounterInsideTheRingAndRectangleSelectionToggles) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditForm* e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  const TGlyphSimpleData& g = e->Model()->Glyph();
  const TGlyphIntBox box = e->Model()->OutlineBox();
  const double cx = (box.XMin + box.XMax) / 2.0, cy = (box.YMin + box.YMax) / 2.0;
  // With the two contours numbered 1 and 2, 3 - outer is the other one, the counter.
  const uint16_t outer = OuterContour(*e->Model()), inner = uint16_t(3 - outer);
  // The centre of the outline box of an "o" lies inside its counter.
  Click(e, Area(e, cx, cy));  // inside the counter
  ASSERT_EQ(e->SelectedContours().Items(), std::vector<uint16_t>{inner});
  auto [first, last] = e->Model()->ContourPoints(inner);
  EXPECT_EQ(e->StatusText(), QString("Contour : [%1] with %2 Points").arg(inner).arg(last - first + 1));
  // Thirty units inside the left edge of the box lies on the ring.
  Click(e, Area(e, box.XMin + 30, cy));  // on the ring
  EXPECT_EQ(e->SelectedContours().Items(), std::vector<uint16_t>{outer});
  // A plain click on the selected contour switches to rotate handles and back.
  EXPECT_EQ(e->HandleMode(), 1);
  Click(e, Area(e, box.XMin + 30, cy));
  EXPECT_EQ(e->HandleMode(), 2);
  Click(e, Area(e, box.XMin + 30, cy));
  EXPECT_EQ(e->HandleMode(), 1);
  // Shift-click deselects.
  Click(e, Area(e, box.XMin + 30, cy), Qt::ShiftModifier);
  EXPECT_TRUE(e->SelectedContours().Empty());
  // A rectangle around the whole glyph toggles both contours on, a second one off.
  e->SetZoom(e->Zoom() * 0.7);
  const QPoint a = Area(e, box.XMin - 40, box.YMax + 40), b = Area(e, box.XMax + 40, box.YMin - 40);
  Drag(e, a, b);
  EXPECT_EQ(e->SelectedContours().Items(), (std::vector<uint16_t>{1, 2}));
  EXPECT_EQ(e->StatusText(), "2 contours selected");
  // A plain drag clears the selection first, then toggles both contours on again.
  Drag(e, a, b);  // a plain drag starts from an empty selection
  EXPECT_EQ(e->SelectedContours().Count(), 2);
  // With Shift the existing selection stays, and the same rectangle toggles both contours off.
  Drag(e, a, b, Qt::ShiftModifier);  // with Shift the selection stays and is toggled
  EXPECT_TRUE(e->SelectedContours().Empty());
  // Point mode: the rectangle toggles the points whose markers lie inside it.
  QTest::keyClick(e, Qt::Key_W);
  EXPECT_FALSE(e->ContourMode());
  Drag(e, a, b);
  EXPECT_EQ(e->SelectedPoints().Count(), int(g.Points.size()));
  EXPECT_EQ(e->StatusText(), QString("%1 points selected").arg(g.Points.size()));
}

TEST_F(GlyphEditorTest, ZoomStaysWithinItsLimits) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditForm* e = Edit(w, "a");
  ASSERT_NE(e, nullptr);
  struct TCase { double set; double expected; };
  // Zoom is clamped to 1..128000, so 0.5 and -10 give 1 and 1e9 gives 128000.
  for (TCase c : {TCase{0.5, 1}, {-10, 1}, {1, 1}, {250, 250}, {128000, 128000}, {1e9, 128000}}) {
    e->SetZoom(c.set);
    EXPECT_EQ(e->Zoom(), c.expected) << c.set;
  }
  e->SetZoom(1);
  // Zooming out at the lower limit and in at the upper limit leaves the zoom unchanged.
  e->ZoomOut();
  EXPECT_EQ(e->Zoom(), 1);
  e->SetZoom(128000);
  e->ZoomIn();
  EXPECT_EQ(e->Zoom(), 128000);
  // The zoom field: percent, and a text that is not a number changes nothing.
  EXPECT_TRUE(e->ZoomFieldEntered("12.5"));
  EXPECT_EQ(e->Zoom(), 125);
  // Text that is not a number returns false and keeps both the zoom and the field text.
  EXPECT_FALSE(e->ZoomFieldEntered("big"));
  EXPECT_EQ(e->Zoom(), 125);
  EXPECT_EQ(main->ZoomField->text(), "12.50");
  // The zoom tool: a 4-by-200 rectangle zooms by 2 like a click; a real one fits it.
  main->Action("ZoomInButton")->setChecked(true);
  EXPECT_EQ(e->ToolState(), TGlyphEditForm::tsZoomTool);
  // A rectangle 4 pixels wide is treated like a click and doubles the zoom, 125 to 250. The tool
  // button unchecks itself afterwards.
  Drag(e, QPoint(100, 100), QPoint(104, 300));
  EXPECT_EQ(e->Zoom(), 250);
  EXPECT_FALSE(main->Action("ZoomInButton")->isChecked());
  main->Action("ZoomInButton")->setChecked(true);
  const int W = e->View().Width, H = e->View().Height;
  // A rectangle a quarter of the view on each side is fitted to the view, so 250 becomes about 4
  // times 250 = 1000.
  Drag(e, QPoint(10, 10), QPoint(10 + W / 4, 10 + H / 4));
  EXPECT_NEAR(e->Zoom(), 1000, 20);
  e->SetZoom(0.3);
  EXPECT_EQ(e->Zoom(), 1);
  // At zoom 1 the vertical scroll bar must not be enabled with a positive minimum.
  EXPECT_FALSE(e->VerticalScrollBar()->isEnabled() && e->VerticalScrollBar()->minimum() > 0);
}

TEST_F(GlyphEditorTest, GuidelinesAreMadeFromTheRulersSharedAndLimitedTo100) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditForm* e = Edit(w, "a");
  ASSERT_NE(e, nullptr);
  e->SetZoom(1000);
  QWidget* c = e->Canvas();
  auto fromLeftRuler = [&](int x) {
    // The press at (5, 100) is a raw canvas pixel, without C, so it falls on the left ruler. The
    // release is inside the drawing area.
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, QPoint(5, 100));
    QTest::mouseMove(c, C(e, QPoint(x, 100)));
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, C(e, QPoint(x, 100)));
  };
  auto fromTopRuler = [&](int y) {
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, QPoint(100, 5));
    QTest::mouseMove(c, C(e, QPoint(100, y)));
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, C(e, QPoint(100, y)));
  };
  fromLeftRuler(150);
  fromTopRuler(120);
  ASSERT_EQ(Guidelines().Vertical.size(), 1u);
  ASSERT_EQ(Guidelines().Horizontal.size(), 1u);
  // A guideline is stored as the rounded font coordinate of the pixel where the ruler drag ended.
  EXPECT_EQ(Guidelines().Vertical[0], std::lround(e->ScreenToFont(150, 0).x()));
  EXPECT_EQ(Guidelines().Horizontal[0], std::lround(e->ScreenToFont(0, 120).y()));
  // The hit tests return a 1-based guideline number and tolerate a pixel or two: 151 finds the
  // line at 150, and 118 finds the one at 120.
  EXPECT_EQ(e->VerticalGuidelineAt(QPoint(151, 300)), 1);
  EXPECT_EQ(e->HorizontalGuidelineAt(QPoint(300, 118)), 1);
  // Dragging a guideline moves it at whole units; out of the area to the left removes it.
  Drag(e, QPoint(150, 300), QPoint(170, 300));
  EXPECT_EQ(Guidelines().Vertical[0], std::lround(e->ScreenToFont(170, 0).x()));
  // Dragging a vertical guideline past the left edge of the area removes it.
  Drag(e, QPoint(170, 300), QPoint(-10, 300));
  EXPECT_TRUE(Guidelines().Vertical.empty());
  // The 101st of a kind is refused.
  for (int i = 0; i < 99; ++i) Guidelines().Vertical.push_back(-5000 - i);
  fromLeftRuler(200);
  EXPECT_EQ(Guidelines().Vertical.size(), 100u);
  fromLeftRuler(220);
  EXPECT_EQ(Guidelines().Vertical.size(), 100u);
  // A second editor shows the same guidelines.
  TGlyphEditForm* second = Edit(w, "b");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, e);
  EXPECT_EQ(Guidelines().Vertical.size(), 100u);
  EXPECT_EQ(Guidelines().Horizontal.size(), 1u);
}

TEST_F(GlyphEditorTest, DraggedContourSnapsToAGuideline) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditForm* e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  e->SetZoom(1000);
  CVLSettings().SnapToGridlines = true;
  const TGlyphIntBox box = e->Model()->OutlineBox();
  // A horizontal guideline 6 units below the glyph's bottom: a drag of 2 pixels down... plus
  // the threshold lands the bottom on it.
  Guidelines().Horizontal = {box.YMin - 12};
  e->Repaint();
  const QPoint grab = Area(e, box.XMin + 30, (box.YMin + box.YMax) / 2.0);
  Drag(e, grab, grab + QPoint(0, 8));
  // The bottom must sit exactly on the guideline, not where the mouse left it.
  EXPECT_EQ(e->Model()->OutlineBox().YMin, box.YMin - 12);
  EXPECT_EQ(e->UndoEngine().UndoName(), "Move contours");
}

TEST_F(GlyphEditorTest, DraggedPointsAndScaleHandlesSnapToGuidelines) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditForm* e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  e->SetZoom(1000);
  CVLSettings().SnapToGridlines = true;
  // A point dragged 8 pixels right and 9 up lands on the vertical guideline 3 units further
  // and on the horizontal one 2 units higher: the guidelines, not the mouse, decide.
  e->SetContourMode(false);
  const TGlyphPoint p = e->Model()->Glyph().Points[0];
  // The guidelines lie 11 units right of and above point 0. The 8-pixel right, 9-pixel up drag
  // falls 3 and 2 units short, and snapping takes the point the rest of the way.
  const int32_t gx = int32_t(std::lround(p.X)) + 11, gy = int32_t(std::lround(p.Y)) + 11;
  Guidelines().Vertical = {gx + 300, gx};  // the first is out of reach
  Guidelines().Horizontal = {gy};
  e->Repaint();
  const QPoint at = Area(e, p.X, p.Y);
  Click(e, at);
  // Points are numbered from 1, so the first point is item 1.
  ASSERT_EQ(e->SelectedPoints().Items(), (std::vector<uint16_t>{1}));
  Drag(e, at, at + QPoint(8, -9));
  EXPECT_EQ(e->UndoEngine().UndoName(), "Move points");
  const QPoint landed = Area(e, e->Model()->Glyph().Points[0].X, e->Model()->Glyph().Points[0].Y);
  // Screen pixels are compared rather than font coordinates, so a fractional landing inside the
  // same pixel still passes.
  EXPECT_EQ(landed, Area(e, gx, gy));
  // The right scale handle: only the right edge snaps (to the vertical guideline), the
  // anchor on the left edge stays.
  e->SetContourMode(true);
  e->SelectAll();
  const TSelectionFrame f = e->SelectionFrame();
  const TGlyphIntBox before = e->Model()->OutlineBox();
  // The guideline is 27 units right of the outline. The 20-pixel drag falls 7 short, and the extra
  // 3 pixels down must not change the height.
  Guidelines().Vertical = {before.XMax + 27};
  Guidelines().Horizontal = {};
  e->Repaint();
  // Handle 4 sits 5 pixels outside the right edge of the selection frame, at its vertical centre.
  const QPoint h4(f.Right + 5, f.CenterY);
  ASSERT_EQ(e->HandleAt(h4), 4);
  Drag(e, h4, h4 + QPoint(20, 3));
  EXPECT_EQ(e->UndoEngine().UndoName(), "Stretch contours");
  EXPECT_EQ(e->Model()->OutlineBox().XMin, before.XMin);
  // A tolerance of 1 absorbs rounding of the scaled points.
  EXPECT_NEAR(e->Model()->OutlineBox().XMax, before.XMax + 27, 1);
  EXPECT_EQ(e->Model()->OutlineBox().YMax, before.YMax);
}

TEST_F(GlyphEditorTest, FillLeavesOutContoursAroundTheViewAndDrawsTheSamePixels) {
  // At high zoom the contours that enclose the view (or lie beside it) are filled as one
  // frame of their summed winding: inside a stroke black, inside the counter white, beside
  // the glyph white, each pixel as the fill of every polygon draws it.
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  const TFTfont& font = *w->FontData();
  for (const char* name : {"o", "B", "at"}) {
    // The glyphs "o", "B" and "at" give one counter, two counters and nested contours.
    const int g = GlyphNumberOf(font, name);
    ASSERT_GT(g, 0);
    const TGlyphArrays glyph = font.Table<TFTglyf>()->GetArrays(g);
    const TGlyphHeader box = font.Table<TFTglyf>()->GetHeader(g);
    const double midY = (box.YMin + box.YMax) / 2.0;
    struct TSpot { double x, y; };
    // The four spots are on the left stroke, at the centre, 60 units left of the glyph, and near
    // the bottom-right corner.
    const TSpot spots[] = {{box.XMin + 20.0, midY}, {(box.XMin + box.XMax) / 2.0, midY}, {box.XMin - 60.0, midY},
                           {box.XMax - 20.0, box.YMin + 20.0}};
    for (const TSpot& spot : spots) {
      for (double zoom : {1000.0, 32000.0, 128000.0}) {
        // The view is 301 by 203 pixels, and its scroll positions are set on the next two lines.
        TEditorView v{zoom, 301, 203, 0, 0};
        // The scroll position is the spot in pixels at zoom/1000 pixels per unit: x = 200 at zoom
        // 32000 gives 6400. VPos is negated because font y grows upward and screen y downward.
        v.HPos = int32_t(std::lround(spot.x * zoom / 1000));
        v.VPos = -int32_t(std::lround(spot.y * zoom / 1000));
        TPixelCoordinatesGlyphSimple px;
        px.Setup(v);
        px.AddGlyphPoints(glyph.Points, glyph.EndPoints);
        px.BuildPolygons();
        QImage fast(v.Width, v.Height, QImage::Format_RGB888), every(v.Width, v.Height, QImage::Format_RGB888);
        fast.fill(Qt::white);
        every.fill(Qt::white);
        {
          TQtDrawingSurface surface(&fast);
          px.Fill(surface);
        }
        {
          TQtDrawingSurface surface(&every);
          // The reference fills every polygon in one PolyPolygon call with the winding rule. The
          // fast fill must give the same pixels, pen pixels included.
          surface.SetPen({clSilver, 1, TPenStyle::Solid, TPenMode::Copy});
          surface.SetBrush({clBlack, TBrushStyle::Solid});
          surface.SetFillRule(TFillRule::Winding);
          surface.PolyPolygon(px.PolygonPoints().data(), px.PolygonSizes().data(), px.PolygonCount());
        }
        EXPECT_TRUE(fast == every) << name << " at " << spot.x << "," << spot.y << " zoom " << zoom;
        // The left stem of "o" and "B" covers the whole view at the highest zoom; the counter
        // of "o" leaves it white.
        if (zoom == 128000.0 && std::string(name) != "at" && &spot == &spots[0]) {
          EXPECT_EQ(fast.pixelColor(150, 100), QColor(Qt::black)) << name;
        }
        if (zoom == 128000.0 && std::string(name) == "o" && &spot == &spots[1]) {
          EXPECT_EQ(fast.pixelColor(150, 100), QColor(Qt::white));
        }
      }
    }
  }
}

TEST_F(GlyphEditorTest, HandlesStretchRotateAndSkewAsSteps) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditForm* e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  e->SetZoom(1000);
  // Snapping is off, so the handles follow the mouse exactly.
  CVLSettings().SnapToGridlines = false;
  e->SelectAll();
  const TSelectionFrame f = e->SelectionFrame();
  // Handle 6 (bottom middle) of the scale handles.
  const QPoint h6(f.CenterX, f.Bottom + 5);
  EXPECT_EQ(e->HandleAt(h6), 6);
  const TGlyphIntBox before = e->Model()->OutlineBox();
  // Forty pixels down at zoom 1000 moves the bottom 40 units lower, while the top edge stays as
  // the anchor.
  Drag(e, h6, h6 + QPoint(0, 40));
  EXPECT_EQ(e->UndoEngine().UndoName(), "Stretch contours");
  const TGlyphIntBox stretched = e->Model()->OutlineBox();
  EXPECT_EQ(stretched.YMax, before.YMax) << "anchored on the top edge";
  EXPECT_NEAR(stretched.YMin, before.YMin - 40, 1);
  // A click on the selected contour gives the rotate handles; a corner rotates.
  const QPoint ring = Area(e, before.XMin + 30, (before.YMin + before.YMax) / 2.0);
  // A click on the already selected ring switches to the rotate handles.
  Click(e, ring);
  ASSERT_EQ(e->HandleMode(), 2);
  const TSelectionFrame g = e->SelectionFrame();
  const QPoint h3(g.Right + 5, g.Top - 5);
  EXPECT_EQ(e->HandleAt(h3), 3);
  // Dragging from the top-right corner to the right middle turns the selection about its centre.
  Drag(e, h3, QPoint(g.Right + 5, g.CenterY));  // a quarter turn clockwise, roughly
  EXPECT_EQ(e->UndoEngine().UndoName(), "Rotate contours");
  // A middle handle skews.
  const TSelectionFrame k = e->SelectionFrame();
  const QPoint h2(k.CenterX, k.Top - 5);
  EXPECT_EQ(e->HandleAt(h2), 2);
  Drag(e, h2, h2 + QPoint(30, 0));
  EXPECT_EQ(e->UndoEngine().UndoName(), "Skew contours");
  // The stretch, the rotation and the skew are three separate steps.
  EXPECT_EQ(e->UndoEngine().UndoList().size(), 3u);
}

TEST_F(GlyphEditorTest, TransformationPagesFollowTheModeAndTakeFontUnits) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditForm* e = Edit(w, "I");
  ASSERT_NE(e, nullptr);
  TTransformToolWindow* t = main->TransformTool;
  using P = TTransformToolWindow;
  // With nothing selected, every page's Apply button is disabled.
  for (P::TPage p : {P::PagePosition, P::PageRotation, P::PageScale, P::PageMirror, P::PageSize, P::PageSkew})
    EXPECT_FALSE(t->ApplyButton(p)->isEnabled()) << p << " without a selection";
  main->EditSelectAllItemClick();
  for (P::TPage p : {P::PagePosition, P::PageRotation, P::PageScale, P::PageMirror, P::PageSize, P::PageSkew})
    EXPECT_TRUE(t->ApplyButton(p)->isEnabled()) << p;
  // The on-curve box only applies to points, so contour mode disables it.
  EXPECT_FALSE(t->OnCurveBox()->isEnabled());
  const TGlyphIntBox box = e->Model()->OutlineBox();
  // The position fields show the outline box corner, and the size field shows its width.
  EXPECT_EQ(t->PositionXField()->text(), QString::number(box.XMin));
  EXPECT_EQ(t->PositionYField()->text(), QString::number(box.YMin));
  EXPECT_EQ(t->SizeHField()->value(), box.XMax - box.XMin);
  // Position 100,0 puts the frame's corner there at any zoom.
  for (double zoom : {37.0, 1000.0, 5555.0}) {
    e->SetZoom(zoom);
    t->PositionXField()->setText("100");
    t->PositionYField()->setText("0");
    t->ApplyButton(P::PagePosition)->click();
    EXPECT_EQ(e->Model()->OutlineBox().XMin, 100) << zoom;
    EXPECT_EQ(e->Model()->OutlineBox().YMin, 0) << zoom;
  }
  // All three positioning steps are named "Move contours".
  EXPECT_EQ(e->UndoEngine().UndoName(), "Move contours");
  // Mirror of a symmetric glyph keeps its box.
  const TGlyphIntBox symmetric = e->Model()->OutlineBox();
  // An "I" is symmetric about its own box, so mirroring both ways keeps the box.
  t->MirrorHorizontalBox()->setChecked(true);
  t->MirrorVerticalBox()->setChecked(true);
  t->ApplyButton(P::PageMirror)->click();
  EXPECT_EQ(e->Model()->OutlineBox(), symmetric);
  EXPECT_EQ(e->UndoEngine().UndoName(), "Mirror contours");
  // Size page: whole font units.
  t->SizeHField()->setValue(300);
  t->SizeVField()->setValue(1000);
  t->ApplyButton(P::PageSize)->click();
  EXPECT_EQ(e->Model()->OutlineBox().XMax - e->Model()->OutlineBox().XMin, 300);
  EXPECT_EQ(e->Model()->OutlineBox().YMax - e->Model()->OutlineBox().YMin, 1000);
  EXPECT_EQ(e->UndoEngine().UndoName(), "Resize contours");
  // Rotation 90: a point right of the centre goes below it; Repeat turns again.
  t->RotationField()->setValue(90);
  t->ApplyButton(P::PageRotation)->click();
  EXPECT_EQ(e->UndoEngine().UndoName(), "Rotate contours");
  EXPECT_EQ(e->Model()->OutlineBox().XMax - e->Model()->OutlineBox().XMin, 1000);
  main->EditRepeatItemClick();
  EXPECT_EQ(e->Model()->OutlineBox().XMax - e->Model()->OutlineBox().XMin, 300);
  // Three moves, the mirror, the resize, the rotation and its repetition.
  EXPECT_EQ(e->UndoEngine().UndoList().size(), 7u);
  // Point mode: only the Position page, with the common coordinates.
  main->Action("ModePointItem")->trigger();
  EXPECT_FALSE(e->ContourMode());
  EXPECT_FALSE(t->ApplyButton(P::PagePosition)->isEnabled());
  main->EditSelectAllItemClick();
  EXPECT_TRUE(t->ApplyButton(P::PagePosition)->isEnabled());
  for (P::TPage p : {P::PageRotation, P::PageScale, P::PageMirror, P::PageSize, P::PageSkew})
    EXPECT_FALSE(t->ApplyButton(p)->isEnabled()) << p;
  // The X field is empty because the selected points do not share one X.
  EXPECT_EQ(t->PositionXField()->text(), "") << "the points differ";
  EXPECT_EQ(t->OnCurveBox()->checkState(), Qt::Checked) << "an I has only on-curve points";
  t->PositionXField()->setText("250");
  // Only X is given here, and every point must end at X 250.
  t->PositionYField()->setText("");
  t->ApplyButton(P::PagePosition)->click();
  EXPECT_EQ(e->UndoEngine().UndoName(), "Change points");
  for (const TGlyphPoint& p : e->Model()->Glyph().Points) EXPECT_EQ(p.X, 250);
}

TEST_F(GlyphEditorTest, KeysAndContextMenusRunThePointAndContourCommands) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditForm* e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  const TGlyphSimpleData before = e->Model()->Glyph();
  e->SelectAll();
  // The C key reverses each selected contour. The first point afterwards is the former last point
  // of contour 1.
  QTest::keyClick(e, Qt::Key_C);
  EXPECT_EQ(e->UndoEngine().UndoName(), "Change direction");
  EXPECT_EQ(e->Model()->Glyph().Points[0], before.Points[before.EndPoints[0]]);
  // The arrows nudge the selected contours by one unit.
  const TGlyphPoint first = e->Model()->Glyph().Points[0];
  // Each arrow key moves the selected contours by one font unit.
  QTest::keyClick(e, Qt::Key_Right);
  QTest::keyClick(e, Qt::Key_Up);
  EXPECT_EQ(e->Model()->Glyph().Points[0].X, first.X + 1);
  EXPECT_EQ(e->Model()->Glyph().Points[0].Y, first.Y + 1);
  EXPECT_EQ(e->UndoEngine().UndoName(), "Move contours");
  QTest::keyClick(e, Qt::Key_W);
  ASSERT_FALSE(e->ContourMode());
  EXPECT_TRUE(e->SelectedContours().Empty());
  e->SelectedPoints();
  // Selects points 2 and 3, numbered from 1.
  e->Model()->SelectedPoints.Assign({2, 3});
  QTest::keyClick(e, Qt::Key_F);
  EXPECT_EQ(e->UndoEngine().UndoName(), "Off curve");
  QTest::keyClick(e, Qt::Key_N);
  EXPECT_EQ(e->UndoEngine().UndoName(), "On curve");
  // Insert adds two points for the two selected, and Delete takes them away again.
  QTest::keyClick(e, Qt::Key_Insert);
  EXPECT_EQ(e->UndoEngine().UndoName(), "Add points");
  EXPECT_EQ(e->Model()->Glyph().Points.size(), before.Points.size() + 2);
  QTest::keyClick(e, Qt::Key_Delete);
  EXPECT_EQ(e->UndoEngine().UndoName(), "Delete points");
  EXPECT_EQ(e->Model()->Glyph().Points.size(), before.Points.size());
  // The point menu: enabled by the selection; Join and Split never.
  e->Model()->SelectedPoints.Assign({1});
  // A right click at area (2, 2), away from the glyph, clears the point selection before the menu
  // opens.
  QTest::mouseClick(e->Canvas(), Qt::RightButton, Qt::NoModifier, C(e, QPoint(2, 2)));
  QMenu* menu = e->PointMenu();
  EXPECT_TRUE(menu->isVisible());
  EXPECT_FALSE(menu->findChild<QAction*>("PointAddItem")->isEnabled()) << "the right click cleared the selection";
  EXPECT_FALSE(menu->findChild<QAction*>("PointJoinItem")->isEnabled());
  EXPECT_TRUE(menu->findChild<QAction*>("PointUndoItem")->isEnabled());
  // The menu's Undo item names the last step, like the main menu does.
  EXPECT_EQ(menu->findChild<QAction*>("PointUndoItem")->text(), "&Undo Delete points");
  menu->hide();
  // Undo of the whole history brings the glyph back.
  main->UndoSteps(int(e->UndoEngine().UndoList().size()));
  EXPECT_EQ(e->Model()->Glyph().Points, before.Points);
}

TEST_F(GlyphEditorTest, GlyphEmptiedBecomesEmptyOnCloseAndTheFontWindowRedraws) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  // GlyphNamed counts from 0, while GlyphKind takes the glyph number from 1, hence index + 1.
  const int index = GlyphNamed(*w->FontData(), "o");
  TGlyphEditForm* e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  e->SelectAll();
  QTest::keyClick(e, Qt::Key_Delete);
  EXPECT_EQ(e->UndoEngine().UndoName(), "Delete contours");
  // Deleting every contour leaves a simple glyph with no contours until the editor closes.
  EXPECT_EQ(w->FontData()->Table<TFTglyf>()->GlyphKind(index + 1), TGlyphKind::Simple) << "empty only on close";
  e->parentWidget()->close();
  QApplication::processEvents();
  EXPECT_EQ(w->FontData()->Table<TFTglyf>()->GlyphKind(index + 1), TGlyphKind::Empty);
  EXPECT_EQ(w->EditorCount(), 0);
  EXPECT_TRUE(w->FontData()->IsModified());
}

TEST_F(GlyphEditorTest, EmptyGlyphAsksAndOpensAnEmptyOutlineForTheNewContourTool) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  const int index = GlyphNamed(*w->FontData(), "space");
  ASSERT_EQ(w->FontData()->Table<TFTglyf>()->GlyphKind(index + 1), TGlyphKind::Empty);
  int asked = 0;
  // A hook that returns -1 stands for cancelling the question. No editor opens and the glyph stays
  // empty.
  TEmptyGlyphForm::AskHook = [&](QWidget*) {
    ++asked;
    return -1;
  };
  EXPECT_EQ(DoubleClick(w, index), nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(w->FontData()->Table<TFTglyf>()->GlyphKind(index + 1), TGlyphKind::Empty);
  // Choosing ChoiceSimple turns the empty glyph into a simple one and opens the editor.
  TEmptyGlyphForm::AskHook = [&](QWidget*) { return int(TEmptyGlyphForm::ChoiceSimple); };
  TGlyphEditForm* e = DoubleClick(w, index);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(w->FontData()->Table<TFTglyf>()->GlyphKind(index + 1), TGlyphKind::Simple);
  // Three clicks and Enter: a new contour.
  main->Action("ContoursNewItem")->trigger();
  ASSERT_EQ(e->ToolState(), TGlyphEditForm::tsDrawContour);
  EXPECT_TRUE(main->NewContourDock->isVisible());
  const int W = e->View().Width, H = e->View().Height;
  // Left clicks add on-curve points and the right click adds an off-curve one.
  QTest::mouseClick(e->Canvas(), Qt::LeftButton, Qt::NoModifier, C(e, QPoint(W / 3, H / 3)));
  QTest::mouseClick(e->Canvas(), Qt::RightButton, Qt::NoModifier, C(e, QPoint(W / 2, H / 4)));
  QTest::mouseClick(e->Canvas(), Qt::LeftButton, Qt::NoModifier, C(e, QPoint(2 * W / 3, H / 3)));
  QTest::mouseClick(e->Canvas(), Qt::LeftButton, Qt::NoModifier, C(e, QPoint(W / 2, 2 * H / 3)));
  EXPECT_EQ(e->NewContour().Count(), 4);
  // Backspace removes the last point placed, leaving on, off, on.
  QTest::keyClick(e, Qt::Key_Backspace);
  EXPECT_EQ(e->NewContour().Count(), 3);
  EXPECT_FALSE(e->NewContour()[1].OnCurve);
  // Return finishes the contour as one "New contour" step, selects it and closes the dock.
  QTest::keyClick(e, Qt::Key_Return);
  EXPECT_EQ(e->ToolState(), TGlyphEditForm::tsIdle);
  EXPECT_FALSE(main->NewContourDock->isVisible());
  EXPECT_EQ(e->UndoEngine().UndoName(), "New contour");
  EXPECT_EQ(e->Model()->ContourCount(), 1);
  EXPECT_EQ(e->SelectedContours().Items(), std::vector<uint16_t>{1});
  e->parentWidget()->close();
  QApplication::processEvents();
  // The glyph now has a contour, so closing keeps it simple.
  EXPECT_EQ(w->FontData()->Table<TFTglyf>()->GlyphKind(index + 1), TGlyphKind::Simple);
}

TEST_F(GlyphEditorTest, AtMostFiveEditorsPerFontAndASecondDoubleClickBringsTheEditorForward) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  std::vector<TGlyphEditForm*> editors;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    editors.push_back(Edit(w, name));
    ASSERT_NE(editors.back(), nullptr) << name;
  }
  EXPECT_EQ(w->EditorCount(), 5);
  const int before = int(main->SubWindows().size());
  main->MDIArea()->setActiveSubWindow(nullptr);
  // A sixth editor for the same font is refused, so the window count stays.
  DoubleClick(w, GlyphNamed(*w->FontData(), "f"));
  EXPECT_EQ(int(main->SubWindows().size()), before) << "no sixth editor";
  // Double-clicking a glyph that already has an editor brings that editor forward instead of
  // opening another.
  DoubleClick(w, GlyphNamed(*w->FontData(), "b"));
  EXPECT_EQ(int(main->SubWindows().size()), before);
  EXPECT_EQ(w->EditorCount(), 5);
  // Closing the font window closes its editors first.
  w->Document()->SetModified(false);
  // Closing the font window's sub-window closes its editors too, leaving none.
  for (QMdiSubWindow* sub : main->SubWindows())
    if (sub->widget() == w) sub->close();
  QApplication::processEvents();
  EXPECT_TRUE(main->GlyphEditors().empty());
}

TEST_F(GlyphEditorTest, ContoursPastedIntoAFontWithAnotherEmSizeAreScaled) {
  OPEN_OR_FAIL(dejavu, "DejaVuSans.ttf", "fonts-dejavu-core");
  OPEN_OR_FAIL(serif, "FreeSerif.ttf", "fonts-freefont-ttf");
  TGlyphEditForm* source = Edit(dejavu, "o");
  ASSERT_NE(source, nullptr);
  source->SelectAll();
  main->EditCopyItemClick();
  // Copying the selected contours puts a contour block on the clipboard.
  ASSERT_TRUE(ClipboardHasGlyphContours());
  const TGlyphSimpleData copied = source->Model()->Glyph();
  TGlyphEditForm* target = Edit(serif, "x");
  ASSERT_NE(target, nullptr);
  const int had = target->Model()->ContourCount();
  EXPECT_TRUE(main->Action("EditPasteItem")->isEnabled());
  main->EditPasteItemClick();
  EXPECT_EQ(target->UndoEngine().UndoName(), "Paste contours");
  ASSERT_EQ(target->Model()->ContourCount(), had + 2);
  // The pasted contours are appended after the existing ones and become the selection.
  EXPECT_EQ(target->SelectedContours().Items(), (std::vector<uint16_t>{uint16_t(had + 1), uint16_t(had + 2)}));
  // The expected scale factor is the target font's em size over the source's.
  const double f = 1000.0 / 2048.0;
  const std::vector<TGlyphPoint> pasted = ContourPointsOf(target->Model()->Glyph(), had + 1);
  const std::vector<TGlyphPoint> original = ContourPointsOf(copied, 1);
  ASSERT_EQ(pasted.size(), original.size());
  for (size_t i = 0; i < pasted.size(); ++i) {
    EXPECT_DOUBLE_EQ(pasted[i].X, original[i].X * f);
    EXPECT_DOUBLE_EQ(pasted[i].Y, original[i].Y * f);
  }
  // A damaged block from another program inserts nothing and says so.
  auto* bad = new QMimeData;
  // The block has the contour format name, but its content is refused.
  bad->setData(ContourBlockFormatName, QByteArray("\x64\0\0\0\xe8\x03\0\0\x05\0\0\0", 12));
  QGuiApplication::clipboard()->setMimeData(bad);
  const size_t messages = prompter.Messages.size();
  main->EditPasteItemClick();
  EXPECT_EQ(target->Model()->ContourCount(), had + 2);
  // The refusal adds exactly one message, and the contour count stays.
  ASSERT_EQ(prompter.Messages.size(), messages + 1);
  EXPECT_NE(prompter.Messages.back().Text.find("cannot be pasted"), std::string::npos);
}

TEST_F(GlyphEditorTest, MarkersAndFramesMoveWithoutRedrawingTheGlyph) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  // With live redrawing off, selection frames, rubber bands and markers must not rebuild the glyph
  // picture.
  CVLSettings().RedrawWhileMoving = false;
  TGlyphEditForm* e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  e->SetZoom(1000);
  const int builds = e->PictureBuilds();
  const TGlyphIntBox box = e->Model()->OutlineBox();
  const QPoint ring = Area(e, box.XMin + 30, (box.YMin + box.YMax) / 2.0);
  Click(e, ring);  // selection frame appears
  EXPECT_EQ(e->PictureBuilds(), builds);
  EXPECT_EQ(e->SelectedContours().Count(), 1);
  Drag(e, QPoint(5, 5), QPoint(60, 60));  // rubber band
  EXPECT_EQ(e->PictureBuilds(), builds);
  // Moving the mouse updates the ruler markers only.
  QTest::mouseMove(e->Canvas(), C(e, QPoint(200, 200)));  // ruler markers
  QTest::keyClick(e, Qt::Key_W);  // markers instead of the frame
  EXPECT_FALSE(e->ContourMode());
  e->SelectAll();
  QApplication::processEvents();
  EXPECT_EQ(e->PictureBuilds(), builds);
  // Without "Redraw while moving" a point drag previews with markers only; the release edits.
  const TGlyphPoint p1 = e->Model()->Glyph().Points[0];
  e->Model()->SelectedPoints.Assign({1});
  const QPoint at = Area(e, p1.X, p1.Y);
  QTest::mouseMove(e->Canvas(), C(e, at));
  QTest::mousePress(e->Canvas(), Qt::LeftButton, Qt::NoModifier, C(e, at));
  QTest::mouseMove(e->Canvas(), C(e, at + QPoint(10, 0)));
  QTest::mouseMove(e->Canvas(), C(e, at + QPoint(15, 5)));
  // The intermediate moves only move markers, so the build count still holds.
  EXPECT_EQ(e->PictureBuilds(), builds);
  QTest::mouseRelease(e->Canvas(), Qt::LeftButton, Qt::NoModifier, C(e, at + QPoint(15, 5)));
  EXPECT_EQ(e->UndoEngine().UndoName(), "Move points");
  // Moving 15 pixels right and 5 down at zoom 1000 gives +15 in X and -5 in Y.
  EXPECT_DOUBLE_EQ(e->Model()->Glyph().Points[0].X, p1.X + 15);
  EXPECT_DOUBLE_EQ(e->Model()->Glyph().Points[0].Y, p1.Y - 5);
  // The status line shows the moved point's coordinates rounded to whole units.
  EXPECT_EQ(e->StatusText(), QString("Point on Curve: [%1,%2]").arg(std::lround(p1.X + 15)).arg(std::lround(p1.Y - 5)));
}

TEST_F(GlyphEditorTest, MetricLinesChangeTheAdvanceAndKeepTheOriginAtZero) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditForm* e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  e->SetZoom(1000);
  const int n = GlyphNamed(*w->FontData(), "o") + 1;
  const THorMetric m = w->FontData()->Table<TFThmtx>()->GetMetrics(n);
  const int advanceX = e->Model()->AdvanceLineX();
  const QPoint line(int(std::lround(e->FontToScreen(advanceX, 0).x())), 200);
  // The hit test numbers the metric lines: 1 is the origin and 2 is the advance.
  EXPECT_EQ(e->MetricLineAt(line), 2);
  Drag(e, line, line + QPoint(50, 0));
  EXPECT_EQ(w->FontData()->Table<TFThmtx>()->GetMetrics(n).AdvanceWidth, m.AdvanceWidth + 50);
  // The origin line moved right by 30: the outline moves left instead, lsb follows xMin.
  const TGlyphIntBox box = e->Model()->OutlineBox();
  const QPoint origin(int(std::lround(e->FontToScreen(0, 0).x())), 200);
  EXPECT_EQ(e->MetricLineAt(origin), 1);
  Drag(e, origin, origin + QPoint(30, 0));
  EXPECT_EQ(e->Model()->OriginLineX(), 0);
  EXPECT_EQ(e->Model()->OutlineBox().XMin, box.XMin - 30);
  EXPECT_EQ(w->FontData()->Table<TFThmtx>()->GetMetrics(n).LeftSideBearing, box.XMin - 30);
  EXPECT_EQ(w->FontData()->Table<TFThmtx>()->GetMetrics(n).AdvanceWidth, m.AdvanceWidth + 50 - 30);
}

TEST_F(GlyphEditorTest, FontWideCommandsOfferToCloseTheOpenEditors) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  ASSERT_NE(Edit(w, "a"), nullptr);
  const int count = w->FontData()->Table<TFTglyf>()->Count();
  // Back in the font window, Glyph > Delete asks first; Cancel keeps everything.
  for (QMdiSubWindow* sub : main->SubWindows())
    if (sub->widget() == w) main->MDIArea()->setActiveSubWindow(sub);
  ASSERT_EQ(main->ActiveFontWindow(), w);
  w->SetAllSelected(false);
  // Selects only the last glyph for deletion.
  w->ToggleGlyph(count - 1);
  prompter.Answers = {TMsgAnswer::Cancel};
  main->GlyphDeleteItemClick();
  ASSERT_FALSE(prompter.Messages.empty());
  // The first question names the open glyph edit windows, and Cancel stops before anything is
  // deleted.
  EXPECT_NE(prompter.Messages.back().Text.find("Glyph Edit Windows"), std::string::npos);
  EXPECT_EQ(w->FontData()->Table<TFTglyf>()->Count(), count);
  EXPECT_EQ(main->GlyphEditors().size(), 1u);
  // OK closes the editors, then the command runs (DejaVu's GSUB and GPOS refer to glyphs by
  // number, so the delete asks about them before it asks about the glyph).
  prompter.Answers = {TMsgAnswer::OK, TMsgAnswer::OK, TMsgAnswer::Yes, TMsgAnswer::Yes};
  main->GlyphDeleteItemClick();
  QApplication::processEvents();
  EXPECT_TRUE(main->GlyphEditors().empty());
  EXPECT_EQ(w->EditorCount(), 0);
  EXPECT_EQ(w->FontData()->Table<TFTglyf>()->Count(), count - 1);
}

// Pictures of the editor for looking at: written when CVL_SCREENSHOT_DIR names a folder.
TEST_F(GlyphEditorTest, Screenshots) {
  const char* out = std::getenv("CVL_SCREENSHOT_DIR");
  // Skips unless the environment variable names a folder.
  if (!out) GTEST_SKIP() << "set CVL_SCREENSHOT_DIR to write the pictures";
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditForm* e = Edit(w, "a");
  ASSERT_NE(e, nullptr);
  // A fixed main window size keeps the pictures the same size.
  main->resize(1500, 1000);
  QApplication::processEvents();
  for (QMdiSubWindow* sub : main->SubWindows())
    if (sub->widget() == e) {
      sub->move(0, 0);
      sub->resize(main->MDIArea()->viewport()->size());
      sub->raise();
    }
  QApplication::processEvents();
  e->Fit();
  const QString folder = QString::fromLocal8Bit(out);
  // Processes pending events, then saves a grab of the whole main window as name.png in the
  // folder.
  auto shot = [&](const QString& name) {
    QApplication::processEvents();
    main->grab().save(folder + "/" + name + ".png");
  };
  // Point mode with on- and off-curve markers, some selected.
  e->SetContourMode(false);
  e->SelectAll();
  Click(e, Area(e, e->Model()->Glyph().Points[3].X, e->Model()->Glyph().Points[3].Y));
  Drag(e, QPoint(5, 5), QPoint(e->View().Width / 2, e->View().Height / 2));
  shot("points");
  // Contour mode with the scale handles, then the rotate handles.
  e->SetContourMode(true);
  e->SelectAll();
  shot("contours-scale");
  const TGlyphIntBox box = e->Model()->OutlineBox();
  // The right stem, 20 units inside XMax, is hit by the click, which switches to the rotate
  // handles.
  Click(e, Area(e, box.XMax - 20, (box.YMin + box.YMax) / 2.0));  // on the stem: the rotate handles
  shot("contours-rotate");
  // Rulers and guidelines.
  Guidelines().Horizontal = {0, 1120, 560};
  Guidelines().Vertical = {100, 1000};
  e->Repaint();
  main->TransformPages->setCurrentIndex(TTransformToolWindow::PageSize);
  shot("guidelines-transform");
  // The new-contour tool in the middle of a contour.
  e->ClearSelection();
  // Three clicks and a hover show a contour under construction; the cancel afterwards discards it.
  e->StartNewContour();
  const int W = e->View().Width, H = e->View().Height;
  QTest::mouseClick(e->Canvas(), Qt::LeftButton, Qt::NoModifier, C(e, QPoint(W / 4, H / 4)));
  QTest::mouseClick(e->Canvas(), Qt::RightButton, Qt::NoModifier, C(e, QPoint(W / 2, H / 6)));
  QTest::mouseClick(e->Canvas(), Qt::LeftButton, Qt::NoModifier, C(e, QPoint(3 * W / 4, H / 4)));
  QTest::mouseMove(e->Canvas(), C(e, QPoint(2 * W / 3, H / 2)));
  shot("new-contour");
  e->NewContourCancel();
  // The editor maximised in a maximised main window, in point mode at 800 %.
  main->showMaximized();
  for (QMdiSubWindow* sub : main->SubWindows())
    if (sub->widget() == e) sub->showMaximized();
  QApplication::processEvents();
  e->SetContourMode(false);
  e->SelectAll();
  e->Fit();
  // Zoom 8000 is 800 percent, eight pixels per font unit.
  e->SetZoom(8000);
  shot("maximised-800");
}
