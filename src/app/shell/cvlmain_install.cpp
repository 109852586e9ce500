// The main window's font test and install commands: Font > Test..., Font > Install... and
// File > Open > Installed Font....
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <memory>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "base/settingsstore.h"
#include "font/font.h"
#include "font/tables/os_2.h"
#include "install/installedfontsdialog.h"
#include "install/fontinstall.h"
#include "install/fontinstaller.h"
#include "install/fontinstallwizardfrm.h"
#include "install/fonttesterform.h"
#include "platform/programpaths.h"
#include "shell/cvlhelp.h"
#include "shell/cvlmain.h"
#include "shell/fontdocument.h"

namespace cvl {

namespace {

void Message(TMsgKind kind, const QString& text) { DefaultPrompter().Message(kind, text.toStdString(), TMsgButtons::OK); }

// Test and Install need the OS/2 table; a font without one is refused.
bool RefuseOldFormat(const TFTfont& font) {
  if (font.HasTable<TFTos_2>()) return false;
  Message(TMsgKind::Warning, TCVLMainForm::tr("The Corvalin does not support this old TrueType font format.\n\r"
                                              "But you are allowed to perform certain operations."));
  return true;
}

QString ReadPreviewText() {
  QFile file(TViewCurrentForm::PreviewTextFile());
  if (!file.open(QIODevice::ReadOnly)) return TViewCurrentForm::DefaultText();
  return QString::fromUtf8(file.readAll());
}

// The text goes back to the user's own preview file; a failure to write it is not reported.
void WritePreviewText(const QString& text) {
  QDir().mkpath(UserDataFolder());
  QSaveFile file(TViewCurrentForm::UserPreviewTextFile());
  if (file.open(QIODevice::WriteOnly)) {
    file.write(text.toUtf8());
    file.commit();
  }
}

}  // namespace

void TCVLMainForm::FontTestItemClick() {
  TMDIChild* w = FontWindowOf(ActiveChild());
  if (!w || !w->FontData() || !w->Document()) return;
  TFTfont& font = *w->FontData();
  if (RefuseOldFormat(font)) return;

  // The test window stays open beside the editor (its kerning line follows the font's edits).
  // Testing a font whose test window is open replaces that window: the new copy shows the
  // font as it is now, in the same place, with the text and size the old one stored.
  QRect place;
  for (TViewCurrentForm* open : findChildren<TViewCurrentForm*>())
    if (open->Document() == w->Document() && open->isVisible()) {
      place = open->geometry();
      open->close();
    }

  auto copy = std::make_shared<TFontTestCopy>();
  QString error;
  if (!copy->Create(font, UserFontsFolder(), error)) {
    Message(TMsgKind::Information, tr("The font could not be installed for the test: %1.\n\r"
                                      "Probably removed all platforms or cleared the naming fields.")
                                       .arg(error));
    return;
  }
  auto* form = new TViewCurrentForm(copy->Family(), FontCharacterSets(font), this);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->SetText(ReadPreviewText());
  form->SetPreviewSize(CVLSettings().CVLPreviewFontSize);
  form->ShowKerningLine(*w->Document());
  if (place.isValid()) form->setGeometry(place);
  // Closing the window (also when its font closes) stores its size and text and removes the
  // test copy.
  connect(form, &QDialog::finished, this, [this, form, copy] {
    CVLSettings().CVLPreviewFontSize = form->PreviewSize();
    FStore.WriteInteger(kSectionTest, "CVLPreviewFontSize", form->PreviewSize());
    WritePreviewText(form->Text());
    const QString problem = copy->Remove();
    if (!problem.isEmpty()) Message(TMsgKind::Information, tr("The test font could not be removed: %1").arg(problem));
  });
  // Kerning in the line files undo steps: the Edit menu names them at once.
  connect(w->Document(), &TFontDocument::TablesChanged, form, [this] { UpdateMenuItems(); });
  if (ShowTestWindow)
    ShowTestWindow(*form);
  else
    form->show();
}

void TCVLMainForm::FontInstallItemClick() {
  TMDIChild* w = FontWindowOf(ActiveChild());
  if (!w || !w->FontData()) return;
  TFTfont& font = *w->FontData();
  // An untitled font is saved under a name first; it is installed from that file.
  if (font.Untitled) {
    if (!SaveWindowAs(*w)) return;
    font.Untitled = false;
  }
  if (RefuseOldFormat(font)) return;

  TFontInstallWizardForm wizard(font, w->FileName(), UserFontsFolder(), &FStore, this);
  wizard.CreateBackup = CVLSettings().CreateBackup;
  connect(&wizard, &TFontInstallWizardForm::HelpRequested, this, [] { ShowHelp("install"); });
  const bool installed = RunInstallWizard ? RunInstallWizard(wizard) : wizard.exec() == QDialog::Accepted;
  if (!installed) return;
  // Installed where it lies: the window's file is the saved font now.
  const QString own = QFileInfo(w->FileName()).canonicalFilePath();
  if (!own.isEmpty() && own == QFileInfo(wizard.Result().Target).canonicalFilePath()) w->Document()->SetModified(false);
  UpdateMenuItems();
  Message(TMsgKind::Information, tr("Font succesfully installed."));
}

void TCVLMainForm::FileOpenInstalledItemClick() {
  QString file;
  if (AskInstalledFont) {
    file = AskInstalledFont();
  } else {
    TInstalledFontsDialog dialog(this);
    connect(&dialog, &TInstalledFontsDialog::HelpRequested, this, [] { ShowHelp("installed"); });
    if (dialog.exec() == QDialog::Accepted) file = dialog.FileName();
  }
  if (file.isEmpty()) return;
  if (!QFileInfo(file).isFile()) {
    DefaultPrompter().Message(TMsgKind::Error, tr("File not found: %1").arg(file).toStdString(), TMsgButtons::OK);
    return;
  }
  OpenFontFile(file);
}

}  // namespace cvl
