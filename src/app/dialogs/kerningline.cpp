/*
 * Implements the kerning line and its two kerning sources: one backed by a GPOS kerning model, one
 * by a kern table. Reshape first asks the source to Prepare its table bytes. It then builds a
 * HarfBuzz face whose tables come from TableOf, which asks the source, and a font whose glyph
 * mapping and advances come from the font's character lookup and hmtx, and records each shaped
 * glyph in FPlaced. paintEvent draws FPlaced with the pair values beneath. Keys and drags go
 * through AdjustPairAtCursor, which edits through the source, shapes again and emits
 * KerningEdited.
 */
#include "dialogs/kerningline.h"

#include <hb.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

#include "font/font.h"
#include "font/glyphselector.h"
#include "font/rules/kerning.h"
#include "font/tables/head.h"
#include "font/tables/hmtx.h"
#include "geometry/pixelcoord.h"
#include "platform/qtdrawingsurface.h"

namespace cvl {

namespace {

// Pixels between the widget's left edge and the line's origin; also the side padding of the
// problem text.
constexpr int kMargin = 12;

// The user data the font functions get during one shaping; Metrics points into the hmtx table's
// vector, so it is only used inside Reshape.
struct TShapingFont {
  const TFTfont* Font;
  const THorMetric* Metrics;
  size_t MetricCount;
};

// Returning false leaves the character unmapped, and HarfBuzz then uses glyph 0.
hb_bool_t NominalGlyph(hb_font_t*, void* data, hb_codepoint_t code, hb_codepoint_t* glyph, void*) {
  const auto* f = static_cast<const TShapingFont*>(data);
  std::optional<int> g = GlyphOfCharacter(*f->Font, code);
  if (!g) return false;
  *glyph = hb_codepoint_t(*g);
  return true;
}

// Advances are in font units because Reshape sets the font's scale to unitsPerEm; with 3 metrics,
// glyph 7 takes the advance of Metrics[2].
hb_position_t HorizontalAdvance(hb_font_t*, void* data, hb_codepoint_t glyph, void*) {
  const auto* f = static_cast<const TShapingFont*>(data);
  // An empty hmtx gives every glyph a zero advance.
  if (!f->MetricCount) return 0;
  // Glyphs past the last metric take its advance, as the file format says.
  return f->Metrics[std::min<size_t>(glyph, f->MetricCount - 1)].AdvanceWidth;
}

}  // namespace

// ---- TGposLineKerning ---------------------------------------------------------------------

TGposLineKerning::TGposLineKerning(const TFTfont& font, TGposKerning& kerning, std::vector<uint8_t> gpos)
    : FFont(font), FKerning(kerning), FGposRead(std::move(gpos)) {}

// Writes the model into a GPOS built from the table as read; on failure shaping falls back to the
// read bytes and the detail becomes the line's Problem, which blocks drawing and edits.
std::string TGposLineKerning::Prepare() {
  TLayoutRenumberResult written = FKerning.Write(FGposRead);
  if (!written.Ok()) {
    FGposNow = FGposRead;
    return written.Detail;
  }
  // Only a Changed outcome carries new bytes; any other successful outcome shapes with the table
  // as read.
  if (written.Outcome == TLayoutRenumberResult::TOutcome::Changed)
    FGposNow = std::move(written.Bytes);
  else
    FGposNow = FGposRead;
  return "";
}

// No kern table is offered, so the line shapes only with the rewritten GPOS and the font's GSUB
// and GDEF.
const std::vector<uint8_t>* TGposLineKerning::LayoutTable(const std::string& tag) const {
  if (tag == "GPOS") return &FGposNow;
  if (tag == "GSUB" || tag == "GDEF")
    if (const TFTunknown* raw = FFont.RawTable(tag)) return &raw->Data;
  return nullptr;
}

int TGposLineKerning::KerningOf(uint16_t left, uint16_t right) const { return FKerning.KerningOf(left, right); }

// Example: a class pair gives -40 and delta is -10, so -50 is set as a glyph pair over the class
// pair, leaving the class's other pairs at -40; with no row the new glyph pair gets just the
// delta.
bool TGposLineKerning::Adjust(uint16_t left, uint16_t right, int delta) {
  std::optional<TGposKernRow> row = FKerning.RowOf(left, right);
  const int value = (row ? row->Value : 0) + delta;
  // Checked before any change, so a refusal leaves the model untouched: -32760 with delta -10
  // gives -32770 and returns false.
  if (value < -32768 || value > 32767) return false;
  if (row && !row->ClassPair)
    FKerning.SetValue(*row, int16_t(value));
  else
    FKerning.SetGlyphPair(left, right, int16_t(value));
  return true;
}

// ---- TKernTableLineKerning ---------------------------------------------------------------

TKernTableLineKerning::TKernTableLineKerning(const TFTfont& font, TFTkern kern) : FFont(font), FCopy(std::move(kern)) {}

// FCopy stays empty here; Kern() and Adjust read the font's table on each call, so a table added
// or replaced later is picked up.
TKernTableLineKerning::TKernTableLineKerning(TFTfont& font) : FFont(font), FOwner(&font) {}

const TFTkern* TKernTableLineKerning::Kern() const { return FOwner ? FOwner->Table<TFTkern>() : &FCopy; }

// FBytes is cleared first so a missing table or a failed serialization hands HarfBuzz no kern
// table at all rather than stale bytes.
std::string TKernTableLineKerning::Prepare() {
  FBytes.clear();
  const TFTkern* kern = Kern();
  if (!kern) return "";
  try {
    FBytes = kern->Serialize();
  } catch (const std::exception& e) {
    FBytes.clear();
    return std::string("The kern table cannot be written: ") + e.what();
  }
  return "";
}

// GPOS comes from the font as it stands; TableOf drops any table whose bytes are empty.
const std::vector<uint8_t>* TKernTableLineKerning::LayoutTable(const std::string& tag) const {
  if (tag == "kern") return &FBytes;
  if (tag == "GPOS" || tag == "GSUB" || tag == "GDEF")
    if (const TFTunknown* raw = FFont.RawTable(tag)) return &raw->Data;
  return nullptr;
}

// With no table every pair reads as 0.
int TKernTableLineKerning::KerningOf(uint16_t left, uint16_t right) const {
  const TFTkern* kern = Kern();
  return kern ? KernTableKerningOf(*kern, left, right) : 0;
}

// A missing table refuses the change and returns false.
bool TKernTableLineKerning::Adjust(uint16_t left, uint16_t right, int delta) {
  TFTkern* kern = FOwner ? FOwner->Table<TFTkern>() : &FCopy;
  return kern && AdjustKernTablePair(*kern, FFont.GlyphCount(), left, right, delta);
}

// ---- TKerningLine -------------------------------------------------------------------------

TKerningLine::TKerningLine(const TFTfont& font, TKerningLineSource* source, QWidget* parent)
    : QWidget(parent), FFont(font), FSource(source) {
  setObjectName("KerningLine");
  // Strong focus lets the line take keyboard focus by click or Tab, which the arrow-key editing
  // needs.
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(90);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Built once per line and made immutable, then reused by every shaping; the destructor releases
  // them.
  FFuncs = hb_font_funcs_create();
  hb_font_funcs_set_nominal_glyph_func(FFuncs, NominalGlyph, nullptr, nullptr);
  hb_font_funcs_set_glyph_h_advance_func(FFuncs, HorizontalAdvance, nullptr, nullptr);
  hb_font_funcs_make_immutable(FFuncs);
}

TKerningLine::~TKerningLine() { hb_font_funcs_destroy(FFuncs); }

// Reshapes at once so the line shows the new source's kerning; a null source leaves it empty.
void TKerningLine::SetSource(TKerningLineSource* source) {
  FSource = source;
  Reshape();
}

// HarfBuzz's table callback for a face made from tables; it is called while the face built in
// Reshape is alive.
hb_blob_t* TKerningLine::TableOf(hb_face_t*, unsigned tag, void* user) {
  const auto* line = static_cast<const TKerningLine*>(user);
  // The layout tables come from the source; the shaping needs nothing else of the font's
  // tables, since glyphs and advances come from the font functions.
  if (tag != HB_TAG('G', 'P', 'O', 'S') && tag != HB_TAG('G', 'S', 'U', 'B') && tag != HB_TAG('G', 'D', 'E', 'F') &&
      tag != HB_TAG('k', 'e', 'r', 'n'))
    return nullptr;
  // The tag packs four characters high byte first, so HB_TAG('k','e','r','n') becomes "kern".
  const std::string name{char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
  const std::vector<uint8_t>* bytes = line->FSource ? line->FSource->LayoutTable(name) : nullptr;
  // Empty bytes, such as a kern table that failed to serialize, count as no table.
  if (!bytes || bytes->empty()) return nullptr;
  // The bytes outlive the face: it lives for one shaping only.
  return hb_blob_create(reinterpret_cast<const char*>(bytes->data()), unsigned(bytes->size()), HB_MEMORY_MODE_READONLY,
                        nullptr, nullptr);
}

void TKerningLine::SetText(const QString& text) {
  FText = text;
  Reshape();
}

// Clears the old glyphs and problem first so that an early return never leaves stale results.
void TKerningLine::Reshape() {
  FPlaced.clear();
  FProblem.clear();
  if (!FSource) {
    update();
    return;
  }
  // Prepare must run before the face exists because TableOf hands out the bytes it produces;
  // shaping still goes on with a problem, using the fallback bytes.
  FProblem = QString::fromStdString(FSource->Prepare());
  const TFThead* head = FFont.Table<TFThead>();
  const TFThmtx* hmtx = FFont.Table<TFThmtx>();
  if (!head || !hmtx || FText.isEmpty()) {
    update();
    return;
  }
  // No font file is involved, so units per em and glyph count are given to the face by hand.
  hb_face_t* face = hb_face_create_for_tables(&TKerningLine::TableOf, this, nullptr);
  hb_face_set_upem(face, head->unitsPerEm);
  hb_face_set_glyph_count(face, FFont.GlyphCount());
  hb_font_t* font = hb_font_create(face);
  // Lives on the stack; the font using it is destroyed before Reshape returns.
  TShapingFont data{&FFont, hmtx->Metrics().data(), hmtx->Metrics().size()};
  hb_font_set_funcs(font, FFuncs, &data, nullptr);
  hb_font_set_scale(font, head->unitsPerEm, head->unitsPerEm);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(FText.utf16()), int(FText.size()), 0, int(FText.size()));
  // Direction, script and language are guessed from the text itself.
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  // X is the pen position plus the glyph's offset; with advances 600 (kerned by -40 to 560) and
  // 550, the second glyph sits at 560.
  int32_t x = 0;
  for (unsigned i = 0; i < count; ++i) {
    FPlaced.push_back({uint16_t(infos[i].codepoint), x + positions[i].x_offset, positions[i].x_advance});
    x += positions[i].x_advance;
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(face);
  // With 3 glyphs the cursor stays in 1..2; with 0 or 1 glyphs it becomes 1, where
  // AdjustPairAtCursor finds no pair.
  FCursor = std::clamp(FCursor, 1, std::max(1, int(FPlaced.size()) - 1));
  update();
}

void TKerningLine::SetCursor(int cursor) {
  FCursor = std::clamp(cursor, 1, std::max(1, int(FPlaced.size()) - 1));
  update();
}

bool TKerningLine::AdjustPairAtCursor(int delta) {
  // A problem blocks edits because shaping then shows the table as read, not the edited kerning.
  if (!FSource || !FProblem.isEmpty() || FCursor < 1 || size_t(FCursor) >= FPlaced.size() || delta == 0) return false;
  // The pair is of shaped glyphs, after any substitution, not of the typed characters.
  const uint16_t left = FPlaced[size_t(FCursor - 1)].Glyph, right = FPlaced[size_t(FCursor)].Glyph;
  if (!FSource->Adjust(left, right, delta)) return false;
  Reshape();
  emit KerningEdited();
  return true;
}

int TKerningLine::PairValue(size_t i) const {
  if (!FSource || i == 0 || i >= FPlaced.size()) return 0;
  return FSource->KerningOf(FPlaced[i - 1].Glyph, FPlaced[i].Glyph);
}

// An em is half the widget's height: at height 90 and 1000 units per em, 0.045 pixels per unit; 0
// without head, which mouseMoveEvent checks before dividing.
double TKerningLine::Scale() const {
  const TFThead* head = FFont.Table<TFThead>();
  return head && head->unitsPerEm ? (height() / 2.0) / head->unitsPerEm : 0.0;
}

int32_t TKerningLine::OriginX() const { return kMargin; }

// Linear search over each glyph's advance span; -1 when no span holds x, and a glyph with a
// negative advance has an empty span.
int TKerningLine::GlyphAt(int x) const {
  const double scale = Scale();
  for (size_t i = 0; i < FPlaced.size(); ++i) {
    const double start = OriginX() + FPlaced[i].X * scale, end = start + FPlaced[i].Advance * scale;
    if (x >= start && x < end) return int(i);
  }
  return -1;
}

void TKerningLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (!FProblem.isEmpty()) {
    p.drawText(rect().adjusted(kMargin, 0, -kMargin, 0), Qt::AlignVCenter | Qt::TextWordWrap, FProblem);
    return;
  }
  if (FPlaced.empty()) return;
  // Drawn at r times the size and marked with ratio r so glyphs stay sharp on high-density
  // screens.
  const int r = std::max(1, int(std::ceil(devicePixelRatioF())));
  const int w = width(), h = height();
  const int size = h / 2;
  const double scale = Scale();
  TQtBitmap bitmap(w * r, h * r);
  bitmap.Canvas().SetPen(TPen{clBlack});
  bitmap.Canvas().SetBrush(TBrush{clBlack});
  // The glyphs' point size makes size pixels an em at the canvas's resolution.
  const double pointSize = size * 72.0 / std::max(1, bitmap.Canvas().ScreenPixelsPerInchY());
  for (const TPlaced& g : FPlaced) {
    const int x = int(std::lround(OriginX() + g.X * scale));
    // Glyphs from the first one starting past the right edge onward are not drawn.
    if (x > w) break;
    try {
      DrawGlyphToBitmap(FFont, g.Glyph + 1, bitmap, x * r, ((h - size) / 2) * r, -1, pointSize * r);
    } catch (const std::exception&) {
      // A glyph that cannot be drawn leaves its place empty.
    }
  }
  QImage picture = bitmap.Image().copy();
  picture.setDevicePixelRatio(r);
  p.drawImage(0, 0, picture);
  // Each kerned pair's value under the gap between its glyphs; the cursor's pair in colour.
  QFont small = font();
  small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
  p.setFont(small);
  for (size_t i = 1; i < FPlaced.size(); ++i) {
    const int x = int(std::lround(OriginX() + FPlaced[i].X * scale));
    const int value = PairValue(i);
    // The cursor line sits at glyph i's origin, the gap of pair i; zero pairs are labelled only at
    // the cursor.
    const bool cursor = int(i) == FCursor;
    if (cursor) {
      p.setPen(QPen(hasFocus() ? QColor(0, 90, 200) : Qt::gray, 1));
      p.drawLine(x, 4, x, h - 18);
    }
    if (value || cursor) {
      p.setPen(cursor ? QColor(0, 90, 200) : Qt::darkGray);
      p.drawText(QRect(x - 30, h - 16, 60, 14), Qt::AlignCenter, QString::number(value));
    }
  }
}

void TKerningLine::keyPressEvent(QKeyEvent* event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  // Shift gives the fine step of 1 unit, otherwise 10; Alt+Left tightens (negative), Alt+Right
  // loosens.
  const int step = event->modifiers() & Qt::ShiftModifier ? 1 : 10;
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
    const int sign = event->key() == Qt::Key_Left ? -1 : 1;
    if (alt) {
      // Each kerning key press is a whole edit, hence EditFinished at once.
      if (AdjustPairAtCursor(sign * step)) emit EditFinished();
    } else
      SetCursor(FCursor + sign);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TKerningLine::mousePressEvent(QMouseEvent* event) {
  setFocus();
  const int g = GlyphAt(int(event->position().x()));
  // Glyph 0 and empty space start no drag, since only glyph 1 onward has a pair on its left.
  FDragGlyph = g >= 1 ? g : -1;
  if (FDragGlyph >= 1) SetCursor(FDragGlyph);
  FDragStartX = int(event->position().x());
  FDragApplied = 0;
}

void TKerningLine::mouseMoveEvent(QMouseEvent* event) {
  const double scale = Scale();
  if (FDragGlyph < 1 || scale <= 0) return;
  // The right glyph follows the pointer: the pair's kerning is the distance dragged.
  const int wanted = int(std::lround((event->position().x() - FDragStartX) / scale));
  // Only the part not yet applied is sent, so moves never add up twice; a refused change leaves
  // FDragApplied, and the next move tries the whole gap again.
  if (wanted != FDragApplied && AdjustPairAtCursor(wanted - FDragApplied)) FDragApplied = wanted;
}

void TKerningLine::mouseReleaseEvent(QMouseEvent*) {
  // A whole drag is one edit, announced only if it changed something.
  const bool kerned = FDragGlyph >= 1 && FDragApplied != 0;
  FDragGlyph = -1;
  FDragApplied = 0;
  if (kerned) emit EditFinished();
}

}  // namespace cvl
