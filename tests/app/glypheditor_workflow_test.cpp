// The glyph editor in the course of a working session: points and contours placed by the
// mouse on whole font units at every device pixel ratio, the keyboard back in the editor after
// a tool window's Apply, points before metric lines, the editor limit explained, captions and
// tool windows after Save As and a change of window, and each glyph's undo history kept while
// its font is open.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "editors/glyphedit.h"
#include "editors/glyphtoolwindows.h"
#include "font/font.h"
#include "font/rules/mapping.h"
#include "font/tables/glyf.h"
#include "font/tables/hmtx.h"
#include "font/tables/post.h"
#include "printing/print.h"
#include "shell/cvlchildwin.h"
#include "shell/cvlmain.h"
#include "shell/fontdocument.h"
#include "appfixture.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

class GlyphEditorWorkflow : public cvltest::TGlyphEditorFixture {
protected:
  void ActivateFontWindow(TMDIChild* w) {
    for (QMdiSubWindow* sub : main->SubWindows())
      if (sub->widget() == w) main->MDIArea()->setActiveSubWindow(sub);
    QApplication::processEvents();
  }

  void CloseEditor(TGlyphEditForm* e) {
    e->parentWidget()->close();
    QApplication::processEvents();
  }

  static QPoint C(const TGlyphEditForm* e, QPoint area) { return area + e->AreaOrigin(); }
  static QPoint Area(const TGlyphEditForm* e, double fx, double fy) {
    const QPointF p = e->FontToScreen(fx, fy);
    return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
  }

  static void Drag(TGlyphEditForm* e, QPoint from, QPoint to) {
    QWidget* c = e->Canvas();
    QTest::mouseMove(c, C(e, from));
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, C(e, from));
    for (int i = 1; i <= 4; ++i) QTest::mouseMove(c, C(e, from + (to - from) * i / 4));
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, C(e, to));
    QApplication::processEvents();
  }

  static void Click(TGlyphEditForm* e, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseMove(e->Canvas(), C(e, at));
    QTest::mouseClick(e->Canvas(), button, Qt::NoModifier, C(e, at));
    QApplication::processEvents();
  }

  static bool AllWhole(const std::vector<TGlyphPoint>& points) {
    for (const TGlyphPoint& p : points)
      if (p.X != std::round(p.X) || p.Y != std::round(p.Y)) return false;
    return true;
  }
};

#define OPEN_OR_FAIL(var, file, package)                                        \
  TMDIChild* var = OpenFont(file);                                                   \
  if (!var) GTEST_FAIL() << file << " missing: install the package " << package;

}  // namespace

// Runs at the device pixel ratio of the session, and once more under QT_SCALE_FACTOR=2 (a
// test of its own in CMake).
TEST_F(GlyphEditorWorkflow, MouseEditsLandOnWholeFontUnitsAtEveryPixelRatio) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditForm* e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
  if (!scale.isEmpty()) {
    ASSERT_DOUBLE_EQ(e->Canvas()->devicePixelRatioF(), scale.toDouble());
  }
  const std::vector<TGlyphPoint> before = e->Model()->Glyph().Points;
  ASSERT_TRUE(AllWhole(before));
  // Zooms where a pixel covers a fraction of a font unit, or several units and a fraction.
  for (double zoom : {e->Zoom(), 333.0, 1234.5}) {
    e->SetZoom(zoom);
    const TGlyphIntBox box = e->Model()->OutlineBox();
    const QPoint grab = Area(e, box.XMin + 40, (box.YMin + box.YMax) / 2.0);
    ASSERT_NE(e->ContourAt(grab), 0) << zoom;
    Drag(e, grab, grab + QPoint(37, 23));
    ASSERT_EQ(e->UndoEngine().UndoName(), "Move contours") << zoom;
    EXPECT_TRUE(AllWhole(e->Model()->Glyph().Points)) << "contour drag at zoom " << zoom;
    // A point drag puts the point on a whole unit.
    e->SetContourMode(false);
    const TGlyphPoint p = e->Model()->Glyph().Points[0];
    const QPoint at = Area(e, p.X, p.Y);
    ASSERT_EQ(e->PointAt(at), 1) << zoom;
    Drag(e, at, at + QPoint(-19, 11));
    ASSERT_EQ(e->UndoEngine().UndoName(), "Move points") << zoom;
    EXPECT_TRUE(AllWhole(e->Model()->Glyph().Points)) << "point drag at zoom " << zoom;
    e->SetContourMode(true);
  }
  // The points of a new contour sit on whole units.
  e->SetZoom(777);
  e->StartNewContour();
  ASSERT_EQ(e->ToolState(), TGlyphEditForm::tsDrawContour);
  for (QPoint at : {QPoint(101, 103), QPoint(257, 131), QPoint(199, 301)}) Click(e, at);
  e->NewContourApply();
  ASSERT_EQ(e->UndoEngine().UndoName(), "New contour");
  EXPECT_EQ(e->Model()->ContourCount(), 3);
  EXPECT_TRUE(AllWhole(e->Model()->Glyph().Points));
}

