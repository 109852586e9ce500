// Every edit reaches the font window's document: the window's title shows the modified mark
// ([*]) after each table dialog's OK with an edit, and not after Cancel, whatever the dialog
// changed in the meantime; the cells are drawn again after an edit.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "appfixture.h"
#include "base/cvlsettings.h"
#include "dialogs/fontheaderfrm.h"
#include "dialogs/fontmetricsfrm.h"
#include "dialogs/gaspfrm.h"
#include "dialogs/kerningfrm.h"
#include "dialogs/naming.h"
#include "dialogs/postfrm.h"
#include "dialogs/smalldialogs.h"
#include "editors/glypheditcomposite.h"
#include "editors/glyphproperties.h"
#include "font/font.h"
#include "font/rules/mapping.h"
#include "font/tables/post.h"
#include "shell/cvlchildwin.h"
#include "shell/cvlmain.h"
#include "shell/fontdocument.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

using cvltest::OnNextModal;

void Click(QDialog* d, QDialogButtonBox::StandardButton which) {
  auto* box = d->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(box, nullptr);
  box->button(which)->click();
  if (d->isVisible()) d->reject();  // a refused OK keeps the dialog open: the case fails below
}

struct TDialogCase {
  const char* Action;
  std::function<void(QDialog*)> Edit;  // changes something in the dialog, leaves it open
};

std::vector<TDialogCase> DialogCases() {
  return {
      {"GeneralHeaderItem",
       [](QDialog* d) { qobject_cast<TFontHeaderForm*>(d)->LineGapField()->setValue(99); }},
      {"GeneralMetricsItem",
       [](QDialog* d) {
         QSpinBox* field = qobject_cast<TFontMetricsForm*>(d)->findChild<QSpinBox*>("AvgCharWidthField");
         field->setValue(field->value() + 1);
       }},
      {"GeneralNameItem",
       [](QDialog* d) {
         auto* n = qobject_cast<TNamingDlg*>(d);
         n->AddLanguage(0x0407);
         n->NameCheck(7)->click();
       }},
      {"GeneralPostItem",
       [](QDialog* d) {
         auto* p = qobject_cast<TPostForm*>(d);
         p->NameBox()->setEditText("glyph.zero");
         p->StoreName();
       }},
      {"GeneralKerningItem",
       [](QDialog* d) {
         auto* k = qobject_cast<TKerningForm*>(d);
         k->AddPair({3, 4, 55});
       }},
      {"GeneralGrayscaleItem",
       [](QDialog* d) {
         auto* g = qobject_cast<TGaspForm*>(d);
         g->InsertRange({9, 1});
         g->SelectRow(0);
         g->GridfitBox()->click();
       }},
      {"FontMonospacedItem",
       [](QDialog* d) {
         auto* m = qobject_cast<TMonospacedForm*>(d);
         m->AdvanceWidthBox()->setChecked(true);
         m->AdvanceWidthField()->setValue(1000);
       }},
  };
}

class DocumentTitleTest : public cvltest::TAppFixture {
protected:
  void SetUp() override {
    TAppFixture::SetUp();
    CVLSettings().BackupOriginal = false;
    CVLSettings().CreateBackup = false;
  }
};

}  // namespace

TEST_F(DocumentTitleTest, TitleMarkFollowsEachDialogsOkAndNotItsCancel) {
  TMDIChild* w = OpenFont("DejaVuSans.ttf");
  if (!w) GTEST_FAIL() << "DejaVuSans.ttf missing: install the package fonts-dejavu-core";
  int redraws = 0;
  QObject::connect(w, &TMDIChild::Redrawn, [&] { ++redraws; });
  for (const TDialogCase& c : DialogCases()) {
    SCOPED_TRACE(c.Action);
    QAction* action = main->Action(c.Action);
    ASSERT_NE(action, nullptr);
    ASSERT_FALSE(w->isWindowModified());
    const size_t steps = w->FontData()->UndoEngine->UndoList().size();

    // Cancel after an edit: nothing reached the font.
    bool shown = false;
    OnNextModal([&](QDialog* d) {
      shown = true;
      c.Edit(d);
      Click(d, QDialogButtonBox::Cancel);
    });
    action->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(w->isWindowModified());
    EXPECT_FALSE(w->IsFontModified());
    EXPECT_EQ(w->FontData()->UndoEngine->UndoList().size(), steps);

    // OK after the same edit: one step, the mark in the title, the cells drawn again.
    shown = false;
    redraws = 0;
    OnNextModal([&](QDialog* d) {
      shown = true;
      c.Edit(d);
      Click(d, QDialogButtonBox::Ok);
    });
    action->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_TRUE(w->parentWidget()->isWindowModified()) << "the frame shows the mark";
    EXPECT_EQ(w->FontData()->UndoEngine->UndoList().size(), steps + 1);
    EXPECT_GT(redraws, 0);

    // A save clears the mark again for the next case.
    ASSERT_TRUE(w->SaveFont());
    EXPECT_FALSE(w->isWindowModified());
  }
}

