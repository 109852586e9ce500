#pragma once
// Font > Autohint...: the options of the hinter (the sizes the hints are tuned for, the
// x-height increase, the stem rounding for each kind of rendering, the fallback script,
// separate hints for composites, a symbol font). The dialog only chooses; the font window's
// document hints the font.
#include <QDialog>

#include "font/autohint.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace cvl {

class TAutohintForm : public QDialog {
  Q_OBJECT
public:
  TAutohintForm(const TAutohintOptions& options, QWidget* parent = nullptr);
  // The options as the fields show them.
  TAutohintOptions Options() const;

  QSpinBox* RangeMinField() const { return FRangeMin; }
  QSpinBox* RangeMaxField() const { return FRangeMax; }
  QSpinBox* XHeightField() const { return FXHeight; }
  QComboBox* GrayscaleBox() const { return FGray; }
  QComboBox* GdiBox() const { return FGdi; }
  QComboBox* DirectWriteBox() const { return FDirectWrite; }
  QComboBox* FallbackScriptBox() const { return FFallback; }
  QCheckBox* CompositesBox() const { return FComposites; }
  QCheckBox* SymbolBox() const { return FSymbol; }

  void accept() override;

private:
  QSpinBox* FRangeMin;
  QSpinBox* FRangeMax;
  QSpinBox* FXHeight;
  QComboBox* FGray;
  QComboBox* FGdi;
  QComboBox* FDirectWrite;
  QComboBox* FFallback;
  QCheckBox* FComposites;
  QCheckBox* FSymbol;
};

}  // namespace cvl