TEST_F(GlyphEditorWorkflow, KeyboardReturnsToTheEditorAfterApply) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditForm* e = Edit(w, "I");
  ASSERT_NE(e, nullptr);
  main->activateWindow();
  e->setFocus();
  main->EditSelectAllItemClick();
  TTransformToolWindow* t = main->TransformTool;
  t->PositionXField()->setText("100");
  t->PositionYField()->setText("0");
  // The button takes the focus as a click does; afterwards the editor has it back.
  QPushButton* apply = t->ApplyButton(TTransformToolWindow::PagePosition);
  apply->setFocus(Qt::MouseFocusReason);
  QTest::mouseClick(apply, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(e->Model()->OutlineBox().XMin, 100);
  EXPECT_EQ(QApplication::focusWidget(), e);
  // The editor's keys work at once: W switches to point mode.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_W);
  EXPECT_FALSE(e->ContourMode());
}

TEST_F(GlyphEditorWorkflow, PointsComeBeforeMetricLinesWithinReach) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  const int n = GlyphNamed(*w->FontData(), "o") + 1;
  TGlyphEditForm* e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  const THorMetric metrics = w->FontData()->Table<TFThmtx>()->GetMetrics(n);
  // At 2 % the leftmost point lies within 2 pixels of the origin line.
  e->SetZoom(20);
  e->SetContourMode(false);
  const auto& pts = e->Model()->Glyph().Points;
  size_t left = 0;
  for (size_t i = 0; i < pts.size(); ++i)
    if (pts[i].X < pts[left].X) left = i;
  const QPoint point = Area(e, pts[left].X, pts[left].Y);
  ASSERT_EQ(e->MetricLineAt(point), 1) << "the origin line is within reach";
  ASSERT_NE(e->PointAt(point), 0);
  EXPECT_EQ(e->MetricLineGrabAt(point), 0);
  Drag(e, point, point + QPoint(0, -40));
  EXPECT_EQ(e->UndoEngine().UndoName(), "Move points");
  EXPECT_EQ(w->FontData()->Table<TFThmtx>()->GetMetrics(n).AdvanceWidth, metrics.AdvanceWidth);
  // Away from any point the line is still taken.
  const QPoint high(Area(e, e->Model()->OriginLineX(), 0).x(), 20);
  ASSERT_EQ(e->PointAt(high), 0);
  EXPECT_EQ(e->MetricLineGrabAt(high), 1);
  Drag(e, high, high + QPoint(-10, 0));
  EXPECT_NE(w->FontData()->Table<TFThmtx>()->GetMetrics(n).AdvanceWidth, metrics.AdvanceWidth);
}

