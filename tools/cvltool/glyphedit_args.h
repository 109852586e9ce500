#pragma once
// Arguments shared by the contours and points verbs: numbers lists ("1,3,5-7"), number
// pairs ("10,-20"), and opening the glyph for editing.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cvltool.h"
#include "fontio.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "geometry/glyphoperations.h"

namespace cvltool {

// A finite decimal number, the whole text.
inline std::optional<double> ParseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// "X,Y" as two finite numbers.
inline std::optional<std::pair<double, double>> ParsePair(const std::string& text) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  auto a = ParseNumber(text.substr(0, comma)), b = ParseNumber(text.substr(comma + 1));
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

// "3,7,10-20" -> numbers from 1 to max, ascending; an error line for a bad item.
inline bool ParseNumberList(const std::string& list, int max, const std::string& what, std::vector<uint16_t>& out,
                            std::string& error) {
  std::set<int> numbers;
  auto number = [](const std::string& s, int& v) {
    if (s.empty() || s.size() > 6) return false;
    for (char c : s)
      if (c < '0' || c > '9') return false;
    v = std::atoi(s.c_str());
    return true;
  };
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t dash = item.find('-');
    int a = 0, b = 0;
    const bool ok = dash == std::string::npos ? (number(item, a) && (b = a, true))
                                              : (number(item.substr(0, dash), a) && number(item.substr(dash + 1), b));
    if (!ok || a < 1 || b < a || b > max) {
      error = "bad " + what + " '" + item + "': the glyph has " + std::to_string(max) + " " + what + "s, numbered from 1";
      return false;
    }
    for (int v = a; v <= b; ++v) numbers.insert(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  out.assign(numbers.begin(), numbers.end());
  return true;
}

// Loads the font and finds the simple glyph the contours and points verbs edit, named by a
// selector of one glyph; n is its glyph number (index + 1, as the editing model counts).
// 0 when found; otherwise the exit code, after printing why.
inline int LoadSimpleGlyph(cvl::TFTfont& font, TToolPrompter& prompter, const std::string& path,
                           const std::string& glyphText, int& n) {
  std::string error;
  if (!LoadFont(font, prompter, path, error)) return Fail(error);
  int index = 0;
  if (!SelectOneGlyph(font, glyphText, index, error)) return BadUsage(error);
  n = index + 1;
  if (font.Table<cvl::TFTglyf>()->GlyphKind(n) != cvl::TGlyphKind::Simple)
    return Fail("glyph '" + glyphText + "' is not a simple glyph with contours");
  return 0;
}

// Tells on stderr what an edit did to a variable font's glyph variations.
inline void ReportVariationNotes(cvl::TGlyphEditModel& model) {
  model.OnVariationsNote = [](cvl::TVariationsNote note, const std::string& detail) {
    if (note == cvl::TVariationsNote::NewContoursDoNotVary)
      std::fprintf(stderr, "cvltool: the new contours do not vary: the font's other masters keep them where they are\n");
    else
      std::fprintf(stderr, "cvltool: the glyph variations (gvar) were left as they were: %s\n", detail.c_str());
  };
}

}  // namespace cvltool
