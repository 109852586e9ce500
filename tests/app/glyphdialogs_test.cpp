// The composite-glyph editor, the glyph properties dialog and the mapping and platform
// dialogs, driven through the main window and the font window on real fonts, with fontTools
// reading what was saved: components, offsets, flags and matrices, names, metrics and
// character maps; Cancel puts the font back; OK is one undo step that undo and redo play
// back to the same file.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "dialogs/mapping.h"
#include "editors/emptyglyphform.h"
#include "editors/glypheditcomposite.h"
#include "editors/glyphpreview.h"
#include "editors/glyphproperties.h"
#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/hmtx.h"
#include "font/tables/post.h"
#include "font/rules/composites.h"
#include "font/rules/mapping.h"
#include "shell/cvlmain.h"
#include "appfixture.h"
#include "fontcopy.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"
#include "variations/gvartable.h"

using namespace cvl;

namespace {

// Fixture for every test below: each opens a font into a font window through the main window,
// drives a dialog by setting that dialog class's static ExecHook, and checks the result in memory
// and, in most tests, in the saved file read back by fontTools.
class GlyphDialogsTest : public cvltest::TAppFixture {
protected:
  void SetUp() override {
    TAppFixture::SetUp();
    // Both backup settings are switched off before any test saves, so SaveFont runs without the
    // backup steps those settings ask for.
    CVLSettings().BackupOriginal = false;
    CVLSettings().CreateBackup = false;
  }

  // Every font window opens at the same 1200 by 900 size, so the cell positions DoubleClick reads
  // come from one layout in every run.
  TMDIChild* OpenFont(const std::string& file) { return TAppFixture::OpenFont(file, {1200, 900}); }

  // GlyphNamed gives a one-based glyph number, so subtracting one gives the zero-based index the
  // font window and dialogs take; the tests add one again when they call the tables. A name the
  // font lacks comes out below zero here, which the Inter test checks with ASSERT_GE.
  static int Named(const TFTfont& font, const std::string& name) { return GlyphNamed(*font.Table<TFTpost>(), name) - 1; }

