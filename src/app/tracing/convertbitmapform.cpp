/*
 * Builds the three-tab import dialog (Image, Import, Glyph) and reads its controls back into one
 * TTraceParameters through Parameters. A picture arrives through LoadClick (the Load button or a
 * double click on the source area), LoadFile or SetSourceImage; every path ends in SetSourceImage,
 * which stores it in FSource and calls Preview. Preview converts FSource to the tracer's picture
 * type, runs the tracer's Preview with the current parameters, shows the result and only then
 * enables Generate, which just accepts the dialog. Changing a control does not rerun the preview
 * here; the Preview button does.
 */
#include "tracing/convertbitmapform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/numeric.h"
#include "base/prompter.h"
#include "shell/cvlhelp.h"
#include "tracing/traceimage.h"

namespace cvl {

// The pages are built before the buttons, so their member pointers are set by the time the
// constructor returns; the caller reads the result through Parameters and SourceImage after exec.
TConvertBitmapToContoursForm::TConvertBitmapToContoursForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ConvertBitmapToContoursForm");
  setWindowTitle(tr("Import Image"));
  auto* layout = new QVBoxLayout(this);
  Pages = new QTabWidget(this);
  Pages->setObjectName("Pages");
  Pages->addTab(CreateImagePage(), tr("Image"));
  Pages->addTab(CreateImportPage(), tr("Import"));
  Pages->addTab(CreateGlyphPage(), tr("Glyph"));
  Pages->setCurrentIndex(0);
  layout->addWidget(Pages);

  auto* buttons = new QHBoxLayout;
  GenerateButton = new QPushButton(tr("Generate"), this);
  GenerateButton->setObjectName("GenerateButton");
  // Preview is the only place that enables it, so the dialog cannot be accepted through Generate
  // before a picture has been previewed; as the default button it takes Enter only once enabled.
  GenerateButton->setEnabled(false);
  GenerateButton->setDefault(true);
  CancelButton = new QPushButton(tr("Cancel"), this);
  CancelButton->setObjectName("CancelButton");
  HelpButton = new QPushButton(tr("&Help"), this);
  HelpButton->setObjectName("HelpButton");
  buttons->addStretch();
  buttons->addWidget(GenerateButton);
  buttons->addWidget(CancelButton);
  buttons->addWidget(HelpButton);
  layout->addLayout(buttons);
  connect(GenerateButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelp("importimage"); });
}

