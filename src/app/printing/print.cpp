/*
 * Implements the print options dialog: a point-size field, a page preview and the dialog that ties
 * them to a QPrinter. FPointSize holds the size the dialog works from. Typing, stepping, choosing
 * rows or columns and changing the printer setup all end in Recompute. Recompute asks
 * ComputePrintLayout for the layout at that size, writes Across and Down back into the spin boxes,
 * rewrites the summary lines and feeds the preview. FUpdating is set while the dialog writes its
 * own controls, so their change signals do not loop back into it. PrepareDefaultPrinter points a
 * printer with no destination at a PDF file in the home folder.
 */
#include "printing/print.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "shell/cvlhelp.h"

namespace cvl {

// ---- point size field

TPointSizeEdit::TPointSizeEdit(QWidget* parent) : QDoubleSpinBox(parent) {
  setLocale(QLocale::c());
  setDecimals(4);
  setRange(MinPrintPointSize, MaxPrintPointSize);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  setValue(DefaultPrintPointSize);
}

void TPointSizeEdit::stepBy(int steps) {
  // Stepping rounds to a whole size first: 12.5 stepped up becomes round(12.5) = 13, plus 1 = 14,
  // then is clamped to the range.
  const double whole = std::round(value()) + steps;
  setValue(std::clamp(whole, MinPrintPointSize, MaxPrintPointSize));
  // The text is selected so that the next digits typed replace it.
  selectAll();
}

QValidator::State TPointSizeEdit::validate(QString& text, int&) const {
  const QString t = text.trimmed();
  // Empty text is Intermediate, so the field can be cleared while typing.
  if (t.isEmpty()) return QValidator::Intermediate;
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok) {
    // A number still being typed ("12." or "1e") is not yet wrong.
    bool partial = false;
    (t + QLatin1Char('0')).toDouble(&partial);
    if (partial) return QValidator::Intermediate;
    QApplication::beep();
    return QValidator::Invalid;
  }
  // A well-formed number outside the range is Intermediate rather than Invalid, so it can still be
  // typed; fixup clamps it when the field is left.
  return v >= MinPrintPointSize && v <= MaxPrintPointSize ? QValidator::Acceptable : QValidator::Intermediate;
}

QString TPointSizeEdit::textFromValue(double value) const {
  // Whole values show no decimals (24.0 shows "24"); other values show four places (10.5 shows
  // "10.5000").
  if (value == std::floor(value)) return QString::number(static_cast<qint64>(value));
  return QString::number(value, 'f', 4);
}

void TPointSizeEdit::fixup(QString& text) const {
  // Leaving the field: a number outside the range is brought into it, anything else shows
  // the last size accepted.
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  text = textFromValue(ok ? std::clamp(v, MinPrintPointSize, MaxPrintPointSize) : value());
}

double TPointSizeEdit::valueFromText(const QString& text) const { return text.trimmed().toDouble(); }

// ---- preview

TPagePreview::TPagePreview(QWidget* parent) : QWidget(parent) {
  setMinimumSize(120, 160);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TPagePreview::SetPage(int32_t pageWidth, int32_t pageHeight, const TPrintLayout& layout, int64_t glyphsOnPage) {
  FPageWidth = pageWidth;
  FPageHeight = pageHeight;
  FLayout = layout;
  FGlyphsOnPage = glyphsOnPage;
  update();
}

void TPagePreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), palette().window());
  // Only the background is drawn until a positive page size is known.
  if (FPageWidth <= 0 || FPageHeight <= 0) return;
  // The page scaled into the widget with a small margin; QPainter draws the vectors at the
  // screen's device pixel ratio.
  const double margin = 6;
  // For example, a 212x312 widget and a 4000x6000 page give min(200/4000, 300/6000) = 0.05, and
  // the page is centred in the leftover space.
  const double scale = std::min((width() - 2 * margin) / FPageWidth, (height() - 2 * margin) / FPageHeight);
  const QRectF page((width() - FPageWidth * scale) / 2, (height() - FPageHeight * scale) / 2, FPageWidth * scale,
                    FPageHeight * scale);
  p.setPen(QPen(palette().color(QPalette::Dark), 1));
  p.setBrush(Qt::white);
  p.drawRect(page);
  p.translate(page.topLeft());
  // From here on, coordinates are printer pixels, so the layout's sizes apply unchanged.
  p.scale(scale, scale);
  // The header line as a grey bar, then one frame per cell with a caption band.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(150, 150, 150));
  // The header bar starts 10 pixels in, is 70% of the page width wide and spans 25% to 55% of the
  // header height.
  p.drawRect(QRectF(10, FLayout.HeaderHeight * 0.25, FPageWidth * 0.7, FLayout.HeaderHeight * 0.3));
  // When the glyph does not fit, only the page and the header are shown.
  if (!FLayout.Fits()) return;
  // Each cell is CellWidth wide and CellWidth plus CaptionHeight tall. The caption band is drawn
  // over its top part.
  const double rowHeight = FLayout.CellWidth + FLayout.CaptionHeight;
  QPen cellPen(Qt::black);
  // A cosmetic pen stays one device pixel wide despite the scale.
  cellPen.setCosmetic(true);
  for (int64_t i = 0; i < FGlyphsOnPage; ++i) {
    // Cells fill a line of Across before wrapping: with Across = 3, cell 4 lands in column 1 of
    // the second line.
    const double x = double(i % FLayout.Across) * FLayout.CellWidth + 1;
    const double y = double(i / FLayout.Across) * rowHeight + FLayout.HeaderHeight;
    p.setPen(cellPen);
    p.setBrush(QColor(225, 232, 245));
    p.drawRect(QRectF(x, y, FLayout.CellWidth, rowHeight));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(QRectF(x, y, FLayout.CellWidth, FLayout.CaptionHeight));
  }
}

