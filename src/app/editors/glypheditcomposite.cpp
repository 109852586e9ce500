/*
 * Two modal dialogs and an entry point for editing a composite glyph. TCompAddGlyphForm picks one
 * glyph index, either with a scroll bar or by typing a name, character or index.
 * TGlyphEditCompositeForm shows the composite glyph and its selected component, and sends every
 * control change to a TCompositeEditModel. Refresh then copies the model back into the controls,
 * with FLoading set so those writes are not sent back to the model. EditCompositeGlyph opens the
 * editor on the document's draft font inside EditGlyph. Glyph numbers passed to glyf, post and the
 * previews are the index plus one.
 */
#include "editors/glypheditcomposite.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "base/numeric.h"
#include "base/prompter.h"
#include "editors/glyphpreview.h"
#include "font/font.h"
#include "font/glyphselector.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/post.h"
#include "font/tablesnapshot.h"
#include "platform/qtdrawingsurface.h"
#include "shell/cvlchildwin.h"
#include "shell/cvlhelp.h"
#include "shell/fontdocument.h"

namespace cvl {

namespace {

// Adds a Help button in HelpRole. The topic is captured by value, and the dialog is the
// connection's context, so the connection ends when the dialog is destroyed.
QPushButton* AddHelpButton(QDialogButtonBox* box, QDialog* dialog, const QString& topic) {
  QPushButton* help = box->addButton(QDialog::tr("&Help"), QDialogButtonBox::HelpRole);
  help->setObjectName("HelpButton");
  QObject::connect(help, &QPushButton::clicked, dialog, [topic] { ShowHelp(topic); });
  return help;
}

// Shows an information message with only an OK button through the default prompter; the text goes
// to it as a std::string.
void Inform(const QString& text) {
  DefaultPrompter().Message(TMsgKind::Information, text.toStdString(), TMsgButtons::OK);
}

}  // namespace

// ---- the "Add Glyph" picker ---------------------------------------------------------------

std::function<int(TCompAddGlyphForm&)> TCompAddGlyphForm::ExecHook;

// The scroll bar's value is the only record of the chosen index. GlyphIndex, SetGlyphIndex and
// ShowGlyph all read or write it.
TCompAddGlyphForm::TCompAddGlyphForm(const TFTfont& font, int startIndex, QWidget* parent)
    : QDialog(parent), FFont(font) {
  setObjectName("CompAddGlyphForm");
  setWindowTitle(tr("Add Glyph"));
  FFrame = new QGroupBox(this);
  FFrame->setObjectName("GlyphFrame");
  FPreview = new TGlyphPreview(FFrame);
  FPreview->setObjectName("GlyphPreview");
  FPreview->setMinimumSize(180, 180);
  FScroll = new QScrollBar(Qt::Vertical, FFrame);
  FScroll->setObjectName("GlyphScrollBar");
  // A font without a glyf table counts as having no glyphs.
  const int count = font.Table<TFTglyf>() ? font.Table<TFTglyf>()->Count() : 0;
  // std::max keeps the range from inverting when there are no glyphs: a count of 0 gives the range
  // 0..0 instead of 0..-1.
  FScroll->setRange(0, std::max(0, count - 1));
  FScroll->setPageStep(10);
  auto* frameLayout = new QHBoxLayout(FFrame);
  frameLayout->addWidget(FPreview, 1);
  frameLayout->addWidget(FScroll);

  // Typing finds a glyph: its name (or the start of it), its character or its index.
  FFind = new QLineEdit(this);
  FFind->setObjectName("FindField");
  FFind->setPlaceholderText(tr("name, character or index"));
  FFind->setClearButtonEnabled(true);
  auto* findLabel = new QLabel(tr("&Find:"), this);
  findLabel->setBuddy(FFind);
  FName = new QLabel(this);
  FName->setObjectName("GlyphNameLabel");
  FName->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* findRow = new QHBoxLayout;
  findRow->addWidget(findLabel);
  findRow->addWidget(FFind, 1);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  box->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
  box->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
  AddHelpButton(box, this, "compositeadd");
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(findRow);
  layout->addWidget(FFrame, 1);
  layout->addWidget(FName);
  layout->addWidget(box);

  // Typed text moves the scroll bar, and the scroll bar's valueChanged redraws, so both kinds of
  // input reach the display through ShowGlyph.
  connect(FScroll, &QScrollBar::valueChanged, this, [this] { ShowGlyph(); });
  // textEdited fires only on user edits, not on programmatic text changes.
  connect(FFind, &QLineEdit::textEdited, this, [this](const QString& text) { FindTyped(text); });
  // QScrollBar clamps setValue to its range, so a start index of 500 in a 100-glyph font shows
  // index 99.
  SetGlyphIndex(startIndex);
  // Called explicitly because valueChanged does not fire when startIndex equals the initial value
  // 0.
  ShowGlyph();
  FFind->setFocus();
}

// Looks up the typed text and moves the scroll bar only when something matches; otherwise the
// current glyph stays.
void TCompAddGlyphForm::FindTyped(const QString& text) {
  const std::optional<int> found = FindGlyphByTyping(FFont, text.toStdString());
  if (found) SetGlyphIndex(*found);
  // What was typed and matches nothing is marked, and the shown glyph stays.
  FFind->setStyleSheet(found || text.trimmed().isEmpty() ? QString() : QString("color: #b00000"));
  FFind->setToolTip(found || text.trimmed().isEmpty() ? QString() : tr("No glyph matches"));
}

int TCompAddGlyphForm::GlyphIndex() const { return FScroll->value(); }
void TCompAddGlyphForm::SetGlyphIndex(int index) { FScroll->setValue(index); }

// Updates the frame title, the preview and the name label from the scroll bar's current index.
void TCompAddGlyphForm::ShowGlyph() {
  FFrame->setTitle(tr(" Glyph: %1 ").arg(GlyphIndex()));
  // The preview takes a glyph number, so index 0 is passed as 1.
  FPreview->SetGlyph(&FFont, GlyphIndex() + 1);
  TNameFormat2 name;
  const TFTpost* post = FFont.Table<TFTpost>();
  // The label is empty when the font has no post table or no name is found for the glyph.
  FName->setText(post && post->GetGlyphName(GlyphIndex() + 1, name) ? QString::fromStdString(name.Name) : QString());
}

// The form lives on the stack for this call only. ExecHook, when set, replaces exec.
int TCompAddGlyphForm::Pick(const TFTfont& font, int startIndex, QWidget* parent) {
  TCompAddGlyphForm form(font, startIndex, parent);
  const int result = ExecHook ? ExecHook(form) : form.exec();
  // Accepted with index 7 showing returns 7; Cancel or closing the dialog returns -1.
  return result == QDialog::Accepted ? form.GlyphIndex() : -1;
}

// ---- the composite-glyph editor -----------------------------------------------------------

std::function<int(TGlyphEditCompositeForm&)> TGlyphEditCompositeForm::ExecHook;

namespace {

// Builds a spin box with a step of 100 and acceleration turned on, which suits both offsets and
// scales in thousandths.
QSpinBox* NumberField(QWidget* parent, const QString& name, int lo, int hi) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(lo, hi);
  s->setSingleStep(100);
  s->setKeyboardTracking(false);  // typed text counts when the field is left or Enter pressed
  s->setAccelerated(true);
  return s;
}

}  // namespace