QWidget* TConvertBitmapToContoursForm::CreateImagePage() {
  auto* page = new QWidget;
  page->setObjectName("ImagePage");
  auto* grid = new QGridLayout(page);
  // The lambda takes the member pointers by reference and fills them. A non-resizable scroll area
  // keeps the label at the size adjustSize gives it, so a picture larger than the frame scrolls
  // instead of being squeezed.
  auto picture = [page](const QString& name, QLabel*& label, QScrollArea*& frame) {
    label = new QLabel;
    label->setObjectName(name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setBackgroundRole(QPalette::Base);
    frame = new QScrollArea(page);
    frame->setObjectName(name + "Frame");
    frame->setWidget(label);
    frame->setWidgetResizable(false);
    frame->setBackgroundRole(QPalette::Dark);
    frame->setMinimumSize(220, 220);
  };
  picture("SourcePicture", SourcePicture, SourceFrame);
  picture("PreviewPicture", PreviewPicture, PreviewFrame);
  // A double click on the source picture or its frame loads a file, as Load does.
  SourcePicture->installEventFilter(this);
  // The viewport is filtered as well, since a picture smaller than the frame leaves viewport area
  // the label does not cover.
  SourceFrame->viewport()->installEventFilter(this);
  grid->addWidget(new QLabel(tr("Source image:")), 0, 0);
  grid->addWidget(new QLabel(tr("Image used when generating contours:")), 0, 1);
  grid->addWidget(SourceFrame, 1, 0);
  grid->addWidget(PreviewFrame, 1, 1);

  auto* pictureButtons = new QHBoxLayout;
  LoadButton = new QPushButton(tr("Load..."));
  LoadButton->setObjectName("LoadButton");
  PreviewButton = new QPushButton(tr("Preview"));
  PreviewButton->setObjectName("PreviewButton");
  pictureButtons->addWidget(LoadButton);
  pictureButtons->addWidget(PreviewButton);
  pictureButtons->addStretch();
  grid->addLayout(pictureButtons, 2, 0, 1, 2);
  connect(LoadButton, &QPushButton::clicked, this, &TConvertBitmapToContoursForm::LoadClick);
  connect(PreviewButton, &QPushButton::clicked, this, &TConvertBitmapToContoursForm::Preview);

  auto* threshold = new QGroupBox(tr(" Threshold "));
  threshold->setObjectName("ThresholdGroup");
  auto* tl = new QHBoxLayout(threshold);
  ThresholdSlider = new QSlider(Qt::Horizontal);
  ThresholdSlider->setObjectName("ThresholdSlider");
  ThresholdSlider->setRange(0, 255);
  ThresholdSlider->setSingleStep(3);
  ThresholdSlider->setPageStep(4);
  ThresholdSlider->setValue(63);
  ThresholdEdit = new QSpinBox;
  ThresholdEdit->setObjectName("ThresholdEdit");
  ThresholdEdit->setRange(0, 255);
  ThresholdEdit->setValue(63);
  // Slider and spin box follow each other both ways; the loop ends because setValue emits
  // valueChanged only when the value actually changes. Parameters reads the spin box.
  connect(ThresholdSlider, &QSlider::valueChanged, ThresholdEdit, &QSpinBox::setValue);
  connect(ThresholdEdit, &QSpinBox::valueChanged, ThresholdSlider, &QSlider::setValue);
  tl->addWidget(ThresholdSlider, 1);
  tl->addWidget(ThresholdEdit);
  grid->addWidget(threshold, 3, 0, 1, 2);

  auto* options = new QHBoxLayout;
  NegativeImageCheck = new QCheckBox(tr("Negative image"));
  NegativeImageCheck->setObjectName("NegativeImageCheck");
  FilterCombo = new QComboBox;
  FilterCombo->setObjectName("FilterCombo");
  // The item order matters: Parameters maps index 1 (Dilate) to a negative pass count and index 2
  // (Erode) to a positive one.
  FilterCombo->addItems({tr("No filter"), tr("Dilate"), tr("Erode")});
  FilterCountEdit = new QSpinBox;
  FilterCountEdit->setObjectName("FilterCountEdit");
  // With a count of 0 the filter choice has no effect, since Parameters gives 0 passes for either
  // filter.
  FilterCountEdit->setRange(0, 80);
  options->addWidget(NegativeImageCheck);
  options->addStretch();
  options->addWidget(FilterCombo);
  options->addWidget(FilterCountEdit);
  grid->addLayout(options, 4, 0, 1, 2);
  return page;
}

QWidget* TConvertBitmapToContoursForm::CreateImportPage() {
  auto* page = new QWidget;
  page->setObjectName("ImportPage");
  auto* layout = new QVBoxLayout(page);
  auto* settings = new QGroupBox(tr(" Settings "));
  settings->setObjectName("SettingsGroup");
  auto* form = new QFormLayout(settings);
  // The range is set before the value because a spin box clamps any value to its current range;
  // the real lambda sets the decimals first, since range and value are rounded to them.
  auto integer = [](const QString& name, int low, int high, int value) {
    auto* s = new QSpinBox;
    s->setObjectName(name);
    s->setRange(low, high);
    s->setValue(value);
    return s;
  };
  auto real = [](const QString& name, double low, double high, double value, double step) {
    auto* s = new QDoubleSpinBox;
    s->setObjectName(name);
    s->setDecimals(2);
    s->setRange(low, high);
    s->setSingleStep(step);
    s->setValue(value);
    return s;
  };
  MinimumPixelsEdit = integer("MinimumPixelsEdit", 1, 2000, 6);
  MaxErrorDistanceEdit = real("MaxErrorDistanceEdit", 0.25, 20, 2, 0.25);
  MaxQuadraticErrorEdit = real("MaxQuadraticErrorEdit", 0.25, 20, 0.75, 0.25);
  MaxAttemptsEdit = integer("MaxAttemptsEdit", 10, 200, 50);
  MaxAngleDifferenceEdit = real("MaxAngleDifferenceEdit", 1, 90, 5, 1);
  form->addRow(tr("Minimum pixels per contour"), MinimumPixelsEdit);
  form->addRow(tr("Maximum error distance"), MaxErrorDistanceEdit);
  form->addRow(tr("Maximum quadratic error"), MaxQuadraticErrorEdit);
  form->addRow(tr("Maximum number of attemps"), MaxAttemptsEdit);
  form->addRow(tr("Maximum Angle difference"), MaxAngleDifferenceEdit);
  // Two switches of the tracer that stay on; they are kept as hidden controls.
  IncludeDiagonalsCheck = new QCheckBox(tr("Include Diagonals"), settings);
  IncludeDiagonalsCheck->setObjectName("IncludeDiagonalsCheck");
  IncludeDiagonalsCheck->setChecked(true);
  IncludeDiagonalsCheck->setVisible(false);
  RemoveKneesCheck = new QCheckBox(tr("Remove Knees"), settings);
  RemoveKneesCheck->setObjectName("RemoveKneesCheck");
  RemoveKneesCheck->setChecked(true);
  RemoveKneesCheck->setVisible(false);
  layout->addWidget(settings);
  layout->addStretch();
  return page;
}

QWidget* TConvertBitmapToContoursForm::CreateGlyphPage() {
  auto* page = new QWidget;
  page->setObjectName("GlyphPage");
  auto* layout = new QVBoxLayout(page);

  auto* format = new QGroupBox(tr(" Format "));
  format->setObjectName("FormatGroup");
  auto* fl = new QVBoxLayout(format);
  auto* bounding = new QGroupBox(tr(" Bounding "));
  bounding->setObjectName("BoundingGroup");
  auto* bl = new QHBoxLayout(bounding);
  BoundingImageRadio = new QRadioButton(tr("Image"));
  BoundingImageRadio->setObjectName("BoundingImageRadio");
  BoundingContoursRadio = new QRadioButton(tr("Contours"));
  BoundingContoursRadio->setObjectName("BoundingContoursRadio");
  BoundingContoursRadio->setChecked(true);
  bl->addWidget(BoundingImageRadio);
  bl->addWidget(BoundingContoursRadio);
  fl->addWidget(bounding);
  layout->addWidget(format);

  auto* position = new QGroupBox(tr(" Position "));
  position->setObjectName("PositionGroup");
  auto* pl = new QHBoxLayout(position);
  auto* square = new QGridLayout;
  PositionGroup = new QButtonGroup(this);
  const QString rows[3] = {tr("top"), tr("middle"), tr("bottom")};
  const QString cols[3] = {tr("left"), tr("middle"), tr("right")};
  // Button id i sits at row i / 3 and column i % 3, matching the header's row-by-row numbering;
  // the tooltip names the column first, then the row.
  for (int i = 0; i < 9; ++i) {
    auto* b = new QRadioButton;
    b->setObjectName(QString("PositionRadio%1").arg(i));
    b->setToolTip(tr("Anchor at the %1 %2 of the box").arg(cols[i % 3], rows[i / 3]));
    b->setAccessibleName(b->toolTip());
    PositionGroup->addButton(b, i);
    square->addWidget(b, i / 3, i % 3);
  }
  // Id 6 is row 2, column 0: the bottom-left anchor is the default.
  PositionGroup->button(6)->setChecked(true);
  pl->addLayout(square);
  auto* offsets = new QFormLayout;
  XPositionEdit = new QLineEdit;
  XPositionEdit->setObjectName("XPositionEdit");
  YPositionEdit = new QLineEdit;
  YPositionEdit->setObjectName("YPositionEdit");
  // The validator still lets intermediate text such as an empty field or a lone "-" stay in the
  // edit; toInt turns either into 0 in Parameters.
  for (QLineEdit* e : {XPositionEdit, YPositionEdit}) e->setValidator(new QIntValidator(-32768, 32767, e));
  offsets->addRow(tr("X position"), XPositionEdit);
  offsets->addRow(tr("Y position"), YPositionEdit);
  pl->addLayout(offsets);
  layout->addWidget(position);

  auto* size = new QGroupBox(tr(" Size "));
  size->setObjectName("SizeGroup");
  auto* sl = new QFormLayout(size);
  MultiplierEdit = new QSpinBox;
  MultiplierEdit->setObjectName("MultiplierEdit");
  MultiplierEdit->setRange(1, 100);
  MultiplierEdit->setValue(4);
  sl->addRow(tr("Multiplier"), MultiplierEdit);
  layout->addWidget(size);
  layout->addStretch();
  return page;
}

QString TConvertBitmapToContoursForm::ImageFileFilter() {
  QStringList patterns;
  // Example: formats "png" and "jpg" give "Images (*.png *.jpg);;Bitmaps (*.bmp);;All files (*)".
  for (const QByteArray& f : QImageReader::supportedImageFormats()) patterns << "*." + QString::fromLatin1(f);
  return tr("Images (%1)").arg(patterns.join(' ')) + ";;" + tr("Bitmaps (*.bmp)") + ";;" + tr("All files (*)");
}

// Only one existing file can be chosen; Cancel or an empty selection returns and keeps the current
// picture and preview.
void TConvertBitmapToContoursForm::LoadClick() {
  QFileDialog dialog(this, tr("Load Image"));
  dialog.setObjectName("LoadImageDialog");
  dialog.setNameFilter(ImageFileFilter());
  dialog.setDefaultSuffix("bmp");
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  LoadFile(dialog.selectedFiles().first());
}

// A null image from the reader means the read failed; the message carries the reader's error text,
// and FSource, the pictures and Generate are left as they were.
bool TConvertBitmapToContoursForm::LoadFile(const QString& path) {
  QImageReader reader(path);
  const QImage image = reader.read();
  if (image.isNull()) {
    DefaultPrompter().Message(TMsgKind::Error,
                              tr("The image %1 cannot be read: %2").arg(path, reader.errorString()).toStdString(),
                              TMsgButtons::OK);
    return false;
  }
  SetSourceImage(image);
  return true;
}

// adjustSize is needed because the scroll area does not resize the label. With a null image
// Preview returns at once, so the previous preview and the Generate state remain.
void TConvertBitmapToContoursForm::SetSourceImage(const QImage& image) {
  FSource = image;
  SourcePicture->setPixmap(QPixmap::fromImage(image));
  SourcePicture->adjustSize();
  Preview();
}

TTraceParameters TConvertBitmapToContoursForm::Parameters() const {
  TTraceParameters p;
  // The spin box value is inverted: 63 on the dialog becomes a tracer threshold of 192, 0 becomes
  // 255.
  p.Threshold = static_cast<uint8_t>(255 - ThresholdEdit->value());
  p.NegativeImage = NegativeImageCheck->isChecked();
  const int count = FilterCountEdit->value();
  // Example: Dilate with a count of 3 gives -3, Erode with 3 gives 3, No filter gives 0 whatever
  // the count.
  p.FilterPasses = FilterCombo->currentIndex() == 1 ? -count : FilterCombo->currentIndex() == 2 ? count : 0;
  p.IncludeDiagonals = IncludeDiagonalsCheck->isChecked();
  p.RemoveKnees = RemoveKneesCheck->isChecked();
  p.MinimumPoints = MinimumPixelsEdit->value();
  p.MaxErrorDistance = NearestD(MaxErrorDistanceEdit->value());
  p.MaxQuadraticError = NearestD(MaxQuadraticErrorEdit->value());
  p.MaxAttempts = MaxAttemptsEdit->value();
  p.MaxAngleDifference = MaxAngleDifferenceEdit->value();
  p.BoundToContours = BoundingContoursRadio->isChecked();
  // checkedId is -1 when no button is checked; that falls back to 0, the top-left anchor.
  p.Anchor = std::max(PositionGroup->checkedId(), 0);
  p.OffsetX = XPositionEdit->text().toInt();  // empty counts as 0
  p.OffsetY = YPositionEdit->text().toInt();
  p.Multiplier = MultiplierEdit->value();
  return p;
}

// A picture with no pixels is not traced. The tracer keeps only a pointer to the local source,
// which is safe here because both live only for this call.
void TConvertBitmapToContoursForm::Preview() {
  if (FSource.isNull() || FSource.width() == 0 || FSource.height() == 0) return;
  const TTraceImage source = TraceImageFromQImage(FSource);
  TBitmapToContours tracer;
  tracer.Source = &source;
  tracer.Params = Parameters();
  // Kept in FPreview so PreviewImage can return it after the call; Generate stays enabled from the
  // first successful preview on.
  FPreview = QImageFromTraceImage(tracer.Preview());
  PreviewPicture->setPixmap(QPixmap::fromImage(FPreview));
  PreviewPicture->adjustSize();
  GenerateButton->setEnabled(true);
}

// Returning true consumes the double click so it goes no further; every other event and object
// goes to the base filter.
bool TConvertBitmapToContoursForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick &&
      (watched == SourcePicture || watched == SourceFrame->viewport())) {
    LoadClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace cvl
