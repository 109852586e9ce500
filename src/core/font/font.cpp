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
#include "undo/kelundoredorepeat.h"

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

const char* const TheInterpretedTags[] = {"cmap", "gasp", "glyf", "head", "hhea", "hmtx",
                                          "kern", "loca", "maxp", "name", "post", "OS/2"};

const char* const CorruptedFileText = "Corrupted TrueType Font File: \n\r";
const char* const OldFormatText =
    "The Corvalin does not support this old TrueType font format.\n\r"
    "But you are allowed to perform certain operations.";
const char* const CouldNotSaveText = "Could not save file: ";
const char* const FontFileFilter = "Font files|*.ttf";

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
    int err = errno ? errno : EINVAL;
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

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

// Folders fontconfig scans for fonts: a backup copy there would be installed as a second
// copy of the font.
bool IsInFontsFolder(const fs::path& file) {
  std::vector<fs::path> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
  std::string home = HomeFolder();
  if (!home.empty()) {
    folders.push_back(fs::path(home) / ".fonts");
    folders.push_back(fs::path(home) / ".local/share/fonts");
  }
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) folders.push_back(fs::path(xdg) / "fonts");
  for (auto& f : folders)
    if (IsInsideFolder(file, f)) return true;
  return false;
}

// The program's own folder for files it writes.
fs::path ProgramDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "Brantel" / "Corvalin";
  return fs::path(HomeFolder()) / ".local/share/Brantel/Corvalin";
}

