#pragma once
// The font's tables by tag: one list of table descriptors says which tags the font
// interprets, how each is read and written, which are required, and in which order they are
// read and written. Loading, writing, the table list's state, table snapshots and undo all
// go through this list, so adding a table class is adding one entry.
//
// Any other tag, and an interpreted tag whose bytes could not be decoded, is held as a raw
// table (TFTunknown) and written back byte for byte.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "font/tables/bytes.h"

namespace cvl {

class TFTfont;
class TFTos_2;
class TFTcmap;
class TFTGasp;
class TFTglyf;
class TFThead;
class TFThhea;
class TFThmtx;
class TFTkern;
class TFTmaxp;
class TFTname;
class TFTpost;

// A table the font does not interpret (or could not decode), kept byte for byte.
struct TFTunknown {
  uint32_t Tag = 0;  // four bytes as in the directory; four spaces marks a removed table
  TBytes Data;       // exactly the directory's length, unpadded
  // Why an interpreted tag is held raw ("" for a tag the font never interprets).
  std::string DecodeError;
};

// The tag each interpreted table class is filed under: the class's own TableTag, or one of
// the tags below. glyf also stands for loca, which is read and written together with it.
template <class T>
struct TTableTag {
  static constexpr const char* Value = T::TableTag;
};
template <> struct TTableTag<TFTos_2> { static constexpr const char* Value = "OS/2"; };
template <> struct TTableTag<TFTcmap> { static constexpr const char* Value = "cmap"; };
template <> struct TTableTag<TFTGasp> { static constexpr const char* Value = "gasp"; };
template <> struct TTableTag<TFTglyf> { static constexpr const char* Value = "glyf"; };
template <> struct TTableTag<TFThead> { static constexpr const char* Value = "head"; };
template <> struct TTableTag<TFThhea> { static constexpr const char* Value = "hhea"; };
template <> struct TTableTag<TFThmtx> { static constexpr const char* Value = "hmtx"; };
template <> struct TTableTag<TFTkern> { static constexpr const char* Value = "kern"; };
template <> struct TTableTag<TFTmaxp> { static constexpr const char* Value = "maxp"; };
template <> struct TTableTag<TFTname> { static constexpr const char* Value = "name"; };
template <> struct TTableTag<TFTpost> { static constexpr const char* Value = "post"; };

template <class T>
inline uint32_t TableTagOf() {
  return StringToTag(TTableTag<T>::Value);
}

// What a table's reader gets: its bytes, the bytes of its second tag (loca for glyf), and
// the font with the tables read before it.
struct TTableSource {
  TByteSpan Bytes;
  TByteSpan SecondBytes;
  const TFTfont& Font;
  // Owns the bytes (the whole file read) when a table wants to keep them instead of a copy;
  // null when the caller keeps the image.
  std::shared_ptr<const void> ImageOwner;
  // Things the reader wants the user to hear about although the table was read (in words).
  std::vector<std::string>& Notices;
};

// The file image while BuildFileImage writes it: tables are appended at its end and listed
// in the directory, which is filled in once every table is written.
class TFileImageWriter {
public:
  struct TEntry {
    uint32_t Tag = 0;
    uint32_t Checksum = 0;
    uint32_t Offset = 0;
    uint32_t Length = 0;
  };

  explicit TFileImageWriter(TBytes& image) : FImage(image) {}
  // The image, for a table that writes itself straight onto its end.
  TBytes& Image() { return FImage; }
  // Lists the bytes put at the end of the image from offset on as the table tag (padding
  // them to four bytes); returns offset.
  size_t List(uint32_t tag, size_t offset);
  // Appends a table's bytes and lists them; returns their offset.
  size_t Append(uint32_t tag, TByteSpan data);
  const std::vector<TFileImageWriter::TEntry>& Entries() const { return FEntries; }
  std::vector<TFileImageWriter::TEntry>& Entries() { return FEntries; }

private:
  TBytes& FImage;
  std::vector<TEntry> FEntries;
};

// One interpreted table class. The functions take and give the class's objects as void
// pointers; TableEntry<T> fills them for a class with the usual members.
struct TTableDescriptor {
  std::string Tag;
  // A second tag read and written together with Tag ("loca" for glyf); "" for none.
  std::string SecondTag;
  // Where the second tag's bytes go in the file: right after the table named here ("" or a
  // table not written: right after Tag's own bytes).
  std::string SecondTagAfter;
  // A font without this table, or whose table could not be decoded, is not opened.
  bool Required = false;
  // Tables whose values this one's reader needs: it is read after them, and not at all
  // (kept raw) when one of them is missing.
  std::vector<std::string> ReadAfter;
  // Tables whose writing sets values this one writes: it is written after them.
  std::vector<std::string> WriteAfter;

