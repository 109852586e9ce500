// A plain open and save of real fonts changes nothing that matters, judged by fontTools and
// FreeType rather than by the model itself: one font of each family kind is resaved twice
// with cvltool, and tools/check-resave-all.py (the script that checks every installed font
// the same way) compares hmtx, OS/2 (first and last character as fontTools recalculates
// them), every cmap subtable, names, post, kern, gasp, every raw table and the outlines with
// the original, FreeType's unscaled bearing and advance of every glyph, and the two saves.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "testsupport.h"

TEST(ResaveOracle, RepresentativeFontsKeepEverythingAndSaveTwiceTheSame) {
  struct TFont {
    const char* File;
    const char* Package;
  };
  const TFont fonts[] = {
      {"Vera.ttf", "ttf-bitstream-vera"},                 // small, old kern, hdmx, short loca
      {"DejaVuSans.ttf", "fonts-dejavu-core"},            // format 12, nested composites
      {"LiberationSans-Regular.ttf", "fonts-liberation2"},  // full hinting, kern + GPOS
      {"FreeSerif.ttf", "fonts-freefont-ttf"},            // kern split in five subtables
      {"DroidSansFallbackFull.ttf", "fonts-droid-fallback"},  // 26,135 use-my-metrics composites
      {"NotoSerif-Italic.ttf", "fonts-noto-core"},        // composites taking metrics from composites
      {"gulim.ttf", "fonts-baekmuk"},                     // LTSH + hdmx, instructed glyphs
  };
  std::string args;
  std::set<std::string> paths;
  for (const TFont& f : fonts) {
    const std::string path = cvltest::SystemFont(f.File);
    if (path.empty()) {
      ADD_FAILURE() << "missing font " << f.File << " (install " << f.Package << ")";
      continue;
    }
    paths.insert(path);
    args += " '" + path + "'";
  }
  if (paths.empty()) return;
  std::string output;
  const int rc = cvltest::RunCommand("/usr/bin/python3 '" CVL_SOURCE_DIR "/tools/check-resave-all.py' --cvltool '" +
                                         std::string(CVLTOOL_PATH) + "'" + args,
                                     &output);
  std::set<std::string> passed;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("OK ", 0) == 0) {
      const std::string rest = line.substr(3);
      passed.insert(rest.substr(0, rest.find(" (")));
    } else if (line.rfind("FAIL ", 0) == 0) {
      ADD_FAILURE() << line;
    }
  }
  for (const std::string& path : paths) EXPECT_TRUE(passed.count(path)) << path << " not checked:\n" << output;
  EXPECT_EQ(rc, 0) << output;
}
