#pragma once
// The composite-glyph editor (TGlyphEditCompositeForm) and its "Add Glyph" picker
// (TCompAddGlyphForm). The editor is modal and works on the document's draft of the font
// (EditCompositeGlyph): Cancel changes nothing, OK applies the whole edit, the glyph's
// variations included, as one undo step "Edit composite glyph".
#include <QDialog>
#include <functional>
#include <memory>

#include "editors/glyphpreview.h"
#include "font/rules/composites.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSpinBox;

namespace cvl {

class TFTfont;
class TGlyphPreview;
class TMDIChild;

class TCompAddGlyphForm : public QDialog {
  Q_OBJECT
public:
  TCompAddGlyphForm(const TFTfont& font, int startIndex, QWidget* parent = nullptr);

  int GlyphIndex() const;  // the glyph shown (index from 0)
  void SetGlyphIndex(int index);
  QScrollBar* GlyphScrollBar() const { return FScroll; }
  TGlyphPreview* Preview() const { return FPreview; }
  QLineEdit* FindField() const { return FFind; }
  QLabel* GlyphNameLabel() const { return FName; }

  // Runs the picker: the glyph index chosen, -1 when cancelled. Tests replace ExecHook.
  static int Pick(const TFTfont& font, int startIndex, QWidget* parent);
  static std::function<int(TCompAddGlyphForm& form)> ExecHook;

private:
  void ShowGlyph();
  // Shows the glyph the typed text finds (FindGlyphByTyping).
  void FindTyped(const QString& text);

  const TFTfont& FFont;
  TGlyphPreview* FPreview = nullptr;
  QScrollBar* FScroll = nullptr;
  QGroupBox* FFrame = nullptr;
  QLineEdit* FFind = nullptr;
  QLabel* FName = nullptr;
};

class TGlyphEditCompositeForm : public QDialog {
  Q_OBJECT
public:
  // glyphNumber: the composite glyph (index + 1); windowNumber: the font window's + 1.
  TGlyphEditCompositeForm(TFTfont& font, int glyphNumber, int windowNumber, QWidget* parent = nullptr);
  ~TGlyphEditCompositeForm() override;

  TCompositeEditModel& Model() { return *FModel; }
  double Zoom() const { return FZoom; }
  void SetZoom(double zoom);

  // The controls, for tests.
  TGlyphPreview* GlyphPicture() const { return FGlyphPicture; }
  TGlyphPreview* ComponentPicture() const { return FComponentPicture; }
  QScrollBar* ComponentScrollBar() const { return FScroll; }
  QLabel* CountLabel() const { return FCountLabel; }
  QPushButton* AddButton() const { return FAddButton; }
  QPushButton* DeleteButton() const { return FDeleteButton; }
  QPushButton* MoveUpButton() const { return FUpButton; }
  QPushButton* MoveDownButton() const { return FDownButton; }
  QSpinBox* XOffsetField() const { return FXOffset; }
  QSpinBox* YOffsetField() const { return FYOffset; }
  QSpinBox* XScaleField() const { return FXScale; }
  QSpinBox* YScaleField() const { return FYScale; }
  QRadioButton* NoneButton() const { return FNone; }
  QRadioButton* Turn90Button() const { return FTurn90; }
  QRadioButton* Turn270Button() const { return FTurn270; }
  QCheckBox* UseMetricsBox() const { return FUseMetrics; }
  QMenu* ZoomMenu() const { return FZoomMenu; }

  // The device x positions of the two metric lines in the glyph picture at a pixel ratio.
  std::pair<int, int> MetricLinePositions(int ratio, const TPreviewPlacement& devicePlacement) const;

  // Shows the form modally: QDialog::Accepted or Rejected. Tests replace ExecHook.
  int Run();
  static std::function<int(TGlyphEditCompositeForm& form)> ExecHook;

  void AddComponentClick();
  void DeleteComponentClick();
  void MoveComponentClick(int delta);

private:
  // Warns once when the glyph's variations could not follow an edit.
  void TellVariationsError();
  void Refresh();
  void Redraw();
  void OffsetChanged();
  void ScaleChanged();
  void TurnClicked(int id);
  void UseMetricsClicked(bool on);
  void ScrollChanged(int position);
  void StepZoom();
  void DrawMetricLines(QImage& image, int ratio, const TPreviewPlacement& placement) const;
  TPreviewPlacement GlyphPlacement(int width, int height) const;

  TFTfont& FFont;
  std::unique_ptr<TCompositeEditModel> FModel;
  double FZoom = 1.0;
  bool FLoading = false;  // the controls are being set from the model
  bool FVariationsErrorTold = false;

  TGlyphPreview* FGlyphPicture = nullptr;
  TGlyphPreview* FComponentPicture = nullptr;
  QScrollBar* FScroll = nullptr;
  QLabel* FCountLabel = nullptr;
  QPushButton* FAddButton = nullptr;
  QPushButton* FDeleteButton = nullptr;
  QPushButton* FUpButton = nullptr;
  QPushButton* FDownButton = nullptr;
  QGroupBox* FPositionGroup = nullptr;
  QGroupBox* FScaleGroup = nullptr;
  QGroupBox* FRotationGroup = nullptr;
  QSpinBox* FXOffset = nullptr;
  QSpinBox* FYOffset = nullptr;
  QSpinBox* FXScale = nullptr;
  QSpinBox* FYScale = nullptr;
  QButtonGroup* FTurns = nullptr;
  QRadioButton* FNone = nullptr;
  QRadioButton* FTurn90 = nullptr;
  QRadioButton* FTurn270 = nullptr;
  QCheckBox* FUseMetrics = nullptr;
  QMenu* FZoomMenu = nullptr;
  QAction* FZoomActions[3] = {nullptr, nullptr, nullptr};
};

// Opens the composite-glyph editor on glyph index glyphIndex of the font window, through its
// document: an empty glyph becomes composite first, a composite's instructions are removed
// (they would no longer fit its components). Cancel changes nothing; OK empties a composite
// left without components and applies one undo step "Edit composite glyph" when anything
// changed, marking the font modified. The window redraws. True on OK.
bool EditCompositeGlyph(TMDIChild& fontWindow, int glyphIndex);

}  // namespace cvl
