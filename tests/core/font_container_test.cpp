// TFTfont as a container: directory checks, the table list, the written file's structure
// (order, padding, checksums, search fields), removed and missing tables, and the save's
// safety (backup, temporary file, failures leaving the old file whole).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/shellrules.h"
#include "base/prompter.h"
#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/hmtx.h"
#include "font/tables/kern.h"
#include "font/tables/maxp.h"
#include "font/tables/name.h"
#include "font/tables/post.h"
#include "sfnt_fixture.h"
#include "savefont.h"
#include "testsupport.h"

using namespace cvl;
using sfntfixture::Bytes;
using sfntfixture::RawTable;
namespace fs = std::filesystem;

namespace {

// Compared whole against the prompter's text, so the "\n\r" line break must match exactly; the
// missing-OS/2, damaged-OS/2 and two-table cases below all expect this same warning.
const char* const OldFormatWarning =
    "The Corvalin does not support this old TrueType font format.\n\r"
    "But you are allowed to perform certain operations.";

// Each test starts with Vera's bytes, its own scratch folder and a recording prompter. It opens
// fonts through Load so that Prompter.Messages holds what a window would show and Loaded holds the
// last open's result.
class FontContainer : public ::testing::Test {
protected:
  void SetUp() override {
    VeraPath = cvltest::SystemFont("Vera.ttf");
    // GTEST_FAIL returns from SetUp, and gtest then skips the test body, so no test runs without
    // the font.
    if (VeraPath.empty()) GTEST_FAIL() << "needs Vera.ttf (package ttf-bitstream-vera)";
    Vera = cvltest::ReadFileBytes(VeraPath);
    // The folder is named after the running test, so tests never share files; TearDown deletes it
    // with everything saved or backed up inside.
    Dir = cvltest::TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    // Guarded so that a SetUp that failed before setting Dir deletes nothing.
    if (!Dir.empty()) fs::remove_all(Dir);
  }

  std::string Write(const std::string& name, const Bytes& bytes) {
    // Writing the same name again overwrites it, which is how the case loops reuse one file name.
    std::string path = Dir + "/" + name;
    cvltest::WriteFileBytes(path, bytes);
    return path;
  }
  // Loads a file and shows what the open found through a recording prompter, as the
  // program's windows do; the font keeps pointing at Prompter, Loaded keeps the result.
  bool Load(TFTfont& font, const std::string& path) {
    // Set before loading so that anything the font later asks, such as the damaged-glyph question
    // during a save, goes to the same recorder.
    font.Prompter = &Prompter;
    Loaded = font.LoadFromFile(path);
    // LoadMessages turns the result into the texts a window would show. Each is sent with an OK
    // button, because the loader itself shows nothing.
    for (const TLoadMessage& m : LoadMessages(Loaded)) Prompter.Message(m.Kind, m.Text, TMsgButtons::OK);
    // The result converts to true only for a successful open; errors, notices and warnings stay
    // readable in Loaded.
    return bool(Loaded);
  }
  bool HasMessage(const std::string& text) const {
    // Exact text match, not a substring, so line breaks and trailing text count.
    for (auto& m : Prompter.Messages)
      if (m.Text == text) return true;
    return false;
  }
  std::vector<std::string> FilesIn() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename().string());
    // Sorted so the result can be compared to a literal list whatever order the directory iterator
    // yields.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string VeraPath;
  Bytes Vera;
  std::string Dir;
  TRecordingPrompter Prompter;
  TLoadResult Loaded;
};

// Checks what every written file must be: header search fields, tag order, four-byte
// alignment, table checksums (head with its adjustment zero) and the whole-file sum.
void ExpectWellFormed(const Bytes& file) {
  // Twelve bytes hold the version, numTables, searchRange, entrySelector and rangeShift; the U16
  // reads below need them.
  ASSERT_GE(file.size(), 12u);
  // Every table, the last one included, is padded to four bytes, so the whole file is too.
  ASSERT_EQ(file.size() % 4, 0u);
  uint16_t n = sfntfixture::U16(file, 4);
  uint16_t power = 1, log = 0;
  // power ends as the largest power of two not above n, and log as its exponent. For Vera's 17
  // tables: power 16, log 4, searchRange 256, entrySelector 4, rangeShift 16*17-256 = 16.
  while (power * 2 <= n) { power *= 2; ++log; }
  EXPECT_EQ(sfntfixture::U16(file, 6), 16 * power);
  EXPECT_EQ(sfntfixture::U16(file, 8), log);
  EXPECT_EQ(sfntfixture::U16(file, 10), 16 * n - 16 * power);
  auto tables = sfntfixture::ReadTables(file);
  for (size_t i = 0; i < tables.size(); ++i) {
    const RawTable& t = tables[i];
    // The tags are compared as strings, byte by byte, so uppercase tags such as "OS/2" and "PCLT"
    // sort before lowercase ones such as "cmap".
    if (i > 0) { EXPECT_LT(tables[i - 1].Tag, t.Tag) << "directory not sorted at " << t.Tag; }
    EXPECT_EQ(t.Offset % 4, 0u) << t.Tag;
    // Each table gets a fresh copy, so zeroing head's field never affects another table's sum.
    Bytes copy = file;
    // head's checksum is taken with checkSumAdjustment (offset 8 in head) zeroed, so the check has
    // to zero it too.
    if (t.Tag == "head") sfntfixture::Put32(copy, t.Offset + 8, 0);
    EXPECT_EQ(sfntfixture::Sum32(copy, t.Offset, t.Data.size()), t.Checksum) << t.Tag;
  }
  // The save sets head's adjustment so that the whole file, adjustment included, sums to this
  // constant.
  EXPECT_EQ(sfntfixture::Sum32(file, 0, file.size()), SfntChecksumMagic);
}

}  // namespace

