// The undo, redo and repeat engine, driven by a small client whose whole state is a text.
#include <gtest/gtest.h>

#include <string>

#include "base/prompter.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

// Span views the string's own bytes without copying, so the string must outlive every use of the
// span; Text copies bytes back into a new string.
TByteSpan Span(const std::string& s) { return TByteSpan(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
std::string Text(TByteSpan b) { return std::string(b.begin(), b.end()); }

// A client that keeps one text and stores the text before every change.
struct TTextClient {
  // Every record the client stores goes into this engine, including the inverse records its
  // restore callbacks add while the engine plays a step.
  TkelUndoRedoRepeat& Engine;
  std::string State;
  int Restores = 0;

  // The callback first stores the current text as a new undo record, then sets the text to the
  // bytes the played record held. That order matters: overwriting first would make the inverse
  // hold the restored text. Because the inverse is made with Restore() again, every play leaves a
  // record that can be played back, which is how undo feeds redo and redo feeds undo.
  TUndoCallback Restore() {
    return [this](TByteSpan b1, TByteSpan, TByteSpan) {
      Engine.AddUndo(Span(State), {}, {}, Restore());
      State = Text(b1);
      ++Restores;
    };
  }
  // One step: snapshot, change, and a repeat record that appends the same suffix again.
  void Append(const std::string& step, const std::string& suffix, bool repeatable = false) {
    // The update stays open for the whole function, so the snapshot, the change and any repeat
    // record all belong to one step named by step.
    TUndoUpdate update(Engine, step);
    // The snapshot is taken before the suffix is added, so undo brings back the text from before
    // this change.
    Engine.AddUndo(Span(State), {}, {}, Restore());
    State += suffix;
    if (repeatable)
      Engine.AddRepeat(Span(suffix), {}, {}, [this](TByteSpan b1, TByteSpan, TByteSpan) {
        Engine.AddUndo(Span(State), {}, {}, Restore());
        State += Text(b1);
      });
  }
};

// Keeps whatever the engine last pushed. Enabled starts true, so a test can see that the engine
// turned it off.
struct TMenu : TUndoMenuItem {
  bool Enabled = true;
  std::string Caption;
  void SetUndoMenuState(bool enabled, const std::string& caption) override {
    Enabled = enabled;
    Caption = caption;
  }
};

// Each test gets a recording prompter, an engine that reports to it, and a client whose text
// starts empty.
class UndoEngine : public ::testing::Test {
protected:
  TRecordingPrompter Prompter;
  TkelUndoRedoRepeat Engine{&Prompter};
  TTextClient Client{Engine, ""};
  // Returns every message text in the order it was reported, and fails the test if any message is
  // not an error.
  std::vector<std::string> Errors() const {
    std::vector<std::string> r;
    for (auto& m : Prompter.Messages) {
      EXPECT_EQ(m.Kind, TMsgKind::Error);
      r.push_back(m.Text);
    }
    return r;
  }
};

}  // namespace

// The three buffers are checksummed as one stream: "abc" alone gives the same value as "a", "b"
// and "c" split. No input at all leaves the register at 0xFFFFFFFF.
TEST(UndoChecksum, MatchesTheRunningCrcRegister) {
  const std::string abc = "abc", a = "a", b = "b", c = "c";
  EXPECT_EQ(UndoChecksum(Span(abc), {}, {}), 0xCADBBE3Du);
  EXPECT_EQ(UndoChecksum(Span(a), Span(b), Span(c)), 0xCADBBE3Du);
  EXPECT_EQ(UndoChecksum({}, {}, {}), 0xFFFFFFFFu);
  // The complement of the usual CRC-32 of "123456789" (0xCBF43926).
  EXPECT_EQ(UndoChecksum(Span("123456789"), {}, {}), ~0xCBF43926u);
}

// A fresh engine is active, debugging and grouping, with nothing to undo, redo or repeat. Those
// calls just return false, and no message is reported, as the final check shows.
TEST_F(UndoEngine, StartsEmptyAndReportsSizes) {
  EXPECT_TRUE(Engine.Active());
  EXPECT_TRUE(Engine.Debugging());
  EXPECT_TRUE(Engine.AllowGroupUndo());
  EXPECT_FALSE(Engine.CanUndo() || Engine.CanRedo() || Engine.CanRepeat());
  EXPECT_FALSE(Engine.Undo());
  EXPECT_FALSE(Engine.Redo());
  EXPECT_FALSE(Engine.Repeat());
  Engine.SetAllowGroupUndo(false);
  Client.Append("One", "abc");
  // A record counts as the length of its first buffer plus 16. The first step stores the empty
  // text: 0 + 16.
  EXPECT_EQ(Engine.TotalSize(), 0 + 16);  // the empty text before the change plus 16
  Client.Append("Two", "de");
  // The second step stores "abc", so the total is 16 + (3 + 16) = 35.
  EXPECT_EQ(Engine.TotalSize(), 16 + 3 + 16);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(UndoEngine, UndoRedoPlayStepsBackInOrder) {
  Engine.SetAllowGroupUndo(false);
  Client.Append("One", "a");
  Client.Append("Two", "b");
  Client.Append("Three", "c");
  // The undo list runs newest first.
  EXPECT_EQ(Engine.UndoList(), (std::vector<std::string>{"Three", "Two", "One"}));
  EXPECT_TRUE(Engine.Undo());
  EXPECT_TRUE(Engine.Undo());
  EXPECT_EQ(Client.State, "a");
  EXPECT_EQ(Engine.UndoName(), "One");
  // After two undos Position is 1, so the undo name is the last done step and the redo name is the
  // next one to redo.
  EXPECT_EQ(Engine.RedoName(), "Two");
  // The redo list runs in redo order, nearest first.
  EXPECT_EQ(Engine.RedoList(), (std::vector<std::string>{"Two", "Three"}));
  EXPECT_TRUE(Engine.Redo());
  EXPECT_EQ(Client.State, "ab");
  EXPECT_TRUE(Engine.Undo());
  EXPECT_EQ(Client.State, "a");
  EXPECT_TRUE(Engine.Redo());
  EXPECT_TRUE(Engine.Redo());
  EXPECT_EQ(Client.State, "abc");
  EXPECT_FALSE(Engine.Redo());
  while (Engine.Undo()) {
  }
  EXPECT_EQ(Client.State, "");
  EXPECT_EQ(Engine.Position(), 0);
  EXPECT_EQ(Engine.StepCount(), 3);
  // A record per step throughout: the sizes follow the texts stored.
  EXPECT_EQ(Engine.UndoRecords().size(), 3u);
  // After everything is undone, each record holds the inverse its callback stored: the texts "a",
  // "ab" and "abc" from undoing One, Two and Three.
  EXPECT_EQ(Engine.TotalSize(), (1 + 16) + (2 + 16) + (3 + 16));
}

TEST_F(UndoEngine, SeveralRecordsOfOneStepPlayInReverseAndForward) {
  // Two records in one step: undo must play the second first, redo the first first.
  std::vector<std::string> log;
  // Each callback logs its tag and stores a record with the same tag, so the step stays playable
  // in both directions.
  std::function<TUndoCallback(std::string)> make = [&](std::string tag) -> TUndoCallback {
    return [&, tag](TByteSpan, TByteSpan, TByteSpan) {
      log.push_back(tag);
      Engine.AddUndo(Span(tag), {}, {}, make(tag));
    };
  };
  {
    TUndoUpdate u(Engine, "Two records");
    Engine.AddUndo({}, {}, {}, make("first"));
    Engine.AddUndo({}, {}, {}, make("second"));
  }
  Engine.Undo();
  Engine.Redo();
  Engine.Undo();
  // Undo plays second then first. Redo plays the inverses last-stored first, which gives first
  // then second. The next undo gives second then first again.
  EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "first", "second", "second", "first"}));
}

