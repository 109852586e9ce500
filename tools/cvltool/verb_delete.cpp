// cvltool delete FILE OUT --glyphs GLYPHS [--yes]: deletes the glyphs a selector names and
// saves the font to OUT. The delete settings are the editor's defaults: what they would ask
// about (glyphs that composites use, composites, glyphs that layout rules name) stops the
// command with the question unless --yes answers it, which is then told on stderr. The layout
// rules that named the deleted glyphs and went with them are counted on stdout.
#include <cstdio>
#include <string>
#include <vector>

#include "cvltool.h"
#include "fontio.h"
#include "font/tables/glyf.h"
#include "layout/layoutrenumber.h"

namespace {

constexpr const char* DeleteUsage = "delete FILE OUT --glyphs GLYPHS";

int RunDelete(const std::vector<std::string>& args) {
  std::string in, out, list;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--glyphs") {
      if (i + 1 >= args.size()) return cvltool::BadUsage("--glyphs needs glyphs (see cvltool --help)");
      list = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return cvltool::BadUsage("delete: unknown option " + args[i]);
    } else if (in.empty()) {
      in = args[i];
    } else if (out.empty()) {
      out = args[i];
    } else {
      return cvltool::BadUsage("delete: too many arguments");
    }
  }
  if (in.empty() || out.empty() || list.empty()) return cvltool::BadUsage(std::string("usage: cvltool ") + DeleteUsage);

  cvl::TFTfont font;
  cvltool::TToolPrompter prompter;
  std::string error;
  if (!cvltool::LoadFont(font, prompter, in, error)) return cvltool::Fail(error);
  if (!font.Table<cvl::TFTglyf>()) return cvltool::Fail("delete: " + in + " has no glyf table");
  const int before = font.Table<cvl::TFTglyf>()->Count();
  std::vector<int> indices;
  if (!cvltool::SelectGlyphs(font, list, indices, error)) return cvltool::BadUsage(error);

  std::vector<int> numbers;
  for (int index : indices) numbers.push_back(index + 1);
  font.Table<cvl::TFTglyf>()->SetSelection(numbers);
  cvl::TLayoutRuleCounts removed;
  font.DeleteGlyphs(cvl::TDeleteOptions(), &removed);
  if (!prompter.Refusal.empty()) {
    prompter.Flush();
    return cvltool::Fail(prompter.Refusal);
  }
  prompter.Flush();
  const int deleted = before - font.Table<cvl::TFTglyf>()->Count();
  if (deleted < int(numbers.size()))
    std::fprintf(stderr, "cvltool: %d glyph(s) kept: the delete settings do not allow deleting them\n",
                 int(numbers.size()) - deleted);
  if (!cvltool::SaveFont(font, prompter, out, error)) return cvltool::Fail(error);
  std::printf("deleted %d glyph(s); %d glyphs\n", deleted, font.Table<cvl::TFTglyf>()->Count());
  if (removed.Total() > 0) std::printf("layout rules removed with them: %s\n", cvl::ListLayoutRuleCounts(removed).c_str());
  return 0;
}

}  // namespace

CVLTOOL_VERB("delete", DeleteUsage, RunDelete);
