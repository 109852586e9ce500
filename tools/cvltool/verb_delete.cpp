// cvltool delete FILE OUT --glyphs LIST: deletes the listed glyphs (glyph numbers from 1,
// "3,7,10-20") and saves the font to OUT. There is nobody to ask: every confirmation of the
// delete settings is answered OK, and each one is reported on stderr. The layout rules that
// named the deleted glyphs and went with them are counted on stdout.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "cvltool.h"
#include "fontio.h"
#include "font/tables/glyf.h"
#include "layout/layoutrenumber.h"

namespace {

// Answers OK to every confirmation and tells stderr so; other messages are collected.
class TYesPrompter : public cvltool::TToolPrompter {
public:
  cvl::TMsgAnswer Message(cvl::TMsgKind kind, const std::string& text, cvl::TMsgButtons buttons) override {
    if (kind == cvl::TMsgKind::Confirmation) {
      std::fprintf(stderr, "cvltool: answered OK: %s\n", cvltool::OneLine(text).c_str());
      return cvl::FirstAnswer(buttons);
    }
    return TToolPrompter::Message(kind, text, buttons);
  }
};

bool ParseGlyph(const std::string& text, int glyphs, int& value) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = std::atoi(text.c_str());
  return value >= 1 && value <= glyphs;
}

// "3,7,10-20" -> glyph numbers; false with a message for a bad item.
bool ParseList(const std::string& list, int glyphs, std::set<int>& out, std::string& error) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t dash = item.find('-');
    int a = 0, b = 0;
    bool ok = dash == std::string::npos
                  ? ParseGlyph(item, glyphs, a) && (b = a, true)
                  : ParseGlyph(item.substr(0, dash), glyphs, a) && ParseGlyph(item.substr(dash + 1), glyphs, b) && a <= b;
    if (!ok) {
      error = "delete: '" + item + "' is not a glyph number or range within 1-" + std::to_string(glyphs);
      return false;
    }
    for (int n = a; n <= b; ++n) out.insert(n);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

int RunDelete(const std::vector<std::string>& args) {
  std::string in, out, list;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--glyphs" && i + 1 < args.size()) {
      list = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return cvltool::Fail("delete: unknown option " + args[i]);
    } else if (in.empty()) {
      in = args[i];
    } else if (out.empty()) {
      out = args[i];
    } else {
      return cvltool::Fail("delete: too many arguments");
    }
  }
  if (in.empty() || out.empty() || list.empty()) return cvltool::Fail("usage: delete FILE OUT --glyphs LIST");

  cvl::TFTfont font;
  TYesPrompter prompter;
  std::string error;
  if (!cvltool::LoadFont(font, prompter, in, error)) return cvltool::Fail(error);
  if (!font.Table<cvl::TFTglyf>()) return cvltool::Fail("delete: " + in + " has no glyf table");
  const int before = font.Table<cvl::TFTglyf>()->Count();
  std::set<int> glyphs;
  if (!ParseList(list, before, glyphs, error)) return cvltool::Fail(error);

  font.Table<cvl::TFTglyf>()->SetSelection(std::vector<int>(glyphs.begin(), glyphs.end()));
  cvl::TLayoutRuleCounts removed;
  font.DeleteGlyphs(cvl::TDeleteOptions(), &removed);
  prompter.Flush();
  const int deleted = before - font.Table<cvl::TFTglyf>()->Count();
  if (deleted < int(glyphs.size()))
    std::fprintf(stderr, "cvltool: %d glyph(s) kept: the delete settings do not allow deleting them\n",
                 int(glyphs.size()) - deleted);
  if (!cvltool::SaveFont(font, prompter, out, error)) return cvltool::Fail(error);
  std::printf("deleted %d glyph(s); %d glyphs\n", deleted, font.Table<cvl::TFTglyf>()->Count());
  if (removed.Total() > 0) std::printf("layout rules removed with them: %s\n", cvl::ListLayoutRuleCounts(removed).c_str());
  return 0;
}

}  // namespace

CVLTOOL_VERB("delete", "delete FILE OUT --glyphs LIST", RunDelete);