TEST_F(UndoEngine, NewStepClearsRedo) {
  Engine.SetAllowGroupUndo(false);
  Client.Append("One", "a");
  Client.Append("Two", "b");
  Engine.Undo();
  ASSERT_TRUE(Engine.CanRedo());
  // Opening a new update, before any record is added, already drops the redo history.
  Engine.BeginUpdate("Three");
  EXPECT_FALSE(Engine.CanRedo());
  EXPECT_TRUE(Engine.RedoList().empty());
  Engine.AddUndo(Span(Client.State), {}, {}, Client.Restore());
  Client.State += "c";
  Engine.EndUpdate();
  EXPECT_EQ(Engine.UndoList(), (std::vector<std::string>{"Three", "One"}));
  EXPECT_EQ(Engine.StepCount(), 2);
  // Two is gone. What remains is One's empty snapshot (0 + 16) and Three's snapshot "a" (1 + 16).
  EXPECT_EQ(Engine.TotalSize(), (0 + 16) + (1 + 16));
  Engine.Undo();
  Engine.Undo();
  EXPECT_EQ(Client.State, "");
}

TEST_F(UndoEngine, UpdateWithoutRecordsKeepsPositions) {
  Engine.SetAllowGroupUndo(false);
  Client.Append("One", "a");
  // An update that adds no record makes no step, and leaves Position and the undo name as they
  // were.
  Engine.BeginUpdate("Nothing");
  Engine.EndUpdate();
  EXPECT_EQ(Engine.Position(), 1);
  EXPECT_EQ(Engine.StepCount(), 1);
  EXPECT_EQ(Engine.UndoName(), "One");
  // An empty update on an empty history leaves it empty.
  TkelUndoRedoRepeat fresh(&Prompter);
  fresh.BeginUpdate("Nothing");
  fresh.EndUpdate();
  EXPECT_EQ(fresh.Position(), 0);
  EXPECT_FALSE(fresh.CanUndo());
}

