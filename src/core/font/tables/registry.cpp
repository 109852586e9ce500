#include "font/tables/registry.h"

#include <algorithm>

#include "base/numeric.h"
#include "font/font.h"
#include "font/tables/cmap.h"
#include "font/tables/gasp.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/hmtx.h"
#include "font/tables/kern.h"
#include "font/tables/maxp.h"
#include "font/tables/name.h"
#include "font/tables/os_2.h"
#include "font/tables/post.h"
#include "font/tables/tableorder.h"

namespace cvl {

size_t TFileImageWriter::List(uint32_t tag, size_t offset) {
  const size_t length = FImage.size() - offset;
  FImage.resize((FImage.size() + 3) & ~size_t(3), 0);
  TEntry e;
  e.Tag = tag;
  e.Offset = Checked<uint32_t>(offset);
  e.Length = Checked<uint32_t>(length);
  e.Checksum = TableChecksum(TByteSpan(FImage).subspan(offset));
  FEntries.push_back(e);
  return offset;
}

size_t TFileImageWriter::Append(uint32_t tag, TByteSpan data) {
  const size_t offset = FImage.size();
  FImage.insert(FImage.end(), data.begin(), data.end());
  return List(tag, offset);
}

namespace {

const char* const UnsupportedPostFormatText = "postscript format not supported (yet), use format 3.0";

// glyf and loca: read through head's indexToLocFormat and maxp's glyph count, written
// straight onto the image (the glyph data is the bulk of most fonts), loca right after.
TTableDescriptor GlyphDataEntry() {
  TTableDescriptor d;
  d.Tag = "glyf";
  d.SecondTag = "loca";
  d.Required = true;
  d.ReadAfter = {"head", "maxp"};
  // loca's bytes follow hmtx in the file, as in most fonts.
  d.SecondTagAfter = "hmtx";
  d.Read = [](const TTableSource& source) -> std::shared_ptr<void> {
    auto glyf = std::make_shared<TFTglyf>();
    const TFThead* head = source.Font.Table<TFThead>();
    const TFTmaxp* maxp = source.Font.Table<TFTmaxp>();
    glyf->Decode(source.Bytes, source.SecondBytes, head->indexToLocFormat, maxp->numGlyphs, source.ImageOwner);
    return glyf;
  };
  // Without a head there is no indexToLocFormat to tell the loca's form by.
  d.WrittenTags = [](const TFTfont& font, const void*) { return font.Table<TFThead>() ? 2 : 0; };
  // Copied for an editor's draft; not snapshotted on its own (glyph snapshots keep glyphs).
  d.Copy = [](const void* table) -> std::shared_ptr<void> {
    return std::make_shared<TFTglyf>(*static_cast<const TFTglyf*>(table));
  };
  d.Write = [](TFTfont& font, void* table, TFileImageWriter& out) {
    TFThead* head = font.Table<TFThead>();
    int16_t indexToLocFormat = head->indexToLocFormat;
    TBytes loca;
    const size_t offset = out.Image().size();
    static_cast<const TFTglyf*>(table)->SerializeAppending(out.Image(), loca, indexToLocFormat);
    head->indexToLocFormat = indexToLocFormat;
    out.List(StringToTag("glyf"), offset);
    out.Append(StringToTag("loca"), loca);
  };
  return d;
}

// hmtx: as many pairs as hhea says, an entry per glyph of maxp; writing it sets hhea's
// numberOfHMetrics.
TTableDescriptor HorizontalMetricsEntry() {
  TTableDescriptor d;
  d.Tag = "hmtx";
  d.Required = true;
  d.ReadAfter = {"hhea", "maxp"};
  d.Read = [](const TTableSource& source) -> std::shared_ptr<void> {
    auto hmtx = std::make_shared<TFThmtx>();
    hmtx->Decode(source.Bytes, source.Font.Table<TFThhea>()->numberOfHMetrics, source.Font.Table<TFTmaxp>()->numGlyphs);
    return hmtx;
  };
  d.Write = [](TFTfont& font, void* table, TFileImageWriter& out) {
    TFThhea* hhea = font.Table<TFThhea>();
    uint16_t numberOfHMetrics = hhea ? hhea->numberOfHMetrics : 0;
    TBytes bytes = static_cast<const TFThmtx*>(table)->Serialize(numberOfHMetrics);
    if (hhea) hhea->numberOfHMetrics = numberOfHMetrics;
    out.Append(StringToTag("hmtx"), bytes);
  };
  d.Copy = [](const void* table) -> std::shared_ptr<void> {
    return std::make_shared<TFThmtx>(*static_cast<const TFThmtx*>(table));
  };
  return d;
}

std::vector<TTableDescriptor> BuiltInTables() {
  std::vector<TTableDescriptor> tables;
  tables.push_back(TableEntry<TFTos_2>());
  tables.push_back(TableEntry<TFTcmap>(true));

  TTableDescriptor gasp = TableEntry<TFTGasp>();
  gasp.WrittenTags = [](const TFTfont&, const void* t) { return static_cast<const TFTGasp*>(t)->RangeCount() > 0 ? 1 : 0; };
  tables.push_back(std::move(gasp));

  tables.push_back(GlyphDataEntry());

  // head is written after glyf, which chooses indexToLocFormat; its checksum is taken with
  // checkSumAdjustment zero (BuildFileImage sets that field once the whole image exists).
  TTableDescriptor head = TableEntry<TFThead>(true);
  head.WriteAfter = {"glyf"};
  head.Write = [](TFTfont&, void* table, TFileImageWriter& out) {
    TBytes bytes = static_cast<const TFThead*>(table)->Serialize();
    std::fill(bytes.begin() + 8, bytes.begin() + 12, 0);
    out.Append(StringToTag("head"), bytes);
  };
  tables.push_back(std::move(head));

  // hhea is written after hmtx, which chooses numberOfHMetrics.
  TTableDescriptor hhea = TableEntry<TFThhea>(true);
  hhea.WriteAfter = {"hmtx"};
  tables.push_back(std::move(hhea));

  tables.push_back(HorizontalMetricsEntry());

  TTableDescriptor kern = TableEntry<TFTkern>();
  kern.WrittenTags = [](const TFTfont&, const void* t) { return static_cast<const TFTkern*>(t)->SubtableCount() > 0 ? 1 : 0; };
  tables.push_back(std::move(kern));

  tables.push_back(TableEntry<TFTmaxp>(true));
  tables.push_back(TableEntry<TFTname>(true));

  // A post format the font cannot hold is read as format 3.0; the user hears about it.
  TTableDescriptor post = TableEntry<TFTpost>(true);
  post.Read = [](const TTableSource& source) -> std::shared_ptr<void> {
    auto table = std::make_shared<TFTpost>();
    ReadTableBytes(*table, source.Bytes);
    if (TFTpost::IsUnsupportedFormat(GetU32(source.Bytes, 0))) source.Notices.push_back(UnsupportedPostFormatText);
    return table;
  };
  tables.push_back(std::move(post));
  return tables;
}

std::vector<TTableDescriptor>& Registry() {
  static std::vector<TTableDescriptor> registry = BuiltInTables();
  return registry;
}

// The registry's order, each table moved behind the tables it names (an order among the
// registered tables only; a named table that is not registered does not hold anything up).
std::vector<const TTableDescriptor*> Ordered(std::vector<std::string> TTableDescriptor::*after) {
  const std::vector<TTableDescriptor>& all = Registry();
  std::vector<const TTableDescriptor*> order;
  std::vector<bool> placed(all.size(), false);
  auto isPlaced = [&](const std::string& tag) {
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].Tag == tag) return bool(placed[i]);
    return true;
  };
  while (order.size() < all.size()) {
    size_t next = all.size();
    for (size_t i = 0; i < all.size() && next == all.size(); ++i) {
      if (placed[i]) continue;
      const auto& needs = all[i].*after;
      if (std::all_of(needs.begin(), needs.end(), isPlaced)) next = i;
    }
    // Tables that wait for each other go in registry order.
    if (next == all.size())
      next = size_t(std::find(placed.begin(), placed.end(), false) - placed.begin());
    placed[next] = true;
    order.push_back(&all[next]);
  }
  return order;
}

}  // namespace

