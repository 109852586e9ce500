#pragma once
// The mapping dialog (TMappingDlg: which character codes map to each glyph, per cmap
// subtable, codes up to U+10FFFF in format 12 subtables) and the platform dialog
// (TPlatformDlg with its "Add Platform" picker: platform/encoding pairs, each a cmap
// subtable with its name records). Both change the tables of the font they are given at
// once; RunMappingDialog and RunPlatformDialog give them a draft of the font window's font
// (TFontDocument::EditTables), so Cancel leaves the font alone and OK applies the tables as
// one undo step ("Edit mapping", "Edit platforms").
#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

#include "dialogs/tabledialogkit.h"

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;
class QToolButton;

namespace cvl {

class TFTfont;
class TGlyphPreview;
class TMDIChild;

class TMappingDlg : public QDialog {
  Q_OBJECT
public:
  TMappingDlg(TFTfont& font, int glyphIndex, QWidget* parent = nullptr);

  int GlyphIndex() const;
  void SetGlyphIndex(int index);
  bool Hexadecimal() const { return FCodeField->Hexadecimal(); }
  void SetHexadecimal(bool hexadecimal);
  uint32_t CodeValue() const { return FCodeField->Value(); }

  void AddClick();
  void DeleteClick();

  // The controls, for tests.
  QListWidget* SubtableList() const { return FSubtables; }
  QListWidget* MappingList() const { return FMappings; }
  TCodeField* CodeField() const { return FCodeField; }
  QScrollBar* GlyphScrollBar() const { return FScroll; }
  QGroupBox* GlyphGroup() const { return FGlyphGroup; }
  QGroupBox* TablesGroup() const { return FTablesGroup; }
  QGroupBox* MappingsGroup() const { return FMappingsGroup; }
  QPushButton* AddButton() const { return FAddButton; }
  QPushButton* DeleteButton() const { return FDeleteButton; }
  QToolButton* HexButton() const { return FHexButton; }
  QToolButton* DecButton() const { return FDecButton; }
  TGlyphPreview* Preview() const { return FPreview; }

  static std::function<int(TMappingDlg& dialog)> ExecHook;
  int Run();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ShowGlyph();
  void FillMappings(int select);
  uint32_t CurrentPair() const;

  TFTfont& FFont;
  std::vector<uint32_t> FShownCodes;  // the codes of the mappings list, in its order

  QGroupBox* FTablesGroup = nullptr;
  QListWidget* FSubtables = nullptr;
  QGroupBox* FGlyphGroup = nullptr;
  TGlyphPreview* FPreview = nullptr;
  QScrollBar* FScroll = nullptr;
  QGroupBox* FMappingsGroup = nullptr;
  QListWidget* FMappings = nullptr;
  TCodeField* FCodeField = nullptr;
  QToolButton* FHexButton = nullptr;
  QToolButton* FDecButton = nullptr;
  QPushButton* FAddButton = nullptr;
  QPushButton* FDeleteButton = nullptr;
};

class TAddPlatformForm : public QDialog {
  Q_OBJECT
public:
  TAddPlatformForm(const TFTfont& font, QWidget* parent = nullptr);
  QListWidget* PairList() const { return FList; }
  // The pair chosen (CmapPairKey), or -1 when none is selected.
  int64_t ChosenPair() const;

  // The pair picked, -1 when cancelled. Tests replace ExecHook.
  static int64_t Pick(const TFTfont& font, QWidget* parent);
  static std::function<int(TAddPlatformForm& form)> ExecHook;

private:
  QListWidget* FList = nullptr;
  QPushButton* FOK = nullptr;
  std::vector<uint32_t> FPairs;
};

class TPlatformDlg : public QDialog {
  Q_OBJECT
public:
  TPlatformDlg(TFTfont& font, QWidget* parent = nullptr);

  void AddClick();
  // Deletes the selected pair; asks first unless ask is false (the Delete key).
  void DeleteClick(bool ask = true);
  void ChangeClick();

  QListWidget* PlatformList() const { return FList; }
  QPushButton* AddButton() const { return FAddButton; }
  QPushButton* DeleteButton() const { return FDeleteButton; }
  QPushButton* ChangeButton() const { return FChangeButton; }
  // The pair of each line (CmapPairKey).
  const std::vector<uint32_t>& Pairs() const { return FPairs; }

  static std::function<int(TPlatformDlg& dialog)> ExecHook;
  int Run();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FillList(int select);
  void UpdateButtons();

  TFTfont& FFont;
  std::vector<uint32_t> FPairs;
  QListWidget* FList = nullptr;
  QPushButton* FAddButton = nullptr;
  QPushButton* FDeleteButton = nullptr;
  QPushButton* FChangeButton = nullptr;
};

// General > Cmap... and General > Platform... on a font window, through its document: OK
// applies the step and marks the font modified when anything changed. True on OK.
bool RunMappingDialog(TMDIChild& fontWindow, int glyphIndex);
bool RunPlatformDialog(TMDIChild& fontWindow);

}  // namespace cvl
