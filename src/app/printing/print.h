#pragma once
// TPrintingDlg, "Print Options": the glyph size to print at, the selection or the whole
// font, and how the glyphs fall on the pages of the chosen printer.
#include <QDialog>
#include <QDoubleSpinBox>

#include "printing/printlayout.h"

class QCheckBox;
class QLabel;
class QPrinter;
class QPushButton;
class QSpinBox;

namespace cvl {

// The point size field: whole steps with its buttons, any number typed, shown with four
// decimals when not whole. Text that is no number beeps.
class TPointSizeEdit : public QDoubleSpinBox {
  Q_OBJECT
public:
  explicit TPointSizeEdit(QWidget* parent = nullptr);
  void stepBy(int steps) override;
  QValidator::State validate(QString& text, int& pos) const override;
  void fixup(QString& text) const override;
  QString textFromValue(double value) const override;
  double valueFromText(const QString& text) const override;
};

// A small picture of the first page: the header band and the cells that are printed on it.
class TPagePreview : public QWidget {
  Q_OBJECT
public:
  explicit TPagePreview(QWidget* parent = nullptr);
  void SetPage(int32_t pageWidth, int32_t pageHeight, const TPrintLayout& layout, int64_t glyphsOnPage);
  QSize sizeHint() const override { return {170, 220}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int32_t FPageWidth = 0;
  int32_t FPageHeight = 0;
  TPrintLayout FLayout;
  int64_t FGlyphsOnPage = 0;
};

class TPrintingDlg : public QDialog {
  Q_OBJECT
public:
  // allCount: the font's glyphs; selectedCount: its selected glyphs (0: none selected).
  TPrintingDlg(QPrinter& printer, int allCount, int selectedCount, QWidget* parent = nullptr);

  double PointSize() const { return FPointSize; }
  bool PrintSelected() const;
  // The lines the dialog shows, for tests and the job.
  QString SummaryLine() const;
  QString DetailLine(int line) const;  // 1..3
  const TPrintLayout& Layout() const { return FLayout; }
  int GlyphsToPrint() const;

  QCheckBox* PrintSelectedCheck = nullptr;
  TPointSizeEdit* PointSizeEdit = nullptr;
  QSpinBox* RowsEdit = nullptr;     // glyphs side by side (A)
  QSpinBox* ColumnsEdit = nullptr;  // lines of glyphs down the page (D)
  QPushButton* SetupButton = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* HelpButton = nullptr;

  void Recompute();

private:
  void SetMaxima();
  void PointSizeTyped(const QString& text);
  void PointSizeStepped(double value);
  void PointSizeLeft();
  void RowsChosen();
  void ColumnsChosen();
  void SetupButtonClick();
  void HelpButtonClick();
  void ShowPointSize(double s);
  int32_t Dpi() const;
  int32_t PageWidth() const;
  int32_t PageHeight() const;

  QPrinter& FPrinter;
  int FAllCount = 0;
  int FSelectedCount = 0;
  double FPointSize = DefaultPrintPointSize;
  TPrintLayout FLayout;
  bool FUpdating = false;
  QLabel* FSummaryLabel = nullptr;
  QLabel* FLines[3] = {};
  TPagePreview* FPreview = nullptr;
};

// The user's printer: the system's default printer queue, or a PDF file in the home folder
// when the system has no printer.
void PrepareDefaultPrinter(QPrinter& printer, const QString& fontPath);

}  // namespace cvl