TEST_F(FontContainer, DirectoryEntriesMustLieInsideTheFile) {
  auto tables = sfntfixture::ReadTables(Vera);
  uint16_t n = uint16_t(tables.size());
  // Byte offset of the last 16-byte directory record; its offset field is at +8 and its length
  // field at +12. For 17 tables that is 12+256 = 268.
  size_t lastEntry = 12 + 16 * size_t(n - 1);
  struct Case {
    const char* What;
    Bytes File;
  };
  std::vector<Case> cases;
  // Eleven bytes, one short of the sfnt header.
  cases.push_back({"shorter than the sfnt header", Bytes(Vera.begin(), Vera.begin() + 11)});
  // One byte short of the full directory, 12+16*17-1 = 283 bytes for Vera.
  cases.push_back({"shorter than the directory", Bytes(Vera.begin(), Vera.begin() + 12 + 16 * n - 1)});
  cases.push_back({"empty file", Bytes()});
  Bytes offsetPast = Vera;
  sfntfixture::Put32(offsetPast, lastEntry + 8, uint32_t(Vera.size() + 1));
  // With a length of zero, only the start offset lies outside the file, so the check must reject a
  // bad offset even for an empty table.
  sfntfixture::Put32(offsetPast, lastEntry + 12, 0);
  cases.push_back({"offset past the end", offsetPast});
  Bytes endPast = Vera;
  // The length is chosen so that offset + length is exactly file size + 1.
  sfntfixture::Put32(endPast, lastEntry + 12, uint32_t(Vera.size() - sfntfixture::U32(Vera, lastEntry + 8) + 1));
  cases.push_back({"offset + length one past the end", endPast});
  Bytes wrapping = Vera;
  // 0xFFFFFFF0 + 0x20 is 0x1_0000_0010, which in 32-bit arithmetic wraps to 0x10 and so seems to
  // lie inside the file.
  sfntfixture::Put32(wrapping, lastEntry + 8, 0xFFFFFFF0u);
  sfntfixture::Put32(wrapping, lastEntry + 12, 0x20);
  cases.push_back({"offset + length wrapping 32 bits", wrapping});
  Bytes hugeCount = Vera;
  // A directory of 65535 records would need 12+16*65535 bytes, far more than Vera holds.
  sfntfixture::Put16(hugeCount, 4, 0xFFFF);
  cases.push_back({"numTables far beyond the file", hugeCount});

  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::string path = Write("bad.ttf", c.File);
    TFTfont font;
    // Cleared for each case, so the size check below sees only this case's message.
    Prompter.Messages.clear();
    EXPECT_FALSE(Load(font, path));
    ASSERT_EQ(Prompter.Messages.size(), 1u);
    EXPECT_EQ(Prompter.Messages[0].Kind, TMsgKind::Information);
    EXPECT_EQ(Prompter.Messages[0].Buttons, TMsgButtons::OK);
    EXPECT_EQ(Prompter.Messages[0].Text, "Corrupted TrueType Font File: \n\r" + path +
                                             (c.File.empty() ? "\n\rThe file is empty." : ""));
    EXPECT_FALSE(font.HasTable<TFThead>());
    // A refused file leaves no table list behind.
    EXPECT_TRUE(font.TableTags.empty());
    ASSERT_TRUE(Loaded.Error.has_value());
    // Only the empty file has its own kind; every malformed directory is reported as not TrueType.
    EXPECT_EQ(Loaded.Error->Kind, c.File.empty() ? TLoadErrorKind::Empty : TLoadErrorKind::NotTrueType);
    // The in-memory loader refuses the same bytes, silently.
    TFTfont memoryFont;
    TRecordingPrompter quiet;
    memoryFont.Prompter = &quiet;
    // Same bytes without a path, to show the memory loader applies the same directory checks.
    EXPECT_FALSE(memoryFont.LoadFromMemory(c.File));
    EXPECT_TRUE(quiet.Messages.empty());
  }
}

TEST_F(FontContainer, TableEndingExactlyAtTheFileEndIsAccepted) {
  // post last, unpadded: its offset + length equals the file size.
  auto tables = sfntfixture::ReadTables(Vera);
  // stable_partition moves post to the end and keeps the other tables in their order, so post
  // becomes the last table.
  std::stable_partition(tables.begin(), tables.end(), [](const RawTable& t) { return t.Tag != "post"; });
  tables.back().Data.push_back(0);  // an odd length, so the file cannot end on padding
  ASSERT_EQ(tables.back().Tag, "post");
  // padLast false leaves no zero bytes after post, so the table ends exactly at the file's end.
  Bytes file = sfntfixture::BuildSfnt(tables, /*padLast=*/false);
  ASSERT_NE(file.size() % 4, 0u);
  TFTfont font;
  EXPECT_TRUE(Load(font, Write("exact.ttf", file)));
  // FileSize is the real byte count, unpadded.
  EXPECT_EQ(font.FileSize, int32_t(file.size()));
}

// A file that cannot be read is named as such, as the font window names it, not reported as a
// corrupted font; the loader itself shows nothing.
TEST_F(FontContainer, UnreadableFilesAreNamedByWhatIsWrong) {
  const std::string missing = Dir + "/no such font.ttf";
  const std::string folder = Dir + "/a folder.ttf";
  // A folder with a font-like name, so only the file type, not the extension, can reveal the
  // problem.
  fs::create_directory(folder);
  struct TCase {
    std::string Path;
    TLoadErrorKind Kind;
    TMsgKind MessageKind;
    std::string Text;
  };
  // Missing and folder paths are errors; the empty file is a corrupted font, shown as information.
  const std::vector<TCase> cases = {
      {missing, TLoadErrorKind::NotFound, TMsgKind::Error, "File not found: " + missing},
      {folder, TLoadErrorKind::IsFolder, TMsgKind::Error, "Could not read file: " + folder + "\n\rIt is a folder."},
      {Write("empty.ttf", Bytes{}), TLoadErrorKind::Empty, TMsgKind::Information,
       "Corrupted TrueType Font File: \n\r" + Dir + "/empty.ttf\n\rThe file is empty."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TFTfont font;
    TRecordingPrompter quiet;
    font.Prompter = &quiet;
    const TLoadResult result = font.LoadFromFile(c.Path);
    // The loader's own prompter stays silent; the texts come only from LoadMessages below.
    EXPECT_TRUE(quiet.Messages.empty());
    ASSERT_TRUE(result.Error.has_value());
    EXPECT_EQ(result.Error->Kind, c.Kind);
    // The error keeps the path it was given, and that path is what the message shows.
    EXPECT_EQ(result.Error->Path, c.Path);
    const std::vector<TLoadMessage> messages = LoadMessages(result);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Kind, c.MessageKind);
    EXPECT_EQ(messages[0].Text, c.Text);
  }
}

// A post format the font cannot hold is read as format 3.0 and the open says so.
TEST_F(FontContainer, UnsupportedPostFormatIsANotice) {
  auto tables = sfntfixture::ReadTables(Vera);
  for (auto& t : tables)
    if (t.Tag == "post") {
      // Keeps just the 32-byte post header, so no format-specific data follows.
      t.Data.resize(32);
      // Fixed 16.16 version 4.0.
      sfntfixture::Put32(t.Data, 0, 0x00040000);
    }
  TFTfont font;
  ASSERT_TRUE(Load(font, Write("post4.ttf", sfntfixture::BuildSfnt(tables))));
  // The decoded table is switched to format 3, which needs no glyph names.
  EXPECT_EQ(font.Table<TFTpost>()->format, PostFormat3);
  // One notice from the load, shown as one information message.
  ASSERT_EQ(Loaded.Notices.size(), 1u);
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Kind, TMsgKind::Information);
  EXPECT_EQ(Prompter.Messages[0].Text, "postscript format not supported (yet), use format 3.0");
  EXPECT_EQ(Prompter.Messages[0].Buttons, TMsgButtons::OK);
}

