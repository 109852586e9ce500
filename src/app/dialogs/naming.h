#pragma once
// The naming dialogs: "Naming Dialog" (platforms, languages and the eight basic names of a
// language), "Advanced Naming" (ten further names) and "Add language and locale". Names are
// written into the font's name table as they are edited: when an edited field is left,
// when a check box is clicked, on Paste and after the text editor.
#include <QDialog>
#include <QString>
#include <vector>

#include "font/rules/naming.h"

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace cvl {

class TFTfont;
class TFTname;

// One row per name: its check box, its field and, for long texts, a "..." button.
class TNameFieldRows : public QObject {
  Q_OBJECT
public:
  struct TRow {
    uint16_t NameID = 0;
    QCheckBox* Check = nullptr;
    QLineEdit* Edit = nullptr;
    QPushButton* More = nullptr;  // "..." (the text editor), or nullptr
    int MaxLength = 0;
    bool Dirty = false;   // changed by the user since the rows were filled
    bool Forced = false;  // checked by the dialog's rule; written with the user's next change
  };
  struct TFieldDescription {
    uint16_t NameID;
    QString Caption;
    int MaxLength;
    bool WithEditor;
  };
  TNameFieldRows(QWidget* owner, QGridLayout* grid, const std::vector<TFieldDescription>& fields);

  // Every field "not included." with its box cleared, then the records' texts.
  void Fill(const TFTname* name, TNamePair pair, uint16_t language);
  // What the rows would write: every row the user changed.
  std::vector<TNameWrite> Changed() const;
  void MarkClean();
  void SetRow(int row, bool included, const QString& text);  // as the user would, marks dirty
  std::vector<TRow>& Rows() { return FRows; }
  const std::vector<TRow>& Rows() const { return FRows; }
  int RowOf(uint16_t nameID) const;
  bool Filling() const { return FFilling; }

signals:
  void Edited(int row);        // a field was left after a change, or its box was clicked
  void EditorWanted(int row);  // the row's "..." was pressed

private:
  void Enable(TRow& r);
  std::vector<TRow> FRows;
  bool FFilling = false;
};

class TNamingDlg : public QDialog {
  Q_OBJECT
public:
  TNamingDlg(TFTfont& font, QWidget* parent = nullptr);

  QListWidget* PlatformList() const { return FPlatforms; }
  QListWidget* LanguageList() const { return FLanguages; }
  QCheckBox* NameCheck(uint16_t nameID) const;
  QLineEdit* NameEdit(uint16_t nameID) const;
  TNameFieldRows& Fields() { return *FRows; }

  // The buttons' work, callable from tests as from the buttons.
  void AddLanguage(uint16_t language);
  void DeleteLanguage();
  void CopyNames();
  void PasteNames();
  // Writes the changed names of the selected language; false (and a message, fields
  // filled again from the table) when a text was refused.
  bool WriteNames();
  TNamePair SelectedPair() const;
  uint16_t SelectedLanguage() const;
  bool HasSelection() const;

private:
  void FillPlatforms();
  void PlatformSelected();
  void LanguageSelected();
  void AddClick();
  void AdvancedClick();
  void EditRow(int row);

  TFTfont& FFont;
  std::vector<TNamePair> FPairs;
  std::vector<uint16_t> FLanguageIDs;
  QListWidget* FPlatforms = nullptr;
  QListWidget* FLanguages = nullptr;
  QGroupBox* FPlatformGroup = nullptr;
  QGroupBox* FLanguageGroup = nullptr;
  QGroupBox* FNamingGroup = nullptr;
  QPushButton* FAdd = nullptr;
  QPushButton* FDelete = nullptr;
  QPushButton* FCopy = nullptr;
  QPushButton* FPaste = nullptr;
  QPushButton* FAdvanced = nullptr;
  TNameFieldRows* FRows = nullptr;
  struct TCopied {
    bool Included;
    QString Text;
  };
  std::vector<TCopied> FCopied;
};

class TAdvancedNamingForm : public QDialog {
  Q_OBJECT
public:
  TAdvancedNamingForm(TFTname* name, TNamePair pair, uint16_t language, QWidget* parent = nullptr);
  TNameFieldRows& Fields() { return *FRows; }
  QCheckBox* NameCheck(uint16_t nameID) const;
  QLineEdit* NameEdit(uint16_t nameID) const;

private:
  void OkClick();
  TFTname* FName;
  TNamePair FPair;
  uint16_t FLanguage;
  TNameFieldRows* FRows = nullptr;
};

class TAddLocalLanguageDataForm : public QDialog {
  Q_OBJECT
public:
  TAddLocalLanguageDataForm(const std::vector<uint16_t>& shown, QWidget* parent = nullptr);
  QListWidget* List() const { return FList; }
  // A Microsoft language ID the list does not name (Arabic 0401, Japanese 0411, ...),
  // typed in hexadecimal.
  QLineEdit* OtherField() const { return FOther; }
  // The chosen language ID: the typed one when there is one, else the list's; 0 when none.
  uint16_t Language() const;

private:
  void UpdateOk();
  std::vector<uint16_t> FShown;
  std::vector<uint16_t> FOffered;
  QListWidget* FList;
  QLineEdit* FOther;
  QPushButton* FOk = nullptr;
};

// The text of a refused name for a message box.
QString NameRefusalText(const TNameWriteError& error);

}  // namespace cvl
