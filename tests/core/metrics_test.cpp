// hmtx and OS/2: the metrics compression, entry operations, and the OS/2 layouts by version;
// damaged tables of this group.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/prompter.h"
#include "font/tables/bytes.h"
#include "font/tables/gasp.h"
#include "font/tables/hmtx.h"
#include "font/tables/kern.h"
#include "font/tables/os_2.h"
#include "font/tables/post.h"
#include "tablebytes_fixture.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// Each metric is inserted one past the current end, so metrics[i] becomes entry i + 1 in the order
// given.
TFThmtx HmtxOf(const std::vector<THorMetric>& metrics) {
  TFThmtx h;
  for (size_t i = 0; i < metrics.size(); ++i) h.InsertMetrics(int(i) + 1, metrics[i]);
  return h;
}

// Builds raw hmtx bytes: each pair as an unsigned advance and a signed side bearing (four bytes),
// then the bare side bearings of the later glyphs (two bytes each), which take the last pair's
// advance when loaded.
TBytes HmtxBytes(const std::vector<std::pair<uint16_t, int16_t>>& pairs, const std::vector<int16_t>& lsbs) {
  TByteWriter w;
  for (auto [aw, lsb] : pairs) {
    w.U16(aw);
    w.S16(lsb);
  }
  for (int16_t lsb : lsbs) w.S16(lsb);
  return w.Take();
}

}  // namespace

// One compression case: the advance of each glyph in order, and the numberOfHMetrics and byte size
// that Serialize is expected to produce.
struct THmtxCompressionCase {
  const char* Name;
  std::vector<uint16_t> Advances;
  uint16_t NumberOfHMetrics;
  size_t Size;
};

