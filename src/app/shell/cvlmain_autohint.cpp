// The main window's autohint commands: Font > Autohint... runs the hinter on the active font
// with a progress dialog that can stop it; View > Flag Unhinted Glyphs marks the cells of
// glyphs edited since the font was last hinted.
#include <algorithm>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QProgressDialog>
#include <QStatusBar>

#include "base/prompter.h"
#include "dialogs/autohintform.h"
#include "font/autohint.h"
#include "font/font.h"
#include "shell/cvlmain.h"
#include "shell/fontdocument.h"

namespace cvl {

void TCVLMainForm::FontAutohintItemClick() {
  TMDIChild* w = FontWindowOf(ActiveChild());
  if (!w || !w->FontLoaded() || !w->FontData() || !w->Document()) return;
  // The hinter rewrites every glyph's instructions (and may add a glyph): open editors of
  // the font are closed first, as for the other font-wide operations.
  if (!ConfirmCloseGlyphEditors(*w)) return;

  TAutohintForm form(ReadAutohintOptions(FStore), this);
  const bool chosen = RunAutohintDialog ? RunAutohintDialog(form) : form.exec() == QDialog::Accepted;
  if (!chosen) return;
  const TAutohintOptions options = form.Options();
  WriteAutohintOptions(FStore, options);

  QProgressDialog progress(tr("Autohinting %1...").arg(w->windowTitle()), tr("Cancel"), 0,
                           std::max(1, int(w->FontData()->GlyphCount())), this);
  progress.setObjectName("AutohintProgress");
  progress.setWindowTitle(tr("Autohint"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);
  std::optional<TAutohintError> error;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  {
    struct TRestore {
      ~TRestore() { QApplication::restoreOverrideCursor(); }
    } restoreCursor;
    error = w->Document()->Autohint(options, [&progress](int done, int total) {
      if (progress.maximum() != total) progress.setMaximum(total);
      progress.setValue(done);  // a modal progress dialog handles its Cancel button here
      return !progress.wasCanceled();
    });
  }
  progress.reset();
  if (error) {
    if (error->Canceled)
      statusBar()->showMessage(QString::fromStdString(error->Text()));
    else
      DefaultPrompter().Message(TMsgKind::Error, "Autohint failed.\n\r" + error->Text(), TMsgButtons::OK);
  } else {
    statusBar()->showMessage(tr("Autohint: %1 glyphs hinted by ttfautohint %2")
                                 .arg(w->FontData()->GlyphCount())
                                 .arg(QString::fromStdString(AutohintLibraryVersion())));
  }
  w->Redraw();
  UpdateMenuItems();
}

void TCVLMainForm::ViewFlagUnhintedItemClick(bool flag) {
  TMDIChild::FlagUnhintedGlyphs = flag;
  WriteFlagUnhintedGlyphs(FStore, flag);
  Refresh();
}

}  // namespace cvl
