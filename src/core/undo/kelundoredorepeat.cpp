#include "undo/kelundoredorepeat.h"

#include <algorithm>
#include <array>

#include "base/prompter.h"

namespace cvl {

namespace {

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

uint32_t CrcFeed(uint32_t reg, TByteSpan bytes) {
  const auto& table = CrcTable();
  for (uint8_t b : bytes) reg = table[(reg ^ b) & 0xFF] ^ (reg >> 8);
  return reg;
}

// The first StepNameLength code points of a UTF-8 text.
std::string CutName(const std::string& name) {
  size_t chars = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) {
      if (chars == StepNameLength) return name.substr(0, i);
      ++chars;
    }
  }
  return name;
}

// Clears a flag when the scope ends, also when a callback throws.
struct TFlagGuard {
  bool& Flag;
  explicit TFlagGuard(bool& flag) : Flag(flag) { Flag = true; }
  ~TFlagGuard() { Flag = false; }
};

}  // namespace

uint32_t UndoChecksum(TByteSpan buffer1, TByteSpan buffer2, TByteSpan buffer3) {
  uint32_t reg = 0xFFFFFFFFu;
  reg = CrcFeed(reg, buffer1);
  reg = CrcFeed(reg, buffer2);
  reg = CrcFeed(reg, buffer3);
  return reg;
}

TkelUndoRedoRepeat::TkelUndoRedoRepeat(TPrompter* prompter) : FPrompter(prompter) { RefreshMenuItems(); }

TkelUndoRedoRepeat::~TkelUndoRedoRepeat() {
  // Releasing owned buffers cannot fail here; the vectors free everything they hold.
  FUndoRecords.clear();
  FRepeatRecords.clear();
  FPendingRecords.clear();
  FStepNames.clear();
}

void TkelUndoRedoRepeat::SetActive(bool value) {
  if (value == FActive) return;
  FActive = value;
  RefreshMenuItems();
}

void TkelUndoRedoRepeat::SetMaxSize(int64_t value) {
  if (value < 0) value = 0;
  if (value == FMaxSize) return;
  FMaxSize = value;
  ApplyLimits();
  RefreshMenuItems();
}

void TkelUndoRedoRepeat::SetMaxCount(int32_t value) {
  if (value < 0) value = 0;
  if (value == FMaxCount) return;
  FMaxCount = value;
  ApplyLimits();
  RefreshMenuItems();
}

void TkelUndoRedoRepeat::ShowError(const std::string& text) {
  if (!FDebugging) return;
  TPrompter& p = FPrompter ? *FPrompter : DefaultPrompter();
  p.Message(TMsgKind::Error, text, TMsgButtons::OK);
}

TUndoRecord TkelUndoRedoRepeat::MakeRecord(TByteSpan b1, TByteSpan b2, TByteSpan b3, TUndoCallback callback,
                                           int32_t step) {
  TUndoRecord r;
  r.Callback = std::move(callback);
  r.Buffer1.assign(b1.begin(), b1.end());
  r.Buffer2.assign(b2.begin(), b2.end());
  r.Buffer3.assign(b3.begin(), b3.end());
  r.Step = step;
  r.Crc = UndoChecksum(r.Buffer1, r.Buffer2, r.Buffer3);
  FTotalSize += r.Size();
  return r;
}

void TkelUndoRedoRepeat::Release(std::vector<TUndoRecord>& records, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) FTotalSize -= records[i].Size();
  records.erase(records.begin() + static_cast<ptrdiff_t>(from), records.begin() + static_cast<ptrdiff_t>(to));
}

std::string TkelUndoRedoRepeat::NameOf(int32_t step) const {
  if (step < 1 || step > static_cast<int32_t>(FStepNames.size())) return {};
  return FStepNames[static_cast<size_t>(step - 1)];
}

void TkelUndoRedoRepeat::SetStepName(int32_t step, const std::string& name) {
  if (static_cast<int32_t>(FStepNames.size()) < step) FStepNames.resize(static_cast<size_t>(step));
  FNameCount = step;
  FStepNames[static_cast<size_t>(step - 1)] = CutName(name);
}