  // Double-clicks the glyph's cell in the font window.
  void DoubleClick(TMDIChild* w, int index) {
    // The cell is scrolled into view and the events run before CellRect is read, so the rectangle
    // describes where the cell is now drawn.
    w->EnsureVisible(index);
    QApplication::processEvents();
    // The click lands five pixels below the cell's centre; the mouse is moved there first so the
    // presentation sees a hover before the double click.
    const QPoint at = w->CellRect(index).center() + QPoint(0, 5);
    QTest::mouseMove(w->ImagePresentation(), at);
    QTest::mouseDClick(w->ImagePresentation(), Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
  }

  // The context menu's "&Properties..." on a glyph.
  static void Properties(TMDIChild* w, int index) {
    // Only this glyph is selected, and it is also made the current glyph before the popup menu is
    // prepared, so the menu's actions reflect a single chosen glyph.
    w->SetAllSelected(false);
    w->ToggleGlyph(index);
    TMDIChild::CurrentGlyph = index;
    w->PopupMenuGlyphPopup();
    for (QAction* a : w->PopupMenuGlyph()->actions())
      if (a->text() == "&Properties...") {
        // The action must be enabled for one selected glyph; ASSERT_TRUE in a void helper returns
        // from it on failure without triggering anything.
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
      }
  }

  // Runs Python with fontTools on the saved file; the script sees `font`.
  static std::string FontTools(const QString& path, const std::string& body) {
    std::string out;
    // The saved file's path goes into a raw triple-quoted Python string, so backslashes in a path
    // are kept as they are; the test's body then runs with `font` already open.
    const std::string script = "from fontTools.ttLib import TTFont\nfont = TTFont(r'''" + path.toStdString() + "''')\n" + body;
    // EXPECT rather than ASSERT, so a failing script still returns its output and the caller's
    // comparison shows what Python printed.
    EXPECT_EQ(cvltest::RunPython(script, &out), 0) << out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  // The whole font file image is built in memory, so undo, redo and Cancel can be checked byte for
  // byte without saving.
  static TBytes Image(TMDIChild* w) { return w->FontData()->BuildFileImage(); }

  // Saves a grab of a dialog when CVL_SCREENSHOT_DIR names a folder (for looking at them).
  static void Screenshot(QWidget& dialog, const QString& name) {
    const char* folder = std::getenv("CVL_SCREENSHOT_DIR");
    // Without the variable the dialog is never shown here, so ordinary runs open no window for
    // pictures.
    if (!folder) return;
    // The dialog is shown and the events run before the grab, so the picture has its laid-out size
    // and contents.
    dialog.show();
    QApplication::processEvents();
    dialog.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
  }

};

// A missing font fails the test with the package to install; GTEST_FAIL returns from the test
// body, so `var` is never used while null.
#define OPEN_OR_FAIL(var, file)                                  \
  TMDIChild* var = OpenFont(file);                               \
  if (!var) GTEST_FAIL() << file << " missing: install the package " << cvltest::FontPackage(file);         \
  ASSERT_TRUE(var->FontData())

// ---- composite glyphs ---------------------------------------------------------------------------

TEST_F(GlyphDialogsTest, BuildAnAccentedLetterFromTwoGlyphs) {
  OPEN_OR_FAIL(w, "FreeSerif.ttf");
  TFTfont& font = *w->FontData();
  // All three are zero-based indices; the table calls below pass index + 1.
  const int target = Named(font, "Aacute"), a = Named(font, "A"), acute = Named(font, "acute");
  TFTglyf& glyf = *font.Table<TFTglyf>();
  // Start from an empty Aacute, as a user who adds the letter to a font would.
  w->SetAllSelected(false);
  // Clearing the only selected glyph empties Aacute, so the double click below meets an empty
  // glyph and asks what to make of it.
  w->ToggleGlyph(target);
  ASSERT_TRUE(w->ClearSelected());
  // Group undo is turned off so the clearing and the composite edit stay separate undo steps, and
  // one UndoStep lands on the emptied image taken next.
  w->FontData()->UndoEngine->SetAllowGroupUndo(false);
  const TBytes emptied = Image(w);

  int asked = 0;
  // The empty-glyph question is answered "composite" each time, and counted so the test can check
  // it was asked exactly once.
  TEmptyGlyphForm::AskHook = [&](QWidget*) { return ++asked, int(TEmptyGlyphForm::ChoiceComposite); };
  int picks = 0;
  // The picks are served in order: first the target glyph itself, which the editor must refuse,
  // then A, then acute.
  std::vector<int> toPick = {target, a, acute};
  TCompAddGlyphForm::ExecHook = [&](TCompAddGlyphForm& f) {
    f.SetGlyphIndex(toPick[size_t(picks++)]);
    // The preview shows glyph numbers, one above the index the picker holds.
    EXPECT_EQ(f.Preview()->GlyphNumber(), f.GlyphIndex() + 1);
    return int(QDialog::Accepted);
  };
  TGlyphEditCompositeForm::ExecHook = [&](TGlyphEditCompositeForm& f) {
    EXPECT_EQ(f.CountLabel()->text(), "0 glyphs");
    EXPECT_FALSE(f.DeleteButton()->isEnabled());
    EXPECT_TRUE(f.windowTitle().endsWith(" Aacute")) << f.windowTitle().toStdString();
    // The first pick is Aacute itself: it is refused with a message and the count stays at zero.
    f.AddComponentClick();  // the glyph itself
    EXPECT_EQ(f.CountLabel()->text(), "0 glyphs");
    EXPECT_EQ(prompter.Messages.back().Text, "You can't use the source glyph");
    f.AddComponentClick();
    EXPECT_EQ(f.CountLabel()->text(), "1 of 1 glyphs");
    EXPECT_EQ(f.XOffsetField()->value(), 0);
    // A new component starts unscaled; the scale fields are in thousandths, so 1000 is a factor of
    // 1 (500 in the next test saves as 0.5).
    EXPECT_EQ(f.XScaleField()->value(), 1000);
    EXPECT_EQ(f.YScaleField()->value(), 1000);
    EXPECT_TRUE(f.NoneButton()->isChecked());
    // A is marked to lend its metrics to the composite; in the saved file this is flag 0x200 on
    // A's component, and Aacute's advance must equal A's.
    f.UseMetricsBox()->click();
    f.AddComponentClick();
    EXPECT_EQ(f.CountLabel()->text(), "2 of 2 glyphs");
    // The newly added acute starts without the metrics flag, and the offsets typed next belong to
    // it, as its picture shows.
    EXPECT_FALSE(f.UseMetricsBox()->isChecked());
    f.XOffsetField()->setValue(180);
    f.YOffsetField()->setValue(220);
    EXPECT_EQ(f.ComponentPicture()->GlyphNumber(), acute + 1);
    Screenshot(f, "composite-freeserif");
    return int(QDialog::Accepted);
  };
  DoubleClick(w, target);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(picks, 3);
  // GlyphKind takes the one-based glyph number.
  ASSERT_EQ(glyf.GlyphKind(target + 1), TGlyphKind::Composite);
  EXPECT_TRUE(w->isWindowModified());
  EXPECT_EQ(font.UndoEngine->UndoName(), "Edit composite glyph");
  // A's metrics flag makes the composite take A's advance width.
  EXPECT_EQ(font.Table<TFThmtx>()->GetMetrics(target + 1).AdvanceWidth, font.Table<TFThmtx>()->GetMetrics(a + 1).AdvanceWidth);
  const TBytes built = Image(w);
  // Undo gives back the emptied glyph, redo the composite, byte for byte.
  w->UndoStep();
  EXPECT_EQ(Image(w), emptied);
  w->RedoStep();
  EXPECT_EQ(Image(w), built);

  ASSERT_TRUE(w->SaveFont());
  // Each component is printed as name, x, y and whether flag 0x200 is set, then whether Aacute's
  // advance equals A's.
  const std::string facts = FontTools(w->FileName(), R"(
g = font['glyf']['Aacute']
print([(c.glyphName, c.x, c.y, bool(c.flags & 0x200)) for c in g.components])
print(font['hmtx']['Aacute'][0] == font['hmtx']['A'][0])
)");
  EXPECT_EQ(facts, "[('A', 0, 0, True), ('acute', 180, 220, False)]\nTrue");

  // FreeType types U+00C1 with the new glyph: A's advance and outline, the accent above it.
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, w->FileName().toStdString().c_str(), 0, &face), 0);
  ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 100), 0);
  // FreeType's glyph index is zero-based, so it matches the index Named gave.
  EXPECT_EQ(FT_Get_Char_Index(face, 0xC1), FT_UInt(target));
  ASSERT_EQ(FT_Load_Char(face, 'A', FT_LOAD_NO_HINTING), 0);
  // Loaded unhinted, A gives the reference advance and contour count; Aacute must have the same
  // advance and more contours, since the accent adds its own.
  const FT_Pos advanceA = face->glyph->advance.x;
  const int contoursA = face->glyph->outline.n_contours;
  ASSERT_EQ(FT_Load_Char(face, 'A', FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
  // bitmap_top is the rendered bitmap's top row above the baseline at the 100-pixel size; the
  // accent must lift Aacute's top more than 20 pixels above A's.
  const int topA = face->glyph->bitmap_top;
  ASSERT_EQ(FT_Load_Char(face, 0xC1, FT_LOAD_NO_HINTING), 0);
  EXPECT_EQ(face->glyph->advance.x, advanceA);
  EXPECT_GT(face->glyph->outline.n_contours, contoursA);
  ASSERT_EQ(FT_Load_Char(face, 0xC1, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
  EXPECT_GT(face->glyph->bitmap_top, topA + 20) << "the accent sits above the letter";
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST_F(GlyphDialogsTest, ScaleQuarterTurnAndGeneralMatrix) {
  OPEN_OR_FAIL(w, "FreeSerif.ttf");
  TFTfont& font = *w->FontData();
  TFTglyf& glyf = *font.Table<TFTglyf>();
  const int aacute = Named(font, "Aacute"), agrave = Named(font, "Agrave");
  // Agrave's second component gets a general matrix first; OK must keep it.
  TGlyphComponent& general = glyf.Components(agrave + 1)[0];
  general.HasTwoByTwo = true;
  general.XScale = 0.75, general.Scale01 = 0.25, general.Scale10 = -0.25, general.YScale = 0.5;
  // A copy of the component is kept so the test can check that OK without changes writes back
  // exactly the same matrix.
  const TGlyphComponent kept = general;
  TGlyphEditCompositeForm::ExecHook = [&](TGlyphEditCompositeForm& f) {
    EXPECT_FALSE(f.NoneButton()->isChecked());
    EXPECT_FALSE(f.Turn90Button()->isChecked());
    EXPECT_FALSE(f.Turn270Button()->isChecked());
    return int(QDialog::Accepted);
  };
  DoubleClick(w, agrave);
  EXPECT_EQ(glyf.Components(agrave + 1)[0], kept);

  TGlyphEditCompositeForm::ExecHook = [&](TGlyphEditCompositeForm& f) {
    // First component: y scale 500; second: a quarter turn, then None gives 1000 back.
    f.XScaleField()->setValue(1000);
    f.YScaleField()->setValue(500);
    // The scroll bar counts components from one, so 2 selects the second of two.
    f.ComponentScrollBar()->setValue(2);
    EXPECT_EQ(f.CountLabel()->text(), "2 of 2 glyphs");
    f.Turn90Button()->click();
    // A quarter turn fixes the matrix, so the x scale field is disabled and shows 0, the turn's
    // diagonal.
    EXPECT_FALSE(f.XScaleField()->isEnabled());
    EXPECT_EQ(f.XScaleField()->value(), 0);
    return int(QDialog::Accepted);
  };
  DoubleClick(w, aacute);
  ASSERT_TRUE(w->SaveFont());
  const std::string facts = FontTools(w->FileName(), R"(
g = font['glyf']['Aacute']
print([[round(v, 4) for row in getattr(c, 'transform', [[1, 0], [0, 1]]) for v in row] for c in g.components])
a = font['glyf']['Agrave']
print([round(v, 4) for row in a.components[0].transform for v in row])
)");
  // Expected: Aacute's first component scales y by 0.5; its second holds the 90-degree turn
  // flattened to 0, -1, 1, 0; Agrave's general matrix is unchanged.
  EXPECT_EQ(facts, "[[1.0, 0, 0, 0.5], [0.0, -1.0, 1.0, 0.0]]\n[0.75, 0.25, -0.25, 0.5]");
}

TEST_F(GlyphDialogsTest, CompositeCancelAndTheEmptyResult) {
  OPEN_OR_FAIL(w, "FreeSerif.ttf");
  TFTfont& font = *w->FontData();
  const int aacute = Named(font, "Aacute"), a = Named(font, "A");
  // The untouched file image is what Cancel must give back.
  const TBytes original = Image(w);
  TCompAddGlyphForm::ExecHook = [&](TCompAddGlyphForm& f) {
    f.SetGlyphIndex(a);
    return int(QDialog::Accepted);
  };
  TGlyphEditCompositeForm::ExecHook = [&](TGlyphEditCompositeForm& f) {
    // The offset goes to the component selected when the dialog opens; then A is added, given the
    // metrics flag and deleted with one more, so glyph and metrics both change before Cancel.
    f.XOffsetField()->setValue(-300);
    f.AddComponentClick();
    f.UseMetricsBox()->click();
    f.DeleteComponentClick();
    f.DeleteComponentClick();
    return int(QDialog::Rejected);
  };
  DoubleClick(w, aacute);
  // Cancel must also restore the advance the metrics flag changed, and leave no undo step.
  EXPECT_EQ(Image(w), original) << "Cancel must put the glyph and its metrics back";
  EXPECT_FALSE(w->isWindowModified());
  EXPECT_FALSE(font.UndoEngine->CanUndo());

  // OK with no component left makes the glyph empty, as one undoable step.
  TGlyphEditCompositeForm::ExecHook = [&](TGlyphEditCompositeForm& f) {
    while (f.Model().Count() > 0) f.DeleteComponentClick();
    EXPECT_EQ(f.CountLabel()->text(), "0 glyphs");
    return int(QDialog::Accepted);
  };
  DoubleClick(w, aacute);
  // A composite with no component is saved as an empty glyph, and a single UndoStep gives back the
  // original file.
  EXPECT_EQ(font.Table<TFTglyf>()->GlyphKind(aacute + 1), TGlyphKind::Empty);
  w->UndoStep();
  EXPECT_EQ(Image(w), original);
}

// A composite's variations hold one point per component (its offset) and the phantom
// points. Adding, reordering, deleting and moving components in Inter's Aacute keeps every
// instance what the edit defines (fontTools at several locations, and its instancer); no
// other glyph's variations change; undo and redo give the file back byte for byte.
TEST_F(GlyphDialogsTest, CompositeEditsKeepTheGlyphVariations) {
  OPEN_OR_FAIL(w, "Inter-roman.var.ttf");
  TFTfont& font = *w->FontData();
  const int aacute = Named(font, "uni00C1"), period = Named(font, "uni002E");
  ASSERT_GE(aacute, 0);
  ASSERT_GE(period, 0);
  ASSERT_EQ(font.Table<TFTglyf>()->ComponentCount(aacute + 1), 2);
  // A copy of the unedited file is kept in the test folder so fontTools can compare instances of
  // old and new glyphs.
  const QString original = dir + "/original.ttf";
  ASSERT_TRUE(QFile::copy(w->FileName(), original));
  const TBytes before = Image(w);
  // The raw gvar bytes before the edit, compared with those after, record by record, below.
  const TBytes gvarBefore = font.RawTable("gvar")->Data;

  TCompAddGlyphForm::ExecHook = [&](TCompAddGlyphForm& f) {
    f.SetGlyphIndex(period);
    return int(QDialog::Accepted);
  };
  TGlyphEditCompositeForm::ExecHook = [&](TGlyphEditCompositeForm& f) {
    // Inter's Aacute starts with two components; the picked period is added as the third and
    // selected, so Move Down is disabled at the end.
    f.AddComponentClick();  // A, acute, period (selected)
    EXPECT_EQ(f.CountLabel()->text(), "3 of 3 glyphs");
    EXPECT_FALSE(f.MoveDownButton()->isEnabled());
    f.MoveUpButton()->click();  // A, period (selected), acute
    EXPECT_EQ(f.CountLabel()->text(), "2 of 3 glyphs");
    // Position 1 is the first component; Move Up is disabled there.
    f.ComponentScrollBar()->setValue(1);
    EXPECT_FALSE(f.MoveUpButton()->isEnabled());
    // Deleting A leaves period and acute; scrolling to 2 selects the acute, whose x offset grows
    // by 40.
    f.DeleteComponentClick();  // period, acute
    f.ComponentScrollBar()->setValue(2);
    f.XOffsetField()->setValue(f.XOffsetField()->value() + 40);
    return int(QDialog::Accepted);
  };
  DoubleClick(w, aacute);
  // The message text is only read when the list is not empty, so an empty list never touches
  // back().
  EXPECT_TRUE(prompter.Messages.empty()) << prompter.Messages.back().Text;
  EXPECT_EQ(font.UndoEngine->UndoName(), "Edit composite glyph");
  const TBytes edited = Image(w);

  // Only the edited glyph's variation data changed.
  const TBytes& gvarAfter = font.RawTable("gvar")->Data;
  ASSERT_NE(gvarAfter, gvarBefore);
  // Every glyph except the edited one must keep its gvar record byte for byte.
  for (int g = 0; g < font.GlyphCount(); ++g) {
    if (g == aacute) continue;
    auto was = TGvarGlyphRecord::Of(gvarBefore, uint16_t(g)), is = TGvarGlyphRecord::Of(gvarAfter, uint16_t(g));
    ASSERT_TRUE(was && is);
    ASSERT_EQ(was->Data, is->Data) << "glyph " << g;
  }
  w->UndoStep();
  EXPECT_EQ(Image(w), before) << "undo gives the file back byte for byte";
  w->RedoStep();
  EXPECT_EQ(Image(w), edited);

  ASSERT_TRUE(w->SaveFont());
  // The old file is opened next to the new one, so the script compares each weight's Aacute with
  // what it was.
  const std::string facts = FontTools(w->FileName(), "old = TTFont(r'''" + original.toStdString() + "''')\n" + R"(
from fontTools.pens.recordingPen import RecordingPen
from fontTools.varLib.instancer import instantiateVariableFont
def comps(f, loc):
    gs = f.getGlyphSet(location=loc)
    pen = RecordingPen()
    gs['uni00C1'].draw(pen)
    return [(a[0], a[1][4], a[1][5]) for op, a in pen.value], gs['uni00C1'].width
def want(was):
    acute = [c for c in was if c[0] == 'uni00B4'][0]
    return [('uni002E', 0, 0), ('uni00B4', acute[1] + 40, acute[2])]
problems = []
shift = None
for wght in (100, 250, 400, 650, 900):
    (was, wasWidth), (got, gotWidth) = comps(old, {'wght': wght}), comps(font, {'wght': wght})
    if got != want(was): problems.append((wght, got, want(was)))
    if shift is None: shift = gotWidth - wasWidth
    if gotWidth - wasWidth != shift: problems.append((wght, 'width', gotWidth, wasWidth))
inst = instantiateVariableFont(font, {'wght': 900})
got = [(c.glyphName, c.x, c.y) for c in inst['glyf']['uni00C1'].components]
if got != want(comps(old, {'wght': 900})[0]): problems.append(('instancer', got))
print(problems or 'ok')
)");
  EXPECT_EQ(facts, "ok");
}

TEST_F(GlyphDialogsTest, MetricLinesStayOnTheGlyphAtEveryZoomAndSize) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf");
  TFTfont& font = *w->FontData();
  const int aacute = Named(font, "Aacute");
  // The dialog is shown so resizing and zooming lay out the glyph picture at real sizes.
  TGlyphEditCompositeForm::ExecHook = [&](TGlyphEditCompositeForm& f) {
    f.show();
    for (QSize size : {QSize(700, 500), QSize(1100, 800)}) {
      f.resize(size);
      QApplication::processEvents();
      for (double zoom : {1.0, 0.5, 0.25}) {
        f.SetZoom(zoom);
        TGlyphPreview* picture = f.GlyphPicture();
        // The placement for the picture's current size gives where the glyph is drawn;
        // MetricLinePositions turns it into the x positions of the origin and end lines.
        const TPreviewPlacement p =
            picture->Placement(picture->width(), picture->height());
        const auto [origin, end] = f.MetricLinePositions(1, p);
        // The glyph's own ink lies between the lines (Aacute has positive side bearings).
        QImage plain;
        {
          // The overlay is taken away for one render so the plain picture holds only the glyph's
          // ink, then put back for the drawn render below.
          auto overlay = picture->Overlay;
          picture->Overlay = nullptr;
          plain = picture->Render(1);
          picture->Overlay = overlay;
        }
        // Any pixel darker than mid-grey counts as ink; left starts past the right edge and right
        // at -1, so an empty picture leaves them crossed.
        int inkLeft = plain.width(), inkRight = -1;
        for (int y = 0; y < plain.height(); ++y)
          for (int x = 0; x < plain.width(); ++x)
            if (qGray(plain.pixel(x, y)) < 128) inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
        EXPECT_LE(origin, inkLeft) << "zoom " << zoom;
        EXPECT_GE(end, inkRight) << "zoom " << zoom;
        // Each line must sit within a quarter of the ink's width from the ink, so it marks this
        // glyph's metrics rather than some far position.
        EXPECT_LT(inkLeft - origin, (inkRight - inkLeft) / 4) << "the origin line belongs to the glyph, zoom " << zoom;
        EXPECT_LT(end - inkRight, (inkRight - inkLeft) / 4) << "the end line belongs to the glyph, zoom " << zoom;
        const QImage drawn = picture->Render(1);
        // Where the origin line crosses row 0, the drawn picture must differ from the plain one.
        EXPECT_NE(drawn.pixel(origin, 0), plain.pixel(origin, 0)) << "the origin line is drawn inverted";
      }
    }
    return int(QDialog::Rejected);
  };
  DoubleClick(w, aacute);
}

// The "Add Glyph" picker finds a glyph as its name, character or index is typed, and the
// preview follows; text that finds nothing is marked and leaves the glyph shown.
TEST_F(GlyphDialogsTest, AddGlyphPickerFindsByTyping) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf");
  const TFTfont& font = *w->FontData();
  const int aringacute = Named(font, "aringacute"), aring = Named(font, "aring");
  // The picker is built directly, starting at glyph 0, with the font window as parent.
  TCompAddGlyphForm form(font, 0, w);
  form.show();
  QApplication::processEvents();
  EXPECT_TRUE(form.FindField()->hasFocus()) << "typing finds at once";
  // Typing one letter at a time checks that the search follows each keystroke: once "aring" has
  // been typed it already shows aring.
  for (QChar c : QString("aringacute")) {
    QTest::keyClick(form.FindField(), c.toLatin1());
    if (form.FindField()->text() == "aring") {
      EXPECT_EQ(form.GlyphIndex(), aring);
    }
  }
  EXPECT_EQ(form.GlyphIndex(), aringacute);
  EXPECT_EQ(form.Preview()->GlyphNumber(), aringacute + 1);
  EXPECT_EQ(form.GlyphScrollBar()->value(), aringacute);
  EXPECT_EQ(form.GlyphNameLabel()->text(), "aringacute");
  EXPECT_EQ(form.findChild<QGroupBox*>("GlyphFrame")->title(), QString(" Glyph: %1 ").arg(aringacute));

  // Each typed text is paired with the index it must find: a single character with aring, and
  // digits with the index they spell.
  const std::vector<std::pair<QString, int>> typed = {{QString::fromUtf8("\xC3\xA5"), aring}, {"12", 12}};
  for (const auto& [text, index] : typed) {
    form.FindField()->clear();
    QTest::keyClicks(form.FindField(), text);
    EXPECT_EQ(form.GlyphIndex(), index) << text.toStdString();
    EXPECT_EQ(form.Preview()->GlyphNumber(), index + 1);
  }
  // Appended to "12", these letters make text that finds nothing: the glyph stays 12 and the field
  // gets a tooltip marking it.
  QTest::keyClicks(form.FindField(), "qqq");  // "12qqq" finds nothing
  EXPECT_EQ(form.GlyphIndex(), 12);
  EXPECT_FALSE(form.FindField()->toolTip().isEmpty());
  // Enter takes the glyph found, as OK does.
  form.FindField()->clear();
  QTest::keyClicks(form.FindField(), "aringacute");
  // Return in the find field accepts the dialog with the glyph found, as OK does.
  QTest::keyClick(form.FindField(), Qt::Key_Return);
  EXPECT_EQ(form.result(), int(QDialog::Accepted));
  EXPECT_EQ(form.GlyphIndex(), aringacute);
}

// The component picture draws the component's glyph under its matrix, centred in the
// picture; metric fields the user cannot change look read-only.
TEST_F(GlyphDialogsTest, ComponentPictureTurnsAndCentresAndReadOnlyFieldsLookIt) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf");
  TFTfont& font = *w->FontData();
  const int hyphen = Named(font, "hyphen");
  // The ink box of a picture: left, top, right, bottom margins and the ink's size.
  auto ink = [](const QImage& image) {
    // Rows and columns on the picture's border are skipped, since the frame is drawn there; the
    // result is the left, top, right and bottom margins and the ink's width and height.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 1; x < image.width() - 1; ++x)  // the frame is not ink
        if (qGray(image.pixel(x, y)) < 128 && y > 0 && y < image.height() - 1)
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    return std::array<int, 6>{left, top, image.width() - 1 - right, image.height() - 1 - bottom, right - left + 1,
                              bottom - top + 1};
  };
  TGlyphPreview picture;
  picture.resize(160, 160);
  TGlyphComponent c;
  c.GlyphIndex = uint16_t(hyphen);
  // The offset is set far out to show that the component's own picture ignores it and still
  // centres the glyph.
  c.DX = 900;  // the offset moves the component in the composite, not in its own picture
  picture.SetComponent(&font, c);
  const auto plain = ink(picture.Render(1));
  // SetTurn sets the component's matrix to the quarter turn; the picture then draws the hyphen
  // standing.
  cvl::SetTurn(c, TComponentTurn::Turn90);
  picture.SetComponent(&font, c);
  const auto turned = ink(picture.Render(1));
  for (const auto& box : {plain, turned}) {
    // Both pictures must be centred to within two pixels across and up and down.
    EXPECT_LE(std::abs(box[0] - box[2]), 2) << "centred across";
    EXPECT_LE(std::abs(box[1] - box[3]), 2) << "centred up and down";
  }
  EXPECT_GT(plain[4], 2 * plain[5]) << "a hyphen is wide";
  EXPECT_GT(turned[5], 2 * turned[4]) << "turned a quarter it stands";
  // Turned a quarter, the hyphen's height must match its unturned width to within two pixels.
  EXPECT_NEAR(turned[5], plain[4], 2);
  // A scale the picture could not hold is shrunk into it.
  c = TGlyphComponent();
  c.GlyphIndex = uint16_t(Named(font, "W"));
  // A scale just under 2 would overflow the picture; the picture shrinks it so margins of more
  // than four pixels remain on both sides.
  c.XScale = c.YScale = 1.999;
  picture.SetComponent(&font, c);
  const auto big = ink(picture.Render(1));
  EXPECT_GT(big[0], 4);
  EXPECT_GT(big[2], 4);

  // Aacute taking A's metrics: its fields show them and look read-only.
  const int aacute = Named(font, "Aacute");
  // Marking A's component to lend its metrics makes Aacute's side bearing and advance come from A,
  // so the dialog must show those fields read-only.
  font.Table<TFTglyf>()->Components(aacute + 1)[0].UseMyMetrics = true;
  TGlyphPropertiesForm::ExecHook = [&](TGlyphPropertiesForm& f) {
    for (QSpinBox* field : {f.LsbField(), f.AdvanceField()}) {
      EXPECT_TRUE(field->isReadOnly());
      EXPECT_EQ(field->buttonSymbols(), QAbstractSpinBox::NoButtons);
      // A read-only field takes the dialog's window colour as its base, so it looks different from
      // an editable one.
      EXPECT_EQ(field->palette().color(QPalette::Base), f.palette().color(QPalette::Window));
    }
    return int(QDialog::Rejected);
  };
  Properties(w, aacute);
}

// ---- glyph properties ---------------------------------------------------------------------------

TEST_F(GlyphDialogsTest, PropertiesRenameMetricsAndCodes) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf");
  TFTfont& font = *w->FontData();
  const int glyph = Named(font, "Q");
  // Group undo is off so the whole dialog ends as its own undo step with the name checked below.
  font.UndoEngine->SetAllowGroupUndo(false);
  const TBytes original = Image(w);
  TGlyphPropertiesForm::ExecHook = [&](TGlyphPropertiesForm& f) {
    EXPECT_EQ(f.windowTitle(), "Properties [Q]");
    EXPECT_TRUE(f.TypeLabel()->text().startsWith("Simple glyph"));
    EXPECT_EQ(f.CountLabel()->text(), "Number of contours : 2");
    EXPECT_FALSE(f.AdvanceField()->isReadOnly());
    f.NameField()->setEditText("Q.test");
    // StoreName returns whether the name was accepted into the dialog's draft.
    EXPECT_TRUE(f.StoreName());
    f.AdvanceField()->setValue(1500);
    f.Pages()->setCurrentIndex(1);
    QListWidget* tables = f.SubtableList();
    // Rows 3 and 4 of the subtable list are DejaVu Sans's Microsoft Unicode (format 4) and
    // Microsoft 10 (format 12) subtables.
    EXPECT_EQ(tables->item(3)->text(), "Microsoft Unicode");
    EXPECT_EQ(tables->item(4)->text(), "Microsoft 10");
    tables->setCurrentRow(3);
    // Codes are listed in decimal here: 81 is Q's code 0x51.
    EXPECT_EQ(f.CodeList()->item(0)->text(), "81");
    f.CodeField()->SetValue(0xE123);
    f.AddButton()->click();
    // 0x42 belongs to B: the question, answered No, changes nothing.
    prompter.Answers = {TMsgAnswer::No};
    f.CodeField()->SetValue(0x42);
    f.AddButton()->click();
    EXPECT_EQ(prompter.Messages.back().Text, "Already exists, remove old one ?");
    // The old code goes: Q is no longer typed by U+0051 in this subtable.
    f.CodeList()->setCurrentRow(0);
    EXPECT_EQ(f.CodeList()->currentItem()->text(), "81");
    f.DeleteButton()->click();
    // Deleting a code puts it back into the code field.
    EXPECT_EQ(f.CodeField()->Value(), 81u);
    // 129504 (U+1F9E0) is typed whole; the format 4 subtable refuses it by name and maps
    // nothing (in particular not U+3296, the first five digits).
    const TBytes beforeRefusal = f.Font().Table<TFTcmap>()->Serialize();
    f.CodeField()->clear();
    QTest::keyClicks(f.CodeField(), "129504");
    // The field keeps all six digits, so the full value is refused rather than a shortened one.
    EXPECT_EQ(f.CodeField()->text(), "129504");
    f.AddButton()->click();
    EXPECT_EQ(prompter.Messages.back().Kind, TMsgKind::Error);
    EXPECT_EQ(prompter.Messages.back().Text,
              "The format 4 subtable Microsoft Unicode holds the codes 0 to 65535 (0xFFFF); 129504 (0x1F9E0) "
              "cannot be mapped there.");
    EXPECT_EQ(f.Font().Table<TFTcmap>()->Serialize(), beforeRefusal);
    // The format 12 subtable takes it.
    tables->setCurrentRow(4);
    f.CodeField()->clear();
    QTest::keyClicks(f.CodeField(), "129504");
    f.AddButton()->click();
    EXPECT_FALSE(f.CodeList()->findItems("129504", Qt::MatchExactly).isEmpty());
    f.CodeField()->SetValue(0x10FFFD);
    f.AddButton()->click();
    // Adding the same code to the same glyph twice is reported, not mapped again.
    f.CodeField()->SetValue(0x10FFFD);
    f.AddButton()->click();
    EXPECT_EQ(prompter.Messages.back().Text, "Is already mapped to this glyph.");
    Screenshot(f, "properties-dejavu");
    return int(QDialog::Accepted);
  };
  // OK sends all the dialog's changes to the font as one undo step named "Glyph properties".
  Properties(w, glyph);
  EXPECT_TRUE(w->isWindowModified());
  EXPECT_EQ(font.UndoEngine->UndoName(), "Glyph properties");
  const TBytes edited = Image(w);
  w->UndoStep();
  EXPECT_EQ(Image(w), original);
  w->RedoStep();
  EXPECT_EQ(Image(w), edited);

  ASSERT_TRUE(w->SaveFont());
  const std::string facts = FontTools(w->FileName(), R"(
order = font.getGlyphOrder()
print(order[)" + std::to_string(glyph) + R"(])
print(font['hmtx']['Q.test'][0])
u = font['cmap'].getcmap(3, 1).cmap
f12 = font['cmap'].getcmap(3, 10).cmap
print(u.get(0xE123), u.get(0x51), u.get(0x42), f12.get(0x10FFFD))
print(u.get(0x3296) != 'Q.test', f12.get(0x1F9E0))
)");
  EXPECT_EQ(facts, "Q.test\n1500\nQ.test None B Q.test\nTrue Q.test");
}