TEST(Hmtx, CompressionKeepsOnlyTheFirstPairOfTheFinalRun) {
  // Only the run of equal advances at the very end shrinks to one pair. For {500, 600, 600, 600}
  // that run starts at the second glyph: two pairs (8 bytes) plus two bare side bearings (4 bytes)
  // make 12. For {700, 600, 700, 700} the final run starts at the third glyph, so the first 700
  // stays a pair: 3 pairs (12) plus 1 side bearing (2) make 14.
  const std::vector<THmtxCompressionCase> cases = {
      {"trailing run of three", {500, 600, 600, 600}, 2, 12},
      {"last run has one glyph", {500, 600, 700}, 3, 12},
      {"all equal", {600, 600, 600, 600, 600}, 1, 12},
      {"one glyph", {250}, 1, 4},
      {"equal advances only in the middle", {500, 600, 600, 700}, 4, 16},
      {"equal to the last but not in its run", {700, 600, 700, 700}, 3, 14},
      {"zero widths", {0, 0}, 1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<THorMetric> metrics;
    // Side bearings -15, -5, 5, … differ for every glyph, so the read-back proves the side
    // bearings of glyphs whose advance was dropped are kept.
    for (size_t i = 0; i < c.Advances.size(); ++i) metrics.push_back({c.Advances[i], int16_t(10 * i - 15)});
    TFThmtx h = HmtxOf(metrics);
    // A value no case expects, so the check below shows Serialize really writes numberOfHMetrics.
    uint16_t numberOfHMetrics = 0xBEEF;
    TBytes bytes = h.Serialize(numberOfHMetrics);
    EXPECT_EQ(numberOfHMetrics, c.NumberOfHMetrics);
    EXPECT_EQ(bytes.size(), c.Size);
    // With p pairs among g glyphs the size is 4p + 2(g - p) = 2g + 2p; this ties the reported
    // count to the bytes written.
    EXPECT_EQ(bytes.size(), 2 * c.Advances.size() + 2 * size_t(numberOfHMetrics));
    // Read back, every glyph has its own advance width and side bearing again.
    TFThmtx back;
    ASSERT_TRUE(back.Load(bytes, numberOfHMetrics, uint16_t(c.Advances.size())));
    EXPECT_EQ(back.Metrics(), metrics);
  }
}

// With no glyphs nothing is written and the caller's numberOfHMetrics is left as it was, not set
// to zero.
TEST(Hmtx, WithoutGlyphsWritesNothingAndKeepsNumberOfHMetrics) {
  TFThmtx h;
  ASSERT_TRUE(h.Load({}, 7, 0));
  uint16_t numberOfHMetrics = 7;
  EXPECT_TRUE(h.Serialize(numberOfHMetrics).empty());
  EXPECT_EQ(numberOfHMetrics, 7);
}

TEST(Hmtx, LaterGlyphsShareTheLastPairsAdvance) {
  TFThmtx h;
  // Two pairs and two bare side bearings for four glyphs: glyphs 3 and 4 take the advance 640 of
  // the second pair.
  ASSERT_TRUE(h.Load(HmtxBytes({{500, -3}, {640, 12}}, {-7, 33}), 2, 4));
  ASSERT_EQ(h.Count(), 4);
  const std::vector<THorMetric> expected = {{500, -3}, {640, 12}, {640, -7}, {640, 33}};
  EXPECT_EQ(h.Metrics(), expected);
}

TEST(Hmtx, MalformedTablesFailToLoad) {
  struct TCase {
    const char* Name;
    TBytes Table;
    uint16_t NumberOfHMetrics, NumGlyphs;
    bool Loads;
  };
  // A load fails when the bytes cannot hold numberOfHMetrics pairs plus one side bearing per
  // remaining glyph, or when there are glyphs but no pairs. More pairs than glyphs, or extra bytes
  // at the end, still load.
  const std::vector<TCase> cases = {
      {"pairs cut short", HmtxBytes({{500, 1}}, {}), 2, 2, false},
      {"side bearings cut short", HmtxBytes({{500, 1}}, {}), 1, 2, false},
      {"odd byte missing", {0x01, 0xF4, 0x00}, 1, 1, false},
      {"no pairs while glyphs exist", HmtxBytes({}, {5, 6}), 0, 2, false},
      {"more pairs than glyphs use the first ones", HmtxBytes({{500, 1}, {600, 2}, {700, 3}}, {}), 3, 2, true},
      {"trailing bytes are ignored", HmtxBytes({{500, 1}}, {2, 3, 4}), 1, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starting from one entry makes it visible that a failed load leaves the previous contents
    // untouched.
    TFThmtx h = HmtxOf({{1, 1}});
    EXPECT_EQ(h.Load(c.Table, c.NumberOfHMetrics, c.NumGlyphs), c.Loads);
    if (c.Loads)
      EXPECT_EQ(h.Count(), c.NumGlyphs);
    else
      EXPECT_EQ(h.Count(), 1) << "a failed load keeps the old entries";
  }
  TFThmtx h;
  // With three pairs and two glyphs only the first two pairs become entries, so entry 2 is the
  // second pair.
  ASSERT_TRUE(h.Load(HmtxBytes({{500, 1}, {600, 2}, {700, 3}}, {}), 3, 2));
  EXPECT_EQ(h.GetMetrics(2), (THorMetric{600, 2}));
}

TEST(Hmtx, EntryOperationsCountGlyphsFromOne) {
  TFThmtx h = HmtxOf({{100, 1}, {200, 2}, {300, 3}});
  EXPECT_EQ(h.GetMetrics(1), (THorMetric{100, 1}));
  EXPECT_EQ(h.GetMetrics(3), (THorMetric{300, 3}));
  // Reading outside 1..Count() gives {0, 0} instead of throwing, unlike the changing operations
  // below.
  for (int outside : {0, -1, 4, 70000}) EXPECT_EQ(h.GetMetrics(outside), (THorMetric{0, 0})) << outside;

  h.InsertMetrics(2, {150, -5});  // becomes entry 2, the rest move up
  EXPECT_EQ(h.Metrics(), (std::vector<THorMetric>{{100, 1}, {150, -5}, {200, 2}, {300, 3}}));
  // After the insert at 2 the entries are {100, 150, 200, 300}; position 5 appends 400, and
  // deleting entry 1 then shifts everything down.
  h.InsertMetrics(5, {400, 4});  // one past the end appends
  h.DeleteMetrics(1);
  EXPECT_EQ(h.Metrics(), (std::vector<THorMetric>{{150, -5}, {200, 2}, {300, 3}, {400, 4}}));
  // The widest unsigned advance and the most negative side bearing are stored without loss.
  h.SetMetrics(4, {65535, -32768});
  EXPECT_EQ(h.GetMetrics(4), (THorMetric{65535, -32768}));

  // With four entries Set and Delete accept 1..4 and Insert accepts 1..5; every refused call
  // leaves the count at 4.
  EXPECT_THROW(h.SetMetrics(5, {}), ERangeError);
  EXPECT_THROW(h.SetMetrics(0, {}), ERangeError);
  EXPECT_THROW(h.InsertMetrics(6, {}), ERangeError);
  EXPECT_THROW(h.DeleteMetrics(5), ERangeError);
  EXPECT_EQ(h.Count(), 4);
}

TEST(Hmtx, PackedEntryHasTheAdvanceInTheLowHalf) {
  const THorMetric m{0x1234, -2};
  // The side bearing -2 fills the high 16 bits as 0xFFFE and the advance 0x1234 fills the low 16
  // bits.
  EXPECT_EQ(m.Packed(), 0xFFFE1234u);
  EXPECT_EQ(THorMetric::FromPacked(0xFFFE1234u), m);
}

// ---- OS/2 ----

namespace {

// An OS/2 table of the given version and length whose bytes count up from 1.
TBytes CountingOs2(uint16_t version, size_t length) {
  // Byte i holds i + 1 (wrapping past 255), so a field's value tells which offset it was read
  // from; the first two bytes are then replaced by the version.
  TBytes b(length);
  for (size_t i = 0; i < length; ++i) b[i] = uint8_t(i + 1);
  b[0] = uint8_t(version >> 8);
  b[1] = uint8_t(version);
  return b;
}

}  // namespace

TEST(Os2, EachVersionIsReadAndWrittenWithItsLength) {
  struct TCase {
    uint16_t Version;
    size_t Length;
    bool Loads;
    size_t Written;
  };
  // A table keeps the length it had: an old version 0 table that ends after
  // usLastCharIndex (68 bytes) or inside its later fields, bytes after the fields of its
  // version.
  const std::vector<TCase> cases = {
      {0, 78, true, 78},  {0, 86, true, 86},   {0, 77, true, 77}, {0, 68, true, 68},   {0, 67, false, 0},
      {1, 86, true, 86},  {1, 78, false, 0},   {1, 96, true, 96}, {2, 96, true, 96},   {3, 96, true, 96},
      {4, 96, true, 96},  {5, 100, true, 100}, {2, 86, true, 86}, {2, 85, false, 0},   {0xFFFF, 90, true, 90},
  };
  // A version 0 table needs at least 68 bytes, and versions 1 and 2 need at least 86; any length
  // that loads is written back at that same length, including an unknown version such as 0xFFFF.
  for (const auto& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.Version) + ", " + std::to_string(c.Length) + " bytes");
    TBytes in = CountingOs2(c.Version, c.Length);
    TFTos_2 t;
    ASSERT_EQ(t.Load(in), c.Loads);
    if (!c.Loads) continue;
    EXPECT_EQ(t.version, c.Version);
    TBytes out = t.Serialize();
    ASSERT_EQ(out.size(), c.Written);
    // Equal sizes plus equality in both directions mean the output is the input, byte for byte.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin())) << "every written byte is the byte read";
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin())) << "every byte read is written";
    // A version 0 table has no code page fields, so they stay zero even when the table is long
    // enough to hold bytes there.
    if (c.Version == 0) {
      EXPECT_EQ(t.ulCodePageRange1, 0u);
      EXPECT_EQ(t.ulCodePageRange2, 0u);
    }
  }
}

