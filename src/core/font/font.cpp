#include "font/font.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/numeric.h"
#include "base/shellrules.h"
#include "font/tables/cmap.h"
#include "font/tables/gasp.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/hmtx.h"
#include "font/tables/kern.h"
#include "font/tables/maxp.h"
#include "font/tables/name.h"
#include "font/tables/os_2.h"
#include "font/tables/post.h"
#include "font/tables/tableorder.h"
#include "undo/kelundoredorepeat.h"
#include "variations/gvartable.h"

namespace fs = std::filesystem;

namespace cvl {

namespace {

struct TTagDescription {
  const char* Tag;
  const char* Description;
};

const TTagDescription TheTableDescriptions[] = {
    {"cmap", "character to glyph mapping"},
    {"glyf", "glyph data"},
    {"head", "font header"},
    {"hhea", "horizontal header"},
    {"hmtx", "horizontal metrics"},
    {"loca", "index to location"},
    {"maxp", "maximum profile"},
    {"name", "naming table"},
    {"post", "PostScript information"},
    {"OS/2", "OS/2 and Windows specific metrics"},
    {"cvt ", "Control Value Table"},
    {"EBDT", "Embedded bitmap data"},
    {"EBLC", "Embedded bitmap location data"},
    {"EBSC", "Embedded bitmap scaling data"},
    {"fpgm", "font program"},
    {"gasp", "grid-fitting and scan conversion procedure (grayscale)"},
    {"hdmx", "horizontal device metrics"},
    {"kern", "kerning"},
    {"LTSH", "Linear threshold table"},
    {"prep", "CVT Program"},
    {"PCLT", "PCL5"},
    {"VDMX", "Vertical Device Metrics Table"},
    {"vhea", "Vertical Metrics header"},
    {"vmtx", "Vertical Metrics"},
};

const char* const CorruptedFileText = "Corrupted TrueType Font File: \n\r";
const char* const OldFormatText =
    "The Corvalin does not support this old TrueType font format.\n\r"
    "But you are allowed to perform certain operations.";
const char* const CouldNotSaveText = "Could not save file: ";

// Asks for huge pages for the whole 2 MB blocks of a large buffer that is about to be filled
// from start to end: one page fault every 2 MB instead of every 4 KB. Only advice; nothing
// depends on it being taken.
void AdviseHugePages(const void* data, size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t Huge = uintptr_t(2) << 20;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + Huge - 1) & ~(Huge - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size) & ~(Huge - 1);
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

// A whole file read into memory.
struct TFileBytes {
  std::shared_ptr<uint8_t[]> Data;  // shared with the glyph list, which reads glyphs from it later
  size_t Size = 0;
  TByteSpan Span() const { return TByteSpan(Data.get(), Size); }
};

// Reads a whole file into one buffer (not zeroed first: the read fills it). Returns 0 or the
// system's error code.
int ReadWholeFile(const std::string& path, TFileBytes& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno ? errno : EINVAL;
    ::close(fd);
    return err;
  }
  // A font file is limited to 2 GB by the 32-bit file size the font keeps.
  if (st.st_size > INT32_MAX) {
    ::close(fd);
    return EFBIG;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  out.Data = std::make_shared_for_overwrite<uint8_t[]>(std::max<size_t>(size, 1));
  AdviseHugePages(out.Data.get(), size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, out.Data.get() + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;  // the file shrank while reading
    done += static_cast<size_t>(n);
  }
  out.Size = done;
  ::close(fd);
  return 0;
}

// Writes all bytes to fd. Returns 0 or the system's error code.
int WriteAll(int fd, const TBytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Writes the image to a new file in the target's folder and renames it over the target,
// so the old file stays whole until the new one is complete. Returns 0 or the system's
// error code.
int WriteFileReplacing(const std::string& path, const TBytes& image) {
  std::error_code ec;
  fs::path target(path);
  // Saving through a symbolic link replaces the file it points to, not the link.
  if (fs::is_symlink(target, ec)) {
    fs::path resolved = fs::canonical(target, ec);
    if (!ec) target = resolved;
  }
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";

  struct stat old {};
  bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) return EISDIR;

  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = (folder / ("." + target.filename().string() + ".~sv" + std::to_string(::getpid()) + "_" +
                      std::to_string(counter++)))
               .string();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;

  int err = WriteAll(fd, image);
  if (!err && existed) (void)::fchmod(fd, old.st_mode & 07777);
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err) ::unlink(temp.c_str());
  return err;
}

bool IsInsideFolder(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  fs::path f = fs::weakly_canonical(file, ec);
  if (ec) return false;
  fs::path d = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  auto [fi, di] = std::mismatch(f.begin(), f.end(), d.begin(), d.end());
  return di == d.end();
}

// Copies the file at path to the same name with the extension ".~tf"; failures are ignored.
// A file inside one of the fonts folders is backed up in the backup folder instead.
void MakeBackup(const std::string& path, const TSaveOptions& options) {
  std::error_code ec;
  fs::path source(path);
  if (!fs::is_regular_file(source, ec)) return;
  fs::path backup = source;
  backup.replace_extension(".~tf");
  const bool inFontsFolder = std::any_of(options.FontFolders.begin(), options.FontFolders.end(),
                                         [&](const std::string& f) { return !f.empty() && IsInsideFolder(backup, f); });
  if (inFontsFolder) {
    if (options.BackupFolder.empty()) return;
    fs::path folder = options.BackupFolder;
    fs::create_directories(folder, ec);
    backup = folder / backup.filename();
  }
  fs::copy_file(source, backup, fs::copy_options::overwrite_existing, ec);
}

}  // namespace

