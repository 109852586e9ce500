#pragma once
// The version information file "cvlnewversion.dat": what a web server of the maker delivers
// when the user asks for news about the program. It is read here field by field, with every
// length, address and name checked before anything of it is used, and written here for the
// server side (cvltool make-version-info).
//
// Layout (all integers little-endian; a short string is one length byte and that many
// single-byte characters in a field of fixed room):
//   header, 640 bytes at offset 0
//     0  int32   total size: the file is usable only when it is at least this long
//     4  byte    format version, 1 (the next three bytes are not looked at)
//    52  int32   major version number
//    56  int32   minor version number
//    60  36      version suffix (short string, at most 35 characters)
//    96  double  expiry: local date and time as days since 30 December 1899
//   387  81      website address (short string)
//   468  81      installer file name (short string)
//   549  91      download address (short string)
//   first section header, 24 bytes at offset 640
//     4  byte    section type, 2 = information text
//     8  int32   text length in bytes
//    12  int32   text offset, counted from the start of the section header
// Every other byte has no meaning and is written as zero.
#include <cstdint>
#include <string>
#include <vector>

namespace cvl {

inline constexpr const char* kVersionInfoFileName = "cvlnewversion.dat";
inline constexpr size_t kVersionInfoHeaderSize = 640;
inline constexpr size_t kVersionInfoSectionSize = 24;
// Nothing this program writes comes near this; a larger answer is not an information file.
inline constexpr size_t kVersionInfoMaxSize = 1024 * 1024;
inline constexpr uint8_t kVersionInfoFormat = 1;
inline constexpr uint8_t kVersionInfoTextSection = 2;

// The fields of the header the program uses.
struct TVersionInfo {
  int32_t TotalSize = 0;
  int32_t Major = 0;
  int32_t Minor = 0;
  std::string Suffix;          // shown right behind the minor number ("b" in 2.3b)
  double Expiry = 0;           // days since 30 December 1899, local time
  std::string Website;         // http or https address, or empty
  std::string InstallerName;   // a bare file name, or empty
  std::string DownloadAddress; // http or https address, or empty
};

enum class TVersionInfoStatus {
  Accepted,     // every field checked; Text holds the information text when there is one
  TooLarge,     // longer than kVersionInfoMaxSize
  TooShort,     // shorter than the header and its first section header
  WrongFormat,  // format version other than 1
  Truncated,    // shorter than the total size the header states
  BadField,     // a field that cannot be used (Detail names it)
  Expired,      // the expiry lies before the moment given
};

struct TVersionInfoCheck {
  TVersionInfoStatus Status = TVersionInfoStatus::TooShort;
  TVersionInfo Info;        // meaningful only when Accepted
  bool HasText = false;     // the first section is an information text
  std::string Text;         // its bytes (UTF-8 rich text)
  std::string Detail;       // what was wrong, in words, when not accepted
  bool Usable() const { return Status == TVersionInfoStatus::Accepted; }
};

// Reads and checks an information file's bytes at the local moment now (days since
// 30 December 1899).
TVersionInfoCheck ParseVersionInfo(const std::vector<uint8_t>& bytes, double now);

// Builds an information file; throws std::invalid_argument when a field would not pass
// ParseVersionInfo's checks (an address that is not http or https, a name with a path,
// a string longer than its field).
std::vector<uint8_t> BuildVersionInfo(const TVersionInfo& info, const std::string& text);

// True for an address the program may hand to a browser or fetch: "http://" or "https://"
// (any letter case), a host, and only visible ASCII characters.
bool IsWebAddress(const std::string& address);

// The installer name cut down to a bare file name: whatever precedes the last "/" or "\"
// is dropped. "" when nothing usable is left: an empty name, "." or "..", a name beginning
// with a dot, or one holding characters other than visible ASCII.
std::string BareInstallerName(const std::string& name);

// Days since 30 December 1899 of a calendar date (the expiry's scale, midnight).
double DayTimeOfDate(int year, int month, int day);

}  // namespace cvl
