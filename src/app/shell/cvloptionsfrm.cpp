#include "shell/cvloptionsfrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "base/cvlsettings.h"
#include "base/numeric.h"
#include "platform/association.h"
#include "shell/cvlhelp.h"

namespace cvl {

// ---- number fields ------------------------------------------------------------------------

TNumberField::TNumberField(int minimum, int maximum, int maxChars, QWidget* parent)
    : QSpinBox(parent), FMaxChars(maxChars) {
  setRange(minimum, maximum);
  setKeyboardTracking(false);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State TNumberField::validate(QString& input, int& pos) const {
  if (input.size() > FMaxChars) return QValidator::Invalid;
  QValidator::State s = QSpinBox::validate(input, pos);
  // Any short text may be typed; leaving the field puts it right (fixup).
  return s == QValidator::Invalid ? QValidator::Intermediate : s;
}

void TNumberField::fixup(QString& input) const {
  bool ok = false;
  long long v = input.trimmed().toLongLong(&ok);
  if (!ok) v = FRemembered;
  v = std::clamp<long long>(v, minimum(), maximum());
  input = QString::number(v);
}

void TNumberField::focusInEvent(QFocusEvent* event) {
  FRemembered = value();
  QSpinBox::focusInEvent(event);
}

void TNumberField::focusOutEvent(QFocusEvent* event) {
  QString text = lineEdit()->text();
  fixup(text);
  lineEdit()->setText(text);
  QSpinBox::focusOutEvent(event);
}

TDecimalField::TDecimalField(double minimum, double maximum, QWidget* parent) : QDoubleSpinBox(parent) {
  setRange(minimum, maximum);
  setDecimals(2);
  setKeyboardTracking(false);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State TDecimalField::validate(QString& input, int& pos) const {
  if (input.size() > 10) return QValidator::Invalid;
  QValidator::State s = QDoubleSpinBox::validate(input, pos);
  return s == QValidator::Invalid ? QValidator::Intermediate : s;
}

void TDecimalField::fixup(QString& input) const {
  bool ok = false;
  double v = locale().toDouble(input.trimmed(), &ok);
  if (!ok) v = input.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) v = FRemembered;
  v = std::clamp(v, minimum(), maximum());
  input = locale().toString(v, 'f', decimals());
}

void TDecimalField::focusInEvent(QFocusEvent* event) {
  FRemembered = value();
  QDoubleSpinBox::focusInEvent(event);
}

void TDecimalField::focusOutEvent(QFocusEvent* event) {
  QString text = lineEdit()->text();
  fixup(text);
  lineEdit()->setText(text);
  QDoubleSpinBox::focusOutEvent(event);
}

// ---- the dialog ---------------------------------------------------------------------------

QComboBox* TCVLOptionsForm::DeleteList() {
  auto* list = new QComboBox(this);
  list->addItems({"Always", "Confirm first", "Not Allowed"});
  return list;
}

TCVLOptionsForm::TCVLOptionsForm(TSettingsStore& store, const QString& programPath, QWidget* parent)
    : QDialog(parent), FStore(store), FProgramPath(programPath) {
  setObjectName("CVLOptionsForm");
  setWindowTitle("Preferences");
  AssociateFn = [this](bool flag) {
    QString error;
    return Associate(FStore, flag, FProgramPath, &error);
  };

  Pages = new QTabWidget(this);

  // General
  auto* general = new QWidget;
  auto* generalLayout = new QVBoxLayout(general);
  auto* assocGroup = new QGroupBox(" Font association ");
  auto* assocLayout = new QVBoxLayout(assocGroup);
  RadioAssociate = new QRadioButton("Associate the Corvalin with TrueType Font Files");
  RadioRestore = new QRadioButton("Don't associate the Corvalin with TrueType Font Files");
  assocLayout->addWidget(RadioAssociate);
  assocLayout->addWidget(RadioRestore);
  auto* zoomGroup = new QGroupBox(" Zoom Simple Glyph Edit Window ");
  auto* zoomLayout = new QGridLayout(zoomGroup);
  RadioAutoFit = new QRadioButton("Auto Fit Glyph in Window");
  RadioDefaultZoom = new QRadioButton("Open with Default Zoom Factor");
  EditZoom = new TDecimalField(0.01, 100000.0);
  EditZoom->setSuffix(" %");
  zoomLayout->addWidget(RadioAutoFit, 0, 0, 1, 2);
  zoomLayout->addWidget(RadioDefaultZoom, 1, 0);
  zoomLayout->addWidget(EditZoom, 1, 1);
  connect(RadioDefaultZoom, &QRadioButton::toggled, EditZoom, &QWidget::setEnabled);
  generalLayout->addWidget(assocGroup);
  generalLayout->addWidget(zoomGroup);
  generalLayout->addStretch();
  Pages->addTab(general, "General");

  // View
  auto* view = new QWidget;
  auto* viewLayout = new QVBoxLayout(view);
  auto* overviewGroup = new QGroupBox(" Font overview ");
  auto* overviewForm = new QFormLayout(overviewGroup);
  EditGlyphWidth = new TNumberField(32, 256, 4);
  EditGlyphHeight = new TNumberField(32, 256, 4);
  EditGlyphSize = new TNumberField(12, 128, 4);
  CheckUseColor = new QCheckBox("Show glyph caption with typecolor ");
  overviewForm->addRow("Glyph width", EditGlyphWidth);
  overviewForm->addRow("Glyph height", EditGlyphHeight);
  overviewForm->addRow("Glyph size", EditGlyphSize);
  overviewForm->addRow(CheckUseColor);
  auto* samplesGroup = new QGroupBox(" Samples Toolbar ");
  auto* samplesForm = new QFormLayout(samplesGroup);
  EditSamplesWidth = new TNumberField(32, 256, 4);
  EditSamplesHeight = new TNumberField(32, 256, 4);
  EditSamplesSize = new TNumberField(12, 128, 4);
  EditSamplesFilename = new QLineEdit;
  ButtonSamplesFile = new QPushButton("...");
  ButtonSamplesFile->setFixedWidth(32);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(EditSamplesFilename);
  fileRow->addWidget(ButtonSamplesFile);
  samplesForm->addRow("Glyph width", EditSamplesWidth);
  samplesForm->addRow("Glyph height", EditSamplesHeight);
  samplesForm->addRow("Glyph size", EditSamplesSize);
  samplesForm->addRow("Filename", fileRow);
  connect(ButtonSamplesFile, &QPushButton::clicked, this, &TCVLOptionsForm::SamplesFileClick);
  viewLayout->addWidget(overviewGroup);
  viewLayout->addWidget(samplesGroup);
  viewLayout->addStretch();
  Pages->addTab(view, "View");

  // Edit
  auto* edit = new QWidget;
  auto* editLayout = new QVBoxLayout(edit);
  auto* undoGroup = new QGroupBox(" Undo limit ");
  auto* undoForm = new QFormLayout(undoGroup);
  ListUndoKind = new QComboBox;
  ListUndoKind->addItems({"Font glyph overview", "Glyph editing"});
  EditUndoMaxCount = new TNumberField(0, 32767, 5);
  EditUndoMaxSize = new TNumberField(0, 32767, 5);
  undoForm->addRow(ListUndoKind);
  undoForm->addRow("Max. count", EditUndoMaxCount);
  undoForm->addRow("Max. size [KB]", EditUndoMaxSize);
  connect(ListUndoKind, &QComboBox::currentIndexChanged, this, [this] { ShowUndoLimits(); });
  connect(EditUndoMaxCount, &QSpinBox::valueChanged, this, [this] { UndoLimitChanged(); });
  connect(EditUndoMaxSize, &QSpinBox::valueChanged, this, [this] { UndoLimitChanged(); });
  auto* deleteGroup = new QGroupBox(" Delete ");
  auto* deleteGrid = new QGridLayout(deleteGroup);
  ListDeleteEmpty = DeleteList();
  ListDeleteComposite = DeleteList();
  ListDeleteSimple = DeleteList();
  ListDeleteSimpleDep = DeleteList();
  ListDeleteEmptyDep = DeleteList();
  ListDeleteCompositeDep = DeleteList();
  struct { const char* label; QComboBox* list; } deletes[] = {
      {"Empty glyph", ListDeleteEmpty},           {"Composite glyph", ListDeleteComposite},
      {"Simple glyph", ListDeleteSimple},         {"Simple glyph [dep] ", ListDeleteSimpleDep},
      {"Empty glyph [dep] ", ListDeleteEmptyDep}, {"Composite glyph [dep] ", ListDeleteCompositeDep}};
  for (int i = 0; i < 6; ++i) {
    int row = i % 3, col = (i / 3) * 2;
    deleteGrid->addWidget(new QLabel(deletes[i].label), row, col);
    deleteGrid->addWidget(deletes[i].list, row, col + 1);
  }
  auto* glyphGroup = new QGroupBox(" Glyph overview ");
  auto* glyphLayout = new QVBoxLayout(glyphGroup);
  CheckRedrawWhileMoving = new QCheckBox("Redraw glyph while moving");
  glyphLayout->addWidget(CheckRedrawWhileMoving);
  editLayout->addWidget(undoGroup);
  editLayout->addWidget(deleteGroup);
  editLayout->addWidget(glyphGroup);
  editLayout->addStretch();
  Pages->addTab(edit, "Edit");

  // Save
  auto* save = new QWidget;
  auto* saveLayout = new QVBoxLayout(save);
  auto* backupGroup = new QGroupBox(" Backup options ");
  auto* backupLayout = new QVBoxLayout(backupGroup);
  CheckCreateBackup = new QCheckBox("Always create backup copy (~tf)");
  CheckBackupOriginal = new QCheckBox("Autobackup original file (~bk)");
  backupLayout->addWidget(CheckCreateBackup);
  backupLayout->addWidget(CheckBackupOriginal);
  saveLayout->addWidget(backupGroup);
  saveLayout->addStretch();
  Pages->addTab(save, "Save");

  ButtonOK = new QPushButton("OK");
  ButtonCancel = new QPushButton("Cancel");
  ButtonHelp = new QPushButton("&Help");
  ButtonOK->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  buttons->addWidget(ButtonHelp);
  connect(ButtonOK, &QPushButton::clicked, this, &TCVLOptionsForm::OKButtonClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonHelp, &QPushButton::clicked, this, [] { ShowHelp("options"); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Pages);
  layout->addLayout(buttons);

  FormShow();
}

void TCVLOptionsForm::FormShow() {
  FFilling = true;
  const TCVLSettings& s = CVLSettings();
  RadioRestore->setText(RestoreAssociationCaption(FStore, s.AssociateCVLFiles));
  (s.AssociateCVLFiles ? RadioAssociate : RadioRestore)->setChecked(true);
  (s.WantZoomCentered ? RadioAutoFit : RadioDefaultZoom)->setChecked(true);
  EditZoom->setValue(s.DefaultZoomValue / 100.0);
  EditZoom->setEnabled(!s.WantZoomCentered);
  EditGlyphWidth->setValue(s.SingleWidth);
  EditGlyphHeight->setValue(s.SingleHeight);
  EditGlyphSize->setValue(s.GlyphSize);
  CheckUseColor->setChecked(s.UseColor);
  EditSamplesWidth->setValue(s.SamplesSingleWidth);
  EditSamplesHeight->setValue(s.SamplesSingleHeight);
  EditSamplesSize->setValue(s.SamplesGlyphSize);
  EditSamplesFilename->setText(QString::fromStdString(s.SamplesFilename));
  ListUndoKind->setCurrentIndex(0);
  ListDeleteEmpty->setCurrentIndex(std::clamp(s.DeleteEmptyGlyphType, 0, 2));
  ListDeleteComposite->setCurrentIndex(std::clamp(s.DeleteCompositeGlyphType, 0, 2));
  ListDeleteSimple->setCurrentIndex(std::clamp(s.DeleteSimpleGlyphType, 0, 2));
  ListDeleteSimpleDep->setCurrentIndex(std::clamp(s.DeleteSimpleGlyphDepType, 0, 2));
  ListDeleteEmptyDep->setCurrentIndex(std::clamp(s.DeleteEmptyGlyphDepType, 0, 2));
  ListDeleteCompositeDep->setCurrentIndex(std::clamp(s.DeleteCompositeGlyphDepType, 0, 2));
  CheckRedrawWhileMoving->setChecked(s.RedrawWhileMoving);
  CheckCreateBackup->setChecked(s.CreateBackup);
  CheckBackupOriginal->setChecked(s.BackupOriginal);
  FFilling = false;
  ShowUndoLimits();
}

void TCVLOptionsForm::ShowUndoLimits() {
  const TCVLSettings& s = CVLSettings();
  bool overview = ListUndoKind->currentIndex() == 0;
  FFilling = true;
  EditUndoMaxCount->setValue(overview ? s.UndoOptionOverviewMaxCount : s.UndoOptionSimpleEditMaxCount);
  EditUndoMaxSize->setValue(overview ? s.UndoOptionOverviewMaxSize : s.UndoOptionSimpleEditMaxSize);
  FFilling = false;
}

void TCVLOptionsForm::UndoLimitChanged() {
  if (FFilling) return;
  TCVLSettings& s = CVLSettings();
  if (ListUndoKind->currentIndex() == 0) {
    s.UndoOptionOverviewMaxCount = EditUndoMaxCount->value();
    s.UndoOptionOverviewMaxSize = EditUndoMaxSize->value();
  } else {
    s.UndoOptionSimpleEditMaxCount = EditUndoMaxCount->value();
    s.UndoOptionSimpleEditMaxSize = EditUndoMaxSize->value();
  }
}

void TCVLOptionsForm::SamplesFileClick() {
  QString current = EditSamplesFilename->text();
  QString name = QFileDialog::getOpenFileName(this, "Samples font", current,
                                              "Samples fonts (*.smp);;Font files (*.ttf);;All files (*)");
  if (!name.isEmpty()) EditSamplesFilename->setText(name);
}

void TCVLOptionsForm::OKButtonClick() {
  // Fields still being edited count with what they show.
  for (QAbstractSpinBox* f : findChildren<QAbstractSpinBox*>()) f->interpretText();
  TCVLSettings& s = CVLSettings();
  TSettingsStore& st = FStore;

  // 1. Association
  s.AssociateCVLFiles = RadioAssociate->isChecked();
  if (RadioAssociate->isChecked()) {
    st.WriteString(kSectionDefault, "AssociateCVLFiles", "1");
    if (AssociateFn) AssociateFn(true);
  } else {
    std::string previous;
    if (st.ReadString(kSectionDefault, "PreviousTTFAssociation2", previous)) {
      st.WriteString(kSectionDefault, "AssociateCVLFiles", "0");
      if (AssociateFn) AssociateFn(false);
    }
  }
  // 2. Backups
  s.CreateBackup = CheckCreateBackup->isChecked();
  s.BackupOriginal = CheckBackupOriginal->isChecked();
  WriteFlag(st, kSectionDefault, "Create Backup", s.CreateBackup);
  WriteFlag(st, kSectionDefault, "Backup Original", s.BackupOriginal);
  // 3. Font overview
  s.SingleWidth = EditGlyphWidth->value();
  s.SingleHeight = EditGlyphHeight->value();
  s.GlyphSize = EditGlyphSize->value();
  s.UseColor = CheckUseColor->isChecked();
  st.WriteInteger(kSectionInterface, "SingleWidth", s.SingleWidth);
  st.WriteInteger(kSectionInterface, "SingleHeight", s.SingleHeight);
  st.WriteInteger(kSectionInterface, "GlyphSize", s.GlyphSize);
  WriteFlag(st, kSectionInterface, "Use Color", s.UseColor);
  // 4. Samples
  s.SamplesSingleWidth = EditSamplesWidth->value();
  s.SamplesSingleHeight = EditSamplesHeight->value();
  s.SamplesGlyphSize = EditSamplesSize->value();
  s.SamplesFilename = EditSamplesFilename->text().toStdString();
  st.WriteInteger(kSectionInterface, "SamplesSingleWidth", s.SamplesSingleWidth);
  st.WriteInteger(kSectionInterface, "SamplesSingleHeight", s.SamplesSingleHeight);
  st.WriteInteger(kSectionInterface, "SamplesGlyphSize", s.SamplesGlyphSize);
  st.WriteString(kSectionDefault, "Samples Filename", s.SamplesFilename);
  // 5.
  s.RedrawWhileMoving = CheckRedrawWhileMoving->isChecked();
  WriteFlag(st, kSectionDefault, "Redraw while moving", s.RedrawWhileMoving);
  // 6. Undo limits, as held in memory
  UndoLimitChanged();
  st.WriteInteger(kSectionInterface, "UndoOptionOverviewMaxCount", s.UndoOptionOverviewMaxCount);
  st.WriteInteger(kSectionInterface, "UndoOptionOverviewMaxSize", s.UndoOptionOverviewMaxSize);
  st.WriteInteger(kSectionInterface, "UndoOptionSimpleEditMaxCount", s.UndoOptionSimpleEditMaxCount);
  st.WriteInteger(kSectionInterface, "UndoOptionSimpleEditMaxSize", s.UndoOptionSimpleEditMaxSize);
  // 7. Delete policies
  s.DeleteEmptyGlyphType = ListDeleteEmpty->currentIndex();
  s.DeleteEmptyGlyphDepType = ListDeleteEmptyDep->currentIndex();
  s.DeleteSimpleGlyphType = ListDeleteSimple->currentIndex();
  s.DeleteSimpleGlyphDepType = ListDeleteSimpleDep->currentIndex();
  s.DeleteCompositeGlyphType = ListDeleteComposite->currentIndex();
  s.DeleteCompositeGlyphDepType = ListDeleteCompositeDep->currentIndex();
  st.WriteInteger(kSectionEditor, "DeleteEmptyGlyphType", s.DeleteEmptyGlyphType);
  st.WriteInteger(kSectionEditor, "DeleteEmptyGlyphDepType", s.DeleteEmptyGlyphDepType);
  st.WriteInteger(kSectionEditor, "DeleteSimpleGlyphType", s.DeleteSimpleGlyphType);
  st.WriteInteger(kSectionEditor, "DeleteSimpleGlyphDepType", s.DeleteSimpleGlyphDepType);
  st.WriteInteger(kSectionEditor, "DeleteCompositeGlyphType", s.DeleteCompositeGlyphType);
  st.WriteInteger(kSectionEditor, "DeleteCompositeGlyphDepType", s.DeleteCompositeGlyphDepType);
  // 8. Zoom of new editors
  s.WantZoomCentered = RadioAutoFit->isChecked();
  s.DefaultZoomValue = Checked<int32_t>(Nearest(EditZoom->value() * 100.0));
  WriteFlag(st, kSectionDefault, "Want Zoom Centered", s.WantZoomCentered);
  st.WriteInteger(kSectionDefault, "Default Zoom Value", s.DefaultZoomValue);
  // 9.
  if (UpdateAllUndoObjects) UpdateAllUndoObjects();
  accept();
}

}  // namespace cvl

#include "moc_cvloptionsfrm.cpp"
