#pragma once
// TConvertBitmapToContoursForm, "Import Image": loads a picture, sets the tracing
// parameters, previews the black-and-white picture the tracer works on, and closes with
// Generate once a preview was made.
#include <QDialog>
#include <QImage>
#include <QString>

#include "tracing/bitmaptocontours.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace cvl {

class TConvertBitmapToContoursForm : public QDialog {
  Q_OBJECT
public:
  explicit TConvertBitmapToContoursForm(QWidget* parent = nullptr);

  // The picture loaded (null before Load).
  const QImage& SourceImage() const { return FSource; }
  // Loads a picture file and previews it; false (with a message) when it cannot be read.
  bool LoadFile(const QString& path);
  // Takes a picture as if it had been loaded, and previews it.
  void SetSourceImage(const QImage& image);
  // The tracer's parameters from the controls, as Generate hands them over.
  TTraceParameters Parameters() const;
  // The preview on the right (null before the first preview).
  const QImage& PreviewImage() const { return FPreview; }
  // Runs the preview: nothing when there is no picture.
  void Preview();
  // The file filter of Load: every picture format the program reads.
  static QString ImageFileFilter();

  // Controls, by their captions.
  QTabWidget* Pages = nullptr;
  QLabel* SourcePicture = nullptr;
  QLabel* PreviewPicture = nullptr;
  QScrollArea* SourceFrame = nullptr;
  QScrollArea* PreviewFrame = nullptr;
  QPushButton* LoadButton = nullptr;
  QPushButton* PreviewButton = nullptr;
  QSlider* ThresholdSlider = nullptr;
  QSpinBox* ThresholdEdit = nullptr;
  QCheckBox* NegativeImageCheck = nullptr;
  QComboBox* FilterCombo = nullptr;
  QSpinBox* FilterCountEdit = nullptr;
  QSpinBox* MinimumPixelsEdit = nullptr;
  QDoubleSpinBox* MaxErrorDistanceEdit = nullptr;
  QDoubleSpinBox* MaxQuadraticErrorEdit = nullptr;
  QSpinBox* MaxAttemptsEdit = nullptr;
  QDoubleSpinBox* MaxAngleDifferenceEdit = nullptr;
  QCheckBox* IncludeDiagonalsCheck = nullptr;
  QCheckBox* RemoveKneesCheck = nullptr;
  QRadioButton* BoundingImageRadio = nullptr;
  QRadioButton* BoundingContoursRadio = nullptr;
  QButtonGroup* PositionGroup = nullptr;  // ids 0..8, row by row from the top left
  QLineEdit* XPositionEdit = nullptr;
  QLineEdit* YPositionEdit = nullptr;
  QSpinBox* MultiplierEdit = nullptr;
  QPushButton* GenerateButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* HelpButton = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void LoadClick();
  QWidget* CreateImagePage();
  QWidget* CreateImportPage();
  QWidget* CreateGlyphPage();

  QImage FSource;
  QImage FPreview;
};

}  // namespace cvl