std::string TableDescription(const std::string& tag) {
  for (auto& d : TheTableDescriptions)
    if (tag == d.Tag) return d.Description;
  return "";
}

bool IsInterpretedTag(const std::string& tag) { return FindTableDescriptor(StringToTag(tag)) != nullptr; }

TSfntSearchFields SfntSearchFields(uint16_t numTables) {
  TSfntSearchFields f;
  uint16_t power = 1, log = 0;
  while (numTables > 0 && uint32_t(power) * 2 <= numTables) {
    power = uint16_t(power * 2);
    ++log;
  }
  if (numTables == 0) power = 0;
  f.SearchRange = uint16_t(16 * power);
  f.EntrySelector = log;
  f.RangeShift = uint16_t(16 * numTables - f.SearchRange);
  return f;
}

// ---- Life ------------------------------------------------------------------------------

TFTfont::TFTfont() {
  UndoEngine = std::make_unique<TkelUndoRedoRepeat>();
  UndoEngine->SetAllowGroupUndo(false);
}

TFTfont::~TFTfont() = default;


void TFTfont::Reset() {
  SfntVersion = 0x00010000;
  NumTables = 0;
  LoadedTableCount = 0;
  Unknowns.clear();
  TableTags.clear();
  TableDescriptions.clear();
  TableLengths.clear();
  TableStates.clear();
  FDirectory.clear();
  FTables.clear();
  FLoading = TLoadResult();
  DamagedGlyphs.clear();
}

// ---- Tables by tag -----------------------------------------------------------------------

void TFTfont::SetTableObject(uint32_t tag, std::shared_ptr<void> object) {
  if (!object) {
    FTables.erase(tag);
    return;
  }
  // The object takes the place of bytes that were kept only because they could not be read.
  for (auto it = Unknowns.begin(); it != Unknowns.end(); ++it) {
    if (it->Tag == tag && !it->DecodeError.empty()) {
      Unknowns.erase(it);
      break;
    }
  }
  FTables[tag] = std::move(object);
}

std::unique_ptr<TFTfont> TFTfont::DraftSharingTablesExcept(const std::vector<std::string>& ownTags) const {
  auto draft = std::make_unique<TFTfont>();
  draft->SfntVersion = SfntVersion;
  draft->NumTables = NumTables;
  draft->FileSize = FileSize;
  draft->LoadedTableCount = LoadedTableCount;
  draft->Unknowns = Unknowns;
  draft->Untitled = Untitled;
  draft->TableTags = TableTags;
  draft->TableDescriptions = TableDescriptions;
  draft->TableLengths = TableLengths;
  draft->TableStates = TableStates;
  draft->DamagedGlyphs = DamagedGlyphs;
  draft->Prompter = Prompter;
  draft->FTables = FTables;
  for (const std::string& tag : ownTags) draft->FTables.erase(StringToTag(tag));
  return draft;
}

