// The main window's General > Cmap... and General > Platform... commands.
#include "dialogs/mapping.h"
#include "font/font.h"
#include "shell/cvlmain.h"

#include <QAction>

namespace cvl {

void TCVLMainForm::GeneralCmapItemClick() {
  if (TMDIChild* w = FontWindowOf(ActiveChild()); w && w->FontData()) RunMappingDialog(*w, 0);
  UpdateMenuItems();
}

void TCVLMainForm::GeneralPlatformItemClick() {
  if (TMDIChild* w = FontWindowOf(ActiveChild()); w && w->FontData()) RunPlatformDialog(*w);
  UpdateMenuItems();
}

void TCVLMainForm::UpdateMappingCommands() {
  // Both work on the font of the active window; the mapping dialog needs a glyph to map to.
  const TMDIChild* w = FontWindowOf(ActiveChild());
  const TFTfont* font = w ? w->FontData() : nullptr;
  GeneralPlatformItem->setEnabled(font != nullptr);
  GeneralCmapItem->setEnabled(font != nullptr && font->GlyphCount() > 0);
}

}  // namespace cvl
