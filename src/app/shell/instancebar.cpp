/*
 * Builds the bar's widgets from the shared TInstanceLocation and connects them both ways. The
 * list, the sliders and the spin boxes only ask the location to move; they never set each other.
 * The location's LocationChanged then runs FollowLocation, which copies its clamped values back
 * into every widget with their signals blocked. This way each bar on the same location shows the
 * same values, whichever bar or code moved it.
 */
#include "shell/instancebar.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

#include "shell/instancelocation.h"

namespace cvl {

namespace {

// Slider steps per user unit: whole units on wide axes (weight 100..900), tenths or
// hundredths on narrow ones (slant -10..0, a 0..1 axis), so every axis has at least about a
// hundred steps.
double SliderFactor(const TVarAxis& axis) {
  // Examples: weight 100..900 (range 800) gives factor 1 and a slider of 100..900; slant -10..0
  // (range 10) gives 10 and -100..0; a 0..1 axis gives 100 and 0..100.
  const double range = axis.Max - axis.Min;
  if (range >= 100) return 1;
  if (range >= 10) return 10;
  return 100;
}

}  // namespace

TInstanceBar::TInstanceBar(TInstanceLocation& location, QWidget* parent) : QWidget(parent), FLocation(location) {
  setObjectName("InstanceBar");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 3, 6, 3);
  layout->setSpacing(6);

  auto* instanceLabel = new QLabel(tr("Instance:"), this);
  FInstances = new QComboBox(this);
  FInstances->setObjectName("instanceList");
  FInstances->setFocusPolicy(Qt::ClickFocus);
  FInstances->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  FInstances->addItem(tr("Default"));
  for (const QString& name : location.InstanceNames()) FInstances->addItem(name);
  instanceLabel->setBuddy(FInstances);
  layout->addWidget(instanceLabel);
  layout->addWidget(FInstances);
  connect(FInstances, &QComboBox::activated, this, &TInstanceBar::InstanceChosen);

  const std::vector<TVarAxis>& axes = location.Axes();
  for (size_t a = 0; a < axes.size(); ++a) {
    const TVarAxis& axis = axes[a];
    TAxisControls c;
    c.Factor = SliderFactor(axis);
    // The spin box shows as many decimals as one slider step has: factor 100 gives 2, factor 10
    // gives 1, factor 1 gives 0.
    const int decimals = c.Factor >= 100 ? 2 : c.Factor >= 10 ? 1 : 0;
    auto* name = new QLabel(location.AxisName(a), this);
    name->setToolTip(QString::fromStdString(axis.Tag));
    c.Slider = new QSlider(Qt::Horizontal, this);
    c.Slider->setObjectName("axisSlider_" + QString::fromStdString(axis.Tag));
    c.Slider->setFocusPolicy(Qt::ClickFocus);
    c.Slider->setRange(int(std::lround(axis.Min * c.Factor)), int(std::lround(axis.Max * c.Factor)));
    c.Slider->setMinimumWidth(160);
    c.Slider->setToolTip(tr("%1: minimum %2, default %3, maximum %4")
                             .arg(location.AxisName(a))
                             .arg(axis.Min)
                             .arg(axis.Default)
                             .arg(axis.Max));
    c.Value = new QDoubleSpinBox(this);
    c.Value->setObjectName("axisValue_" + QString::fromStdString(axis.Tag));
    c.Value->setDecimals(decimals);
    c.Value->setRange(axis.Min, axis.Max);
    // Gives 10 units on factor 1, 1.0 on factor 10, and 0.05 on factor 100.
    c.Value->setSingleStep(1.0 / c.Factor * (c.Factor >= 100 ? 5 : 10));
    // With keyboard tracking off, valueChanged fires only when a typed value is finished, so
    // half-typed numbers do not move the location.
    c.Value->setKeyboardTracking(false);
    c.Value->setFocusPolicy(Qt::ClickFocus);
    name->setBuddy(c.Slider);
    layout->addSpacing(6);
    layout->addWidget(name);
    layout->addWidget(c.Slider, 1);
    layout->addWidget(c.Value);
    connect(c.Slider, &QSlider::valueChanged, this,
            [this, a](int v) { FLocation.SetUserValue(a, v / FAxes[a].Factor); });
    connect(c.Value, &QDoubleSpinBox::valueChanged, this, [this, a](double v) { FLocation.SetUserValue(a, v); });
    FAxes.push_back(c);
  }
  layout->addStretch(0);
  connect(&location, &TInstanceLocation::LocationChanged, this, &TInstanceBar::FollowLocation);
  // Shows the location's current values, since the widgets were built at their own defaults.
  FollowLocation();
}

void TInstanceBar::InstanceChosen(int index) {
  // Item 0 is "Default"; item k is named instance k-1, in the order InstanceNames gave.
  if (index <= 0) FLocation.SetDefault();
  else FLocation.SetNamedInstance(index - 1);
}

void TInstanceBar::FollowLocation() {
  const std::vector<double>& values = FLocation.UserValues();
  for (size_t a = 0; a < FAxes.size() && a < values.size(); ++a) {
    // Blocked, so setting a widget does not call SetUserValue again. Otherwise the slider's
    // rounded value could overwrite the exact value just shown.
    const QSignalBlocker blockSlider(FAxes[a].Slider);
    const QSignalBlocker blockValue(FAxes[a].Value);
    FAxes[a].Slider->setValue(int(std::lround(values[a] * FAxes[a].Factor)));
    FAxes[a].Value->setValue(values[a]);
  }
  // "Default" when every axis is at its default, the named instance the location is at, or
  // nothing chosen for a location between them.
  const QSignalBlocker blockList(FInstances);
  const int named = FLocation.NamedInstanceIndex();
  // A location matching named instance 2 selects item 3; a location between instances selects -1,
  // which leaves the list empty.
  FInstances->setCurrentIndex(FLocation.IsDefault() ? 0 : named >= 0 ? named + 1 : -1);
}

}  // namespace cvl