// FModel holds the whole edit state for glyph number glyphNumber. The controls only mirror it.
TGlyphEditCompositeForm::TGlyphEditCompositeForm(TFTfont& font, int glyphNumber, int windowNumber, QWidget* parent)
    : QDialog(parent), FFont(font), FModel(std::make_unique<TCompositeEditModel>(font, glyphNumber)) {
  setObjectName("GlyphEditCompositeForm");
  setWindowTitle(tr("Composite Glyph"));
  SetWindowNumberOf(this, windowNumber);

  FGlyphPicture = new TGlyphPreview(this);
  FGlyphPicture->setObjectName("GlyphPicture");
  FGlyphPicture->setMinimumSize(320, 320);
  // The preview asks this form where to place the glyph and lets it draw the metric lines over the
  // finished image.
  FGlyphPicture->Placement = [this](int w, int h) { return GlyphPlacement(w, h); };
  FGlyphPicture->Overlay = [this](QImage& image, int ratio, const TPreviewPlacement& p) { DrawMetricLines(image, ratio, p); };
  connect(FGlyphPicture, &TGlyphPreview::DoubleClicked, this, [this] { StepZoom(); });
  FZoomMenu = new QMenu(this);
  FZoomMenu->setObjectName("ZoomMenu");
  // The same three zoom values appear in SetZoom and StepZoom, so all three places must change
  // together.
  const std::pair<QString, double> zooms[3] = {{tr("Normal"), 1.0}, {tr("Small"), 0.5}, {tr("Tiny"), 0.25}};
  for (int i = 0; i < 3; ++i) {
    FZoomActions[i] = FZoomMenu->addAction(zooms[i].first);
    FZoomActions[i]->setCheckable(true);
    const double z = zooms[i].second;
    // Each action captures its own zoom value by copy.
    connect(FZoomActions[i], &QAction::triggered, this, [this, z] { SetZoom(z); });
  }
  FGlyphPicture->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FGlyphPicture, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { FZoomMenu->popup(FGlyphPicture->mapToGlobal(at)); });

  // The right-hand column: the selected component, the list's scroll bar and its buttons.
  FComponentPicture = new TGlyphPreview(this);
  FComponentPicture->setObjectName("ComponentPicture");
  FComponentPicture->setMinimumSize(140, 140);
  FScroll = new QScrollBar(Qt::Vertical, this);
  FScroll->setObjectName("ComponentScrollBar");
  // Scroll positions are 1-based component numbers, matching the model's Selected(). The range
  // 1..1 stands for an empty list.
  FScroll->setRange(1, 1);
  auto* pictureRow = new QHBoxLayout;
  pictureRow->addWidget(FComponentPicture, 1);
  pictureRow->addWidget(FScroll);
  FCountLabel = new QLabel(this);
  FCountLabel->setObjectName("CountLabel");
  FAddButton = new QPushButton(tr("Add..."), this);
  FAddButton->setObjectName("AddButton");
  FDeleteButton = new QPushButton(tr("Delete"), this);
  FDeleteButton->setObjectName("DeleteButton");
  FDeleteButton->setAutoDefault(false);
  FAddButton->setAutoDefault(false);
  // Component order matters (the metrics component, points matched by number): the selected
  // one can move up or down the list.
  FUpButton = new QPushButton(tr("Move Up"), this);
  FUpButton->setObjectName("MoveUpButton");
  FUpButton->setAutoDefault(false);
  FDownButton = new QPushButton(tr("Move Down"), this);
  FDownButton->setObjectName("MoveDownButton");
  FDownButton->setAutoDefault(false);
  auto* buttonRow = new QGridLayout;
  buttonRow->addWidget(FAddButton, 0, 0);
  buttonRow->addWidget(FDeleteButton, 0, 1);
  buttonRow->addWidget(FUpButton, 1, 0);
  buttonRow->addWidget(FDownButton, 1, 1);

  FPositionGroup = new QGroupBox(tr(" Position "), this);
  FPositionGroup->setObjectName("PositionGroup");
  FXOffset = NumberField(FPositionGroup, "XOffsetField", -32768, 32767);
  FYOffset = NumberField(FPositionGroup, "YOffsetField", -32768, 32767);
  auto* positionLayout = new QFormLayout(FPositionGroup);
  positionLayout->addRow(tr("x offset:"), FXOffset);
  positionLayout->addRow(tr("y offset:"), FYOffset);

  // Scale is shown in thousandths, so 1000 means 1.0. The bounds match the clamp used in Refresh.
  FScaleGroup = new QGroupBox(tr(" Scale (x1000) "), this);
  FScaleGroup->setObjectName("ScaleGroup");
  FXScale = NumberField(FScaleGroup, "XScaleField", -2000, 1999);
  FYScale = NumberField(FScaleGroup, "YScaleField", -2000, 1999);
  auto* scaleLayout = new QFormLayout(FScaleGroup);
  scaleLayout->addRow(tr("x direction:"), FXScale);
  scaleLayout->addRow(tr("y direction:"), FYScale);

  FRotationGroup = new QGroupBox(tr(" Rotation "), this);
  FRotationGroup->setObjectName("RotationGroup");
  FNone = new QRadioButton(tr("None"), FRotationGroup);
  FNone->setObjectName("NoneButton");
  FTurn90 = new QRadioButton(tr("90 deg."), FRotationGroup);
  FTurn90->setObjectName("Turn90Button");
  FTurn270 = new QRadioButton(tr("270 deg."), FRotationGroup);
  FTurn270->setObjectName("Turn270Button");
  // The button ids are TComponentTurn values, so TurnClicked can cast idClicked's id straight to a
  // turn.
  FTurns = new QButtonGroup(this);
  FTurns->addButton(FNone, int(TComponentTurn::None));
  FTurns->addButton(FTurn90, int(TComponentTurn::Turn90));
  FTurns->addButton(FTurn270, int(TComponentTurn::Turn270));
  auto* rotationLayout = new QHBoxLayout(FRotationGroup);
  rotationLayout->addWidget(FNone);
  rotationLayout->addWidget(FTurn90);
  rotationLayout->addWidget(FTurn270);

  FUseMetrics = new QCheckBox(tr("Use this glyphs metrics"), this);
  FUseMetrics->setObjectName("UseMetricsBox");

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  box->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
  box->button(QDialogButtonBox::Ok)->setDefault(true);
  box->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
  AddHelpButton(box, this, "composite");
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* right = new QVBoxLayout;
  right->addLayout(pictureRow, 1);
  right->addWidget(FCountLabel);
  right->addLayout(buttonRow);
  right->addWidget(FPositionGroup);
  right->addWidget(FScaleGroup);
  right->addWidget(FRotationGroup);
  right->addWidget(FUseMetrics);
  right->addWidget(box);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(FGlyphPicture, 1);
  layout->addLayout(right);

  connect(FAddButton, &QPushButton::clicked, this, [this] { AddComponentClick(); });
  connect(FDeleteButton, &QPushButton::clicked, this, [this] { DeleteComponentClick(); });
  connect(FUpButton, &QPushButton::clicked, this, [this] { MoveComponentClick(-1); });
  connect(FDownButton, &QPushButton::clicked, this, [this] { MoveComponentClick(1); });
  // Each of these handlers returns at once while FLoading is set, so Refresh's writes to the
  // controls do not reach the model.
  for (QSpinBox* s : {FXOffset, FYOffset}) connect(s, &QSpinBox::valueChanged, this, [this] { OffsetChanged(); });
  for (QSpinBox* s : {FXScale, FYScale}) connect(s, &QSpinBox::valueChanged, this, [this] { ScaleChanged(); });
  connect(FTurns, &QButtonGroup::idClicked, this, [this](int id) { TurnClicked(id); });
  connect(FUseMetrics, &QCheckBox::clicked, this, [this](bool on) { UseMetricsClicked(on); });
  connect(FScroll, &QScrollBar::valueChanged, this, [this](int v) { ScrollChanged(v); });

  // Show: the first component selected when there is one.
  if (FModel->Count() > 0) {
    FScroll->setRange(1, FModel->Count());
    FScroll->setValue(1);
  }
  FModel->Settle();
  SetZoom(1.0);
  Refresh();
  FAddButton->setFocus();
  resize(760, 520);
}