void TkelUndoRedoRepeat::BeginUpdate(const std::string& stepName) {
  if (!FActive) return;
  // A refused BeginUpdate is still paired with an EndUpdate by its caller: count it, so
  // that EndUpdate does not close the step that is really open (or one that is not).
  if (FUpdating) {
    ShowError(UndoMsgAlreadyUpdating);
    ++FNesting;
    return;
  }
  if (FUndoing || FRedoing || FRepeating) {
    ShowError(UndoMsgOtherMode);
    ++FNesting;
    return;
  }
  RefreshMenuItems();
  ClearRepeat();
  // A new step makes the redoable ones unreachable.
  if (FPosition != FStepCount && !FUndoRecords.empty()) DropStepsAbove(FPosition);

  FUpdateFirstRecord = FUndoRecords.size();
  FPositionBeforeUpdate = FPosition;
  FNameCountBeforeUpdate = FNameCount;
  std::string name = CutName(stepName);
  bool group = FPosition > 0 && FAllowGroupUndo && FGroupReady && NameOf(FPosition) == name;
  if (!group) ++FPosition;
  SetStepName(FPosition, name);
  FStepCount = FPosition;
  FUpdating = true;
  FRecordAddedInUpdate = false;
}

void TkelUndoRedoRepeat::AddUndo(TByteSpan buffer1, TByteSpan buffer2, TByteSpan buffer3, TUndoCallback callback) {
  if (!FActive) return;
  if (FUndoing || FRedoing || FRepeating) {
    // Pending records get their step when they are filed after the playback.
    FPendingRecords.push_back(MakeRecord(buffer1, buffer2, buffer3, std::move(callback),
                                         FUndoing ? FPosition : FPosition + 1));
    RefreshMenuItems();
    return;
  }
  if (!FUpdating) {
    RefreshMenuItems();
    return;
  }
  FRecordAddedInUpdate = true;
  FUndoRecords.push_back(MakeRecord(buffer1, buffer2, buffer3, std::move(callback), FPosition));
  RefreshMenuItems();
}

void TkelUndoRedoRepeat::AddUndoToPrevious(TByteSpan buffer1, TByteSpan buffer2, TByteSpan buffer3,
                                           TUndoCallback callback) {
  if (!FActive || !FUpdating || FRecordAddedInUpdate) return;
  FUndoRecords.push_back(MakeRecord(buffer1, buffer2, buffer3, std::move(callback), FPosition - 1));
}

void TkelUndoRedoRepeat::AddRepeat(TByteSpan buffer1, TByteSpan buffer2, TByteSpan buffer3, TUndoCallback callback) {
  if (!FActive) return;
  if (FUpdating) FRepeatRecords.push_back(MakeRecord(buffer1, buffer2, buffer3, std::move(callback), FPosition));
  RefreshMenuItems();
}

void TkelUndoRedoRepeat::EndUpdate() {
  if (!FActive) return;
  if (FNesting > 0) {
    --FNesting;
    return;
  }
  if (!FUpdating) {
    // No step is open: closing one would cut off the redoable steps for nothing.
    RefreshMenuItems();
    return;
  }
  if (FUndoRecords.empty()) {
    FPosition = 0;
    FStepCount = 0;
    ClearRepeat();
  } else if (FUndoRecords.back().Step > FPosition) {
    FStepCount = FPosition;
    ClearRepeat();
  } else {
    // An update that stored nothing falls back to the previous step.
    FPosition = FStepCount = std::max(FUndoRecords.back().Step, 0);
  }
  FUpdating = false;
  ApplyLimits();
  RefreshMenuItems();
  FGroupReady = true;
}

void TkelUndoRedoRepeat::CancelUpdate() {
  if (!FActive) return;
  if (FNesting > 0) {
    --FNesting;
    return;
  }
  if (!FUpdating) {
    RefreshMenuItems();
    return;
  }
  Release(FUndoRecords, std::min(FUpdateFirstRecord, FUndoRecords.size()), FUndoRecords.size());
  ClearRepeat();
  FPosition = FStepCount = FPositionBeforeUpdate;
  FNameCount = FNameCountBeforeUpdate;
  FUpdating = false;
  RefreshMenuItems();
}

bool TkelUndoRedoRepeat::Undo() {
  if (!FActive) return false;
  bool played = false;
  if (FUpdating) {
    ShowError(UndoMsgCantUndo);
  } else if (CanUndo()) {
    ClearRepeat();
    Release(FPendingRecords, 0, FPendingRecords.size());
    size_t end = FUndoRecords.size();  // one past the run of the step at Position
    while (end > 0 && FUndoRecords[end - 1].Step > FPosition) --end;
    size_t begin = end;
    while (begin > 0 && FUndoRecords[begin - 1].Step == FPosition) --begin;
    {
      TFlagGuard undoing(FUndoing);
      for (size_t i = end; i > begin; --i) {
        TUndoRecord& r = FUndoRecords[i - 1];
        if (UndoChecksum(r.Buffer1, r.Buffer2, r.Buffer3) == r.Crc) {
          if (r.Callback) r.Callback(r.Buffer1, r.Buffer2, r.Buffer3);
          played = true;
        } else {
          ShowError(UndoMsgCorrupted);
        }
      }
    }
    Release(FUndoRecords, begin, end);
    if (FPendingRecords.empty()) {
      // Nothing stored to go back with: the step cannot be redone, nor can the steps after it.
      --FPosition;
      DropStepsAbove(FPosition);
    } else {
      // The inverse records were stored in reverse order of the run: put them in run order.
      for (auto& r : FPendingRecords) r.Step = FPosition;
      std::reverse(FPendingRecords.begin(), FPendingRecords.end());
      FUndoRecords.insert(FUndoRecords.begin() + static_cast<ptrdiff_t>(begin),
                          std::make_move_iterator(FPendingRecords.begin()),
                          std::make_move_iterator(FPendingRecords.end()));
      FPendingRecords.clear();
      --FPosition;
    }
  }
  ApplyLimits();
  RefreshMenuItems();
  FGroupReady = false;
  return played;
}

