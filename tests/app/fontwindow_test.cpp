// The font window on real fonts: layout and hit testing, selection by mouse and keyboard with
// in-place inversion, the caption band and markers, copy and paste between two windows of
// different unitsPerEm, and the close sequence's save question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <sstream>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <QScrollBar>
#include <QTest>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "shell/fontdocument.h"
#include "shell/cvlchildwin.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// Records what the window asks of the main window; the font-window halves run as usual.
class TRecordingHost : public TFontWindowHost {
public:
  std::vector<std::string> Calls;
  std::vector<QString> Recent;
  int LastSelected = -1;
  void GlyphDelete(TMDIChild& w) override { Calls.push_back("GlyphDelete"); TFontWindowHost::GlyphDelete(w); }
  void GlyphClear(TMDIChild& w) override { Calls.push_back("GlyphClear"); TFontWindowHost::GlyphClear(w); }
  void EditUndo(TMDIChild& w) override { Calls.push_back("EditUndo"); TFontWindowHost::EditUndo(w); }
  void EditRedo(TMDIChild& w) override { Calls.push_back("EditRedo"); TFontWindowHost::EditRedo(w); }
  void UpdateMenuItems() override { Calls.push_back("UpdateMenuItems"); }
  void SelectionChanged(TMDIChild&, int n) override { LastSelected = n; }
  void AddRecentFile(const QString& path) override { Recent.push_back(path); }
  bool Called(const std::string& name) const { return std::find(Calls.begin(), Calls.end(), name) != Calls.end(); }
};

QRgb Pixel(const TMDIChild& w, int index, int dx, int dy) {
  const QRect r = w.CellRect(index);
  return w.Picture().pixel(r.left() + dx, r.top() + dy) & 0xFFFFFF;
}

void SendMove(QWidget* target, QPoint pos, Qt::MouseButtons buttons) {
  QMouseEvent e(QEvent::MouseMove, QPointF(pos), target->mapToGlobal(QPointF(pos)), Qt::NoButton, buttons,
                Qt::NoModifier);
  QCoreApplication::sendEvent(target, &e);
}

class FontWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetDefaultPrompter(&Prompter);
    Saved = CVLSettings();
    CVLSettings().SingleWidth = 52;
    CVLSettings().SingleHeight = 52;
    CVLSettings().GlyphSize = 26;
    CVLSettings().GlyphCaptionType = 0;
    CVLSettings().GlyphOffsetType = 1;
    CVLSettings().UseColor = true;
    CVLSettings().CreateBackup = false;
  }
  void TearDown() override {
    Windows.clear();
    CVLSettings() = Saved;
    SetDefaultPrompter(nullptr);
  }

  // A font window of 8 columns and 3 whole rows on the font file.
  TMDIChild* Open(const std::string& path, int columns = 8, int rows = 3) {
    auto font = std::make_unique<TFTfont>();
    if (!font->LoadFromFile(path)) return nullptr;
    auto w = std::make_unique<TMDIChild>(nullptr, &Host);
    w->SetWindowNumber(100 * int(Windows.size() + 1));
    w->SetFileName(QString::fromStdString(path));
    w->AttachFont(std::move(font));
    w->show();
    const int band = QFontMetrics(w->font()).height() + 1;
    w->resize(columns * 52 + 16, rows * (52 + band) + 5);
    QApplication::processEvents();
    w->FormResize();
    SendMove(w->ImagePresentation(), QPoint(1, 1), Qt::NoButton);  // the first movement only counts as seen
    Windows.push_back(std::move(w));
    return Windows.back().get();
  }

  QPoint CellCenter(TMDIChild* w, int index) const { return w->CellRect(index).center() + QPoint(0, 5); }

  TRecordingPrompter Prompter;
  TRecordingHost Host;
  TCVLSettings Saved;
  std::vector<std::unique_ptr<TMDIChild>> Windows;
};

#define FONT_OR_FAIL(var, file, package)                                              \
  const std::string var = cvltest::SystemFont(file);                                   \
  if (var.empty()) GTEST_FAIL() << file << " missing: install the package " << package;

}  // namespace