TGlyphEditCompositeForm::~TGlyphEditCompositeForm() = default;

int TGlyphEditCompositeForm::Run() { return ExecHook ? ExecHook(*this) : exec(); }

// Only the menu action whose value equals zoom exactly gets checked. Any other value is still
// applied, with every action unchecked.
void TGlyphEditCompositeForm::SetZoom(double zoom) {
  FZoom = zoom;
  const double zooms[3] = {1.0, 0.5, 0.25};
  for (int i = 0; i < 3; ++i) FZoomActions[i]->setChecked(zooms[i] == zoom);
  Redraw();
}

// Cycles 1 → 0.5 → 0.25 → 1; any other zoom value goes back to 1.
void TGlyphEditCompositeForm::StepZoom() { SetZoom(FZoom == 1.0 ? 0.5 : FZoom == 0.5 ? 0.25 : 1.0); }

// A Selected() value of 0 means no component is selected. In that case the property groups are
// disabled and their values are left alone.
void TGlyphEditCompositeForm::Refresh() {
  FLoading = true;
  const int count = FModel->Count();
  const int selected = FModel->Selected();
  // With 3 components and the second selected, the label reads "2 of 3 glyphs".
  FCountLabel->setText(count == 0 ? tr("0 glyphs") : tr("%1 of %2 glyphs").arg(selected).arg(count));
  FDeleteButton->setEnabled(count > 0);
  // With count 3: selected 1 enables only Down, selected 3 enables only Up, and selected 0 enables
  // neither.
  FUpButton->setEnabled(selected > 1);
  FDownButton->setEnabled(selected != 0 && selected < count);
  for (QWidget* w : {static_cast<QWidget*>(FPositionGroup), static_cast<QWidget*>(FScaleGroup),
                     static_cast<QWidget*>(FRotationGroup), static_cast<QWidget*>(FUseMetrics)})
    w->setEnabled(selected != 0);
  FScroll->setEnabled(count > 1);
  if (selected != 0) {
    const TGlyphComponent& c = FModel->Working();
    FXOffset->setValue(c.DX);
    FYOffset->setValue(c.DY);
    // A factor of 0.5 shows as 500; 2.5 would be 2500 and is clamped to 1999 to fit the field.
    FXScale->setValue(static_cast<int>(std::clamp<int64_t>(Nearest(c.XScale * 1000), -2000, 1999)));
    FYScale->setValue(static_cast<int>(std::clamp<int64_t>(Nearest(c.YScale * 1000), -2000, 1999)));
    // A general 2x2 matrix checks no button: none of the three describes it.
    const TComponentTurn turn = TurnOf(c);
    // An exclusive group cannot have its checked button unchecked, so exclusivity is turned off
    // while all three may be cleared.
    FTurns->setExclusive(false);
    FNone->setChecked(turn == TComponentTurn::None);
    FTurn90->setChecked(turn == TComponentTurn::Turn90);
    FTurn270->setChecked(turn == TComponentTurn::Turn270);
    FTurns->setExclusive(true);
    // This runs after the loop above, so a 90 or 270 turn disables the scale fields even when a
    // component is selected.
    FScaleGroup->setEnabled(turn == TComponentTurn::None || turn == TComponentTurn::General);
    FUseMetrics->setChecked(c.UseMyMetrics);
  }
  FLoading = false;
  Redraw();
}