bool TkelUndoRedoRepeat::Redo() {
  if (!FActive) return false;
  bool played = false;
  if (FUpdating) {
    ShowError(UndoMsgCantRedo);
  } else if (CanRedo()) {
    ClearRepeat();
    Release(FPendingRecords, 0, FPendingRecords.size());
    size_t begin = 0;
    while (begin < FUndoRecords.size() && FUndoRecords[begin].Step <= FPosition) ++begin;
    size_t end = begin;
    while (end < FUndoRecords.size() && FUndoRecords[end].Step <= FPosition + 1) ++end;
    {
      TFlagGuard redoing(FRedoing);
      for (size_t i = begin; i < end; ++i) {
        TUndoRecord& r = FUndoRecords[i];
        if (UndoChecksum(r.Buffer1, r.Buffer2, r.Buffer3) == r.Crc) {
          if (r.Callback) r.Callback(r.Buffer1, r.Buffer2, r.Buffer3);
          played = true;
        } else {
          ShowError(UndoMsgCorrupted);
        }
      }
    }
    Release(FUndoRecords, begin, end);
    ++FPosition;
    if (FPendingRecords.empty()) {
      // Nothing stored to go back with: this step and the ones before it cannot be undone.
      DropStepsUpTo(FPosition);
    } else {
      for (auto& r : FPendingRecords) r.Step = FPosition;
      FUndoRecords.insert(FUndoRecords.begin() + static_cast<ptrdiff_t>(begin),
                          std::make_move_iterator(FPendingRecords.begin()),
                          std::make_move_iterator(FPendingRecords.end()));
      FPendingRecords.clear();
    }
  }
  ApplyLimits();
  RefreshMenuItems();
  FGroupReady = false;
  return played;
}

bool TkelUndoRedoRepeat::Repeat() {
  if (!FActive) return false;
  if (FUpdating) {
    ShowError(UndoMsgCantRepeat);
    ApplyLimits();
    RefreshMenuItems();
    return false;
  }
  if (FRepeatRecords.empty()) {
    ApplyLimits();
    RefreshMenuItems();
    return false;
  }
  std::string name = NameOf(FNameCount);  // the repeated operation's name
  Release(FPendingRecords, 0, FPendingRecords.size());
  {
    TFlagGuard repeating(FRepeating);
    // The callbacks may add repeat records only inside an update, so the list is stable;
    // index it anyway in case a callback misbehaves.
    for (size_t i = 0; i < FRepeatRecords.size(); ++i) {
      TUndoRecord& r = FRepeatRecords[i];
      if (UndoChecksum(r.Buffer1, r.Buffer2, r.Buffer3) == r.Crc) {
        TUndoCallback cb = r.Callback;  // the record may move if the list grows
        TBytes b1 = r.Buffer1, b2 = r.Buffer2, b3 = r.Buffer3;
        if (cb) cb(b1, b2, b3);
      } else {
        ShowError(UndoMsgCorrupted);
      }
    }
  }
  if (!FPendingRecords.empty()) {
    // A new step always follows every known one (the repeat list only exists while
    // nothing is redoable).
    if (FPosition != FStepCount) DropStepsAbove(FPosition);
    int32_t step = FUndoRecords.empty() ? 1 : FUndoRecords.back().Step + 1;
    FPosition = step;
    // The callbacks did the operation again, storing their records as an update does, so
    // they keep that order: Undo then plays them last to first like any other step.
    for (auto& r : FPendingRecords) r.Step = step;
    FUndoRecords.insert(FUndoRecords.end(), std::make_move_iterator(FPendingRecords.begin()),
                        std::make_move_iterator(FPendingRecords.end()));
    FPendingRecords.clear();
    SetStepName(FPosition, name);
    FStepCount = FPosition;
  }
  ApplyLimits();
  RefreshMenuItems();
  return true;
}