std::unique_ptr<TFTfont> TFTfont::DraftWithCopiesOf(const std::vector<std::string>& ownTags) const {
  std::unique_ptr<TFTfont> draft = DraftSharingTablesExcept(ownTags);
  for (const std::string& tag : ownTags) {
    const uint32_t t = StringToTag(tag);
    const void* table = TableObject(t);
    if (!table) continue;
    const TTableDescriptor* kind = FindTableDescriptor(t);
    if (!kind || !kind->Copy) throw ERangeError("a draft cannot hold a copy of the " + tag + " table");
    // Filed directly: SetTableObject would count the copy as a table added to the font.
    draft->FTables[t] = kind->Copy(table);
  }
  return draft;
}

bool TFTfont::Has(const std::string& tag) const {
  return FTables.count(StringToTag(tag)) != 0 || RawTable(tag) != nullptr;
}

TFTunknown* TFTfont::RawTable(const std::string& tag) {
  return const_cast<TFTunknown*>(static_cast<const TFTfont*>(this)->RawTable(tag));
}

const TFTunknown* TFTfont::RawTable(const std::string& tag) const {
  uint32_t t = StringToTag(tag);
  if (t == RemovedTableTag) return nullptr;
  for (const TFTunknown& u : Unknowns)
    if (u.Tag == t) return &u;
  return nullptr;
}

std::vector<std::string> LoadWarningTexts(const TLoadResult& result) {
  std::vector<std::string> texts;
  for (const TLoadWarning& w : result.Warnings) texts.push_back(w.Table + ": " + w.Reason);
  return texts;
}

const char* TableStateText(TTableState state) {
  switch (state) {
    case TTableState::Interpreted: return "True";
    case TTableState::Raw: return "False";
    case TTableState::Removed: return "Del";
  }
  return "";
}

// ---- Directory -------------------------------------------------------------------------

int TFTfont::FindTable(const std::string& tag) const {
  uint32_t t = StringToTag(tag);
  for (size_t i = 0; i < FDirectory.size(); ++i)
    if (FDirectory[i].Tag == t) return static_cast<int>(i + 1);
  return 0;
}

void TFTfont::RemoveTable(const std::string& tag) {
  uint32_t t = StringToTag(tag);
  for (auto& u : Unknowns) {
    if (u.Tag == t) {
      u.Tag = RemovedTableTag;
      break;
    }
  }
  if (NumTables > 0) --NumTables;
}

void TFTfont::CountAddedTable() { NumTables = Checked<uint16_t>(NumTables + 1); }

uint16_t TFTfont::GlyphCount() const { return Table<TFTmaxp>() ? Table<TFTmaxp>()->numGlyphs : 0; }

// The header and every directory entry must lie inside the image.
bool TFTfont::ReadDirectory(TByteSpan image) {
  FDirectory.clear();
  if (image.size() < 12) return false;
  SfntVersion = GetU32(image, 0);
  uint16_t count = GetU16(image, 4);
  if (image.size() < 12 + 16 * size_t(count)) return false;
  FDirectory.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    size_t at = 12 + 16 * i;
    TDirectoryEntry e;
    e.Tag = GetU32(image, at);
    e.Offset = GetU32(image, at + 8);
    e.Length = GetU32(image, at + 12);
    if (e.Offset > image.size() || uint64_t(e.Offset) + e.Length > image.size()) return false;
    FDirectory.push_back(e);
  }
  return true;
}

TByteSpan TFTfont::EntryBytes(TByteSpan image, int position) const {
  const TDirectoryEntry& e = FDirectory.at(size_t(position - 1));
  return image.subspan(e.Offset, e.Length);
}

// ---- Loading ---------------------------------------------------------------------------

namespace {

// The reason a table's decoding failed, from what its loader threw.
std::string FailureReason(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return "it needs more memory than is available";
  } catch (const std::exception& e) {
    return e.what();
  }
  return "its data is malformed";
}

const char* const LoadWarningsIntro = "Parts of this font could not be read:";

}  // namespace

// A reason that already begins with the table's tag ("kern: ...") loses that prefix where
// the tag is named anyway.
std::string WithoutTablePrefix(const std::string& tag, const std::string& text) {
  std::string trimmed = tag;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  for (const std::string& prefix : {tag + ": ", trimmed + ": "})
    if (!trimmed.empty() && text.rfind(prefix, 0) == 0) return text.substr(prefix.size());
  return text;
}

namespace {

}  // namespace