TEST_F(FontContainer, TableListFollowsTheDirectory) {
  TFTfont font;
  ASSERT_TRUE(Load(font, VeraPath));
  auto tables = sfntfixture::ReadTables(Vera);
  ASSERT_EQ(font.TableTags.size(), tables.size());
  for (size_t i = 0; i < tables.size(); ++i) {
    EXPECT_EQ(font.TableTags[i], tables[i].Tag);
    // Lengths are kept as decimal strings, in the same order as the tags.
    EXPECT_EQ(font.TableLengths[i], std::to_string(tables[i].Data.size()));
    // TableTags, TableLengths and TableDescriptions are parallel lists indexed alike.
    EXPECT_EQ(font.TableDescriptions[i], TableDescription(tables[i].Tag));
  }
  struct Row {
    const char* Tag;
    const char* Description;
    const char* Interpreted;
  } rows[] = {
      {"OS/2", "OS/2 and Windows specific metrics", "True"},
      {"cvt ", "Control Value Table", "False"},
      {"hdmx", "horizontal device metrics", "False"},
      {"PCLT", "PCL5", "False"},
      {"kern", "kerning", "True"},
      {"loca", "index to location", "True"},
      {"prep", "CVT Program", "False"},
  };
  for (auto& r : rows) {
    // Found by tag rather than index, so the rows stay valid whatever Vera's directory order is.
    auto it = std::find(font.TableTags.begin(), font.TableTags.end(), r.Tag);
    ASSERT_NE(it, font.TableTags.end()) << r.Tag;
    size_t i = size_t(it - font.TableTags.begin());
    EXPECT_EQ(font.TableDescriptions[i], r.Description);
    // TableStates gives the interpreted flag, printed as "True" or "False".
    EXPECT_EQ(TableStateText(font.TableStates[i]), std::string(r.Interpreted));
  }
  EXPECT_EQ(TableDescription("gasp"), "grid-fitting and scan conversion procedure (grayscale)");
  // A tag with no known description yields an empty string.
  EXPECT_EQ(TableDescription("GPOS"), "");
  // Every table was taken over: the interpreted ones (glyf and loca as two) and the raw ones.
  EXPECT_EQ(font.LoadedTableCount, int16_t(tables.size()));
  EXPECT_EQ(font.NumTables, uint16_t(tables.size()));
  // Vera has 268 glyphs; several tests below rely on that count.
  EXPECT_EQ(font.GlyphCount(), 268);
  EXPECT_EQ(font.Table<TFThead>()->unitsPerEm, 2048);
  // A clean font produces no messages at all.
  EXPECT_TRUE(Prompter.Messages.empty());
}

TEST_F(FontContainer, WrittenFileHasFixedDataOrderSortedDirectoryAndValidChecksums) {
  TFTfont font;
  ASSERT_TRUE(Load(font, VeraPath));
  // Builds the whole file in memory and updates FileSize, without touching the disk.
  Bytes image = font.BuildFileImage();
  ExpectWellFormed(image);
  EXPECT_EQ(font.FileSize, int32_t(image.size()));
  auto written = sfntfixture::ReadTables(image);
  // Sorted by offset to get the order of the table data, which differs from the directory's tag
  // order.
  std::sort(written.begin(), written.end(), [](const RawTable& a, const RawTable& b) { return a.Offset < b.Offset; });
  std::vector<std::string> order;
  for (auto& t : written) order.push_back(t.Tag);
  // Interpreted tables in the fixed order, then the raw ones in directory order.
  std::vector<std::string> expected = {"OS/2", "cmap", "gasp", "glyf", "head", "hhea", "hmtx", "loca", "kern", "maxp", "name", "post"};
  for (auto& t : sfntfixture::ReadTables(Vera))
    if (!IsInterpretedTag(t.Tag)) expected.push_back(t.Tag);
  EXPECT_EQ(order, expected);
  // Uninterpreted tables byte for byte.
  auto original = sfntfixture::ReadTables(Vera);
  // These five are Vera's uninterpreted tables.
  for (const char* tag : {"cvt ", "fpgm", "prep", "hdmx", "PCLT"}) {
    auto* before = sfntfixture::Find(original, tag);
    auto* after = sfntfixture::Find(written, tag);
    ASSERT_TRUE(before && after) << tag;
    EXPECT_EQ(before->Data, after->Data) << tag;
  }
  // glyf is written with long offsets.
  EXPECT_EQ(font.Table<TFThead>()->indexToLocFormat, 1);
  // Long offsets are four bytes per glyph plus one end entry: 4*269 = 1076 bytes.
  EXPECT_EQ(sfntfixture::Find(written, "loca")->Data.size(), 4u * (268 + 1));
  // The build writes the computed adjustment back into the in-memory head, so both agree.
  EXPECT_EQ(font.Table<TFThead>()->checkSumAdjustment, sfntfixture::U32(sfntfixture::Find(written, "head")->Data, 8));
}

TEST_F(FontContainer, SavingTwiceGivesIdenticalFiles) {
  TFTfont font;
  ASSERT_TRUE(Load(font, VeraPath));
  std::string a = Dir + "/a.ttf", b = Dir + "/b.ttf", c = Dir + "/c.ttf";
  // SaveFont is the test wrapper that shows errors through the fixture's prompter and reports
  // success as a bool.
  ASSERT_TRUE(cvltest::SaveFont(font, a));
  ASSERT_TRUE(cvltest::SaveFont(font, b));
  Bytes first = cvltest::ReadFileBytes(a);
  // The writer must be deterministic: the same font gives the same bytes.
  EXPECT_EQ(first, cvltest::ReadFileBytes(b));
  ExpectWellFormed(first);
  TFTfont again;
  ASSERT_TRUE(Load(again, a));
  ASSERT_TRUE(cvltest::SaveFont(again, c));
  // Reopening the saved file and saving again reproduces it byte for byte.
  EXPECT_EQ(first, cvltest::ReadFileBytes(c));
  // Only the three fonts: no temporary or backup file stays behind.
  EXPECT_EQ(FilesIn(), (std::vector<std::string>{"a.ttf", "b.ttf", "c.ttf"}));
}