TEST(Os2, FieldsSitAtTheirOffsets) {
  TBytes in = CountingOs2(1, 86);
  TFTos_2 t;
  ASSERT_TRUE(t.Load(in));
  // With bytes counting from 1, a field at offset k reads k + 1 first: xAvgCharWidth at offset 2
  // gives 0x0304, panose starts at 32 (value 33) and the code page ranges sit at 78 and 82.
  EXPECT_EQ(t.xAvgCharWidth, 0x0304);
  EXPECT_EQ(t.usWeightClass, 0x0506);
  EXPECT_EQ(t.fsType, 0x090A);
  EXPECT_EQ(t.sFamilyClass, 0x1F20);
  EXPECT_EQ(t.panose[0], 33);
  EXPECT_EQ(t.panose[9], 42);
  EXPECT_EQ(t.ulUnicodeRange1, 0x2B2C2D2Eu);
  EXPECT_EQ(t.ulUnicodeRange4, 0x3738393Au);
  EXPECT_EQ(t.achVendID, std::string("\x3B\x3C\x3D\x3E"));
  EXPECT_EQ(t.fsSelection, 0x3F40);
  EXPECT_EQ(t.usFirstCharIndex, 0x4142);
  EXPECT_EQ(t.usLastCharIndex, 0x4344);
  EXPECT_EQ(t.sTypoAscender, 0x4546);
  EXPECT_EQ(t.usWinDescent, 0x4D4E);
  EXPECT_EQ(t.ulCodePageRange1, 0x4F505152u);
  EXPECT_EQ(t.ulCodePageRange2, 0x53545556u);
}

