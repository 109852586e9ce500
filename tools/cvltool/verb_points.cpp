// cvltool points FONT OUT --glyph G --points LIST OP: moves, re-flags, adds or deletes points
// of one simple glyph with the editor's own operations and saves the font to OUT.
//   OP: --move DX,DY | --on | --off | --add | --delete
// G is a glyph selector naming one glyph (see --help); points are numbered from 1 as the editor
// shows them. DY of --move counts upward. --add puts a point after each listed one, halfway
// to the next point of its contour; --delete never removes the first or last point of a
// contour.
#include <cstdio>
#include <string>
#include <vector>

#include "cvltool.h"
#include "fontio.h"
#include "glyphedit_args.h"
#include "font/tables/glyf.h"
#include "geometry/glyphoperations.h"

namespace {

constexpr const char* PointsUsage =
    "points FONT OUT --glyph G --points LIST (--move DX,DY | --on | --off | --add | --delete)";

int RunPoints(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::string glyphText, pointsText, op, value;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--glyph" || a == "--points") {
      if (i + 1 >= args.size()) return cvltool::BadUsage(a + " needs a value");
      (a == "--glyph" ? glyphText : pointsText) = args[++i];
    } else if (a == "--move" || a == "--on" || a == "--off" || a == "--add" || a == "--delete") {
      if (!op.empty()) return cvltool::BadUsage("give one operation only (" + op + " and " + a + ")");
      op = a;
      if (a == "--move") {
        if (i + 1 >= args.size()) return cvltool::BadUsage("--move needs DX,DY");
        value = args[++i];
      }
    } else if (!a.empty() && a[0] == '-') {
      return cvltool::BadUsage("unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2 || glyphText.empty() || pointsText.empty() || op.empty())
    return cvltool::BadUsage(std::string("usage: cvltool ") + PointsUsage);

  cvl::TFTfont font;
  cvltool::TToolPrompter prompter;
  std::string error;
  int n = 0;
  if (const int code = cvltool::LoadSimpleGlyph(font, prompter, files[0], glyphText, n)) return code;
  cvl::TGlyphEditModel model(font, n, &prompter);
  cvltool::ReportVariationNotes(model);
  model.SetContourMode(false);
  std::vector<uint16_t> points;
  if (!cvltool::ParseNumberList(pointsText, model.PointCount(), "point", points, error)) return cvltool::BadUsage(error);
  model.SelectedPoints.Assign(points);

  if (op == "--move") {
    auto p = cvltool::ParsePair(value);
    if (!p) return cvltool::BadUsage("--move needs DX,DY, not '" + value + "'");
    model.MovePoints(p->first, -p->second);
  } else if (op == "--on" || op == "--off") {
    model.SetOnCurve(op == "--on");
  } else if (op == "--add") {
    model.AddPoints();
  } else {
    model.DeletePoints();
    if (model.Engine().StepCount() == 0)
      std::fprintf(stderr, "cvltool: nothing deleted: first and last points of a contour stay\n");
  }
  if (!cvltool::SaveFont(font, prompter, files[1], error)) return cvltool::Fail(error);
  return 0;
}

}  // namespace

CVLTOOL_VERB("points", PointsUsage, RunPoints);