TEST(FontWindowNumbers, FontWindowsTakeTheSmallestFreeHundredAndEditorsShareIt) {
  EXPECT_TRUE(IsFontWindowNumber(300));
  EXPECT_FALSE(IsFontWindowNumber(301));
  EXPECT_TRUE(SameFont(300, 301));
  EXPECT_FALSE(SameFont(300, 401));
  EXPECT_EQ(NextWindowNumber(nullptr), 100);
}

TEST_F(FontWindowTest, LayoutScrollRangeAndHitTesting) {
  FONT_OR_FAIL(path, "DejaVuSans.ttf", "fonts-dejavu-core");
  TMDIChild* w = Open(path);
  ASSERT_NE(w, nullptr);
  const int count = w->FontData()->Table<TFTglyf>()->Count();
  EXPECT_EQ(w->Columns(), 8);
  EXPECT_EQ(w->CellHeight(), 52 + w->CaptionBandHeight());
  EXPECT_EQ(w->VisibleRows(), 3);
  // Last row (count-1) div 8; maximum = last row - 3 + 1; page step 3 - 1.
  EXPECT_EQ(w->GridScrollBar()->maximum(), (count - 1) / 8 - 3 + 1);
  EXPECT_EQ(w->GridScrollBar()->pageStep(), 2);
  EXPECT_TRUE(w->GridScrollBar()->isEnabled());

  EXPECT_EQ(w->GlyphAt(QPoint(0, 0)), 0);
  EXPECT_EQ(w->GlyphAt(QPoint(52 * 3 + 10, w->CellHeight() + 3)), 8 + 3);
  EXPECT_EQ(w->GlyphAt(QPoint(52 * 8 + 1, 5)), -1) << "right of the last column";
  w->SetScrollPosition(10);
  EXPECT_EQ(w->GlyphAt(QPoint(5, 5)), 80);
  w->SetScrollPosition(w->GridScrollBar()->maximum());
  const int lastRowTop = ((count - 1) / 8 - w->ScrollPosition()) * w->CellHeight();
  EXPECT_EQ(w->GlyphAt(QPoint(52 * ((count - 1) % 8), lastRowTop + 2)), count - 1);
  EXPECT_EQ(w->GlyphAt(QPoint(52 * 7 + 2, lastRowTop + 2)), (count - 1) % 8 == 7 ? count - 1 : -1);

  // The status hint names the glyph under the mouse.
  w->SetScrollPosition(0);
  SendMove(w->ImagePresentation(), CellCenter(w, 36), Qt::NoButton);
  EXPECT_EQ(TMDIChild::CurrentGlyph, 36);
  EXPECT_EQ(w->HintText(), "Simple glyph with dependancy: A");
  int unmapped = 0;
  while (w->IsMapped(unmapped)) ++unmapped;
  w->EnsureVisible(unmapped);
  SendMove(w->ImagePresentation(), CellCenter(w, unmapped), Qt::NoButton);
  EXPECT_EQ(TMDIChild::CurrentGlyph, unmapped);
  EXPECT_TRUE(w->HintText().endsWith(" <unused>")) << w->HintText().toStdString();
  EXPECT_TRUE(w->HintText().startsWith(GlyphStateHintPrefix(w->GlyphDisplayState(unmapped)) + " "));
}

TEST_F(FontWindowTest, AWindowThatFitsAllGlyphsDisablesTheScrollBarAndANarrowOneHitsNothing) {
  FONT_OR_FAIL(path, "Vera.ttf", "ttf-bitstream-vera");
  TMDIChild* w = Open(path, 8, 268 / 8 + 1);  // 34 rows hold 268 glyphs
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GridScrollBar()->maximum(), 0);
  EXPECT_FALSE(w->GridScrollBar()->isEnabled());

  TMDIChild* narrow = Open(path, 0, 3);
  narrow->resize(40, narrow->height());
  QApplication::processEvents();
  EXPECT_EQ(narrow->Columns(), 0);
  QTest::mouseClick(narrow->ImagePresentation(), Qt::LeftButton, {}, QPoint(5, 20));
  EXPECT_EQ(narrow->SelectedCount(), 0);
  EXPECT_EQ(TMDIChild::CurrentGlyph, -1);
}