TEST_F(FontContainer, TagsOutOfOrderAreFoundByLinearSearch) {
  auto tables = sfntfixture::ReadTables(Vera);
  // Reversed, so the directory is in descending tag order and any lookup that relies on sorted
  // tags fails.
  std::reverse(tables.begin(), tables.end());
  Bytes reversed = sfntfixture::BuildSfnt(tables);
  TFTfont font;
  ASSERT_TRUE(Load(font, Write("reversed.ttf", reversed)));
  // TableTags keeps the reversed file's order instead of sorting it.
  EXPECT_EQ(font.TableTags.front(), tables.front().Tag);  // the list keeps the file's order
  EXPECT_EQ(font.GlyphCount(), 268);

  TFTfont sorted;
  ASSERT_TRUE(Load(sorted, VeraPath));
  // The same tables whichever order its directory had (raw tables keep the file's order in
  // the data, so only the placement differs).
  auto a = sfntfixture::ReadTables(font.BuildFileImage());
  auto b = sfntfixture::ReadTables(sorted.BuildFileImage());
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].Tag, b[i].Tag);
    // The two files place tables at different offsets, so the directories and the whole-file sums
    // differ; only the adjustment field may differ.
    if (a[i].Tag == "head") {  // the adjustment depends on where the tables lie
      sfntfixture::Put32(a[i].Data, 8, 0);
      sfntfixture::Put32(b[i].Data, 8, 0);
    }
    EXPECT_TRUE(a[i].Data == b[i].Data) << a[i].Tag;
  }
}

TEST_F(FontContainer, TwoTableFontOutOfOrderIsReadButIsNoFont) {
  auto vera = sfntfixture::ReadTables(Vera);
  // Two tables with maxp before head, so the directory is out of order.
  Bytes file = sfntfixture::BuildSfnt({*sfntfixture::Find(vera, "maxp"), *sfntfixture::Find(vera, "head")});
  TFTfont font;
  TRecordingPrompter quiet;
  font.Prompter = &quiet;
  // Both tables are found and read; the font lacks the other required tables. The open
  // warns of the old format first, as for a font that opens, and shows nothing itself.
  const TLoadResult result = font.LoadFromMemory(file);
  // Reading both tables does not make a font, so the open reports a missing required table.
  EXPECT_FALSE(result);
  EXPECT_TRUE(quiet.Messages.empty());
  ASSERT_TRUE(result.Error.has_value());
  EXPECT_EQ(result.Error->Kind, TLoadErrorKind::RequiredTableMissing);
  const std::vector<TLoadMessage> messages = LoadMessages(result);
  ASSERT_FALSE(messages.empty());
  // The old-format warning comes before the error text in the message list.
  EXPECT_EQ(messages[0].Kind, TMsgKind::Warning);
  EXPECT_EQ(messages[0].Text, OldFormatWarning);
}

TEST_F(FontContainer, FontWithoutOS2LoadsAfterTheWarningAndIsSavedWithoutIt) {
  auto tables = sfntfixture::ReadTables(Vera);
  // Erase-remove drops the OS/2 entry, leaving Vera's 16 other tables.
  tables.erase(std::remove_if(tables.begin(), tables.end(), [](const RawTable& t) { return t.Tag == "OS/2"; }),
               tables.end());
  TFTfont font;
  ASSERT_TRUE(Load(font, Write("noos2.ttf", sfntfixture::BuildSfnt(tables))));
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Kind, TMsgKind::Warning);
  EXPECT_EQ(Prompter.Messages[0].Buttons, TMsgButtons::OK);
  EXPECT_EQ(Prompter.Messages[0].Text, OldFormatWarning);
  // No OS/2 table object is made up to fill the gap.
  EXPECT_FALSE(font.HasTable<TFTos_2>());
  std::string out = Dir + "/out.ttf";
  ASSERT_TRUE(cvltest::SaveFont(font, out));
  Bytes saved = cvltest::ReadFileBytes(out);
  ExpectWellFormed(saved);
  auto written = sfntfixture::ReadTables(saved);
  // The save writes exactly the tables it read and adds no OS/2.
  EXPECT_EQ(written.size(), tables.size());
  EXPECT_EQ(sfntfixture::Find(written, "OS/2"), nullptr);
}