TEST_F(GlyphDialogsTest, PropertiesCancelKeepsNothingAndBorrowedMetricsAreReadOnly) {
  OPEN_OR_FAIL(w, "FreeSerif.ttf");
  TFTfont& font = *w->FontData();
  const int aacute = Named(font, "Aacute");
  // Component 1 of Aacute is marked to lend its metrics, so both metric fields must be read-only
  // and the note explaining it must show.
  font.Table<TFTglyf>()->Components(aacute + 1)[1].UseMyMetrics = true;
  const TBytes original = Image(w);
  TGlyphPropertiesForm::ExecHook = [&](TGlyphPropertiesForm& f) {
    EXPECT_TRUE(f.AdvanceField()->isReadOnly());
    EXPECT_TRUE(f.LsbField()->isReadOnly());
    EXPECT_FALSE(f.MetricsNote()->text().isEmpty());
    f.NameField()->setEditText("Renamed");
    // f.Font() is the dialog's draft; the name reaches it, but the window's font still has the old
    // name.
    f.StoreName();  // leaving the field stores the name in the dialog's draft ...
    TNameFormat2 rec;
    f.Font().Table<TFTpost>()->GetGlyphName(aacute + 1, rec);
    EXPECT_EQ(rec.Name, "Renamed");
    font.Table<TFTpost>()->GetGlyphName(aacute + 1, rec);
    EXPECT_EQ(rec.Name, "Aacute") << "nothing reaches the font before OK";
    f.NameField()->setEditText("A");
    // A name another glyph already has is refused, and the field goes back to the last accepted
    // name.
    EXPECT_FALSE(f.StoreName()) << "a name another glyph has is refused";
    EXPECT_EQ(f.NameField()->currentText(), "Renamed");
    return int(QDialog::Rejected);  // ... and Cancel leaves it there
  };
  Properties(w, aacute);
  TNameFormat2 rec;
  font.Table<TFTpost>()->GetGlyphName(aacute + 1, rec);
  // After Cancel the window's font keeps its old name and bytes and is not marked modified.
  EXPECT_EQ(rec.Name, "Aacute");
  EXPECT_EQ(Image(w), original);
  EXPECT_FALSE(w->isWindowModified());
}

