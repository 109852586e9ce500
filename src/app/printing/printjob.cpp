/*
 * Draws a font's glyphs onto a printer as a grid of captioned cells, page after page. RunPrintJob
 * takes the layout from the printer's resolution and page size and opens a QPainter on the
 * printer. For each glyph number in order it finds the glyph's cell, starts a new page with a
 * fresh header when the glyph falls onto the next page, fills the glyph through DrawGlyph, then
 * draws the caption box, the name and the cell borders. The progress callback is asked before
 * painting, at each new page, and at every tenth glyph and the last; a true answer aborts the
 * document.
 */
#include "printing/printjob.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

#include "base/numeric.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/post.h"
#include "geometry/pixelcoord.h"
#include "platform/qtdrawingsurface.h"
#include "shell/cvlabout.h"

namespace cvl {

namespace {

constexpr int HeaderPointSize = 12;
constexpr const char* SheetFontName = "Times New Roman";
// A caption is shortened until at least this many pixels stay free left of it.
constexpr int MinCaptionMargin = 5;

// Only the name and size are set; the other fields keep their TFontSpec defaults.
TFontSpec SheetFont(double size) {
  TFontSpec f;
  f.Name = SheetFontName;
  f.Size = size;
  return f;
}

std::string GlyphPostScriptName(const TFTfont& font, int n) {
  TNameFormat2 name;
  // GetGlyphName gives the standard text for a standard index; a font without names (post
  // format 3.0) gets empty captions.
  if (const TFTpost* post = font.Table<TFTpost>()) post->GetGlyphName(n, name);
  // Without a post table the default-constructed name comes back, so the caption is empty.
  return name.Name;
}

// Removes the last UTF-8 character of text.
void DropLastCharacter(std::string& text) {
  if (text.empty()) return;
  size_t at = text.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.erase(at);
}

// The point size is shown as rounded by Nearest; page and pages appear as page/pages.
std::string HeaderText(const TPrintJobInput& input, int count, double s, int64_t page, int64_t pages) {
  return (input.FilePath + QStringLiteral(",  %1 glyphs,   pointsize:%2,  page %3/%4")
                               .arg(count)
                               .arg(Nearest(s))
                               .arg(page)
                               .arg(pages))
      .toStdString();
}

}  // namespace

QString PrintDocumentTitle(const QString& filePath, bool selectedOnly) {
  // QFileInfo::fileName drops the folders, so only the last part of the path appears in the title.
  return QStringLiteral("CVL v%1 - %2 %3")
      .arg(QString::fromLatin1(kFileVersion), QFileInfo(filePath).fileName(),
           selectedOnly ? QStringLiteral("(S)") : QStringLiteral("(A)"));
}

TPrintLayout LayoutForPrinter(QPrinter& printer, double s) {
  // The horizontal logical DPI is used for both axes; width and height are the page size in the
  // printer's device pixels.
  return ComputePrintLayout(printer.logicalDpiX(), printer.width(), printer.height(), s);
}

std::vector<int> AllGlyphNumbers(const TFTfont& font) {
  // Numbers start at 1, so a font with 3 glyphs gives {1, 2, 3}; a font without a glyf table gives
  // an empty list.
  const int count = font.Table<TFTglyf>() ? font.Table<TFTglyf>()->Count() : 0;
  std::vector<int> numbers(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) numbers[static_cast<size_t>(i)] = i + 1;
  return numbers;
}

// Keeps the order and any duplicates: the indices {0, 4} become {1, 5}.
std::vector<int> GlyphNumbersOf(const std::vector<int>& indices) {
  std::vector<int> numbers;
  numbers.reserve(indices.size());
  for (int i : indices) numbers.push_back(i + 1);
  return numbers;
}

TPrintJobResult RunPrintJob(QPrinter& printer, const TPrintJobInput& input, const TPrintProgressFunc& progress) {
  if (!input.Font) return TPrintJobResult::Failed;
  const double s = input.PointSize;
  const int count = static_cast<int>(input.Glyphs.size());
  // The name is set before the painter begins, so the document carries its title.
  printer.setDocName(PrintDocumentTitle(input.FilePath, input.SelectedOnly));
  const TPrintLayout l = LayoutForPrinter(printer, s);
  // A layout in which no cell fits stops the job before the document starts, so no empty job
  // reaches the printer.
  if (!l.Fits()) return TPrintJobResult::Failed;
  const int64_t pages = PrintPageCount(count, l.PerPage);
  TPrintProgress state{0, count, 0, static_cast<int>(pages)};
  // With no callback the job reports false at every step and is never cancelled.
  auto report = [&] { return progress && progress(state); };
  // This first report comes before begin, so cancelling here leaves the printer untouched.
  if (report()) return TPrintJobResult::Cancelled;

  QPainter painter;
  // A failing begin is the case PrintFont reports as a printer that could not start the document.
  if (!painter.begin(&printer)) return TPrintJobResult::Failed;
  TQtDrawingSurface canvas(&painter);
  const int32_t w = 1;  // pen width of the cell borders
  canvas.SetPen({clBlack, w, TPenStyle::Solid, TPenMode::Copy});
  canvas.SetBrush({clWhite, TBrushStyle::Solid});

  int64_t page = 1;
  int32_t pageOffset = 0;
  bool allDrawn = true;
  bool cancelled = false;
  canvas.SetFont(SheetFont(HeaderPointSize));
  // The first page's header sits at y 10; later pages place theirs one text height down.
  canvas.TextOut(10, 10, HeaderText(input, count, s, page, pages));
  canvas.SetFont(SheetFont(l.CaptionPointSize));
  state.Page = static_cast<int>(page);
  cancelled = report();

  // One row of cells is a caption band above a square glyph area CellWidth wide.
  const int32_t rowHeight = l.CellWidth + l.CaptionHeight;
  for (int i = 1; i <= count && !cancelled; ++i) {
    const int g = input.Glyphs[static_cast<size_t>(i - 1)];
    std::string caption = GlyphPostScriptName(*input.Font, g);
    const int32_t x = ((i - 1) % l.Across) * l.CellWidth + 1;
    int32_t y = Checked<int32_t>(int64_t((i - 1) / l.Across) * rowHeight);
    // With Across 4 and PerPage 12, glyph 13 has i-1 = 12: column 0 gives x = 1 and row 3 gives y
    // = 3 * rowHeight; 12/12+1 = 2 differs from page 1, so a new page starts here.
    if ((i - 1) / l.PerPage + 1 != page) {
      if (!printer.newPage()) {
        allDrawn = false;
        break;
      }
      ++page;
      canvas.SetFont(SheetFont(HeaderPointSize));
      canvas.TextOut(10, canvas.TextHeight("HWHIGTghjw!"), HeaderText(input, count, s, page, pages));
      canvas.SetFont(SheetFont(l.CaptionPointSize));
      // pageOffset keeps the sheet-wide y of the page's first row, so on every page that row
      // prints right under the header.
      pageOffset = y;
      state.Glyph = i;
      state.Page = static_cast<int>(page);
      if ((cancelled = report())) break;
    }
    // Moves the row from its place on one endless sheet onto the current page, below the header
    // band.
    y = y - pageOffset + l.HeaderHeight;

    // The clip is the glyph area under the caption band, shifted one pixel left and up from the
    // cell's origin.
    const TClipRect clip{x - 1, y + l.CaptionHeight - 1, x + l.CellWidth - 1, y + l.CaptionHeight + l.CellWidth - 1};
    const int32_t offsetX = x + Checked<int32_t>(Nearest(l.CellSize / 4));
    const int32_t offsetY = y + l.CaptionHeight + Checked<int32_t>(Nearest(l.CellSize / 2));
    // A glyph that fails to draw does not stop the job; it only turns the result into
    // SomeNotDrawn.
    if (!DrawGlyph(*input.Font, g, canvas, clip, offsetX, offsetY, l.CellSize)) allDrawn = false;
    // DrawGlyph leaves the fill state as it found it; the caption box wants white inside.
    canvas.SetPen({clBlack, w, TPenStyle::Solid, TPenMode::Copy});
    canvas.SetBrush({clWhite, TBrushStyle::Solid});
    // The box covers the caption band, its frame one pixel outside the cell's left and top.
    canvas.Rectangle({x - 1, y - 1, x + l.CellWidth, y + l.CaptionHeight});

    // Centres the caption: CellWidth 100 and a text width of 80 give an offset of 10. A name too
    // wide loses characters from its end until the offset reaches 5 or the name is empty.
    int32_t offset = (l.CellWidth - canvas.TextWidth(caption)) / 2;
    while (offset < MinCaptionMargin && !caption.empty()) {
      DropLastCharacter(caption);
      offset = (l.CellWidth - canvas.TextWidth(caption)) / 2;
    }
    // Keeps the margin when the loop stopped on an empty name in a cell narrower than twice the
    // margin.
    offset = std::max(offset, MinCaptionMargin);
    canvas.TextOut(x + offset, y + 1, caption);

    // Bottom and right edge of the cell; the first cell of a line also gets its left edge.
    const int32_t bottom = y + l.CellWidth + l.CaptionHeight - 1;
    canvas.MoveTo(x, bottom);
    canvas.LineTo(x + l.CellWidth - w, bottom);
    canvas.LineTo(x + l.CellWidth - w, y);
    canvas.LineTo(x + l.CellWidth - w, y + 1);
    if ((i - 1) % l.Across == 0) {
      canvas.MoveTo(x - 1, bottom);
      canvas.LineTo(x - 1, y);
      canvas.LineTo(x - 1, y + w);
    }
    // The counters therefore move on glyphs 10, 20, and so on, and on the last glyph.
    if (i % 10 == 0 || i == count) {
      state.Glyph = i;
      cancelled = report();
    }
  }

  if (cancelled) {
    // abort comes before painter.end, so the printer drops the document instead of finishing it.
    printer.abort();
    painter.end();
    // A PDF stopped half way is no document; nothing of it is left behind.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
      QFile::remove(printer.outputFileName());
    return TPrintJobResult::Cancelled;
  }
  // end finishes the document; if that fails the result is Failed, even when every cell drew.
  if (!painter.end()) return TPrintJobResult::Failed;
  return allDrawn ? TPrintJobResult::Printed : TPrintJobResult::SomeNotDrawn;
}

}  // namespace cvl
