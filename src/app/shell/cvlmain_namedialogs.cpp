// The main window's commands for the naming, PostScript names, kerning and grayscale
// dialogs. Each opens its dialog on the font of the active window; Cancel puts the font's
// tables back, OK files the dialog's changes as one step of the font's undo list.
#include <QMenu>

#include "dialogs/gaspfrm.h"
#include "dialogs/kerningfrm.h"
#include "dialogs/naming.h"
#include "dialogs/postfrm.h"
#include "dialogs/tabledialogrun.h"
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
  TFTfont& font = *w->FontData();
  const TTableSnapshot before = TTableSnapshot::Of<TFTname>(font);
  TNamingDlg dialog(font, this);
  RunTableDialog(dialog, *w->Document(), before, tr("Edit Names").toStdString());
  UpdateMenuItems();
}

void TCVLMainForm::GeneralPostItemClick() {
  TMDIChild* w = FontWindowWithFont(FontWindowOf(ActiveChild()));
  if (!w || w->FontData()->GlyphCount() == 0) return;
  TFTfont& font = *w->FontData();
  const TTableSnapshot before = TTableSnapshot::Of<TFTpost>(font);
  TPostForm dialog(font, 0, this);
  if (RunTableDialog(dialog, *w->Document(), before, tr("Edit PostScript Names").toStdString())) w->Redraw();
  UpdateMenuItems();
}

void TCVLMainForm::GeneralKerningItemClick() {
  TMDIChild* w = FontWindowWithFont(FontWindowOf(ActiveChild()));
  if (!w || w->FontData()->GlyphCount() == 0) return;
  TFTfont& font = *w->FontData();
  const TTableSnapshot before = TTableSnapshot::Of<TFTkern>(font);
  TKerningForm dialog(font, this);
  RunTableDialog(dialog, *w->Document(), before, tr("Edit Kerning").toStdString());
  UpdateMenuItems();
}

void TCVLMainForm::GeneralGrayscaleItemClick() {
  TMDIChild* w = FontWindowWithFont(FontWindowOf(ActiveChild()));
  if (!w) return;
  TFTfont& font = *w->FontData();
  const TTableSnapshot before = TTableSnapshot::Of<TFTGasp>(font);
  TGaspForm dialog(font, this);
  RunTableDialog(dialog, *w->Document(), before, tr("Edit Grayscale").toStdString());
  UpdateMenuItems();
}

void TCVLMainForm::GeneralMenuAboutToShow() {
  TMDIChild* w = FontWindowWithFont(FontWindowOf(ActiveChild()));
  const bool glyphs = w && w->FontData()->GlyphCount() > 0;
  GeneralPostItem->setEnabled(glyphs);
  GeneralKerningItem->setEnabled(glyphs);
}

}  // namespace cvl
