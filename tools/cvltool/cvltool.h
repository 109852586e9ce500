#pragma once
// Verbs of the command-line companion. Each verb lives in a file of its own and registers
// itself with CVLTOOL_VERB; main() dispatches on the first argument.
#include <functional>
#include <string>
#include <vector>

namespace cvltool {

using TVerbFunc = std::function<int(const std::vector<std::string>& args)>;

struct TVerb {
  std::string Name;
  std::string Usage;  // one line, e.g. "info FILE"
  TVerbFunc Run;
};

std::vector<TVerb>& Verbs();
bool RegisterVerb(TVerb verb);

// Exit codes: 0 done, 1 the operation was refused (a question declined) or failed (a file
// that cannot be read or written, a font that cannot be opened), 2 the command line is wrong.
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// Prints "cvltool: " + message to stderr and returns ExitFailed.
int Fail(const std::string& message);
// Prints "cvltool: " + message to stderr and returns ExitUsage: a wrong command line
// (unknown option, missing value, a glyph selector naming no glyph).
int BadUsage(const std::string& message);

// Runs the verb in the Qt-linked companion executable next to this one, with the same
// arguments (and --yes when it was given), in place of this process; returns (1, after saying why) only when it cannot be
// started. Without a companion (a build without the editor) it fails with withoutQt.
int RunInQtTool(const std::string& verb, const std::vector<std::string>& args, const std::string& withoutQt);

}  // namespace cvltool

#define CVLTOOL_CONCAT2(a, b) a##b
#define CVLTOOL_CONCAT(a, b) CVLTOOL_CONCAT2(a, b)
#define CVLTOOL_VERB(name, usage, func) \
  static const bool CVLTOOL_CONCAT(cvltoolVerb, __LINE__) = ::cvltool::RegisterVerb({name, usage, func})
