#pragma once
// The metrics dialog behind General > Metrics: the OS/2 table of every version, with its
// PANOSE digits, family class, vendor, and the Unicode and code page range bits (edited in
// two sub-dialogs on the dialog's own copies, or set from the font's characters). OK writes
// everything at once as one undo step "Edit Metrics"; a refused value changes nothing.
#include <QDialog>
#include <array>
#include <vector>

#include "font/rules/headermetrics.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace cvl {

class TFTfont;

// A check list of range bits: the Unicode range dialog (128 bits) and the code page range
// dialog (64 bits). Entry i is bit i.
class TRangeBitsForm : public QDialog {
  Q_OBJECT
public:
  TRangeBitsForm(const QString& caption, const QString& objectName, const QStringList& names,
                 const std::vector<uint32_t>& words, const QString& helpTopic, QWidget* parent = nullptr);
  // The words rebuilt from the list: bit i set exactly when entry i is checked.
  std::vector<uint32_t> Words() const;
  QListWidget* List() const { return FList; }

private:
  QListWidget* FList = nullptr;
};

// "Unicode Range Settings" and "Code Page Range Settings".
class TUnicodeRangeForm : public TRangeBitsForm {
  Q_OBJECT
public:
  TUnicodeRangeForm(const std::array<uint32_t, 4>& words, QWidget* parent = nullptr);
  static QStringList EntryNames();
};

class TCodePageRangeForm : public TRangeBitsForm {
  Q_OBJECT
public:
  TCodePageRangeForm(const std::array<uint32_t, 2>& words, QWidget* parent = nullptr);
  static QStringList EntryNames();
};

class TFontMetricsForm : public QDialog {
  Q_OBJECT
public:
  explicit TFontMetricsForm(TFTfont& font, QWidget* parent = nullptr);

  TMetricsFields Fields() const;
  bool Apply();  // false when a value was refused (the table is unchanged then)
  bool Changed() const { return FChanged; }

  // A bit set as its label shows it: 32 characters, bit 0 first, "X" set and "-" clear.
  static QString BitString(uint32_t word);

  // The range copies and the actions on them.
  const std::array<uint32_t, 4>& UnicodeRanges() const { return FUnicode; }
  const std::array<uint32_t, 2>& CodePageRanges() const { return FCodePages; }
  void SetUnicodeRanges(const std::array<uint32_t, 4>& words);
  void SetCodePageRanges(const std::array<uint32_t, 2>& words);
  // Sets both copies from the font's character map ("Available" is checked, as the code
  // page words need a table of version 1 or later).
  void RangesFromCharacters();
  // The vendor name for an identification text, or the text itself when no vendor matches.
  static QString VendorNameFor(const QString& text);

  QTabWidget* Pages() const { return FPages; }
  QSpinBox* Field(const QString& objectName) const;
  QComboBox* List(const QString& objectName) const;
  QCheckBox* Box(const QString& objectName) const;
  QComboBox* VendorField() const { return FVendor; }
  QLabel* VendorNameLabel() const { return FVendorName; }
  QLabel* UnicodeLabel(int word) const { return FUnicodeLabels[size_t(word)]; }
  QLabel* CodePageLabel(int word) const { return FCodePageLabels[size_t(word)]; }
  QPushButton* UnicodeEditButton() const { return FUnicodeEdit; }
  QPushButton* CodePageEditButton() const { return FCodePageEdit; }
  QPushButton* FromCharactersButton() const { return FFromCharacters; }
  QCheckBox* AvailableBox() const { return FAvailable; }
  QSpinBox* VersionField() const { return FVersion; }

private:
  QWidget* MakeGeneralPage(const TMetricsFields& f);
  QWidget* MakeClassificationPage(const TMetricsFields& f);
  QWidget* MakeWindowsPage(const TMetricsFields& f);
  QWidget* MakeVersionsPage(const TMetricsFields& f);
  void FillSubclasses(int familyClass);
  void ShowVendorMatch();
  void UpdateRangeLabels();
  void UpdateVersionControls();

  TFTfont& FFont;
  bool FChanged = false;
  std::array<uint32_t, 4> FUnicode{};
  std::array<uint32_t, 2> FCodePages{};
  QTabWidget* FPages = nullptr;
  QSpinBox* FAvgCharWidth = nullptr;
  QComboBox* FWeight = nullptr;
  QComboBox* FWidth = nullptr;
  QComboBox* FEmbedding = nullptr;
  std::array<QSpinBox*, 10> FSizes{};
  QComboBox* FVendor = nullptr;
  QLabel* FVendorName = nullptr;
  std::array<QComboBox*, 10> FPanose{};
  QComboBox* FFamilyClass = nullptr;
  QComboBox* FFamilySubclass = nullptr;
  std::array<QLabel*, 4> FUnicodeLabels{};
  std::array<QLabel*, 2> FCodePageLabels{};
  QPushButton* FUnicodeEdit = nullptr;
  QPushButton* FCodePageEdit = nullptr;
  QPushButton* FFromCharacters = nullptr;
  QCheckBox* FAvailable = nullptr;
  QSpinBox* FVersion = nullptr;
  std::array<QSpinBox*, 5> FSpacing{};
  std::array<QCheckBox*, 10> FSelection{};
  std::array<QSpinBox*, OS2LaterFieldCount> FLater{};
};

}  // namespace cvl