// ---- dialog

TPrintingDlg::TPrintingDlg(QPrinter& printer, int allCount, int selectedCount, QWidget* parent)
    : QDialog(parent), FPrinter(printer), FAllCount(allCount), FSelectedCount(selectedCount) {
  setObjectName(QStringLiteral("PrintingDlg"));
  setWindowTitle(tr("Print Options"));

  auto* glyphGroup = new QGroupBox(tr(" Glyph "), this);
  glyphGroup->setObjectName(QStringLiteral("GlyphGroup"));
  PrintSelectedCheck = new QCheckBox(tr("Print selected glyphs"), glyphGroup);
  PrintSelectedCheck->setObjectName(QStringLiteral("PrintSelectedCheck"));
  PointSizeEdit = new TPointSizeEdit(glyphGroup);
  PointSizeEdit->setObjectName(QStringLiteral("PointSizeEdit"));
  auto* pointSizeLabel = new QLabel(tr("Point size"), glyphGroup);
  pointSizeLabel->setBuddy(PointSizeEdit);
  auto* glyphLayout = new QGridLayout(glyphGroup);
  glyphLayout->addWidget(PrintSelectedCheck, 0, 0, 1, 2);
  glyphLayout->addWidget(pointSizeLabel, 1, 0);
  glyphLayout->addWidget(PointSizeEdit, 1, 1);

  auto* pagesGroup = new QGroupBox(tr(" Pages "), this);
  pagesGroup->setObjectName(QStringLiteral("PagesGroup"));
  RowsEdit = new QSpinBox(pagesGroup);
  RowsEdit->setObjectName(QStringLiteral("RowsEdit"));
  ColumnsEdit = new QSpinBox(pagesGroup);
  ColumnsEdit->setObjectName(QStringLiteral("ColumnsEdit"));
  // With keyboard tracking off, valueChanged fires when typing is finished, not on every digit.
  for (QSpinBox* box : {RowsEdit, ColumnsEdit}) {
    box->setMinimum(1);
    box->setKeyboardTracking(false);
  }
  // RowsEdit holds the layout's Across count and ColumnsEdit its Down count, as Recompute writes
  // them.
  RowsEdit->setToolTip(tr("Glyphs side by side on one line of the page"));
  ColumnsEdit->setToolTip(tr("Lines of glyphs down the page"));
  auto* rowsLabel = new QLabel(tr("Rows"), pagesGroup);
  rowsLabel->setBuddy(RowsEdit);
  auto* columnsLabel = new QLabel(tr("Columns"), pagesGroup);
  columnsLabel->setBuddy(ColumnsEdit);
  auto* pagesLayout = new QGridLayout(pagesGroup);
  pagesLayout->addWidget(rowsLabel, 0, 0);
  pagesLayout->addWidget(RowsEdit, 0, 1);
  pagesLayout->addWidget(columnsLabel, 1, 0);
  pagesLayout->addWidget(ColumnsEdit, 1, 1);

  FSummaryLabel = new QLabel(this);
  FSummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
  QFont bold = FSummaryLabel->font();
  bold.setBold(true);
  FSummaryLabel->setFont(bold);
  auto* lines = new QVBoxLayout;
  lines->addWidget(FSummaryLabel);
  for (int i = 0; i < 3; ++i) {
    FLines[i] = new QLabel(this);
    FLines[i]->setObjectName(QStringLiteral("DetailLine%1").arg(i + 1));
    lines->addWidget(FLines[i]);
  }
  lines->addStretch();

  FPreview = new TPagePreview(this);
  FPreview->setObjectName(QStringLiteral("PagePreview"));

  SetupButton = new QPushButton(tr("Setup..."), this);
  SetupButton->setObjectName(QStringLiteral("SetupButton"));
  OKButton = new QPushButton(tr("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  CancelButton = new QPushButton(tr("Cancel"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  HelpButton = new QPushButton(tr("&Help"), this);
  HelpButton->setObjectName(QStringLiteral("HelpButton"));
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {SetupButton, OKButton, CancelButton, HelpButton}) buttons->addWidget(b);
  buttons->addStretch();

  auto* left = new QVBoxLayout;
  left->addWidget(glyphGroup);
  left->addWidget(pagesGroup);
  left->addLayout(lines);
  auto* top = new QHBoxLayout(this);
  top->addLayout(left, 1);
  top->addWidget(FPreview, 1);
  top->addLayout(buttons);

  connect(PrintSelectedCheck, &QCheckBox::toggled, this, [this] { Recompute(); });
  connect(PointSizeEdit, &QDoubleSpinBox::valueChanged, this, &TPrintingDlg::PointSizeStepped);
  connect(PointSizeEdit, &QAbstractSpinBox::editingFinished, this, &TPrintingDlg::PointSizeLeft);
  // Both spin-box handlers ignore changes the dialog makes itself while FUpdating is set.
  connect(RowsEdit, &QSpinBox::valueChanged, this, [this] {
    if (!FUpdating) RowsChosen();
  });
  connect(ColumnsEdit, &QSpinBox::valueChanged, this, [this] {
    if (!FUpdating) ColumnsChosen();
  });
  connect(SetupButton, &QPushButton::clicked, this, &TPrintingDlg::SetupButtonClick);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, &TPrintingDlg::HelpButtonClick);

  // The dialog opens at 24 points every time, with the selection when there is one.
  SetMaxima();
  // The field is written with FUpdating set, so PointSizeStepped ignores this change and
  // FPointSize is assigned directly.
  ShowPointSize(DefaultPrintPointSize);
  FPointSize = DefaultPrintPointSize;
  // With no selection the box is unchecked and disabled, so every glyph is printed.
  PrintSelectedCheck->setChecked(FSelectedCount > 0);
  PrintSelectedCheck->setEnabled(FSelectedCount > 0);
  Recompute();
}

