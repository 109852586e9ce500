#pragma once
// Runs a table dialog that changes the font's tables in place: Cancel (or Escape, or the
// window's close box) puts the tables back as they were when the dialog opened; OK files
// what changed as one named step of the font window's undo list and marks the font
// modified. A dialog closed with OK and no change leaves font, undo list and mark alone.
#include <QString>
#include <string>

#include "base/prompter.h"

class QDialog;
class QDialogButtonBox;

namespace cvl {

class TFontDocument;
class TTableSnapshot;

// True when the dialog was accepted and changed a table.
bool RunTableDialog(QDialog& dialog, TFontDocument& document, const TTableSnapshot& before,
                    const std::string& stepName);

// OK, Cancel and "&Help" (opening the help at the topic) for a table dialog; Cancel rejects
// the dialog, OK accepts it when okAccepts is set and is the caller's to connect otherwise.
QDialogButtonBox* TableDialogButtons(QDialog* dialog, const char* helpTopic, bool okAccepts = false);
// A message of the table dialogs (through the prompter, with an OK button).
void TableDialogMessage(TMsgKind kind, const QString& text);

}  // namespace cvl