TEST_F(UndoEngine, LimitsDropTheOldestSteps) {
  Engine.SetAllowGroupUndo(false);
  // With a limit of 3, the fourth step pushes out the oldest.
  Engine.SetMaxCount(3);
  Client.Append("First", "a");
  Client.Append("Second", "b");
  Client.Append("Third", "c");
  Client.Append("Fourth", "d");
  EXPECT_EQ(Engine.UndoList(), (std::vector<std::string>{"Fourth", "Third", "Second"}));
  EXPECT_EQ(Engine.StepCount(), 3);
  // After the drop, steps are numbered again from 1, one record each.
  for (size_t i = 0; i < Engine.UndoRecords().size(); ++i) EXPECT_EQ(Engine.UndoRecords()[i].Step, int(i) + 1);
  // Second, Third and Fourth stored "a", "ab" and "abc": 17 + 18 + 19.
  EXPECT_EQ(Engine.TotalSize(), (1 + 16) + (2 + 16) + (3 + 16));
  while (Engine.Undo()) {
  }
  EXPECT_EQ(Client.State, "a");  // "First" is gone for good

  // Lowering the limit applies at once; negative limits are stored as 0 (none).
  Engine.SetMaxCount(1);
  EXPECT_EQ(Engine.StepCount(), 0);  // only redoable steps were left, Position <= 1 drops all
  Engine.SetMaxCount(-5);
  EXPECT_EQ(Engine.MaxCount(), 0);
  Engine.SetMaxSize(-1);
  EXPECT_EQ(Engine.MaxSize(), 0);
}

