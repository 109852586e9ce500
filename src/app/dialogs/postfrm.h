#pragma once
// "Post Dialog": names glyphs one at a time, with a standard name picked from the list of
// 258 or a custom name typed in. A name is stored when the list is left or an entry picked.
#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QScrollBar;

namespace cvl {

class TFTfont;
class TTableGlyphPreview;

class TPostForm : public QDialog {
  Q_OBJECT
public:
  TPostForm(TFTfont& font, int glyphIndex, QWidget* parent = nullptr);

  QScrollBar* GlyphScrollBar() const { return FScroll; }
  QComboBox* NameBox() const { return FNames; }
  QGroupBox* NameGroup() const { return FGroup; }
  TTableGlyphPreview* Preview() const { return FPreview; }
  int CurrentGlyph() const { return FGlyph; }
  // Stores what the list shows as the current glyph's name; false (with a message, the list
  // showing the stored name again) when the name is refused.
  bool StoreName();

private:
  void ShowGlyph(int index);
  void ScrollTo(int index);
  TFTfont& FFont;
  int FGlyph = 0;
  bool FShowing = false;
  QGroupBox* FGroup = nullptr;
  QScrollBar* FScroll = nullptr;
  QComboBox* FNames = nullptr;
  QLabel* FNote = nullptr;
  TTableGlyphPreview* FPreview = nullptr;
};

}  // namespace cvl
