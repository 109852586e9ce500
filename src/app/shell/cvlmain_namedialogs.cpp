// The main window's commands for the naming, PostScript names, kerning and grayscale
// dialogs. Each runs its dialog through the active window's document: the dialog edits a
// draft, Cancel leaves the font as it was, OK applies the dialog's tables as one step of the
// font's undo list.
#include <QMenu>

#include "dialogs/gaspfrm.h"
#include "dialogs/kerningfrm.h"
#include "dialogs/naming.h"
#include "dialogs/postfrm.h"
#include "font/font.h"
#include "font/tables/gasp.h"
#include "font/tables/kern.h"
#include "font/tables/name.h"
#include "font/tables/post.h"
#include "font/tablesnapshot.h"
#include "shell/cvlchildwin.h"
#include "shell/cvlmain.h"
#include "shell/fontdocument.h"

namespace cvl {

namespace {

// The font window of the active window when it has a font.
TMDIChild* FontWindowWithFont(TMDIChild* w) { return w && w->FontData() && w->Document() ? w : nullptr; }

}  // namespace

void TCVLMainForm::GeneralNameItemClick() {
  TMDIChild* w = FontWindowWithFont(FontWindowOf(ActiveChild()));
  if (!w) return;
  w->Document()->EditTables(TTableSnapshot::Of<TFTname>(*w->FontData()), tr("Edit Names").toStdString(),
                            [this](TFTfont& draft) { return TNamingDlg(draft, this).exec() == QDialog::Accepted; });
  UpdateMenuItems();
}

void TCVLMainForm::GeneralPostItemClick() {
  TMDIChild* w = FontWindowWithFont(FontWindowOf(ActiveChild()));
  if (!w || w->FontData()->GlyphCount() == 0) return;
  w->Document()->EditTables(TTableSnapshot::Of<TFTpost>(*w->FontData()), tr("Edit PostScript Names").toStdString(),
                            [this](TFTfont& draft) { return TPostForm(draft, 0, this).exec() == QDialog::Accepted; });
  UpdateMenuItems();
}

void TCVLMainForm::GeneralKerningItemClick() {
  TMDIChild* w = FontWindowWithFont(FontWindowOf(ActiveChild()));
  if (!w || w->FontData()->GlyphCount() == 0) return;
  // The dialog edits the kern table and the kern feature of GPOS: one undo step for both.
  w->Document()->EditTables(TTableSnapshot::OfTags(*w->FontData(), {"kern", "GPOS"}), tr("Edit Kerning").toStdString(),
                            [this](TFTfont& draft) { return TKerningForm(draft, this).exec() == QDialog::Accepted; });
  UpdateMenuItems();
}

void TCVLMainForm::GeneralGrayscaleItemClick() {
  TMDIChild* w = FontWindowWithFont(FontWindowOf(ActiveChild()));
  if (!w) return;
  w->Document()->EditTables(TTableSnapshot::Of<TFTGasp>(*w->FontData()), tr("Edit Grayscale").toStdString(),
                            [this](TFTfont& draft) { return TGaspForm(draft, this).exec() == QDialog::Accepted; });
  UpdateMenuItems();
}

void TCVLMainForm::GeneralMenuAboutToShow() {
  TMDIChild* w = FontWindowWithFont(FontWindowOf(ActiveChild()));
  const bool glyphs = w && w->FontData()->GlyphCount() > 0;
  GeneralPostItem->setEnabled(glyphs);
  GeneralKerningItem->setEnabled(glyphs);
}

}  // namespace cvl