// Both previews are rebuilt from the draft font on every call. With no selection the component
// picture is given glyph number 0.
void TGlyphEditCompositeForm::Redraw() {
  FGlyphPicture->SetGlyph(&FFont, FModel->GlyphNumber());
  const int selected = FModel->Selected();
  if (selected)
    FComponentPicture->SetComponent(&FFont, FModel->Working());
  else
    FComponentPicture->SetGlyph(&FFont, 0);
}

void TGlyphEditCompositeForm::OffsetChanged() {
  if (FLoading) return;
  // The casts keep the value because the spin boxes are limited to the int16 range.
  FModel->SetOffset(static_cast<int16_t>(FXOffset->value()), static_cast<int16_t>(FYOffset->value()));
  Redraw();
}

void TGlyphEditCompositeForm::ScaleChanged() {
  if (FLoading) return;
  FModel->SetScale(FXScale->value(), FYScale->value());
  Redraw();
}

// Calls Refresh rather than Redraw, because a turn changes the shown scales and whether the scale
// group is enabled.
void TGlyphEditCompositeForm::TurnClicked(int id) {
  if (FLoading) return;
  FModel->SetTurn(static_cast<TComponentTurn>(id));
  Refresh();
}

void TGlyphEditCompositeForm::UseMetricsClicked(bool on) {
  if (FLoading) return;
  FModel->SetUseMyMetrics(on);
  Refresh();
}