TEST(Os2, VersionZeroDropsCodePagesAndVersionOneKeepsThem) {
  TFTos_2 t;
  ASSERT_TRUE(t.Load(CountingOs2(1, 86)));
  t.version = 0;  // as the metrics dialog does when "Available" is cleared
  // The length written follows the version field: version 0 stops at 78 bytes, while the code page
  // values stay in the object and come back as soon as version 1 is written.
  TBytes v0 = t.Serialize();
  EXPECT_EQ(v0.size(), 78u);
  t.version = 1;
  TBytes v1 = t.Serialize();
  ASSERT_EQ(v1.size(), 86u);
  EXPECT_EQ(GetU32(v1, 78), 0x4F505152u);
  EXPECT_EQ(GetU32(v1, 82), 0x53545556u);
}

TEST(Os2, VendorIdIsPaddedWithSpaces) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"AB", "AB  "}, {"", "    "}, {"PfEd", "PfEd"}, {"ms", "ms  "}, {"TOOLONG", "TOOL"}};
  for (const auto& [held, written] : cases) {
    TFTos_2 t;
    t.version = 1;
    t.achVendID = held;
    TBytes b = t.Serialize();
    // The vendor identifier always takes four bytes at offset 58: shorter values are padded with
    // spaces and longer ones cut to four.
    EXPECT_EQ(std::string(b.begin() + 58, b.begin() + 62), written) << held;
  }
}

TEST(Os2, FirstAndLastCharAndRangeBits) {
  TFTos_2 t;
  // A last character beyond 0xFFFF is stored as 0xFFFF, the largest value the 16-bit field holds.
  t.SetFirstLastChar(0x20, 0x1F600);
  EXPECT_EQ(t.usFirstCharIndex, 0x20);
  EXPECT_EQ(t.usLastCharIndex, 0xFFFF);

  // Bit k lands in range field k / 32 + 1 at bit k % 32: bit 33 is bit 1 of the second field
  // (value 2) and bit 127 is the top bit of the fourth.
  t.SetUnicodeRangeBit(0, true);
  t.SetUnicodeRangeBit(33, true);
  t.SetUnicodeRangeBit(127, true);
  EXPECT_EQ(t.ulUnicodeRange1, 1u);
  EXPECT_EQ(t.ulUnicodeRange2, 2u);
  EXPECT_EQ(t.ulUnicodeRange4, 0x80000000u);
  EXPECT_TRUE(t.UnicodeRangeBit(33));
  EXPECT_FALSE(t.UnicodeRangeBit(32));
  t.SetUnicodeRangeBit(33, false);
  EXPECT_EQ(t.ulUnicodeRange2, 0u);
  t.SetCodePageRangeBit(63, true);
  t.SetCodePageRangeBit(29, true);
  EXPECT_EQ(t.ulCodePageRange1, 1u << 29);
  EXPECT_EQ(t.ulCodePageRange2, 0x80000000u);
  EXPECT_TRUE(t.CodePageRangeBit(63));
  // The static RangeBit reports false for bit 32 of a 32-bit value, while the member accessors
  // throw ERangeError outside 0..127 and 0..63.
  EXPECT_TRUE(TFTos_2::RangeBit(0x10, 4));
  EXPECT_FALSE(TFTos_2::RangeBit(0x10, 32));
  EXPECT_THROW(t.UnicodeRangeBit(128), ERangeError);
  EXPECT_THROW(t.SetCodePageRangeBit(64, true), ERangeError);
  EXPECT_THROW(t.SetCodePageRangeBit(-1, true), ERangeError);
}

