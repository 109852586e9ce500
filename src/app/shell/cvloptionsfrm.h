#pragma once
// The options dialog "Preferences": association, zoom of new glyph editors, cell sizes of the
// font window and the samples bar, undo limits, delete policies and backups.
#include <QDialog>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QLineEdit>
#include <functional>

class QCheckBox;
class QComboBox;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace cvl {

class TSettingsStore;

// A number field with arrows: the value it had when it got the focus comes back when the
// text is not an integer on leaving it, and the value is then limited to the field's range.
class TRememberingNumberField : public QSpinBox {
  Q_OBJECT
public:
  TRememberingNumberField(int minimum, int maximum, int maxChars, QWidget* parent = nullptr);
  int Remembered() const { return FRemembered; }
  QLineEdit* Edit() const { return lineEdit(); }

protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  int FMaxChars;
  int FRemembered = 0;
};

// The same for a decimal number (the default zoom factor in percent).
class TDecimalField : public QDoubleSpinBox {
  Q_OBJECT
public:
  TDecimalField(double minimum, double maximum, QWidget* parent = nullptr);

protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  double FRemembered = 0;
};

class TCVLOptionsForm : public QDialog {
  Q_OBJECT
public:
  // store: where OK writes; programPath: the program the association names.
  TCVLOptionsForm(TSettingsStore& store, const QString& programPath, QWidget* parent = nullptr);

  // Run by OK after the values are stored: the main window's UpdateAllUndoObjects.
  std::function<void()> UpdateAllUndoObjects;
  // Run by OK to change the association (the default calls Associate); tests replace it.
  std::function<bool(bool flag)> AssociateFn;

  // The controls, named as on the form.
  QTabWidget* Pages = nullptr;
  QRadioButton* RadioAssociate = nullptr;
  QRadioButton* RadioRestore = nullptr;
  QRadioButton* RadioAutoFit = nullptr;
  QRadioButton* RadioDefaultZoom = nullptr;
  TDecimalField* EditZoom = nullptr;
  TRememberingNumberField* EditGlyphWidth = nullptr;
  TRememberingNumberField* EditGlyphHeight = nullptr;
  TRememberingNumberField* EditGlyphSize = nullptr;
  QCheckBox* CheckUseColor = nullptr;
  TRememberingNumberField* EditSamplesWidth = nullptr;
  TRememberingNumberField* EditSamplesHeight = nullptr;
  TRememberingNumberField* EditSamplesSize = nullptr;
  QLineEdit* EditSamplesFilename = nullptr;
  QPushButton* ButtonSamplesFile = nullptr;
  QComboBox* ListUndoKind = nullptr;
  TRememberingNumberField* EditUndoMaxCount = nullptr;
  TRememberingNumberField* EditUndoMaxSize = nullptr;
  QComboBox* ListDeleteEmpty = nullptr;
  QComboBox* ListDeleteComposite = nullptr;
  QComboBox* ListDeleteSimple = nullptr;
  QComboBox* ListDeleteSimpleDep = nullptr;
  QComboBox* ListDeleteEmptyDep = nullptr;
  QComboBox* ListDeleteCompositeDep = nullptr;
  QCheckBox* CheckRedrawWhileMoving = nullptr;
  QCheckBox* CheckCreateBackup = nullptr;
  QCheckBox* CheckBackupOriginal = nullptr;
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonHelp = nullptr;

  void FormShow();       // fills the controls from the in-memory values
  void OKButtonClick();  // applies and stores, then accepts

private:
  QWidget* CreateGeneralPage();
  QWidget* CreateViewPage();
  QWidget* CreateEditPage();
  QWidget* CreateSavePage();
  QLayout* CreateButtons();
  void ShowUndoLimits();
  void UndoLimitChanged();
  void SamplesFileClick();
  QComboBox* DeleteList();

  TSettingsStore& FStore;
  QString FProgramPath;
  bool FFilling = false;
};

}  // namespace cvl
