// cvltool info FILE: the table list and the font's main facts.
#include <cstdio>
#include <string>
#include <vector>

#include "cvltool.h"
#include "fontio.h"
#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/head.h"
#include "font/tables/maxp.h"
#include "font/tables/name.h"
#include "variations/varaxes.h"

namespace {

// The Microsoft (platform 3) name with this ID: English (United States) when present,
// else the first one of any language.
std::string MicrosoftName(const cvl::TFTname& name, uint16_t nameID) {
  if (auto text = name.GetMicrosoftName(0x409, nameID)) return *text;
  for (int i = 1; i <= name.RecordCount(); ++i) {
    cvl::TNameEntry rec = name.GetNameRecord(i);
    if (rec.PlatformID == 3 && rec.NameID == nameID) return rec.Text;
  }
  return "";
}

// A design-space value as fvar holds it (16.16), without trailing zeros.
std::string AxisValue(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5g", v);
  return text;
}

// A variable font's axes and named instances, from fvar, with their names from name.
void PrintVariations(const cvl::TFTfont& font) {
  const cvl::TFTunknown* raw = font.RawTable("fvar");
  if (!raw) return;
  auto fvar = cvl::TFvarTable::Read(raw->Data);
  if (!fvar) {
    std::printf("Variation axes: fvar could not be read (%s)\n", fvar.Error().Detail.c_str());
    return;
  }
  const cvl::TFTname* name = font.HasTable<cvl::TFTname>() ? font.Table<cvl::TFTname>() : nullptr;
  auto nameOf = [&](uint16_t id) { return name ? MicrosoftName(*name, id) : std::string(); };
  std::printf("Variation axes: %zu\n", fvar->Axes.size());
  std::printf("  %-4s  %9s  %9s  %9s  %s\n", "Tag", "Minimum", "Default", "Maximum", "Name");
  for (const cvl::TVarAxis& a : fvar->Axes)
    std::printf("  %-4s  %9s  %9s  %9s  %s%s\n", a.Tag.c_str(), AxisValue(a.Min).c_str(), AxisValue(a.Default).c_str(),
                AxisValue(a.Max).c_str(), nameOf(a.NameID).c_str(), a.Hidden() ? " (hidden)" : "");
  std::printf("Named instances: %zu\n", fvar->Instances.size());
  for (const cvl::TNamedInstance& i : fvar->Instances) {
    std::string coordinates;
    for (size_t k = 0; k < i.Coordinates.size() && k < fvar->Axes.size(); ++k)
      coordinates += (k ? " " : "") + fvar->Axes[k].Tag + "=" + AxisValue(i.Coordinates[k]);
    std::printf("  %s: %s\n", nameOf(i.SubfamilyNameID).c_str(), coordinates.c_str());
  }
}

int RunInfo(const std::vector<std::string>& args) {
  if (args.size() != 1) return cvltool::Fail("usage: cvltool info FILE");
  const std::string& path = args[0];
  cvl::TFTfont font;
  cvltool::TToolPrompter prompter;
  std::string error;
  if (!cvltool::LoadFont(font, prompter, path, error)) return cvltool::Fail(error);

  std::printf("File: %s\n", path.c_str());
  std::printf("Tables: %zu\n", font.TableTags.size());
  std::printf("  %-4s  %10s  %-11s  %s\n", "Tag", "Length", "Interpreted", "Description");
  for (size_t i = 0; i < font.TableTags.size(); ++i) {
    std::printf("  %-4s  %10s  %-11s  %s\n", font.TableTags[i].c_str(), font.TableLengths[i].c_str(),
                cvl::TableStateText(font.TableStates[i]), font.TableDescriptions[i].c_str());
  }
  std::printf("numGlyphs: %u\n", unsigned(font.GlyphCount()));
  std::printf("unitsPerEm: %u\n", unsigned(font.Table<cvl::TFThead>()->unitsPerEm));
  if (font.HasTable<cvl::TFTname>()) {
    std::printf("Family name: %s\n", MicrosoftName(*font.Table<cvl::TFTname>(), 1).c_str());
    std::printf("Full name: %s\n", MicrosoftName(*font.Table<cvl::TFTname>(), 4).c_str());
  }
  if (font.HasTable<cvl::TFTcmap>()) {
    const cvl::TFTcmap& cmap = *font.Table<cvl::TFTcmap>();
    std::printf("cmap subtables: %d\n", cmap.SubtableCount());
    for (int i = 1; i <= cmap.SubtableCount(); ++i) {
      const cvl::TCmapSubtable& sub = cmap.Subtable(i);
      std::printf("  %s (%u,%u) format %u: %d mappings\n",
                  cvl::PlatformEncodingName(sub.PlatformID, sub.EncodingID).c_str(), unsigned(sub.PlatformID),
                  unsigned(sub.EncodingID), unsigned(sub.Format), cmap.MappingCount(i));
    }
  }
  PrintVariations(font);
  return 0;
}

}  // namespace

CVLTOOL_VERB("info", "info FILE", RunInfo);