TEST_F(FontWindowTest, ClickShiftControlAndDragSelectWithInPlaceInversion) {
  FONT_OR_FAIL(path, "DejaVuSans.ttf", "fonts-dejavu-core");
  TMDIChild* w = Open(path);
  ASSERT_NE(w, nullptr);
  QWidget* grid = w->ImagePresentation();
  const QRgb bandBefore = Pixel(*w, 9, 48, 1);
  EXPECT_EQ(bandBefore, 0xC0C0C0u);

  // A plain click selects exactly the clicked glyph and inverts its cell in place.
  QTest::mouseClick(grid, Qt::LeftButton, {}, CellCenter(w, 9));
  EXPECT_EQ(w->SelectedIndices(), (std::vector<int>{9}));
  EXPECT_EQ(Pixel(*w, 9, 48, 1), 0x3F3F3Fu);
  EXPECT_EQ(Host.LastSelected, 1);
  QTest::mouseClick(grid, Qt::LeftButton, {}, CellCenter(w, 3));
  EXPECT_EQ(w->SelectedIndices(), (std::vector<int>{3}));
  EXPECT_EQ(Pixel(*w, 9, 48, 1), 0xC0C0C0u) << "the old cell is inverted back";

  // Ctrl adds and removes one glyph; Shift selects a range from the last clicked glyph.
  QTest::mouseClick(grid, Qt::LeftButton, Qt::ControlModifier, CellCenter(w, 12));
  EXPECT_EQ(w->SelectedIndices(), (std::vector<int>{3, 12}));
  QTest::mouseClick(grid, Qt::LeftButton, Qt::ControlModifier, CellCenter(w, 3));
  EXPECT_EQ(w->SelectedIndices(), (std::vector<int>{12}));
  QTest::mouseClick(grid, Qt::LeftButton, Qt::ShiftModifier, CellCenter(w, 17));
  EXPECT_EQ(w->SelectedIndices(), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
  QTest::mouseClick(grid, Qt::LeftButton, Qt::ShiftModifier, CellCenter(w, 1));
  EXPECT_EQ(w->SelectedIndices(), (std::vector<int>{1, 2, 3})) << "the range runs from the anchor";

  // A click outside the cells clears the selection.
  QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(52 * 8 + 2, 5));
  EXPECT_EQ(w->SelectedCount(), 0);

  // Dragging selects the run of glyphs from the press to the pointer, and gives back what
  // it passes on the way back.
  QTest::mousePress(grid, Qt::LeftButton, {}, CellCenter(w, 2));
  SendMove(grid, CellCenter(w, 5), Qt::LeftButton);
  SendMove(grid, CellCenter(w, 11), Qt::LeftButton);
  EXPECT_EQ(w->SelectedIndices(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  SendMove(grid, CellCenter(w, 4), Qt::LeftButton);
  QTest::mouseRelease(grid, Qt::LeftButton, {}, CellCenter(w, 4));
  EXPECT_EQ(w->SelectedIndices(), (std::vector<int>{2, 3, 4}));
  for (int i : {2, 3, 4}) EXPECT_EQ(Pixel(*w, i, 48, 1), 0x3F3F3Fu) << i;
  for (int i : {5, 11}) EXPECT_EQ(Pixel(*w, i, 48, 1), 0xC0C0C0u) << i;

  // The picture after all that equals a fresh drawing of the same selection.
  const QImage inPlace = w->Picture();
  w->Redraw();
  EXPECT_EQ(inPlace, w->Picture());

  // A right click on a selected glyph keeps the selection; on another one it selects just it.
  QTest::mouseClick(grid, Qt::RightButton, {}, CellCenter(w, 3));
  w->PopupMenuGlyph()->close();
  EXPECT_EQ(w->SelectedCount(), 3);
  QTest::mouseClick(grid, Qt::RightButton, {}, CellCenter(w, 20));
  w->PopupMenuGlyph()->close();
  EXPECT_EQ(w->SelectedIndices(), (std::vector<int>{20}));
  // The menu itself comes with the context menu event that follows the press.
  w->ShowContextMenu();
  EXPECT_TRUE(w->PopupMenuGlyph()->isVisible());
  EXPECT_TRUE(w->PopupMenuGlyph()->actions().at(2)->isEnabled()) << "Cut with a selection";
  EXPECT_FALSE(w->PopupMenuGlyph()->actions().at(0)->isEnabled()) << "no glyph editors yet";
  w->PopupMenuGlyph()->close();
}

TEST_F(FontWindowTest, KeyboardMovesExtendsScrollsAndForwardsCommands) {
  FONT_OR_FAIL(path, "DejaVuSans.ttf", "fonts-dejavu-core");
  TMDIChild* w = Open(path);
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w->ImagePresentation(), Qt::LeftButton, {}, CellCenter(w, 5));
  QTest::keyClick(w, Qt::Key_Right);
  EXPECT_EQ(w->SelectedIndices(), (std::vector<int>{6}));
  QTest::keyClick(w, Qt::Key_Down);
  EXPECT_EQ(w->SelectedIndices(), (std::vector<int>{14}));
  QTest::keyClick(w, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(w, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(w->SelectedIndices(), (std::vector<int>{12, 13, 14}));
  QTest::keyClick(w, Qt::Key_Down);
  QTest::keyClick(w, Qt::Key_Down);
  QTest::keyClick(w, Qt::Key_Down);
  EXPECT_EQ(w->SelectedIndices(), (std::vector<int>{36}));
  EXPECT_EQ(w->ScrollPosition(), 4 - 2) << "the grid scrolls to keep the glyph in view";
  QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(w->SelectedCount(), w->FontData()->Table<TFTglyf>()->Count());
  QTest::keyClick(w, Qt::Key_Escape);
  EXPECT_EQ(w->SelectedCount(), 0);

  // Delete, Backspace, Ctrl+Z and Ctrl+Y go to the main window's commands.
  QTest::mouseClick(w->ImagePresentation(), Qt::LeftButton, {}, CellCenter(w, 36));
  const int count = w->FontData()->Table<TFTglyf>()->Count();
  QTest::keyClick(w, Qt::Key_Backspace);
  EXPECT_TRUE(Host.Called("GlyphClear"));
  EXPECT_EQ(w->FontData()->Table<TFTglyf>()->GlyphKind(37), TGlyphKind::Empty);
  QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(Host.Called("EditUndo"));
  EXPECT_EQ(w->FontData()->Table<TFTglyf>()->GlyphKind(37), TGlyphKind::Simple);
  QTest::keyClick(w, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_TRUE(Host.Called("EditRedo"));
  EXPECT_EQ(w->FontData()->Table<TFTglyf>()->GlyphKind(37), TGlyphKind::Empty);
  QTest::keyClick(w, Qt::Key_Delete);
  EXPECT_TRUE(Host.Called("GlyphDelete"));
  EXPECT_EQ(w->FontData()->Table<TFTglyf>()->Count(), count - 1);
  EXPECT_TRUE(w->FontData()->IsModified());
}

TEST_F(FontWindowTest, CaptionsForEveryCaptionType) {
  FONT_OR_FAIL(vera, "Vera.ttf", "ttf-bitstream-vera");
  FONT_OR_FAIL(dejavu, "DejaVuSans.ttf", "fonts-dejavu-core");
  TFTfont v, d;
  ASSERT_TRUE(v.LoadFromFile(vera));
  ASSERT_TRUE(d.LoadFromFile(dejavu));
  const int a = 36;  // "A" in both
  struct TCase {
    const TFTfont* Font;
    int Type, Offset;
    const char* Expected;
  } cases[] = {
      {&v, 0, 1, "A"},  {&v, 1, 1, ""},   {&v, 2, 1, "41"}, {&v, 2, 0, "65"}, {&v, 3, 1, "41"},
      {&v, 3, 0, "65"}, {&v, 4, 1, ""},   {&v, 5, 1, ""},   {&d, 1, 1, "41"}, {&d, 1, 0, "65"},
      {&d, 2, 1, ""},  // DejaVu's Macintosh subtable is format 6, which is not kept
      {&d, 3, 1, "41"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(GlyphCaption(*c.Font, a, c.Type, c.Offset).toStdString(), c.Expected)
        << "type " << c.Type << " offset " << c.Offset;

  // Several codes join with "-" in code order: Vera's Macintosh table maps 9 and 32 to space.
  EXPECT_EQ(GlyphCaption(v, 3, 2, 1).toStdString(), "9-20");
  EXPECT_EQ(GlyphCaption(v, 3, 2, 0).toStdString(), "9-32");
  // Cross-check the Microsoft caption of every mapped glyph against fontTools.
  std::string out;
  ASSERT_EQ(cvltest::RunPython("from fontTools.ttLib import TTFont\n"
                               "f=TTFont('" + dejavu + "')\n"
                               "t=[s for s in f['cmap'].tables if s.platformID==3][0]\n"
                               "o=f.getGlyphOrder(); r={}\n"
                               "for c,g in sorted(t.cmap.items()): r.setdefault(o.index(g),[]).append('%x'%c)\n"
                               "for g in sorted(r): print(g,'-'.join(r[g]))\n",
                               &out),
            0)
      << out;
  std::istringstream lines(out);
  int glyph, checked = 0;
  std::string expected;
  while (lines >> glyph >> expected) {
    EXPECT_EQ(GlyphCaption(d, glyph, 3, 1).toStdString(), expected) << "glyph " << glyph;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST_F(FontWindowTest, CaptionFitting) {
  const auto sixEach = [](const QString& t) { return int(t.size()) * 6; };
  int x = -1;
  EXPECT_EQ(FitCaption("A", 52, sixEach, x), "A");
  EXPECT_EQ(x, (52 - 10 - 6) / 2 - 1);
  // 20 characters do not fit 52 pixels: characters go one at a time until (42 - w) div 2 - 5 > -5.
  EXPECT_EQ(FitCaption("Glagol_precherknutyj", 52, sixEach, x), "Gla...");
  EXPECT_EQ(x, 0);
  EXPECT_EQ(FitCaption("Glagol_precherknutyj", 256, sixEach, x), "Glagol_precherknutyj");
}

TEST_F(FontWindowTest, CellsShowBandMarkersAndBorders) {
  FONT_OR_FAIL(path, "DejaVuSans.ttf", "fonts-dejavu-core");
  TMDIChild* w = Open(path);
  ASSERT_NE(w, nullptr);
  const int B = w->CaptionBandHeight(), M = B / 2, H = w->CellHeight();
  // "A" (index 36) is simple and used by composites: red marker; it is mapped.
  w->SetScrollPosition(4);
  EXPECT_EQ(w->GlyphDisplayState(36), gdsSimpleDep);
  EXPECT_EQ(Pixel(*w, 36, 4, M), 0xFF0000u);
  EXPECT_EQ(Pixel(*w, 36, 3, M), 0xFF7F7Fu) << "light shade";
  EXPECT_EQ(Pixel(*w, 36, 6, M), 0x7F0000u) << "dark shade";
  EXPECT_EQ(Pixel(*w, 36, 1, M), 0xC0C0C0u) << "no unmapped marker";
  EXPECT_EQ(Pixel(*w, 36, 10, H - 1), 0u) << "bottom border";
  EXPECT_EQ(Pixel(*w, 36, 51, 10), 0u) << "right border";
  // The outline is drawn below the band: the cell holds black pixels under the band only.
  int black = 0;
  const QRect r = w->CellRect(36);
  for (int y = B; y < H - 1; ++y)
    for (int x = 0; x < 51; ++x) black += (w->Picture().pixel(r.left() + x, r.top() + y) & 0xFFFFFF) == 0;
  EXPECT_GT(black, 50);
  // A glyph no character maps to: the raised box left of the marker.
  int unmapped = 0;
  while (w->IsMapped(unmapped) || w->GlyphDisplayState(unmapped) != gdsSimple) ++unmapped;
  w->EnsureVisible(unmapped);
  const QRgb dark = 0x004000u;  // green (0, 128, 0) halved
  EXPECT_EQ(Pixel(*w, unmapped, 2, M + 4), dark);
  EXPECT_EQ(Pixel(*w, unmapped, 8, M), dark);
  EXPECT_EQ(Pixel(*w, unmapped, 1, M), 0xFFFFFFu);
  EXPECT_EQ(Pixel(*w, unmapped, 4, M), 0x008000u);
}

// Cells are kept between drawings: an edit the document reports draws the edited glyph and
// the composites built from it again, scrolling back shows what a full redraw shows, and the
// other cells stay as they were.
TEST_F(FontWindowTest, CachedCellsFollowEdits) {
  FONT_OR_FAIL(path, "DejaVuSans.ttf", "fonts-dejavu-core");
  TMDIChild* w = Open(path);
  ASSERT_NE(w, nullptr);
  TFTglyf& glyf = *w->FontData()->Table<TFTglyf>();
  const int a = 36;  // "A", a component of the accented capitals
  int composite = -1;
  for (int i = 0; i < glyf.Count() && composite < 0; ++i)
    if (glyf.GlyphKind(i + 1) == TGlyphKind::Composite)
      for (const TGlyphComponent& k : glyf.Components(i + 1))
        if (k.GlyphIndex == a) composite = i;
  ASSERT_GE(composite, 0);
  auto cell = [&](int index) {
    w->EnsureVisible(index);
    return w->Picture().copy(w->CellRect(index));
  };
  const QImage aBefore = cell(a), compositeBefore = cell(composite);
  const QImage neighbourBefore = cell(a + 1);
  EXPECT_GT(w->CachedCellCount(), 0u);

  // "A" moves right by a sixth of the em; the document reports it.
  for (TGlyphPoint& p : glyf.Simple(a + 1).Points) p.X += 2048 / 6;
  w->Document()->GlyphsEdited({a});
  const QImage aAfter = cell(a), compositeAfter = cell(composite);
  EXPECT_NE(aAfter, aBefore);
  EXPECT_NE(compositeAfter, compositeBefore) << "the composite follows its component";
  EXPECT_EQ(cell(a + 1), neighbourBefore);

  // What the cache shows is what drawing every cell again shows.
  w->EnsureVisible(composite);
  const QImage cached = w->Picture().copy();
  w->Redraw();
  EXPECT_EQ(w->Picture().copy(), cached);
  EXPECT_EQ(cell(a), aAfter);
}

TEST_F(FontWindowTest, CopyAndPasteBetweenWindowsOfDifferentUnitsPerEm) {
  FONT_OR_FAIL(dejavu, "DejaVuSans.ttf", "fonts-dejavu-core");
  FONT_OR_FAIL(serif, "FreeSerif.ttf", "fonts-freefont-ttf");
  TMDIChild* from = Open(dejavu);
  TMDIChild* to = Open(serif);
  ASSERT_TRUE(from && to);
  ASSERT_EQ(to->FontData()->Table<TFThead>()->unitsPerEm, 1000);
  QTest::mouseClick(from->ImagePresentation(), Qt::LeftButton, {}, CellCenter(from, 3));
  Host.EditCopy(*from);
  ASSERT_TRUE(ClipboardHasGlyphSelection());
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("CVL Glyph Selection"));

  // Onto the one selected glyph of the other font, scaled by 1000/2048.
  from->SetScrollPosition(0);
  const int target = 40;
  to->SetAllSelected(false);
  to->ToggleGlyph(target);
  QTest::mouseClick(from->ImagePresentation(), Qt::LeftButton, {}, CellCenter(from, 36));
  Host.EditCopy(*from);
  Host.EditPaste(*to);
  const TGlyphSimpleData& src = from->FontData()->Table<TFTglyf>()->Simple(37);
  const TGlyphSimpleData& got = to->FontData()->Table<TFTglyf>()->Simple(target + 1);
  ASSERT_EQ(got.Points.size(), src.Points.size());
  EXPECT_DOUBLE_EQ(got.Points[1].X, src.Points[1].X * 1000 / 2048);
  EXPECT_TRUE(to->FontData()->IsModified());
  EXPECT_TRUE(to->IsSelected(target));

  // A block of another format marker on the clipboard is ignored.
  auto* data = new QMimeData;
  QByteArray bad(16, '\0');
  bad[0] = 7;
  data->setData("CVL Glyph Selection", bad);
  QGuiApplication::clipboard()->setMimeData(data);
  EXPECT_FALSE(to->PasteGlyphs());
}

TEST_F(FontWindowTest, CloseQuestionYesNoCancel) {
  FONT_OR_FAIL(vera, "Vera.ttf", "ttf-bitstream-vera");
  const std::string dir = cvltest::TempDir("fontwindow_close");
  const std::string path = dir + "/Vera.ttf";
  cvltest::WriteFileBytes(path, cvltest::ReadFileBytes(vera));
  const auto original = cvltest::ReadFileBytes(path);

  // Cancel keeps the window and its font.
  TMDIChild* w = Open(path);
  ASSERT_NE(w, nullptr);
  w->FontData()->Table<TFTglyf>()->SetSelection({37});
  ASSERT_TRUE(w->ClearSelected());
  Prompter.Answers = {TMsgAnswer::Cancel};
  EXPECT_FALSE(w->close());
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Text, "Save changes to " + path + "?");
  EXPECT_EQ(Prompter.Messages[0].Buttons, TMsgButtons::YesNoCancel);
  EXPECT_TRUE(w->FontLoaded());
  EXPECT_TRUE(Host.Recent.empty());

  // No closes without saving; the file goes on the recent list.
  Prompter.Answers = {TMsgAnswer::No};
  EXPECT_TRUE(w->close());
  EXPECT_EQ(w->FontData(), nullptr);
  EXPECT_EQ(cvltest::ReadFileBytes(path), original);
  ASSERT_EQ(Host.Recent.size(), 1u);
  EXPECT_EQ(Host.Recent[0].toStdString(), path);

  // Yes saves; fontTools then finds glyph "A" empty.
  w = Open(path);
  w->FontData()->Table<TFTglyf>()->SetSelection({37});
  ASSERT_TRUE(w->ClearSelected());
  Prompter.Answers = {TMsgAnswer::Yes};
  EXPECT_TRUE(w->close());
  std::string out;
  EXPECT_EQ(cvltest::RunPython("from fontTools.ttLib import TTFont\n"
                               "f=TTFont('" + path + "'); print(f['glyf']['A'].numberOfContours)\n",
                               &out),
            0);
  EXPECT_EQ(out, "0\n");

  // Yes with a save that fails keeps the window open and the font modified.
  w = Open(path);
  w->SetFileName(QString::fromStdString(dir + "/no/such/folder/Vera.ttf"));
  w->Document()->SetModified(true);
  Prompter.Messages.clear();
  Prompter.Answers = {TMsgAnswer::Yes};
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->FontLoaded());
  EXPECT_TRUE(w->FontData()->IsModified());
  ASSERT_EQ(Prompter.Messages.size(), 2u);
  EXPECT_EQ(Prompter.Messages[1].Text.rfind("Could not save file: ", 0), 0u);

  // An untitled font never goes on the recent list.
  w->FontData()->Untitled = true;
  w->Document()->SetModified(false);
  Host.Recent.clear();
  EXPECT_TRUE(w->close());
  EXPECT_TRUE(Host.Recent.empty());
}

// ---- the clipboard between two running programs ----------------------------------------------
// The test below starts this test program twice more on a private X server: one copies "A" of
// DejaVu Sans and keeps running (the X clipboard lives with its owner), the other pastes into
// FreeSerif and reports what arrived. CVL_CLIPBOARD_ROLE selects that role before any test runs.

namespace {

int RunClipboardRole(const std::string& role) {
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  TConsolePrompter quiet;
  quiet.Quiet = true;
  SetDefaultPrompter(&quiet);
  TFTfont font;
  if (!font.LoadFromFile(std::getenv("CVL_CLIPBOARD_FONT"))) return 2;
  if (role == "copy") {
    font.Table<TFTglyf>()->SetSelection({37});
    if (!CopyGlyphs(font)) return 3;
    std::printf("copied\n");
    std::fflush(stdout);
    // Serve the clipboard until the test closes our input.
    QSocketNotifier done(0, QSocketNotifier::Read);
    QObject::connect(&done, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    QTimer::singleShot(30000, &app, [] { QCoreApplication::quit(); });
    app.exec();
    return 0;
  }
  font.Table<TFTglyf>()->SelectAll(false);
  for (int i = 0; i < 100 && !ClipboardHasGlyphSelection(); ++i) QTest::qWait(50);
  if (!PasteGlyphs(font)) return 4;
  const TGlyphSimpleData& g = font.Table<TFTglyf>()->Simple(37);
  std::printf("%d %.6f %.6f\n", int(g.Points.size()), g.Points[0].X, g.Points[0].Y);
  std::fflush(stdout);
  return 0;
}

struct TClipboardRole {
  TClipboardRole() {
    if (const char* role = std::getenv("CVL_CLIPBOARD_ROLE")) std::_Exit(RunClipboardRole(role));
  }
} ClipboardRole;

}  // namespace

TEST(FontWindowClipboard, TwoRunningProgramsShareTheGlyphSelection) {
  FONT_OR_FAIL(dejavu, "DejaVuSans.ttf", "fonts-dejavu-core");
  FONT_OR_FAIL(serif, "FreeSerif.ttf", "fonts-freefont-ttf");
  if (!QFile::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb missing: install the package xvfb";
  // A private display for this test.
  int display = 0;
  for (display = 90; display < 140; ++display)
    if (!QFile::exists(QString("/tmp/.X11-unix/X%1").arg(display)) && !QFile::exists(QString("/tmp/.X%1-lock").arg(display)))
      break;
  QProcess xvfb;
  xvfb.start("/usr/bin/Xvfb", {QString(":%1").arg(display), "-screen", "0", "640x480x24", "-nolisten", "tcp"});
  ASSERT_TRUE(xvfb.waitForStarted(5000));
  for (int i = 0; i < 100 && !QFile::exists(QString("/tmp/.X11-unix/X%1").arg(display)); ++i) QTest::qWait(50);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", QString(":%1").arg(display));
  QProcess copier, paster;
  env.insert("CVL_CLIPBOARD_ROLE", "copy");
  env.insert("CVL_CLIPBOARD_FONT", QString::fromStdString(dejavu));
  copier.setProcessEnvironment(env);
  copier.start(QCoreApplication::applicationFilePath(), {});
  ASSERT_TRUE(copier.waitForReadyRead(20000)) << copier.readAllStandardError().toStdString();
  EXPECT_EQ(copier.readAllStandardOutput().trimmed().toStdString(), "copied");

  env.insert("CVL_CLIPBOARD_ROLE", "paste");
  env.insert("CVL_CLIPBOARD_FONT", QString::fromStdString(serif));
  paster.setProcessEnvironment(env);
  paster.start(QCoreApplication::applicationFilePath(), {});
  ASSERT_TRUE(paster.waitForFinished(30000));
  const std::string pasted = paster.readAllStandardOutput().trimmed().toStdString();
  EXPECT_EQ(paster.exitCode(), 0) << paster.readAllStandardError().toStdString();

  copier.closeWriteChannel();
  copier.waitForFinished(5000);
  xvfb.terminate();
  xvfb.waitForFinished(5000);

  TFTfont source;
  ASSERT_TRUE(source.LoadFromFile(dejavu));
  const TGlyphSimpleData& a = source.Table<TFTglyf>()->Simple(37);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%d %.6f %.6f", int(a.Points.size()), a.Points[0].X * 1000 / 2048,
                a.Points[0].Y * 1000 / 2048);
  EXPECT_EQ(pasted, expected);
}
