// Small hostile files (each under 1 MB, generated here from Vera's tables): opening them and
// every cvltool verb on them must end within seconds and a few hundred MB, loading them or
// refusing them with a message that says what is wrong. The limits are guards against the
// hours and gigabytes such files used to cost, not speed goals; the figures measured are
// printed for the record.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/prompter.h"
#include "font/font.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

using namespace cvl;
using sfntfixture::Bytes;
using sfntfixture::RawTable;

namespace {

// Generous guards: the faults they catch cost minutes and gigabytes, the sanitizer build
// several times the figures of a plain build.
constexpr int TimeLimitSeconds = 60;
constexpr long MemoryLimitKB = 900 * 1024;

void Add16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void Add32(Bytes& b, uint32_t v) {
  Add16(b, v >> 16);
  Add16(b, v & 0xFFFF);
}

Bytes WithTable(std::vector<RawTable> tables, const std::string& tag, const Bytes& data) {
  for (auto& t : tables)
    if (t.Tag == tag) t.Data = data;
  return sfntfixture::BuildSfnt(tables);
}

// Encoding records, all pointing at one format 4 subtable of 32,736 mappings.
Bytes SharedCmap(uint16_t records, bool duplicatePair) {
  Bytes b;
  Add16(b, 0);
  Add16(b, records);
  const uint32_t subtableAt = 4 + 8 * uint32_t(records);
  for (uint16_t i = 0; i < records; ++i) {
    Add16(b, duplicatePair ? 3 : uint16_t(4 + i / 1000));
    Add16(b, duplicatePair ? 1 : uint16_t(i % 1000));
    Add32(b, subtableAt);
  }
  // Two segments: 0x20..0x7FFF to glyphs of the same number, and the closing one.
  for (uint32_t v : {4u, 32u, 0u, 4u, 4u, 1u, 0u, 0x7FFFu, 0xFFFFu, 0u, 0x20u, 0xFFFFu, 0u, 1u, 0u, 0u}) Add16(b, v);
  return b;
}

// count name records sharing one string of the given length.
Bytes SharedName(uint16_t count, uint16_t length) {
  Bytes b;
  Add16(b, 0);
  Add16(b, count);
  Add16(b, uint16_t(6 + 12 * count));
  for (uint16_t i = 0; i < count; ++i) {
    for (uint32_t v : {3u, 1u, 0x409u, uint32_t(i % 300)}) Add16(b, v);
    Add16(b, length);
    Add16(b, 0);
  }
  for (uint16_t i = 0; i < length / 2; ++i) Add16(b, 'A' + i % 26);
  return b;
}

// post format 2 whose custom indices (one past 32767) have no strings.
Bytes PostWithoutStrings(uint16_t glyphs) {
  Bytes b;
  Add32(b, 0x00020000);
  for (int i = 0; i < 7; ++i) Add32(b, 0);
  Add16(b, glyphs);
  for (uint16_t i = 0; i < glyphs; ++i) Add16(b, i == 1 ? 40000 : i % 3 == 0 ? 258 + i : i % 258);
  return b;
}

// Glyph 0 a square; glyph k (1..levels) a composite of two copies of glyph k - 1; the rest
// empty. loca is written long, so head's indexToLocFormat becomes 1.
void CompositeChain(std::vector<RawTable>& tables, uint16_t numGlyphs, int levels) {
  Bytes glyf, loca;
  auto mark = [&] { Add32(loca, uint32_t(glyf.size())); };
  mark();
  for (uint32_t v : {1u, 0u, 0u, 100u, 100u, 3u, 0u}) Add16(glyf, v);
  for (int i = 0; i < 4; ++i) glyf.push_back(0x01);
  for (uint32_t v : {0u, 100u, 0u, uint32_t(uint16_t(-100))}) Add16(glyf, v);
  for (uint32_t v : {0u, 0u, 100u, 0u}) Add16(glyf, v);
  mark();
  for (int k = 1; k <= levels; ++k) {
    for (uint32_t v : {0xFFFFu, 0u, 0u, 100u, 100u}) Add16(glyf, v);
    Add16(glyf, 0x0001 | 0x0002 | 0x0020);
    Add16(glyf, uint16_t(k - 1));
    Add16(glyf, 0), Add16(glyf, 0);
    Add16(glyf, 0x0001 | 0x0002);
    Add16(glyf, uint16_t(k - 1));
    Add16(glyf, 10), Add16(glyf, 0);
    mark();
  }
  while (loca.size() < 4 * (size_t(numGlyphs) + 1)) mark();
  for (auto& t : tables) {
    if (t.Tag == "glyf") t.Data = glyf;
    if (t.Tag == "loca") t.Data = loca;
    if (t.Tag == "head") sfntfixture::Put16(t.Data, 50, 1);
  }
}

struct TRun {
  int Exit = -1;
  double Seconds = 0;
  long MaxRssKB = 0;  // the command's own peak, with the processes it waited for
  std::string Output;
};

// Runs a shell command (under a time limit) in a child of its own and measures its time and
// peak memory: wait4 reports the child's own figures, not those of every child so far.
TRun Measure(const std::string& command) {
  TRun run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  const std::string line = "exec timeout " + std::to_string(TimeLimitSeconds) + " " + command + " 2>&1";
  auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return run;
  }
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) run.Output.append(buf, size_t(n));
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.MaxRssKB = usage.ru_maxrss;
  return run;
}

