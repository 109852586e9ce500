#pragma once
// Shared helpers of the test suites: where the real fonts are, fontTools as an oracle.
#include <string>
#include <vector>

namespace cvltest {

// Absolute path of a font from Debian's font packages, or "" when it is not installed
// (tests that need it then fail with the package's name: scripts/install-deps.sh installs
// every font the tests read, so a missing one is a broken set-up, never a pass).
std::string SystemFont(const std::string& fileName);
// The Debian package that installs a font file the tests read ("" for an unknown file).
std::string FontPackage(const std::string& fileName);

// Every TrueType (glyf-outline) font under /usr/share/fonts/truetype.
std::vector<std::string> AllTrueTypeFonts();

// A fresh empty folder for one test.
std::string TempDir(const std::string& name);

// Runs a shell command; returns its exit code and fills output with stdout+stderr.
int RunCommand(const std::string& command, std::string* output = nullptr);

// Runs Debian's python3 (where fontTools lives) on a script text; exit code and output.
int RunPython(const std::string& script, std::string* output = nullptr);

std::vector<unsigned char> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace cvltest
