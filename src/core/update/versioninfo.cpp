/*
 * Reads and writes the version information file byte by byte, at the fixed offsets its header
 * documents. ParseVersionInfo checks the size, the format byte and the stated total size, then
 * reads each field and passes the result to HeaderFieldFault. BuildVersionInfo applies that same
 * check before writing, so a file the builder produces passes the parser unless it has expired.
 * Strings are length-prefixed in fields of fixed room, and integers and the expiry double are
 * little-endian whatever the host's byte order. DayTimeOfDate turns a calendar date into the
 * expiry's day count.
 */
#include "update/versioninfo.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace cvl {

namespace {

// Where each header field lives and how much room a short string has (length byte included).
constexpr size_t kTotalSizeAt = 0;
constexpr size_t kFormatAt = 4;
constexpr size_t kMajorAt = 52;
constexpr size_t kMinorAt = 56;
constexpr size_t kSuffixAt = 60, kSuffixRoom = 36;
constexpr size_t kExpiryAt = 96;
constexpr size_t kWebsiteAt = 387, kWebsiteRoom = 81;
constexpr size_t kInstallerAt = 468, kInstallerRoom = 81;
constexpr size_t kDownloadAt = 549, kDownloadRoom = 91;
// The offsets from here on count from the section header, which starts right after the 640-byte
// file header.
constexpr size_t kSectionTypeAt = 4;
constexpr size_t kSectionLengthAt = 8;
constexpr size_t kSectionOffsetAt = 12;

// Little-endian: the byte at position at is the lowest. The caller must already have made sure
// that four bytes exist there, since vector's operator[] does no bounds check.
int32_t ReadInt32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
  return static_cast<int32_t>(v);
}

