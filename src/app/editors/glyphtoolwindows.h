#pragma once
// The two tool windows of the glyph editors that the main window docks: the transformation
// window (pages Position, Rotation, Scale, Mirror, Size, Skew, each with its Apply button) and
// the "New Contour" window (Apply, Back, Cancel). They hold no geometry: the active editor
// reads their fields when an Apply button is pressed and keeps their state in step with its
// selection.
#include <QWidget>
#include <optional>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace cvl {

class TTransformToolWindow : public QWidget {
  Q_OBJECT
public:
  enum TPage { PagePosition = 0, PageRotation, PageScale, PageMirror, PageSize, PageSkew };

  explicit TTransformToolWindow(QWidget* parent = nullptr);

  // ---- state, set by the active editor
  // Everything disabled (no editor active, or a font window).
  void DisableAll();
  // Contour mode: the fields and Apply buttons follow `selected`; with a selection X and Y show
  // the frame's bottom-left corner and the Size page its width and height (font units); without
  // one the fields go back to their resting values. "On curve" is disabled.
  void ShowContourState(bool selected, double x, double y, double width, double height);
  // Point mode: only the Position page works (when points are selected); X and Y show the
  // common value of the selected points or stay empty when they differ; "On curve" shows the
  // common state or the grayed state.
  void ShowPointState(bool selected, std::optional<int> x, std::optional<int> y, Qt::CheckState onCurve);
  // Fields back to their resting values (skews 0, sizes 100, scales 100, rotation 0, X and Y 0).
  void ResetFields();

  // ---- values, read by the editor on Apply
  // X and Y of the Position page; nullopt for an empty (or unreadable) field.
  std::optional<double> PositionX() const;
  std::optional<double> PositionY() const;
  Qt::CheckState OnCurveState() const;
  double RotationDegrees() const;
  double ScaleH() const;  // percent
  double ScaleV() const;
  bool MirrorHorizontal() const;
  bool MirrorVertical() const;
  int SizeH() const;  // font units
  int SizeV() const;
  double SkewH() const;
  double SkewV() const;

  // ---- controls, for the main window's layout and the tests
  QTabWidget* Pages() const { return FPages; }
  QLineEdit* PositionXField() const { return FPosX; }
  QLineEdit* PositionYField() const { return FPosY; }
  QCheckBox* OnCurveBox() const { return FOnCurve; }
  QDoubleSpinBox* RotationField() const { return FRotation; }
  QDoubleSpinBox* ScaleHField() const { return FScaleH; }
  QDoubleSpinBox* ScaleVField() const { return FScaleV; }
  QCheckBox* MirrorHorizontalBox() const { return FMirrorH; }
  QCheckBox* MirrorVerticalBox() const { return FMirrorV; }
  QSpinBox* SizeHField() const { return FSizeH; }
  QSpinBox* SizeVField() const { return FSizeV; }
  QDoubleSpinBox* SkewHField() const { return FSkewH; }
  QDoubleSpinBox* SkewVField() const { return FSkewV; }
  QPushButton* ApplyButton(TPage page) const { return FApply[page]; }

signals:
  void ApplyPosition();
  void ApplyRotation();
  void ApplyScale();
  void ApplyMirror();
  void ApplySize();
  void ApplySkew();

private:
  void EnablePage(TPage page, bool on);
  QTabWidget* FPages = nullptr;
  QLineEdit* FPosX = nullptr;
  QLineEdit* FPosY = nullptr;
  QCheckBox* FOnCurve = nullptr;
  QDoubleSpinBox* FRotation = nullptr;
  QDoubleSpinBox* FScaleH = nullptr;
  QDoubleSpinBox* FScaleV = nullptr;
  QCheckBox* FMirrorH = nullptr;
  QCheckBox* FMirrorV = nullptr;
  QSpinBox* FSizeH = nullptr;
  QSpinBox* FSizeV = nullptr;
  QDoubleSpinBox* FSkewH = nullptr;
  QDoubleSpinBox* FSkewV = nullptr;
  QPushButton* FApply[6] = {};
  QWidget* FPageWidgets[6] = {};
};

// The "New Contour" tool window: shown while the new-contour tool runs.
class TNewContourToolWindow : public QWidget {
  Q_OBJECT
public:
  explicit TNewContourToolWindow(QWidget* parent = nullptr);
  QPushButton* ApplyButton() const { return FApply; }
  QPushButton* BackButton() const { return FBack; }
  QPushButton* CancelButton() const { return FCancel; }

signals:
  void ApplyClicked();
  void BackClicked();
  void CancelClicked();

private:
  QPushButton* FApply = nullptr;
  QPushButton* FBack = nullptr;
  QPushButton* FCancel = nullptr;
};

}  // namespace cvl