// A disabled check box counts as unchecked, whatever its state.
bool TPrintingDlg::PrintSelected() const { return PrintSelectedCheck->isEnabled() && PrintSelectedCheck->isChecked(); }

int TPrintingDlg::GlyphsToPrint() const { return PrintSelected() ? FSelectedCount : FAllCount; }

QString TPrintingDlg::SummaryLine() const { return FSummaryLabel->text(); }

QString TPrintingDlg::DetailLine(int line) const {
  return line >= 1 && line <= 3 ? FLines[line - 1]->text() : QString();
}

int32_t TPrintingDlg::Dpi() const { return FPrinter.logicalDpiX(); }
int32_t TPrintingDlg::PageWidth() const { return FPrinter.width(); }
int32_t TPrintingDlg::PageHeight() const { return FPrinter.height(); }

void TPrintingDlg::SetMaxima() {
  // The maxima come from the layout at the smallest size, which gives the most cells across and
  // down. They are kept at 1 or more so the spin boxes have a valid range even when nothing fits.
  const TPrintLayout smallest = ComputePrintLayout(Dpi(), PageWidth(), PageHeight(), MinPrintPointSize);
  // Lowering a maximum can clamp the value and emit valueChanged, so the handlers are muted
  // meanwhile.
  FUpdating = true;
  RowsEdit->setMaximum(std::max(1, smallest.Across));
  ColumnsEdit->setMaximum(std::max(1, smallest.Down));
  FUpdating = false;
}