// Reads one interpreted table (and its second tag) through its descriptor; a table whose
// bytes cannot be decoded stays raw and its reason becomes a load warning.
void TFTfont::ReadTable(const TTableDescriptor& table, TByteSpan image) {
  const int pos = FindTable(table.Tag);
  if (pos == 0) return;
  const int second = table.SecondTag.empty() ? 0 : FindTable(table.SecondTag);
  if (!table.SecondTag.empty() && second == 0) return;
  // A table whose reader needs another one that the font does not hold stays raw.
  for (const std::string& needed : table.ReadAfter)
    if (!TableObject(StringToTag(needed))) return;
  std::shared_ptr<void> object;
  std::exception_ptr error;
  try {
    TTableSource source{EntryBytes(image, pos), second ? EntryBytes(image, second) : TByteSpan(), *this, FImageOwner,
                        FLoading.Notices};
    object = table.Read(source);
  } catch (const std::exception&) {
    error = std::current_exception();
  }
  if (!object) {
    KeepRaw(pos, FailureReason(error));
    return;
  }
  SetTableObject(StringToTag(table.Tag), std::move(object));
  FDirectory[size_t(pos - 1)].Taken = true;
  ++LoadedTableCount;
  if (second) {
    FDirectory[size_t(second - 1)].Taken = true;
    ++LoadedTableCount;
  }
}

// The entry stays untaken, so it is kept as a raw table and written back as it was read.
void TFTfont::KeepRaw(int position, const std::string& reason) {
  TDirectoryEntry& e = FDirectory[size_t(position - 1)];
  e.DecodeError = WithoutTablePrefix(TagToString(e.Tag), reason);
  FLoading.Warnings.push_back({TagToString(e.Tag), "could not be read and is kept unchanged: " + e.DecodeError});
}

// gvar is kept raw, but the glyph editor updates it with every outline edit: one that cannot
// be read is reported as damaged when the font opens, and edits then leave it as it was.
void TFTfont::CheckGlyphVariations(TByteSpan image) {
  const int pos = FindTable("gvar");
  if (pos == 0 || FDirectory[size_t(pos - 1)].Taken || FDirectory[size_t(pos - 1)].Length == 0) return;
  auto gvar = TGvarTable::Read(EntryBytes(image, pos));
  if (!gvar) {
    KeepRaw(pos, gvar.Error().Detail);
  } else if (Table<TFTmaxp>() && gvar->GlyphCount() != Table<TFTmaxp>()->numGlyphs) {
    KeepRaw(pos, "it describes " + std::to_string(gvar->GlyphCount()) + " glyphs, the font has " +
                     std::to_string(Table<TFTmaxp>()->numGlyphs));
  }
}

namespace {

TLoadError LoadFailure(TLoadErrorKind kind, const std::string& table = "", const std::string& detail = "") {
  TLoadError error;
  error.Kind = kind;
  error.Table = table;
  error.Detail = detail;
  return error;
}

}  // namespace

std::optional<TLoadError> TFTfont::LoadTables(TByteSpan image) {
  LoadedTableCount = 0;
  for (auto& e : FDirectory) {
    std::string tag = TagToString(e.Tag);
    TableTags.push_back(tag);
    TableDescriptions.push_back(TableDescription(tag));
    TableLengths.push_back(std::to_string(e.Length));
    TableStates.push_back(IsInterpretedTag(tag) ? TTableState::Interpreted : TTableState::Raw);
  }
  UndoEngine->SetPrompter(Prompter);

  for (const TTableDescriptor* table : TablesInReadOrder()) ReadTable(*table, image);

  if (TFTglyf* glyf = Table<TFTglyf>()) {
    DamagedGlyphs = glyf->DamagedGlyphs();
    if (!DamagedGlyphs.empty()) FLoading.Warnings.push_back({"glyf", glyf->DamageSummary()});
  }
  RecordComponentMetrics();

  // A required table that could not be read, or is not there, makes the whole load fail;
  // say which.
  std::optional<TLoadError> missing;
  for (const TTableDescriptor& table : TableRegistry()) {
    if (!table.Required) continue;
    for (const std::string& tag : {table.Tag, table.SecondTag}) {
      const int pos = tag.empty() ? 0 : FindTable(tag);
      if (pos != 0 && !FDirectory[size_t(pos - 1)].DecodeError.empty())
        return LoadFailure(TLoadErrorKind::RequiredTableDamaged, tag, tag + ": " + FDirectory[size_t(pos - 1)].DecodeError);
    }
    if (!missing && !TableObject(StringToTag(table.Tag)))
      missing = LoadFailure(TLoadErrorKind::RequiredTableMissing, table.Tag);
  }

  CheckGlyphVariations(image);

  for (size_t i = 0; i < FDirectory.size(); ++i) {
    const TDirectoryEntry& e = FDirectory[i];
    if (e.Taken || e.Length == 0) continue;
    // The font keeps at most 100 uninterpreted tables; a file with more is not a font
    // this program can write back whole, so it is refused.
    if (Unknowns.size() >= size_t(MaxUnknownTables)) return LoadFailure(TLoadErrorKind::TooManyTables);
    TByteSpan bytes = EntryBytes(image, int(i + 1));
    Unknowns.push_back({e.Tag, TBytes(bytes.begin(), bytes.end()), e.DecodeError});
    LoadedTableCount = Checked<int16_t>(LoadedTableCount + 1);
  }

  FLoading.WithoutOS2 = !Table<TFTos_2>();
  NumTables = Checked<uint16_t>(LoadedTableCount);
  return missing;
}

