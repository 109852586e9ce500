#include "font/tablesnapshot.h"

#include "base/errors.h"
#include "base/numeric.h"
#include "font/tables/cmap.h"
#include "font/tables/gasp.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/kern.h"
#include "font/tables/maxp.h"
#include "font/tables/name.h"
#include "font/tables/os_2.h"
#include "font/tables/post.h"
#include "undo/kelundoredorepeat.h"

namespace cvl {

namespace {

template <class T>
bool LoadTable(T& table, TByteSpan bytes) {
  return table.Load(bytes);
}
template <>
bool LoadTable<TFTpost>(TFTpost& table, TByteSpan bytes) {
  return table.Load(bytes, nullptr);
}

}  // namespace

template <class T>
TTableSnapshot::TKind TTableSnapshot::MakeKind() {
  TKind k;
  k.Tag = TableTagOf<T>();
  k.Copy = [](const TFTfont& font) -> std::shared_ptr<const void> {
    const T* t = font.Table<T>();
    return t ? std::make_shared<const T>(*t) : nullptr;
  };
  k.Put = [](TFTfont& font, const std::shared_ptr<const void>& copy) {
    T* now = font.Table<T>();
    if (copy) {
      if (now) {
        *now = *static_cast<const T*>(copy.get());
      } else {
        font.SetTable(std::make_unique<T>(*static_cast<const T*>(copy.get())));
        font.CountAddedTable();
      }
    } else if (now) {
      font.SetTable(std::unique_ptr<T>());
      font.RemoveTable(TTableTag<T>::Value);
    }
  };
  k.Bytes = [](const void* table) { return static_cast<const T*>(table)->Serialize(); };
  k.Load = [](TByteSpan bytes) -> std::shared_ptr<const void> {
    auto t = std::make_shared<T>();
    if (!LoadTable(*t, bytes))
      throw ERangeError(std::string("undo: the stored ") + TTableTag<T>::Value + " table could not be read");
    return t;
  };
  return k;
}

template TTableSnapshot::TKind TTableSnapshot::MakeKind<TFTcmap>();
template TTableSnapshot::TKind TTableSnapshot::MakeKind<TFTGasp>();
template TTableSnapshot::TKind TTableSnapshot::MakeKind<TFThead>();
template TTableSnapshot::TKind TTableSnapshot::MakeKind<TFThhea>();
template TTableSnapshot::TKind TTableSnapshot::MakeKind<TFTkern>();
template TTableSnapshot::TKind TTableSnapshot::MakeKind<TFTmaxp>();
template TTableSnapshot::TKind TTableSnapshot::MakeKind<TFTname>();
template TTableSnapshot::TKind TTableSnapshot::MakeKind<TFTos_2>();
template TTableSnapshot::TKind TTableSnapshot::MakeKind<TFTpost>();

TTableSnapshot::TKind TTableSnapshot::KindOfTag(uint32_t tag) {
  for (TKind k : {MakeKind<TFTcmap>(), MakeKind<TFTGasp>(), MakeKind<TFThead>(), MakeKind<TFThhea>(),
                  MakeKind<TFTkern>(), MakeKind<TFTmaxp>(), MakeKind<TFTname>(), MakeKind<TFTos_2>(),
                  MakeKind<TFTpost>()})
    if (k.Tag == tag) return k;
  throw ERangeError("undo: a stored table snapshot names a table it cannot hold");
}

void TTableSnapshot::Add(TKind kind, const TFTfont& font) {
  TEntry e;
  e.Table = kind.Copy(font);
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
    if (was && FEntries[i].Kind.Bytes(was.get()) != FEntries[i].Kind.Bytes(is.get())) return false;
  }
  return true;
}

void TTableSnapshot::Restore(TFTfont& font) const {
  for (const TEntry& e : FEntries) e.Kind.Put(font, e.Table);
}

std::vector<std::string> TTableSnapshot::Tags() const {
  std::vector<std::string> tags;
  for (const TEntry& e : FEntries) tags.push_back(TagToString(e.Kind.Tag));
  return tags;
}

// Layout: count; then per table its tag, a presence byte and (when present) the length and
// the bytes as the table would be written.
TBytes TTableSnapshot::Encode() const {
  TByteWriter w;
  w.U32(Checked<uint32_t>(FEntries.size()));
  for (const TEntry& e : FEntries) {
    w.U32(e.Kind.Tag);
    w.U8(e.Table ? 1 : 0);
    if (e.Table) {
      TBytes bytes = e.Kind.Bytes(e.Table.get());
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
    if (r.U8()) e.Table = e.Kind.Load(r.Bytes(r.U32()));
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
