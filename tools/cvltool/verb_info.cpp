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
  return 0;
}

}  // namespace

CVLTOOL_VERB("info", "info FILE", RunInfo);
