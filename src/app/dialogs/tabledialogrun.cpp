#include "dialogs/tabledialogrun.h"

#include <QDialog>

#include "font/tablesnapshot.h"
#include "shell/fontdocument.h"

namespace cvl {

bool RunTableDialog(QDialog& dialog, TFontDocument& document, const TTableSnapshot& before,
                    const std::string& stepName) {
  TFTfont& font = document.Font();
  if (dialog.exec() != QDialog::Accepted) {
    before.Restore(font);
    return false;
  }
  if (!RecordTableStep(font, before, stepName)) return false;
  document.SetModified(true);
  return true;
}

}  // namespace cvl
