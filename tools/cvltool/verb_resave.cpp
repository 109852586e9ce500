// cvltool resave IN OUT: load a font and save it again through the editor's save.
#include <string>
#include <vector>

#include "cvltool.h"
#include "fontio.h"
#include "font/font.h"

namespace {

int RunResave(const std::vector<std::string>& args) {
  if (args.size() != 2) return cvltool::BadUsage("usage: cvltool resave IN OUT");
  cvl::TFTfont font;
  cvltool::TToolPrompter prompter;
  std::string error;
  if (!cvltool::LoadFont(font, prompter, args[0], error)) return cvltool::Fail(error);
  if (!cvltool::SaveFont(font, prompter, args[1], error)) return cvltool::Fail(error);
  return 0;
}

}  // namespace

CVLTOOL_VERB("resave", "resave IN OUT", RunResave);