// ---- mapping and platform dialogs ------------------------------------------------------------

TEST_F(GlyphDialogsTest, MappingDialogMovesCodesAndReachesBeyondFFFF) {
  OPEN_OR_FAIL(w, "DejaVuSans.ttf");
  TFTfont& font = *w->FontData();
  const int b = Named(font, "B");
  const TBytes original = Image(w);
  // The General menu's cmap item must be enabled with a font window open; triggering it opens the
  // mapping dialog, caught by the hook.
  ASSERT_TRUE(main->GeneralCmapItem->isEnabled());
  bool shown = false;
  TMappingDlg::ExecHook = [&](TMappingDlg& d) {
    shown = true;
    // The dialog starts on glyph 0.
    EXPECT_EQ(d.GlyphIndex(), 0);
    d.SubtableList()->setCurrentRow(3);  // Microsoft Unicode
    d.SetGlyphIndex(b);
    EXPECT_TRUE(d.GlyphGroup()->title().contains("B"));
    // The non-hexadecimal letter is not taken into the value, so "4g" reads as 0x40.
    QTest::keyClicks(d.CodeField(), "4g");
    EXPECT_EQ(d.CodeValue(), 0x40u);
    d.CodeField()->clear();
    QTest::keyClicks(d.CodeField(), "41");
    // Yes moves 0x41 from A to B in the format 4 subtable, so B now lists 41 and its own 42.
    prompter.Answers = {TMsgAnswer::Yes};
    d.AddClick();
    EXPECT_EQ(prompter.Messages.back().Text, "Already exists, remove old one ?");
    EXPECT_EQ(d.MappingList()->count(), 2);  // 41 and 42
    // Switched to decimal, the same first code reads 65, then back to hexadecimal.
    d.SetHexadecimal(false);
    EXPECT_EQ(d.MappingList()->item(0)->text(), "65");
    d.SetHexadecimal(true);
    // A code beyond the format 4 subtable is refused, not cut to FFFF.
    const size_t said = prompter.Messages.size();
    d.CodeField()->clear();
    QTest::keyClicks(d.CodeField(), "1f9e0");
    d.AddClick();
    EXPECT_EQ(prompter.Messages.size(), said + 1);
    EXPECT_TRUE(!prompter.Messages.empty() &&
                QString::fromStdString(prompter.Messages.back().Text).startsWith("The format 4 subtable"));
    EXPECT_EQ(d.MappingList()->count(), 2);
    d.SubtableList()->setCurrentRow(4);  // Microsoft 10, format 12
    d.CodeField()->clear();
    QTest::keyClicks(d.CodeField(), "10fffd");
    EXPECT_EQ(d.CodeValue(), 0x10FFFDu);
    d.AddClick();
    // The added code shows last in the list, in lowercase hexadecimal.
    EXPECT_EQ(d.MappingList()->item(d.MappingList()->count() - 1)->text(), "10fffd");
    return int(QDialog::Accepted);
  };
  main->GeneralCmapItem->trigger();
  ASSERT_TRUE(shown);
  // OK is one undo step named "Edit mapping"; undo and redo give back the two file images.
  EXPECT_EQ(font.UndoEngine->UndoName(), "Edit mapping");
  const TBytes edited = Image(w);
  w->UndoStep();
  EXPECT_EQ(Image(w), original);
  w->RedoStep();
  EXPECT_EQ(Image(w), edited);

  // Cancel restores.
  TMappingDlg::ExecHook = [&](TMappingDlg& d) {
    d.SubtableList()->setCurrentRow(3);
    d.SetGlyphIndex(b);
    // Deleting B's first code and cancelling must leave the file exactly as after the edit.
    d.MappingList()->setCurrentRow(0);
    d.DeleteClick();
    return int(QDialog::Rejected);
  };
  main->GeneralCmapItem->trigger();
  EXPECT_EQ(Image(w), edited);

  ASSERT_TRUE(w->SaveFont());
  EXPECT_EQ(FontTools(w->FileName(), R"(
c = font['cmap']
print(c.getcmap(3, 1).cmap[0x41], c.getcmap(3, 10).cmap[0x10FFFD], c.getcmap(3, 10).cmap.get(0x41))
)"),
            "B B A");
}