TEST_F(UndoEngine, SizeLimitDropsOldestAndDiscardsAnOversizedStep) {
  Engine.SetAllowGroupUndo(false);
  // Starting from 100 bytes makes every snapshot at least 116, so the size limit is reached after
  // a few steps.
  Client.State = std::string(100, 'x');
  Engine.SetMaxSize(300);
  Client.Append("A", "y");  // 116
  Client.Append("B", "y");  // 117 -> 233
  Client.Append("C", "y");  // 118 -> 351 > 300: A goes
  EXPECT_EQ(Engine.UndoList(), (std::vector<std::string>{"C", "B"}));
  EXPECT_EQ(Engine.TotalSize(), 117 + 118);
  // A step larger than the limit alone is discarded with everything else.
  Engine.SetMaxSize(50);
  EXPECT_EQ(Engine.TotalSize(), 0);
  // The text is now 103 bytes, so the snapshot alone takes 103 + 16 > 50. The step and its repeat
  // record are both discarded.
  Client.Append("Huge", "z", /*repeatable=*/true);
  EXPECT_FALSE(Engine.CanUndo());
  EXPECT_FALSE(Engine.CanRepeat());
  EXPECT_EQ(Engine.TotalSize(), 0);
  // Repeat records count in TotalSize and push old steps out as well.
  Engine.SetMaxSize(0);
  Client.State = "";
  Client.Append("Small", "s");
  Client.Append("Long repeat", std::string(200, 'r'), true);
  // The empty snapshot (16), the snapshot "s" (1 + 16) and the repeat record with 200 bytes (200 +
  // 16) add up to 249.
  EXPECT_EQ(Engine.TotalSize(), 16 + (1 + 16) + (200 + 16));
  // 249 > 240, so dropping Small (16) leaves 233, which fits. The repeat record survives with its
  // step.
  Engine.SetMaxSize(240);
  EXPECT_EQ(Engine.UndoList(), (std::vector<std::string>{"Long repeat"}));
  EXPECT_TRUE(Engine.CanRepeat());
}

TEST_F(UndoEngine, LimitsEndWhenOneStepHoldsEveryRecord) {
  // A record of no step (stored before the first step's AddUndo) goes with the oldest step,
  // and the size loop ends once the history is empty.
  Engine.SetAllowGroupUndo(false);
  Engine.BeginUpdate("First");
  // Added before the step's first AddUndo, this record carries step 0 and is counted as 4 + 16.
  Engine.AddUndoToPrevious(Span("prev"), {}, {}, Client.Restore());  // step 0
  Engine.AddUndo(Span(""), {}, {}, Client.Restore());
  Engine.EndUpdate();
  Engine.BeginUpdate("Second");
  // 500 + 16 alone is more than the later limit of 100, so the size loop empties the history.
  Engine.AddUndo(Span(std::string(500, 'q')), {}, {}, Client.Restore());
  Engine.EndUpdate();
  Engine.SetMaxSize(100);
  EXPECT_EQ(Engine.TotalSize(), 0);
  EXPECT_EQ(Engine.StepCount(), 0);
}

TEST_F(UndoEngine, NestedBeginUpdateIsRefusedAndTheStepStaysOne) {
  Engine.SetAllowGroupUndo(false);
  // While an update is open, a second BeginUpdate and every undo, redo or repeat is refused, each
  // with its own error, and CanUndo reports false.
  Engine.BeginUpdate("Outer");
  Engine.AddUndo(Span(Client.State), {}, {}, Client.Restore());
  Client.State += "a";
  Engine.BeginUpdate("Inner");
  EXPECT_FALSE(Engine.Undo());
  EXPECT_FALSE(Engine.Redo());
  EXPECT_FALSE(Engine.Repeat());
  EXPECT_FALSE(Engine.CanUndo());
  // This record still joins Outer, since the inner update was refused.
  Engine.AddUndo(Span(Client.State), {}, {}, Client.Restore());
  Client.State += "b";
  Engine.EndUpdate();  // closes the refused inner update only
  EXPECT_TRUE(Engine.Updating());
  Engine.EndUpdate();
  EXPECT_FALSE(Engine.Updating());
  Engine.EndUpdate();  // nothing open: nothing happens
  // Errors arrive in call order: the nested BeginUpdate, then Undo, Redo and Repeat.
  EXPECT_EQ(Errors(), (std::vector<std::string>{UndoMsgAlreadyUpdating, UndoMsgCantUndo, UndoMsgCantRedo,
                                                UndoMsgCantRepeat}));
  EXPECT_EQ(Engine.UndoList(), (std::vector<std::string>{"Outer"}));
  EXPECT_TRUE(Engine.Undo());
  EXPECT_EQ(Client.State, "");
  EXPECT_TRUE(Engine.Redo());
  // Undo stored the inverses "ab" and then "a". Redo plays them last-stored first, so the text
  // passes through "a" and ends at "ab".
  EXPECT_EQ(Client.State, "ab");
}

