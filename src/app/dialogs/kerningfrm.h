#pragma once
// "Kerning dialog" and "Add Kerning Pair". The dialog shows one of two sources: the kern
// table, or the pair adjustments of the GPOS kern feature (glyph pairs and class pairs). The
// pair list is a table view on a model of the source's pairs (a font may hold tens of
// thousands), filtered by subtable and by glyph. In the kern table, value changes and
// deletions reach the subtable the pair belongs to and new pairs go to the working subtable
// (the chosen one, else the last). GPOS edits are made on a model of the kern feature and
// written into the GPOS table when the dialog is accepted. The kerning line shapes and edits
// the kerning where shapers read it: the GPOS kern feature, or the kern table of a font whose
// GPOS has no kern feature (a kern feature would hide the kern table from them).
#include <QAbstractTableModel>
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/kerningline.h"
#include "font/rules/gposkerningrules.h"
#include "font/rules/kerning.h"
#include "layout/gposkerning.h"

class QComboBox;
class QLabel;
class QListWidget;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace cvl {

class TFTfont;
class TKerningLine;
class TTableGlyphPreviewBox;

class TKerningPairModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum TColumn { ColLeft, ColRight, ColValue, ColumnCount };
  explicit TKerningPairModel(QObject* parent = nullptr);

  // Reads every pair of the font again and applies the filter.
  void Reload(const TFTfont& font);
  // Shows the pairs of one subtable (-1: all) matching the text: two characters the font
  // maps (as "AV", not digits) show the pair of their glyphs, other text as FilterKerningRows
  // says.
  void SetFilter(int subtable, const QString& text);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const TKerningRow& Row(int row) const;  // a shown row
  // The shown row of that pair, -1 when it is not shown.
  int RowOf(int subtable, uint16_t left, uint16_t right) const;
  void SetValue(int row, int16_t value);
  int AllRowCount() const { return int(FRows.size()); }

private:
  void ApplyFilter();
  std::vector<TKerningRow> FRows;
  std::vector<int> FShown;
  std::vector<std::string> FGlyphNames;
  const TFTfont* FFont = nullptr;  // the font last read, for the characters' glyphs
  int FSubtable = -1;
  QString FText;
};

// The GPOS pairs: "Left", "Right" (a glyph, or "class of" a class's first glyph), "Value",
// and "Kind" (glyph pair, class pair, or an exception: a glyph pair overriding a class pair).
class TGposKerningPairModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum TColumn { ColLeft, ColRight, ColValue, ColKind, ColumnCount };
  TGposKerningPairModel(const TFTfont& font, const TGposKerning& kerning, QObject* parent = nullptr);

  // Reads the rows of the kerning again and applies the filter.
  void Reload();
  void SetFilter(const QString& text);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const TGposKernRow& Row(int row) const;  // a shown row
  int RowOf(const TGposKernRow& row) const;  // the shown row of that pair (value aside); -1
  void SetValue(int row, int16_t value);
  int AllRowCount() const { return int(FRows.size()); }

private:
  const TFTfont& FFont;
  const TGposKerning& FKerning;
  std::vector<TGposKernRow> FRows;
  std::vector<int> FShown;
  std::vector<std::string> FGlyphNames;
  QString FText;
};

class TAddKerningPairForm : public QDialog {
  Q_OBJECT
public:
  TAddKerningPairForm(const TFTfont& font, QWidget* parent = nullptr);
  TcvlKerningPair Pair() const;
  QSpinBox* LeftField() const { return FLeft; }
  QSpinBox* RightField() const { return FRight; }
  QSpinBox* ValueField() const { return FValue; }
  TTableGlyphPreviewBox* LeftPreview() const { return FLeftPreview; }
  TTableGlyphPreviewBox* RightPreview() const { return FRightPreview; }

private:
  const TFTfont& FFont;
  QSpinBox* FLeft;
  QSpinBox* FRight;
  QSpinBox* FValue;
  TTableGlyphPreviewBox* FLeftPreview;
  TTableGlyphPreviewBox* FRightPreview;
};

class TKerningForm : public QDialog {
  Q_OBJECT
public:
  TKerningForm(TFTfont& font, QWidget* parent = nullptr);

