// The loader over thousands of damaged copies of a real font: truncated at many lengths and
// with bits flipped (more often in the directory and the small tables, where a flip changes
// offsets and counts). Nothing may crash, hang or read outside the buffer (the sanitizer
// build runs this too); whatever loads must write an image that loads again.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/errors.h"
#include "base/prompter.h"
#include "font/font.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// A small deterministic generator, the same on every platform.
class TRandom {
public:
  explicit TRandom(uint64_t seed) : FState(seed) {}
  uint32_t Next() {
    FState = FState * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(FState >> 33);
  }
  size_t Below(size_t n) { return n == 0 ? 0 : size_t(Next()) % n; }

private:
  uint64_t FState;
};

struct TOutcome {
  int Loaded = 0;
  int Refused = 0;
};

void LoadAndRewrite(const TBytes& bytes, TOutcome& outcome, const std::string& what) {
  TConsolePrompter quiet;
  quiet.Quiet = true;
  TFTfont font;
  font.Prompter = &quiet;
  if (!font.LoadFromMemory(bytes)) {
    ++outcome.Refused;
    return;
  }
  ++outcome.Loaded;
  TBytes image;
  try {
    image = font.BuildFileImage();
  } catch (const ERangeError&) {
    return;  // refused save: the old file would stay
  }
  TFTfont again;
  again.Prompter = &quiet;
  EXPECT_TRUE(again.LoadFromMemory(image)) << what << ": the written image does not load";
}

}  // namespace

TEST(FontRobustness, TruncatedAndBitFlippedCopiesNeverCrash) {
  std::string path = cvltest::SystemFont("Vera.ttf");
  if (path.empty()) GTEST_FAIL() << "needs Vera.ttf (package ttf-bitstream-vera)";
  const TBytes vera = cvltest::ReadFileBytes(path);
  auto tables = sfntfixture::ReadTables(vera);
  TRandom random(20261216);
  TOutcome truncated, flipped;

  // Every length within the header and directory, then 1000 lengths spread over the file,
  // and the lengths right at every table's end.
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 12 + 16 * tables.size(); ++n) lengths.push_back(n);
  for (size_t i = 0; i < 1000; ++i) lengths.push_back(random.Below(vera.size()));
  for (auto& t : tables)
    for (int d = -2; d <= 1; ++d) lengths.push_back(size_t(int64_t(t.Offset + t.Data.size()) + d));
  for (size_t n : lengths) {
    n = std::min(n, vera.size());
    LoadAndRewrite(TBytes(vera.begin(), vera.begin() + n), truncated, "truncated at " + std::to_string(n));
  }

  // 2000 copies with 1 to 8 flipped bits; half of the flips land in the header, directory or
  // one of the tables that hold offsets and counts.
  std::vector<std::pair<size_t, size_t>> dense = {{0, 12 + 16 * tables.size()}};
  for (const char* tag : {"head", "maxp", "hhea", "loca", "cmap", "name", "post", "kern", "hmtx", "OS/2", "gasp"}) {
    if (auto* t = sfntfixture::Find(tables, tag)) dense.push_back({t->Offset, t->Data.size()});
  }
  for (int copy = 0; copy < 2000; ++copy) {
    TBytes bytes = vera;
    int flips = 1 + int(random.Below(8));
    for (int f = 0; f < flips; ++f) {
      size_t at;
      if (random.Next() & 1) {
        auto& [start, length] = dense[random.Below(dense.size())];
        at = start + random.Below(length);
      } else {
        at = random.Below(bytes.size());
      }
      bytes[at] ^= uint8_t(1u << random.Below(8));
    }
    LoadAndRewrite(bytes, flipped, "bit-flipped copy " + std::to_string(copy));
  }

  // Both kinds of damage happened: some copies still load, some are refused.
  EXPECT_GT(truncated.Refused, 0);
  EXPECT_GT(truncated.Loaded, 0);
  EXPECT_GT(flipped.Loaded, 0);
  EXPECT_GT(flipped.Refused, 0);
}
