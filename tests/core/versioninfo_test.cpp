// The version information file: every field checked before use, the installer name cut to a
// bare file name, and cvltool make-version-info writing files the reader accepts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

#include "base/cvlsettings.h"
#include "base/settingsstore.h"
#include "testsupport.h"
#include "update/versioninfo.h"

using namespace cvl;

namespace {

// A day count on the scale DayTimeOfDate returns; the fraction .5 is half a day. Every parse below
// is judged against this moment.
constexpr double kNow = 46000.5;  // a moment in 2025

TVersionInfo SampleInfo() {
  TVersionInfo info;
  info.Major = 2;
  info.Minor = 3;
  info.Suffix = "b";
  // Thirty days after kNow, so the sample is not expired; the "expired yesterday" case moves it to
  // kNow − 1.
  info.Expiry = kNow + 30;
  info.Website = "https://corvalin.example/news";
  info.InstallerName = "corvalin-2.3b.run";
  info.DownloadAddress = "https://corvalin.example/dl/corvalin-2.3b.run";
  return info;
}

// Writes a short string straight into a built file, bypassing the builder's checks, as a
// hostile server could.
void PutShortString(std::vector<uint8_t>& b, size_t at, const std::string& s) {
  // A length byte followed by the raw characters, written unchecked so the reader alone must catch
  // bad contents or a length that overruns its field.
  b[at] = static_cast<uint8_t>(s.size());
  std::memcpy(&b[at + 1], s.data(), s.size());
}

void PutInt32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  // Little-endian, least significant byte first; a negative value keeps its two's-complement bits
  // through the uint32_t cast.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(uint32_t(v) >> (8 * i));
}

