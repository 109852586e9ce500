#pragma once
// What the benchmarks share: finding a font Debian installs, and a prompter that says nothing.
#include <filesystem>
#include <string>
#include <system_error>

#include "base/prompter.h"

namespace cvlbench {

// The path of an installed font file by its file name ("" when no package installed it).
inline std::string FindSystemFont(const std::string& fileName) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == fileName) return it->path().string();
  return "";
}

// A prompter that answers every question with its default and prints nothing, so that a
// benchmark measures the work and not the messages.
inline cvl::TConsolePrompter& QuietPrompter() {
  static cvl::TConsolePrompter quiet = [] {
    cvl::TConsolePrompter p;
    p.Quiet = true;
    return p;
  }();
  return quiet;
}

}  // namespace cvlbench
