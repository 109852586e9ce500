// The command-line companion: drives the core without a window.
#include "cvltool.h"

#include <algorithm>
#include <cstdio>
#include <exception>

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