void PutDouble(std::vector<uint8_t>& b, size_t at, double d) {
  uint64_t v;
  // memcpy copies the double's bit pattern without aliasing a pointer. The 8 bytes are then stored
  // little-endian like PutInt32's.
  std::memcpy(&v, &d, 8);
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

TEST(VersionInfo, BuiltFileReadsBackFieldForField) {
  std::string text = "<p>Version 2.3b is out: <b>faster</b> saving.</p>";
  std::vector<uint8_t> bytes = BuildVersionInfo(SampleInfo(), text);
  // 640 header bytes, then a 24-byte section record, then the text itself.
  ASSERT_EQ(bytes.size(), 640u + 24u + text.size());
  TVersionInfoCheck c = ParseVersionInfo(bytes, kNow);
  ASSERT_TRUE(c.Usable()) << c.Detail;
  EXPECT_EQ(c.Info.TotalSize, int32_t(bytes.size()));
  EXPECT_EQ(c.Info.Major, 2);
  EXPECT_EQ(c.Info.Minor, 3);
  EXPECT_EQ(c.Info.Suffix, "b");
  EXPECT_EQ(c.Info.Expiry, kNow + 30);
  EXPECT_EQ(c.Info.Website, "https://corvalin.example/news");
  EXPECT_EQ(c.Info.InstallerName, "corvalin-2.3b.run");
  EXPECT_EQ(c.Info.DownloadAddress, "https://corvalin.example/dl/corvalin-2.3b.run");
  EXPECT_TRUE(c.HasText);
  EXPECT_EQ(c.Text, text);
  // The layout as a server of the old program wrote it: fields at their fixed offsets.
  EXPECT_EQ(bytes[4], 1);
  // The suffix's length byte (1 for "b") sits at 60, its character at 61.
  EXPECT_EQ(bytes[60], 1);
  EXPECT_EQ(bytes[61], 'b');
  // The website's length byte at 387 holds the 29 characters of the sample address.
  EXPECT_EQ(bytes[387], 29);
  // The section record starts at 640. Its type at +4 is 2, and its text offset at +12 is 24, just
  // past the record.
  EXPECT_EQ(bytes[640 + 4], 2);
  EXPECT_EQ(bytes[640 + 12], 24);
}

TEST(VersionInfo, DamagedOrHostileFilesAreRejected) {
  const std::vector<uint8_t> good = BuildVersionInfo(SampleInfo(), "<p>news</p>");
  struct TCase {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    TVersionInfoStatus status;
  };
  // Every case starts from a fresh copy of the good file. Truncated means the header is intact but
  // the file is shorter than the size stored at offset 0; TooShort means it is under the 640-byte
  // header.
  const TCase cases[] = {
      {"cut before its stated size", [](auto& b) { b.resize(b.size() - 3); }, TVersionInfoStatus::Truncated},
      {"shorter than the header", [](auto& b) { b.resize(600); }, TVersionInfoStatus::TooShort},
      {"empty", [](auto& b) { b.clear(); }, TVersionInfoStatus::TooShort},
      {"larger than the cap", [](auto& b) { b.resize(kVersionInfoMaxSize + 1); }, TVersionInfoStatus::TooLarge},
      {"format version 2", [](auto& b) { b[4] = 2; }, TVersionInfoStatus::WrongFormat},
      {"format version 0", [](auto& b) { b[4] = 0; }, TVersionInfoStatus::WrongFormat},
      {"negative total size", [](auto& b) { PutInt32(b, 0, -5); }, TVersionInfoStatus::BadField},
      {"expired yesterday", [](auto& b) { PutDouble(b, 96, kNow - 1); }, TVersionInfoStatus::Expired},
      {"expiry not a number",
       [](auto& b) { PutDouble(b, 96, std::numeric_limits<double>::quiet_NaN()); }, TVersionInfoStatus::BadField},
      {"website length byte beyond its field", [](auto& b) { b[387] = 200; }, TVersionInfoStatus::BadField},
      {"suffix with a control character", [](auto& b) { PutShortString(b, 60, "b\x1b"); }, TVersionInfoStatus::BadField},
      {"file: website", [](auto& b) { PutShortString(b, 387, "file:///etc/passwd"); }, TVersionInfoStatus::BadField},
      {"javascript: website", [](auto& b) { PutShortString(b, 387, "javascript:alert(1)"); }, TVersionInfoStatus::BadField},
      {"website without host", [](auto& b) { PutShortString(b, 387, "https:///x"); }, TVersionInfoStatus::BadField},
      {"website with a space", [](auto& b) { PutShortString(b, 387, "https://a b/"); }, TVersionInfoStatus::BadField},
      {"ftp download", [](auto& b) { PutShortString(b, 549, "ftp://corvalin.example/x"); }, TVersionInfoStatus::BadField},
      {"installer name that is only a folder",
       [](auto& b) { PutShortString(b, 468, "../../"); }, TVersionInfoStatus::BadField},
      {"installer name ..", [](auto& b) { PutShortString(b, 468, ".."); }, TVersionInfoStatus::BadField},
      {"hidden installer name", [](auto& b) { PutShortString(b, 468, "../.profile"); }, TVersionInfoStatus::BadField},
      {"text beyond the end", [](auto& b) { PutInt32(b, 640 + 8, 100000); }, TVersionInfoStatus::BadField},
      {"text length negative", [](auto& b) { PutInt32(b, 640 + 8, -1); }, TVersionInfoStatus::BadField},
      {"text offset near the 32-bit limit",
       [](auto& b) { PutInt32(b, 640 + 12, 0x7FFFFFFF); }, TVersionInfoStatus::BadField},
  };
  // Each damage is applied alone, so the expected status belongs to that single change.
  for (const TCase& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    TVersionInfoCheck check = ParseVersionInfo(bytes, kNow);
    EXPECT_EQ(check.Status, c.status) << c.what;
    EXPECT_FALSE(check.Usable()) << c.what;
    EXPECT_FALSE(check.Detail.empty()) << c.what;
    // Nothing of a rejected file is handed on.
    EXPECT_TRUE(check.Info.Website.empty() && check.Info.DownloadAddress.empty()) << c.what;
  }
}

TEST(VersionInfo, HostileInstallerNameIsCutToABareName) {
  std::vector<uint8_t> bytes = BuildVersionInfo(SampleInfo(), "");
  // The name passes after being cut to its last part, "../../x" becoming "x", so the file stays
  // usable.
  PutShortString(bytes, 468, "../../x");
  TVersionInfoCheck c = ParseVersionInfo(bytes, kNow);
  ASSERT_TRUE(c.Usable()) << c.Detail;
  EXPECT_EQ(c.Info.InstallerName, "x");

  const struct {
    const char* name;
    const char* bare;
  } names[] = {{"setup.run", "setup.run"},   {"../../x", "x"},     {"/etc/cron.d/job", "job"},
               {"a\\b\\c.exe", "c.exe"},      {"dir/", ""},         {"..", ""},
               {".", ""},                     {"", ""},             {".bashrc", ""},
               {"corvalin 2.3.run", "corvalin 2.3.run"},            {"x\ny", ""}};
  // Only what follows the last slash or backslash is kept. A result that starts with a dot, is
  // empty or holds a control character becomes the empty name.
  for (const auto& n : names) EXPECT_EQ(BareInstallerName(n.name), n.bare) << n.name;
}

TEST(VersionInfo, OnlyWebAddressesPass) {
  const struct {
    const char* address;
    bool ok;
  } cases[] = {{"http://example.org", true},        {"https://example.org/a?b#c", true},
               {"HTTPS://Example.org/", true},       {"http://127.0.0.1:8000/x", true},
               {"file:///etc/passwd", false},        {"javascript:alert(1)", false},
               {"ftp://example.org/", false},        {"http://", false},
               {"https://:80/", false},              {"http://a b/", false},
               {"http:\\\\evil\\x", false},          {"http://evil\\@good/", false},
               {"data:text/html,<b>x</b>", false},   {"", false}};
  // The scheme must be http or https in any letter case, a host must follow, and spaces or
  // backslashes anywhere refuse the address.
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.ok) << c.address;
}

