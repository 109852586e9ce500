// cvltool contours FONT OUT --glyph G [--contours LIST] OP [--about X,Y]: transforms, reverses
// or deletes contours of one simple glyph with the editor's own operations (same rounding,
// same undo records) and saves the font to OUT.
//   OP: --move DX,DY | --scale SX,SY | --rotate DEGREES | --skew H,V | --mirror h|v|hv |
//       --resize W,H | --reverse | --delete
// G is a glyph selector naming one glyph (see --help); contours are numbered from 1 as the editor
// shows them, all of them when --contours is not given. Scale, rotate, skew and mirror turn
// about --about (font units), else about the centre of the contours' frame. A positive
// rotation turns clockwise, as the editor's Rotation page does; DY of --move counts upward.
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "cvltool.h"
#include "fontio.h"
#include "glyphedit_args.h"
#include "font/tables/glyf.h"
#include "geometry/glyphoperations.h"

namespace {

constexpr const char* ContoursUsage =
    "contours FONT OUT --glyph G [--contours LIST] (--move DX,DY | --scale SX,SY | --rotate DEGREES | "
    "--skew H,V | --mirror h|v|hv | --resize W,H | --reverse | --delete) [--about X,Y]";

int RunContours(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::string glyphText, contoursText, op, value, aboutText;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (a == "--glyph") {
      if (!next(glyphText)) return cvltool::BadUsage("--glyph needs a glyph: a name, an index from 0 or U+XXXX");
    } else if (a == "--contours") {
      if (!next(contoursText)) return cvltool::BadUsage("--contours needs a list such as 1,3-4");
    } else if (a == "--about") {
      if (!next(aboutText)) return cvltool::BadUsage("--about needs X,Y in font units");
    } else if (a == "--move" || a == "--scale" || a == "--rotate" || a == "--skew" || a == "--mirror" ||
               a == "--resize" || a == "--reverse" || a == "--delete") {
      if (!op.empty()) return cvltool::BadUsage("give one operation only (" + op + " and " + a + ")");
      op = a;
      if (a != "--reverse" && a != "--delete" && !next(value)) return cvltool::BadUsage(a + " needs a value");
    } else if (!a.empty() && a[0] == '-') {
      return cvltool::BadUsage("unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2 || glyphText.empty() || op.empty()) return cvltool::BadUsage(std::string("usage: cvltool ") + ContoursUsage);

  std::optional<std::pair<double, double>> about;
  if (!aboutText.empty()) {
    about = cvltool::ParsePair(aboutText);
    if (!about) return cvltool::BadUsage("--about needs X,Y in font units, not '" + aboutText + "'");
    if (op == "--move" || op == "--resize" || op == "--reverse" || op == "--delete")
      return cvltool::BadUsage("--about goes with --scale, --rotate, --skew and --mirror only");
  }

  cvl::TFTfont font;
  cvltool::TToolPrompter prompter;
  std::string error;
  int n = 0;
  if (const int code = cvltool::LoadSimpleGlyph(font, prompter, files[0], glyphText, n)) return code;
  cvl::TGlyphEditModel model(font, n, &prompter);
  cvltool::ReportVariationNotes(model);
  if (model.ContourCount() == 0) return cvltool::Fail("glyph '" + glyphText + "' has no contours");
  std::vector<uint16_t> contours;
  if (contoursText.empty()) {
    for (int c = 1; c <= model.ContourCount(); ++c) contours.push_back(static_cast<uint16_t>(c));
  } else if (!cvltool::ParseNumberList(contoursText, model.ContourCount(), "contour", contours, error)) {
    return cvltool::BadUsage(error);
  }
  model.SelectedContours.Assign(contours);
  const cvl::TFontFrame frame = model.ContourFrame();
  const auto [ax, ay] = about.value_or(std::pair{frame.CenterX(), frame.CenterY()});

  auto pair = [&](const char* what) {
    auto p = cvltool::ParsePair(value);
    if (!p) error = op + " needs " + what + ", not '" + value + "'";
    return p;
  };
  if (op == "--move") {
    auto p = pair("DX,DY");
    if (!p) return cvltool::BadUsage(error);
    model.MoveContours(p->first, -p->second);
  } else if (op == "--scale") {
    auto p = pair("SX,SY (factors other than 0)");
    if (!p || p->first == 0 || p->second == 0) return cvltool::BadUsage(op + " needs SX,SY (factors other than 0)");
    model.StretchContours(p->first, p->second, ax, ay);
  } else if (op == "--rotate") {
    auto d = cvltool::ParseNumber(value);
    if (!d) return cvltool::BadUsage("--rotate needs an angle in degrees, not '" + value + "'");
    model.RotateContours(*d / 360.0 * 2.0 * std::numbers::pi, ax, ay);
  } else if (op == "--skew") {
    auto p = pair("H,V");
    if (!p) return cvltool::BadUsage(error);
    model.SkewContoursPage(p->first, p->second, std::pair{ax, ay});
  } else if (op == "--mirror") {
    if (value != "h" && value != "v" && value != "hv" && value != "vh")
      return cvltool::BadUsage("--mirror takes h, v or hv, not '" + value + "'");
    model.MirrorContours(value.find('h') != std::string::npos, value.find('v') != std::string::npos, std::pair{ax, ay});
  } else if (op == "--resize") {
    auto p = pair("W,H");
    if (!p) return cvltool::BadUsage(error);
    auto whole = [](double v) { return v == std::floor(v) && v >= 1 && v <= 32767; };
    if (!whole(p->first) || !whole(p->second)) return cvltool::BadUsage("--resize needs whole font units from 1 to 32767");
    model.ResizeContours(static_cast<int32_t>(p->first), static_cast<int32_t>(p->second));
  } else if (op == "--reverse") {
    model.ChangeDirection();
  } else {
    model.DeleteContours();
  }
  model.CloseGlyph();
  if (!cvltool::SaveFont(font, prompter, files[1], error)) return cvltool::Fail(error);
  return 0;
}

}  // namespace

CVLTOOL_VERB("contours", ContoursUsage, RunContours);
