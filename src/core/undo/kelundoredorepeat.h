#pragma once
// The undo, redo and repeat engine. It knows nothing about fonts: a client stores opaque
// byte buffers with a callback of its own, and the engine hands the buffers back to that
// callback when the step is undone, redone or repeated. While a callback restores state it
// stores the inverse snapshot with AddUndo, which is how an undone step becomes redoable.
//
// Calling protocol of a client operation:
//   BeginUpdate("Delete Glyphs");
//   [AddUndoToPrevious(...)]           optional, before the first AddUndo of the update
//   AddUndo(...) ...                   snapshots taken before the change is made
//   [AddRepeat(...)]                   parameters and a callback that does it again
//   EndUpdate();                       always, also when the operation fails (TUndoUpdate)
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "font/tables/bytes.h"

namespace cvl {

class TPrompter;

// The client's restore routine. It receives the three buffers of the record it stored
// (their lengths are given too; a client lays its buffers out so that the first tells how
// to read the others). During Undo and Redo it must first store the current state with
// AddUndo and then restore from the buffers; during Repeat it performs the operation again.
using TUndoCallback = std::function<void(TByteSpan buffer1, TByteSpan buffer2, TByteSpan buffer3)>;

// One stored snapshot.
struct TUndoRecord {
  TUndoCallback Callback;
  TBytes Buffer1, Buffer2, Buffer3;  // private copies of the client's data
  int32_t Step = 0;                  // the step the record belongs to (0: no step)
  uint32_t Crc = 0;                  // UndoChecksum of the three buffers when stored

  int32_t Size1() const { return static_cast<int32_t>(Buffer1.size()); }
  int32_t Size2() const { return static_cast<int32_t>(Buffer2.size()); }
  int32_t Size3() const { return static_cast<int32_t>(Buffer3.size()); }
  // What the record counts in TotalSize: its three buffers plus 16.
  int64_t Size() const { return int64_t(Buffer1.size()) + int64_t(Buffer2.size()) + int64_t(Buffer3.size()) + 16; }
};

// A menu command the engine keeps enabled and captioned ("&Undo Move contours"). The
// editor implements it over its own menu entries; the core knows no menus.
class TUndoMenuItem {
public:
  virtual ~TUndoMenuItem() = default;
  virtual void SetUndoMenuState(bool enabled, const std::string& caption) = 0;
};

// The running CRC-32 register (reflected polynomial 0xEDB88320, preset 0xFFFFFFFF) fed with
// the three buffers in order, without the final inversion: "abc" gives 0xCADBBE3D and
// three empty buffers 0xFFFFFFFF.
uint32_t UndoChecksum(TByteSpan buffer1, TByteSpan buffer2, TByteSpan buffer3);

// Longest stored step name, in characters (UTF-8 code points).
constexpr int StepNameLength = 25;

// The engine's own messages (shown through the prompter while Debugging is on).
inline constexpr const char* UndoMsgAlreadyUpdating = "Already updating the undo option!";
inline constexpr const char* UndoMsgOtherMode = "Already in some other undo mode!";
inline constexpr const char* UndoMsgCantUndo = "Can't Undo, in updating mode!";
inline constexpr const char* UndoMsgCantRedo = "Can't Redo, in updating mode!";
inline constexpr const char* UndoMsgCantRepeat = "Can't Repeat, in updating mode!";
inline constexpr const char* UndoMsgCorrupted = "CRC32 check: corrupted data encountered!";
inline constexpr const char* UndoMsgFreeFailed = "Unable to free all memory in Undo object!";

class TkelUndoRedoRepeat {
public:
  // prompter: where errors go while Debugging is on; nullptr means DefaultPrompter().
  explicit TkelUndoRedoRepeat(TPrompter* prompter = nullptr);
  ~TkelUndoRedoRepeat();
  TkelUndoRedoRepeat(const TkelUndoRedoRepeat&) = delete;
  TkelUndoRedoRepeat& operator=(const TkelUndoRedoRepeat&) = delete;

  // --- properties
  bool Active() const { return FActive; }
  void SetActive(bool value);                 // a new value refreshes the menu items
  bool Debugging() const { return FDebugging; }
  void SetDebugging(bool value) { FDebugging = value; }
  // Limit of TotalSize in bytes (0 = none; negative stored as 0). The settings hold
  // kilobytes: callers pass kilobytes * 1024. A new value runs ApplyLimits.
  int64_t MaxSize() const { return FMaxSize; }
  void SetMaxSize(int64_t value);
  // Limit of StepCount (0 = none; negative stored as 0). A new value runs ApplyLimits.
  int32_t MaxCount() const { return FMaxCount; }
  void SetMaxCount(int32_t value);
  // Merge a new step into the previous one when both carry the same name.
  bool AllowGroupUndo() const { return FAllowGroupUndo; }
  void SetAllowGroupUndo(bool value) { FAllowGroupUndo = value; }
  TUndoMenuItem* MenuItemUndo = nullptr;
  TUndoMenuItem* MenuItemRedo = nullptr;
  TUndoMenuItem* MenuItemRepeat = nullptr;
  TPrompter* Prompter() const { return FPrompter; }
  void SetPrompter(TPrompter* prompter) { FPrompter = prompter; }