// The scroll position is the 1-based component number given to Select.
void TGlyphEditCompositeForm::ScrollChanged(int position) {
  if (FLoading) return;
  FModel->Select(position);
  Refresh();
}

void TGlyphEditCompositeForm::AddComponentClick() {
  // The picker always starts at index 0. Cancel returns -1 and adds nothing.
  const int index = TCompAddGlyphForm::Pick(FFont, 0, this);
  if (index < 0) return;
  switch (FModel->Add(static_cast<uint16_t>(index))) {
    case TComponentRefusal::SourceGlyph: Inform(tr("You can't use the source glyph")); return;
    case TComponentRefusal::ContainsSource:
      Inform(tr("You can't use glyph %1: it contains the source glyph, which would then contain itself").arg(index));
      return;
    // A refusal of NotAGlyph is dropped without any message.
    case TComponentRefusal::NotAGlyph: return;
    case TComponentRefusal::None: break;
  }
  // The model has already selected the new component. FLoading stops setRange/setValue from
  // calling ScrollChanged and selecting again.
  FLoading = true;
  FScroll->setRange(1, FModel->Count());
  FScroll->setValue(FModel->Selected());
  FLoading = false;
  Refresh();
  TellVariationsError();
}

void TGlyphEditCompositeForm::DeleteComponentClick() {
  if (!FModel->DeleteSelected()) return;
  FLoading = true;
  // After the last component is deleted the count is 0, and the range 1..1 with value 1 keeps the
  // scroll bar valid while Refresh shows no selection.
  FScroll->setRange(1, std::max(1, FModel->Count()));
  FScroll->setValue(std::max(1, FModel->Selected()));
  FLoading = false;
  Refresh();
  TellVariationsError();
}

