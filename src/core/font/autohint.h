#pragma once
// Autohinting: new TrueType hinting instructions for every glyph, made by the ttfautohint
// library from the outlines alone. Outline edits drop a glyph's instructions (they no longer
// fit its points), so an edited font renders unhinted at small sizes until it is hinted
// again; this is the one step that does it.
//
// The library works on a whole font file: the font is written to memory, hinted there, and
// what the hinter changed (the glyphs' instructions, fpgm, prep, cvt, gasp, the hinting
// fields of maxp, head's flags, the device metrics tables it drops, and with "hint
// composites" its extra glyph) is taken back into the font as one undo step "Autohint".
// Every other table stays as it was.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "font/tables/bytes.h"

namespace cvl {

class TFTfont;

// How stems and blue zones are rounded, for one kind of rendering.
enum class TStemWidthMode { Natural = -1, Quantized = 0, Strong = 1 };

struct TAutohintOptions {
  // Sizes (pixels per em) the hints are tuned for.
  int HintingRangeMin = 8;
  int HintingRangeMax = 50;
  // Up to this size the x-height is rounded up more often (0: never), which helps
  // legibility at small sizes.
  int IncreaseXHeight = 14;
  TStemWidthMode GrayscaleStems = TStemWidthMode::Quantized;
  TStemWidthMode GdiClearTypeStems = TStemWidthMode::Strong;
  TStemWidthMode DirectWriteStems = TStemWidthMode::Quantized;
  // The script (four-letter tag from AutohintScripts, "none" for none) whose hinting is used
  // for glyphs no script claims.
  std::string FallbackScript = "none";
  // Composite glyphs get their own hints (this adds a glyph ".ttfautohint" at the end of the
  // font) instead of using their components' hints.
  bool HintComposites = false;
  // Hint a font that has none of the standard characters a script's stems are measured on.
  bool SymbolFont = false;
  // Hint a font whose OS/2 embedding bits say it must not be changed (only with the owner's
  // permission).
  bool IgnoreRestrictions = false;
};

// The options' values as the setting names and the command line word them.
const char* StemWidthModeName(TStemWidthMode mode);  // "natural", "quantized", "strong"
std::optional<TStemWidthMode> StemWidthModeOfName(const std::string& name);

struct TAutohintScript {
  std::string Tag;          // "latn"
  std::string Description;  // "Latin"
};
// The scripts the hinter knows, "none" last.
const std::vector<TAutohintScript>& AutohintScripts();

// Why options cannot be used; "" when they can.
std::string AutohintOptionsProblem(const TAutohintOptions& options);

struct TAutohintError {
  int Code = 0;              // the library's error code; 0 for an option or model problem
  std::string LibraryText;   // the library's own words for the code
  std::string Meaning;       // what it means for this font, and what to do
  bool Canceled = false;     // the user stopped it
  // One sentence pair for the user: "The hinter reports: ... . ..."
  std::string Text() const;
};

// Called after each glyph with the glyphs done and the total; false stops the hinting.
using TAutohintProgress = std::function<bool(int done, int total)>;

// Hints a TrueType file image; the hinted image, or why not.
struct TAutohintImageResult {
  TBytes Image;
  std::optional<TAutohintError> Error;
};
TAutohintImageResult AutohintImage(TByteSpan image, const TAutohintOptions& options,
                                   const TAutohintProgress& progress = {});

// Hints the font in memory and takes the result into it as one undo step "Autohint"
// (nothing changes when it fails or is stopped). The error, or nothing on success.
std::optional<TAutohintError> AutohintFont(TFTfont& font, const TAutohintOptions& options,
                                           const TAutohintProgress& progress = {});

// The glyphs (numbers from 1) of a hinted font that have an outline but no instructions:
// simple glyphs edited since the font was last hinted. Empty for a font without hinting
// programs (no fpgm and no prep), where no glyph is expected to carry instructions.
std::vector<int> GlyphsWithoutHints(const TFTfont& font);
// The parts of it, for a view that asks glyph by glyph: the font has hinting programs; glyph
// n (from 1) has contours and no instructions.
bool HasHintingPrograms(const TFTfont& font);
bool GlyphWithoutHints(const TFTfont& font, int n);

// The options as the Autohint dialog last left them, in the settings section
// AutohintSettingsSection; a stored value that is not valid gives the default. The view's
// flag for glyphs edited since the last autohint lives there too.
class TSettingsStore;
inline constexpr const char* AutohintSettingsSection = "2.0\\Autohint";
TAutohintOptions ReadAutohintOptions(TSettingsStore& store);
void WriteAutohintOptions(TSettingsStore& store, const TAutohintOptions& options);
bool ReadFlagUnhintedGlyphs(TSettingsStore& store);
void WriteFlagUnhintedGlyphs(TSettingsStore& store, bool flag);

// The library's version, "1.8.3".
std::string AutohintLibraryVersion();

}  // namespace cvl
