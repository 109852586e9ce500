/*
 * Builds the Autohint dialog from a TAutohintOptions value and turns its fields back into one. The
 * constructor copies each option into a spin box, combo box or check box. Options reads every
 * control afresh on each call, so nothing is cached between the two. On OK the overridden accept
 * passes Options to AutohintOptionsProblem and closes the dialog only when no problem text comes
 * back.
 */
#include "dialogs/autohintform.h"

#include "dialogs/tabledialogkit.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace cvl {

namespace {

// Each size field runs from the given minimum up to 1000 and shows a ppem suffix. The object name
// lets the getters and name lookups find it.
QSpinBox* SizeField(int minimum, const QString& name) {
  auto* field = new QSpinBox;
  field->setObjectName(name);
  field->setRange(minimum, 1000);
  field->setSuffix(QObject::tr(" ppem"));
  return field;
}

// Each entry carries its TStemWidthMode as an int in the item data, so ModeOf can read the chosen
// mode back whatever the entry's caption or position. setCurrentIndex picks the entry whose data
// equals the given mode.
QComboBox* ModeBox(TStemWidthMode mode, const QString& name) {
  auto* box = new QComboBox;
  box->setObjectName(name);
  box->addItem(QObject::tr("Natural (stems keep their widths)"), int(TStemWidthMode::Natural));
  box->addItem(QObject::tr("Quantized (stems get a few discrete widths)"), int(TStemWidthMode::Quantized));
  box->addItem(QObject::tr("Strong (stems snap to whole pixels)"), int(TStemWidthMode::Strong));
  box->setCurrentIndex(box->findData(int(mode)));
  return box;
}

// Converts the current entry's int data back to the enum, relying on the data that ModeBox stored.
TStemWidthMode ModeOf(const QComboBox* box) { return TStemWidthMode(box->currentData().toInt()); }

}  // namespace

TAutohintForm::TAutohintForm(const TAutohintOptions& options, QWidget* parent) : QDialog(parent) {
  setObjectName("AutohintForm");
  setWindowTitle(tr("Autohint"));

  // Both ends of the hinting range start at a minimum of 2. The two fields are not linked to each
  // other here, so the values are only judged together when accept hands them on.
  FRangeMin = SizeField(2, "RangeMinField");
  FRangeMax = SizeField(2, "RangeMaxField");
  FRangeMin->setValue(options.HintingRangeMin);
  FRangeMax->setValue(options.HintingRangeMax);
  // A minimum of 0 is the off state: the special value text makes 0 read as Off instead of a
  // number.
  FXHeight = SizeField(0, "XHeightField");
  FXHeight->setSpecialValueText(tr("Off"));
  FXHeight->setValue(options.IncreaseXHeight);
  FXHeight->setToolTip(tr("Up to this size the x-height is rounded up more often, for legibility"));

  FGray = ModeBox(options.GrayscaleStems, "GrayscaleBox");
  FGdi = ModeBox(options.GdiClearTypeStems, "GdiBox");
  FDirectWrite = ModeBox(options.DirectWriteStems, "DirectWriteBox");

  FFallback = new QComboBox;
  FFallback->setObjectName("FallbackScriptBox");
  // The item data is the raw tag, so Options hands back the tag string. Only the caption differs
  // for the "none" tag.
  for (const TAutohintScript& s : AutohintScripts())
    FFallback->addItem(s.Tag == "none" ? tr("None") : QString::fromStdString(s.Description + " (" + s.Tag + ")"),
                       QString::fromStdString(s.Tag));
  // findData gives -1 for a stored script that is not in the list, and max turns that into the
  // first entry.
  FFallback->setCurrentIndex(std::max(0, FFallback->findData(QString::fromStdString(options.FallbackScript))));
  FFallback->setToolTip(tr("The script whose hinting applies to glyphs no script claims"));

  FComposites = new QCheckBox(tr("Hint &composites (adds the glyph .ttfautohint)"));
  FComposites->setObjectName("CompositesBox");
  FComposites->setChecked(options.HintComposites);
  FSymbol = new QCheckBox(tr("&Symbol font (no standard characters to measure stems on)"));
  FSymbol->setObjectName("SymbolBox");
  FSymbol->setChecked(options.SymbolFont);

  auto* sizes = new QGroupBox(tr("Sizes"));
  auto* sizesForm = new QFormLayout(sizes);
  auto* range = new QHBoxLayout;
  range->addWidget(FRangeMin);
  range->addWidget(new QLabel(tr("to")));
  range->addWidget(FRangeMax);
  sizesForm->addRow(tr("&Hinting range:"), range);
  sizesForm->addRow(tr("&X-height increase up to:"), FXHeight);

  auto* stems = new QGroupBox(tr("Stem widths"));
  auto* stemsForm = new QFormLayout(stems);
  stemsForm->addRow(tr("&Grayscale:"), FGray);
  stemsForm->addRow(tr("GDI &ClearType:"), FGdi);
  stemsForm->addRow(tr("&DirectWrite ClearType:"), FDirectWrite);

  auto* other = new QFormLayout;
  other->addRow(tr("&Fallback script:"), FFallback);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  // The note shows the library version that AutohintLibraryVersion reports.
  auto* note = new QLabel(tr("New hinting instructions for every glyph, made by ttfautohint %1 from the outlines.")
                              .arg(QString::fromStdString(AutohintLibraryVersion())));
  note->setWordWrap(true);
  layout->addWidget(note);
  layout->addWidget(sizes);
  layout->addWidget(stems);
  layout->addLayout(other);
  layout->addWidget(FComposites);
  layout->addWidget(FSymbol);
  layout->addWidget(buttons);
}

TAutohintOptions TAutohintForm::Options() const {
  TAutohintOptions o;
  o.HintingRangeMin = FRangeMin->value();
  o.HintingRangeMax = FRangeMax->value();
  o.IncreaseXHeight = FXHeight->value();
  o.GrayscaleStems = ModeOf(FGray);
  o.GdiClearTypeStems = ModeOf(FGdi);
  o.DirectWriteStems = ModeOf(FDirectWrite);
  o.FallbackScript = FFallback->currentData().toString().toStdString();
  o.HintComposites = FComposites->isChecked();
  o.SymbolFont = FSymbol->isChecked();
  return o;
}

// The button box is connected to QDialog::accept, but because accept is virtual that connection
// still reaches this override.
void TAutohintForm::accept() {
  // Values the hinter would refuse keep the dialog open with the reason.
  const std::string problem = AutohintOptionsProblem(Options());
  // An empty text means the options passed. Otherwise the message is shown, and return leaves the
  // dialog open with the user's values intact.
  if (!problem.empty()) {
    TableDialogMessage(TMsgKind::Information, QString::fromStdString(problem));
    return;
  }
  QDialog::accept();
}

}  // namespace cvl