  // Reads a table; throws (best ETableDecode) with the reason when the bytes cannot be
  // decoded.
  std::function<std::shared_ptr<void>(const TTableSource&)> Read;
  // How many directory entries Write adds for this table as it is now (0: it is not written,
  // as an empty kern table).
  std::function<int(const TFTfont& font, const void* table)> WrittenTags = [](const TFTfont&, const void*) { return 1; };
  // Appends the table (and its second tag) to the image.
  std::function<void(TFTfont& font, void* table, TFileImageWriter& out)> Write;

  // For snapshots and undo: a copy of a table, a copy assigned over a table in place, the
  // table alone as bytes and back. Bytes is empty for a table that cannot be snapshotted on
  // its own (glyf and hmtx depend on other tables; glyph snapshots keep them).
  std::function<std::shared_ptr<void>(const void* table)> Copy;
  std::function<void(void* table, const void* from)> Assign;
  std::function<TBytes(const void* table)> Bytes;
  std::function<std::shared_ptr<void>(TByteSpan bytes)> FromBytes;
};

// Reads a table class that has Decode(bytes) (throwing with the reason) or Load(bytes)
// (false on malformed bytes), and writes it through Serialize(); an empty serialisation of a
// table that must have content is an error.
template <class T>
void ReadTableBytes(T& table, TByteSpan bytes) {
  if constexpr (requires { table.Decode(bytes); }) {
    table.Decode(bytes);
  } else {
    if (!table.Load(bytes)) throw ETableDecode("its data is malformed");
  }
}

// The descriptor of a self-contained table class T: read from its own bytes alone, written
// through T::Serialize() const, copied with T's copy constructor.
template <class T>
TTableDescriptor TableEntry(bool required = false) {
  TTableDescriptor d;
  d.Tag = TTableTag<T>::Value;
  d.Required = required;
  d.Read = [](const TTableSource& source) -> std::shared_ptr<void> {
    auto table = std::make_shared<T>();
    ReadTableBytes(*table, source.Bytes);
    return table;
  };
  d.Write = [tag = StringToTag(d.Tag)](TFTfont&, void* table, TFileImageWriter& out) {
    TBytes bytes = static_cast<const T*>(table)->Serialize();
    if (bytes.empty()) throw ERangeError("the table could not be written");
    out.Append(tag, bytes);
  };
  d.Copy = [](const void* table) -> std::shared_ptr<void> { return std::make_shared<T>(*static_cast<const T*>(table)); };
  d.Assign = [](void* table, const void* from) { *static_cast<T*>(table) = *static_cast<const T*>(from); };
  d.Bytes = [](const void* table) { return static_cast<const T*>(table)->Serialize(); };
  d.FromBytes = [](TByteSpan bytes) -> std::shared_ptr<void> {
    auto table = std::make_shared<T>();
    ReadTableBytes(*table, bytes);
    return table;
  };
  return d;
}

// The interpreted tables, in the order they are listed (their own order for reading and
// writing, moved only as ReadAfter and WriteAfter ask).
const std::vector<TTableDescriptor>& TableRegistry();
// The registry in the order tables are read, and in the order they are written.
std::vector<const TTableDescriptor*> TablesInReadOrder();
std::vector<const TTableDescriptor*> TablesInWriteOrder();
// The descriptor whose Tag or SecondTag is tag; nullptr for a tag the font keeps raw.
const TTableDescriptor* FindTableDescriptor(uint32_t tag);
// Every interpreted tag (glyf and loca both), in registry order.
std::vector<std::string> InterpretedTags();

// Adds a table class to the registry (for a table class outside the font's own set: a
// plug-in, a test); an entry with the same tag is replaced. Fonts loaded afterwards
// interpret it.
void RegisterTable(TTableDescriptor descriptor);
// Removes the entry with this tag again (no effect on fonts already loaded).
void UnregisterTable(const std::string& tag);

}  // namespace cvl
