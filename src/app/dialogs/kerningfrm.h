#pragma once
// "Kerning dialog" and "Add Kerning Pair". The pair list is a table view on a model of the
// font's pairs (a font may hold tens of thousands), filtered by subtable and by glyph.
// Value changes and deletions reach the subtable the pair belongs to; new pairs go to the
// working subtable (the chosen one, else the last).
#include <QAbstractTableModel>
#include <QDialog>
#include <string>
#include <vector>

#include "font/rules/kerning.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace cvl {

class TFTfont;
class TTableGlyphPreviewBox;

class TKerningPairModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum TColumn { ColLeft, ColRight, ColValue, ColumnCount };
  explicit TKerningPairModel(QObject* parent = nullptr);

  // Reads every pair of the font again and applies the filter.
  void Reload(const TFTfont& font);
  // Shows the pairs of one subtable (-1: all) matching the text (see FilterKerningRows).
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
  int FSubtable = -1;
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

  // The buttons' work, callable from tests as from the buttons. AddPair shows the message
  // of a refusal.
  TKernAddResult AddPair(const TcvlKerningPair& pair);
  void DeleteSelected();
  void DeleteAll();
  void SelectRow(int row);

private:
  void AddClick();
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
};

}  // namespace cvl
