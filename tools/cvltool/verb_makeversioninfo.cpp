// cvltool make-version-info: writes the version information file a web server hands to
// Help > New Version, so any static web server can answer the editor.
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/cvlsettings.h"
#include "cvltool.h"
#include "update/versioninfo.h"

namespace {

constexpr const char* kUsage =
    "make-version-info --version MAJOR.MINOR[SUFFIX] --text FILE [--website URL] [--download URL "
    "--installer NAME] [--expires YYYY-MM-DD] OUT";

// "2.3b" -> 2, 3, "b"; false when the text is not two numbers with a dot between them.
bool ParseVersion(const std::string& text, cvl::TVersionInfo& info) {
  // Only the first dot counts. A leading dot (no major number) or no dot at all is rejected.
  size_t dot = text.find('.');
  if (dot == 0 || dot == std::string::npos) return false;
  size_t end = dot + 1;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  // For "2.3b": dot=1, the scan stops at 'b' with end=3, so the major is "2", the minor is "3" and
  // the suffix is "b". The major number is capped at 9 digits and the minor at 8, which keeps
  // std::stoi within int range.
  if (end == dot + 1 || end - dot > 9 || dot > 9) return false;
  for (size_t i = 0; i < dot; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  info.Major = std::stoi(text.substr(0, dot));
  info.Minor = std::stoi(text.substr(dot + 1, end - dot - 1));
  info.Suffix = text.substr(end);
  return true;
}

bool ParseDate(const std::string& text, double& dayTime) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // With no text after the day, only three fields convert. Any trailing character fills tail, the
  // count becomes 4, and the date is rejected.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
  if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1900) return false;
  dayTime = cvl::DayTimeOfDate(y, m, d);
  return true;
}

int RunMakeVersionInfo(const std::vector<std::string>& args) {
  std::map<std::string, std::string> options;
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Every "--" argument takes the next argument as its value. A repeated option keeps its last
    // value, because the map slot is overwritten.
    if (a.rfind("--", 0) == 0) {
      if (i + 1 >= args.size()) return cvltool::BadUsage(a + " needs a value");
      options[a] = args[++i];
    } else if (out.empty()) {
      out = a;
    } else {
      return cvltool::BadUsage(std::string("usage: cvltool ") + kUsage);
    }
  }
  // Names are checked only after all arguments are collected, so an unknown option is reported
  // even when it appears before the output path.
  for (const auto& [name, value] : options) {
    if (name != "--version" && name != "--text" && name != "--website" && name != "--download" &&
        name != "--installer" && name != "--expires")
      return cvltool::BadUsage("unknown option " + name);
  }
  if (out.empty() || !options.count("--version") || !options.count("--text"))
    return cvltool::BadUsage(std::string("usage: cvltool ") + kUsage);

  cvl::TVersionInfo info;
  if (!ParseVersion(options["--version"], info))
    return cvltool::BadUsage("--version " + options["--version"] + ": expected MAJOR.MINOR with an optional suffix, as 2.3b");
  // operator[] on the map yields an empty string for an option that was not given, so unset fields
  // stay empty.
  info.Website = options["--website"];
  info.DownloadAddress = options["--download"];
  info.InstallerName = options["--installer"];
  // Either both --download and --installer are given, or neither is.
  if (info.DownloadAddress.empty() != info.InstallerName.empty())
    return cvltool::BadUsage("--download and --installer go together");
  // Without a date of its own the information stays valid for a year.
  info.Expiry = cvl::LocalDayTime(std::time(nullptr)) + 365;
  if (options.count("--expires") && !ParseDate(options["--expires"], info.Expiry))
    return cvltool::BadUsage("--expires " + options["--expires"] + ": expected a date as YYYY-MM-DD");

  // The text is read in binary mode, so its bytes reach BuildVersionInfo unchanged.
  std::ifstream textFile(options["--text"], std::ios::binary);
  if (!textFile) return cvltool::Fail("cannot read the text file " + options["--text"]);
  std::string text((std::istreambuf_iterator<char>(textFile)), std::istreambuf_iterator<char>());

  std::vector<uint8_t> bytes;
  try {
    // Input that BuildVersionInfo rejects arrives as std::invalid_argument. Its message becomes
    // the tool's error.
    bytes = cvl::BuildVersionInfo(info, text);
  } catch (const std::invalid_argument& e) {
    return cvltool::Fail(e.what());
  }
  // The write and the flush are both checked, so a short or failed write to OUT is reported
  // instead of returning 0.
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  if (!file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
      !file.flush())
    return cvltool::Fail("cannot write " + out);
  return 0;
}

}  // namespace

CVLTOOL_VERB("make-version-info", kUsage, RunMakeVersionInfo);