TEST_F(FontContainer, RemovedTablesAreLeftOutAndCountedRight) {
  auto original = sfntfixture::ReadTables(Vera);
  struct Case {
    const char* What;
    std::vector<std::string> Removed;
  } cases[] = {
      {"one uninterpreted table", {"hdmx"}},
      {"the kern table", {"kern"}},
      {"kern and two raw tables", {"kern", "PCLT", "cvt "}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    TFTfont font;
    ASSERT_TRUE(Load(font, VeraPath));
    for (auto& tag : c.Removed) {
      // kern is interpreted, so its decoded table is dropped by setting an empty pointer;
      // RemoveTable then lowers the count.
      if (tag == "kern") font.SetTable(std::unique_ptr<TFTkern>());
      font.RemoveTable(tag);
    }
    // For example, the third case gives 17-3 = 14.
    EXPECT_EQ(font.NumTables, original.size() - c.Removed.size());
    std::string out = Dir + "/removed.ttf";
    ASSERT_TRUE(cvltest::SaveFont(font, out));
    Bytes saved = cvltest::ReadFileBytes(out);
    ExpectWellFormed(saved);
    auto written = sfntfixture::ReadTables(saved);
    EXPECT_EQ(written.size(), original.size() - c.Removed.size());
    // The count must match what the directory actually lists.
    EXPECT_EQ(font.NumTables, written.size());
    for (auto& tag : c.Removed) EXPECT_EQ(sfntfixture::Find(written, tag), nullptr) << tag;
    TFTfont reloaded;
    // None of the removed tables is required, so the result still opens.
    EXPECT_TRUE(Load(reloaded, out));
  }
}

TEST_F(FontContainer, CountAddedTableAndRemovingAnAbsentTable) {
  TFTfont font;
  ASSERT_TRUE(Load(font, VeraPath));
  uint16_t n = font.NumTables;
  // CountAddedTable only raises NumTables; adding the table itself is a separate step.
  font.CountAddedTable();
  EXPECT_EQ(font.NumTables, n + 1);
  // The count and the raw-table list are kept separately, so callers must pair each count change
  // with the real change.
  font.RemoveTable("zzzz");  // no such raw table: only the count goes down
  EXPECT_EQ(font.NumTables, n);
  // Unknowns holds the raw tables: Vera's 17 entries minus the 12 interpreted ones leave 5.
  EXPECT_EQ(font.Unknowns.size(), sfntfixture::ReadTables(Vera).size() - 12);
}

TEST_F(FontContainer, DuplicateKnownTagIsKeptRaw) {
  auto tables = sfntfixture::ReadTables(Vera);
  RawTable second = *sfntfixture::Find(tables, "name");
  // The three extra bytes make the copy differ from the first name table, so the check below
  // proves the later entry's bytes were kept.
  second.Data.resize(second.Data.size() + 3, 0xAB);
  tables.push_back(second);
  TFTfont font;
  ASSERT_TRUE(Load(font, Write("dup.ttf", sfntfixture::BuildSfnt(tables))));
  ASSERT_FALSE(font.Unknowns.empty());
  // The first name entry is decoded; the duplicate lands at the end of Unknowns.
  EXPECT_EQ(TagToString(font.Unknowns.back().Tag), "name");
  EXPECT_EQ(font.Unknowns.back().Data, second.Data);
}

TEST_F(FontContainer, AtMostOneHundredUninterpretedTables) {
  auto base = sfntfixture::ReadTables(Vera);
  size_t raw = 0;
  // Counts Vera's own raw tables (five), which use up part of the hundred.
  for (auto& t : base)
    if (!IsInterpretedTag(t.Tag)) ++raw;
  for (size_t total : {size_t(100), size_t(101)}) {
    auto tables = base;
    // Tops the raw tables up to total: 95 tags X005 to X099 for 100, and one more for 101.
    for (size_t i = raw; i < total; ++i) {
      char tag[5];
      // Four characters plus the terminator fit the five-byte buffer; each table's first byte is
      // its index, so no two are identical.
      std::snprintf(tag, sizeof tag, "X%03zu", i);
      tables.push_back({tag, Bytes{uint8_t(i), 1, 2}});
    }
    // Zero-length entries are not kept and do not count.
    tables.push_back({"ZERO", Bytes{}});
    TFTfont font;
    std::string path = Write("many.ttf", sfntfixture::BuildSfnt(tables));
    Prompter.Messages.clear();
    bool ok = Load(font, path);
    if (total == 100) {
      ASSERT_TRUE(ok);
      EXPECT_EQ(font.Unknowns.size(), 100u);
      Bytes image = font.BuildFileImage();
      // Everything is written back except the zero-length entry.
      EXPECT_EQ(sfntfixture::ReadTables(image).size(), tables.size() - 1);
    } else {
      EXPECT_FALSE(ok);
      // One raw table over the limit refuses the whole file.
      EXPECT_EQ(Loaded.Error->Kind, TLoadErrorKind::TooManyTables);
      EXPECT_TRUE(HasMessage("Corrupted TrueType Font File: \n\r" + path));
    }
  }
}

TEST_F(FontContainer, RequiredTableThatFailsToLoadFailsTheFont) {
  auto vera = sfntfixture::ReadTables(Vera);
  // Offset of head within Vera's file, so the file bytes can be patched in place.
  auto headAt = sfntfixture::Find(vera, "head")->Offset;
  struct Case {
    std::string What;
    Bytes File;
  };
  std::vector<Case> cases;
  Bytes locFormat = Vera;
  // Byte 50 of head is indexToLocFormat, where only 0 and 1 are valid.
  sfntfixture::Put16(locFormat, headAt + 50, 2);
  cases.push_back({"indexToLocFormat 2", locFormat});
  for (const char* tag : {"maxp", "hhea", "head", "cmap", "name", "post", "hmtx"}) {
    auto tables = vera;
    for (auto& t : tables)
      if (t.Tag == tag) t.Data.resize(std::min<size_t>(t.Data.size(), 3));
    cases.push_back({tag, sfntfixture::BuildSfnt(tables)});
  }
  for (const char* tag : {"cmap", "loca", "hmtx", "name", "post"}) {
    auto tables = vera;
    tables.erase(std::remove_if(tables.begin(), tables.end(), [&](const RawTable& t) { return t.Tag == tag; }),
                 tables.end());
    cases.push_back({std::string("without ") + tag, sfntfixture::BuildSfnt(tables)});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::string path = Write("required.ttf", c.File);
    TFTfont font;
    Prompter.Messages.clear();
    // Every case must refuse the font.
    EXPECT_FALSE(Load(font, path));
    // The message names the file, then (for a table that could not be read) the table.
    ASSERT_FALSE(Prompter.Messages.empty());
    const std::string& text = Prompter.Messages.back().Text;
    // rfind with position 0 matches only at the start, so this is a starts-with test.
    EXPECT_EQ(text.rfind("Corrupted TrueType Font File: \n\r" + path, 0), 0u) << text;
    ASSERT_TRUE(Loaded.Error.has_value());
    // Only the tag-named cases have no space: those are damaged tables. The "without" cases are
    // missing tables, and the indexToLocFormat case checks only the failure and the message
    // prefix.
    if (c.What.find(' ') == std::string::npos) {
      EXPECT_NE(text.find("\n\r" + c.What + ": "), std::string::npos) << text;
      EXPECT_EQ(Loaded.Error->Kind, TLoadErrorKind::RequiredTableDamaged);
      EXPECT_EQ(Loaded.Error->Table, c.What);
    } else if (c.What.rfind("without ", 0) == 0) {
      EXPECT_EQ(Loaded.Error->Kind, TLoadErrorKind::RequiredTableMissing);
    }
  }
}

// An interpreted table that cannot be decoded stays as its bytes: the open names it and the
// reason, and the save writes it back unchanged.
TEST_F(FontContainer, OptionalTableThatFailsToLoadIsKeptRaw) {
  struct Case {
    const char* Tag;
    size_t Length;
    bool OldFormat;
    const char* Reason;  // what the warning says is wrong
  } cases[] = {{"OS/2", 10, true, "the table is 10 bytes long and ends before its field ySubscriptXSize"},
               {"kern", 30, false, "subtable 1 of 1 declares 1940 pairs, but the table holds room for 2"},
               {"gasp", 3, false, "the table ends inside its header (3 of 4 bytes)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Tag);
    auto tables = sfntfixture::ReadTables(Vera);
    for (auto& t : tables)
      if (t.Tag == c.Tag) t.Data.resize(c.Length);
    TFTfont font;
    Prompter.Messages.clear();
    ASSERT_TRUE(Load(font, Write("damaged.ttf", sfntfixture::BuildSfnt(tables))));
    // If Has reports the tag at all, it must be as a raw table, not a decoded one.
    EXPECT_FALSE(font.Has(c.Tag) && font.RawTable(c.Tag) == nullptr);
    ASSERT_NE(font.RawTable(c.Tag), nullptr);
    // Only the damaged OS/2 brings the old-format warning as well; kern and gasp do not.
    EXPECT_EQ(HasMessage(OldFormatWarning), c.OldFormat);
    ASSERT_EQ(Loaded.Warnings.size(), 1u);
    EXPECT_EQ(Loaded.Warnings[0].Table, c.Tag);
    // The reason always starts with this fixed prefix, followed by the decoder's own text.
    EXPECT_EQ(Loaded.Warnings[0].Reason, std::string("could not be read and is kept unchanged: ") + c.Reason);
    ASSERT_FALSE(Prompter.Messages.empty());
    EXPECT_EQ(Prompter.Messages.back().Kind, TMsgKind::Warning);
    EXPECT_EQ(Prompter.Messages.back().Text,
              "Parts of this font could not be read:\n\r" + std::string(c.Tag) + ": " + Loaded.Warnings[0].Reason);
    auto written = sfntfixture::ReadTables(font.BuildFileImage());
    ASSERT_NE(sfntfixture::Find(written, c.Tag), nullptr);
    // The truncated bytes are written back as they were read, not repaired or dropped.
    EXPECT_EQ(sfntfixture::Find(written, c.Tag)->Data, sfntfixture::Find(tables, c.Tag)->Data);
    EXPECT_EQ(written.size(), tables.size());
  }
}

TEST_F(FontContainer, LoadFromMemoryLeavesTheImageAlone) {
  Bytes image = Vera;
  TFTfont font;
  font.Prompter = &Prompter;
  ASSERT_TRUE(font.LoadFromMemory(image));
  // The caller's buffer is left exactly as given.
  EXPECT_EQ(image, Vera);
  // FileSize is set from the buffer's length, as for a file.
  EXPECT_EQ(font.FileSize, int32_t(Vera.size()));
  EXPECT_TRUE(Prompter.Messages.empty());
}

TEST_F(FontContainer, FailedBuildLeavesTheOldFileWhole) {
  std::string path = Write("keep.ttf", Vera);
  TFTfont font;
  ASSERT_TRUE(Load(font, path));
  // A kerning subtable of more than 10,920 pairs cannot be written: the build fails and
  // the save reports it.
  ASSERT_TRUE(font.HasTable<TFTkern>());
  std::vector<TcvlKerningPair> pairs;
  // The nested loops yield pairs in ascending (left, right) order, the order SetSortedPairs takes:
  // 110*100 = 11000 pairs.
  for (uint16_t l = 0; l < 110; ++l)
    for (uint16_t r = 0; r < 100; ++r) pairs.push_back({l, r, -10});
  font.Table<TFTkern>()->Subtable(0).SetSortedPairs(pairs);
  // Save reports failure as a value instead of showing it; no backup is asked for, so a leftover
  // file would mean a temporary file.
  std::optional<TSaveError> error = font.Save(path, cvltest::SaveOptionsWithoutBackup());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Kind, TSaveErrorKind::Range);
  EXPECT_EQ(error->Table, "kern");
  EXPECT_NE(error->Detail.find("11000 pairs"), std::string::npos) << error->Detail;
  // The model itself shows nothing.
  EXPECT_TRUE(Prompter.Messages.empty());  // the model shows nothing itself
  // The wrapper shows the text: the file, then the table and the reason.
  EXPECT_FALSE(cvltest::SaveFont(font, path));
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  EXPECT_EQ(Prompter.Messages[0].Kind, TMsgKind::Information);
  EXPECT_EQ(Prompter.Messages[0].Text,
            "Could not save file: " + path + "\n\rkern: " + WithoutTablePrefix("kern", error->Detail));
  // Both failed saves leave the original file untouched.
  EXPECT_EQ(cvltest::ReadFileBytes(path), Vera);
  // No temporary file is left in the folder either.
  EXPECT_EQ(FilesIn(), std::vector<std::string>{"keep.ttf"});
}

TEST_F(FontContainer, RecalculationRangeErrorStopsTheSaveBeforeTheFile) {
  std::string path = Write("keep.ttf", Vera);
  TFTfont font;
  ASSERT_TRUE(Load(font, path));
  // A glyph box that does not fit 16 bits is found by the recalculation, which stops the
  // save with the reason before anything is written.
  TFTglyf& glyf = *font.Table<TFTglyf>();
  int simple = 0;
  // Glyphs are numbered from 1; this takes the first simple glyph that has points to move.
  for (int n = 1; n <= glyf.Count() && simple == 0; ++n)
    if (glyf.Entry(n).Kind == TGlyphKind::Simple && !glyf.Entry(n).Simple->Points.empty()) simple = n;
  ASSERT_NE(simple, 0);
  // 100000 is beyond the signed 16-bit range (-32768..32767) of glyph and head bounding boxes.
  glyf.Entry(simple).Simple->Points[0].X = 100000;
  std::optional<TSaveError> error = font.Save(path, cvltest::SaveOptionsWithoutBackup());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Kind, TSaveErrorKind::Range);
  EXPECT_FALSE(error->Detail.empty());
  // The error text starts with the path and a line break, like the build failure's text.
  EXPECT_EQ(SaveErrorText(*error).rfind("Could not save file: " + path + "\n\r", 0), 0u);
  EXPECT_TRUE(Prompter.Messages.empty());
  // The recalculation stops before any byte of the file is written.
  EXPECT_EQ(cvltest::ReadFileBytes(path), Vera);
  EXPECT_EQ(FilesIn(), std::vector<std::string>{"keep.ttf"});
}

