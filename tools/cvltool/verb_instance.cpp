// cvltool instance FONT OUT --axis TAG=VALUE ...: writes the static instance of a variable
// font at the given user coordinates (each clamped to its axis's range; axes not given stay
// at their default), through the same load and save as every other verb.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cvltool.h"
#include "fontio.h"
#include "font/font.h"
#include "variations/fontvariations.h"

namespace {

// "TAG=VALUE" with a tag of one to four characters and a decimal value.
bool ParseAxisValue(const std::string& text, cvl::TAxisValue& value) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq > 4 || eq + 1 >= text.size()) return false;
  value.Tag = text.substr(0, eq);
  while (value.Tag.size() < 4) value.Tag += ' ';
  const char* start = text.c_str() + eq + 1;
  char* end = nullptr;
  errno = 0;
  value.Value = std::strtod(start, &end);
  return errno == 0 && end && *end == '\0' && std::isfinite(value.Value);
}

int RunInstance(const std::vector<std::string>& args) {
  std::string in, out;
  std::vector<cvl::TAxisValue> values;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string setting;
    if (args[i] == "--axis" && i + 1 < args.size()) {
      setting = args[++i];
    } else if (args[i].rfind("--axis=", 0) == 0) {
      setting = args[i].substr(7);
    } else if (!args[i].empty() && args[i][0] == '-') {
      return cvltool::Fail("instance: unknown option " + args[i]);
    } else if (in.empty()) {
      in = args[i];
      continue;
    } else if (out.empty()) {
      out = args[i];
      continue;
    } else {
      return cvltool::Fail("instance: too many arguments");
    }
    cvl::TAxisValue value;
    if (!ParseAxisValue(setting, value))
      return cvltool::Fail("instance: --axis wants TAG=VALUE (like wght=700), not '" + setting + "'");
    values.push_back(value);
  }
  if (in.empty() || out.empty()) return cvltool::Fail("usage: instance FONT OUT [--axis TAG=VALUE ...]");

  cvl::TFTfont font;
  cvltool::TToolPrompter prompter;
  std::string error;
  if (!cvltool::LoadFont(font, prompter, in, error)) return cvltool::Fail(error);
  auto variations = cvl::TFontVariations::Of(font);
  if (!variations) return cvltool::Fail("instance: " + variations.Error().Text());
  if (!variations->IsVariable()) return cvltool::Fail("instance: " + in + " is not a variable font (it has no fvar)");
  std::vector<std::string> notes;
  if (auto failure = cvl::InstantiateFont(font, *variations, values, &notes))
    return cvltool::Fail("instance: " + failure->Text());
  for (const std::string& note : notes) std::fprintf(stderr, "cvltool: warning: %s\n", note.c_str());
  if (!cvltool::SaveFont(font, prompter, out, error)) return cvltool::Fail(error);
  return 0;
}

}  // namespace

CVLTOOL_VERB("instance", "instance FONT OUT [--axis TAG=VALUE ...]", RunInstance);