  QTableView* PairList() const { return FView; }
  TKerningPairModel* Model() const { return FModel; }
  QComboBox* SubtableBox() const { return FSubtables; }
  QLineEdit* FilterField() const { return FFilter; }
  QSpinBox* ValueField() const { return FValue; }
  QPushButton* DeleteButton() const { return FDelete; }
  TTableGlyphPreviewBox* LeftPreview() const { return FLeftPreview; }
  TTableGlyphPreviewBox* RightPreview() const { return FRightPreview; }
  // The subtable new pairs go to; -1 while the font has no kern table.
  int WorkingSubtable() const;

  // The source shown: entry 0 "kern table", entry 1 "GPOS kern feature" (disabled, with the
  // reason as its tool tip, when the font's GPOS cannot be read).
  enum TSource { KernTable = 0, GposFeature = 1 };
  QComboBox* SourceBox() const { return FSource; }
  TSource Source() const;
  TGposKerningPairModel* GposModel() const { return FGposModel; }
  QTableView* GposPairList() const { return FGposView; }
  const TGposKerning& GposKerning() const { return FGpos; }
  // The members of the selected class pair's classes, shown on demand.
  QPushButton* MembersButton() const { return FMembersButton; }
  QListWidget* LeftMembers() const { return FLeftMembers; }
  QListWidget* RightMembers() const { return FRightMembers; }
  // The kerning line: its text field and the shaped line. The line shapes and edits the
  // kerning shapers apply (LineSource) and is shown while the list shows that source; the
  // note stands in its place otherwise, saying where the line is (or, when the GPOS table
  // cannot be read, that the line cannot be offered).
  QLineEdit* KerningLineField() const { return FLineField; }
  TKerningLine* KerningLine() const { return FLine; }
  QLabel* KerningLineNote() const { return FLineNote; }
  // Where text is shaped with the dialog's kerning as it stands: the GPOS kern feature (the
  // font has one, a pair was added to GPOS here, or there is no kern table), else the kern
  // table.
  TFontKerningSource LineSource() const;
  // Moves a glyph into the class of the selected class pair on a side (1 left, 2 right), or
  // out of the class it is in (to class 0), as the members panel's buttons do.
  bool MoveGlyphIntoClass(int side, uint16_t glyph);
  bool MoveGlyphOutOfClass(int side, uint16_t glyph);
  // Writes the GPOS edits into the font and accepts; an edit that cannot be written is
  // shown and the dialog stays open.
  void accept() override;

  // The buttons' work, callable from tests as from the buttons. AddPair shows the message
  // of a refusal.
  TKernAddResult AddPair(const TcvlKerningPair& pair);
  void DeleteSelected();
  void DeleteAll();
  void SelectRow(int row);

private:
  void AddClick();
  void SourceChanged();
  // Gives the line the source it shapes with, shows it or the note, and shapes it again.
  void UpdateLine();
  // The list and the value field follow a pair the line kerned.
  void LineKerned();
  // Before the first pair goes into GPOS while shapers read the kern table: the warning that
  // the kern table will be ignored. False when the user declines.
  bool ConfirmGposKerning();
  void ShowMembers();
  void RefillGpos(const std::optional<TGposKernRow>& select);
  QTableView* CurrentView() const;
  void FillSubtables();
  void Refill(int subtable, uint16_t left, uint16_t right);
  void RowSelected();
  void ValueEdited(int value);
  void FilterChanged();

  TFTfont& FFont;
  TKerningPairModel* FModel;
  QTableView* FView;
  QComboBox* FSubtables;
  QLineEdit* FFilter;
  QSpinBox* FValue;
  QPushButton* FAdd;
  QPushButton* FDelete;
  TTableGlyphPreviewBox* FLeftPreview;
  TTableGlyphPreviewBox* FRightPreview;
  bool FShowing = false;

  TGposKerning FGpos;
  std::string FGposError;
  QComboBox* FSource;
  QLabel* FSubtableLabel;
  TGposKerningPairModel* FGposModel;
  QTableView* FGposView;
  QPushButton* FMembersButton;
  QWidget* FMembersPanel;
  QListWidget* FLeftMembers;
  QListWidget* FRightMembers;
  QLineEdit* FLineField;
  std::unique_ptr<TGposLineKerning> FLineKerning;
  std::unique_ptr<TKernTableLineKerning> FKernLineKerning;
  TKerningLine* FLine;
  QWidget* FLineRow;
  QLabel* FLineNote;
  bool FHidingAccepted = false;
};

}  // namespace cvl