// ---- real fonts ----

namespace {

// A font file name and the system package named in the failure message when it is missing.
struct TFontCase {
  const char* File;
  const char* Package;
};

const std::vector<TFontCase> kRealFonts = {
    {"DejaVuSans.ttf", "fonts-dejavu-core"},
    {"Vera.ttf", "ttf-bitstream-vera"},
    {"FreeSerif.ttf", "fonts-freefont-ttf"},
    {"LiberationSans-Regular.ttf", "fonts-liberation2"},
    {"DroidSansFallbackFull.ttf", "fonts-droid-fallback"},
};

}  // namespace

// Every OS/2 table under /usr/share/fonts/truetype is written back byte for byte, whatever
// its version (fonts of versions 2 to 4 keep sxHeight, sCapHeight and the rest).
TEST(Os2, RealTablesRoundTripByteForByte) {
  const auto fonts = cvltest::AllTrueTypeFonts();
  if (fonts.empty()) GTEST_FAIL() << "no TrueType fonts installed (fonts-dejavu-core)";
  // Loaded versions are tallied, with 5 and above (including unknown versions) in the last slot.
  int versions[6] = {};
  for (const std::string& path : fonts) {
    auto os2 = cvltest::TableBytesOfFont(path, "OS/2");
    if (!os2) continue;
    SCOPED_TRACE(path);
    TFTos_2 t;
    ASSERT_TRUE(t.Load(*os2));
    ++versions[std::min<int>(t.version, 5)];
    const size_t expected = t.version == 0 ? 78 : t.version == 1 ? 86 : os2->size();
    TBytes out = t.Serialize();
    ASSERT_EQ(out.size(), expected);
    // The written bytes must match the start of the original table.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), os2->begin()));
  }
  // At least one table of versions 1 to 4 must have been checked, so the test cannot pass on
  // version 0 tables alone.
  EXPECT_GT(versions[1] + versions[2] + versions[3] + versions[4], 0);
}

// hmtx of real fonts against fontTools: the entries it reads, and the table and
// numberOfHMetrics it compiles (the same compression).
TEST(Hmtx, RealFontsMatchFontTools) {
  for (const auto& f : kRealFonts) {
    const std::string path = cvltest::SystemFont(f.File);
    if (path.empty()) {
      ADD_FAILURE() << f.File << " missing: install " << f.Package;
      continue;
    }
    SCOPED_TRACE(path);
    std::string out;
    // The script prints four lines: the file's numberOfHMetrics and glyph count, which come first
    // because compiling rewrites the hhea value; the recomputed count and compiled length; each
    // glyph's advance and side bearing in glyph order; and the compiled bytes.
    const std::string script =
        "from fontTools.ttLib import TTFont\n"
        "import hashlib\n"
        "f = TTFont('" + path + "')\n"
        "h = f['hmtx']\n"
        "print(f['hhea'].numberOfHMetrics, f['maxp'].numGlyphs)\n"
        "data = h.compile(f)\n"
        "print(f['hhea'].numberOfHMetrics, len(data))\n"
        "print(' '.join('%d %d' % h[g] for g in f.getGlyphOrder()))\n"
        "print(' '.join(str(b) for b in data))\n";
    ASSERT_EQ(cvltest::RunPython(script, &out), 0) << out;
    auto lines = cvltest::NumberLines(out);
    ASSERT_GE(lines.size(), 4u);
    const uint16_t fileNumberOfHMetrics = uint16_t(lines[0][0]), numGlyphs = uint16_t(lines[0][1]);
    auto table = cvltest::TableBytesOfFont(path, "hmtx");
    ASSERT_TRUE(table);
    TFThmtx h;
    ASSERT_TRUE(h.Load(*table, fileNumberOfHMetrics, numGlyphs));
    ASSERT_EQ(h.Count(), numGlyphs);
    ASSERT_EQ(lines[2].size(), 2u * numGlyphs);
    for (int i = 0; i < numGlyphs; ++i) {
      // Entries count from one, so glyph index i is entry i + 1.
      ASSERT_EQ(h.GetMetrics(i + 1), (THorMetric{uint16_t(lines[2][2 * i]), int16_t(lines[2][2 * i + 1])}))
          << "glyph index " << i;
    }
    uint16_t numberOfHMetrics = 0;
    TBytes bytes = h.Serialize(numberOfHMetrics);
    EXPECT_EQ(numberOfHMetrics, lines[1][0]);
    ASSERT_EQ(long(bytes.size()), lines[1][1]);
    std::vector<long> ours(bytes.begin(), bytes.end());
    EXPECT_TRUE(ours == lines[3]) << "the compiled table differs from fontTools'";
  }
}

