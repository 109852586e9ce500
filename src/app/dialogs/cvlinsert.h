#pragma once
// The insert-glyphs dialog behind Glyph > Insert: where new empty glyphs go and how many.
#include <QDialog>

class QRadioButton;
class QSpinBox;
class QPushButton;

namespace cvl {

class TFormInsert : public QDialog {
  Q_OBJECT
public:
  // Positions as the font's InsertGlyphs takes them.
  enum TPosition { AtTop = 1, AfterLast = 2, BeforeEachSelected = 3, AfterEachSelected = 4 };
  static constexpr int MaxCount = 256;

  // selectedCount: glyphs selected in the font window; "Before/After each selected glyph"
  // are offered only for 1 to 255 of them.
  explicit TFormInsert(int selectedCount, QWidget* parent = nullptr);

  int Position() const;   // 1..4
  int Count() const;      // 1..CountMaximum()
  int CountMaximum() const;
  void SetPosition(int position);  // as if the user chose it (ignored when disabled)
  void SetCount(int count);        // limited to the range

  QRadioButton* PositionButton(int position) const;
  QSpinBox* CountField() const { return FCount; }

signals:
  void HelpRequested();

private:
  void PositionChosen(int position);
  int FSelected;
  QRadioButton* FButtons[4] = {};
  QSpinBox* FCount = nullptr;
};

}  // namespace cvl
