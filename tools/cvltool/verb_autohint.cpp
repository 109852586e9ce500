// cvltool autohint FONT OUT [options]: gives every glyph new hinting instructions through
// the ttfautohint library, as Font > Autohint... does, and saves the result.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cvltool.h"
#include "fontio.h"
#include "font/autohint.h"
#include "font/font.h"

namespace {

// Printed after "usage: cvltool " when FONT or OUT is missing, and passed to CVLTOOL_VERB with the
// runner.
const char* const AutohintUsage =
    "autohint FONT OUT [--hinting-range-min PPEM] [--hinting-range-max PPEM] [--increase-x-height PPEM]\n"
    "           [--gray-stems MODE] [--gdi-stems MODE] [--dw-stems MODE] [--fallback-script TAG]\n"
    "           [--hint-composites] [--symbol] [--ignore-restrictions]";

// Accepts whole base-10 text from 0 to 100000: "12" gives 12, while "12px" fails because end stops
// at 'p', "-3" fails the range and "" fails at once.
bool ParseInt(const std::string& text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || !end || *end != '\0' || v < 0 || v > 100000) return false;
  value = int(v);
  return true;
}

int RunAutohint(const std::vector<std::string>& args) {
  std::string in, out;
  cvl::TAutohintOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the option's value from the next argument and advances i so the loop skips it; false
    // when the option is the last argument.
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--hint-composites") {
      options.HintComposites = true;
    } else if (a == "--symbol") {
      options.SymbolFont = true;
    } else if (a == "--ignore-restrictions") {
      options.IgnoreRestrictions = true;
    } else if (a == "--hinting-range-min" || a == "--hinting-range-max" || a == "--increase-x-height") {
      int n = 0;
      // For example "--increase-x-height 14" sets IncreaseXHeight to 14; a missing or non-numeric
      // value stops the verb with a usage error.
      if (!value(v) || !ParseInt(v, n)) return cvltool::BadUsage("autohint: " + a + " needs a size in pixels per em");
      (a == "--hinting-range-min" ? options.HintingRangeMin
                                  : a == "--hinting-range-max" ? options.HintingRangeMax : options.IncreaseXHeight) = n;
    } else if (a == "--gray-stems" || a == "--gdi-stems" || a == "--dw-stems") {
      std::optional<cvl::TStemWidthMode> mode;
      // mode is assigned inside the condition; an empty optional from StemWidthModeOfName means
      // the name was not recognised.
      if (!value(v) || !(mode = cvl::StemWidthModeOfName(v)))
        return cvltool::BadUsage("autohint: " + a + " needs natural, quantized or strong");
      (a == "--gray-stems" ? options.GrayscaleStems : a == "--gdi-stems" ? options.GdiClearTypeStems
                                                                         : options.DirectWriteStems) = *mode;
    } else if (a == "--fallback-script") {
      if (!value(v)) return cvltool::BadUsage("autohint: --fallback-script needs a script tag (latn, cyrl, ... or none)");
      options.FallbackScript = v;
    } else if (!a.empty() && a[0] == '-') {
      // Any unmatched argument starting with '-' is refused, so a file name beginning with '-'
      // cannot be given.
      return cvltool::BadUsage("autohint: unknown option " + a);
    } else if (in.empty()) {
      in = a;
    } else if (out.empty()) {
      // The first two plain arguments are FONT and OUT, in that order; a third is refused.
      out = a;
    } else {
      return cvltool::BadUsage("autohint: too many arguments");
    }
  }
  if (in.empty() || out.empty()) return cvltool::BadUsage(std::string("usage: cvltool ") + AutohintUsage);
  // The options are checked together only after every argument is read, and before the font is
  // loaded.
  if (std::string problem = cvl::AutohintOptionsProblem(options); !problem.empty())
    return cvltool::BadUsage("autohint: " + problem);

  cvl::TFTfont font;
  cvltool::TToolPrompter prompter;
  std::string error;
  if (!cvltool::LoadFont(font, prompter, in, error)) return cvltool::Fail(error);
  // The output is checked before the work: a refusal to replace it should not wait for it.
  if (!cvltool::AssumeYes() && !cvltool::MayWrite(prompter, out)) return cvltool::Fail(prompter.Refusal);
  if (auto failure = cvl::AutohintFont(font, options)) return cvltool::Fail("autohint: " + failure->Text());
  // Without --yes an existing OUT was already refused above; under --yes SaveFont's own replace
  // question is answered and told on stderr.
  if (!cvltool::SaveFont(font, prompter, out, error)) return cvltool::Fail(error);
  // The report goes to stderr, so stdout stays empty.
  std::fprintf(stderr, "cvltool: autohint: %d glyphs hinted by ttfautohint %s\n", int(font.GlyphCount()),
               cvl::AutohintLibraryVersion().c_str());
  return 0;
}

}  // namespace

CVLTOOL_VERB("autohint", AutohintUsage, RunAutohint);
