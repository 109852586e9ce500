#pragma once
// "Grayscale dialog" and "Add Gasp": the gasp table's size ranges with their grid-fitting
// and grayscale behaviour.
#include <QDialog>

#include "font/rules/gasp.h"

class QCheckBox;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace cvl {

class TFTfont;

class TAddGaspForm : public QDialog {
  Q_OBJECT
public:
  // firstRange: the font has no range yet, so the limit is 65535 and cannot be changed.
  TAddGaspForm(bool firstRange, QWidget* parent = nullptr);
  TcvlGaspRange Range() const;
  QSpinBox* LimitField() const { return FLimit; }
  QCheckBox* GridfitBox() const { return FGridfit; }
  QCheckBox* GrayscaleBox() const { return FGrayscale; }

private:
  QSpinBox* FLimit;
  QCheckBox* FGridfit;
  QCheckBox* FGrayscale;
};

class TGaspForm : public QDialog {
  Q_OBJECT
public:
  TGaspForm(TFTfont& font, QWidget* parent = nullptr);

  QTreeWidget* RangeList() const { return FList; }
  QSpinBox* LimitField() const { return FLimit; }
  QCheckBox* GridfitBox() const { return FGridfit; }
  QCheckBox* GrayscaleBox() const { return FGrayscale; }
  QPushButton* DeleteButton() const { return FDelete; }

  // The buttons' work, callable from tests as from the buttons; refusals show a message.
  TGaspEditResult InsertRange(const TcvlGaspRange& range);
  TGaspEditResult ChangeLimit(int limit);  // of the selected range
  void DeleteSelected();
  void DeleteAll();
  void SelectRow(int row);

private:
  void InsertClick();
  void FillList(int selectLimit);
  void RowSelected();
  void BitsClicked();

  TFTfont& FFont;
  QTreeWidget* FList;
  QSpinBox* FLimit;
  QCheckBox* FGridfit;
  QCheckBox* FGrayscale;
  QPushButton* FInsert;
  QPushButton* FDelete;
  bool FShowing = false;
};

}  // namespace cvl