TLoadResult TFTfont::LoadImage(TByteSpan image) {
  std::optional<TLoadError> error;
  try {
    if (image.empty()) {
      error = LoadFailure(TLoadErrorKind::Empty);
    } else if (image.size() > size_t(INT32_MAX)) {
      // A font file is limited to 2 GB by the 32-bit file size the font keeps.
      error = LoadFailure(TLoadErrorKind::NotTrueType);
    } else {
      FileSize = static_cast<int32_t>(image.size());
      // The directory is checked first: an image from anywhere must not lead the loader
      // outside its bytes.
      if (!ReadDirectory(image))
        error = LoadFailure(TLoadErrorKind::NotTrueType);
      else
        error = LoadTables(image);
    }
  } catch (const std::bad_alloc&) {
    error = LoadFailure(TLoadErrorKind::OutOfMemory);
  } catch (const std::exception& e) {
    error = LoadFailure(TLoadErrorKind::NotTrueType, "", e.what());
  }
  FImageOwner.reset();
  FDirectory.clear();
  TLoadResult result = std::move(FLoading);
  FLoading = TLoadResult();
  result.DamagedGlyphs = DamagedGlyphs;
  if (error) {
    Reset();
    result.Error = std::move(error);
  }
  return result;
}

TLoadResult TFTfont::LoadFromMemory(TByteSpan image) {
  Reset();
  return LoadImage(image);
}

TLoadResult TFTfont::LoadFromFile(const std::string& path) {
  Reset();
  TLoadResult result;
  TFileBytes buffer;
  int err = 0;
  try {
    err = ReadWholeFile(path, buffer);
  } catch (const std::bad_alloc&) {
    result.Error = LoadFailure(TLoadErrorKind::OutOfMemory);
  }
  if (!result.Error && err != 0) {
    TLoadError error;
    error.Kind = err == ENOENT ? TLoadErrorKind::NotFound : err == EISDIR ? TLoadErrorKind::IsFolder : TLoadErrorKind::Unreadable;
    error.SystemError = err;
    result.Error = error;
  }
  if (!result.Error) {
    FImageOwner = buffer.Data;
    result = LoadImage(buffer.Span());
  }
  if (result.Error) result.Error->Path = path;
  return result;
}

namespace {

const char* const CouldNotReadText = "Could not read file: ";
const char* const FileNotFoundText = "File not found: ";
const char* const IsFolderText = "It is a folder.";
const char* const EmptyFileText = "The file is empty.";
const char* const OutOfMemoryText = "it needs more memory than is available";

}  // namespace

std::string LoadErrorText(const TLoadError& error) {
  switch (error.Kind) {
    case TLoadErrorKind::NotFound:
      return FileNotFoundText + error.Path;
    case TLoadErrorKind::IsFolder:
      return CouldNotReadText + error.Path + "\n\r" + IsFolderText;
    case TLoadErrorKind::Unreadable:
      return CouldNotReadText + error.Path + "\n\r" + std::strerror(error.SystemError);
    case TLoadErrorKind::OutOfMemory:
      return CorruptedFileText + error.Path + "\n\r" + OutOfMemoryText;
    case TLoadErrorKind::Empty:
      return CorruptedFileText + error.Path + "\n\r" + EmptyFileText;
    default:
      break;
  }
  std::string text = CorruptedFileText + error.Path;
  if (!error.Detail.empty()) text += "\n\r" + error.Detail;
  return text;
}

