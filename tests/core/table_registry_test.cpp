// The table registry: the one list of interpreted tables drives reading, writing, the table
// list, snapshots and undo, so one entry is all a new table class needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/errors.h"
#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/registry.h"
#include "font/tables/tableorder.h"
#include "font/tablesnapshot.h"
#include "sfnt_fixture.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

// A made-up table: a list of 16-bit values; an odd length cannot be decoded.
class TFTzval {
public:
  static constexpr const char* TableTag = "zVAL";
  std::vector<uint16_t> Values;

  void Decode(TByteSpan bytes) {
    if (bytes.size() % 2 != 0) throw ETableDecode("an odd length of " + std::to_string(bytes.size()) + " bytes");
    TByteReader r(bytes);
    Values.clear();
    while (r.Remaining() > 0) Values.push_back(r.U16());
  }
  TBytes Serialize() const {
    TByteWriter w;
    for (uint16_t v : Values) w.U16(v);
    return w.Take();
  }
};

// Registers the made-up table for one test only.
class TableRegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    path = cvltest::SystemFont("DejaVuSans.ttf");
    if (path.empty()) GTEST_FAIL() << "fonts-dejavu-core is not installed";
    RegisterTable(TableEntry<TFTzval>());
    font.Prompter = &prompter;
  }
  void TearDown() override { UnregisterTable("zVAL"); }

  // DejaVu Sans with a zVAL table of these bytes added.
  sfntfixture::Bytes WithTable(const sfntfixture::Bytes& data) {
    std::vector<sfntfixture::RawTable> tables = sfntfixture::ReadTables(cvltest::ReadFileBytes(path));
    tables.push_back({"zVAL", data});
    return sfntfixture::BuildSfnt(tables);
  }

  std::string path;
  TRecordingPrompter prompter;
  TFTfont font;
};

TEST_F(TableRegistryTest, OneEntryReadsWritesListsAndUndoesANewTable) {
  EXPECT_TRUE(IsInterpretedTag("zVAL"));
  const std::vector<std::string> tags = InterpretedTags();
  EXPECT_NE(std::find(tags.begin(), tags.end(), "zVAL"), tags.end());

  const sfntfixture::Bytes file = WithTable({0, 1, 0, 2, 0xFF, 0xFE});
  ASSERT_TRUE(font.LoadFromMemory(file));
  TFTzval* table = font.Table<TFTzval>();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Values, (std::vector<uint16_t>{1, 2, 0xFFFE}));
  EXPECT_EQ(font.RawTable("zVAL"), nullptr) << "an interpreted table is not also kept raw";
  const auto row = std::find(font.TableTags.begin(), font.TableTags.end(), "zVAL") - font.TableTags.begin();
  ASSERT_LT(size_t(row), font.TableTags.size());
  EXPECT_EQ(font.TableStates[size_t(row)], TTableState::Interpreted);

  // Written from the object, and counted in the directory.
  table->Values.push_back(7);
  const TBytes image = font.BuildFileImage();
  const auto written = sfntfixture::ReadTables(image);
  const sfntfixture::RawTable* out = sfntfixture::Find(written, "zVAL");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Data, (sfntfixture::Bytes{0, 1, 0, 2, 0xFF, 0xFE, 0, 7}));
  EXPECT_EQ(written.size(), sfntfixture::ReadTables(file).size());

  // A snapshot puts it back in place; an undo step restores it and redo repeats the edit.
  const TTableSnapshot before = TTableSnapshot::Of<TFTzval>(font);
  table->Values = {9};
  before.Restore(font);
  EXPECT_EQ(font.Table<TFTzval>(), table) << "restored in place";
  EXPECT_EQ(table->Values, (std::vector<uint16_t>{1, 2, 0xFFFE, 7}));
  table->Values = {9};
  ASSERT_TRUE(RecordTableStep(font, before, "Edit values"));
  ASSERT_TRUE(font.UndoEngine->Undo());
  EXPECT_EQ(font.Table<TFTzval>()->Values, (std::vector<uint16_t>{1, 2, 0xFFFE, 7}));
  ASSERT_TRUE(font.UndoEngine->Redo());
  EXPECT_EQ(font.Table<TFTzval>()->Values, (std::vector<uint16_t>{9}));

  // Removed through a snapshot of a font without it, and added back by undo.
  TFTfont other;
  other.Prompter = &prompter;
  ASSERT_TRUE(other.LoadFromFile(path));
  const uint16_t count = other.NumTables;
  const TTableSnapshot without = TTableSnapshot::Of<TFTzval>(other);
  const TTableSnapshot with = TTableSnapshot::Of<TFTzval>(font);
  with.Restore(other);
  EXPECT_EQ(other.NumTables, count + 1);
  ASSERT_NE(other.Table<TFTzval>(), nullptr);
  without.Restore(other);
  EXPECT_EQ(other.Table<TFTzval>(), nullptr);
  EXPECT_EQ(other.NumTables, count);
  EXPECT_TRUE(prompter.Messages.empty());
}

