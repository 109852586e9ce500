/*
 * Runs the ttfautohint library on a font and takes its result back into the font. AutohintFont
 * writes the font to a file image, first dropping an earlier ".ttfautohint" glyph that the hinter
 * would refuse. AutohintImage passes that image to TTF_autohint along with the options and a
 * progress thunk. The hinted image is then read into a second font, and the font takes from it the
 * glyph instructions, any added glyph, head flags, maxp limits, gasp and the raw hinting tables.
 * The prior glyphs, tables and raw tables are snapshotted before any change and recorded for undo
 * afterwards. The rest of the code validates options, names stem modes, finds glyphs lacking
 * instructions and keeps the options in a settings store.
 */
#include "font/autohint.h"

#include <ttfautohint.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/errors.h"
#include "base/numeric.h"
#include "base/settingsstore.h"
#include "font/font.h"
#include "font/glyphsnapshot.h"
#include "font/tables/gasp.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/hmtx.h"
#include "font/tables/maxp.h"
#include "font/tables/post.h"
#include "font/tablesnapshot.h"
#include "undo/kelundoredorepeat.h"

namespace cvl {

const char* StemWidthModeName(TStemWidthMode mode) {
  switch (mode) {
    case TStemWidthMode::Natural: return "natural";
    case TStemWidthMode::Quantized: return "quantized";
    case TStemWidthMode::Strong: return "strong";
  }
  // Reached only for a value outside the three enumerators.
  return "quantized";
}

std::optional<TStemWidthMode> StemWidthModeOfName(const std::string& name) {
  // Looks the name up through StemWidthModeName, so the two directions cannot disagree. The match
  // is exact: "Strong" gives nullopt.
  for (TStemWidthMode m : {TStemWidthMode::Natural, TStemWidthMode::Quantized, TStemWidthMode::Strong})
    if (name == StemWidthModeName(m)) return m;
  return std::nullopt;
}

const std::vector<TAutohintScript>& AutohintScripts() {
  // The library's own list of scripts; "none" is its last entry.
  static const std::vector<TAutohintScript> scripts = [] {
    std::vector<TAutohintScript> list;
// Each SCRIPT entry in the library's header expands to one push of its stringized first argument
// as the tag and its third argument as the description. The list is built once, on the first call.
#define SCRIPT(s, S, d, h, H, ss) list.push_back({#s, d});
#include <ttfautohint-scripts.h>
#undef SCRIPT
    return list;
  }();
  return scripts;
}

std::string AutohintOptionsProblem(const TAutohintOptions& o) {
  if (o.HintingRangeMin < 2) return "The smallest hinted size must be 2 pixels per em or more.";
  if (o.HintingRangeMax < o.HintingRangeMin)
    return "The largest hinted size must not be smaller than the smallest (" + std::to_string(o.HintingRangeMin) + ").";
  if (o.HintingRangeMax > 1000) return "The largest hinted size must be 1000 pixels per em or less.";
  // 0 switches the increase off; otherwise the limit must be between 6 and 1000, so 5 is refused.
  if (o.IncreaseXHeight != 0 && (o.IncreaseXHeight < 6 || o.IncreaseXHeight > 1000))
    return "The x-height increase limit must be 0 (off) or a size from 6 pixels per em.";
  const auto& scripts = AutohintScripts();
  // The fallback must equal one of the library's tags exactly.
  if (std::none_of(scripts.begin(), scripts.end(), [&](const TAutohintScript& s) { return s.Tag == o.FallbackScript; }))
    return "'" + o.FallbackScript + "' is not a script the hinter knows (latn, cyrl, grek, ... or none).";
  return "";
}

std::string TAutohintError::Text() const {
  // A cancel wins over any library text, since the font is left unchanged either way.
  if (Canceled) return "Autohint was cancelled; the font is unchanged.";
  if (LibraryText.empty()) return Meaning;
  return "The hinter reports: " + LibraryText + ". " + Meaning;
}

namespace {

// What an error of the library means for the font in hand, and what the user can do.
std::string MeaningOf(int code) {
  switch (code) {
    case TA_Err_Missing_Legal_Permission:
      return "The font's embedding bits (OS/2 fsType) say it may not be changed. Hint it only with its owner's "
             "permission, which the option to ignore the restriction records.";
    case TA_Err_Hinter_Overflow:
      return "The instructions for this font would pass a limit of the TrueType format; try a smaller hinting range.";
    case TA_Err_Missing_Glyph:
      return "The font lacks the standard characters (like 'o' for Latin) the hinter measures stems on; choose a "
             "fallback script or hint it as a symbol font.";
    case TA_Err_Missing_Unicode_CMap:
      return "The font has no Unicode character map, which the hinter needs to find the characters of each script.";
    case TA_Err_Missing_Symbol_CMap:
      return "The symbol font has no symbol character map (platform 3, encoding 0).";
    case TA_Err_Already_Processed:
      return "The font was hinted by ttfautohint before and the hinter refuses to hint its output again.";
    case TA_Err_Invalid_Font_Type:
      return "Only fonts with TrueType outlines can be hinted.";
    case TA_Err_Canceled:
      return "The font is unchanged.";
    case TA_Err_Invalid_FreeType_Version:
      return "The FreeType library on this system is too old for the hinter.";
    default:
      break;
  }
  // Codes from the first x-height snapping error up to, but not including, the first control
  // syntax error are reported as invalid x-height snapping settings.
  if (code >= TA_Err_XHeightSnapping_Invalid_Character && code < TA_Err_Control_Syntax_Error)
    return "The x-height snapping settings are not valid.";
  return "FreeType could not process the font as written (error " + std::to_string(code) +
         "); the font is unchanged.";
}

// Carries the caller's callback through the library's void pointer and records whether that
// callback asked to stop.
struct TProgressContext {
  const TAutohintProgress* Progress = nullptr;
  bool Stopped = false;
};

// The two unnamed arguments are ignored. A nonzero return asks the library to stop.
int ProgressThunk(long current, long total, long, long, void* data) {
  auto* context = static_cast<TProgressContext*>(data);
  // Without a callback, with an empty function, or with a negative count, hinting simply
  // continues.
  if (!context->Progress || !*context->Progress || current < 0) return 0;
  // Reports current + 1 capped at total: current 9 of 10 gives 10/10, and so does current 10.
  if (!(*context->Progress)(int(std::min<long>(current + 1, total)), int(total))) {
    context->Stopped = true;
    return 1;
  }
  return 0;
}

// The tables the hinter writes, adds or drops besides those the font interprets: the
// hinting programs and the control values, the device metrics that old instructions
// produced, its own parameter table and a signature it cannot keep.
const std::vector<std::string>& HintingRawTags() {
  // "cvt " keeps its trailing space because tags are four bytes long.
  static const std::vector<std::string> tags = {"fpgm", "prep", "cvt ", "hdmx", "LTSH", "VDMX", "TTFA", "DSIG"};
  return tags;
}

// The raw hinting tables of a font as they are, for undo: per tag, present or not, and the
// bytes. Restoring puts back, adds or removes each.
TBytes EncodeRawTables(const TFTfont& font) {
  // Layout: the tag count, then for each tag its u32 code, a presence byte and, when present, the
  // u32 length and the bytes. RawTablesCallback reads it in the same order.
  TByteWriter w;
  const auto& tags = HintingRawTags();
  w.U32(Checked<uint32_t>(tags.size()));
  for (const std::string& tag : tags) {
    w.U32(StringToTag(tag));
    const TFTunknown* t = font.RawTable(tag);
    w.U8(t ? 1 : 0);
    if (t) {
      w.U32(Checked<uint32_t>(t->Data.size()));
      w.Bytes(t->Data);
    }
  }
  return w.Take();
}

// Sets a raw table of the font to data (adding it when the font has none), or removes it.
void PutRawTable(TFTfont& font, const std::string& tag, const TBytes* data) {
  TFTunknown* now = font.RawTable(tag);
  if (data) {
    if (now) {
      now->Data = *data;
    } else {
      TFTunknown t;
      t.Tag = StringToTag(tag);
      t.Data = *data;
      font.Unknowns.push_back(std::move(t));
      // Keeps NumTables in step with the added table; RemoveTable lowers it again.
      font.CountAddedTable();
    }
  } else if (now) {
    font.RemoveTable(tag);
  }
}

TUndoCallback RawTablesCallback(TFTfont* font) {
  return [font](TByteSpan b1, TByteSpan, TByteSpan) {
    TByteReader r(b1);
    // Sized from the stored count. A tag whose presence byte is 0 keeps an empty optional, which
    // PutRawTable turns into a removal.
    std::vector<std::pair<std::string, std::optional<TBytes>>> stored(r.U32());
    for (auto& [tag, data] : stored) {
      tag = TagToString(r.U32());
      if (r.U8()) {
        TByteSpan bytes = r.Bytes(r.U32());
        data = TBytes(bytes.begin(), bytes.end());
      }
    }
    // The current tables are recorded with the same callback before any change, so this restore
    // can itself be reversed. Encoding after the loop would capture the restored state instead.
    font->UndoEngine->AddUndo(EncodeRawTables(*font), {}, {}, RawTablesCallback(font));
    for (auto& [tag, data] : stored) PutRawTable(*font, tag, data ? &*data : nullptr);
  };
}

// Code stays 0, which marks an option or model problem rather than a library error.
TAutohintError ModelError(const std::string& text) {
  TAutohintError e;
  e.Meaning = text;
  return e;
}

// Takes the instructions the hinter wrote for glyph n into the font's glyph; with hint
// composites also the component the hinter added to a composite glyph.
void TakeGlyphHints(TFTglyf& glyf, const TFTglyf& hinted, int n, bool withComponents) {
  TGlyphEntry& ours = glyf.Entry(n);
  const TGlyphEntry& theirs = hinted.Entry(n);
  // A glyph whose kind differs between the two fonts is left as it is.
  if (ours.Kind != theirs.Kind) return;
  if (ours.Kind == TGlyphKind::Simple && ours.Simple && theirs.Simple) {
    ours.Simple->Instructions = theirs.Simple->Instructions;
    // The stored length follows the copied instructions; Checked guards the 16-bit field.
    ours.Simple->InstructionLength = Checked<uint16_t>(ours.Simple->Instructions.size());
  } else if (ours.Kind == TGlyphKind::Composite && ours.Composite && theirs.Composite) {
    ours.Composite->Instructions = theirs.Composite->Instructions;
    ours.Composite->InstructionLength = Checked<uint16_t>(ours.Composite->Instructions.size());
    if (withComponents) ours.Composite->Components = theirs.Composite->Components;
  }
}

// The glyph number of the glyph the hinter adds for composites (it is the last one and
// named ".ttfautohint"); 0 when the font has none.
constexpr const char* MarkerGlyphName = ".ttfautohint";

int MarkerGlyph(const TFTfont& font) {
  const TFTglyf* glyf = font.Table<TFTglyf>();
  const TFTpost* post = font.Table<TFTpost>();
  TNameFormat2 name;
  // Glyph numbers start at 1, so Count() is the last glyph. A missing table, an empty font or an
  // unreadable name all give 0.
  if (!glyf || !post || glyf->Count() == 0 || !post->GetGlyphName(glyf->Count(), name)) return 0;
  return name.Name == MarkerGlyphName ? glyf->Count() : 0;
}

// The hinter refuses a font that holds its glyph for composites. Hinting such a font again,
// the image it gets is the font without that glyph and without the components that place
// it; the glyph is the last, so no other glyph changes its number.
TBytes ImageWithoutMarker(const TBytes& image, int marker) {
  TFTfont font;
  // The ERangeError is caught by AutohintFont and reported as a model error.
  if (!font.LoadFromMemory(image)) throw ERangeError("the font written for the hinter could not be read back");
  TFTglyf& glyf = *font.Table<TFTglyf>();
  // Component indices count from 0 while glyph numbers count from 1: marker 201 is index 200.
  const uint16_t markerIndex = Checked<uint16_t>(marker - 1);
  // Stops before the last glyph, which is the marker itself.
  for (int n = 1; n < glyf.Count(); ++n) {
    TGlyphEntry& e = glyf.Entry(n);
    if (e.Kind != TGlyphKind::Composite || !e.Composite) continue;
    auto& components = e.Composite->Components;
    std::erase_if(components, [&](const TGlyphComponent& c) { return c.GlyphIndex == markerIndex; });
  }
  glyf.DeleteGlyphEntry(marker);
  // Metrics are deleted only when hmtx actually holds an entry for the marker.
  if (TFThmtx* hmtx = font.Table<TFThmtx>(); hmtx && marker <= hmtx->Count()) hmtx->DeleteMetrics(marker);
  font.Table<TFTpost>()->DeleteGlyphName(marker);
  // numGlyphs must match the shortened glyf before the image is built.
  font.Table<TFTmaxp>()->numGlyphs = Checked<uint16_t>(glyf.Count());
  return font.BuildFileImage();
}

}  // namespace

TAutohintImageResult AutohintImage(TByteSpan image, const TAutohintOptions& options, const TAutohintProgress& progress) {
  TAutohintImageResult result;
  // Invalid options never reach the library.
  if (std::string problem = AutohintOptionsProblem(options); !problem.empty()) {
    result.Error = ModelError(problem);
    return result;
  }
  TProgressContext context;
  context.Progress = &progress;
  char* out = nullptr;
  size_t outLength = 0;
  const unsigned char* errorString = nullptr;
  // Integer fields take an int, lengths a size_t, as the library reads its arguments.
  const TA_Error code = TTF_autohint(
      "in-buffer, in-buffer-len, out-buffer, out-buffer-len, error-string,"
      "progress-callback, progress-callback-data,"
      "hinting-range-min, hinting-range-max, hinting-limit, increase-x-height,"
      "gray-stem-width-mode, gdi-cleartype-stem-width-mode, dw-cleartype-stem-width-mode,"
      "fallback-script, hint-composites, symbol, ignore-restrictions",
      reinterpret_cast<const char*>(image.data()), image.size(), &out, &outLength, &errorString,
      &ProgressThunk, static_cast<void*>(&context),
      options.HintingRangeMin, options.HintingRangeMax, std::max(int(TA_HINTING_LIMIT), options.HintingRangeMax),
      options.IncreaseXHeight, int(options.GrayscaleStems), int(options.GdiClearTypeStems),
      int(options.DirectWriteStems), options.FallbackScript.c_str(), options.HintComposites ? 1 : 0,
      options.SymbolFont ? 1 : 0, options.IgnoreRestrictions ? 1 : 0);
  // Takes the library's malloc'd buffer right after the call, so every return below frees it,
  // including the error paths.
  std::unique_ptr<char, decltype(&std::free)> owned(out, &std::free);
  if (code != TA_Err_Ok) {
    TAutohintError e;
    e.Code = code;
    // Without a library string the code number stands in as the text.
    e.LibraryText = errorString ? reinterpret_cast<const char*>(errorString) : "error " + std::to_string(code);
    e.Meaning = MeaningOf(code);
    // Stopped also covers the case where the library ends a run the callback stopped with a code
    // other than cancel.
    e.Canceled = code == TA_Err_Canceled || context.Stopped;
    result.Error = e;
    return result;
  }
  // Success without data is still treated as a failure.
  if (!out || outLength == 0) {
    result.Error = ModelError("The hinter returned no font.");
    return result;
  }
  result.Image.assign(reinterpret_cast<const uint8_t*>(out), reinterpret_cast<const uint8_t*>(out) + outLength);
  return result;
}

std::optional<TAutohintError> AutohintFont(TFTfont& font, const TAutohintOptions& options,
                                           const TAutohintProgress& progress) {
  // These three tables are used below without further checks.
  if (!font.Table<TFTglyf>() || !font.Table<TFTmaxp>() || !font.Table<TFThead>())
    return ModelError("The font has no TrueType outlines (glyf) to hint.");
  const int marker = MarkerGlyph(font);
  TBytes image;
  try {
    // Both the build and the re-read of an image without the marker can throw ERangeError.
    image = font.BuildFileImage();
    if (marker) image = ImageWithoutMarker(image, marker);
  } catch (const ERangeError& e) {
    return ModelError(std::string("The font could not be written for the hinter: ") + e.what());
  }
  TAutohintImageResult hintedImage = AutohintImage(image, options, progress);
  // Up to here nothing in the font has changed, so a failure leaves it as it was.
  if (hintedImage.Error) return hintedImage.Error;

  TFTfont hinted;
  const TLoadResult loaded = hinted.LoadFromMemory(hintedImage.Image);
  if (!loaded) return ModelError("The hinted font could not be read back: " + LoadErrorText(*loaded.Error));
  // The glyphs both fonts share keep their numbers: the hinter hinted the font without its
  // old glyph for composites (if it had one) and adds one at the end when it hints composites.
  const int oldCount = font.Table<TFTglyf>()->Count();
  // Example: 300 glyphs with a marker share 299. Hinting composites then yields 300, and not
  // hinting them yields 299.
  const int shared = marker ? oldCount - 1 : oldCount;
  const int newCount = hinted.Table<TFTglyf>() ? hinted.Table<TFTglyf>()->Count() : 0;
  const bool hintsComposites = newCount == shared + 1;
  // Any other count is refused before the undo step opens.
  if (newCount != shared && !hintsComposites)
    return ModelError("The hinter changed the number of glyphs from " + std::to_string(shared) + " to " +
                      std::to_string(newCount) + "; the font is unchanged.");
  // A new glyph for composites goes at the end, or in place of the old one.
  const bool addsGlyph = hintsComposites && !marker;
  // Covers every glyph either font has: 300 and 301 give 301.
  const int count = std::max(oldCount, newCount);

  TUndoUpdate step(*font.UndoEngine, "Autohint");
  // The glyph must exist before the snapshot so its number is in the snapshot.
  if (addsGlyph && !font.InsertGlyphsInOpenStep(TInsertMode::AfterLast, 1))
    return ModelError("The glyph the hinter adds for composites could not be added; the font is unchanged.");

  // What the step changes, as it is now.
  std::vector<std::string> tags = {"head", "maxp", "gasp"};
  // post joins only when a glyph name may be set below.
  if (hintsComposites) tags.push_back("post");
  std::vector<int> numbers(static_cast<size_t>(count));
  for (int n = 1; n <= count; ++n) numbers[size_t(n - 1)] = n;
  // Taken before any change, so undo returns the glyphs and the listed tables to this state.
  const TGlyphSnapshot glyphsBefore = TGlyphSnapshot::Of(font, numbers, TTableSnapshot::OfTags(font, tags));
  const TBytes rawBefore = EncodeRawTables(font);

  TFTglyf& glyf = *font.Table<TFTglyf>();
  const TFTglyf& hintedGlyf = *hinted.Table<TFTglyf>();
  // Components change where the hinter places its glyph in composites, or where an old
  // placement of it goes.
  for (int n = 1; n <= shared; ++n) TakeGlyphHints(glyf, hintedGlyf, n, hintsComposites || marker);
  if (marker && !hintsComposites) glyf.ClearInstructions(marker);  // kept, placed by no glyph now
  if (hintsComposites) {
    // The hinted glyph is copied whole but keeps the selection state of the font's glyph at that
    // number.
    TGlyphEntry added = hintedGlyf.Entry(newCount);
    added.Selected = glyf.Entry(newCount).Selected;
    glyf.Entry(newCount) = std::move(added);
    // Metrics are copied only when both fonts have hmtx and ours already has an entry at that
    // number.
    if (TFThmtx* hmtx = font.Table<TFThmtx>(); hmtx && hinted.Table<TFThmtx>() && newCount <= hmtx->Count())
      hmtx->SetMetrics(newCount, hinted.Table<TFThmtx>()->GetMetrics(newCount));
    TNameFormat2 name;
    if (TFTpost* post = font.Table<TFTpost>(); post && hinted.Table<TFTpost>() &&
                                               hinted.Table<TFTpost>()->GetGlyphName(newCount, name))
      post->SetGlyphName(newCount, name);
  }
  // head: the hinter clears the flag that instructions may change advance widths.
  font.Table<TFThead>()->flags = hinted.Table<TFThead>()->flags;
  // maxp: the limits the new programs need.
  if (const TFTmaxp* from = hinted.Table<TFTmaxp>()) {
    TFTmaxp& to = *font.Table<TFTmaxp>();
    to.maxZones = from->maxZones;
    to.maxTwilightPoints = from->maxTwilightPoints;
    to.maxStorage = from->maxStorage;
    to.maxFunctionDefs = from->maxFunctionDefs;
    to.maxInstructionDefs = from->maxInstructionDefs;
    to.maxStackElements = from->maxStackElements;
    to.maxSizeOfInstructions = from->maxSizeOfInstructions;
    to.maxComponentElements = from->maxComponentElements;
    to.maxComponentDepth = from->maxComponentDepth;
  }
  // gasp: the sizes at which grid-fitting and smoothing apply to the new hints.
  if (const TFTGasp* from = hinted.Table<TFTGasp>()) {
    if (TFTGasp* to = font.Table<TFTGasp>()) {
      *to = *from;
    } else {
      font.SetTable(std::make_unique<TFTGasp>(*from));
      // A newly added gasp is counted like any other added table.
      font.CountAddedTable();
    }
  }
  // A tag missing from the hinted font is removed here, so a table the hinter dropped does not
  // survive.
  for (const std::string& tag : HintingRawTags()) {
    const TFTunknown* from = hinted.RawTable(tag);
    PutRawTable(font, tag, from ? &from->Data : nullptr);
  }

  // Recorded after the changes, with the state from before them, so undo puts back the old raw
  // tables and glyphs.
  font.UndoEngine->AddUndo(rawBefore, {}, {}, RawTablesCallback(&font));
  AddGlyphUndo(font, glyphsBefore);
  return std::nullopt;
}

// Either program alone counts as a hinted font.
bool HasHintingPrograms(const TFTfont& font) { return font.Has("fpgm") || font.Has("prep"); }

bool GlyphWithoutHints(const TFTfont& font, int n) {
  const TFTglyf* glyf = font.Table<TFTglyf>();
  if (!glyf || n < 1 || n > glyf->Count()) return false;
  const TGlyphEntry& e = glyf->Entry(n);
  // Only simple glyphs with at least one contour qualify, so composites and empty glyphs never do.
  return e.Kind == TGlyphKind::Simple && e.Simple && !e.Simple->EndPoints.empty() && e.Simple->Instructions.empty();
}

std::vector<int> GlyphsWithoutHints(const TFTfont& font) {
  std::vector<int> numbers;
  if (!font.Table<TFTglyf>() || !HasHintingPrograms(font)) return numbers;
  for (int n = 1; n <= font.Table<TFTglyf>()->Count(); ++n)
    if (GlyphWithoutHints(font, n)) numbers.push_back(n);
  return numbers;
}

namespace {

void ReadIntSetting(TSettingsStore& store, const char* name, int& value) {
  int32_t stored = 0;
  // A missing setting leaves the default in place.
  if (store.ReadInteger(AutohintSettingsSection, name, stored)) value = stored;
}

void ReadBoolSetting(TSettingsStore& store, const char* name, bool& value) {
  std::string stored;
  // Only "1" and "0" are accepted; any other text, such as "true", keeps the default.
  if (store.ReadString(AutohintSettingsSection, name, stored) && (stored == "1" || stored == "0")) value = stored == "1";
}

void ReadModeSetting(TSettingsStore& store, const char* name, TStemWidthMode& value) {
  int32_t stored = 0;
  // Only -1 to 1, the three enumerators, are accepted.
  if (store.ReadInteger(AutohintSettingsSection, name, stored) && stored >= -1 && stored <= 1)
    value = TStemWidthMode(stored);
}

}  // namespace

TAutohintOptions ReadAutohintOptions(TSettingsStore& store) {
  const TAutohintOptions defaults;
  TAutohintOptions o;
  ReadIntSetting(store, "HintingRangeMin", o.HintingRangeMin);
  ReadIntSetting(store, "HintingRangeMax", o.HintingRangeMax);
  ReadIntSetting(store, "IncreaseXHeight", o.IncreaseXHeight);
  ReadModeSetting(store, "GrayscaleStems", o.GrayscaleStems);
  ReadModeSetting(store, "GdiClearTypeStems", o.GdiClearTypeStems);
  ReadModeSetting(store, "DirectWriteStems", o.DirectWriteStems);
  // Read as it is and validated with the groups below.
  store.ReadString(AutohintSettingsSection, "FallbackScript", o.FallbackScript);
  ReadBoolSetting(store, "HintComposites", o.HintComposites);
  // IgnoreRestrictions is neither read nor written, so it always starts out false.
  ReadBoolSetting(store, "SymbolFont", o.SymbolFont);
  // Values edited outside the program that the hinter would refuse fall back, one group at a time.
  TAutohintOptions check = defaults;
  check.HintingRangeMin = o.HintingRangeMin;
  check.HintingRangeMax = o.HintingRangeMax;
  if (!AutohintOptionsProblem(check).empty()) {
    o.HintingRangeMin = defaults.HintingRangeMin;
    o.HintingRangeMax = defaults.HintingRangeMax;
  }
  check = defaults;
  check.IncreaseXHeight = o.IncreaseXHeight;
  if (!AutohintOptionsProblem(check).empty()) o.IncreaseXHeight = defaults.IncreaseXHeight;
  check = defaults;
  check.FallbackScript = o.FallbackScript;
  if (!AutohintOptionsProblem(check).empty()) o.FallbackScript = defaults.FallbackScript;
  return o;
}

void WriteAutohintOptions(TSettingsStore& store, const TAutohintOptions& o) {
  store.WriteInteger(AutohintSettingsSection, "HintingRangeMin", o.HintingRangeMin);
  store.WriteInteger(AutohintSettingsSection, "HintingRangeMax", o.HintingRangeMax);
  store.WriteInteger(AutohintSettingsSection, "IncreaseXHeight", o.IncreaseXHeight);
  store.WriteInteger(AutohintSettingsSection, "GrayscaleStems", int32_t(o.GrayscaleStems));
  store.WriteInteger(AutohintSettingsSection, "GdiClearTypeStems", int32_t(o.GdiClearTypeStems));
  store.WriteInteger(AutohintSettingsSection, "DirectWriteStems", int32_t(o.DirectWriteStems));
  store.WriteString(AutohintSettingsSection, "FallbackScript", o.FallbackScript);
  store.WriteString(AutohintSettingsSection, "HintComposites", o.HintComposites ? "1" : "0");
  store.WriteString(AutohintSettingsSection, "SymbolFont", o.SymbolFont ? "1" : "0");
}

bool ReadFlagUnhintedGlyphs(TSettingsStore& store) {
  // The flag is on when nothing is stored.
  bool flag = true;
  ReadBoolSetting(store, "FlagUnhintedGlyphs", flag);
  return flag;
}

void WriteFlagUnhintedGlyphs(TSettingsStore& store, bool flag) {
  store.WriteString(AutohintSettingsSection, "FlagUnhintedGlyphs", flag ? "1" : "0");
}

// The library's version string is copied into the returned string.
std::string AutohintLibraryVersion() { return TTF_autohint_version_string(); }

}  // namespace cvl
