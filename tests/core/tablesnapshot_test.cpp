// Table snapshots: Cancel puts back what a dialog changed, and OK files it as one undo step
// that undo and redo play back exactly, also when the dialog added a table the font lacked.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/gasp.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tablesnapshot.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

// Fixture: each test starts from DejaVuSans loaded fresh, with the font's whole file image kept in
// original as the byte-exact baseline that Cancel, Undo and Redo are compared against.
class TableSnapshotTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string path = cvltest::SystemFont("DejaVuSans.ttf");
    // A missing font fails the test rather than skipping it.
    if (path.empty()) GTEST_FAIL() << "fonts-dejavu-core is not installed";
    font.Prompter = &prompter;
    ASSERT_TRUE(font.LoadFromFile(path));
    original = font.BuildFileImage();
  }
  TRecordingPrompter prompter;
  TFTfont font;
  TBytes original;
};

TEST_F(TableSnapshotTest, CancelRestoresInPlaceAndAddedTablesGoAgain) {
  // Start from the font without its gasp table, so that the edit adds one.
  font.SetTable(std::unique_ptr<TFTGasp>());
  // The baseline is rebuilt after the removal, so the final comparison expects gasp to be absent
  // again.
  font.RemoveTable("gasp");
  original = font.BuildFileImage();
  // Kept so that, after Restore, the test can check that the same head object holds the old
  // values.
  TFThead* head = font.Table<TFThead>();
  TTableSnapshot before = TTableSnapshot::Of<TFThead, TFThhea, TFTGasp>(font);
  EXPECT_TRUE(before.Matches(font));

  head->unitsPerEm = 1000;
  font.Table<TFThhea>()->ascender = 1234;
  font.SetTable(std::make_unique<TFTGasp>());
  font.CountAddedTable();
  font.Table<TFTGasp>()->AddRange({0xFFFF, 3});
  EXPECT_FALSE(before.Matches(font));

  // The snapshot saw no gasp table, so Restore must drop the one added since, as well as reset
  // head and hhea.
  before.Restore(font);
  EXPECT_EQ(font.Table<TFThead>(), head) << "the head object was replaced instead of restored in place";
  EXPECT_FALSE(font.HasTable<TFTGasp>());
  EXPECT_TRUE(before.Matches(font));
  EXPECT_EQ(font.BuildFileImage(), original);
}

TEST_F(TableSnapshotTest, OneStepThatUndoAndRedoPlayBack) {
  TTableSnapshot before = TTableSnapshot::Of<TFThhea, TFTGasp>(font);
  // With nothing changed since the snapshot, no step is filed and the undo stack stays empty.
  EXPECT_FALSE(RecordTableStep(font, before, "Edit header")) << "an unchanged table must record no step";
  EXPECT_FALSE(font.UndoEngine->CanUndo());

  font.Table<TFThhea>()->lineGap = 77;
  font.Table<TFTGasp>()->AddRange({20, 2});
  // Captured before recording, so Redo can be checked byte for byte against the edited state.
  TBytes edited = font.BuildFileImage();
  ASSERT_TRUE(RecordTableStep(font, before, "Edit header"));
  EXPECT_EQ(font.UndoEngine->UndoName(), "Edit header");

  ASSERT_TRUE(font.UndoEngine->Undo());
  EXPECT_EQ(font.BuildFileImage(), original);
  ASSERT_TRUE(font.UndoEngine->Redo());
  EXPECT_EQ(font.BuildFileImage(), edited);
  EXPECT_EQ(font.Table<TFThhea>()->lineGap, 77);
  // A second Undo after Redo shows the step stays replayable in both directions.
  ASSERT_TRUE(font.UndoEngine->Undo());
  EXPECT_EQ(font.BuildFileImage(), original);
}

TEST(TableSnapshotBytes, RefusesBytesItDidNotWrite) {
  TBytes wrong = {0, 0, 0, 1, 'g', 'l', 'y', 'f', 0};
  EXPECT_THROW(TTableSnapshot::Decode(wrong), ERangeError);
  TBytes truncated = {0, 0, 0, 1, 'h', 'e', 'a', 'd', 1, 0, 0, 0, 54};
  EXPECT_THROW(TTableSnapshot::Decode(truncated), ERangeError);
}

}  // namespace