TEST_F(UndoEngine, CallbacksCannotOpenStepsAndDebuggingOffIsSilent) {
  Engine.BeginUpdate("Step");
  Engine.AddUndo({}, {}, {}, [&](TByteSpan, TByteSpan, TByteSpan) {
    // Playing a step counts as a mode of its own, so opening an update from inside a callback is
    // refused with UndoMsgOtherMode.
    Engine.BeginUpdate("Inside");  // refused
    Engine.AddUndo({}, {}, {}, nullptr);
    Engine.EndUpdate();
  });
  Engine.EndUpdate();
  Engine.Undo();
  EXPECT_EQ(Errors(), (std::vector<std::string>{UndoMsgOtherMode}));
  // The undo still completed: Position is 0, and the single step can be redone.
  EXPECT_EQ(Engine.Position(), 0);
  EXPECT_EQ(Engine.StepCount(), 1);
  EXPECT_TRUE(Engine.CanRedo());  // the callback's stray EndUpdate closed nothing

  // With debugging off, the nested BeginUpdate and the Undo inside an update are refused without a
  // message, so only the earlier one stays.
  Engine.SetDebugging(false);
  Engine.BeginUpdate("X");
  Engine.BeginUpdate("Y");
  Engine.Undo();
  Engine.EndUpdate();
  Engine.EndUpdate();
  EXPECT_EQ(Prompter.Messages.size(), 1u);
}

TEST_F(UndoEngine, RepeatMakesANewStepOfTheSameName) {
  // Grouping is on, yet each Repeat still makes a separate step, as the three entries in the undo
  // list show.
  Client.Append("Insert Glyphs", "x", /*repeatable=*/true);
  ASSERT_TRUE(Engine.CanRepeat());
  EXPECT_EQ(Engine.RepeatName(), "Insert Glyphs");
  EXPECT_TRUE(Engine.Repeat());
  EXPECT_TRUE(Engine.Repeat());  // the repeat list survives
  EXPECT_EQ(Client.State, "xxx");
  EXPECT_EQ(Engine.UndoList(), (std::vector<std::string>{"Insert Glyphs", "Insert Glyphs", "Insert Glyphs"}));
  EXPECT_TRUE(Engine.Undo());
  EXPECT_EQ(Client.State, "xx");
  // Once a repeated step is undone, the repeat record is gone with it.
  EXPECT_FALSE(Engine.CanRepeat());
  EXPECT_FALSE(Engine.Repeat());
  Engine.Undo();
  Engine.Undo();
  EXPECT_EQ(Client.State, "");
  Engine.Redo();
  Engine.Redo();
  Engine.Redo();
  EXPECT_EQ(Client.State, "xxx");
}

TEST_F(UndoEngine, RepeatedStepUndoesItsRecordsLastToFirst) {
  // A repeated operation stores its records in the order it works, like the original update;
  // undoing it must play them last to first, or order-dependent snapshots go wrong.
  std::vector<std::string> log;
  // Each undo callback logs its tag and stores a matching inverse, so the repeated step can be
  // redone.
  std::function<TUndoCallback(std::string)> undoOf = [&](std::string tag) -> TUndoCallback {
    return [&, tag](TByteSpan, TByteSpan, TByteSpan) {
      log.push_back("undo " + tag);
      Engine.AddUndo({}, {}, {}, undoOf(tag));
    };
  };
  auto operation = [&] {
    Engine.AddUndo({}, {}, {}, undoOf("first"));
    Engine.AddUndo({}, {}, {}, undoOf("second"));
  };
  {
    TUndoUpdate u(Engine, "Op");
    operation();
    // When played, the repeat record runs operation again, which stores first and then second in
    // the new step.
    Engine.AddRepeat({}, {}, {}, [&](TByteSpan, TByteSpan, TByteSpan) { operation(); });
  }
  ASSERT_TRUE(Engine.Repeat());
  ASSERT_TRUE(Engine.Undo());
  EXPECT_EQ(log, (std::vector<std::string>{"undo second", "undo first"}));
  log.clear();
  ASSERT_TRUE(Engine.Redo());
  // Redo plays the inverses stored during undo, last to first, which restores the original order.
  EXPECT_EQ(log, (std::vector<std::string>{"undo first", "undo second"}));
}

