// Font > Autohint... in the editor: the dialog remembers its options, the result is one undo
// step of the font window, the grid flags glyphs edited since the font was hinted, and a save
// that leaves such glyphs offers autohint in the status bar.
#include <QCheckBox>
#include <QSpinBox>
#include <QStatusBar>

#include "appfixture.h"
#include "dialogs/autohintform.h"
#include "font/autohint.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "shell/cvlchildwin.h"
#include "shell/cvlmain.h"
#include "shell/fontdocument.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

class AutohintWindowTest : public cvltest::TAppFixture {};

// The colour of the flag's place in a glyph's cell, as the grid shows it now.
QRgb FlagPixel(TMDIChild& w, int index) {
  const QRect cell = w.CellRect(index);
  const int ratio = qRound(w.Picture().devicePixelRatio());
  return w.Picture().pixel((cell.right() - 5) * ratio, (cell.bottom() - 5) * ratio) | 0xFF000000u;
}

TEST_F(AutohintWindowTest, AutohintIsOneUndoStepAndTheGridFlagsEditedGlyphs) {
  TMDIChild* w = OpenFont("Vera.ttf");
  if (!w) GTEST_FAIL() << "needs ttf-bitstream-vera";
  TCVLMainForm& m = MainWindow();
  TFTfont& font = *w->FontData();
  const int edited = 68;  // "a": an outline edit drops its instructions
  ASSERT_TRUE(font.Table<TFTglyf>()->ClearInstructions(edited + 1));
  w->Document()->GlyphsEdited({edited});
  w->Redraw();
  EXPECT_EQ(FlagPixel(*w, edited), TMDIChild::UnhintedMarkColor());
  EXPECT_NE(FlagPixel(*w, edited + 1), TMDIChild::UnhintedMarkColor());
  // The flag is a view option.
  m.ViewFlagUnhintedItemClick(false);
  EXPECT_NE(FlagPixel(*w, edited), TMDIChild::UnhintedMarkColor());
  EXPECT_FALSE(ReadFlagUnhintedGlyphs(store));
  m.ViewFlagUnhintedItemClick(true);
  EXPECT_EQ(FlagPixel(*w, edited), TMDIChild::UnhintedMarkColor());

  const TBytes before = font.BuildFileImage();
  m.RunAutohintDialog = [](TAutohintForm& form) {
    form.RangeMaxField()->setValue(40);
    form.CompositesBox()->setChecked(true);
    return true;
  };
  m.FontAutohintItemClick();
  EXPECT_TRUE(prompter.Messages.empty()) << prompter.Messages.front().Text;
  EXPECT_TRUE(w->Document()->IsModified());
  EXPECT_TRUE(GlyphsWithoutHints(font).empty());
  EXPECT_EQ(font.GlyphCount(), 269);  // the hinter's glyph for composites
  w->Redraw();
  EXPECT_NE(FlagPixel(*w, edited), TMDIChild::UnhintedMarkColor());
  EXPECT_TRUE(m.statusBar()->currentMessage().contains("hinted by ttfautohint")) << m.statusBar()->currentMessage().toStdString();
  EXPECT_EQ(font.UndoEngine->UndoName(), "Autohint");

  // The dialog opens with what was chosen last; Cancel changes nothing.
  const auto remembered = ReadAutohintOptions(store);
  EXPECT_EQ(remembered.HintingRangeMax, 40);
  EXPECT_TRUE(remembered.HintComposites);
  const TBytes hinted = font.BuildFileImage();
  m.RunAutohintDialog = [](TAutohintForm& form) {
    EXPECT_EQ(form.RangeMaxField()->value(), 40);
    EXPECT_TRUE(form.CompositesBox()->isChecked());
    return false;
  };
  m.FontAutohintItemClick();
  EXPECT_EQ(font.BuildFileImage(), hinted);

  // One undo gives the font as it was, the edited glyph flagged again; a save of it offers
  // autohint in the status bar.
  ASSERT_TRUE(w->Document()->Undo());
  EXPECT_EQ(font.BuildFileImage(), before);
  w->Redraw();
  EXPECT_EQ(FlagPixel(*w, edited), TMDIChild::UnhintedMarkColor());
  ASSERT_TRUE(w->SaveFont());
  EXPECT_TRUE(m.statusBar()->currentMessage().contains("Font > Autohint...")) << m.statusBar()->currentMessage().toStdString();
}

}  // namespace
