#pragma once
// The header dialog behind General > Header: the font-wide fields of head and the vertical
// metrics of hhea. OK writes every field at once and files the change as one undo step
// "Edit Header"; a refused value leaves the tables as they were and keeps the dialog open.
#include <QDateTime>
#include <QDialog>
#include <array>

#include "font/rules/headermetrics.h"

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace cvl {

class TFTfont;

class TFontHeaderForm : public QDialog {
  Q_OBJECT
public:
  explicit TFontHeaderForm(TFTfont& font, QWidget* parent = nullptr);

  // The fields as the controls show them now.
  THeaderFields Fields() const;
  // Writes the fields into the font (one undo step); false when a value was refused.
  bool Apply();
  // True when OK changed the font's tables.
  bool Changed() const { return FChanged; }

  QCheckBox* FlagBox(int bit) const { return FFlags[size_t(bit)]; }
  QSpinBox* UnitsPerEmField() const { return FUnitsPerEm; }
  QSpinBox* LowestRecPPEMField() const { return FLowestRecPPEM; }
  QSpinBox* AscenderField() const { return FAscender; }
  QSpinBox* DescenderField() const { return FDescender; }
  QSpinBox* LineGapField() const { return FLineGap; }
  QSpinBox* MajorVersionField() const { return FMajor; }
  QSpinBox* MinorVersionField() const { return FMinor; }
  QCheckBox* BoldBox() const { return FBold; }
  QCheckBox* ItalicBox() const { return FItalic; }
  QRadioButton* DirectionButton(int entry) const { return FDirection[size_t(entry)]; }
  QDateEdit* CreatedDate() const { return FCreatedDate; }
  QTimeEdit* CreatedTime() const { return FCreatedTime; }
  QDateEdit* ModifiedDate() const { return FModifiedDate; }
  QTimeEdit* ModifiedTime() const { return FModifiedTime; }

private:
  QWidget* MakeFlagsGroup(const THeaderFields& f);
  QWidget* MakeLayoutGroup(const THeaderFields& f);
  QWidget* MakeRevisionGroup(const THeaderFields& f);
  QWidget* MakeDirectionGroup(const THeaderFields& f);
  QWidget* MakeDatesGroup(const THeaderFields& f);

  TFTfont& FFont;
  bool FChanged = false;
  std::array<QCheckBox*, 5> FFlags{};
  QSpinBox* FUnitsPerEm = nullptr;
  QSpinBox* FLowestRecPPEM = nullptr;
  QSpinBox* FAscender = nullptr;
  QSpinBox* FDescender = nullptr;
  QSpinBox* FLineGap = nullptr;
  QCheckBox* FBold = nullptr;
  QCheckBox* FItalic = nullptr;
  QSpinBox* FMajor = nullptr;
  QSpinBox* FMinor = nullptr;
  QButtonGroup* FDirectionGroup = nullptr;
  std::array<QRadioButton*, 5> FDirection{};
  QDateEdit* FCreatedDate = nullptr;
  QTimeEdit* FCreatedTime = nullptr;
  QDateEdit* FModifiedDate = nullptr;
  QTimeEdit* FModifiedTime = nullptr;
};

// Head dates as seconds since 1904-01-01 00:00 and back (dates are shown as they are stored,
// without a time zone).
QDateTime HeadSecondsToDateTime(uint64_t seconds);
uint64_t DateTimeToHeadSecondsOf(const QDateTime& value);

}  // namespace cvl
