#pragma once
// The small dialogs of the Font, View and Help menus: font information (with the removal of
// tables the program does not interpret), monospaced, grid options, overview settings and
// the tip of the day.
#include <QDialog>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

#include "base/smalldialogrules.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QSlider;
class QDoubleSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class QTabWidget;

namespace cvl {

class TFTfont;
class TSettingsStore;

// "Font Information": the font's derived values and its table list. A double click on a
// table the program does not interpret asks to remove it; the removals are made when the
// dialog closes with OK, each one an undo step, and Cancel keeps every table.
class TFontPropertiesForm : public QDialog {
  Q_OBJECT
public:
  explicit TFontPropertiesForm(TFTfont& font, QWidget* parent = nullptr);

  QTreeWidget* PropertiesList() const { return FProperties; }
  QTreeWidget* TablesList() const { return FTables; }
  QTabWidget* Pages() const { return FPages; }
  // Asks about the row of the tables list and marks it for removal on Yes; true when marked.
  bool AskRemoveTable(QTreeWidgetItem* item);
  // The rows (of the font's table list) marked for removal.
  const std::vector<int>& PendingRemovals() const { return FPending; }
  // Removes the marked tables from the font; the number removed.
  int ApplyRemovals();
  // The tables removed when the dialog closed with OK.
  int Removed() const { return FRemoved; }

private:
  void FillProperties();
  void FillTables();

  TFTfont& FFont;
  QTabWidget* FPages = nullptr;
  QTreeWidget* FProperties = nullptr;
  QTreeWidget* FTables = nullptr;
  std::vector<int> FPending;
  int FRemoved = 0;
};

// "Monospaced": the left side bearing and advance width every glyph gets.
class TMonospacedForm : public QDialog {
  Q_OBJECT
public:
  TMonospacedForm(int firstLeftSideBearing, int firstAdvanceWidth, QWidget* parent = nullptr);
  QCheckBox* LeftSideBearingBox() const { return FLsbBox; }
  QCheckBox* AdvanceWidthBox() const { return FWidthBox; }
  QDoubleSpinBox* LeftSideBearingField() const { return FLsb; }
  QDoubleSpinBox* AdvanceWidthField() const { return FWidth; }

private:
  QCheckBox* FLsbBox = nullptr;
  QCheckBox* FWidthBox = nullptr;
  QDoubleSpinBox* FLsb = nullptr;
  QDoubleSpinBox* FWidth = nullptr;
};

// "Grid Options": the editor grid's spacing and visibility.
class TChangeGridDistanceForm : public QDialog {
  Q_OBJECT
public:
  explicit TChangeGridDistanceForm(int32_t gridDistance, QWidget* parent = nullptr);
  int32_t GridDistance() const;  // negative while "Show grid" is off
  QSlider* DistanceSlider() const { return FSlider; }
  QCheckBox* ShowGridBox() const { return FShow; }
  QLabel* DistanceLabel() const { return FLabel; }

private:
  QSlider* FSlider = nullptr;
  QCheckBox* FShow = nullptr;
  QLabel* FLabel = nullptr;
};

// "Overview settings": the caption of the font window's cells and the number base of codes.
class TOverviewSettingsForm : public QDialog {
  Q_OBJECT
public:
  TOverviewSettingsForm(int captionType, int offsetType, QWidget* parent = nullptr);
  // The chosen values; a stored value of no entry comes back unchanged while no entry is chosen.
  int CaptionType() const;
  int OffsetType() const;
  QRadioButton* CaptionButton(int entry) const { return FCaption[size_t(entry)]; }
  QRadioButton* OffsetButton(int entry) const { return FOffset[size_t(entry)]; }

private:
  int FCaptionType, FOffsetType;
  std::array<QRadioButton*, 6> FCaption{};
  std::array<QRadioButton*, 2> FOffset{};
};

// "Tip of the day": the lines of the tips file, one at a time.
class TTipOfTheDayForm : public QDialog {
  Q_OBJECT
public:
  // tipsFile: the "cvl.tip" file (a missing file gives no tips); the check box starts from
  // and is stored as "ShowOnStartup".
  TTipOfTheDayForm(const QString& tipsFile, TSettingsStore& store, QWidget* parent = nullptr);
  bool NewVersionPressed() const { return FNewVersion; }
  QString TipText() const;
  void NextTip();
  QCheckBox* ShowNextTimeBox() const { return FShowNextTime; }
  void done(int result) override;  // stores "ShowOnStartup"

  // The tips file beside the program's other resources.
  static QString DefaultTipsFile();

private:
  TSettingsStore& FStore;
  TTipCycle FTips;
  QLabel* FTip = nullptr;
  QCheckBox* FShowNextTime = nullptr;
  bool FNewVersion = false;
};

}  // namespace cvl