TEST(VersionInfo, SectionOfAnotherTypeShowsNoTextButKeepsTheHeader) {
  std::vector<uint8_t> bytes = BuildVersionInfo(SampleInfo(), "<p>news</p>");
  // The section type changes from 2 to 3; the header stays usable while the text is not shown.
  bytes[640 + 4] = 3;
  TVersionInfoCheck c = ParseVersionInfo(bytes, kNow);
  ASSERT_TRUE(c.Usable());
  EXPECT_FALSE(c.HasText);
  EXPECT_EQ(c.Info.Major, 2);
}

// Each change alone makes BuildVersionInfo throw std::invalid_argument, so the builder cannot
// write a file the reader would refuse.
TEST(VersionInfo, BuilderRefusesWhatTheReaderWouldRefuse) {
  const struct {
    const char* what;
    std::function<void(TVersionInfo&)> change;
  } cases[] = {
      {"installer with a path", [](TVersionInfo& i) { i.InstallerName = "../x"; }},
      {"javascript website", [](TVersionInfo& i) { i.Website = "javascript:alert(1)"; }},
      {"download without installer", [](TVersionInfo& i) { i.InstallerName.clear(); }},
      {"website too long", [](TVersionInfo& i) { i.Website = "https://e.org/" + std::string(80, 'a'); }},
      {"suffix too long", [](TVersionInfo& i) { i.Suffix = std::string(36, 'b'); }},
  };
  for (const auto& c : cases) {
    TVersionInfo info = SampleInfo();
    c.change(info);
    EXPECT_THROW(BuildVersionInfo(info, ""), std::invalid_argument) << c.what;
  }
}

TEST(VersionInfo, DayScaleOfDates) {
  EXPECT_EQ(DayTimeOfDate(1899, 12, 30), 0.0);
  EXPECT_EQ(DayTimeOfDate(1970, 1, 1), 25569.0);
  EXPECT_EQ(DayTimeOfDate(2000, 1, 1), 36526.0);
  EXPECT_EQ(DayTimeOfDate(2024, 2, 29), 45351.0);
}