void TGlyphEditCompositeForm::MoveComponentClick(int delta) {
  // False means nothing moved, for example Up on the first component. The count stays the same, so
  // only the value changes.
  if (!FModel->MoveSelected(delta)) return;
  FLoading = true;
  FScroll->setValue(FModel->Selected());
  FLoading = false;
  Refresh();
  TellVariationsError();
}

// Warns at most once for each form, and only when the model reports a variations error.
void TGlyphEditCompositeForm::TellVariationsError() {
  if (FVariationsErrorTold || FModel->VariationsError().empty()) return;
  FVariationsErrorTold = true;
  DefaultPrompter().Message(
      TMsgKind::Warning,
      tr("The glyph variations (gvar) of this font could not be read (%1). Your edits are made on the default "
         "outlines; the variations are left as they were and do not follow them.")
          .arg(QString::fromStdString(FModel->VariationsError()))
          .toStdString(),
      TMsgButtons::OK);
}

// For w=460 at zoom 1 the size is 200 and OffsetX is (460-300)/2 = 80. At zoom 0.5 the size is
// 100, and OffsetY uses 200+100 = 300, so h=400 gives 50.
TPreviewPlacement TGlyphEditCompositeForm::GlyphPlacement(int w, int h) const {
  TPreviewPlacement p;
  const int size = static_cast<int>(Nearest(w * FZoom / 2.3));
  p.PointSize = size;
  p.OffsetX = (w - static_cast<int>(Nearest(size * 1.5))) / 2;
  p.OffsetY = (h - static_cast<int>(Nearest((1 - FZoom) * 400 + size))) / 2;
  return p;
}

std::pair<int, int> TGlyphEditCompositeForm::MetricLinePositions(int, const TPreviewPlacement& p) const {
  // Placed with the glyph's own mapping (point size, screen resolution, unitsPerEm), so the
  // lines stay on the glyph at every zoom and picture size.
  const TMetricLines lines = FModel->MetricLines();
  // upem is 0 when the font has no head table. The ratio parameter is not used here.
  const double upem = FFont.Table<TFThead>() ? FFont.Table<TFThead>()->unitsPerEm : 0;
  const int ppi = QtScreenPixelsPerInchX();
  return {GlyphPictureX(lines.Origin, p.OffsetX, p.PointSize, ppi, upem),
          GlyphPictureX(lines.End, p.OffsetX, p.PointSize, ppi, upem)};
}