TEST_F(GlyphEditorWorkflow, SixthEditorIsRefusedWithTheReasonAndTheWindowsToClose) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  for (const char* name : {"a", "b", "c", "d", "e"}) ASSERT_NE(Edit(w, name), nullptr) << name;
  ASSERT_EQ(w->EditorCount(), 5);
  ActivateFontWindow(w);
  prompter.Messages.clear();
  const size_t windows = main->SubWindows().size();
  DoubleClick(w, GlyphNamed(*w->FontData(), "f"));
  EXPECT_EQ(w->CurrentGlyph, GlyphNamed(*w->FontData(), "f"));
  EXPECT_EQ(main->SubWindows().size(), windows);
  ASSERT_EQ(prompter.Messages.size(), 1u);
  const std::string& text = prompter.Messages[0].Text;
  EXPECT_EQ(prompter.Messages[0].Kind, TMsgKind::Information);
  EXPECT_NE(text.find("Glyph f cannot be opened"), std::string::npos) << text;
  EXPECT_NE(text.find("5 glyph editors"), std::string::npos) << text;
  for (TGlyphEditForm* e : main->GlyphEditors())
    EXPECT_NE(text.find(e->parentWidget()->windowTitle().toStdString()), std::string::npos) << text;
  // An editor already open is brought forward without a word.
  DoubleClick(w, GlyphNamed(*w->FontData(), "c"));
  EXPECT_EQ(prompter.Messages.size(), 1u);
}

TEST_F(GlyphEditorWorkflow, SaveAsRetitlesTheEditorsAndTheFontWindowShowsNoEditorValues) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditForm* a = Edit(w, "a");
  TGlyphEditForm* b = Edit(w, "b");
  ASSERT_TRUE(a && b);
  const QString target = dir + "/Renamed.ttf";
  main->AskSaveAsFileName = [&](const QString&) { return target; };
  ActivateFontWindow(w);
  ASSERT_TRUE(main->SaveWindowAs(*w));
  EXPECT_EQ(a->parentWidget()->windowTitle().toStdString(), (target + " a").toStdString());
  EXPECT_EQ(b->parentWidget()->windowTitle().toStdString(), (target + " b").toStdString());
  EXPECT_EQ(a->windowTitle().toStdString(), (target + " a").toStdString());

  // An editor with a selection fills the transformation window and the status panels...
  main->MDIArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(b->parentWidget()));
  QApplication::processEvents();
  b->SelectAll();
  main->UpdateMenuItems();
  QTest::mouseMove(b->Canvas(), C(b, QPoint(300, 300)));
  TTransformToolWindow* t = main->TransformTool;
  auto* mouse = main->findChild<QLabel*>("MousePositionPanel");
  auto* selection = main->findChild<QLabel*>("SelectionPanel");
  ASSERT_TRUE(mouse && selection);
  ASSERT_NE(t->PositionXField()->text(), "0");
  ASSERT_FALSE(selection->text().isEmpty());
  // ... and the font window shows none of them.
  ActivateFontWindow(w);
  main->UpdateMenuItems();
  EXPECT_EQ(t->PositionXField()->text(), "0");
  EXPECT_EQ(t->PositionYField()->text(), "0");
  EXPECT_EQ(t->SizeHField()->value(), 100);
  EXPECT_FALSE(t->ApplyButton(TTransformToolWindow::PagePosition)->isEnabled());
  EXPECT_TRUE(mouse->text().isEmpty());
  EXPECT_TRUE(selection->text().isEmpty());
}

