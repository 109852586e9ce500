#pragma once
#include <cstdint>
#include <string>

namespace cvl {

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
  int32_t DefaultZoomValue = 1000;     // "Default Zoom Value"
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
  uint8_t GlytphOffsetType = 1;

  // 2.0\Live Update proxy
  std::string ProxyServer;
  int32_t ProxyPort = 0;
  bool ProxyUse = false;
};

// The process-wide values every part of the program reads.
TCVLSettings& CVLSettings();

}  // namespace cvl
