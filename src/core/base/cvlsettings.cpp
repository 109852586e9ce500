/*
 * Loads the program's settings from a key-value store into one shared TCVLSettings, writes the
 * update-related values back at exit, and holds helpers for day-times, proxy text and associated
 * program names. LoadSettings first resets everything to defaults, seeds the proxy from the
 * system, then reads the stored values, clamping sizes and the timeout; many integers missing from
 * the store are written back with their default. The stored proxy values are read last, so they
 * override the system ones.
 */
#include "base/cvlsettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "base/numeric.h"

namespace cvl {

// One instance for the whole program, built on the first call.
TCVLSettings& CVLSettings() {
  static TCVLSettings settings;
  return settings;
}

namespace {

// 1 January 1970 counted from 30 December 1899.
constexpr double kUnixEpochDay = 25569.0;

void ReadStringValue(TSettingsStore& store, const char* section, const char* name, std::string& value) {
  store.ReadString(section, name, value);
}

// With writeIfAbsent a missing key gets the current default written, so the store holds it from
// then on.
void ReadIntegerValue(TSettingsStore& store, const char* section, const char* name, int32_t& value,
                      bool writeIfAbsent) {
  if (!store.ReadInteger(section, name, value) && writeIfAbsent) store.WriteInteger(section, name, value);
}

int32_t Limited(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

bool IsDecimal(const std::string& s) {
  // At most nine digits, so atoi cannot overflow a 32-bit int: 999999999 is the largest accepted
  // value.
  if (s.empty() || s.size() > 9) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The current value's text is the fallback; on a missing key false is returned and value is
// unchanged. AssociateCVLFiles is decoded by its own rule.
bool ReadFlag(TSettingsStore& store, const std::string& section, const std::string& name, bool& value) {
  std::string text = FlagText(value);
  if (!store.ReadString(section, name, text)) return false;
  value = name == "AssociateCVLFiles" ? StoredAssociateFlag(text) : StoredFlag(text);
  return true;
}

bool WriteFlag(TSettingsStore& store, const std::string& section, const std::string& name, bool value) {
  return store.WriteString(section, name, FlagText(value));
}

// Example: moment 0 with a local offset of +3600 seconds gives 3600 / 86400 + 25569 = 25569.0417,
// while at UTC it gives 25569 exactly.
double LocalDayTime(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  // tm_gmtoff: the local offset east of UTC in seconds, summer time included.
  double localSeconds = static_cast<double>(moment) + static_cast<double>(local.tm_gmtoff);
  return localSeconds / 86400.0 + kUnixEpochDay;
}

int32_t DayNumber(double dayTime) { return Checked<int32_t>(Nearest(dayTime)); }

// Example: ftp=a:21;http=b:3128 finds HTTP= in any letter case, keeps b:3128, and gives host b and
// port 3128; plain b:3128 gives the same.
TProxyAddress ParseProxyServerText(const std::string& text) {
  TProxyAddress result;
  std::string rest = text;
  size_t http = Upper(rest).find("HTTP=");
  if (http != std::string::npos) rest = rest.substr(http + 5);
  size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    result.Host = rest.substr(0, colon);
    std::string port = rest.substr(colon + 1);
    size_t semi = port.find(';');
    if (semi != std::string::npos) port = port.substr(0, semi);
    // An empty, non-digit or over-long port gives 80, for example for b:x or b: alone.
    result.Port = IsDecimal(port) ? std::atoi(port.c_str()) : 80;
  } else {
    // Without a colon only the host is set, cut at the first semicolon; Port keeps its default.
    size_t semi = rest.find(';');
    result.Host = semi == std::string::npos ? rest : rest.substr(0, semi);
  }
  return result;
}

std::string SystemProxyFromEnvironment(const std::string& value) {
  std::string v = value;
  // Surrounding blanks are not part of the address.
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.pop_back();
  size_t start = 0;
  while (start < v.size() && std::isspace(static_cast<unsigned char>(v[start]))) ++start;
  v = v.substr(start);
  size_t scheme = v.find("://");
  if (scheme != std::string::npos) v = v.substr(scheme + 3);
  size_t slash = v.find('/');
  if (slash != std::string::npos) v = v.substr(0, slash);
  size_t at = v.rfind('@');
  if (at != std::string::npos) v = v.substr(at + 1);
  return v;
}

// Resets s completely first, so nothing from an earlier load survives.
void LoadSettings(TSettingsStore& store, const TSettingsEnvironment& env, TCVLSettings& s) {
  s = TCVLSettings{};
  s.ProgramFolder = env.ProgramFolder;
  s.TipsFileName = env.ProgramFolder + "cvl.tip";
  s.PreviewFileName = env.ProgramFolder + "cvlpreview.txt";

  // Proxy defaults come from the system before the program's own values are read.
  TProxyAddress sys = ParseProxyServerText(env.SystemProxyServer);
  s.ProxyServer = sys.Host;
  s.ProxyPort = sys.Port;
  s.ProxyUse = env.SystemProxyEnabled;

  ReadFlag(store, kSectionDefault, "Copy to Fonts Folder", s.CopyToFontsFolder);

  ReadIntegerValue(store, kSectionInterface, "SingleWidth", s.SingleWidth, true);
  s.SingleWidth = Limited(s.SingleWidth, 32, 256);
  ReadIntegerValue(store, kSectionInterface, "SingleHeight", s.SingleHeight, true);
  s.SingleHeight = Limited(s.SingleHeight, 32, 256);
  // The default glyph size is half the smaller clamped cell side, e.g. width 300 clamps to 256 and
  // height 40 stays, giving 20; a stored GlyphSize replaces it and is not clamped.
  s.GlyphSize = std::min(s.SingleWidth, s.SingleHeight) / 2;
  ReadIntegerValue(store, kSectionInterface, "GlyphSize", s.GlyphSize, true);

  ReadIntegerValue(store, kSectionInterface, "SamplesSingleWidth", s.SamplesSingleWidth, true);
  s.SamplesSingleWidth = Limited(s.SamplesSingleWidth, 32, 256);
  ReadIntegerValue(store, kSectionInterface, "SamplesSingleHeight", s.SamplesSingleHeight, true);
  s.SamplesSingleHeight = Limited(s.SamplesSingleHeight, 32, 256);
  s.SamplesGlyphSize = std::min(s.SamplesSingleWidth, s.SamplesSingleHeight) / 2;
  ReadIntegerValue(store, kSectionInterface, "SamplesGlyphSize", s.SamplesGlyphSize, true);

  ReadFlag(store, kSectionInterface, "Use Color", s.UseColor);
  ReadFlag(store, kSectionDefault, "AssociateCVLFiles", s.AssociateCVLFiles);
  ReadFlag(store, kSectionDefault, "Create Backup", s.CreateBackup);
  ReadFlag(store, kSectionDefault, "Backup Original", s.BackupOriginal);
  ReadFlag(store, kSectionDefault, "Redraw while moving", s.RedrawWhileMoving);
  ReadFlag(store, kSectionDefault, "Snap to gridlines", s.SnapToGridlines);
  if (!ReadFlag(store, kSectionDefault, "Want Zoom Centered", s.WantZoomCentered))
    WriteFlag(store, kSectionDefault, "Want Zoom Centered", s.WantZoomCentered);
  ReadIntegerValue(store, kSectionDefault, "Default Zoom Value", s.DefaultZoomValue, true);
  s.SamplesFilename = env.ProgramFolder + "Samples.smp";
  ReadStringValue(store, kSectionDefault, "Samples Filename", s.SamplesFilename);

  ReadIntegerValue(store, kSectionInterface, "UndoOptionOverviewMaxCount", s.UndoOptionOverviewMaxCount, true);
  ReadIntegerValue(store, kSectionInterface, "UndoOptionOverviewMaxSize", s.UndoOptionOverviewMaxSize, true);
  ReadIntegerValue(store, kSectionInterface, "UndoOptionSimpleEditMaxCount", s.UndoOptionSimpleEditMaxCount, true);
  ReadIntegerValue(store, kSectionInterface, "UndoOptionSimpleEditMaxSize", s.UndoOptionSimpleEditMaxSize, true);

  ReadIntegerValue(store, kSectionEditor, "DeleteEmptyGlyphType", s.DeleteEmptyGlyphType, true);
  ReadIntegerValue(store, kSectionEditor, "DeleteEmptyGlyphDepType", s.DeleteEmptyGlyphDepType, true);
  ReadIntegerValue(store, kSectionEditor, "DeleteSimpleGlyphType", s.DeleteSimpleGlyphType, true);
  ReadIntegerValue(store, kSectionEditor, "DeleteSimpleGlyphDepType", s.DeleteSimpleGlyphDepType, true);
  ReadIntegerValue(store, kSectionEditor, "DeleteCompositeGlyphType", s.DeleteCompositeGlyphType, true);
  ReadIntegerValue(store, kSectionEditor, "DeleteCompositeGlyphDepType", s.DeleteCompositeGlyphDepType, true);

  // Not written back when absent.
  ReadIntegerValue(store, kSectionTipOfTheDay, "ShowOnStartup", s.ShowOnStartup, false);
  ReadIntegerValue(store, kSectionTest, "CVLPreviewFontSize", s.CVLPreviewFontSize, true);
  // Without a stored value this is one less than today's DayNumber.
  s.LatestVersion = DayNumber(env.Now) - 1;
  ReadIntegerValue(store, kSectionLiveUpdate, "LatestVersion", s.LatestVersion, true);

  // Read into int32_t and stored as uint8_t, so only the low eight bits survive, e.g. 300 becomes
  // 44.
  int32_t caption = s.GlyphCaptionType, offset = s.GlyphOffsetType;
  ReadIntegerValue(store, kSectionOverview, "GlyphCaptionType", caption, true);
  ReadIntegerValue(store, kSectionOverview, "GlytphOffsetType", offset, true);
  // Held as bytes.
  s.GlyphCaptionType = static_cast<uint8_t>(caption);
  s.GlyphOffsetType = static_cast<uint8_t>(offset);

  ReadFlag(store, kSectionInterface, "Show Utilities", s.ShowUtilities);

  // The program's own proxy values replace the system's where present.
  store.ReadString(kSectionLiveUpdate, "ProxyServer", s.ProxyServer);
  // Missing proxy keys leave the system's values and are not written here; SaveSettingsAtExit
  // writes them.
  store.ReadInteger(kSectionLiveUpdate, "ProxyPort", s.ProxyPort);
  std::string use = s.ProxyUse ? "Yes" : "No";
  // Any letter case of "Yes" counts: the value may have been written by hand or by another tool.
  if (store.ReadString(kSectionLiveUpdate, "ProxyUse", use)) s.ProxyUse = EqualsIgnoringCase(use, "Yes");
  store.ReadString(kSectionLiveUpdate, "VersionServer", s.VersionServer);
  store.ReadInteger(kSectionLiveUpdate, "VersionTimeout", s.VersionTimeout);
  // A stored 0 becomes 1 and 5000 becomes 3600, so a loaded value never gives TimeoutSeconds 0,
  // which waits without end.
  s.VersionTimeout = std::clamp<int32_t>(s.VersionTimeout, 1, 3600);
}

// Different lengths are never equal; YES and yes match Yes, Y does not.
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Writes only the snap flag and the update values; all other settings are not written here.
void SaveSettingsAtExit(TSettingsStore& store, const TCVLSettings& s) {
  WriteFlag(store, kSectionDefault, "Snap to gridlines", s.SnapToGridlines);
  store.WriteString(kSectionLiveUpdate, "ProxyServer", s.ProxyServer);
  store.WriteInteger(kSectionLiveUpdate, "ProxyPort", s.ProxyPort);
  store.WriteString(kSectionLiveUpdate, "ProxyUse", s.ProxyUse ? "Yes" : "No");
  store.WriteString(kSectionLiveUpdate, "VersionServer", s.VersionServer);
  store.WriteInteger(kSectionLiveUpdate, "VersionTimeout", s.VersionTimeout);
}

// Keeps the part after the last slash, backslash or colon, cuts at the first character not allowed
// in a file name and at %1, then drops trailing spaces. Example: "C:\Tools\app.exe" "%1" gives
// app.exe" "%1" after the last backslash, then is cut at the quote to app.exe.
std::string AssociatedProgramName(const std::string& command) {
  size_t start = command.find_last_of("/\\:");
  std::string name = start == std::string::npos ? command : command.substr(start + 1);
  size_t bad = name.find_first_of("/\\:*?\"<>|");
  if (bad != std::string::npos) name = name.substr(0, bad);
  size_t arg = name.find("%1");
  if (arg != std::string::npos) name = name.substr(0, arg);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace cvl
