/*
 * Gives one font document a single kerning source, read either from the kern table or from the
 * GPOS kern feature, and keeps it in step with the document's changes. Reload rebuilds the source
 * and drops any edits not yet committed. Adjust changes pairs only in memory and notes the last
 * pair. Commit then writes the edited table into the font as one undo step named after that pair,
 * and reloads when nothing reached the font.
 */
#include "shell/documentkerning.h"

#include "dialogs/tabledialogkit.h"
#include "font/font.h"
#include "font/tables/post.h"
#include "font/tablesnapshot.h"
#include "shell/fontdocument.h"

namespace cvl {

namespace {

// A glyph as the undo list names it: its PostScript name, else its index.
QString GlyphLabel(const TFTfont& font, uint16_t glyph) {
  // The post table is asked with a one-based number, glyph + 1. A glyph with no usable name, such
  // as glyph 5, is labelled "5".
  TNameFormat2 name;
  if (const TFTpost* post = font.Table<TFTpost>(); post && post->GetGlyphName(glyph + 1, name) && !name.Name.empty())
    return QString::fromStdString(name.Name);
  return QString::number(glyph);
}

}  // namespace

TDocumentKerning::TDocumentKerning(TFontDocument& document, QObject* parent) : QObject(parent), FDocument(&document) {
  connect(&document, &TFontDocument::TablesChanged, this, [this] { Reload(); });
  // An edit of some glyphs changes their outlines and advances only; any glyph (an empty list:
  // glyphs inserted, deleted, an undo) may renumber what the kerning refers to.
  connect(&document, &TFontDocument::GlyphsChanged, this, [this](const QList<int>& glyphs) {
    // A list naming some glyphs only asks listeners to redraw. An empty list rebuilds everything,
    // because glyph numbers may have shifted.
    if (glyphs.isEmpty())
      Reload();
    else
      emit Changed();
  });
  connect(&document, &QObject::destroyed, this, [this] { Reload(); });
  // Reading once here means the object holds a source or an error from the moment it is built.
  Reload();
}

TDocumentKerning::~TDocumentKerning() = default;

QString TDocumentKerning::SourceName() const {
  return FSource == TFontKerningSource::KernTable ? tr("kern table") : tr("GPOS kern feature");
}

// Clears both sources, the error and the edited flag first, so a failed read leaves no stale
// source active. Changed is emitted on every path.
void TDocumentKerning::Reload() {
  FGposLine.reset();
  FKernLine.reset();
  FGpos = TGposKerning();
  FError.clear();
  FEdited = false;
  if (!FDocument) {
    FError = tr("The font is closed.").toStdString();
    emit Changed();
    return;
  }
  const TFTfont& font = FDocument->Font();
  std::string error;
  if (!ReadFontGposKerning(font, FGpos, error)) {
    FError = tr("The GPOS table cannot be read: %1").arg(QString::fromStdString(error)).toStdString();
    emit Changed();
    return;
  }
  // The source is picked from the font and the GPOS just read. For GPOS, the raw table bytes are
  // passed along, or an empty vector when the font holds none.
  FSource = FontKerningSource(font, FGpos);
  if (FSource == TFontKerningSource::KernTable) {
    if (const TFTkern* kern = font.Table<TFTkern>())
      FKernLine = std::make_unique<TKernTableLineKerning>(font, *kern);
    else
      FError = tr("The kern table cannot be read, so its kerning cannot be shown or changed here.").toStdString();
  } else {
    const TFTunknown* gpos = font.RawTable("GPOS");
    FGposLine = std::make_unique<TGposLineKerning>(font, FGpos, gpos ? gpos->Data : std::vector<uint8_t>());
  }
  emit Changed();
}

TKerningLineSource* TDocumentKerning::Active() const {
  // Reload sets at most one of the two sources, and the kern table source is checked first.
  if (FKernLine) return FKernLine.get();
  return FGposLine.get();
}

std::string TDocumentKerning::Prepare() {
  // A load error wins over the active source. With no error and no source, an empty string is
  // returned.
  if (!FError.empty()) return FError;
  TKerningLineSource* active = Active();
  return active ? active->Prepare() : std::string();
}

const std::vector<uint8_t>* TDocumentKerning::LayoutTable(const std::string& tag) const {
  TKerningLineSource* active = Active();
  return active ? active->LayoutTable(tag) : nullptr;
}

int TDocumentKerning::KerningOf(uint16_t left, uint16_t right) const {
  TKerningLineSource* active = Active();
  // With no source, every pair reads as 0.
  return active ? active->KerningOf(left, right) : 0;
}

bool TDocumentKerning::Adjust(uint16_t left, uint16_t right, int delta) {
  TKerningLineSource* active = Active();
  // An adjustment is refused while an error stands, when there is no source, or when the source
  // refuses it. Only a success marks the object edited and records the pair used to name the undo
  // step.
  if (!FError.empty() || !active || !active->Adjust(left, right, delta)) return false;
  FEdited = true;
  FLastLeft = left;
  FLastRight = right;
  return true;
}

bool TDocumentKerning::Commit() {
  // Nothing is written, and no reload happens, when there were no edits or there is no document.
  if (!FEdited || !FDocument) return false;
  TFTfont& font = FDocument->Font();
  const std::string step =
      tr("Kern %1 %2").arg(GlyphLabel(font, FLastLeft), GlyphLabel(font, FLastRight)).toStdString();
  std::string failure;
  bool changed = false;
  if (FKernLine) {
    // The draft's copy of the kern table becomes the edited one.
    const TFTkern edited = *FKernLine->Kern();
    changed = FDocument->EditTables(TTableSnapshot::OfTags(font, {"kern"}), step, [&](TFTfont& draft) {
      TFTkern* kern = draft.Table<TFTkern>();
      if (!kern) return false;
      *kern = edited;
      return true;
    });
  } else if (FGposLine) {
    const TGposKerning edited = FGpos;
    changed = FDocument->EditTables(TTableSnapshot::OfTags(font, {"GPOS"}), step, [&](TFTfont& draft) {
      // The failure text is kept outside the lambda so that it can be reported after EditTables
      // returns.
      failure = ApplyGposKerning(draft, edited);
      return failure.empty();
    });
  }
  if (!failure.empty())
    TableDialogMessage(TMsgKind::Error, tr("The kerning cannot be written into the GPOS table: %1")
                                            .arg(QString::fromStdString(failure)));
  // A change reached the font and was read again with the document's signal; otherwise the
  // edits that did not reach it are dropped.
  if (!changed) Reload();
  // True only when the edit reached the font; the document's table signal then reloads this
  // object.
  return changed;
}

}  // namespace cvl
