#pragma once
#include <cstdint>
#include <ctime>
#include <string>

#include "base/settingsstore.h"

namespace cvl {

// Section names under "Software\Brantel\Corvalin\".
inline constexpr const char* kSectionDefault = "2.0\\Default Settings";
inline constexpr const char* kSectionInterface = "2.0\\Interface Settings";
inline constexpr const char* kSectionEditor = "2.0\\Editor Options";
inline constexpr const char* kSectionTipOfTheDay = "2.0\\Tip of the Day";
inline constexpr const char* kSectionTest = "2.0\\Test Settings";
inline constexpr const char* kSectionLiveUpdate = "2.0\\Live Update";
inline constexpr const char* kSectionOverview = "2.0\\Overview Window";
inline constexpr const char* kSectionClosedFiles = "2.0\\Closed Font Files";
inline constexpr const char* kSectionMainWindow = "2.0\\Main Window";
inline constexpr const char* kSectionToolbars = "2.0\\Toolbars";

// The web server the version check asks unless "VersionServer" names another (README.md).
inline constexpr const char* kDefaultVersionServer = "https://corvalin.brantel.example";

// The process-wide settings, read once at start before any window exists and written
// back at the end (or when a dialog changes one). Defaults are the values used when
// nothing is stored.
struct TCVLSettings {
  // 2.0\Default Settings
  bool CopyToFontsFolder = true;       // "Copy to Fonts Folder"
  bool AssociateCVLFiles = false;      // "AssociateCVLFiles"
  bool CreateBackup = true;            // "Create Backup"
  bool BackupOriginal = true;          // "Backup Original"
  bool RedrawWhileMoving = true;       // "Redraw while moving"
  bool SnapToGridlines = true;         // "Snap to gridlines"
  bool WantZoomCentered = true;        // "Want Zoom Centered"
  int32_t DefaultZoomValue = 1000;     // "Default Zoom Value", hundredths of a percent
  std::string SamplesFilename;         // "Samples Filename"

  // 2.0\Interface Settings
  int32_t SingleWidth = 52;
  int32_t SingleHeight = 52;
  int32_t GlyphSize = 26;
  int32_t SamplesSingleWidth = 64;
  int32_t SamplesSingleHeight = 56;
  int32_t SamplesGlyphSize = 28;
  bool UseColor = true;                // "Use Color"
  int32_t UndoOptionOverviewMaxCount = 0;
  int32_t UndoOptionOverviewMaxSize = 0;    // kilobytes
  int32_t UndoOptionSimpleEditMaxCount = 0;
  int32_t UndoOptionSimpleEditMaxSize = 0;  // kilobytes
  bool ShowUtilities = false;          // "Show Utilities"

  // 2.0\Editor Options: 0 "Always", 1 "Confirm first", 2 "Not Allowed"
  int32_t DeleteEmptyGlyphType = 0;
  int32_t DeleteEmptyGlyphDepType = 0;
  int32_t DeleteSimpleGlyphType = 0;
  int32_t DeleteSimpleGlyphDepType = 1;
  int32_t DeleteCompositeGlyphType = 1;
  int32_t DeleteCompositeGlyphDepType = 1;

  // 2.0\Tip of the Day, 2.0\Test Settings, 2.0\Live Update
  int32_t ShowOnStartup = 1;
  int32_t CVLPreviewFontSize = 32;
  int32_t LatestVersion = 0;

  // 2.0\Overview Window
  uint8_t GlyphCaptionType = 0;
  uint8_t GlyphOffsetType = 1;  // stored as "GlytphOffsetType", the key settings files use

  // 2.0\Live Update proxy
  std::string ProxyServer;
  int32_t ProxyPort = 80;
  bool ProxyUse = false;
  // "VersionServer": scheme and host (and port) of the web server Help > New Version asks.
  std::string VersionServer = kDefaultVersionServer;
  // "VersionTimeout": seconds the version check waits for the server to send anything before
  // it gives up (1..3600).
  int32_t VersionTimeout = 30;

  // Derived at start, not stored.
  std::string ProgramFolder;      // read-only program data (templates, tips, samples), ends with "/"
  std::string TipsFileName;       // ProgramFolder + "cvl.tip"
  std::string PreviewFileName;    // ProgramFolder + "cvlpreview.txt"
};

// The process-wide values every part of the program reads.
TCVLSettings& CVLSettings();

// What the start reads from the machine besides the store (the program fills it: see
// platform/settingsenvironment.h).
struct TSettingsEnvironment {
  std::string ProgramFolder;    // ends with "/"
  double Now = 0;               // local date and time as days since 30 December 1899
  // The system's proxy text and whether the system enables it; on Linux the value of
  // http_proxy (or HTTP_PROXY), normalised by SystemProxyFromEnvironment.
  std::string SystemProxyServer;
  bool SystemProxyEnabled = false;
};

// Fills settings from the store in the order of the start-up list, storing the defaults
// marked "written if absent" and limiting the cell sizes in memory only.
void LoadSettings(TSettingsStore& store, const TSettingsEnvironment& env, TCVLSettings& settings);
inline void LoadSettings(TSettingsStore& store, const TSettingsEnvironment& env) {
  LoadSettings(store, env, CVLSettings());
}
// Writes "Snap to gridlines", the three proxy values and the version server back.
void SaveSettingsAtExit(TSettingsStore& store, const TCVLSettings& settings);
inline void SaveSettingsAtExit(TSettingsStore& store) { SaveSettingsAtExit(store, CVLSettings()); }

// Stored booleans: "1" is on, anything else off; "AssociateCVLFiles" is on unless "0".
inline bool StoredFlag(const std::string& text) { return text == "1"; }
inline bool StoredAssociateFlag(const std::string& text) { return text != "0"; }
inline std::string FlagText(bool on) { return on ? "1" : "0"; }
// ASCII comparison without regard to letter case ("YES", "yes" and "Yes" are equal).
bool EqualsIgnoringCase(const std::string& a, const std::string& b);

// Reads a boolean value, leaving the default when absent.
bool ReadFlag(TSettingsStore& store, const std::string& section, const std::string& name, bool& value);
bool WriteFlag(TSettingsStore& store, const std::string& section, const std::string& name, bool value);

// Days since 30 December 1899 of a moment, in local time, with the time of day as fraction.
double LocalDayTime(std::time_t moment);
// Today's day number: the local day time rounded to the nearest whole day.
int32_t DayNumber(double dayTime);

// The proxy server text as the system keeps it, cut down to host and port:
// an "HTTP=" entry is preferred, a host ends at ":" or ";", a port that is not a number is 80.
struct TProxyAddress {
  std::string Host;
  int32_t Port = 80;
};
TProxyAddress ParseProxyServerText(const std::string& text);

// Turns an http_proxy value ("http://user:secret@host:3128/") into the system's proxy text
// form ("host:3128"): the scheme, any user name and password, and the path are dropped
// (credentials never reach the settings store).
std::string SystemProxyFromEnvironment(const std::string& value);

// The program named by an open command ("\"/usr/bin/foo\" \"%1\"" -> "foo"): the file-name
// part of the command, cut before the first character a file name cannot hold and before "%1".
std::string AssociatedProgramName(const std::string& command);

}  // namespace cvl