bool TkelUndoRedoRepeat::CanUndo() const { return FPosition != 0 && !FUpdating && FActive; }
bool TkelUndoRedoRepeat::CanRedo() const { return FStepCount != FPosition && !FUpdating && FActive; }
bool TkelUndoRedoRepeat::CanRepeat() const { return !FRepeatRecords.empty() && !FUpdating && FActive; }

std::string TkelUndoRedoRepeat::UndoName() const { return CanUndo() ? NameOf(FPosition) : std::string(); }
std::string TkelUndoRedoRepeat::RedoName() const { return CanRedo() ? NameOf(FPosition + 1) : std::string(); }
std::string TkelUndoRedoRepeat::RepeatName() const { return CanRepeat() ? NameOf(FNameCount) : std::string(); }

const std::vector<std::string>& TkelUndoRedoRepeat::UndoList() {
  FList.clear();
  if (CanUndo())
    for (int32_t s = FPosition; s >= 1; --s) FList.push_back(NameOf(s));
  return FList;
}

const std::vector<std::string>& TkelUndoRedoRepeat::RedoList() {
  FList.clear();
  if (CanRedo())
    for (int32_t s = FPosition + 1; s <= FStepCount; ++s) FList.push_back(NameOf(s));
  return FList;
}

void TkelUndoRedoRepeat::ClearRepeat() { Release(FRepeatRecords, 0, FRepeatRecords.size()); }

void TkelUndoRedoRepeat::ApplyLimits() {
  // Every DropOldestStep lowers StepCount or empties the history; stop when one cannot
  // (what is left then is a playback's pending records, which are not history).
  while (FMaxSize != 0 && FTotalSize > FMaxSize) {
    int64_t size = FTotalSize;
    int32_t count = FStepCount;
    DropOldestStep();
    if (size == FTotalSize && count == FStepCount) break;
  }
  while (FMaxCount != 0 && FStepCount > FMaxCount) DropOldestStep();
}

void TkelUndoRedoRepeat::ClearAll() {
  Release(FUndoRecords, 0, FUndoRecords.size());
  ClearRepeat();
  FStepNames.clear();
  FNameCount = FPosition = FStepCount = 0;
  // Pending records only exist while a playback runs; what is left over is counted as well.
  FTotalSize = 0;
  for (const auto& r : FPendingRecords) FTotalSize += r.Size();
}

void TkelUndoRedoRepeat::DropOldestStep() {
  if (FPosition <= 1) {
    ClearAll();
    return;
  }
  // Step 1 goes, with the records of no step (0) before it; the rest move down by one.
  size_t n = 0;
  while (n < FUndoRecords.size() && FUndoRecords[n].Step <= 1) ++n;
  Release(FUndoRecords, 0, n);
  for (auto& r : FUndoRecords) --r.Step;
  --FPosition;
  --FStepCount;
  if (!FStepNames.empty()) FStepNames.erase(FStepNames.begin());
  if (FNameCount > 0) --FNameCount;
}

void TkelUndoRedoRepeat::DropStepsAbove(int32_t step) {
  size_t first = 0;
  while (first < FUndoRecords.size() && FUndoRecords[first].Step <= step) ++first;
  Release(FUndoRecords, first, FUndoRecords.size());
  FStepCount = std::min(FStepCount, step);
}

void TkelUndoRedoRepeat::DropStepsUpTo(int32_t step) {
  step = std::min(step, FStepCount);
  if (step <= 0) return;
  size_t n = 0;
  while (n < FUndoRecords.size() && FUndoRecords[n].Step <= step) ++n;
  Release(FUndoRecords, 0, n);
  for (auto& r : FUndoRecords) r.Step -= step;
  FPosition = std::max(FPosition - step, 0);
  FStepCount -= step;
  size_t names = std::min(FStepNames.size(), static_cast<size_t>(step));
  FStepNames.erase(FStepNames.begin(), FStepNames.begin() + static_cast<ptrdiff_t>(names));
  FNameCount = std::max(FNameCount - step, 0);
}

void TkelUndoRedoRepeat::RefreshMenuItems() {
  if (MenuItemUndo) {
    bool can = CanUndo();
    MenuItemUndo->SetUndoMenuState(can, can ? "&Undo " + UndoName() : "&Undo");
  }
  if (MenuItemRedo) {
    bool can = CanRedo();
    MenuItemRedo->SetUndoMenuState(can, can ? "&Redo " + RedoName() : "&Redo");
  }
  if (MenuItemRepeat) {
    bool can = CanRepeat();
    MenuItemRepeat->SetUndoMenuState(can, can ? "R&epeat " + RepeatName() : "R&epeat");
  }
}

}  // namespace cvl