// Copies the file at path to the same name with the extension ".~tf"; failures are ignored.
void MakeBackup(const std::string& path) {
  std::error_code ec;
  fs::path source(path);
  if (!fs::is_regular_file(source, ec)) return;
  fs::path backup = source;
  backup.replace_extension(".~tf");
  if (IsInFontsFolder(backup)) {
    fs::path folder = ProgramDataFolder();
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

bool IsInterpretedTag(const std::string& tag) {
  for (auto t : TheInterpretedTags)
    if (tag == t) return true;
  return false;
}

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
  TableInterpreted.clear();
  FDirectory.clear();
  FTables.clear();
  LoadWarnings.clear();
  LoadError.clear();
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
  draft->TableInterpreted = TableInterpreted;
  draft->DamagedGlyphs = DamagedGlyphs;
  draft->Prompter = Prompter;
  draft->FTables = FTables;
  for (const std::string& tag : ownTags) draft->FTables.erase(StringToTag(tag));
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

std::vector<std::string> TFTfont::LoadWarningTexts() const {
  std::vector<std::string> texts;
  for (const TLoadWarning& w : LoadWarnings) texts.push_back(w.Table + ": " + w.Reason);
  return texts;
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

template <class T, class Load>
void TFTfont::LoadOne(TByteSpan image, Load&& load) {
  const char* tag = TTableTag<T>::Value;
  int pos = FindTable(tag);
  if (pos == 0) return;
  auto table = std::make_unique<T>();
  bool ok = false;
  std::exception_ptr error;
  try {
    ok = load(*table, EntryBytes(image, pos));
  } catch (const std::exception&) {
    error = std::current_exception();
  }
  if (ok) {
    SetTable(std::move(table));
    ++LoadedTableCount;
    FDirectory[size_t(pos - 1)].Taken = true;
  } else {
    KeepRaw(image, pos, FailureReason(error));
  }
}

// The entry stays untaken, so it is kept as a raw table and written back as it was read.
void TFTfont::KeepRaw(TByteSpan, int position, const std::string& reason) {
  TDirectoryEntry& e = FDirectory[size_t(position - 1)];
  e.DecodeError = reason;
  e.DecodeError = WithoutTablePrefix(TagToString(e.Tag), reason);
  LoadWarnings.push_back({TagToString(e.Tag), "could not be read and is kept unchanged: " + e.DecodeError});
}

bool TFTfont::LoadTables(TByteSpan image) {
  try {
    LoadedTableCount = 0;
    for (auto& e : FDirectory) {
      std::string tag = TagToString(e.Tag);
      TableTags.push_back(tag);
      TableDescriptions.push_back(TableDescription(tag));
      TableLengths.push_back(std::to_string(e.Length));
      TableInterpreted.push_back(IsInterpretedTag(tag) ? "True" : "False");
    }
    UndoEngine->SetPrompter(Prompter);

    // Tables whose decoder says why it failed are decoded through it.
    auto plain = [](auto& t, TByteSpan b) {
      if constexpr (requires { t.Decode(b); }) {
        t.Decode(b);
        return true;
      } else {
        return t.Load(b);
      }
    };
    LoadOne<TFTos_2>(image, plain);
    LoadOne<TFTcmap>(image, plain);
    LoadOne<TFTGasp>(image, plain);
    LoadOne<TFThead>(image, plain);
    LoadOne<TFThhea>(image, plain);
    LoadOne<TFTkern>(image, plain);
    LoadOne<TFTmaxp>(image, plain);
    LoadOne<TFTname>(image, plain);
    LoadOne<TFTpost>(image, [this](TFTpost& t, TByteSpan b) { return t.Load(b, Prompter); });

    TFThead* head = Table<TFThead>();
    TFTmaxp* maxp = Table<TFTmaxp>();
    if (head && maxp) {
      int glyfPos = FindTable("glyf");
      int locaPos = FindTable("loca");
      if (glyfPos != 0 && locaPos != 0) {
        auto glyf = std::make_unique<TFTglyf>(Prompter);
        std::exception_ptr error;
        bool ok = false;
        try {
          ok = glyf->Load(EntryBytes(image, glyfPos), EntryBytes(image, locaPos), head->indexToLocFormat,
                          maxp->numGlyphs, FImageOwner);
        } catch (const std::exception&) {
          error = std::current_exception();
        }
        if (ok) {
          DamagedGlyphs = glyf->DamagedGlyphs();
          if (!DamagedGlyphs.empty()) LoadWarnings.push_back({"glyf", glyf->DamageSummary()});
          SetTable(std::move(glyf));
          LoadedTableCount = Checked<int16_t>(LoadedTableCount + 2);
          FDirectory[size_t(glyfPos - 1)].Taken = true;
          FDirectory[size_t(locaPos - 1)].Taken = true;
        } else {
          LoadError = "glyf: " + WithoutTablePrefix("glyf", FailureReason(error));
        }
      }
    }
    if (TFThhea* hhea = Table<TFThhea>(); hhea && maxp) {
      LoadOne<TFThmtx>(image, [hhea, maxp](TFThmtx& t, TByteSpan b) {
        return t.Load(b, hhea->numberOfHMetrics, maxp->numGlyphs);
      });
    }

    RecordComponentMetrics();

    // A required table that could not be read makes the whole load fail; say which.
    static const char* const Required[] = {"cmap", "head", "hhea", "maxp", "name", "post", "hmtx"};
    for (const char* tag : Required) {
      if (!LoadError.empty()) break;
      int pos = FindTable(tag);
      if (pos != 0 && !FDirectory[size_t(pos - 1)].DecodeError.empty())
        LoadError = std::string(tag) + ": " + FDirectory[size_t(pos - 1)].DecodeError;
    }
    if (!LoadError.empty()) return false;

    for (size_t i = 0; i < FDirectory.size(); ++i) {
      const TDirectoryEntry& e = FDirectory[i];
      if (e.Taken || e.Length == 0) continue;
      // The font keeps at most 100 uninterpreted tables; a file with more is not a font
      // this program can write back whole, so it is refused.
      if (Unknowns.size() >= size_t(MaxUnknownTables)) return false;
      TByteSpan bytes = EntryBytes(image, int(i + 1));
      Unknowns.push_back({e.Tag, TBytes(bytes.begin(), bytes.end()), e.DecodeError});
      LoadedTableCount = Checked<int16_t>(LoadedTableCount + 1);
    }

    if (!Table<TFTos_2>()) Prompter->Message(TMsgKind::Warning, OldFormatText, TMsgButtons::OK);

    NumTables = Checked<uint16_t>(LoadedTableCount);
    bool complete = Table<TFTcmap>() && Table<TFThead>() && Table<TFThhea>() && Table<TFTmaxp>() && Table<TFTname>() && Table<TFTpost>() && Table<TFTglyf>() && Table<TFThmtx>();
    if (complete && !LoadWarnings.empty()) {
      std::string text = LoadWarningsIntro;
      for (const std::string& line : LoadWarningTexts()) text += "\n\r" + line;
      Prompter->Message(TMsgKind::Warning, text, TMsgButtons::OK);
    }
    return complete;
  } catch (const std::exception& e) {
    if (LoadError.empty()) LoadError = e.what();
    return false;
  }
}

bool TFTfont::LoadFromMemory(TByteSpan image) {
  Reset();
  bool ok = false;
  try {
    if (image.size() <= size_t(INT32_MAX)) {
      FileSize = static_cast<int32_t>(image.size());
      // The directory is checked here too: an image from anywhere must not lead the
      // loader outside its bytes.
      ok = ReadDirectory(image) && LoadTables(image);
    }
  } catch (const std::exception&) {
    ok = false;
  }
  FDirectory.clear();
  if (!ok) {
    std::string reason = LoadError;
    Reset();
    LoadError = reason;
  }
  return ok;
}

bool TFTfont::LoadFromFile(const std::string& path) {
  Reset();
  bool ok = false;
  try {
    TFileBytes buffer;
    if (ReadWholeFile(path, buffer) == 0) {
      FileSize = static_cast<int32_t>(buffer.Size);
      FImageOwner = buffer.Data;
      ok = ReadDirectory(buffer.Span()) && LoadTables(buffer.Span());
    }
  } catch (const std::exception&) {
    ok = false;
  }
  FImageOwner.reset();
  FDirectory.clear();
  if (!ok) {
    std::string reason = LoadError;
    Reset();
    LoadError = reason;
    ShowCorrupted(path);
  }
  return ok;
}

// The message names the file; a second line says what was wrong when the loader knows.
void TFTfont::ShowCorrupted(const std::string& path) {
  std::string text = CorruptedFileText + path;
  if (!LoadError.empty()) text += "\n\r" + LoadError;
  Prompter->Message(TMsgKind::Information, text, TMsgButtons::OK);
}

// ---- Writing ---------------------------------------------------------------------------

TBytes TFTfont::BuildFileImage() {
  struct TEntry {
    uint32_t Tag;
    uint32_t Checksum;
    uint32_t Offset;
    uint32_t Length;
  };

  TFTos_2* os2 = Table<TFTos_2>();
  TFTcmap* cmap = Table<TFTcmap>();
  TFTGasp* gasp = Table<TFTGasp>();
  TFTglyf* glyf = Table<TFTglyf>();
  TFThead* headTable = Table<TFThead>();
  TFThhea* hhea = Table<TFThhea>();
  TFThmtx* hmtxTable = Table<TFThmtx>();
  TFTkern* kern = Table<TFTkern>();
  TFTmaxp* maxp = Table<TFTmaxp>();
  TFTname* name = Table<TFTname>();
  TFTpost* post = Table<TFTpost>();

  // Which tables go out decides the directory's size, which comes first in the image.
  bool writeGlyf = glyf && headTable;
  bool writeKern = kern && kern->SubtableCount() > 0;
  bool writeGasp = gasp && gasp->RangeCount() > 0;
  size_t count = size_t(os2 != nullptr) + size_t(cmap != nullptr) + size_t(writeGasp) + 2 * size_t(writeGlyf) +
                 size_t(headTable != nullptr) + size_t(hhea != nullptr) + size_t(hmtxTable != nullptr) + size_t(writeKern) +
                 size_t(maxp != nullptr) + size_t(name != nullptr) + size_t(post != nullptr);
  for (auto& u : Unknowns)
    if (u.Tag != RemovedTableTag) ++count;
  uint16_t numTables = Checked<uint16_t>(count);

  TBytes image;
  image.reserve(std::max<size_t>(size_t(std::max<int32_t>(FileSize, 0)) + size_t(FileSize / 8), 4096));
  AdviseHugePages(image.data(), image.capacity());
  image.resize(12 + 16 * size_t(numTables), 0);
  std::vector<TEntry> entries;
  entries.reserve(numTables);
  size_t headOffset = SIZE_MAX;

  // A table whose bytes were put at the end of the image from offset on: padded to four
  // bytes and listed.
  auto listed = [&](uint32_t tag, size_t offset) {
    const size_t length = image.size() - offset;
    image.resize((image.size() + 3) & ~size_t(3), 0);
    TEntry e;
    e.Tag = tag;
    e.Offset = Checked<uint32_t>(offset);
    e.Length = Checked<uint32_t>(length);
    e.Checksum = TableChecksum(TByteSpan(image).subspan(offset));
    entries.push_back(e);
    return offset;
  };
  auto append = [&](uint32_t tag, const TBytes& data) {
    size_t offset = image.size();
    image.insert(image.end(), data.begin(), data.end());
    return listed(tag, offset);
  };
  // A table that must have content but serialised to nothing could not be written.
  // FBuildingTable names the table being serialised, for the save's error.
  auto required = [](TBytes data) {
    if (data.empty()) throw ERangeError("the table could not be written");
    return data;
  };
  auto serialise = [&](const char* tag, auto&& make) {
    FBuildingTable = tag;
    return make();
  };

  if (os2) append(StringToTag("OS/2"), serialise("OS/2", [&] { return required(os2->Serialize()); }));
  if (cmap) append(StringToTag("cmap"), serialise("cmap", [&] { return required(cmap->Serialize()); }));
  if (writeGasp) append(StringToTag("gasp"), serialise("gasp", [&] { return required(gasp->Serialize()); }));
  TBytes loca;
  if (writeGlyf) {
    // The glyph data, the bulk of most fonts, goes straight into the image.
    int16_t indexToLocFormat = headTable->indexToLocFormat;
    const size_t offset = image.size();
    FBuildingTable = "glyf";
    glyf->SerializeAppending(image, loca, indexToLocFormat);
    headTable->indexToLocFormat = indexToLocFormat;
    listed(StringToTag("glyf"), offset);
  }
  if (headTable) {
    // The head's own checksum is taken with checkSumAdjustment zero.
    TBytes head = serialise("head", [&] { return required(headTable->Serialize()); });
    std::fill(head.begin() + 8, head.begin() + 12, 0);
    headOffset = append(StringToTag("head"), head);
  }
  TBytes hmtx;
  if (hmtxTable) {
    uint16_t numberOfHMetrics = hhea ? hhea->numberOfHMetrics : 0;
    hmtx = serialise("hmtx", [&] { return hmtxTable->Serialize(numberOfHMetrics); });
    if (hhea) hhea->numberOfHMetrics = numberOfHMetrics;
  }
  if (hhea) append(StringToTag("hhea"), serialise("hhea", [&] { return required(hhea->Serialize()); }));
  if (hmtxTable) {
    append(StringToTag("hmtx"), hmtx);
    TBytes().swap(hmtx);
  }
  if (writeGlyf) {
    append(StringToTag("loca"), loca);
    TBytes().swap(loca);
  }
  if (writeKern) append(StringToTag("kern"), serialise("kern", [&] { return required(kern->Serialize()); }));
  if (maxp) append(StringToTag("maxp"), serialise("maxp", [&] { return required(maxp->Serialize()); }));
  if (name) append(StringToTag("name"), serialise("name", [&] { return required(name->Serialize()); }));
  if (post) append(StringToTag("post"), serialise("post", [&] { return required(post->Serialize()); }));
  FBuildingTable.clear();
  for (auto& u : Unknowns)
    if (u.Tag != RemovedTableTag) append(u.Tag, u.Data);

  if (entries.size() != numTables) throw ERangeError("table count changed while the file was built");

  // The header and the directory, sorted by tag; the data keeps the write order.
  std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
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
    headTable->checkSumAdjustment = adjustment;
  }

  FileSize = Checked<int32_t>(image.size());
  NumTables = numTables;
  return image;
}

std::string SaveErrorText(const TSaveError& error) {
  if (error.Kind == TSaveErrorKind::Cancelled) return "";
  std::string text = CouldNotSaveText + error.Path;
  if (error.Kind == TSaveErrorKind::Write && error.SystemError != 0)
    return text + "\n" + "\r" + std::strerror(error.SystemError);
  std::string reason = error.Table.empty() ? error.Detail : error.Table + ": " + WithoutTablePrefix(error.Table, error.Detail);
  if (!reason.empty()) text += "\n\r" + reason;
  return text;
}

namespace {

// The save's question about the glyphs the open could not read: an unreadable glyph is written
// empty, a composite without the components it could not use.
std::string DamagedGlyphsQuestion(const TFTglyf* glyf, size_t count) {
  const std::string summary = glyf ? glyf->DamageSummary() : "";
  if (!summary.empty()) return "When the font was opened, " + summary + ". They will be written so: save anyway?";
  return std::to_string(count) + (count == 1 ? " glyph" : " glyphs") +
         " could not be read when the font was opened and will be written empty: save anyway?";
}

}  // namespace

std::optional<TSaveError> TFTfont::Save(const std::string& path, const TSaveOptions& options) {
  TSaveError error;
  error.Path = path;
  if (Untitled) {
    auto chosen = Prompter->AskSaveFileName(FontFileFilter);
    if (!chosen || chosen->empty()) {
      error.Kind = TSaveErrorKind::Cancelled;
      return error;
    }
    // A typed name without extension is saved as a .ttf file, as Save As does.
    error.Path = WithFontExtension(*chosen);
  }
  const std::string target = error.Path;
  if (!DamagedGlyphs.empty()) {
    TMsgAnswer answer = Prompter->Message(
        TMsgKind::Confirmation, DamagedGlyphsQuestion(Table<TFTglyf>(), DamagedGlyphs.size()),
        TMsgButtons::OKCancel);
    if (answer != TMsgAnswer::OK) {
      error.Kind = TSaveErrorKind::Cancelled;
      return error;
    }
  }
  if (options.CreateBackup) MakeBackup(target);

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
