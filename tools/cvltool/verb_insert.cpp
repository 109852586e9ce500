// cvltool insert FILE OUT (--at G | --at-end) [--count K]: inserts K empty glyphs before the
// glyph G names (one glyph: a name, an index from 0 or U+XXXX), or after the last glyph, and
// saves the font to OUT.
#include <cstdlib>
#include <string>

#include "cvltool.h"
#include "fontio.h"
#include "font/tables/glyf.h"

namespace {

constexpr const char* InsertUsage = "insert FILE OUT (--at G | --at-end) [--count K]";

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
  bool atEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--at" || args[i] == "--count") {
      if (i + 1 >= args.size()) return cvltool::BadUsage("insert: " + args[i] + " needs a value");
      (args[i] == "--at" ? at : count) = args[i + 1];
      ++i;
    } else if (args[i] == "--at-end") {
      atEnd = true;
    } else if (!args[i].empty() && args[i][0] == '-') {
      return cvltool::BadUsage("insert: unknown option " + args[i]);
    } else if (in.empty()) {
      in = args[i];
    } else if (out.empty()) {
      out = args[i];
    } else {
      return cvltool::BadUsage("insert: too many arguments");
    }
  }
  if (in.empty() || out.empty() || at.empty() == !atEnd) return cvltool::BadUsage(std::string("usage: cvltool ") + InsertUsage);
  long k = 0;
  if (!ParseNumber(count, 1, 65535, k)) return cvltool::BadUsage("insert: --count must be a number from 1 to 65535");

  cvl::TFTfont font;
  cvltool::TToolPrompter prompter;
  std::string error;
  if (!cvltool::LoadFont(font, prompter, in, error)) return cvltool::Fail(error);
  if (!font.Table<cvl::TFTglyf>()) return cvltool::Fail("insert: " + in + " has no glyf table");
  int index = font.Table<cvl::TFTglyf>()->Count();
  if (!atEnd && !cvltool::SelectOneGlyph(font, at, index, error)) return cvltool::BadUsage("insert: --at " + error);

  // Before glyph 0 is the top, past the last glyph is the end, otherwise before that glyph.
  cvl::TInsertMode mode = cvl::TInsertMode::AtTop;
  if (atEnd) {
    mode = cvl::TInsertMode::AfterLast;
  } else if (index > 0) {
    mode = cvl::TInsertMode::BeforeEachSelected;
    font.Table<cvl::TFTglyf>()->SetSelection({index + 1});
  }
  const bool inserted = font.InsertGlyphs(mode, int(k));
  if (!prompter.Refusal.empty()) return cvltool::Fail(prompter.Refusal);
  if (!inserted) {
    std::string why = prompter.LastText();
    return cvltool::Fail(why.empty() ? "insert: no glyphs inserted" : why);
  }
  if (!cvltool::SaveFont(font, prompter, out, error)) return cvltool::Fail(error);
  std::printf("inserted %ld glyph(s) at index %d; %d glyphs\n", k, index, font.Table<cvl::TFTglyf>()->Count());
  return 0;
}

}  // namespace

CVLTOOL_VERB("insert", InsertUsage, RunInsert);
