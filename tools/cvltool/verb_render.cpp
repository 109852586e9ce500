// cvltool render FILE OUT.png [--size PT] [--glyphs GLYPHS]: a sheet of glyph cells, each drawn
// the way the font window draws its cells, so a person can look at what the engine draws.
// Each cell's caption is the glyph's index from 0, as the selector counts.
#include <string>
#include <vector>

#include "cvltool.h"

#ifdef CVL_WITH_QT
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/numeric.h"
#include "fontio.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "geometry/pixelcoord.h"
#include "platform/qtdrawingsurface.h"
#endif

namespace {

#ifdef CVL_WITH_QT

// Sheets larger than this many cells are cut to it unless glyphs are given.
constexpr int DefaultMaxCells = 1024;
constexpr int MaxSheetPixels = 30000;  // either side

bool ParseInt(const std::string& s, int& out) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::stoi(s);
  return true;
}

int RunRender(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  double size = 26;  // the font window's default glyph size
  std::string glyphList;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--size") {
      int v = 0;
      if (i + 1 >= args.size() || !ParseInt(args[i + 1], v) || v < 4 || v > 1000)
        return cvltool::BadUsage("--size needs a point size from 4 to 1000");
      size = v;
      ++i;
    } else if (args[i] == "--glyphs") {
      if (i + 1 >= args.size()) return cvltool::BadUsage("--glyphs needs glyphs (see cvltool --help)");
      glyphList = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      return cvltool::BadUsage("unknown option " + args[i]);
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) return cvltool::BadUsage("usage: cvltool render FILE OUT.png [--size PT] [--glyphs GLYPHS]");

  // Qt's text and screen services need an application object; no display is needed.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "cvltool";
  static char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);

  cvl::TFTfont font;
  cvltool::TToolPrompter prompter;
  std::string error;
  if (!cvltool::LoadFont(font, prompter, files[0], error)) return cvltool::Fail(error);
  const int count = font.Table<cvl::TFTglyf>() ? font.Table<cvl::TFTglyf>()->Count() : 0;
  if (count == 0) return cvltool::Fail("the font has no glyphs");
  std::vector<int> indices;
  if (!glyphList.empty()) {
    if (!cvltool::SelectGlyphs(font, glyphList, indices, error)) return cvltool::BadUsage(error);
  } else {
    for (int g = 0; g < std::min(count, DefaultMaxCells); ++g) indices.push_back(g);
    if (int(indices.size()) < count)
      std::fprintf(stderr, "cvltool: drawing glyphs 0-%d of %d; choose others with --glyphs\n",
                   int(indices.size()) - 1, count);
  }
  if (!cvltool::MayWrite(prompter, files[1])) return cvltool::Fail(prompter.Refusal);

  // A cell as the font window lays it out: width W, glyph area H, caption band B on top.
  const int W = std::max(32, static_cast<int>(cvl::Nearest(2.0 * size)));
  const int H = W;
  cvl::TQtBitmap probe(1, 1);
  cvl::TFontSpec captionFont;
  captionFont.Size = 7;
  probe.Canvas().SetFont(captionFont);
  const int B = probe.Canvas().TextHeight("0") + 2;
  const int cellHeight = H + B;
  const int cells = int(indices.size());
  const int columns = std::min(cells, std::max(1, 1024 / W));
  const int rows = (cells + columns - 1) / columns;
  if (static_cast<int64_t>(rows) * cellHeight > MaxSheetPixels)
    return cvltool::Fail("the sheet would be " + std::to_string(int64_t(rows) * cellHeight) +
                         " pixels high; choose fewer glyphs with --glyphs or a smaller --size");

  cvl::TQtBitmap sheet(columns * W, rows * cellHeight);
  int failed = 0;
  for (int k = 0; k < cells; ++k) {
    const int n = indices[k] + 1;
    cvl::TQtBitmap cell(W, cellHeight);
    cvl::TDrawingSurface& c = cell.Canvas();
    const int offsetX = (W - static_cast<int>(cvl::Nearest(size))) / 2 - 4;
    const int offsetY = (static_cast<int>(cvl::Nearest(size * 0.5)) - H / 5) / 2 + B + 8;
    c.SetPen({cvl::clBlack, 1, cvl::TPenStyle::Solid, cvl::TPenMode::Copy});
    if (!cvl::DrawGlyphToBitmap(font, n, cell, offsetX, offsetY, B - 1, size)) {
      c.SetBrush({cvl::TColor{255, 0, 0}, cvl::TBrushStyle::Solid});
      c.FillRect({0, 0, W, cellHeight});
      ++failed;
    }
    c.SetPen({cvl::TColor{192, 192, 192}, 1, cvl::TPenStyle::Solid, cvl::TPenMode::Copy});
    c.SetBrush({cvl::TColor{192, 192, 192}, cvl::TBrushStyle::Solid});
    c.Rectangle({0, 0, W, B});
    c.SetFont(captionFont);
    c.SetPen({cvl::clBlack, 1, cvl::TPenStyle::Solid, cvl::TPenMode::Copy});
    const std::string caption = std::to_string(indices[k]);
    c.TextOut(std::max(0, (W - c.TextWidth(caption)) / 2), 1, caption);
    // Bottom and right borders, as the font window's grid.
    c.MoveTo(0, cellHeight - 1);
    c.LineTo(W - 1, cellHeight - 1);
    c.LineTo(W - 1, 0);
    c.LineTo(W - 2, 0);
    sheet.Canvas().Draw((k % columns) * W, (k / columns) * cellHeight, cell);
  }
  if (!sheet.Image().save(QString::fromStdString(files[1]), "PNG"))
    return cvltool::Fail("cannot write " + files[1]);
  if (failed > 0) std::fprintf(stderr, "cvltool: %d glyphs could not be drawn (red cells)\n", failed);
  return 0;
}

#else

int RunRender(const std::vector<std::string>& args) {
  return cvltool::RunInQtTool("render", args, "render needs the editor's Qt libraries: build with -DCVL_BUILD_APP=ON");
}

#endif

}  // namespace

CVLTOOL_VERB("render", "render FILE OUT.png [--size PT] [--glyphs GLYPHS]", RunRender);