// The glyph properties dialog and the composite editor work on a draft: Cancel after edits
// leaves the font, its undo list and the title as they were; OK applies one step and marks
// the title; the document tells the font window which glyph changed.
TEST_F(DocumentTitleTest, GlyphDialogsMarkTheTitleOnOkAndNotOnCancel) {
  TMDIChild* w = OpenFont("FreeSerif.ttf");
  if (!w) GTEST_FAIL() << "FreeSerif.ttf missing: install the package fonts-freefont-ttf";
  TFTfont& font = *w->FontData();
  const int q = GlyphNamed(*font.Table<TFTpost>(), "Q") - 1;
  const int aacute = GlyphNamed(*font.Table<TFTpost>(), "Aacute") - 1;
  QList<int> changedGlyphs;
  QObject::connect(w->Document(), &TFontDocument::GlyphsChanged,
                   [&](const QList<int>& glyphs) { changedGlyphs += glyphs; });

  struct TGlyphCase {
    const char* Name;
    int Glyph;
    std::function<void(bool ok)> Arm;  // sets the dialog's hook: edit, then OK or Cancel
    std::function<bool()> Run;
  };
  const std::vector<TGlyphCase> cases = {
      {"properties", q,
       [](bool ok) {
         TGlyphPropertiesForm::ExecHook = [ok](TGlyphPropertiesForm& f) {
           f.NameField()->setEditText("Q.alt");
           EXPECT_TRUE(f.StoreName());
           f.AdvanceField()->setValue(f.AdvanceField()->value() + 7);
           return int(ok ? QDialog::Accepted : QDialog::Rejected);
         };
       },
       [&] { return ShowGlyphPropertiesDialog(*w, q); }},
      {"composite editor", aacute,
       [](bool ok) {
         TGlyphEditCompositeForm::ExecHook = [ok](TGlyphEditCompositeForm& f) {
           f.XOffsetField()->setValue(f.XOffsetField()->value() + 40);
           f.UseMetricsBox()->click();
           f.MoveDownButton()->click();
           return int(ok ? QDialog::Accepted : QDialog::Rejected);
         };
       },
       [&] { return EditCompositeGlyph(*w, aacute); }},
  };
  for (const TGlyphCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_FALSE(w->isWindowModified());
    const TBytes image = font.BuildFileImage();
    const size_t steps = font.UndoEngine->UndoList().size();

    c.Arm(false);
    changedGlyphs.clear();
    EXPECT_FALSE(c.Run());
    EXPECT_EQ(font.BuildFileImage(), image) << "Cancel changes nothing";
    EXPECT_FALSE(w->isWindowModified());
    EXPECT_EQ(font.UndoEngine->UndoList().size(), steps);
    EXPECT_TRUE(changedGlyphs.isEmpty());

    c.Arm(true);
    EXPECT_TRUE(c.Run());
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_EQ(font.UndoEngine->UndoList().size(), steps + 1);
    EXPECT_TRUE(changedGlyphs.contains(c.Glyph));
    const TBytes edited = font.BuildFileImage();
    EXPECT_NE(edited, image);
    // One step takes it all back, and brings it all again.
    ASSERT_TRUE(w->Document()->Undo());
    EXPECT_EQ(font.BuildFileImage(), image);
    ASSERT_TRUE(w->Document()->Redo());
    EXPECT_EQ(font.BuildFileImage(), edited);

    ASSERT_TRUE(w->SaveFont());
    EXPECT_FALSE(w->isWindowModified());
  }
}
