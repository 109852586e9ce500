#include "font/tablesnapshot.h"

#include "base/errors.h"
#include "base/numeric.h"
#include "undo/kelundoredorepeat.h"

namespace cvl {

namespace {

// A table the font never interprets (GPOS, GSUB ...) is held as its bytes: a descriptor
// without a reader stands for it in snapshots.
std::shared_ptr<const TTableDescriptor> RawKind(uint32_t tag) {
  auto d = std::make_shared<TTableDescriptor>();
  d->Tag = TagToString(tag);
  d->Copy = [](const void* t) { return std::shared_ptr<void>(std::make_shared<TBytes>(*static_cast<const TBytes*>(t))); };
  d->Assign = [](void* t, const void* from) { *static_cast<TBytes*>(t) = *static_cast<const TBytes*>(from); };
  d->Bytes = [](const void* t) { return *static_cast<const TBytes*>(t); };
  d->FromBytes = [](TByteSpan b) { return std::shared_ptr<void>(std::make_shared<TBytes>(b.begin(), b.end())); };
  return d;
}

bool IsRaw(const TTableDescriptor& kind) { return !kind.Read; }

}  // namespace

std::shared_ptr<const TTableDescriptor> TTableSnapshot::KindOfTag(uint32_t tag) {
  const TTableDescriptor* d = FindTableDescriptor(tag);
  if (!d && tag != RemovedTableTag) return RawKind(tag);
  if (!d || !d->Bytes || StringToTag(d->Tag) != tag)
    throw ERangeError("undo: a table snapshot names a table it cannot hold (" + TagToString(tag) + ")");
  return std::make_shared<const TTableDescriptor>(*d);
}

TTableSnapshot TTableSnapshot::OfTags(const TFTfont& font, const std::vector<std::string>& tags) {
  TTableSnapshot s;
  for (const std::string& tag : tags) s.Add(KindOfTag(StringToTag(tag)), font);
  return s;
}

void TTableSnapshot::Add(std::shared_ptr<const TTableDescriptor> kind, const TFTfont& font) {
  TEntry e;
  if (IsRaw(*kind)) {
    const TFTunknown* raw = font.RawTable(kind->Tag);
    e.Table = raw ? std::make_shared<TBytes>(raw->Data) : nullptr;
    e.Kind = std::move(kind);
    FEntries.push_back(std::move(e));
    return;
  }
  const void* table = font.TableObject(StringToTag(kind->Tag));
  e.Table = table ? kind->Copy(table) : nullptr;
  e.Kind = std::move(kind);
  FEntries.push_back(std::move(e));
}

TTableSnapshot TTableSnapshot::Current(const TFTfont& font) const {
  TTableSnapshot s;
  for (const TEntry& e : FEntries) s.Add(e.Kind, font);
  return s;
}

bool TTableSnapshot::Matches(const TFTfont& font) const {
  TTableSnapshot now = Current(font);
  for (size_t i = 0; i < FEntries.size(); ++i) {
    const auto& was = FEntries[i].Table;
    const auto& is = now.FEntries[i].Table;
    if (!was != !is) return false;
    if (was && FEntries[i].Kind->Bytes(was.get()) != FEntries[i].Kind->Bytes(is.get())) return false;
  }
  return true;
}

// A table that is there is assigned in place, so pointers to it stay valid; one that was
// not there is added or removed, and the table count follows.
void TTableSnapshot::Restore(TFTfont& font) const {
  for (const TEntry& e : FEntries) {
    const uint32_t tag = StringToTag(e.Kind->Tag);
    if (IsRaw(*e.Kind)) {
      TFTunknown* raw = font.RawTable(e.Kind->Tag);
      const TBytes* was = static_cast<const TBytes*>(e.Table.get());
      if (was && raw) {
        raw->Data = *was;
      } else if (was) {
        font.Unknowns.push_back({tag, *was, ""});
        font.CountAddedTable();
      } else if (raw) {
        font.RemoveTable(e.Kind->Tag);
      }
      continue;
    }
    void* now = font.TableObject(tag);
    if (e.Table) {
      if (now) {
        e.Kind->Assign(now, e.Table.get());
      } else {
        font.SetTableObject(tag, e.Kind->Copy(e.Table.get()));
        font.CountAddedTable();
      }
    } else if (now) {
      font.SetTableObject(tag, nullptr);
      font.RemoveTable(e.Kind->Tag);
    }
  }
}

std::vector<std::string> TTableSnapshot::Tags() const {
  std::vector<std::string> tags;
  for (const TEntry& e : FEntries) tags.push_back(e.Kind->Tag);
  return tags;
}

// Layout: count; then per table its tag, a presence byte and (when present) the length and
// the bytes as the table would be written.
TBytes TTableSnapshot::Encode() const {
  TByteWriter w;
  w.U32(Checked<uint32_t>(FEntries.size()));
  for (const TEntry& e : FEntries) {
    w.U32(StringToTag(e.Kind->Tag));
    w.U8(e.Table ? 1 : 0);
    if (e.Table) {
      TBytes bytes = e.Kind->Bytes(e.Table.get());
      w.U32(Checked<uint32_t>(bytes.size()));
      w.Bytes(bytes);
    }
  }
  return w.Take();
}

TTableSnapshot TTableSnapshot::Decode(TByteSpan bytes) {
  TByteReader r(bytes);
  TTableSnapshot s;
  uint32_t count = r.U32();
  for (uint32_t i = 0; i < count; ++i) {
    TEntry e;
    e.Kind = KindOfTag(r.U32());
    if (r.U8()) {
      try {
        e.Table = e.Kind->FromBytes(r.Bytes(r.U32()));
      } catch (const ERangeError&) {
        throw ERangeError("undo: the stored " + e.Kind->Tag + " table could not be read");
      }
    }
    s.FEntries.push_back(std::move(e));
  }
  return s;
}

namespace {

// Undo and redo of a table step: store the tables as they are now, then put back the
// stored ones.
TUndoCallback TableStepCallback(TFTfont* font) {
  return [font](TByteSpan b1, TByteSpan, TByteSpan) {
    TTableSnapshot stored = TTableSnapshot::Decode(b1);
    font->UndoEngine->AddUndo(stored.Current(*font).Encode(), {}, {}, TableStepCallback(font));
    stored.Restore(*font);
  };
}

}  // namespace

bool RecordTableStep(TFTfont& font, const TTableSnapshot& before, const std::string& stepName) {
  if (before.Matches(font)) return false;
  TUndoUpdate step(*font.UndoEngine, stepName);
  font.UndoEngine->AddUndo(before.Encode(), {}, {}, TableStepCallback(&font));
  return true;
}

}  // namespace cvl
