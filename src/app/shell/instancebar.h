#pragma once
// The bar a variable font's windows show above their glyphs: a list of the font's named
// instances (with "Default" first) and, per axis, its name, a slider from the axis's minimum
// to its maximum and the value. It moves the font's TInstanceLocation and follows it, so the
// bars of a font window and of its glyph editors always show the same location.
#include <QWidget>
#include <vector>

class QComboBox;
class QSlider;
class QDoubleSpinBox;

namespace cvl {

class TInstanceLocation;

class TInstanceBar : public QWidget {
  Q_OBJECT
public:
  TInstanceBar(TInstanceLocation& location, QWidget* parent = nullptr);

  QComboBox* InstanceList() const { return FInstances; }
  QSlider* AxisSlider(size_t axis) const { return axis < FAxes.size() ? FAxes[axis].Slider : nullptr; }
  QDoubleSpinBox* AxisValue(size_t axis) const { return axis < FAxes.size() ? FAxes[axis].Value : nullptr; }

private:
  struct TAxisControls {
    QSlider* Slider = nullptr;
    QDoubleSpinBox* Value = nullptr;
    double Factor = 1.0;  // slider steps per user unit
  };
  // Shows the location's values without moving it again.
  void FollowLocation();
  void InstanceChosen(int index);

  TInstanceLocation& FLocation;
  QComboBox* FInstances = nullptr;
  std::vector<TAxisControls> FAxes;
};

}  // namespace cvl
