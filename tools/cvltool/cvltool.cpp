// The command-line companion: drives the core without a window.
#include "cvltool.h"
#include "fontio.h"
#include "font/glyphselector.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

namespace cvltool {

std::vector<TVerb>& Verbs() {
  // A function-local static, so verbs registered from other files' static initializers find it
  // constructed whatever the order across files.
  static std::vector<TVerb> verbs;
  return verbs;
}

bool RegisterVerb(TVerb verb) {
  Verbs().push_back(std::move(verb));
  // Returns a value only so CVLTOOL_VERB can call it in a static bool initializer.
  return true;
}

bool& AssumeYes() {
  // Set by main before any verb runs when --yes appears after the verb name.
  static bool yes = false;
  return yes;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "cvltool: %s\n", message.c_str());
  return ExitFailed;
}

int BadUsage(const std::string& message) {
  std::fprintf(stderr, "cvltool: %s\n", message.c_str());
  return ExitUsage;
}

int RunInQtTool(const std::string& verb, const std::vector<std::string>& args, const std::string& withoutQt) {
#ifdef CVL_QT_TOOL
  (void)withoutQt;
  std::error_code ec;
  // The companion is looked for beside the running executable, found through /proc/self/exe.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Fail(verb + ": cannot find " CVL_QT_TOOL ": " + ec.message());
  const std::string tool = (self.parent_path() / CVL_QT_TOOL).string();
  std::vector<std::string> words = {tool, verb};
  words.insert(words.end(), args.begin(), args.end());
  // main removed --yes from args, so it is appended again for the companion.
  if (AssumeYes()) words.push_back("--yes");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Output still buffered in this process is flushed now, since execv replaces the process and
  // would discard it.
  std::fflush(nullptr);
  ::execv(tool.c_str(), argv.data());
  // execv returns only when it fails, with errno set.
  return Fail(verb + ": cannot start " + tool + ": " + std::strerror(errno));
#else
  (void)verb;
  (void)args;
  return Fail(withoutQt);
#endif
}

}  // namespace cvltool

static void Usage(std::FILE* to) {
  // A copy is sorted, so the help lists verbs by name while the registry keeps registration order.
  auto verbs = cvltool::Verbs();
  std::sort(verbs.begin(), verbs.end(), [](auto& a, auto& b) { return a.Name < b.Name; });
  std::fprintf(to, "usage:\n");
  for (auto& v : verbs) std::fprintf(to, "  cvltool %s [--yes]\n", v.Usage.c_str());
  std::fprintf(to, "\n%s.\n", cvl::GlyphSelectorHelp);
  std::fprintf(to,
               "\nA question the editor would ask (replacing a file, deleting glyphs that others use,\n"
               "writing damaged glyphs) stops the command with the question as its message unless\n"
               "--yes is given; then the answer is told on stderr.\n"
               "Exit codes: 0 done, 1 refused or failed, 2 wrong command line.\n");
}

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return cvltool::ExitUsage;
  }
  std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    Usage(stdout);
    return 0;
  }
  std::vector<std::string> args;
  for (int i = 2; i < argc; ++i) {
    // --yes is taken out wherever it stands; every other word passes through in order.
    if (std::string(argv[i]) == "--yes")
      cvltool::AssumeYes() = true;
    else
      args.push_back(argv[i]);
  }
  // The first verb with that name runs; an exception it throws becomes exit code 1 with its
  // message.
  for (auto& v : cvltool::Verbs()) {
    if (v.Name != name) continue;
    try {
      return v.Run(args);
    } catch (const std::exception& e) {
      return cvltool::Fail(e.what());
    }
  }
  // An unknown name prints the usage to stderr and exits with the usage code.
  std::fprintf(stderr, "cvltool: unknown command '%s'\n", name.c_str());
  Usage(stderr);
  return cvltool::ExitUsage;
}
