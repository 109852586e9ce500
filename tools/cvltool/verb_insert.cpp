// cvltool insert FILE OUT --at N [--count K]: inserts K empty glyphs before glyph number N
// (N = glyph count + 1 appends them) and saves the font to OUT.
#include <cstdlib>
#include <string>

#include "cvltool.h"
#include "fontio.h"
#include "font/tables/glyf.h"

namespace {

// A whole decimal number in [low, high]; false otherwise.
bool ParseNumber(const std::string& text, long low, long high, long& value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = std::strtol(text.c_str(), nullptr, 10);
  return value >= low && value <= high;
}

int RunInsert(const std::vector<std::string>& args) {
  std::string in, out, at, count = "1";
  for (size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--at" || args[i] == "--count") && i + 1 < args.size()) {
      (args[i] == "--at" ? at : count) = args[i + 1];
      ++i;
    } else if (!args[i].empty() && args[i][0] == '-') {
      return cvltool::Fail("insert: unknown option " + args[i]);
    } else if (in.empty()) {
      in = args[i];
    } else if (out.empty()) {
      out = args[i];
    } else {
      return cvltool::Fail("insert: too many arguments");
    }
  }
  if (in.empty() || out.empty() || at.empty()) return cvltool::Fail("usage: insert FILE OUT --at N [--count K]");

  cvl::TFTfont font;
  cvltool::TToolPrompter prompter;
  std::string error;
  if (!cvltool::LoadFont(font, prompter, in, error)) return cvltool::Fail(error);
  if (!font.Table<cvl::TFTglyf>()) return cvltool::Fail("insert: " + in + " has no glyf table");
  const int glyphs = font.Table<cvl::TFTglyf>()->Count();
  long n = 0, k = 0;
  if (!ParseNumber(at, 1, glyphs + 1L, n))
    return cvltool::Fail("insert: --at must be a glyph number from 1 to " + std::to_string(glyphs + 1));
  if (!ParseNumber(count, 1, 65535, k)) return cvltool::Fail("insert: --count must be a number from 1 to 65535");

  // Before glyph 1 is the top, past the last glyph is the end, otherwise before glyph n.
  cvl::TInsertMode mode = cvl::TInsertMode::AtTop;
  if (n == glyphs + 1) {
    mode = cvl::TInsertMode::AfterLast;
  } else if (n > 1) {
    mode = cvl::TInsertMode::BeforeEachSelected;
    font.Table<cvl::TFTglyf>()->SetSelection({int(n)});
  }
  if (!font.InsertGlyphs(mode, int(k))) {
    std::string why = prompter.LastText();
    return cvltool::Fail(why.empty() ? "insert: no glyphs inserted" : why);
  }
  if (!cvltool::SaveFont(font, prompter, out, error)) return cvltool::Fail(error);
  std::printf("inserted %ld glyph(s) at glyph %ld; %d glyphs\n", k, n, font.Table<cvl::TFTglyf>()->Count());
  return 0;
}

}  // namespace

CVLTOOL_VERB("insert", "insert FILE OUT --at N [--count K]", RunInsert);
