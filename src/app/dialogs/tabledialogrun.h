#pragma once
// Runs a table dialog that changes the font's tables in place: Cancel (or Escape, or the
// window's close box) puts the tables back as they were when the dialog opened; OK files
// what changed as one named step of the font window's undo list and marks the font
// modified. A dialog closed with OK and no change leaves font, undo list and mark alone.
#include <string>

class QDialog;

namespace cvl {

class TFontDocument;
class TTableSnapshot;

// True when the dialog was accepted and changed a table.
bool RunTableDialog(QDialog& dialog, TFontDocument& document, const TTableSnapshot& before,
                    const std::string& stepName);

}  // namespace cvl