std::vector<TLoadMessage> LoadMessages(const TLoadResult& result) {
  std::vector<TLoadMessage> messages;
  for (const std::string& notice : result.Notices) messages.push_back({TMsgKind::Information, notice});
  // Set once every table was read, also when a required one is then found missing.
  if (result.WithoutOS2) messages.push_back({TMsgKind::Warning, OldFormatText});
  if (result.Error) {
    const TLoadErrorKind kind = result.Error->Kind;
    const bool fileError =
        kind == TLoadErrorKind::NotFound || kind == TLoadErrorKind::IsFolder || kind == TLoadErrorKind::Unreadable;
    messages.push_back({fileError ? TMsgKind::Error : TMsgKind::Information, LoadErrorText(*result.Error)});
    return messages;
  }
  if (!result.Warnings.empty()) {
    std::string text = LoadWarningsIntro;
    for (const std::string& line : LoadWarningTexts(result)) text += "\n\r" + line;
    messages.push_back({TMsgKind::Warning, text});
  }
  return messages;
}

// ---- Writing ---------------------------------------------------------------------------

TBytes TFTfont::BuildFileImage() {
  // Which tables go out decides the directory's size, which comes first in the image.
  const std::vector<const TTableDescriptor*> order = TablesInWriteOrder();
  size_t count = 0;
  std::vector<std::string> writtenTags;
  for (const TTableDescriptor* table : order) {
    const void* object = TableObject(StringToTag(table->Tag));
    const int tags = object ? table->WrittenTags(*this, object) : 0;
    count += size_t(tags);
    if (tags > 0) writtenTags.push_back(table->Tag);
    if (tags > 1) writtenTags.push_back(table->SecondTag);
  }
  for (auto& u : Unknowns)
    if (u.Tag != RemovedTableTag) ++count;
  uint16_t numTables = Checked<uint16_t>(count);

  TBytes image;
  image.reserve(std::max<size_t>(size_t(std::max<int32_t>(FileSize, 0)) + size_t(FileSize / 8), 4096));
  AdviseHugePages(image.data(), image.capacity());
  image.resize(12 + 16 * size_t(numTables), 0);
  TFileImageWriter out(image);
  out.Entries().reserve(numTables);

  // Tables are serialised in the order their values need, straight onto the image; a table
  // whose bytes come later in the data order (hmtx before hhea, loca after hmtx) is taken
  // back off the image's end and held until the tables before it are in.
  const std::vector<uint32_t> dataOrder = TableDataOrder(writtenTags);
  size_t next = 0;
  std::vector<std::pair<uint32_t, TBytes>> held;
  auto putHeld = [&] {
    for (bool found = true; found && next < dataOrder.size();) {
      found = false;
      for (auto it = held.begin(); it != held.end() && !found; ++it) {
        if (it->first != dataOrder[next]) continue;
        out.Append(it->first, it->second);
        held.erase(it);
        ++next;
        found = true;
      }
    }
  };
  // FBuildingTable names the table being serialised, for the save's error.
  for (const TTableDescriptor* table : order) {
    void* object = TableObject(StringToTag(table->Tag));
    if (!object || table->WrittenTags(*this, object) == 0) continue;
    FBuildingTable = table->Tag;
    std::vector<TFileImageWriter::TEntry>& entries = out.Entries();
    size_t first = entries.size();
    table->Write(*this, object, out);
    while (first < entries.size() && next < dataOrder.size() && entries[first].Tag == dataOrder[next]) ++first, ++next;
    if (first < entries.size()) {
      for (size_t k = first; k < entries.size(); ++k) {
        const auto from = image.begin() + std::ptrdiff_t(entries[k].Offset);
        held.emplace_back(entries[k].Tag, TBytes(from, from + std::ptrdiff_t(entries[k].Length)));
      }
      image.resize(entries[first].Offset);
      entries.resize(first);
    }
    putHeld();
  }
  FBuildingTable.clear();
  for (auto& [tag, bytes] : held) out.Append(tag, bytes);
  for (auto& u : Unknowns)
    if (u.Tag != RemovedTableTag) out.Append(u.Tag, u.Data);

  std::vector<TFileImageWriter::TEntry>& entries = out.Entries();
  if (entries.size() != numTables) throw ERangeError("table count changed while the file was built");
  size_t headOffset = SIZE_MAX;
  for (const TFileImageWriter::TEntry& e : entries)
    if (e.Tag == TableTagOf<TFThead>()) headOffset = e.Offset;

  // The header and the directory, sorted by tag; the data keeps the write order.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.Tag < b.Tag; });
  TSfntSearchFields search = SfntSearchFields(numTables);
  PutU32(&image[0], SfntVersion);
  PutU16(&image[4], numTables);
  PutU16(&image[6], search.SearchRange);
  PutU16(&image[8], search.EntrySelector);
  PutU16(&image[10], search.RangeShift);
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* p = &image[12 + 16 * i];
    PutU32(p, entries[i].Tag);
    PutU32(p + 4, entries[i].Checksum);
    PutU32(p + 8, entries[i].Offset);
    PutU32(p + 12, entries[i].Length);
  }

  // The whole file adds up to the magic sum once checkSumAdjustment is in place.
  if (headOffset != SIZE_MAX) {
    uint32_t adjustment = SfntChecksumMagic - TableChecksum(image);
    PutU32(&image[headOffset + 8], adjustment);
    if (TFThead* head = Table<TFThead>()) head->checkSumAdjustment = adjustment;
  }

  FileSize = Checked<int32_t>(image.size());
  NumTables = numTables;
  return image;
}

