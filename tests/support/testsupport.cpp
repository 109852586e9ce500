/*
 * Finds real fonts on the system, makes scratch folders and runs external commands for the tests.
 * The font walks pass error codes instead of letting exceptions escape, so an unreadable folder
 * ends that walk rather than the test. AllTrueTypeFonts keeps .ttf files whose table directory,
 * read straight from the file header, lists a glyf table. RunPython writes its script into a
 * TempDir folder and runs it through RunCommand, which merges stderr into the captured output.
 */
#include "testsupport.h"

#include <algorithm>
#include <array>
#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace cvltest {

std::string SystemFont(const std::string& fileName) {
  // Searched in this order, so a file under truetype or opentype is found before the broader last
  // root searches them again.
  static const char* roots[] = {"/usr/share/fonts/truetype", "/usr/share/fonts/opentype", "/usr/share/fonts"};
  for (const char* root : roots) {
    std::error_code ec;
    if (!fs::exists(root, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
      // An iteration error stops the walk of this root only; the next root is still tried.
      if (ec) break;
      if (it->is_regular_file(ec) && it->path().filename() == fileName) return it->path().string();
    }
  }
  return "";
}

std::string FontPackage(const std::string& fileName) {
  static const std::pair<const char*, const char*> packages[] = {
      {"DejaVu", "fonts-dejavu-core"},       {"Vera", "ttf-bitstream-vera"},
      {"Free", "fonts-freefont-ttf"},        {"Liberation", "fonts-liberation2"},
      {"DroidSans", "fonts-droid-fallback"}, {"Noto", "fonts-noto-core"},
      {"gulim", "fonts-baekmuk"},            {"HanaMin", "fonts-hanazono"},
      {"BabelStoneHan", "fonts-babelstone-han"},
  };
  for (const auto& [prefix, package] : packages)
    if (fileName.rfind(prefix, 0) == 0) return package;
  return "";
}

static bool HasGlyfTable(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  unsigned char head[12];
  if (!f.read(reinterpret_cast<char*>(head), 12)) return false;
  // The table count is the big-endian 16-bit value at bytes 4 and 5; each directory entry is 16
  // bytes with its tag in the first 4.
  unsigned n = (head[4] << 8) | head[5];
  std::vector<unsigned char> dir(16 * n);
  if (!f.read(reinterpret_cast<char*>(dir.data()), dir.size())) return false;
  for (unsigned i = 0; i < n; ++i)
    if (std::string(reinterpret_cast<char*>(&dir[16 * i]), 4) == "glyf") return true;
  return false;
}

std::vector<std::string> AllTrueTypeFonts() {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator("/usr/share/fonts/truetype", ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // Symbolic links are skipped; only regular files themselves are listed.
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    auto ext = it->path().extension().string();
    // Lower-cased so ".TTF" matches as well.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".ttf") continue;
    if (HasGlyfTable(it->path().string())) out.push_back(it->path().string());
  }
  // Sorted so the result does not depend on the order the directory walk returns.
  std::sort(out.begin(), out.end());
  return out;
}

std::string TempDir(const std::string& name) {
  // The process id keeps concurrent runs apart; an existing folder of that name is removed first,
  // so it always starts empty.
  fs::path p = fs::temp_directory_path() / ("cvltest-" + std::to_string(getpid()) + "-" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

int RunCommand(const std::string& command, std::string* output) {
  std::string cmd = command + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::array<char, 4096> buf;
  std::string out;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int rc = pclose(p);
  if (output) *output = out;
  // Only a normal exit yields the child's code; a command ended by a signal gives -1, as a failed
  // popen does.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

int RunPython(const std::string& script, std::string* output) {
  std::string dir = TempDir("py");
  std::string file = dir + "/script.py";
  std::ofstream(file) << script;
  int rc = RunCommand("/usr/bin/python3 " + file, output);
  // The script's folder is removed whatever the command returned.
  fs::remove_all(dir);
  return rc;
}

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace cvltest