// Checks the server address and the timeout through a full save and load cycle on a memory store.
TEST(VersionInfo, ServerSettingHasTheProjectDefaultAndIsKept) {
  TMemorySettingsStore st;
  TSettingsEnvironment env;
  env.ProgramFolder = "/nonexistent/";
  env.Now = kNow;
  TCVLSettings s;
  LoadSettings(st, env, s);
  EXPECT_EQ(s.VersionServer, kDefaultVersionServer);
  // The default server, with the product query appended, must itself pass as a web address.
  EXPECT_TRUE(IsWebAddress(s.VersionServer + "/cgi-bin/productinfo.cgi?corvalin"));
  s.VersionServer = "http://127.0.0.1:8000";
  SaveSettingsAtExit(st, s);
  TCVLSettings again;
  LoadSettings(st, env, again);
  EXPECT_EQ(again.VersionServer, "http://127.0.0.1:8000");

  // The time the check waits for a silent server: 30 seconds, kept, limited to 1..3600.
  EXPECT_EQ(s.VersionTimeout, 30);
  again.VersionTimeout = 2;
  SaveSettingsAtExit(st, again);
  LoadSettings(st, env, s);
  EXPECT_EQ(s.VersionTimeout, 2);
  // Writes 0 straight into the store, past SaveSettingsAtExit, so the lower limit is applied on
  // load and the value reads back as 1.
  st.WriteInteger(kSectionLiveUpdate, "VersionTimeout", 0);
  LoadSettings(st, env, s);
  EXPECT_EQ(s.VersionTimeout, 1);
}

#ifdef CVLTOOL_PATH
TEST(VersionInfo, CvltoolMakeVersionInfo) {
  std::string dir = cvltest::TempDir("makeversioninfo");
  std::string textPath = dir + "/news.html";
  std::ofstream(textPath) << "<h2>Corvalin 2.3</h2><p>Kerning pairs can be sorted.</p>";
  std::string out = dir + "/cvlnewversion.dat";
  // Every optional flag is given, so the written file carries a website, download, installer and
  // expiry for the reader to check.
  std::string cmd = std::string(CVLTOOL_PATH) + " make-version-info --version 2.3b --text " + textPath +
                    " --website https://corvalin.example/ --download https://corvalin.example/dl/setup.run"
                    " --installer setup.run --expires 2999-12-31 " + out;
  std::string output;
  ASSERT_EQ(cvltest::RunCommand(cmd, &output), 0) << output;
  std::vector<unsigned char> raw = cvltest::ReadFileBytes(out);
  TVersionInfoCheck c = ParseVersionInfo(std::vector<uint8_t>(raw.begin(), raw.end()), kNow);
  ASSERT_TRUE(c.Usable()) << c.Detail;
  EXPECT_EQ(c.Info.Major, 2);
  EXPECT_EQ(c.Info.Minor, 3);
  EXPECT_EQ(c.Info.Suffix, "b");
  // --expires goes through DayTimeOfDate, so the stored expiry is that day at day fraction 0.
  EXPECT_EQ(c.Info.Expiry, DayTimeOfDate(2999, 12, 31));
  EXPECT_EQ(c.Info.InstallerName, "setup.run");
  EXPECT_EQ(c.Text, "<h2>Corvalin 2.3</h2><p>Kerning pairs can be sorted.</p>");

  // Refusals: one line on stderr, a non-zero exit, no file.
  const struct {
    const char* args;
    const char* says;
  } bad[] = {
      {"--version 2.3 --text NEWS --download https://e.org/x --installer ../../x OUT", "bare file name"},
      {"--version 2.3 --text NEWS --website 'javascript:alert(1)' OUT", "website"},
      {"--version two --text NEWS OUT", "--version"},
      {"--version 2.3 --text NEWS --expires tomorrow OUT", "--expires"},
      {"--version 2.3 --text " "/nonexistent/news.html OUT", "cannot read"},
      {"--version 2.3 --text NEWS --download https://e.org/x OUT", "go together"},
  };
  for (const auto& b : bad) {
    std::string args = b.args;
    // OUT becomes the shared bad.dat path. NEWS becomes the real text file only where it appears,
    // since the unreadable-text case names its own path.
    args.replace(args.find("OUT"), 3, dir + "/bad.dat");
    if (size_t n = args.find("NEWS"); n != std::string::npos) args.replace(n, 4, textPath);
    std::string said;
    EXPECT_NE(cvltest::RunCommand(std::string(CVLTOOL_PATH) + " make-version-info " + args, &said), 0) << b.args;
    EXPECT_NE(said.find(b.says), std::string::npos) << b.args << ": " << said;
    // All cases share one output path, so a file left by any refusal would also fail every later
    // case.
    EXPECT_TRUE(cvltest::ReadFileBytes(dir + "/bad.dat").empty()) << b.args;
  }
}
#endif
