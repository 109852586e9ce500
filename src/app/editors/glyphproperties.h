#pragma once
// The glyph properties dialog (TGlyphPropertiesForm): a glyph's kind, counts and box, its
// PostScript name, its horizontal metrics and the character codes mapped to it in each
// character-mapping subtable. The dialog works on a draft of the font (the document's
// EditGlyph): Cancel changes nothing, OK applies the name, metrics and codes as one undo
// step "Glyph properties".
#include <QDialog>
#include <QSpinBox>
#include <functional>

#include "dialogs/tabledialogkit.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace cvl {

class TFTfont;
class TMDIChild;

class TGlyphPropertiesForm : public QDialog {
  Q_OBJECT
public:
  // glyphIndex counts from 0.
  TGlyphPropertiesForm(TFTfont& font, int glyphIndex, QWidget* parent = nullptr);

  // Stores the name typed (as leaving the field does); false when it was refused (the
  // reason has been shown and the field shows the stored name again).
  bool StoreName();
  // OK: the pending name, then the metrics.
  void accept() override;

  void SelectSubtable(int row);
  void AddCodeClick();
  void DeleteCodeClick();

  // The font the dialog shows and edits (the document's draft), and its controls, for tests.
  const TFTfont& Font() const { return FFont; }
  QTabWidget* Pages() const { return FPages; }
  QComboBox* NameField() const { return FName; }
  QLabel* TypeLabel() const { return FType; }
  QLabel* CountLabel() const { return FCount; }
  QSpinBox* LsbField() const { return FLsb; }
  QSpinBox* AdvanceField() const { return FAdvance; }
  QLabel* MetricsNote() const { return FMetricsNote; }
  QLabel* BoxLabel(int side) const { return FBox[side]; }  // 0 xMin, 1 xMax, 2 yMax, 3 yMin
  QListWidget* SubtableList() const { return FSubtables; }
  QListWidget* CodeList() const { return FCodes; }
  TCodeField* CodeField() const { return FCode; }
  QPushButton* AddButton() const { return FAddButton; }
  QPushButton* DeleteButton() const { return FDeleteButton; }
  QGroupBox* PropertiesGroup() const { return FPropertiesGroup; }
  QGroupBox* TablesGroup() const { return FTablesGroup; }
  QGroupBox* MappingsGroup() const { return FMappingsGroup; }

  // Shows the dialog modally: Accepted (after OK stored the pending name and the metrics) or
  // Rejected. Tests replace ExecHook; its Accepted runs the same OK.
  static std::function<int(TGlyphPropertiesForm& form)> ExecHook;
  int Run();

private:
  void ShowName();
  void FillCodes(int select);
  uint32_t CurrentPair() const;

  TFTfont& FFont;
  int FGlyph;  // index from 0
  bool FMetricsEditable = true;

  QTabWidget* FPages = nullptr;
  QGroupBox* FPropertiesGroup = nullptr;
  QComboBox* FName = nullptr;
  QLabel* FType = nullptr;
  QLabel* FCount = nullptr;
  QSpinBox* FLsb = nullptr;
  QSpinBox* FAdvance = nullptr;
  QLabel* FMetricsNote = nullptr;
  QLabel* FBox[4] = {nullptr, nullptr, nullptr, nullptr};
  QGroupBox* FTablesGroup = nullptr;
  QListWidget* FSubtables = nullptr;
  QGroupBox* FMappingsGroup = nullptr;
  QListWidget* FCodes = nullptr;
  TCodeField* FCode = nullptr;
  QPushButton* FAddButton = nullptr;
  QPushButton* FDeleteButton = nullptr;
};

// The dialog on glyph index glyphIndex of the font window's font, through its document: OK
// applies one undo step "Glyph properties" (and marks the font modified) when anything
// changed. True on OK.
bool ShowGlyphPropertiesDialog(TMDIChild& fontWindow, int glyphIndex);

// The display names of the subtables ("Microsoft Unicode", ...), in subtable order.
QStringList SubtableNames(const TFTfont& font);
// Asks how to add a code: maps code to the glyph in the subtable of pairKey with the
// messages of the glyph dialogs ("Is already mapped to this glyph.", "Already exists,
// remove old one ?"); true when the mapping changed.
bool AddCodeWithQuestions(TFTfont& font, uint32_t pairKey, uint32_t code, uint16_t glyph);

}  // namespace cvl