TEST_F(GlyphDialogsTest, PlatformDialogAddsAndDeletesPairsWithTheirNames) {
  OPEN_OR_FAIL(w, "gulim.ttf");
  TFTfont& font = *w->FontData();
  font.UndoEngine->SetAllowGroupUndo(false);
  const TBytes original = Image(w);
  // The pair list offers Microsoft 10 and not Microsoft Symbol; when Microsoft 10 is missing the
  // picker is cancelled and the count check below fails.
  TAddPlatformForm::ExecHook = [&](TAddPlatformForm& f) {
    const auto found = f.PairList()->findItems("Microsoft 10", Qt::MatchExactly);
    EXPECT_EQ(f.PairList()->findItems("Microsoft Symbol", Qt::MatchExactly).size(), 0);
    if (found.isEmpty()) return int(QDialog::Rejected);
    f.PairList()->setCurrentItem(found.front());
    return int(QDialog::Accepted);
  };
  TPlatformDlg::ExecHook = [&](TPlatformDlg& d) {
    // Gulim starts with two platform pairs; adding Microsoft 10 makes three.
    EXPECT_EQ(d.PlatformList()->count(), 2);
    d.AddClick();
    EXPECT_EQ(d.PlatformList()->count(), 3);
    d.PlatformList()->setCurrentRow(0);
    EXPECT_EQ(d.PlatformList()->currentItem()->text(), "Macintosh");
    // On the Macintosh row the Change button is disabled; the deletion asks first and is answered
    // Yes.
    EXPECT_FALSE(d.ChangeButton()->isEnabled());
    prompter.Answers = {TMsgAnswer::Yes};
    d.DeleteClick();
    EXPECT_EQ(prompter.Messages.back().Text, "Delete Platform-specific coding?");
    EXPECT_EQ(d.PlatformList()->count(), 2);
    Screenshot(d, "platform-gulim");
    return int(QDialog::Accepted);
  };
  main->GeneralPlatformItem->trigger();
  EXPECT_EQ(font.UndoEngine->UndoName(), "Edit platforms");
  EXPECT_TRUE(w->isWindowModified());
  const TBytes edited = Image(w);
  w->UndoStep();
  EXPECT_EQ(Image(w), original);
  w->RedoStep();
  EXPECT_EQ(Image(w), edited);

  // Cancel restores what the dialog changed.
  TPlatformDlg::ExecHook = [&](TPlatformDlg& d) {
    // The argument false deletes without the question; both remaining pairs go before Cancel.
    d.DeleteClick(false);
    d.DeleteClick(false);
    EXPECT_EQ(d.PlatformList()->count(), 0);
    return int(QDialog::Rejected);
  };
  main->GeneralPlatformItem->trigger();
  EXPECT_EQ(Image(w), edited);

  ASSERT_TRUE(w->SaveFont());
  EXPECT_EQ(FontTools(w->FileName(), R"(
print(sorted((t.platformID, t.platEncID, t.format) for t in font['cmap'].tables))
print(sorted({(n.platformID, n.platEncID) for n in font['name'].names}))
print(len([n for n in font['name'].names if (n.platformID, n.platEncID, n.langID, n.nameID) == (3, 10, 1033, 2)]))
)"),
            "[(3, 1, 4), (3, 10, 12)]\n[(3, 1), (3, 10)]\n1");
}

}  // namespace