TEST_F(FontContainer, FailedWriteShowsTheSystemsReason) {
  TFTfont font;
  ASSERT_TRUE(Load(font, VeraPath));
  struct Case {
    std::string Path;
    std::string Reason;
  } cases[] = {
      {Dir + "/Missing Folder/Font.TTF", "No such file or directory"},
      {Dir, "Is a directory"},
  };
  for (auto& c : cases) {
    Prompter.Messages.clear();
    EXPECT_FALSE(cvltest::SaveFont(font, c.Path));
    ASSERT_EQ(Prompter.Messages.size(), 1u);
    // The path and the system's reason are joined by "\n\r".
    EXPECT_EQ(Prompter.Messages[0].Text, "Could not save file: " + c.Path + "\n\r" + c.Reason);
  }
  // Neither failure leaves a partial or temporary file in the folder.
  EXPECT_TRUE(FilesIn().empty());
}

TEST_F(FontContainer, SaveReplacesTheFileAndKeepsItsMode) {
  std::string path = Write("mode.ttf", Bytes{1, 2, 3});
  // Mode 0640: owner read and write, group read.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  TFTfont font;
  ASSERT_TRUE(Load(font, VeraPath));
  ASSERT_TRUE(cvltest::SaveFont(font, path));
  // The new file takes the replaced file's mode rather than a default one.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Three junk bytes are replaced by the whole built font.
  EXPECT_EQ(cvltest::ReadFileBytes(path).size(), size_t(font.FileSize));
  // Through a symbolic link the linked file is replaced and the link stays.
  std::string link = Dir + "/link.ttf";
  fs::create_symlink(path, link);
  font.SfntVersion = 0x00010000;
  ASSERT_TRUE(cvltest::SaveFont(font, link));
  // The save goes through the link to the linked file, and the link stays a symbolic link.
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(FontContainer, BackupCopiesTheOldFileWhenTheOptionIsOn) {
  std::string path = Write("Font.ttf", Bytes{9, 8, 7});
  TFTfont font;
  ASSERT_TRUE(Load(font, VeraPath));
  // With backup off, no copy is made.
  ASSERT_TRUE(cvltest::SaveFont(font, path, false));
  EXPECT_FALSE(fs::exists(Dir + "/Font.~tf"));
  Bytes firstSave = cvltest::ReadFileBytes(path);
  // An older backup is placed first to show it gets replaced.
  Write("Font.~tf", Bytes{1});  // an older backup is overwritten
  ASSERT_TRUE(cvltest::SaveFont(font, path, true));
  // The backup holds the file as it was just before this save.
  EXPECT_EQ(cvltest::ReadFileBytes(Dir + "/Font.~tf"), firstSave);
  // No file yet: nothing to back up.
  ASSERT_TRUE(cvltest::SaveFont(font, Dir + "/New.ttf", true));
  // A save to a new path has no old file, so no backup is made.
  EXPECT_FALSE(fs::exists(Dir + "/New.~tf"));
}

TEST_F(FontContainer, BackupOfAFontInAFontsFolderGoesToTheBackupFolder) {
  // A ".~tf" copy beside an installed font would be found as a second copy of it. The
  // caller names the fonts folders and the backup folder; the model reads no environment.
  fs::create_directories(Dir + "/data/fonts/sub");
  std::string path = Dir + "/data/fonts/sub/Installed.ttf";
  cvltest::WriteFileBytes(path, Bytes{5, 5, 5});
  TFTfont font;
  ASSERT_TRUE(Load(font, VeraPath));
  TSaveOptions options;
  // Only the second folder contains the font; "/usr/share/fonts" does not match it.
  options.FontFolders = {"/usr/share/fonts", Dir + "/data/fonts"};
  options.BackupFolder = Dir + "/data/backups";
  // No error means success; data/backups does not exist yet, so the save must create it.
  ASSERT_FALSE(font.Save(path, options).has_value());
  EXPECT_FALSE(fs::exists(Dir + "/data/fonts/sub/Installed.~tf"));
  // The backup keeps the font's name with the ".~tf" extension.
  EXPECT_EQ(cvltest::ReadFileBytes(Dir + "/data/backups/Installed.~tf"), (Bytes{5, 5, 5}));
  // Outside the fonts folders the backup stays beside the font.
  std::string own = Write("Own.ttf", Bytes{6});
  ASSERT_FALSE(font.Save(own, options).has_value());
  // The same options put a backup beside a font outside every listed fonts folder.
  EXPECT_EQ(cvltest::ReadFileBytes(Dir + "/Own.~tf"), (Bytes{6}));
}

TEST(FontFileNames, ANameWithoutExtensionGetsTtf) {
  const struct {
    const char* typed;
    const char* saved;
  } cases[] = {{"/tmp/mynew", "/tmp/mynew.ttf"},     {"/tmp/MyNew.TTF", "/tmp/MyNew.TTF"},
               {"/tmp/a.b/mynew", "/tmp/a.b/mynew.ttf"}, {"/tmp/mynew.", "/tmp/mynew.ttf"},
               {"/tmp/.hidden", "/tmp/.hidden.ttf"}, {"font.otf", "font.otf"}};
  for (const auto& c : cases) EXPECT_EQ(WithFontExtension(c.typed), c.saved) << c.typed;
}

TEST_F(FontContainer, HeadFieldsAndDatesSurviveASave) {
  TFTfont font;
  ASSERT_TRUE(Load(font, VeraPath));
  TFThead& head = *font.Table<TFThead>();
  head.fontRevision = 0x00028000;
  // Dates are day numbers with fractional days; .25 is six hours.
  head.created = 36526.0 + 0.25;           // 2000-01-01 06:00
  head.modified = 1000.0;                  // before 1904: written as zero
  head.flags = 0x000B;
  head.macStyle = 3;
  head.lowestRecPPEM = 9;
  font.Table<TFThhea>()->lineGap = 77;
  font.Table<TFTmaxp>()->maxStorage = 42;
  std::string out = Dir + "/dates.ttf";
  ASSERT_TRUE(cvltest::SaveFont(font, out));
  Bytes saved = cvltest::ReadFileBytes(out);
  auto headBytes = sfntfixture::Find(sfntfixture::ReadTables(saved), "head")->Data;
  // created is a 64-bit count of seconds at bytes 20 to 27; its high half is zero.
  EXPECT_EQ(sfntfixture::U32(headBytes, 20), 0u);
  // 3029529600 seconds is 2000-01-01 00:00 counted from 1904, the day numbered 36526 here; six
  // hours are added.
  EXPECT_EQ(sfntfixture::U32(headBytes, 24), 3029529600u + 6 * 3600);
  // modified is at bytes 28 to 35, all zero.
  for (size_t i = 28; i < 36; ++i) EXPECT_EQ(headBytes[i], 0) << i;

  TFTfont reloaded;
  ASSERT_TRUE(Load(reloaded, out));
  EXPECT_EQ(reloaded.Table<TFThead>()->fontRevision, 0x00028000u);
  EXPECT_DOUBLE_EQ(reloaded.Table<TFThead>()->created, 36526.25);
  // A zero time reads back as day 1462, which is 1904-01-01 on the scale where 36526 is 2000-01-01
  // (35064 days apart).
  EXPECT_DOUBLE_EQ(reloaded.Table<TFThead>()->modified, 1462.0);
  EXPECT_EQ(reloaded.Table<TFThead>()->flags, 0x000B);
  EXPECT_EQ(reloaded.Table<TFThead>()->macStyle, 3);
  EXPECT_EQ(reloaded.Table<TFThead>()->lowestRecPPEM, 9);
  // magicNumber is the constant that head must always carry.
  EXPECT_EQ(reloaded.Table<TFThead>()->magicNumber, 0x5F0F3CF5u);
  EXPECT_EQ(reloaded.Table<TFThhea>()->lineGap, 77);
  EXPECT_EQ(reloaded.Table<TFTmaxp>()->maxStorage, 42);
}

TEST_F(FontContainer, CvltoolInfoListsTablesGlyphsNamesAndMappings) {
  std::string out;
  // stderr is discarded, so only stdout is searched.
  ASSERT_EQ(cvltest::RunCommand(std::string("'") + CVLTOOL_PATH + "' info '" + VeraPath + "' 2>/dev/null", &out), 0)
      << out;
  for (const char* expected :
       {"Tables: 17", "  OS/2          86  True         OS/2 and Windows specific metrics",
        "  PCLT          54  False        PCL5", "  cvt          508  False        Control Value Table",
        "numGlyphs: 268", "unitsPerEm: 2048", "Family name: Bitstream Vera Sans", "Full name: Bitstream Vera Sans",
        "cmap subtables: 2", "Macintosh (1,0) format 0: 256 mappings", "Microsoft Unicode (3,1) format 4: 282 mappings"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

TEST_F(FontContainer, CvltoolFailuresAreOneLineAndNonZero) {
  // 100 bytes cannot hold the 284-byte directory of 17 tables.
  std::string bad = Write("bad.ttf", Bytes(Vera.begin(), Vera.begin() + 100));
  std::string tool = std::string("'") + CVLTOOL_PATH + "'";
  struct Case {
    std::string Args;
    std::string Line;
  } cases[] = {
      {"info '" + bad + "'", "cvltool: Corrupted TrueType Font File: " + bad},
      {"resave '" + bad + "' '" + Dir + "/out.ttf'", "cvltool: Corrupted TrueType Font File: " + bad},
      {"resave '" + VeraPath + "' '" + Dir + "/nofolder/out.ttf'",
       "cvltool: Could not save file: " + Dir + "/nofolder/out.ttf" + " No such file or directory"},
      {"info", "cvltool: usage: cvltool info FILE [--json]"},
      {"resave '" + VeraPath + "'", "cvltool: usage: cvltool resave IN OUT"},
  };
  for (auto& c : cases) {
    std::string out;
    // Only what goes to stderr.
    EXPECT_NE(cvltest::RunCommand("{ " + tool + " " + c.Args + " 2>&1 >/dev/null; }", &out), 0) << c.Args;
    // Exactly one line each, ended by a newline.
    EXPECT_EQ(out, c.Line + "\n") << c.Args;
  }
}

TEST_F(FontContainer, CvltoolResaveWritesAFontThatLoads) {
  std::string out = Dir + "/resaved.ttf";
  std::string msg;
  ASSERT_EQ(cvltest::RunCommand(std::string("'") + CVLTOOL_PATH + "' resave '" + VeraPath + "' '" + out + "'", &msg), 0)
      << msg;
  // A successful resave prints nothing on the captured output.
  EXPECT_EQ(msg, "");
  TFTfont font;
  ASSERT_TRUE(Load(font, out));
  EXPECT_EQ(font.GlyphCount(), 268);
  ExpectWellFormed(cvltest::ReadFileBytes(out));
}

// A glyph the open cannot read is reported with its index; the save asks before it writes the
// glyph empty, and Cancel leaves the disk as it was.
TEST_F(FontContainer, DamagedGlyphIsReportedAndTheSaveAsksFirst) {
  auto tables = sfntfixture::ReadTables(Vera);
  for (auto& t : tables) {
    if (t.Tag != "loca") continue;
    // Vera's loca holds 16-bit half offsets; glyph index 36's end is put before its start.
    const size_t at = 2 * 37;
    const uint16_t start = uint16_t(t.Data[2 * 36] << 8 | t.Data[2 * 36 + 1]);
    // A start above zero keeps start-1 from wrapping below zero.
    ASSERT_GT(start, 0);
    t.Data[at] = uint8_t((start - 1) >> 8);
    // The end is written big-endian as start-1, one below the start.
    t.Data[at + 1] = uint8_t(start - 1);
  }
  TFTfont font;
  ASSERT_TRUE(Load(font, Write("damaged.ttf", sfntfixture::BuildSfnt(tables))));
  ASSERT_FALSE(Loaded.Warnings.empty());
  EXPECT_EQ(Loaded.Warnings[0].Table, "glyf");
  EXPECT_NE(Loaded.Warnings[0].Reason.find("36"), std::string::npos) << Loaded.Warnings[0].Reason;
  // The result and the font hold the same list of damaged glyphs.
  EXPECT_EQ(Loaded.DamagedGlyphs, font.DamagedGlyphs);
  ASSERT_FALSE(font.DamagedGlyphs.empty());
  // Glyph index 36 is glyph 37 when counting from 1.
  EXPECT_EQ(font.DamagedGlyphs[0], 37);  // glyph number, counted from 1

  // The model asks nothing itself: the save stops for the user's consent.
  const std::string out = Dir + "/out.ttf";
  Prompter.Messages.clear();
  // Without the user's consent, the model refuses to write and returns the question instead.
  auto refused = font.Save(out, TSaveOptions{});
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->Kind, TSaveErrorKind::NeedsConsent);
  EXPECT_EQ(refused->Detail, DamagedGlyphsQuestion(font));
  // A consent request has no error text, since it is a question rather than a failure.
  EXPECT_EQ(SaveErrorText(*refused), "");
  EXPECT_TRUE(Prompter.Messages.empty());
  EXPECT_FALSE(fs::exists(out));

  // Asked as the windows ask: Cancel writes nothing, OK writes the glyph empty.
  Prompter.Answers = {TMsgAnswer::Cancel};
  EXPECT_FALSE(cvltest::SaveFont(font, out));
  ASSERT_EQ(Prompter.Messages.size(), 1u);
  // The wrapper asks the question as a confirmation.
  EXPECT_EQ(Prompter.Messages[0].Kind, TMsgKind::Confirmation);
  EXPECT_NE(Prompter.Messages[0].Text.find("save anyway?"), std::string::npos);
  EXPECT_FALSE(fs::exists(out));

  Prompter.Answers = {TMsgAnswer::OK};
  EXPECT_TRUE(cvltest::SaveFont(font, out));
  TFTfont again;
  ASSERT_TRUE(Load(again, out));
  EXPECT_TRUE(again.DamagedGlyphs.empty());
  // The damaged glyph is written as an empty glyph, so the reopened font has nothing damaged.
  EXPECT_EQ(again.Table<TFTglyf>()->GlyphKind(37), TGlyphKind::Empty);
  // Once written, the next save has nothing to ask.
  Prompter.Messages.clear();
  // The confirmed save cleared the font's damaged-glyph list, so the model asks nothing now.
  EXPECT_FALSE(font.Save(out, TSaveOptions{}).has_value());
  EXPECT_TRUE(Prompter.Messages.empty());
}
