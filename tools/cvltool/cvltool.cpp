// The command-line companion: drives the core without a window.
#include "cvltool.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

namespace cvltool {

std::vector<TVerb>& Verbs() {
  static std::vector<TVerb> verbs;
  return verbs;
}

bool RegisterVerb(TVerb verb) {
  Verbs().push_back(std::move(verb));
  return true;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "cvltool: %s\n", message.c_str());
  return 1;
}

int RunInQtTool(const std::string& verb, const std::vector<std::string>& args, const std::string& withoutQt) {
#ifdef CVL_QT_TOOL
  (void)withoutQt;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Fail(verb + ": cannot find " CVL_QT_TOOL ": " + ec.message());
  const std::string tool = (self.parent_path() / CVL_QT_TOOL).string();
  std::vector<std::string> words = {tool, verb};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(tool.c_str(), argv.data());
  return Fail(verb + ": cannot start " + tool + ": " + std::strerror(errno));
#else
  (void)verb;
  (void)args;
  return Fail(withoutQt);
#endif
}

}  // namespace cvltool

static void Usage() {
  auto verbs = cvltool::Verbs();
  std::sort(verbs.begin(), verbs.end(), [](auto& a, auto& b) { return a.Name < b.Name; });
  std::fprintf(stderr, "usage:\n");
  for (auto& v : verbs) std::fprintf(stderr, "  cvltool %s\n", v.Usage.c_str());
}

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  std::string name = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  for (auto& v : cvltool::Verbs()) {
    if (v.Name != name) continue;
    try {
      return v.Run(args);
    } catch (const std::exception& e) {
      return cvltool::Fail(e.what());
    }
  }
  std::fprintf(stderr, "cvltool: unknown command '%s'\n", name.c_str());
  Usage();
  return 2;
}
