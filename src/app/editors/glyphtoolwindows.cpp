/*
 * Builds two tool panels for the glyph editor. TTransformToolWindow has six tabbed pages
 * (position, rotation, scale, mirror, size and skew); each has its own fields and an Apply button
 * connected to the matching Apply member, and the editor reads the fields back through getters.
 * All pages start disabled. ShowContourState (contours) or ShowPointState (points) then decides
 * which pages are usable and what the fields show. TNewContourToolWindow is three buttons whose
 * clicks are connected to its ApplyClicked, BackClicked and CancelClicked members.
 */
#include "editors/glyphtoolwindows.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace cvl {

namespace {

// The field has no parent until the form layout's addRow adopts it.
QDoubleSpinBox* MakeDoubleField(const QString& name, double lo, double hi, int decimals, double value) {
  auto* f = new QDoubleSpinBox;
  f->setObjectName(name);
  f->setRange(lo, hi);
  f->setDecimals(decimals);
  f->setValue(value);
  // valueChanged fires only on Enter or when focus leaves, not on each keystroke.
  f->setKeyboardTracking(false);
  return f;
}

QSpinBox* MakeIntField(const QString& name, int lo, int hi, int value) {
  auto* f = new QSpinBox;
  f->setObjectName(name);
  f->setRange(lo, hi);
  f->setValue(value);
  return f;
}

QLineEdit* MakeCoordinateField(const QString& name) {
  auto* f = new QLineEdit;
  f->setObjectName(name);
  // The C locale makes the decimal separator a point whatever the system locale, matching
  // ReadCoordinate's parsing. Standard notation rules out exponents.
  auto* v = new QDoubleValidator(-32768, 32767, 3, f);
  v->setLocale(QLocale::c());
  v->setNotation(QDoubleValidator::StandardNotation);
  f->setValidator(v);
  return f;
}

QString CoordinateText(double v) {
  // Whole font units show without decimals; the frame may sit between units at low zoom.
  if (std::abs(v - std::nearbyint(v)) < 1e-9) return QString::number(static_cast<long long>(std::nearbyint(v)));
  return QString::number(v, 'f', 2);
}

std::optional<double> ReadCoordinate(const QLineEdit* field) {
  const QString text = field->text().trimmed();
  // A blank field means no value, as ShowPointState leaves it for an absent coordinate.
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const double v = QLocale::c().toDouble(text, &ok);
  // Text that does not parse, or gives an infinite value, counts as no value.
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

TTransformToolWindow::TTransformToolWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("TransformToolWindow");
  FPages = new QTabWidget(this);
  FPages->setObjectName("TransformPages");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->addWidget(FPages);

  // Each page is stored under its TPage entry, and tabs are added in the order Position to Skew.
  auto page = [this](TPage index, const QString& name, const QString& title) {
    auto* w = new QWidget;
    w->setObjectName(name);
    auto* form = new QFormLayout(w);
    FPageWidgets[index] = w;
    FPages->addTab(w, title);
    return form;
  };
  // The Apply button is the page's last row and is kept in FApply under the same TPage entry.
  auto apply = [this](TPage index, QFormLayout* form, const QString& name) {
    auto* b = new QPushButton(tr("Apply"));
    b->setObjectName(name);
    form->addRow(b);
    FApply[index] = b;
    return b;
  };

  QFormLayout* position = page(PagePosition, "PositionPage", tr("Position"));
  FPosX = MakeCoordinateField("PositionXField");
  FPosY = MakeCoordinateField("PositionYField");
  position->addRow(tr("X:"), FPosX);
  position->addRow(tr("Y:"), FPosY);
  FOnCurve = new QCheckBox(tr("On curve"));
  FOnCurve->setObjectName("OnCurveBox");
  // The partially checked state is used whenever no point is selected.
  FOnCurve->setTristate(true);
  FOnCurve->setCheckState(Qt::PartiallyChecked);
  position->addRow(FOnCurve);
  connect(apply(PagePosition, position, "ApplyPositionButton"), &QPushButton::clicked, this,
          &TTransformToolWindow::ApplyPosition);

  QFormLayout* rotation = page(PageRotation, "RotationPage", tr("Rotation"));
  FRotation = MakeDoubleField("RotationField", -360, 360, 2, 0);
  FRotation->setSuffix(QString::fromUtf8("\u00b0"));
  rotation->addRow(tr("Angle:"), FRotation);
  connect(apply(PageRotation, rotation, "ApplyRotationButton"), &QPushButton::clicked, this,
          &TTransformToolWindow::ApplyRotation);

  QFormLayout* scale = page(PageScale, "ScalePage", tr("Scale"));
  // The scale is a percentage, where 100 leaves the size unchanged. The lower bound keeps the
  // factor above zero.
  FScaleH = MakeDoubleField("ScaleHField", 0.01, 1000, 2, 100);
  FScaleV = MakeDoubleField("ScaleVField", 0.01, 1000, 2, 100);
  FScaleH->setSuffix(" %");
  FScaleV->setSuffix(" %");
  scale->addRow(tr("H:"), FScaleH);
  scale->addRow(tr("V:"), FScaleV);
  connect(apply(PageScale, scale, "ApplyScaleButton"), &QPushButton::clicked, this,
          &TTransformToolWindow::ApplyScale);

  QFormLayout* mirror = page(PageMirror, "MirrorPage", tr("Mirror"));
  FMirrorH = new QCheckBox(tr("Horizontal"));
  FMirrorH->setObjectName("MirrorHorizontalBox");
  FMirrorV = new QCheckBox(tr("Vertical"));
  FMirrorV->setObjectName("MirrorVerticalBox");
  mirror->addRow(FMirrorH);
  mirror->addRow(FMirrorV);
  connect(apply(PageMirror, mirror, "ApplyMirrorButton"), &QPushButton::clicked, this,
          &TTransformToolWindow::ApplyMirror);

  QFormLayout* size = page(PageSize, "SizePage", tr("Size"));
  // The range 1..32767 matches the clamp in ShowContourState.
  FSizeH = MakeIntField("SizeHField", 1, 32767, 100);
  FSizeV = MakeIntField("SizeVField", 1, 32767, 100);
  size->addRow(tr("H:"), FSizeH);
  size->addRow(tr("V:"), FSizeV);
  connect(apply(PageSize, size, "ApplySizeButton"), &QPushButton::clicked, this, &TTransformToolWindow::ApplySize);

  QFormLayout* skew = page(PageSkew, "SkewPage", tr("Skew"));
  FSkewH = MakeDoubleField("SkewHField", -1000, 1000, 3, 0);
  FSkewV = MakeDoubleField("SkewVField", -1000, 1000, 3, 0);
  skew->addRow(tr("H:"), FSkewH);
  skew->addRow(tr("V:"), FSkewV);
  connect(apply(PageSkew, skew, "ApplySkewButton"), &QPushButton::clicked, this, &TTransformToolWindow::ApplySkew);

  FPages->setCurrentIndex(PagePosition);
  FPages->setUsesScrollButtons(false);  // all six page tabs in view
  // Nothing can be applied until the editor reports a selection.
  DisableAll();
}

void TTransformToolWindow::EnablePage(TPage page, bool on) {
  // The children are disabled, not the page itself, so the tab can still be opened and viewed.
  for (QWidget* w : FPageWidgets[page]->findChildren<QWidget*>()) w->setEnabled(on);
}

void TTransformToolWindow::DisableAll() {
  for (int p = PagePosition; p <= PageSkew; ++p) EnablePage(TPage(p), false);
}

// The fields return to neutral values (zero offset, angle and skew, 100% scale). The mirror and
// on-curve boxes are left as they are.
void TTransformToolWindow::ResetFields() {
  FPosX->setText("0");
  FPosY->setText("0");
  FRotation->setValue(0);
  FScaleH->setValue(100);
  FScaleV->setValue(100);
  FSizeH->setValue(100);
  FSizeV->setValue(100);
  FSkewH->setValue(0);
  FSkewV->setValue(0);
}

void TTransformToolWindow::ShowContourState(bool selected, double x, double y, double width, double height) {
  for (int p = PagePosition; p <= PageSkew; ++p) EnablePage(TPage(p), selected);
  // The on-curve state applies only to single points, so it is never editable for contours.
  FOnCurve->setEnabled(false);
  if (!selected) {
    ResetFields();
    return;
  }
  const QString xs = CoordinateText(x), ys = CoordinateText(y);
  // Text is written only when it differs, so an unchanged report does not reset the field's cursor
  // or edit history.
  if (FPosX->text() != xs) FPosX->setText(xs);
  if (FPosY->text() != ys) FPosY->setText(ys);
  // The size is rounded and clamped to the field's range. For example, a width of 0.4 rounds to 0
  // and shows as 1.
  const int w = std::clamp(static_cast<int>(std::lround(width)), 1, 32767);
  const int h = std::clamp(static_cast<int>(std::lround(height)), 1, 32767);
  if (FSizeH->value() != w) FSizeH->setValue(w);
  if (FSizeV->value() != h) FSizeV->setValue(h);
}

void TTransformToolWindow::ShowPointState(bool selected, std::optional<int> x, std::optional<int> y,
                                          Qt::CheckState onCurve) {
  // For points, only the position page stays usable.
  for (int p = PageRotation; p <= PageSkew; ++p) EnablePage(TPage(p), false);
  EnablePage(PagePosition, selected);
  // An absent coordinate leaves the field blank, and PositionX or PositionY then return no value.
  const QString xs = x ? QString::number(*x) : QString();
  const QString ys = y ? QString::number(*y) : QString();
  if (FPosX->text() != xs) FPosX->setText(xs);
  if (FPosY->text() != ys) FPosY->setText(ys);
  FOnCurve->setCheckState(selected ? onCurve : Qt::PartiallyChecked);
}

// Both return no value while the field is blank or does not parse.
std::optional<double> TTransformToolWindow::PositionX() const { return ReadCoordinate(FPosX); }
std::optional<double> TTransformToolWindow::PositionY() const { return ReadCoordinate(FPosY); }
Qt::CheckState TTransformToolWindow::OnCurveState() const { return FOnCurve->checkState(); }
double TTransformToolWindow::RotationDegrees() const { return FRotation->value(); }
// The values are in percent, as shown in the fields.
double TTransformToolWindow::ScaleH() const { return FScaleH->value(); }
double TTransformToolWindow::ScaleV() const { return FScaleV->value(); }
bool TTransformToolWindow::MirrorHorizontal() const { return FMirrorH->isChecked(); }
bool TTransformToolWindow::MirrorVertical() const { return FMirrorV->isChecked(); }
int TTransformToolWindow::SizeH() const { return FSizeH->value(); }
int TTransformToolWindow::SizeV() const { return FSizeV->value(); }
double TTransformToolWindow::SkewH() const { return FSkewH->value(); }
double TTransformToolWindow::SkewV() const { return FSkewV->value(); }

TNewContourToolWindow::TNewContourToolWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("NewContourToolWindow");
  auto* layout = new QVBoxLayout(this);
  FApply = new QPushButton(tr("Apply"), this);
  FApply->setObjectName("NewContourApplyButton");
  FBack = new QPushButton(tr("Back"), this);
  FBack->setObjectName("NewContourBackButton");
  FCancel = new QPushButton(tr("Cancel"), this);
  FCancel->setObjectName("NewContourCancelButton");
  for (QPushButton* b : {FApply, FBack, FCancel}) {
    // This keeps focus on the glyph editor when one of these buttons is pressed.
    b->setFocusPolicy(Qt::NoFocus);  // keys stay with the editor
    layout->addWidget(b);
  }
  // The stretch keeps the buttons together at the top when the panel is taller than they need.
  layout->addStretch();
  connect(FApply, &QPushButton::clicked, this, &TNewContourToolWindow::ApplyClicked);
  connect(FBack, &QPushButton::clicked, this, &TNewContourToolWindow::BackClicked);
  connect(FCancel, &QPushButton::clicked, this, &TNewContourToolWindow::CancelClicked);
}

}  // namespace cvl