TEST_F(UndoEngine, InactiveEngineRecordsNothing) {
  TMenu undo;
  Engine.MenuItemUndo = &undo;
  // While inactive, AddUndo and AddRepeat store nothing, Undo returns false without a message, and
  // the menu item is turned off.
  Engine.SetActive(false);
  Client.Append("Step", "a", true);
  EXPECT_EQ(Engine.TotalSize(), 0);
  EXPECT_FALSE(Engine.Undo());
  EXPECT_FALSE(Engine.CanRepeat());
  EXPECT_FALSE(undo.Enabled);
  Engine.SetActive(true);
  EXPECT_FALSE(Engine.CanUndo());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(UndoEngine, GroupUndoOnAndOff) {
  // On: consecutive updates of one name form one step, unless an Undo came between.
  Client.Append("Move", "a");
  // Same name, no Undo in between: merged into one step, so a single Undo brings back the empty
  // text.
  Client.Append("Move", "b");
  EXPECT_EQ(Engine.StepCount(), 1);
  Engine.Undo();
  EXPECT_EQ(Client.State, "");
  Engine.Redo();
  // An Undo came between, so this Move starts a second step.
  Client.Append("Move", "c");
  EXPECT_EQ(Engine.StepCount(), 2);
  Client.Append("Other", "d");
  EXPECT_EQ(Engine.StepCount(), 3);

  // With grouping off, two Moves of the same name stay two steps, and one Undo takes back only
  // "b".
  TkelUndoRedoRepeat off(&Prompter);
  off.SetAllowGroupUndo(false);
  TTextClient c2{off, ""};
  c2.Append("Move", "a");
  c2.Append("Move", "b");
  EXPECT_EQ(off.StepCount(), 2);
  off.Undo();
  EXPECT_EQ(c2.State, "a");
}

TEST_F(UndoEngine, LongNamesAreCutTo25Characters) {
  Client.Append("A step with a rather long name indeed", "a");
  EXPECT_EQ(Engine.UndoName(), "A step with a rather long");
  Client.Append("Größenänderung über äußere Ränder", "b");
  // The cut counts characters, not bytes: the umlauts and ß take two bytes each in UTF-8, yet 25
  // characters are kept.
  EXPECT_EQ(Engine.UndoName(), "Größenänderung über äußer");
}

TEST_F(UndoEngine, CorruptedRecordIsSkippedAndTheStepStillMoves) {
  std::vector<int> played;
  {
    TUndoUpdate u(Engine, "Two");
    for (int i = 0; i < 2; ++i)
      Engine.AddUndo(Span("data"), {}, {}, [&, i](TByteSpan, TByteSpan, TByteSpan) {
        played.push_back(i);
        Engine.AddUndo(Span("back"), {}, {}, nullptr);
      });
  }
  // Flipping one bit of record 0's first buffer makes its stored checksum stop matching.
  Engine.UndoRecordForTesting(0).Buffer1[0] ^= 1;
  EXPECT_TRUE(Engine.Undo());
  // Undo plays records last to first, so record 1 plays and the damaged record 0 is skipped, with
  // one error.
  EXPECT_EQ(played, (std::vector<int>{1}));
  EXPECT_EQ(Errors(), (std::vector<std::string>{UndoMsgCorrupted}));
  EXPECT_EQ(Engine.Position(), 0);
  // Only record 1 stored an inverse, "back": 4 + 16.
  EXPECT_EQ(Engine.TotalSize(), 4 + 16);  // only the inverse of the played record
}

TEST_F(UndoEngine, StepWithoutInverseCannotBeReplayed) {
  Engine.SetAllowGroupUndo(false);
  Client.Append("One", "a");
  {
    TUndoUpdate u(Engine, "Forgetful");
    // This callback stores no inverse, so the step cannot be redone once undone.
    Engine.AddUndo({}, {}, {}, [](TByteSpan, TByteSpan, TByteSpan) {});
  }
  Client.Append("Three", "c");
  Engine.Undo();
  // Undoing Forgetful stores nothing, and afterwards no redo is left at all, not even for Three.
  EXPECT_TRUE(Engine.Undo());  // plays, stores nothing
  EXPECT_EQ(Engine.Position(), 1);
  EXPECT_FALSE(Engine.CanRedo());
  // The forgetful step is gone from the history, so the undo name falls back to One.
  EXPECT_EQ(Engine.UndoName(), "One");
  EXPECT_TRUE(Engine.Undo());
  EXPECT_EQ(Client.State, "");
}

TEST_F(UndoEngine, AddUndoToPreviousPlaysFirstOnUndoAndLastOnRedo) {
  Engine.SetAllowGroupUndo(false);
  std::vector<std::string> log;
  Client.Append("One", "a");
  Engine.BeginUpdate("Two");
  // Added before this update's first AddUndo, the record joins the previous step, One. Undo plays
  // it before One's own snapshot, and redo plays its inverse last.
  Engine.AddUndoToPrevious(Span("sel"), {}, {}, [&](TByteSpan b, TByteSpan, TByteSpan) {
    log.push_back("prev:" + Text(b));
    Engine.AddUndo(b, {}, {}, [&](TByteSpan b2, TByteSpan, TByteSpan) { log.push_back("redo-prev:" + Text(b2)); });
  });
  Engine.AddUndo(Span(Client.State), {}, {}, Client.Restore());
  // Once this update has an AddUndo, AddUndoToPrevious is ignored, which is why only three records
  // exist.
  Engine.AddUndoToPrevious(Span("late"), {}, {}, nullptr);  // after an AddUndo: ignored
  Client.State += "b";
  Engine.EndUpdate();
  ASSERT_EQ(Engine.UndoRecords().size(), 3u);
  // The middle record, "sel", carries One's step number.
  EXPECT_EQ(Engine.UndoRecords()[1].Step, 1);
  Engine.Undo();
  Engine.Undo();
  EXPECT_EQ(log, (std::vector<std::string>{"prev:sel"}));
  EXPECT_EQ(Client.State, "");
  Engine.Redo();
  EXPECT_EQ(log.back(), "redo-prev:sel");
  EXPECT_EQ(Client.State, "a");
}

TEST_F(UndoEngine, MenuItemsFollowTheQueries) {
  TMenu undo, redo, repeat;
  Engine.MenuItemUndo = &undo;
  Engine.MenuItemRedo = &redo;
  Engine.MenuItemRepeat = &repeat;
  // With nothing recorded, the items are turned off and show the bare captions.
  Engine.RefreshMenuItems();
  EXPECT_FALSE(undo.Enabled);
  EXPECT_EQ(undo.Caption, "&Undo");
  EXPECT_EQ(repeat.Caption, "R&epeat");
  // Closing the step refreshes the items without an explicit call: undo and repeat now show the
  // step's name.
  Client.Append("Paste Glyphs", "p", true);
  EXPECT_TRUE(undo.Enabled);
  EXPECT_EQ(undo.Caption, "&Undo Paste Glyphs");
  EXPECT_EQ(repeat.Caption, "R&epeat Paste Glyphs");
  EXPECT_FALSE(redo.Enabled);
  // After the undo, only redo is on. Repeat goes off with the undone step.
  Engine.Undo();
  EXPECT_EQ(undo.Caption, "&Undo");
  EXPECT_FALSE(undo.Enabled);
  EXPECT_EQ(redo.Caption, "&Redo Paste Glyphs");
  EXPECT_TRUE(redo.Enabled);
  EXPECT_FALSE(repeat.Enabled);
}