namespace {

// Pictures of the four dialogs on a Latin and a CJK font, written to CVL_SCREENSHOT_DIR (run
// once with QT_SCALE_FACTOR=1 and once with 2 to look at them); skipped without the folder.
TEST_F(GlyphDialogsTest, DialogPictures) {
  if (!std::getenv("CVL_SCREENSHOT_DIR")) GTEST_SKIP() << "set CVL_SCREENSHOT_DIR to write the pictures";
  // The scale factor read from the environment, defaulting to 1, goes into every picture's file
  // name.
  const QString scale = QString::fromLocal8Bit(qgetenv("QT_SCALE_FACTOR")).isEmpty()
                            ? "1"
                            : QString::fromLocal8Bit(qgetenv("QT_SCALE_FACTOR"));
  // Each font missing on the machine is skipped rather than failed.
  for (const std::string file : {"DejaVuSans.ttf", "DroidSansFallbackFull.ttf"}) {
    TMDIChild* w = OpenFont(file);
    if (!w) continue;
    TFTfont& font = *w->FontData();
    const QString tag = QString::fromStdString(file).section('.', 0, 0) + "-x" + scale;
    TFTglyf& glyf = *font.Table<TFTglyf>();
    // This is a one-based number; when the font has no Aacute, the loop takes the first composite
    // with at least two components.
    int composite = GlyphNamed(*font.Table<TFTpost>(), "Aacute");
    for (int n = 1; composite <= 0 && n <= glyf.Count(); ++n)
      if (glyf.GlyphKind(n) == TGlyphKind::Composite && glyf.ComponentCount(n) >= 2) composite = n;
    // The glyph of the first code beyond U+FFFF, when the font maps one.
    int wide = composite - 1, wideRow = 0;
    const TFTcmap& cmap = *font.Table<TFTcmap>();
    for (int s = 1; s <= cmap.SubtableCount() && !wideRow; ++s)
      for (const TCmapMapping& m : cmap.Subtable(s).Mappings)
        if (m.Code > 0xFFFF) {
          wide = m.Glyph, wideRow = s - 1;
          break;
        }
    {
      // The composite editor takes the one-based number, while the picker below takes the
      // zero-based index.
      TGlyphEditCompositeForm f(font, composite, 101);
      // The last component is selected in the model and on the scroll bar, which count from one.
      f.Model().Select(f.Model().Count());
      f.ComponentScrollBar()->setValue(f.Model().Count());
      Screenshot(f, "composite-" + tag);
      TCompAddGlyphForm add(font, composite - 1);
      Screenshot(add, "compadd-" + tag);
    }
    {
      TGlyphPropertiesForm f(font, wide);
      Screenshot(f, "properties-" + tag);
      f.Pages()->setCurrentIndex(1);
      // The mapping page is opened on the subtable found above, so the picture shows the code
      // beyond FFFF when the font has one.
      f.SubtableList()->setCurrentRow(wideRow);
      Screenshot(f, "properties-mapping-" + tag);
    }
    {
      TMappingDlg d(font, wide);
      d.SubtableList()->setCurrentRow(wideRow);
      Screenshot(d, "mapping-" + tag);
    }
    {
      TPlatformDlg d(font);
      Screenshot(d, "platform-" + tag);
    }
    // Each sub-window is closed and the events run before the main window is reset at the end of
    // each font's pass.
    for (QMdiSubWindow* sub : main->SubWindows()) sub->close();
    QApplication::processEvents();
    main.reset();
  }
}

}  // namespace