std::string SaveErrorText(const TSaveError& error) {
  if (error.Kind == TSaveErrorKind::Cancelled || error.Kind == TSaveErrorKind::NeedsConsent) return "";
  std::string text = CouldNotSaveText + error.Path;
  if (error.Kind == TSaveErrorKind::Write && error.SystemError != 0)
    return text + "\n" + "\r" + std::strerror(error.SystemError);
  std::string reason = error.Table.empty() ? error.Detail : error.Table + ": " + WithoutTablePrefix(error.Table, error.Detail);
  if (!reason.empty()) text += "\n\r" + reason;
  return text;
}

// The save's question about the glyphs the open could not read: an unreadable glyph is written
// empty, a composite without the components it could not use.
std::string DamagedGlyphsQuestion(const TFTfont& font) {
  const TFTglyf* glyf = font.Table<TFTglyf>();
  const size_t count = font.DamagedGlyphs.size();
  const std::string summary = glyf ? glyf->DamageSummary() : "";
  if (!summary.empty()) return "When the font was opened, " + summary + ". They will be written so: save anyway?";
  return std::to_string(count) + (count == 1 ? " glyph" : " glyphs") +
         " could not be read when the font was opened and will be written empty: save anyway?";
}

std::optional<TSaveError> TFTfont::Save(const std::string& path, const TSaveOptions& options) {
  TSaveError error;
  error.Path = path;
  const std::string target = path;
  if (!DamagedGlyphs.empty() && !options.WriteDamagedGlyphs) {
    error.Kind = TSaveErrorKind::NeedsConsent;
    error.Table = "glyf";
    error.Detail = DamagedGlyphsQuestion(*this);
    return error;
  }
  if (options.CreateBackup) MakeBackup(target, options);

  // Everything is derived and built in memory before the file is touched.
  TBytes image;
  try {
    FBuildingTable.clear();
    if (options.Recalculate) RecalculateTables();
    image = BuildFileImage();
  } catch (const ERangeError& e) {
    error.Kind = TSaveErrorKind::Range;
    error.Table = FBuildingTable;
    error.Detail = e.what();
    FBuildingTable.clear();
    return error;
  } catch (const std::exception& e) {
    error.Kind = TSaveErrorKind::Build;
    error.Table = FBuildingTable;
    error.Detail = e.what();
    FBuildingTable.clear();
    return error;
  }
  int err = WriteFileReplacing(target, image);
  if (err != 0) {
    error.Kind = TSaveErrorKind::Write;
    error.SystemError = err;
    error.Detail = std::strerror(err);
    return error;
  }
  // Written as they are now: the next save has nothing more to ask about them.
  DamagedGlyphs.clear();
  if (TFTglyf* glyf = Table<TFTglyf>()) glyf->ForgetDamage();
  return std::nullopt;
}

}  // namespace cvl
