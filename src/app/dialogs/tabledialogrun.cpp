/*
 * Runs a table dialog modally against a snapshot the caller took before opening it, and builds its
 * button row. Any result other than Accepted restores the snapshot; after OK, RecordTableStep
 * files the undo step and the document is marked modified only when it succeeds.
 */
#include "dialogs/tabledialogrun.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "font/tablesnapshot.h"
#include "shell/cvlhelp.h"
#include "shell/fontdocument.h"

namespace cvl {

bool RunTableDialog(QDialog& dialog, TFontDocument& document, const TTableSnapshot& before,
                    const std::string& stepName) {
  TFTfont& font = document.Font();
  if (dialog.exec() != QDialog::Accepted) {
    before.Restore(font);
    return false;
  }
  // When RecordTableStep reports false, the document keeps its modified mark as it was.
  if (!RecordTableStep(font, before, stepName)) return false;
  document.SetModified(true);
  return true;
}

QDialogButtonBox* TableDialogButtons(QDialog* dialog, const char* helpTopic, bool okAccepts) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QPushButton* help = box->addButton(QDialog::tr("&Help"), QDialogButtonBox::HelpRole);
  QObject::connect(help, &QPushButton::clicked, dialog, [helpTopic] { ShowHelp(helpTopic); });
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  // Otherwise the caller connects accepted itself, for example to check values before accepting.
  if (okAccepts) QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  return box;
}

void TableDialogMessage(TMsgKind kind, const QString& text) {
  DefaultPrompter().Message(kind, text.toStdString(), TMsgButtons::OK);
}

}  // namespace cvl