const std::vector<TTableDescriptor>& TableRegistry() { return Registry(); }

std::vector<const TTableDescriptor*> TablesInReadOrder() { return Ordered(&TTableDescriptor::ReadAfter); }

std::vector<const TTableDescriptor*> TablesInWriteOrder() { return Ordered(&TTableDescriptor::WriteAfter); }

std::vector<uint32_t> TableDataOrder(const std::vector<std::string>& writtenTags) {
  auto written = [&](const std::string& tag) {
    return std::find(writtenTags.begin(), writtenTags.end(), tag) != writtenTags.end();
  };
  std::vector<std::string> order;
  for (const TTableDescriptor& d : Registry())
    if (written(d.Tag)) order.push_back(d.Tag);
  for (const TTableDescriptor& d : Registry()) {
    if (d.SecondTag.empty() || !written(d.SecondTag)) continue;
    auto at = d.SecondTagAfter.empty() ? order.end() : std::find(order.begin(), order.end(), d.SecondTagAfter);
    if (at == order.end()) at = std::find(order.begin(), order.end(), d.Tag);
    order.insert(at == order.end() ? at : at + 1, d.SecondTag);
  }
  std::vector<uint32_t> tags;
  for (const std::string& tag : order) tags.push_back(StringToTag(tag));
  return tags;
}

const TTableDescriptor* FindTableDescriptor(uint32_t tag) {
  for (const TTableDescriptor& d : Registry())
    if (StringToTag(d.Tag) == tag || (!d.SecondTag.empty() && StringToTag(d.SecondTag) == tag)) return &d;
  return nullptr;
}

std::vector<std::string> InterpretedTags() {
  std::vector<std::string> tags;
  for (const TTableDescriptor& d : Registry()) {
    tags.push_back(d.Tag);
    if (!d.SecondTag.empty()) tags.push_back(d.SecondTag);
  }
  return tags;
}

void RegisterTable(TTableDescriptor descriptor) {
  std::vector<TTableDescriptor>& all = Registry();
  for (TTableDescriptor& d : all) {
    if (d.Tag == descriptor.Tag) {
      d = std::move(descriptor);
      return;
    }
  }
  all.push_back(std::move(descriptor));
}

void UnregisterTable(const std::string& tag) {
  std::vector<TTableDescriptor>& all = Registry();
  all.erase(std::remove_if(all.begin(), all.end(), [&](const TTableDescriptor& d) { return d.Tag == tag; }), all.end());
}

}  // namespace cvl