void WriteInt32(std::vector<uint8_t>& b, size_t at, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The eight bytes are gathered into an integer and copied bit for bit into the double, so any
// pattern comes through, NaN and infinities included. HeaderFieldFault rejects those afterwards.
double ReadDouble(const std::vector<uint8_t>& b, size_t at) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(b[at + i]) << (8 * i);
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

// Mirrors ReadDouble: the double's bits are written lowest byte first.
void WriteDouble(std::vector<uint8_t>& b, size_t at, double value) {
  uint64_t v;
  std::memcpy(&v, &value, sizeof v);
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Space, every control character and DEL fail. Bytes from 0x80 up fail too, whether char is signed
// (they are negative) or unsigned (they are above 0x7F).
bool IsVisibleAscii(char c) { return c > ' ' && c < 0x7F; }

// A short string of a field; false when its length byte claims more than the field holds
// or a character is a control character or outside ASCII.
bool ReadShortString(const std::vector<uint8_t>& b, size_t at, size_t room, bool spacesAllowed, std::string& out) {
  size_t length = b[at];
  // room counts the length byte, so the 36-byte suffix field holds at most 35 characters. A length
  // byte of 36 or more is rejected before any character is copied, which keeps the read inside the
  // field.
  if (length > room - 1) return false;
  out.assign(reinterpret_cast<const char*>(&b[at + 1]), length);
  for (char c : out)
    if (!(IsVisibleAscii(c) || (spacesAllowed && c == ' '))) return false;
  return true;
}

// Writes into a buffer that is already zero-filled, so the bytes after the string stay zero. It
// throws before touching the buffer when the string is too long, for example 36 characters for the
// suffix.
void WriteShortString(std::vector<uint8_t>& b, size_t at, size_t room, const std::string& s, const char* field) {
  if (s.size() > room - 1)
    throw std::invalid_argument(std::string(field) + " is longer than " + std::to_string(room - 1) + " characters");
  b[at] = static_cast<uint8_t>(s.size());
  std::memcpy(&b[at + 1], s.data(), s.size());
}

bool StartsWithIgnoringCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// The checks every address field passes: empty, or a web address.
bool AddressFieldOk(const std::string& s) { return s.empty() || IsWebAddress(s); }

// A rejection carries only the status and the detail. Info keeps its default values and HasText
// stays false.
TVersionInfoCheck Rejected(TVersionInfoStatus status, std::string detail) {
  TVersionInfoCheck c;
  c.Status = status;
  c.Detail = std::move(detail);
  return c;
}

// The reasons a header's fields cannot be used, "" when they all can.
std::string HeaderFieldFault(const TVersionInfo& info) {
  if (!std::isfinite(info.Expiry)) return "the expiry is not a date";
  if (!AddressFieldOk(info.Website)) return "the website address is not an http or https address";
  if (!AddressFieldOk(info.DownloadAddress)) return "the download address is not an http or https address";
  // The installer name matters only when there is something to download; with an empty download
  // address, any name passes here.
  if (!info.DownloadAddress.empty() && BareInstallerName(info.InstallerName).empty())
    return "the installer file name is not a usable file name";
  return "";
}

}  // namespace

bool IsWebAddress(const std::string& address) {
  size_t schemeLength;
  if (StartsWithIgnoringCase(address, "https://"))
    schemeLength = 8;
  else if (StartsWithIgnoringCase(address, "http://"))
    schemeLength = 7;
  else
    return false;
  for (char c : address)
    if (!IsVisibleAscii(c)) return false;
  // The authority ends at the first "/", "?" or "#" after the scheme, or runs to the end of the
  // address.
  size_t hostEnd = address.find_first_of("/?#", schemeLength);
  std::string authority = address.substr(schemeLength, hostEnd == std::string::npos ? std::string::npos
                                                                                   : hostEnd - schemeLength);
  // A host is needed; a backslash would let some parsers read another host than the one shown.
  return !authority.empty() && authority[0] != ':' && authority[0] != '@' &&
         authority.find('\\') == std::string::npos;
}

// Example: "C:\dist\setup 2.exe" gives "setup 2.exe" with its space kept. "files/" gives ""
// because nothing follows the slash, and ".." and ".profile" both give "".
std::string BareInstallerName(const std::string& name) {
  size_t cut = name.find_last_of("/\\");
  std::string bare = cut == std::string::npos ? name : name.substr(cut + 1);
  if (bare.empty() || bare[0] == '.') return "";
  for (char c : bare)
    if (!(IsVisibleAscii(c) || c == ' ')) return "";
  return bare;
}

// The checks run in order: size limits, format byte, stated total size, each string field, the
// cross-field checks, then the expiry. The first failure returns at once, so Detail names only one
// fault.
TVersionInfoCheck ParseVersionInfo(const std::vector<uint8_t>& bytes, double now) {
  if (bytes.size() > kVersionInfoMaxSize)
    return Rejected(TVersionInfoStatus::TooLarge, "the file is larger than " + std::to_string(kVersionInfoMaxSize) + " bytes");
  // The file must hold at least 664 bytes. Every fixed-offset read below, up to the section
  // header's length and offset words, lies inside that minimum.
  if (bytes.size() < kVersionInfoHeaderSize + kVersionInfoSectionSize)
    return Rejected(TVersionInfoStatus::TooShort, "the file is shorter than its header");
  if (bytes[kFormatAt] != kVersionInfoFormat)
    return Rejected(TVersionInfoStatus::WrongFormat,
                    "the format version is " + std::to_string(bytes[kFormatAt]) + ", not 1");

  TVersionInfo info;
  info.TotalSize = ReadInt32(bytes, kTotalSizeAt);
  if (info.TotalSize < 0) return Rejected(TVersionInfoStatus::BadField, "the total size is negative");
  // The stated total may be less than the file's size, since extra bytes are allowed, but never
  // more. The cast is made only after the negative case has been excluded.
  if (bytes.size() < static_cast<size_t>(info.TotalSize))
    return Rejected(TVersionInfoStatus::Truncated, "the file has " + std::to_string(bytes.size()) +
                                                       " bytes of the " + std::to_string(info.TotalSize) + " it states");
  info.Major = ReadInt32(bytes, kMajorAt);
  info.Minor = ReadInt32(bytes, kMinorAt);
  info.Expiry = ReadDouble(bytes, kExpiryAt);
  if (!ReadShortString(bytes, kSuffixAt, kSuffixRoom, false, info.Suffix))
    return Rejected(TVersionInfoStatus::BadField, "the version suffix is damaged");
  if (!ReadShortString(bytes, kWebsiteAt, kWebsiteRoom, false, info.Website))
    return Rejected(TVersionInfoStatus::BadField, "the website address is damaged");
  if (!ReadShortString(bytes, kInstallerAt, kInstallerRoom, true, info.InstallerName))
    return Rejected(TVersionInfoStatus::BadField, "the installer file name is damaged");
  if (!ReadShortString(bytes, kDownloadAt, kDownloadRoom, false, info.DownloadAddress))
    return Rejected(TVersionInfoStatus::BadField, "the download address is damaged");
  std::string fault = HeaderFieldFault(info);
  if (!fault.empty()) return Rejected(TVersionInfoStatus::BadField, fault);
  // A moment equal to the expiry still counts as current; only a later one is rejected.
  if (now > info.Expiry) return Rejected(TVersionInfoStatus::Expired, "the information has expired");
  // The name is stored cut down to its bare form, so a name sent with a path reaches the caller
  // without it.
  info.InstallerName = BareInstallerName(info.InstallerName);

  TVersionInfoCheck c;
  c.Info = info;
  const size_t section = kVersionInfoHeaderSize;
  // Any other section type is not an error: the file is accepted without text.
  if (bytes[section + kSectionTypeAt] == kVersionInfoTextSection) {
    int32_t length = ReadInt32(bytes, section + kSectionLengthAt);
    int32_t offset = ReadInt32(bytes, section + kSectionOffsetAt);
    // The text must lie wholly inside the file; sizes are compared as 64-bit values so no
    // sum of two stated numbers can wrap.
    if (length < 0 || offset < 0 ||
        static_cast<uint64_t>(section) + uint64_t(offset) + uint64_t(length) > bytes.size())
      return Rejected(TVersionInfoStatus::BadField, "the information text lies outside the file");
    c.HasText = true;
    // Example: offset 24 and length 10 in a 674-byte file read bytes 664 to 673, the ten bytes
    // right after the section header.
    c.Text.assign(reinterpret_cast<const char*>(bytes.data() + section + offset), size_t(length));
  }
  c.Status = TVersionInfoStatus::Accepted;
  return c;
}

// Every check runs before the buffer is allocated, so a throw leaves nothing partly built.
std::vector<uint8_t> BuildVersionInfo(const TVersionInfo& info, const std::string& text) {
  std::string fault = HeaderFieldFault(info);
  if (!fault.empty()) throw std::invalid_argument(fault);
  // The parser would cut a name with a path down, and it would come back different. Requiring the
  // bare form here makes the written name the one that is read back.
  if (BareInstallerName(info.InstallerName) != info.InstallerName)
    throw std::invalid_argument("the installer file name must be a bare file name");
  // The file is the header, one section header and the text right behind it. The size limit keeps
  // total well inside int32, so the cast below keeps its value.
  const size_t total = kVersionInfoHeaderSize + kVersionInfoSectionSize + text.size();
  if (total > kVersionInfoMaxSize)
    throw std::invalid_argument("the information text makes the file larger than " +
                                std::to_string(kVersionInfoMaxSize) + " bytes");
  std::vector<uint8_t> b(total, 0);
  WriteInt32(b, kTotalSizeAt, static_cast<int32_t>(total));
  b[kFormatAt] = kVersionInfoFormat;
  WriteInt32(b, kMajorAt, info.Major);
  WriteInt32(b, kMinorAt, info.Minor);
  // Spaces fail here just as they do in the parser, which reads the suffix with spaces not
  // allowed.
  for (char c : info.Suffix)
    if (!IsVisibleAscii(c)) throw std::invalid_argument("the version suffix holds a character other than visible ASCII");
  WriteShortString(b, kSuffixAt, kSuffixRoom, info.Suffix, "the version suffix");
  WriteDouble(b, kExpiryAt, info.Expiry);
  WriteShortString(b, kWebsiteAt, kWebsiteRoom, info.Website, "the website address");
  WriteShortString(b, kInstallerAt, kInstallerRoom, info.InstallerName, "the installer file name");
  WriteShortString(b, kDownloadAt, kDownloadRoom, info.DownloadAddress, "the download address");
  const size_t section = kVersionInfoHeaderSize;
  b[section + kSectionTypeAt] = kVersionInfoTextSection;
  WriteInt32(b, section + kSectionLengthAt, static_cast<int32_t>(text.size()));
  // The text starts right after the 24-byte section header. A 10-byte text fills bytes 664 to 673
  // of a 674-byte file.
  WriteInt32(b, section + kSectionOffsetAt, static_cast<int32_t>(kVersionInfoSectionSize));
  std::memcpy(b.data() + section + kVersionInfoSectionSize, text.data(), text.size());
  return b;
}

// Example: 1 January 1970 gives y 1969, era 4, yoe 369, mp 10, doy 306 and doe 135080, so days is
// 0 and the result 25569. 1 March 2000 gives era 5, yoe 0, mp 0 and doe 0, so days is 11017 and
// the result 36586.
double DayTimeOfDate(int year, int month, int day) {
  // Days from the civil calendar (proleptic Gregorian), counted from 1 March of year 0.
  int y = year - (month <= 2 ? 1 : 0);
  // This is floor division for negative years. C++ division truncates toward zero, so subtracting
  // 399 first puts year -1 into era -1 rather than era 0.
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  // Months are counted from March (March is 0, February 11), so a leap day is the last day of the
  // counting year and doy needs no leap-year test.
  int mp = (month + 9) % 12;
  int doy = (153 * mp + 2) / 5 + day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long long days = static_cast<long long>(era) * 146097 + doe - 719468;  // days since 1 January 1970
  return static_cast<double>(days) + 25569.0;  // 1 January 1970 is day 25569 of the scale
}

}  // namespace cvl