struct THostileCase {
  std::string Name;
  Bytes File;
  bool Loads;
  std::string Refusal;  // part of the load's message when it is refused
};

}  // namespace

TEST(HostileFiles, LoadAndEveryVerbStayWithinTimeAndMemory) {
  const std::string vera = cvltest::SystemFont("Vera.ttf");
  if (vera.empty()) GTEST_FAIL() << "ttf-bitstream-vera is not installed";
  const Bytes veraBytes = cvltest::ReadFileBytes(vera);
  const std::vector<RawTable> tables = sfntfixture::ReadTables(veraBytes);
  const uint16_t numGlyphs = sfntfixture::U16(sfntfixture::Find(tables, "maxp")->Data, 4);

  std::vector<THostileCase> cases;
  cases.push_back({"cmap records sharing one full subtable", WithTable(tables, "cmap", SharedCmap(8000, false)), true, ""});
  cases.push_back({"cmap pair given twice", WithTable(tables, "cmap", SharedCmap(2, true)), false,
                   "cmap: two encoding records for platform 3 encoding 1"});
  cases.push_back({"65535 name records sharing one string", WithTable(tables, "name", SharedName(65535, 8)), false,
                   "name: 65535 name records, more than the 5460"});
  cases.push_back({"5460 name records sharing one long string", WithTable(tables, "name", SharedName(5460, 60000)),
                   true, ""});
  cases.push_back({"post indices without strings", WithTable(tables, "post", PostWithoutStrings(numGlyphs)), true, ""});
  {
    auto t = tables;
    CompositeChain(t, numGlyphs, 40);
    cases.push_back({"composite chain of 40 levels", sfntfixture::BuildSfnt(t), true, ""});
  }
  {
    // numberOfHMetrics above the glyph count, without the unused pairs in the file.
    auto t = tables;
    for (auto& table : t) {
      if (table.Tag == "hhea") sfntfixture::Put16(table.Data, 34, uint16_t(numGlyphs + 500));
      if (table.Tag == "hmtx") table.Data.resize(4 * size_t(numGlyphs));
    }
    cases.push_back({"hmtx with more metrics than glyphs", sfntfixture::BuildSfnt(t), true, ""});
  }

  const std::string dir = cvltest::TempDir("hostile");
  const std::string tool = std::string("'") + CVLTOOL_PATH + "'";
  for (size_t i = 0; i < cases.size(); ++i) {
    const THostileCase& c = cases[i];
    SCOPED_TRACE(c.Name);
    ASSERT_LT(c.File.size(), size_t(1) << 20);
    const std::string path = dir + "/hostile" + std::to_string(i) + ".ttf";
    cvltest::WriteFileBytes(path, c.File);

    // The open itself, in this process.
    TRecordingPrompter prompter;
    TFTfont font;
    font.Prompter = &prompter;
    auto start = std::chrono::steady_clock::now();
    const TLoadResult result = font.LoadFromFile(path);
    const bool loaded = bool(result);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(loaded, c.Loads);
    EXPECT_LT(seconds, TimeLimitSeconds);
    std::printf("[ measured ] %-45s %-8s %6.2f s\n", c.Name.c_str(), "open", seconds);
    EXPECT_TRUE(prompter.Messages.empty()) << "the model shows nothing itself";
    if (!c.Loads) {
      const std::vector<TLoadMessage> messages = LoadMessages(result);
      ASSERT_FALSE(messages.empty());
      EXPECT_NE(messages.back().Text.find(c.Refusal), std::string::npos) << messages.back().Text;
    }

    const std::string out = "'" + dir + "/out" + std::to_string(i) + ".ttf'";
    const std::string in = "'" + path + "'";
    const std::vector<std::string> verbs = {
        "info " + in,
        "resave " + in + " " + out + " --yes",
        "insert " + in + " " + out + " --at 1 --count 3 --yes",
        "delete " + in + " " + out + " --glyphs 1-4 --yes",
        "render " + in + " '" + dir + "/sheet.png' --glyphs 0-59 --yes",
    };
    for (const std::string& verb : verbs) {
      SCOPED_TRACE(verb);
      TRun run = Measure(tool + " " + verb);
      const long rss = run.MaxRssKB;
      std::printf("[ measured ] %-45s %-8s %6.2f s, peak %ld MB\n", c.Name.c_str(),
                  verb.substr(0, verb.find(' ')).c_str(), run.Seconds, rss / 1024);
      EXPECT_NE(run.Exit, 124) << "timed out";
      EXPECT_LT(run.Seconds, TimeLimitSeconds);
      EXPECT_LT(rss, MemoryLimitKB);
      if (c.Loads) {
        // It works, or (the composite chain, whose maxima do not fit maxp) the save says why.
        if (run.Exit != 0) {
          EXPECT_EQ(run.Exit, 1) << run.Output;
          EXPECT_EQ(run.Output.rfind("cvltool: Could not save file: ", 0), 0u) << run.Output;
          EXPECT_NE(run.Output.find("does not fit"), std::string::npos) << run.Output;
        }
      } else {
        EXPECT_EQ(run.Exit, 1) << run.Output;
        EXPECT_NE(run.Output.find(c.Refusal), std::string::npos) << run.Output;
      }
    }
  }
}
