// cvltool info FILE [--json]: the table list and the font's main facts, as a table for people
// or as one JSON document for scripts (its shape is described in the README and kept stable:
// keys are only ever added).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cvltool.h"
#include "fontio.h"
#include "jsonwriter.h"
#include "font/tables/bytes.h"
#include "font/tables/glyf.h"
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

// One axis of a variable font's fvar table.
struct TAxis {
  std::string Tag;
  double Min = 0, Default = 0, Max = 0;
};

// The axes of an fvar table held as bytes: the header's axis array, each record's tag and
// its three 16.16 values. Records reaching past the table are left out.
std::vector<TAxis> FvarAxes(const cvl::TBytes& data) {
  std::vector<TAxis> axes;
  auto u16 = [&](size_t at) { return unsigned(data[at]) << 8 | data[at + 1]; };
  auto fixed = [&](size_t at) {
    const auto raw = int32_t(uint32_t(u16(at)) << 16 | u16(at + 2));
    return raw / 65536.0;
  };
  if (data.size() < 16 || u16(0) != 1) return axes;
  const size_t offset = u16(4), count = u16(8), size = u16(10);
  if (size < 20) return axes;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = offset + i * size;
    if (at + 20 > data.size()) break;
    axes.push_back({std::string(data.begin() + long(at), data.begin() + long(at) + 4), fixed(at + 4), fixed(at + 8),
                    fixed(at + 12)});
  }
  return axes;
}

// Name record text as UTF-8: Unicode and Windows records are held so already, Macintosh
// Roman ones are converted; other Macintosh encodings pass their bytes as Latin-1.
std::string NameText(const cvl::TNameEntry& rec) {
  if (rec.PlatformID != 1) return rec.Text;
  if (rec.EncodingID == 0) return cvltool::MacRomanToUtf8(rec.Text);
  std::string out;
  for (unsigned char b : rec.Text) {
    if (b < 0x80) {
      out += char(b);
    } else {
      out += char(0xC0 | (b >> 6));
      out += char(0x80 | (b & 0x3F));
    }
  }
  return out;
}

void WriteJson(const cvl::TFTfont& font, const std::string& path) {
  cvltool::TJsonWriter w;
  w.BeginObject();
  w.Key("file");
  w.String(path);
  w.Key("glyphCount");
  w.Integer(font.GlyphCount());
  w.Key("unitsPerEm");
  w.Integer(font.Table<cvl::TFThead>()->unitsPerEm);

  w.Key("tables");
  w.BeginArray();
  for (size_t i = 0; i < font.TableTags.size(); ++i) {
    const std::string& tag = font.TableTags[i];
    std::string reason;
    for (const cvl::TFTunknown& raw : font.Unknowns)
      if (cvl::TagToString(raw.Tag) == tag && !raw.DecodeError.empty()) reason = raw.DecodeError;
    w.BeginObject();
    w.Key("tag");
    w.String(tag);
    w.Key("length");
    w.Integer(std::stoll(font.TableLengths[i]));
    w.Key("interpreted");
    // A table of an interpreted tag that could not be decoded is held as its bytes: not read.
    w.Bool(font.TableStates[i] == cvl::TTableState::Interpreted && reason.empty());
    w.Key("damaged");
    w.Bool(!reason.empty());
    w.Key("reason");
    w.String(reason);
    w.EndObject();
  }
  w.EndArray();

  w.Key("names");
  w.BeginArray();
  if (const cvl::TFTname* name = font.Table<cvl::TFTname>()) {
    for (int i = 1; i <= name->RecordCount(); ++i) {
      const cvl::TNameEntry rec = name->GetNameRecord(i);
      w.BeginObject();
      w.Key("platformID");
      w.Integer(rec.PlatformID);
      w.Key("encodingID");
      w.Integer(rec.EncodingID);
      w.Key("languageID");
      w.Integer(rec.LanguageID);
      w.Key("nameID");
      w.Integer(rec.NameID);
      w.Key("string");
      w.String(NameText(rec));
      w.EndObject();
    }
  }
  w.EndArray();

  w.Key("cmap");
  w.BeginArray();
  if (const cvl::TFTcmap* cmap = font.Table<cvl::TFTcmap>()) {
    for (int i = 1; i <= cmap->SubtableCount(); ++i) {
      const cvl::TCmapSubtable& sub = cmap->Subtable(i);
      w.BeginObject();
      w.Key("platformID");
      w.Integer(sub.PlatformID);
      w.Key("encodingID");
      w.Integer(sub.EncodingID);
      w.Key("format");
      w.Integer(sub.Format);
      // Codes listed with glyph 0 are kept by the editor but map to no glyph: counted apart.
      int toNotdef = 0;
      for (const cvl::TCmapMapping& m : sub.Mappings) toNotdef += m.Glyph == 0;
      w.Key("mappings");
      if (sub.IsRaw()) w.Null();
      else w.Integer(cmap->MappingCount(i) - toNotdef);
      w.Key("notdefMappings");
      if (sub.IsRaw()) w.Null();
      else w.Integer(toNotdef);
      w.EndObject();
    }
  }
  w.EndArray();

  w.Key("axes");
  w.BeginArray();
  if (const cvl::TFTunknown* fvar = font.RawTable("fvar")) {
    for (const TAxis& axis : FvarAxes(fvar->Data)) {
      w.BeginObject();
      w.Key("tag");
      w.String(axis.Tag);
      w.Key("min");
      w.Number(axis.Min);
      w.Key("default");
      w.Number(axis.Default);
      w.Key("max");
      w.Number(axis.Max);
      w.EndObject();
    }
  }
  w.EndArray();

  int kinds[3] = {0, 0, 0};  // empty, simple, composite
  if (const cvl::TFTglyf* glyf = font.Table<cvl::TFTglyf>()) {
    for (int n = 1; n <= glyf->Count(); ++n) {
      const cvl::TGlyphKind kind = glyf->GlyphKind(n);
      ++kinds[kind == cvl::TGlyphKind::Empty ? 0 : kind == cvl::TGlyphKind::Simple ? 1 : 2];
    }
  }
  w.Key("glyphKinds");
  w.BeginObject();
  w.Key("empty");
  w.Integer(kinds[0]);
  w.Key("simple");
  w.Integer(kinds[1]);
  w.Key("composite");
  w.Integer(kinds[2]);
  w.EndObject();

  w.Key("damagedGlyphs");
  w.BeginArray();
  for (int n : font.DamagedGlyphs) w.Integer(n - 1);
  w.EndArray();
  w.EndObject();
  std::printf("%s\n", w.Text().c_str());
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
  std::vector<std::string> files;
  bool json = false;
  for (const std::string& a : args) {
    if (a == "--json") json = true;
    else if (!a.empty() && a[0] == '-') return cvltool::BadUsage("info: unknown option " + a);
    else files.push_back(a);
  }
  if (files.size() != 1) return cvltool::BadUsage("usage: cvltool info FILE [--json]");
  const std::string& path = files[0];
  cvl::TFTfont font;
  cvltool::TToolPrompter prompter;
  std::string error;
  if (!cvltool::LoadFont(font, prompter, path, error)) return cvltool::Fail(error);
  if (json) {
    WriteJson(font, path);
    return 0;
  }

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

CVLTOOL_VERB("info", "info FILE [--json]", RunInfo);