// XOR with 0x00FFFFFF inverts RGB and keeps alpha, so the lines stay visible on both dark and
// light pixels. Each row is read as QRgb, so the image must have 32 bits per pixel.
void TGlyphEditCompositeForm::DrawMetricLines(QImage& image, int ratio, const TPreviewPlacement& p) const {
  const auto [origin, end] = MetricLinePositions(ratio, p);
  // Inverted against the picture, dotted; one solid line when both fall together.
  auto line = [&](int x, bool dotted) {
    // Each line is ratio device pixels wide, which is one logical pixel.
    for (int dx = 0; dx < ratio; ++dx) {
      const int px = x + dx;
      // Columns that fall outside the image are skipped, so lines off the edge draw nothing.
      if (px < 0 || px >= image.width()) continue;
      for (int y = 0; y < image.height(); ++y) {
        // With ratio 2, rows 0–1 are drawn, rows 2–3 are skipped, and so on, giving
        // one-logical-pixel dots.
        if (dotted && (y / ratio) % 2 == 1) continue;
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        row[px] = row[px] ^ 0x00FFFFFFu;
      }
    }
  };
  // Drawing the same column twice would XOR it back to the original, so coinciding lines are drawn
  // once.
  if (origin == end) {
    line(origin, false);
  } else {
    line(origin, true);
    line(end, true);
  }
}

// ---- opening from the font window -------------------------------------------------------------

bool EditCompositeGlyph(TMDIChild& fontWindow, int glyphIndex) {
  TFTfont* font = fontWindow.FontData();
  TFontDocument* document = fontWindow.Document();
  // Returns false, without opening anything, for a window with no font or document, a font without
  // glyf, or an out-of-range index.
  if (!font || !document || !font->Table<TFTglyf>() || glyphIndex < 0 || glyphIndex >= font->Table<TFTglyf>()->Count())
    return false;
  const int n = glyphIndex + 1;
  const TGlyphKind kind = font->Table<TFTglyf>()->GlyphKind(n);
  // A simple glyph, or any kind other than empty or composite, is not opened.
  if (kind != TGlyphKind::Empty && kind != TGlyphKind::Composite) return false;

  QString name;
  if (const TFTpost* post = font->Table<TFTpost>()) {
    TNameFormat2 record;
    if (post->GetGlyphName(n, record)) name = QString::fromStdString(record.Name);
  }
  // When no name is found, index 12 is titled "#12".
  if (name.isEmpty()) name = QString("#%1").arg(glyphIndex);
  // The editor works on the document's draft: the glyph (kind, components, instructions), its
  // metrics and its variations reach the font only on OK, as one step.
  bool accepted = false;
  // The callback works on the draft font and returns whether the dialog was accepted. The form and
  // everything it changes live inside this callback.
  document->EditGlyph(glyphIndex, TTableSnapshot(), "Edit composite glyph", [&](TFTfont& draft) {
    TFTglyf& glyf = *draft.Table<TFTglyf>();
    // An empty glyph is made composite in the draft before the form is built, so the model sees a
    // composite from the start.
    if (glyf.GlyphKind(n) == TGlyphKind::Empty) glyf.SetGlyphKind(n, TGlyphKind::Composite);
    // Instructions would no longer fit the components.
    glyf.ClearInstructions(n);
    // The form takes the glyph number n, not the index.
    TGlyphEditCompositeForm form(draft, n, fontWindow.WindowNumber() + 1, &fontWindow);
    form.setWindowTitle(fontWindow.FileName() + " " + name);
    accepted = form.Run() == QDialog::Accepted;
    // A composite left without components becomes an empty glyph.
    if (accepted && glyf.ComponentCount(n) == 0) glyf.MakeEmpty(n);
    return accepted;
  });
  // The window redraw and menu update run whether the edit was accepted or cancelled.
  fontWindow.Redraw();
  fontWindow.Host().UpdateMenuItems();
  return accepted;
}

}  // namespace cvl