void TPrintingDlg::Recompute() {
  // A non-positive size changes nothing; the labels and preview keep their last state.
  if (FPointSize <= 0) return;
  FLayout = ComputePrintLayout(Dpi(), PageWidth(), PageHeight(), FPointSize);
  FUpdating = true;
  // Writing the counts under FUpdating stops RowsChosen and ColumnsChosen from running and
  // changing the size again.
  if (RowsEdit->value() != FLayout.Across) RowsEdit->setValue(FLayout.Across);
  if (ColumnsEdit->value() != FLayout.Down) ColumnsEdit->setValue(FLayout.Down);
  FUpdating = false;

  const int64_t n = GlyphsToPrint();
  QString summary, line1, line2, line3;
  if (FLayout.Fits()) {
    OKButton->setEnabled(true);
    const int64_t g = FLayout.PerPage;
    // The singular or plural wording is chosen by the count.
    summary = g >= 2 ? tr("%1 glyphs fit on one page.").arg(g) : tr("%1 glyph fit on one page.").arg(g);
    const TPageSplit split = SplitIntoPages(n, FLayout.PerPage);
    const QString eachLine = g >= 2 ? tr("%1 pages with each %2 glyphs.") : tr("%1 pages with each %2 glyph.");
    // Full == 0 is shown as one page holding all n glyphs. Rest == 0 is shown as Full + 1 equal
    // pages. Otherwise the text shows Full full pages plus one page with Rest glyphs.
    if (split.Full == 0) {
      line1 = n >= 2 ? tr("1 page with %1 glyphs.").arg(n) : tr("1 page with %1 glyph.").arg(n);
    } else if (split.Rest == 0) {
      line1 = tr("%1 pages.").arg(split.Full + 1);
      line2 = eachLine.arg(split.Full + 1).arg(g);
    } else {
      line1 = tr("%1 pages.").arg(split.Full + 1);
      // A single full page uses its own sentence, because eachLine is plural in pages.
      if (split.Full >= 2)
        line2 = eachLine.arg(split.Full).arg(g);
      else
        line2 = (g >= 2 ? tr("%1 page with each %2 glyphs.") : tr("%1 page with each %2 glyph.")).arg(1).arg(g);
      line3 = split.Rest >= 2 ? tr("1 page with %1 glyphs.").arg(split.Rest) : tr("1 page with %1 glyph.").arg(split.Rest);
    }
  } else {
    // When the glyph is larger than the page, OK is disabled so the job cannot start.
    OKButton->setEnabled(false);
    line1 = tr("Glyph exceeds page.");
    summary = tr("Printing not allowed.");
  }
  FSummaryLabel->setText(summary);
  FLines[0]->setText(line1);
  FLines[1]->setText(line2);
  FLines[2]->setText(line3);
  // The preview shows at most one page of cells, min(n, PerPage), and none when nothing fits.
  FPreview->SetPage(PageWidth(), PageHeight(), FLayout, FLayout.Fits() ? std::min<int64_t>(n, FLayout.PerPage) : 0);
}

void TPrintingDlg::ShowPointSize(double s) {
  // Muting keeps setValue's valueChanged out of PointSizeStepped.
  FUpdating = true;
  PointSizeEdit->setValue(s);
  FUpdating = false;
}

void TPrintingDlg::PointSizeStepped(double value) {
  // Typed numbers within the range and the up/down buttons both arrive here.
  if (FUpdating) return;
  FPointSize = value;
  Recompute();
}

void TPrintingDlg::PointSizeLeft() {
  // The field has clamped a number out of range by now; anything else shows the last size.
  bool ok = false;
  // Unparsable text keeps the previous FPointSize; a parsed value is clamped into the range.
  const double typed = PointSizeEdit->text().trimmed().toDouble(&ok);
  FPointSize = ok ? std::clamp(typed, MinPrintPointSize, MaxPrintPointSize) : FPointSize;
  ShowPointSize(FPointSize);
  Recompute();
}

void TPrintingDlg::RowsChosen() {
  // Finds the size that puts the chosen count across the page width. Recompute then snaps both
  // spin boxes to the layout at that size, and the field is updated afterwards to show the derived
  // size.
  FPointSize = PointSizeForAcross(RowsEdit->value(), Dpi(), PageWidth());
  Recompute();
  ShowPointSize(FPointSize);
}

void TPrintingDlg::ColumnsChosen() {
  // The count down the page depends on both page width and height.
  FPointSize = PointSizeForDown(ColumnsEdit->value(), Dpi(), PageWidth(), PageHeight());
  Recompute();
  ShowPointSize(FPointSize);
}

void TPrintingDlg::SetupButtonClick() {
  QPrintDialog dialog(&FPrinter, this);
  dialog.setWindowTitle(tr("Printer Setup"));
  // Only printing to a file is offered. Page range, selection and current page are turned off
  // because this dialog decides which glyphs print.
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  // The choice is kept for the job that follows; nothing is printed from here.
  for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(tr("OK"));
  // Whatever the outcome, the maxima and the layout are recomputed from the printer as it stands,
  // since a new printer or paper changes the page size and DPI.
  dialog.exec();
  SetMaxima();
  Recompute();
}

void TPrintingDlg::HelpButtonClick() { ShowHelp(QStringLiteral("print")); }

void PrepareDefaultPrinter(QPrinter& printer, const QString& fontPath) {
  // A printer that already has a destination is left alone: a named native printer, or a PDF with
  // a file name.
  if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty()) return;
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) return;
  printer.setOutputFormat(QPrinter::PdfFormat);
  // A font at "/fonts/My.Font.ttf" gives "My.Font.pdf" in the home folder; with no font path the
  // file is "glyphs.pdf".
  const QString stem = fontPath.isEmpty() ? QStringLiteral("glyphs") : QFileInfo(fontPath).completeBaseName();
  printer.setOutputFileName(QDir::home().filePath(stem + QStringLiteral(".pdf")));
}

}  // namespace cvl
