#pragma once
// The print job: the glyphs of a font as a grid of cells on a printer's pages (a printer
// queue or a PDF file), each cell a caption band with the glyph's PostScript name over the
// filled glyph, with a header line on every page.
#include <QString>

#include <functional>
#include <vector>

#include "printing/printlayout.h"

class QPrinter;

namespace cvl {

class TFTfont;

struct TPrintJobInput {
  const TFTfont* Font = nullptr;
  QString FilePath;           // as the font window shows it; the header names it
  double PointSize = DefaultPrintPointSize;
  bool SelectedOnly = false;  // the title ends in " (S)" instead of " (A)"
  std::vector<int> Glyphs;    // glyph numbers (from 1) to print, in order
};

// What the job reports while it runs: the glyph and page counters. The callback also lets
// pending events run and answers true when the job is to stop.
struct TPrintProgress {
  int Glyph = 0;
  int GlyphCount = 0;
  int Page = 0;
  int PageCount = 0;
};
using TPrintProgressFunc = std::function<bool(const TPrintProgress&)>;

enum class TPrintJobResult {
  Printed,        // every glyph drew
  SomeNotDrawn,   // printed, but at least one glyph (an empty one, say) left its cell empty
  Cancelled,      // stopped by the callback; the document was aborted
  Failed,         // the printer could not start the document, or no cell fits the page
};

// The document's title: "CVL v" + version + " - " + the file's name + " (S)" or " (A)".
QString PrintDocumentTitle(const QString& filePath, bool selectedOnly);

// The layout of this printer's page (its resolution and page size) at point size s.
TPrintLayout LayoutForPrinter(QPrinter& printer, double s);

// Runs the whole job on the printer: starts the document, draws every page and ends it, or
// aborts it when progress answers true.
TPrintJobResult RunPrintJob(QPrinter& printer, const TPrintJobInput& input, const TPrintProgressFunc& progress);

// All glyph numbers of a font (1 .. glyph count), or the given 0-based indices as numbers.
std::vector<int> AllGlyphNumbers(const TFTfont& font);
std::vector<int> GlyphNumbersOf(const std::vector<int>& indices);

}  // namespace cvl