  // --- operations
  void BeginUpdate(const std::string& stepName);
  void AddUndo(TByteSpan buffer1, TByteSpan buffer2, TByteSpan buffer3, TUndoCallback callback);
  void AddUndoToPrevious(TByteSpan buffer1, TByteSpan buffer2, TByteSpan buffer3, TUndoCallback callback);
  void AddRepeat(TByteSpan buffer1, TByteSpan buffer2, TByteSpan buffer3, TUndoCallback callback);
  // Closes the open step. A BeginUpdate refused while a step was open (or while a playback
  // ran) is matched by its own EndUpdate, which then closes nothing; so nested
  // BeginUpdate/EndUpdate pairs (after their message) all file into the outer step.
  // EndUpdate without any open step does nothing.
  void EndUpdate();
  // Closes the open step as if it had never been opened, for an operation refused part way:
  // the records filed in it are dropped without being played back (the caller has put back
  // whatever it changed), the step count and names are as before, and the repeat list is
  // empty. Nested refused BeginUpdate calls are matched as EndUpdate matches them.
  void CancelUpdate();
  bool Undo();    // true when at least one record was played back
  bool Redo();    // true when at least one record was played back
  bool Repeat();  // true when the repeat list was played back

  bool CanUndo() const;
  bool CanRedo() const;
  bool CanRepeat() const;
  std::string UndoName() const;    // name of the step Undo would revert, "" when none
  std::string RedoName() const;    // name of the step Redo would do again, "" when none
  std::string RepeatName() const;  // name of the most recently opened step if CanRepeat
  // Names of the undoable steps, newest first; of the redoable steps, next first. The
  // returned list is the engine's own and is replaced by the next call of either.
  const std::vector<std::string>& UndoList();
  const std::vector<std::string>& RedoList();
  void ClearRepeat();

  // Drops the oldest steps until TotalSize and StepCount are within the limits.
  void ApplyLimits();
  // Enables and captions the attached menu items from CanUndo/UndoName and the like.
  void RefreshMenuItems();

  // --- state, for the windows and for inspection
  int32_t Position() const { return FPosition; }     // last done step, 0 = nothing to undo
  int32_t StepCount() const { return FStepCount; }   // done and redoable steps
  int32_t NameCount() const { return FNameCount; }   // the most recently opened step
  int64_t TotalSize() const { return FTotalSize; }   // bytes of all records, 16 extra each
  bool Updating() const { return FUpdating; }
  bool Undoing() const { return FUndoing; }
  bool Redoing() const { return FRedoing; }
  bool Repeating() const { return FRepeating; }
  bool RecordAddedInUpdate() const { return FRecordAddedInUpdate; }
  bool GroupReady() const { return FGroupReady; }
  // StepNames()[n - 1] is the name of step n; the first NameCount entries are valid.
  const std::vector<std::string>& StepNames() const { return FStepNames; }
  const std::vector<TUndoRecord>& UndoRecords() const { return FUndoRecords; }
  const std::vector<TUndoRecord>& RepeatRecords() const { return FRepeatRecords; }
  const std::vector<TUndoRecord>& PendingRecords() const { return FPendingRecords; }
  // Write access to a stored record's buffers, for checking the corruption guard.
  TUndoRecord& UndoRecordForTesting(size_t index) { return FUndoRecords.at(index); }

private:
  TUndoRecord MakeRecord(TByteSpan b1, TByteSpan b2, TByteSpan b3, TUndoCallback callback, int32_t step);
  void Release(std::vector<TUndoRecord>& records, size_t from, size_t to);
  void DropOldestStep();
  void ClearAll();
  void DropStepsAbove(int32_t step);
  void DropStepsUpTo(int32_t step);
  void ShowError(const std::string& text);
  std::string NameOf(int32_t step) const;
  void SetStepName(int32_t step, const std::string& name);

  TPrompter* FPrompter;
  bool FActive = true;
  bool FDebugging = true;
  int64_t FMaxSize = 0;
  int32_t FMaxCount = 0;
  bool FAllowGroupUndo = true;

  std::vector<TUndoRecord> FUndoRecords;
  std::vector<TUndoRecord> FRepeatRecords;
  std::vector<TUndoRecord> FPendingRecords;
  std::vector<std::string> FStepNames;
  int32_t FNameCount = 0;
  int32_t FPosition = 0;
  int32_t FStepCount = 0;
  int64_t FTotalSize = 0;
  bool FUpdating = false;
  bool FUndoing = false;
  bool FRedoing = false;
  bool FRepeating = false;
  bool FRecordAddedInUpdate = false;
  int32_t FNesting = 0;
  // Where the open step began, for CancelUpdate.
  size_t FUpdateFirstRecord = 0;
  int32_t FPositionBeforeUpdate = 0;
  int32_t FNameCountBeforeUpdate = 0;  // refused BeginUpdate calls still waiting for their EndUpdate
  bool FGroupReady = false;
  std::vector<std::string> FList;
};

// Opens a step and closes it when the scope ends, also when the operation throws.
class TUndoUpdate {
public:
  TUndoUpdate(TkelUndoRedoRepeat& engine, const std::string& stepName) : FEngine(engine) {
    FEngine.BeginUpdate(stepName);
  }
  ~TUndoUpdate() { FEngine.EndUpdate(); }
  TUndoUpdate(const TUndoUpdate&) = delete;
  TUndoUpdate& operator=(const TUndoUpdate&) = delete;

private:
  TkelUndoRedoRepeat& FEngine;
};

}  // namespace cvl