TEST_F(TableRegistryTest, ANewTableThatCannotBeDecodedIsKeptRawWithItsReason) {
  const sfntfixture::Bytes file = WithTable({1, 2, 3});
  const TLoadResult loaded = font.LoadFromMemory(file);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(font.Table<TFTzval>(), nullptr);
  ASSERT_NE(font.RawTable("zVAL"), nullptr);
  ASSERT_EQ(loaded.Warnings.size(), 1u);
  EXPECT_EQ(loaded.Warnings[0].Table, "zVAL");
  EXPECT_EQ(loaded.Warnings[0].Reason, "could not be read and is kept unchanged: an odd length of 3 bytes");
  const auto written = sfntfixture::ReadTables(font.BuildFileImage());
  const sfntfixture::RawTable* out = sfntfixture::Find(written, "zVAL");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Data, (sfntfixture::Bytes{1, 2, 3})) << "written back byte for byte";
}

// The built-in order: every table is read after the tables its reader needs and written
// after the tables whose writing sets its values.
TEST(TableRegistry, ReadAndWriteOrdersKeepEveryDependency) {
  for (auto [order, after] : {std::pair{TablesInReadOrder(), &TTableDescriptor::ReadAfter},
                              std::pair{TablesInWriteOrder(), &TTableDescriptor::WriteAfter}}) {
    ASSERT_EQ(order.size(), TableRegistry().size());
    auto position = [&](const std::string& tag) {
      for (size_t i = 0; i < order.size(); ++i)
        if (order[i]->Tag == tag) return i;
      return order.size();
    };
    for (size_t i = 0; i < order.size(); ++i)
      for (const std::string& needed : order[i]->*after) EXPECT_LT(position(needed), i) << order[i]->Tag << " " << needed;
  }
  const std::vector<std::string> tags = InterpretedTags();
  EXPECT_EQ(std::set<std::string>(tags.begin(), tags.end()),
            (std::set<std::string>{"OS/2", "cmap", "gasp", "glyf", "head", "hhea", "hmtx", "kern", "loca", "maxp", "name",
                                   "post"}));
}

// The file order: registry order, each second tag where its entry declares (loca after
// hmtx), or right after its own table when the entry names none or a table not written.
TEST_F(TableRegistryTest, SecondTagsGoWhereTheirEntryPlacesThem) {
  auto order = [](const std::vector<std::string>& tags) {
    std::vector<std::string> names;
    for (uint32_t tag : TableDataOrder(tags)) names.push_back(TagToString(tag));
    return names;
  };
  EXPECT_EQ(order({"glyf", "loca", "head", "hmtx", "maxp"}),
            (std::vector<std::string>{"glyf", "head", "hmtx", "loca", "maxp"}));
  EXPECT_EQ(order({"glyf", "loca", "head"}), (std::vector<std::string>{"glyf", "loca", "head"}))
      << "without hmtx, loca follows glyf";

  TTableDescriptor pair = TableEntry<TFTzval>();
  pair.SecondTag = "zSEC";
  RegisterTable(pair);
  EXPECT_EQ(order({"zVAL", "zSEC", "glyf", "loca", "hmtx"}),
            (std::vector<std::string>{"glyf", "hmtx", "loca", "zVAL", "zSEC"}));
  pair.SecondTagAfter = "glyf";
  RegisterTable(pair);
  EXPECT_EQ(order({"zVAL", "zSEC", "glyf", "loca", "hmtx"}),
            (std::vector<std::string>{"glyf", "zSEC", "hmtx", "loca", "zVAL"}));
}

}  // namespace