// ---- damaged tables ----

namespace {

// Loads damaged bytes with every table loader of this group; whatever loads must also
// serialise (or refuse with a range error) and read back.
void LoadDamaged(const std::string& tag, TByteSpan bytes, uint16_t numberOfHMetrics, uint16_t numGlyphs) {
  // Whatever loads must serialise, and non-empty output must load again; a range error while
  // serialising is an accepted refusal.
  auto roundTrip = [](auto& table, auto&& serialise, auto&& reload) {
    try {
      TBytes out = serialise(table);
      EXPECT_TRUE(out.empty() || reload(out));
    } catch (const ERangeError&) {
    }
  };
  if (tag == "hmtx") {
    TFThmtx t;
    // The table is reloaded with the numberOfHMetrics that Serialize chose, and must give back the
    // same entries.
    if (t.Load(bytes, numberOfHMetrics, numGlyphs)) {
      uint16_t n = 0;
      TBytes out = t.Serialize(n);
      TFThmtx back;
      EXPECT_TRUE(back.Load(out, n, numGlyphs));
      EXPECT_EQ(back.Metrics(), t.Metrics());
    }
  } else if (tag == "OS/2") {
    TFTos_2 t;
    if (t.Load(bytes)) {
      EXPECT_TRUE(TFTos_2().Load(t.Serialize()));
    }
  } else if (tag == "post") {
    TFTpost t;
    if (t.Load(bytes))
      roundTrip(t, [](TFTpost& p) { return p.Serialize(); }, [&](const TBytes& out) { return TFTpost().Load(out); });
  } else if (tag == "kern") {
    TFTkern t;
    try {
      if (t.Load(bytes))
        roundTrip(t, [](TFTkern& k) { return k.Serialize(); }, [](const TBytes& out) { return TFTkern().Load(out); });
    } catch (const ERangeError&) {
      // A left glyph index the model cannot hold: the font is refused.
    }
  } else if (tag == "gasp") {
    TFTGasp t;
    if (t.Load(bytes))
      roundTrip(t, [](TFTGasp& g) { return g.Serialize(); }, [](const TBytes& out) { return TFTGasp().Load(out); });
  }
}

}  // namespace

TEST(MetricsTables, TruncatedAndBitFlippedTablesNeverCrash) {
  const std::string path = cvltest::SystemFont("Vera.ttf");
  if (path.empty()) GTEST_FAIL() << "Vera.ttf missing: install ttf-bitstream-vera";
  const auto file = cvltest::ReadFileBytes(path);
  // A fixed seed makes every damaged table the same on each run, so a failure can be reproduced.
  std::mt19937 random(20261216);
  for (const std::string tag : {"hmtx", "OS/2", "post", "kern", "gasp"}) {
    SCOPED_TRACE(tag);
    auto table = cvltest::TableBytes(file, tag);
    ASSERT_TRUE(table);
    const uint16_t numGlyphs = 268, numberOfHMetrics = 268;
    // Every truncation.
    for (size_t len = 0; len < table->size(); ++len)
      LoadDamaged(tag, TByteSpan(table->data(), len), numberOfHMetrics, numGlyphs);
    // Bit flips, and glyph counts that do not fit the table.
    for (int i = 0; i < 1500; ++i) {
      TBytes damaged = *table;
      // One to four single-bit flips per round.
      const int flips = 1 + int(random() % 4);
      for (int f = 0; f < flips; ++f) {
        // Mostly in the first bytes, where the counts and offsets are.
        const size_t limit = (random() % 2) ? std::min<size_t>(damaged.size(), 64) : damaged.size();
        damaged[random() % limit] ^= uint8_t(1u << (random() % 8));
      }
      // Random counts below 400 make the loader meet glyph counts that do not fit the table's
      // bytes.
      LoadDamaged(tag, damaged, uint16_t(random() % 400), uint16_t(random() % 400));
    }
  }
}