TEST_F(GlyphEditorWorkflow, ReopenedEditorBringsBackItsHistoryUnlessTheGlyphChangedMeanwhile) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf", "fonts-dejavu-core");
  TFTglyf& glyf = *w->FontData()->Table<TFTglyf>();
  const int o = GlyphNamed(*w->FontData(), "o");
  const TGlyphSimpleData original = glyf.Simple(o + 1);

  TGlyphEditForm* e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  e->SelectAll();
  QTest::keyClick(e, Qt::Key_Right);
  QTest::keyClick(e, Qt::Key_C);
  ASSERT_EQ(e->UndoEngine().UndoName(), "Change direction");
  const TGlyphSimpleData edited = glyf.Simple(o + 1);
  CloseEditor(e);
  EXPECT_EQ(glyf.Simple(o + 1), edited) << "the edits stay in the font";

  // Reopened: both steps are there; the font window's own history is not touched.
  const int fontSteps = w->FontData()->UndoEngine->StepCount();
  e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(e->UndoEngine().CanUndo());
  EXPECT_EQ(e->UndoEngine().UndoList().size(), 2u);
  EXPECT_EQ(main->Action("EditUndoItem")->text(), "&Undo Change direction");
  main->EditUndoItemClick();
  main->EditUndoItemClick();
  EXPECT_EQ(glyf.Simple(o + 1), original);
  EXPECT_TRUE(e->UndoEngine().CanRedo());
  main->EditRedoItemClick();
  CloseEditor(e);
  EXPECT_EQ(w->FontData()->UndoEngine->StepCount(), fontSteps);

  // Redo is kept too.
  e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->UndoEngine().CanRedo());
  EXPECT_TRUE(e->UndoEngine().CanUndo());
  const TGlyphSimpleData left = glyf.Simple(o + 1);
  CloseEditor(e);

  // The glyph's metrics changed elsewhere: the history would put back what no longer holds.
  TFThmtx& hmtx = *w->FontData()->Table<TFThmtx>();
  THorMetric m = hmtx.GetMetrics(o + 1);
  m.AdvanceWidth = uint16_t(m.AdvanceWidth + 7);
  hmtx.SetMetrics(o + 1, m);
  w->Document()->GlyphsEdited({o});
  e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->UndoEngine().CanUndo());
  EXPECT_FALSE(e->UndoEngine().CanRedo());
  EXPECT_EQ(glyf.Simple(o + 1), left);

  // A font-wide operation renumbers the glyphs: the history of the old number is dropped,
  // and the glyph now at that number opens with none.
  e->SelectAll();
  QTest::keyClick(e, Qt::Key_Up);
  ASSERT_TRUE(e->UndoEngine().CanUndo());
  CloseEditor(e);
  ActivateFontWindow(w);
  ASSERT_TRUE(w->Document()->InsertGlyphs(TInsertMode::AtTop, 1));
  main->MDIArea()->setActiveSubWindow(nullptr);
  e = DoubleClick(w, o);  // now the glyph before "o"
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->UndoEngine().CanUndo());
  CloseEditor(e);
  e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GlyphIndex(), o + 1);
  EXPECT_FALSE(e->UndoEngine().CanUndo());
}

TEST_F(GlyphEditorWorkflow, PrintingWithoutAPrinterSaysWhereThePdfWent) {
  OPEN_OR_FAIL(w, "Vera.ttf", "ttf-bitstream-vera");
  const QByteArray home = qgetenv("HOME");
  qputenv("HOME", dir.toUtf8());
  w->SetAllSelected(false);
  w->ToggleGlyph(36);
  ActivateFontWindow(w);
  prompter.Messages.clear();
  cvltest::OnNextModal([](QDialog* d) {
    if (auto* p = qobject_cast<TPrintingDlg*>(d)) QTest::mouseClick(p->OKButton, Qt::LeftButton);
    else d->reject();
  });
  main->FilePrintItemClick();
  qputenv("HOME", home);
  const QString pdf = QDir(dir).filePath(QFileInfo(w->FileName()).completeBaseName() + ".pdf");
  EXPECT_TRUE(QFile::exists(pdf)) << pdf.toStdString();
  ASSERT_FALSE(prompter.Messages.empty());
  EXPECT_NE(prompter.Messages.back().Text.find(pdf.toStdString()), std::string::npos) << prompter.Messages.back().Text;
  EXPECT_TRUE(main->statusBar()->currentMessage().contains(pdf));
}
