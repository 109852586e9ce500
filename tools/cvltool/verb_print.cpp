// cvltool print FONT OUT.pdf [--glyphs GLYPHS] [--per-page N]: the glyph sheets the editor's
// File > Print... makes, written to a PDF with the print dialog's defaults (24 points, the
// whole font) through the same print job.
#include <string>
#include <vector>

#include "cvltool.h"

#ifdef CVL_WITH_QT
#include <QApplication>
#include <QFileInfo>
#include <QPageSize>
#include <QPrinter>

#include <cstdlib>

#include "fontio.h"
#include "font/font.h"
#include "printing/printjob.h"
#include "printing/printlayout.h"
#endif

namespace {

#ifdef CVL_WITH_QT

constexpr const char* PrintUsage = "usage: cvltool print FONT OUT.pdf [--glyphs GLYPHS] [--per-page N]";

// Accepts only 1 to 9 decimal digits, so std::stoi never overflows (999999999 fits an int); signs,
// spaces and empty text fail, e.g. "12" gives 12 and "-3" fails.
bool ParseNumber(const std::string& s, int& out) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::stoi(s);
  return true;
}

// The point size at which a page holds at least `perPage` cells: the largest whole size
// from the dialog's range that does, as a user would find it with the field's buttons.
double PointSizeForPerPage(QPrinter& printer, int perPage) {
  // Counts down in whole points from the maximum; if no size above the minimum holds perPage
  // cells, the minimum is returned whether or not it does.
  for (double s = cvl::MaxPrintPointSize; s > cvl::MinPrintPointSize; s -= 1)
    if (cvl::LayoutForPrinter(printer, s).PerPage >= perPage) return s;
  return cvl::MinPrintPointSize;
}

int RunPrint(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::string glyphList;
  int perPage = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--glyphs") {
      if (i + 1 >= args.size()) return cvltool::BadUsage("--glyphs needs glyphs (see cvltool --help)");
      glyphList = args[++i];
    } else if (args[i] == "--per-page") {
      // A parsed "0" is still rejected by perPage < 1, so perPage stays 0 only when the option is
      // absent.
      if (i + 1 >= args.size() || !ParseNumber(args[i + 1], perPage) || perPage < 1)
        return cvltool::BadUsage("--per-page needs a whole number of glyphs, at least 1");
      ++i;
    } else if (args[i].rfind("--", 0) == 0) {
      return cvltool::BadUsage("unknown option " + args[i]);
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) return cvltool::BadUsage(PrintUsage);

  // With no display variable set, Qt is sent to its offscreen platform so the verb runs headless;
  // a QT_QPA_PLATFORM already set is kept.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Static because QApplication keeps referring to argc and argv for its whole lifetime.
  static int argc = 1;
  static char name[] = "cvltool";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  cvl::TFTfont font;
  cvltool::TToolPrompter prompter;
  std::string error;
  if (!cvltool::LoadFont(font, prompter, files[0], error)) return cvltool::Fail(error);
  // Checks that OUT may be written before any page work, reporting the prompter's refusal text.
  if (!cvltool::MayWrite(prompter, files[1])) return cvltool::Fail(prompter.Refusal);

  cvl::TPrintJobInput input;
  input.Font = &font;
  input.FilePath = QFileInfo(QString::fromStdString(files[0])).absoluteFilePath();
  input.Glyphs = cvl::AllGlyphNumbers(font);
  // A glyph list replaces the whole-font default and marks the job as selection only.
  if (!glyphList.empty()) {
    std::vector<int> indices;
    if (!cvltool::SelectGlyphs(font, glyphList, indices, error)) return cvltool::BadUsage(error);
    input.Glyphs = cvl::GlyphNumbersOf(indices);
    input.SelectedOnly = true;
  }

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(files[1]));
  printer.setPageSize(QPageSize(QPageSize::A4));
  // The printer must be set up first, since the per-page search measures layouts on this very
  // printer and A4 page.
  input.PointSize = perPage > 0 ? PointSizeForPerPage(printer, perPage) : cvl::DefaultPrintPointSize;

  // Recomputed at the chosen size both to check the cell fits and to report the per-page count.
  const cvl::TPrintLayout layout = cvl::LayoutForPrinter(printer, input.PointSize);
  if (!layout.Fits()) return cvltool::Fail("a glyph cell does not fit the page");
  const cvl::TPrintJobResult result = cvl::RunPrintJob(printer, input, {});
  prompter.Flush();
  // Only Failed aborts; SomeNotDrawn still writes the PDF and exits 0 after a warning.
  if (result == cvl::TPrintJobResult::Failed) return cvltool::Fail("cannot write " + files[1]);
  std::printf("%zu glyphs at %.4g points, %d per page, %lld pages\n", input.Glyphs.size(), input.PointSize,
              layout.PerPage, static_cast<long long>(cvl::PrintPageCount(int64_t(input.Glyphs.size()), layout.PerPage)));
  if (result == cvl::TPrintJobResult::SomeNotDrawn)
    std::fprintf(stderr, "cvltool: some glyphs have nothing to draw; their cells stay empty\n");
  return 0;
}

CVLTOOL_VERB("print", "print FONT OUT.pdf [--glyphs GLYPHS] [--per-page N]", RunPrint);

#else

// Without Qt, the verb is handed to RunInQtTool together with the message explaining what is
// missing.
int RunPrintWithoutQt(const std::vector<std::string>& args) {
  return cvltool::RunInQtTool("print", args, "print needs the editor's libraries; this cvltool was built without them");
}
CVLTOOL_VERB("print", "print FONT OUT.pdf [--glyphs GLYPHS] [--per-page N]", RunPrintWithoutQt);

#endif

}  // namespace
