#include "shell/cvlchildwin.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>
#include <set>

#include "base/cvlsettings.h"
#include "base/errors.h"
#include "base/numeric.h"
#include "base/prompter.h"
#include "font/fonttable_cmap.h"
#include "font/fonttable_font.h"
#include "font/fonttable_glyf.h"
#include "font/fonttable_head.h"
#include "font/fonttable_post.h"
#include "font/glyphclipboard.h"
#include "geometry/pixelcoord.h"
#include "platform/qtdrawingsurface.h"
#include "undo/kelundoredorepeat.h"

namespace cvl {

int32_t TMDIChild::CurrentGlyph = -1;

// ---------------------------------------------------------------------------------------------
// Window numbers

int32_t WindowNumberOf(const QWidget* window) {
  if (!window) return 0;
  if (auto* sub = qobject_cast<const QMdiSubWindow*>(window); sub && sub->widget())
    window = sub->widget();
  const QVariant v = window->property(WindowNumberProperty);
  return v.isValid() ? v.toInt() : 0;
}

void SetWindowNumberOf(QWidget* window, int32_t number) {
  if (window) window->setProperty(WindowNumberProperty, number);
}

int32_t NextWindowNumber(const QMdiArea* area) {
  std::set<int32_t> used;
  if (area)
    for (QMdiSubWindow* sub : area->subWindowList()) used.insert(WindowNumberOf(sub));
  int32_t n = 100;
  while (used.count(n)) n += 100;
  return n;
}

// ---------------------------------------------------------------------------------------------
// Clipboard

bool CopyGlyphs(const TFTfont& font) {
  TBytes block = BuildGlyphSelectionBlock(font);
  if (block.empty()) return false;
  auto* data = new QMimeData;
  data->setData(GlyphSelectionFormat,
                QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
  QGuiApplication::clipboard()->setMimeData(data);
  return true;
}

bool ClipboardHasGlyphSelection() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasFormat(GlyphSelectionFormat);
}

bool PasteGlyphs(TFTfont& font) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasFormat(GlyphSelectionFormat)) return false;
  const QByteArray bytes = data->data(GlyphSelectionFormat);
  bool beep = false;
  const bool pasted = PasteGlyphSelectionBlock(
      font, TByteSpan(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())), &beep);
  if (beep) QApplication::beep();
  return pasted;
}

// ---------------------------------------------------------------------------------------------
// Glyph states and captions

QColor GlyphStateColor(int state) {
  switch (state) {
    case gdsEmpty: return QColor(255, 255, 0);
    case gdsEmptyDep: return QColor(255, 0, 255);
    case gdsSimple: return QColor(0, 128, 0);
    case gdsSimpleDep: return QColor(255, 0, 0);
    case gdsComposite: return QColor(0, 0, 255);
    case gdsCompositeDep: return QColor(128, 0, 128);
  }
  return QColor(0, 0, 0);
}

QString GlyphStateHintPrefix(int state) {
  switch (state) {
    case gdsEmpty: return "Empty glyph:";
    case gdsEmptyDep: return "Empty glyph with dependancy:";
    case gdsSimple: return "Simple glyph:";
    case gdsSimpleDep: return "Simple glyph with dependancy:";
    case gdsComposite: return "Composite glyph:";
    case gdsCompositeDep: return "Composite glyph with dependancy:";
  }
  return {};
}

namespace {

// The cmap platform a caption type shows; -1 for the PostScript name and for none.
int CaptionPlatform(int captionType) {
  switch (captionType) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 3;
    case 4: return 2;
  }
  return -1;
}

QString PostScriptName(const TFTfont& font, int index) {
  if (!font.Table<TFTpost>()) return {};
  TNameFormat2 name;
  if (!font.Table<TFTpost>()->GetGlyphName(index + 1, name)) return {};
  return QString::fromStdString(name.Name);
}

int StateOf(int16_t kind, bool referenced) {
  const int base = kind == GlyphKindSimple ? gdsSimple : kind == GlyphKindComposite ? gdsComposite : gdsEmpty;
  return base + (referenced ? 1 : 0);
}

TColor ToTColor(const QColor& c) {
  return TColor{uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())};
}
TColor Lighter(TColor c) { return TColor{uint8_t((c.R + 255) / 2), uint8_t((c.G + 255) / 2), uint8_t((c.B + 255) / 2)}; }
TColor Darker(TColor c) { return TColor{uint8_t(c.R / 2), uint8_t(c.G / 2), uint8_t(c.B / 2)}; }

}  // namespace

QString GlyphCaption(const TFTfont& font, int index, int captionType, int offsetType) {
  if (captionType == 0) return PostScriptName(font, index);
  const int platform = CaptionPlatform(captionType);
  if (platform < 0 || !font.Table<TFTcmap>() || index < 0 || index > 0xFFFF) return {};
  return QString::fromStdString(
      font.Table<TFTcmap>()->CodesOfGlyph(static_cast<uint16_t>(index), static_cast<uint16_t>(platform), offsetType == 1));
}

QString FitCaption(const QString& full, int cellWidth, const std::function<int(const QString&)>& width, int& x) {
  x = (cellWidth - 10 - width(full)) / 2 - 1;
  if (x >= 0) return full;
  QString text = "...";
  for (qsizetype keep = full.size() - 1; keep >= 0; --keep) {
    text = full.left(keep) + "...";
    if ((cellWidth - 10 - width(text)) / 2 - 5 > -5) break;
  }
  x = 0;
  return text;
}

// ---------------------------------------------------------------------------------------------
// Host defaults

void TFontWindowHost::EditCut(TMDIChild& w) {
  if (ConfirmCloseGlyphEditors(w)) w.CutGlyphs();
  UpdateMenuItems();
}
void TFontWindowHost::EditCopy(TMDIChild& w) {
  w.CopyGlyphs();
  UpdateMenuItems();
}
void TFontWindowHost::EditPaste(TMDIChild& w) {
  if (ConfirmCloseGlyphEditors(w)) w.PasteGlyphs();
  UpdateMenuItems();
}
void TFontWindowHost::GlyphDelete(TMDIChild& w) {
  if (ConfirmCloseGlyphEditors(w)) w.DeleteSelected();
}
void TFontWindowHost::GlyphClear(TMDIChild& w) {
  if (ConfirmCloseGlyphEditors(w)) w.ClearSelected();
  UpdateMenuItems();
}
void TFontWindowHost::EditUndo(TMDIChild& w) {
  if (w.FontData()) w.FontData()->Modified = true;
  if (ConfirmCloseGlyphEditors(w)) w.UndoStep();
  UpdateMenuItems();
}
void TFontWindowHost::EditRedo(TMDIChild& w) {
  if (w.FontData()) w.FontData()->Modified = true;
  if (ConfirmCloseGlyphEditors(w)) w.RedoStep();
  UpdateMenuItems();
}
bool TFontWindowHost::ConfirmCloseGlyphEditors(TMDIChild& w) {
  bool any = false;
  if (QMdiArea* area = nullptr; true) {
    for (QWidget* p = w.parentWidget(); p && !area; p = p->parentWidget()) area = qobject_cast<QMdiArea*>(p);
    if (area)
      for (QMdiSubWindow* sub : area->subWindowList()) {
        const int32_t n = WindowNumberOf(sub);
        if (n % 100 != 0 && SameFont(n, w.WindowNumber())) any = true;
      }
  }
  if (!any) return true;
  const TMsgAnswer a = DefaultPrompter().Message(
      TMsgKind::Information,
      "Can't perform this operation when \"Glyph Edit Windows\" are open.\n\rDo you want to close these Windows?",
      TMsgButtons::OKCancel);
  if (a != TMsgAnswer::OK) return false;
  w.CloseGlyphEditors();
  return true;
}
void TFontWindowHost::UpdateMenuItems() {}
void TFontWindowHost::SelectionChanged(TMDIChild&, int) {}
void TFontWindowHost::FontWindowActivated(TMDIChild&) {}
void TFontWindowHost::AddRecentFile(const QString&) {}
void TFontWindowHost::ShowHint(const QString&) {}
bool TFontWindowHost::CanOpenGlyphEditors() const { return false; }
bool TFontWindowHost::OpenGlyphEditor(TMDIChild&, int) { return false; }
bool TFontWindowHost::CanShowGlyphProperties() const { return false; }
bool TFontWindowHost::ShowGlyphProperties(TMDIChild&, int) { return false; }
void TFontWindowHost::ReportError(const std::exception& error) {
  DefaultPrompter().Message(TMsgKind::Error, error.what(), TMsgButtons::OK);
}

TFontWindowHost& DefaultFontWindowHost() {
  static TFontWindowHost host;
  return host;
}

// ---------------------------------------------------------------------------------------------
// The picture control: shows the grid picture and hands the mouse to the window.

class TGridPresentation : public QWidget {
public:
  explicit TGridPresentation(TMDIChild* owner) : QWidget(owner), FOwner(owner) {
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(1, 1);
  }

protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.fillRect(e->rect(), Qt::white);
    p.drawImage(e->rect().topLeft(), FOwner->FPicture, e->rect());
  }
  void mouseMoveEvent(QMouseEvent* e) override { FOwner->ImagePresentationMouseMove(e); }
  void mousePressEvent(QMouseEvent* e) override { FOwner->ImagePresentationMouseDown(e); }
  void mouseReleaseEvent(QMouseEvent* e) override { FOwner->ImagePresentationMouseUp(e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { FOwner->ImagePresentationDblClick(e); }
  void wheelEvent(QWheelEvent* e) override {
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0 && FOwner->ScrollBar1()->isEnabled())
      FOwner->SetScrollPosition(FOwner->ScrollPosition() - 3 * steps);
    e->accept();
  }
  void leaveEvent(QEvent*) override {
    QStatusTipEvent tip(QString{});
    QCoreApplication::sendEvent(FOwner, &tip);
  }

private:
  TMDIChild* FOwner;
};

// ---------------------------------------------------------------------------------------------
// TMDIChild

TMDIChild::TMDIChild(QWidget* parent, TFontWindowHost* host) : QWidget(parent), FHost(host) {
  // FormCreate
  FRedrawLock = 0;
  FFontLoaded = false;
  FMouseSeen = false;
  FEditorCount = 0;
  FCellHeight = CVLSettings().SingleHeight;
  setObjectName("MDIChild");
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_DeleteOnClose, false);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FPresentation = new TGridPresentation(this);
  FPresentation->setObjectName("ImagePresentation");
  layout->addWidget(FPresentation, 1);
  FPanel1 = new QWidget(this);
  FPanel1->setObjectName("Panel1");
  FPanel1->setFixedWidth(16);
  auto* panelLayout = new QVBoxLayout(FPanel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  FScrollBar = new QScrollBar(Qt::Vertical, FPanel1);
  FScrollBar->setObjectName("ScrollBar1");
  FScrollBar->setFocusPolicy(Qt::NoFocus);
  FScrollBar->setRange(0, 0);
  FScrollBar->setEnabled(false);
  panelLayout->addWidget(FScrollBar);
  layout->addWidget(FPanel1);
  connect(FScrollBar, &QScrollBar::valueChanged, this, [this] { Guarded([this] { ScrollBar1Change(); }); });

  // The window sees key presses before its controls do.
  FPresentation->installEventFilter(this);
  FScrollBar->installEventFilter(this);
  CreatePopupMenu();
  resize(600, 400);
}

TMDIChild::~TMDIChild() = default;

void TMDIChild::SetHost(TFontWindowHost* host) { FHost = host; }
TFontWindowHost& TMDIChild::Host() const { return FHost ? *FHost : DefaultFontWindowHost(); }

int32_t TMDIChild::WindowNumber() const { return WindowNumberOf(this); }
void TMDIChild::SetWindowNumber(int32_t number) { SetWindowNumberOf(this, number); }

void TMDIChild::SetFileName(const QString& name) {
  FFileName = name;
  setWindowTitle(name);
}

void TMDIChild::AttachFont(std::unique_ptr<TFTfont> font) {
  FFontData = std::move(font);
  FFontLoaded = FFontData != nullptr;
  FCacheValid = false;
  FAnchor = -1;
}

std::unique_ptr<TFTfont> TMDIChild::DetachFont() {
  FFontLoaded = false;
  FCacheValid = false;
  return std::move(FFontData);
}

int TMDIChild::GlyphCountSafe() const {
  if (!FFontData || !FFontData->Table<TFTglyf>()) return 0;
  return FFontData->Table<TFTglyf>()->Count();
}

template <typename F>
void TMDIChild::Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Host().ReportError(e);
  }
}

// ---- layout ---------------------------------------------------------------------------------

int TMDIChild::BandHeightFor(const QFont& font) {
  // B = height of the sample text in the grid's font, plus 1.
  return QFontMetrics(font).height() + 1;
}

void TMDIChild::ComputeLayout() {
  FBandHeight = BandHeightFor(font());
  FCellHeight = CVLSettings().SingleHeight + FBandHeight;
}

int TMDIChild::Columns() const {
  const int w = CVLSettings().SingleWidth;
  return w > 0 ? FPresentation->width() / w : 0;
}

int TMDIChild::VisibleRows() const { return FCellHeight > 0 ? FPresentation->height() / FCellHeight : 0; }

int TMDIChild::ScrollPosition() const { return FScrollBar->value(); }

void TMDIChild::SetScrollPosition(int row) { FScrollBar->setValue(row); }

QRect TMDIChild::CellRect(int index) const {
  const int columns = Columns();
  if (columns <= 0 || index < 0) return {};
  const int column = index % columns;
  const int row = index / columns;
  return QRect(column * CVLSettings().SingleWidth, (row - ScrollPosition()) * FCellHeight,
               CVLSettings().SingleWidth, FCellHeight);
}

int TMDIChild::GlyphAt(QPoint pos) const {
  const int columns = Columns();
  const int width = CVLSettings().SingleWidth;
  if (!FFontLoaded || columns <= 0 || FCellHeight <= 0) return -1;
  if (pos.x() < 0 || pos.y() < 0 || pos.x() >= columns * width) return -1;
  const int column = pos.x() / width;
  const int row = pos.y() / FCellHeight + ScrollPosition();
  const int64_t index = int64_t(row) * columns + column;
  return index < GlyphCountSafe() ? static_cast<int>(index) : -1;
}

void TMDIChild::EnsureVisible(int index) {
  const int columns = Columns();
  if (columns <= 0 || index < 0) return;
  const int row = index / columns;
  const int rows = std::max(1, VisibleRows());
  if (row < ScrollPosition())
    SetScrollPosition(row);
  else if (row >= ScrollPosition() + rows)
    SetScrollPosition(row - rows + 1);
}

void TMDIChild::UpdateScrollRange() {
  if (!FFontLoaded) return;
  ComputeLayout();
  const int columns = Columns();
  const int count = GlyphCountSafe();
  const int lastRow = columns > 0 && count > 0 ? (count - 1) / columns : 0;
  const int rows = VisibleRows();
  int page = FScrollBar->pageStep();
  if (rows > 0) page = rows;
  const int maximum = lastRow - page + 1;
  if (page > 1) page -= 1;  // a page click leaves one row of overlap
  QSignalBlocker block(FScrollBar);
  FScrollBar->setPageStep(std::max(1, page));
  FScrollBar->setSingleStep(1);
  if (maximum <= 0) {
    FScrollBar->setRange(0, 0);
    FScrollBar->setValue(0);
    FScrollBar->setEnabled(false);
  } else {
    FScrollBar->setEnabled(true);
    FScrollBar->setRange(0, maximum);  // keeps the position, clamped
  }
}

// ---- drawing --------------------------------------------------------------------------------

void TMDIChild::FormActivate() {
  Host().FontWindowActivated(*this);
  UpdateSelectionCommands();
}

void TMDIChild::FormResize() {
  UpdateScrollRange();
  Redraw();
}

void TMDIChild::Redraw() {
  FCacheValid = false;
  RedrawKeepingCaches();
}

void TMDIChild::RedrawKeepingCaches() {
  if (FRedrawLock > 0) return;
  UpdateScrollRange();
  if (FFontLoaded) {
    QImage picture(std::max(1, FPresentation->width()), std::max(1, FPresentation->height()), QImage::Format_RGB32);
    picture.fill(Qt::white);
    DrawCells(picture, CVLSettings().GlyphSize);
    FPicture = std::move(picture);
    FPresentation->update();
  }
  UpdateSelectionCommands();
  emit Redrawn();
}

void TMDIChild::LockRedraw() { ++FRedrawLock; }

void TMDIChild::UnlockRedraw() {
  if (FRedrawLock < 1)
    FRedrawLock = 0;
  else
    --FRedrawLock;
  Redraw();
}

void TMDIChild::ScrollBar1Change() { RedrawKeepingCaches(); }

void TMDIChild::PrepareCellInfo() {
  if (FCacheValid) return;
  const int count = GlyphCountSafe();
  FReferenced.assign(count, 0);
  FMapped.assign(count, 0);
  FCodes.clear();
  FCodesPlatform = -1;
  if (count > 0) {
    const std::vector<uint32_t> refs = FFontData->Table<TFTglyf>()->ReferenceCounts();
    for (int i = 0; i < count && i < int(refs.size()); ++i) FReferenced[i] = refs[i] > 0;
  }
  if (const TFTcmap* cmap = FFontData ? FFontData->Table<TFTcmap>() : nullptr) {
    for (const TCmapSubtable& sub : cmap->Subtables())
      for (const TCmapMapping& m : sub.Mappings)
        if (m.Glyph < count) FMapped[m.Glyph] = 1;
    // Codes by glyph for the platform the captions show: the first subtable of that platform.
    const int platform = CaptionPlatform(CVLSettings().GlyphCaptionType);
    if (platform >= 0) {
      FCodesPlatform = platform;
      for (const TCmapSubtable& sub : cmap->Subtables()) {
        if (sub.PlatformID != platform) continue;
        for (const TCmapMapping& m : sub.Mappings) FCodes.push_back({m.Glyph, m.Code});
        std::stable_sort(FCodes.begin(), FCodes.end(),
                         [](const std::pair<uint16_t, uint32_t>& a, const std::pair<uint16_t, uint32_t>& b) {
                           return a.first < b.first;
                         });
        break;
      }
    }
  }
  FCacheCaptionType = CVLSettings().GlyphCaptionType;
  FCacheValid = true;
}

bool TMDIChild::IsMapped(int index) const {
  if (FCacheValid && index >= 0 && index < int(FMapped.size())) return FMapped[index];
  const TFTcmap* cmap = FFontData ? FFontData->Table<TFTcmap>() : nullptr;
  return cmap && index >= 0 && index <= 0xFFFF && cmap->IsGlyphMapped(static_cast<uint16_t>(index));
}

int TMDIChild::GlyphDisplayState(int index) const {
  if (!FFontData || index < 0 || index >= GlyphCountSafe()) return gdsEmpty;
  const TFTglyf& glyf = *FFontData->Table<TFTglyf>();
  const bool referenced = FCacheValid && index < int(FReferenced.size()) ? FReferenced[index] != 0
                                                                         : glyf.IsReferenced(index + 1);
  return StateOf(glyf.GlyphKind(index + 1), referenced);
}

QString TMDIChild::CellCaption(int index) const {
  const int type = CVLSettings().GlyphCaptionType;
  const int offset = CVLSettings().GlytphOffsetType;
  if (!FCacheValid || type != FCacheCaptionType || CaptionPlatform(type) != FCodesPlatform || type == 0)
    return GlyphCaption(*FFontData, index, type, offset);
  // Same text as TFTcmap::CodesOfGlyph, from the cache.
  auto lo = std::lower_bound(FCodes.begin(), FCodes.end(), std::pair<uint16_t, uint32_t>{uint16_t(index), 0},
                             [](const auto& a, const auto& b) { return a.first < b.first; });
  QString text;
  for (auto it = lo; it != FCodes.end() && it->first == index; ++it) {
    if (!text.isEmpty()) text += '-';
    text += offset == 1 ? QString::number(it->second, 16) : QString::number(it->second);
  }
  return text;
}

namespace {

// The off-screen bitmap one cell is drawn in. Its painter stays active for all cells of one
// drawing (beginning a painter per cell costs more than the cell), and the band, markers and
// borders are written straight into its pixels.
class TCellBitmap : public TBitmap {
public:
  TCellBitmap(int width, int height) : FImage(width, height, QImage::Format_RGB32) {
    FImage.fill(Qt::white);
    FPainter.begin(&FImage);
    FSurface = std::make_unique<TQtDrawingSurface>(&FPainter);
  }
  ~TCellBitmap() override {
    FSurface.reset();
    FPainter.end();
  }
  int32_t Width() const override { return FImage.width(); }
  int32_t Height() const override { return FImage.height(); }
  TDrawingSurface& Canvas() override {
    SyncFromRows();
    return *FSurface;
  }
  const TDrawingSurface& Canvas() const override { return *FSurface; }
  // Rows of three bytes a pixel, as the bitmap interface promises: a copy that is written back
  // before the canvas draws again.
  uint8_t* ScanLine(int32_t y) override {
    if (!FRowsOut) {
      FRows = FImage.convertToFormat(QImage::Format_RGB888);
      FRowsOut = true;
    }
    return FRows.scanLine(y);
  }
  const uint8_t* ScanLine(int32_t y) const override {
    return const_cast<TCellBitmap*>(this)->ScanLine(y);
  }

  QImage& Image() {
    SyncFromRows();
    return FImage;
  }
  QPainter& Painter() { return FPainter; }
  QRgb* Row(int y) { return reinterpret_cast<QRgb*>(FImage.scanLine(y)); }
  void Set(int x, int y, QRgb c) {
    if (x >= 0 && y >= 0 && x < FImage.width() && y < FImage.height()) Row(y)[x] = c;
  }
  void Fill(int x0, int y0, int x1, int y1, QRgb c) {  // [x0, x1) x [y0, y1)
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, FImage.width());
    y1 = std::min(y1, FImage.height());
    for (int y = y0; y < y1; ++y) std::fill(Row(y) + x0, Row(y) + std::max(x0, x1), c);
  }
  // A line as the drawing surface draws it: from (x0, y0) to (x1, y1) without the end pixel;
  // the grid and marker lines are all horizontal or vertical.
  void Line(int x0, int y0, int x1, int y1, QRgb c) {
    const int dx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0;
    const int dy = y1 > y0 ? 1 : y1 < y0 ? -1 : 0;
    for (int x = x0, y = y0; x != x1 || y != y1; x += dx, y += dy) Set(x, y, c);
  }

private:
  void SyncFromRows() {
    if (!FRowsOut) return;
    FRowsOut = false;
    const QImage back = FRows.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < FImage.height(); ++y)
      std::memcpy(FImage.scanLine(y), back.constScanLine(y), size_t(FImage.width()) * 4);
  }
  QImage FImage;
  QImage FRows;
  bool FRowsOut = false;
  QPainter FPainter;
  std::unique_ptr<TQtDrawingSurface> FSurface;
};

QRgb ToRgb(TColor c) { return qRgb(c.R, c.G, c.B); }

}  // namespace

bool TMDIChild::DrawCells(QImage& target, int size) {
  if (!FFontLoaded || !FFontData || !FFontData->Table<TFTglyf>()) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TRestore {
    ~TRestore() { QApplication::restoreOverrideCursor(); }
  } restoreCursor;

  const TCVLSettings& s = CVLSettings();
  const int width = s.SingleWidth;
  const QFont bandFont = font();
  const QFontMetrics metrics(bandFont);
  FBandHeight = BandHeightFor(bandFont);
  const int B = FBandHeight;
  const int M = B / 2;
  FCellHeight = s.SingleHeight + B;
  const int cellHeight = FCellHeight;
  const int columns = width > 0 ? target.width() / width : 0;
  const int rows = target.height() / cellHeight;
  if (columns <= 0 || cellHeight <= 0) return true;
  if (target.format() != QImage::Format_RGB32) target = target.convertToFormat(QImage::Format_RGB32);
  PrepareCellInfo();

  const int count = GlyphCountSafe();
  const int position = ScrollPosition();
  const int64_t first = std::max<int64_t>(1, int64_t(position) * columns);
  const int64_t last = std::min<int64_t>(count, (int64_t(position) + rows + 1) * columns);

  TCellBitmap cell(width, cellHeight);
  QPainter& painter = cell.Painter();
  painter.setFont(bandFont);
  TDrawingSurface& canvas = cell.Canvas();
  const int offsetX = (width - static_cast<int>(Nearest(size))) / 2 - 4;
  const int offsetY = (static_cast<int>(Nearest(size * 0.5)) - s.SingleHeight / 5) / 2 + B + 8;
  const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0), silver = qRgb(192, 192, 192), red = qRgb(255, 0, 0);
  const auto textWidth = [&metrics](const QString& t) { return metrics.horizontalAdvance(t); };
  bool allDrawn = true;

  for (int64_t n = first; n <= last; ++n) {
    const int index = static_cast<int>(n - 1);
    cell.Fill(0, 0, width, cellHeight, white);

    // 1. the outline, in the canvas's pen colour (black)
    canvas.SetPen(TPen{clBlack});
    canvas.SetBrush(TBrush{clBlack});
    bool drawn = false;
    try {
      drawn = DrawGlyphToBitmap(*FFontData, static_cast<int>(n), cell, offsetX, offsetY, B - 1, size);
    } catch (const std::exception&) {
      drawn = false;
    }
    if (!drawn) {
      cell.Fill(0, 0, width, cellHeight, red);
      allDrawn = false;
    }
    cell.Image();  // rows handed out by the bitmap go back before the pixels are written

    const int state = GlyphDisplayState(index);
    const TColor color = ToTColor(GlyphStateColor(state));

    // 2. the caption band: (0, 0) to (width - 1, B), outline and inside silver
    cell.Fill(0, 0, width - 1, B, silver);

    // 3. the caption, fitted
    int x = 0;
    const QString text = FitCaption(CellCaption(index), width, textWidth, x);

    // 4. the unmapped marker: a small raised box
    if (!IsMapped(index)) {
      const QRgb dark = ToRgb(Darker(color));
      cell.Line(1, M + 4, 8, M + 4, dark);
      cell.Line(8, M + 4, 8, M - 3, dark);
      cell.Line(8, M - 3, 8, M - 2, dark);
      cell.Line(1, M + 4, 1, M - 3, white);
      cell.Line(1, M - 3, 8, M - 3, white);
    }

    // 5. the state marker, a shaded dot
    const QRgb c = ToRgb(color), l = ToRgb(Lighter(color)), d = ToRgb(Darker(color));
    cell.Set(3, M, l);
    cell.Set(4, M - 1, l);
    cell.Set(4, M, c);
    cell.Set(5, M, c);
    cell.Set(4, M + 1, c);
    cell.Set(5, M + 1, c);
    cell.Set(5, M - 1, d);
    cell.Set(6, M, d);
    cell.Set(6, M + 1, d);
    cell.Set(4, M + 2, d);
    cell.Set(5, M + 2, d);
    cell.Set(3, M + 1, d);

    // 6. the caption text at (x + 9, 0) on the silver band
    if (!text.isEmpty()) {
      painter.setPen(s.UseColor ? QColor(c) : QColor(Qt::black));
      painter.drawText(QPoint(x + 9, metrics.ascent()), text);
    }

    // 7. the bottom and right borders
    cell.Line(0, cellHeight - 1, width - 1, cellHeight - 1, black);
    cell.Line(width - 1, cellHeight - 1, width - 1, 0, black);
    cell.Line(width - 1, 0, width - 2, 0, black);

    // 8. onto the picture at its place, inverted when the glyph is selected
    const int left = (index % columns) * width;
    const int top = (index / columns - position) * cellHeight;
    const QRgb flip = FFontData->Table<TFTglyf>()->IsSelected(static_cast<int>(n)) ? 0x00FFFFFFu : 0u;
    const QImage& picture = cell.Image();
    const int x0 = std::max(0, -left), x1 = std::min(width, target.width() - left);
    for (int y = std::max(0, -top); y < cellHeight && top + y < target.height(); ++y) {
      const QRgb* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
      QRgb* to = reinterpret_cast<QRgb*>(target.scanLine(top + y)) + left;
      for (int i = x0; i < x1; ++i) to[i] = (from[i] ^ flip) | 0xFF000000u;
    }
  }
  return allDrawn;
}

// ---- selection ------------------------------------------------------------------------------

void TMDIChild::InvertCell(int index) {
  const QRect r = CellRect(index).intersected(FPicture.rect());
  if (r.isEmpty() || CellRect(index).top() >= FPicture.height()) return;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(FPicture.scanLine(y));
    for (int x = r.left(); x <= r.right(); ++x) line[x] ^= 0x00FFFFFF;
  }
  FPresentation->update(r);
}

void TMDIChild::SetAllSelected(bool flag) {
  if (!FFontLoaded) return;
  TFTglyf* glyf = FFontData->Table<TFTglyf>();
  const int count = GlyphCountSafe();
  for (int i = 0; i < count; ++i) {
    if (glyf->IsSelected(i + 1) == flag) continue;
    glyf->SetSelected(i + 1, flag);
    InvertCell(i);
  }
  UpdateSelectionCommands();
}

void TMDIChild::ToggleGlyph(int index) {
  if (FFontLoaded && index >= 0 && index < GlyphCountSafe()) {
    TFTglyf* glyf = FFontData->Table<TFTglyf>();
    glyf->SetSelected(index + 1, !glyf->IsSelected(index + 1));
    InvertCell(index);
  }
  UpdateSelectionCommands();
}

void TMDIChild::SetGlyphSelected(int index, bool flag) {
  TFTglyf* glyf = FFontData->Table<TFTglyf>();
  if (glyf->IsSelected(index + 1) == flag) return;
  glyf->SetSelected(index + 1, flag);
  InvertCell(index);
}

void TMDIChild::SelectRange(int from, int to, bool keep) {
  if (!FFontLoaded) return;
  const int count = GlyphCountSafe();
  if (count == 0) return;
  from = std::clamp(from, 0, count - 1);
  to = std::clamp(to, 0, count - 1);
  if (from > to) std::swap(from, to);
  if (!keep) {
    for (int i = 0; i < count; ++i)
      if (i < from || i > to) SetGlyphSelected(i, false);
  }
  for (int i = from; i <= to; ++i) SetGlyphSelected(i, true);
  UpdateSelectionCommands();
}

void TMDIChild::UpdateSelectionCommands() {
  if (!FFontLoaded) return;
  Host().SelectionChanged(*this, SelectedCount());
}

int TMDIChild::SelectedCount() const {
  return FFontData && FFontData->Table<TFTglyf>() ? FFontData->Table<TFTglyf>()->SelectedCount() : 0;
}

std::vector<int> TMDIChild::SelectedIndices() const {
  std::vector<int> out;
  if (FFontData && FFontData->Table<TFTglyf>())
    for (int n : FFontData->Table<TFTglyf>()->SelectedGlyphs()) out.push_back(n - 1);
  return out;
}

bool TMDIChild::IsSelected(int index) const {
  return FFontData && FFontData->Table<TFTglyf>() && index >= 0 && index < GlyphCountSafe() &&
         FFontData->Table<TFTglyf>()->IsSelected(index + 1);
}

void TMDIChild::TrackMouse(int x, int y) {
  if (!FFontLoaded) return;
  CurrentGlyph = GlyphAt(QPoint(x, y));
  QString hint;
  if (CurrentGlyph >= 0) {
    hint = GlyphStateHintPrefix(GlyphDisplayState(CurrentGlyph)) + " " + PostScriptName(*FFontData, CurrentGlyph);
    if (!IsMapped(CurrentGlyph)) hint += " <unused>";
  }
  if (hint != FHintText) {
    FHintText = hint;
    FPresentation->setStatusTip(hint);
    QStatusTipEvent tip(hint);
    QCoreApplication::sendEvent(this, &tip);
    Host().ShowHint(hint);
  }
}

// ---- mouse ----------------------------------------------------------------------------------

void TMDIChild::ImagePresentationMouseMove(QMouseEvent* e) {
  if (!FMouseSeen) {
    FMouseSeen = true;
    return;
  }
  Guarded([&] {
    const QPoint pos = e->position().toPoint();
    TrackMouse(pos.x(), pos.y());
    if (FDragging && (e->buttons() & Qt::LeftButton)) DragTo(pos);
  });
}

void TMDIChild::DragTo(QPoint pos) {
  // Beyond the top or bottom edge the grid scrolls one row per movement.
  if (pos.y() < 0 && ScrollPosition() > 0) {
    SetScrollPosition(ScrollPosition() - 1);
  } else if (pos.y() >= FPresentation->height() && ScrollPosition() < FScrollBar->maximum()) {
    SetScrollPosition(ScrollPosition() + 1);
  }
  const int columns = Columns();
  if (columns <= 0) return;
  const int width = CVLSettings().SingleWidth;
  // The glyph under the pointer, clamped to the grid.
  const int column = std::clamp(pos.x() / width, 0, columns - 1);
  const int row = std::max(0, (pos.y() < 0 ? -1 : pos.y() / FCellHeight) + ScrollPosition());
  const int count = GlyphCountSafe();
  const int current = static_cast<int>(std::min<int64_t>(int64_t(row) * columns + column, count - 1));
  if (current < 0 || current == FDragLast) return;
  const int lo = std::min({FDragAnchor, FDragLast, current});
  const int hi = std::max({FDragAnchor, FDragLast, current});
  const int a = std::min(FDragAnchor, current), b = std::max(FDragAnchor, current);
  for (int i = lo; i <= hi; ++i) {
    const bool inRange = i >= a && i <= b;
    const bool want = inRange ? FDragSelects : FDragBase[i] != 0;
    SetGlyphSelected(i, want);
  }
  FDragLast = current;
  FAnchor = FDragAnchor;
  FCursor = current;
  UpdateSelectionCommands();
}

void TMDIChild::ImagePresentationMouseDown(QMouseEvent* e) {
  Guarded([&] {
    const QPoint pos = e->position().toPoint();
    TrackMouse(pos.x(), pos.y());
    if (!FFontLoaded) return;
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (e->button() == Qt::LeftButton) {
      setFocus(Qt::MouseFocusReason);
      if ((mods & Qt::ShiftModifier) && FAnchor >= 0 && CurrentGlyph >= 0) {
        SelectRange(FAnchor, CurrentGlyph, (mods & Qt::ControlModifier) != 0);
        FCursor = CurrentGlyph;
        return;
      }
      if (!(mods & Qt::ControlModifier)) SetAllSelected(false);
      ToggleGlyph(CurrentGlyph);
      if (CurrentGlyph >= 0) {
        FAnchor = FCursor = CurrentGlyph;
        // A drag from here selects (or, when the click removed the mark, deselects) the range.
        FDragging = true;
        FDragAnchor = FDragLast = CurrentGlyph;
        FDragSelects = IsSelected(CurrentGlyph);
        const int count = GlyphCountSafe();
        FDragBase.assign(count, 0);
        for (int n : FFontData->Table<TFTglyf>()->SelectedGlyphs()) FDragBase[n - 1] = 1;
      }
    } else if (e->button() == Qt::RightButton) {
      setFocus(Qt::MouseFocusReason);
      if (CurrentGlyph >= 0 && !IsSelected(CurrentGlyph)) {
        SetAllSelected(false);
        ToggleGlyph(CurrentGlyph);
        FAnchor = FCursor = CurrentGlyph;
      }
      ShowContextMenu(e->globalPosition().toPoint());
    }
  });
}

void TMDIChild::ImagePresentationMouseUp(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    FDragging = false;
    FDragBase.clear();
  }
}

void TMDIChild::ImagePresentationDblClick(QMouseEvent* e) {
  Guarded([&] {
    const QPoint pos = e->position().toPoint();
    TrackMouse(pos.x(), pos.y());
    if (e->button() == Qt::LeftButton) OpenGlyphEditor();
  });
}

// ---- keyboard -------------------------------------------------------------------------------

bool TMDIChild::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == FPresentation || watched == FScrollBar)) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return event->isAccepted();
  }
  return QWidget::eventFilter(watched, event);
}

void TMDIChild::keyPressEvent(QKeyEvent* event) {
  Guarded([&] { FormKeyDown(event); });
}

void TMDIChild::MoveCursorTo(int index, bool extend) {
  const int count = GlyphCountSafe();
  if (count == 0) return;
  index = std::clamp(index, 0, count - 1);
  if (extend && FAnchor >= 0) {
    SelectRange(FAnchor, index, false);
  } else {
    SetAllSelected(false);
    ToggleGlyph(index);
    FAnchor = index;
  }
  FCursor = index;
  EnsureVisible(index);
}

void TMDIChild::FormKeyDown(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const int key = event->key();
  event->accept();
  if (mods == Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_Z: Host().EditUndo(*this); return;
      case Qt::Key_Y: Host().EditRedo(*this); return;
      case Qt::Key_A: SetAllSelected(true); return;
      case Qt::Key_C: Host().EditCopy(*this); return;
      case Qt::Key_X: Host().EditCut(*this); return;
      case Qt::Key_V: Host().EditPaste(*this); return;
      case Qt::Key_Home: MoveCursorTo(0, false); return;
      case Qt::Key_End: MoveCursorTo(GlyphCountSafe() - 1, false); return;
    }
  }
  if (mods == Qt::NoModifier) {
    switch (key) {
      case Qt::Key_Delete: Host().GlyphDelete(*this); return;
      case Qt::Key_Backspace: Host().GlyphClear(*this); return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (FCursor >= 0) {
          CurrentGlyph = FCursor;
          OpenGlyphEditor();
        }
        return;
      case Qt::Key_Escape: SetAllSelected(false); return;
    }
  }
  // Moving through the grid: the arrows, Home and End within the row, Page Up/Down by a page;
  // with Shift the selection runs from the anchor to the new glyph.
  if (FFontLoaded && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
    const bool extend = mods == Qt::ShiftModifier;
    const int columns = std::max(1, Columns());
    const int page = std::max(1, VisibleRows() - 1) * columns;
    const int from = FCursor >= 0 ? FCursor : -1;
    int to = -2;
    switch (key) {
      case Qt::Key_Left: to = from < 0 ? 0 : from - 1; break;
      case Qt::Key_Right: to = from < 0 ? 0 : from + 1; break;
      case Qt::Key_Up: to = from < 0 ? 0 : (from - columns >= 0 ? from - columns : from); break;
      case Qt::Key_Down: to = from < 0 ? 0 : (from + columns < GlyphCountSafe() ? from + columns : from); break;
      case Qt::Key_Home: to = from < 0 ? 0 : from - from % columns; break;
      case Qt::Key_End: to = from < 0 ? 0 : std::min(GlyphCountSafe() - 1, from - from % columns + columns - 1); break;
      case Qt::Key_PageUp: to = from < 0 ? 0 : std::max(from % columns, from - page); break;
      case Qt::Key_PageDown: to = from < 0 ? 0 : std::min(from + page, GlyphCountSafe() - 1); break;
    }
    if (to >= -1) {
      MoveCursorTo(std::max(0, to), extend);
      return;
    }
  }
  event->ignore();
}

bool TMDIChild::event(QEvent* e) {
  return QWidget::event(e);
}

void TMDIChild::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The picture control has its new size once the layout ran; lay out and draw after it.
  layout()->activate();
  Guarded([this] { FormResize(); });
}

// ---- context menu ---------------------------------------------------------------------------

void TMDIChild::CreatePopupMenu() {
  FPopupMenu = new QMenu(this);
  FPopupMenu->setObjectName("PopupMenuGlyph");
  auto add = [this](const char* caption, const QKeySequence& shortcut, auto handler) {
    QAction* a = FPopupMenu->addAction(caption);
    if (!shortcut.isEmpty()) {
      a->setShortcut(shortcut);
      a->setShortcutContext(Qt::WidgetShortcut);  // shown only; the main window owns the keys
    }
    connect(a, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { handler(); }); });
    return a;
  };
  FEdit1 = add("&Edit", {}, [this] { Edit1Click(); });
  FPopupMenu->addSeparator();
  FCut1 = add("Cu&t", QKeySequence("Ctrl+X"), [this] { Host().EditCut(*this); });
  FCopy1 = add("&Copy", QKeySequence("Ctrl+C"), [this] { Host().EditCopy(*this); });
  FPaste1 = add("&Paste", QKeySequence("Ctrl+V"), [this] { Host().EditPaste(*this); });
  FDelete1 = add("&Delete", {}, [this] { Host().GlyphDelete(*this); });
  FPopupMenu->addSeparator();
  FAdd1 = add("&Add", {}, [this] { AddGlyph(); });
  FPopupMenu->addSeparator();
  FSelectAll1 = add("Select &All", QKeySequence("Ctrl+A"), [this] { SetAllSelected(true); });
  FClearSelection1 = add("Clear &Selection", {}, [this] { SetAllSelected(false); });
  FPopupMenu->addSeparator();
  FProperties1 = add("&Properties...", {}, [this] { Properties1Click(); });
  connect(FPopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuGlyphPopup(); });
}

void TMDIChild::PopupMenuGlyphPopup() {
  const int selected = SelectedCount();
  FEdit1->setEnabled(selected == 1 && Host().CanOpenGlyphEditors());
  FCut1->setEnabled(selected > 0);
  FCopy1->setEnabled(selected > 0);
  FPaste1->setEnabled(ClipboardHasGlyphSelection());
  FDelete1->setEnabled(selected > 0);
  FAdd1->setEnabled(FFontLoaded);
  FSelectAll1->setEnabled(FFontLoaded);
  FClearSelection1->setEnabled(selected > 0);
  FProperties1->setEnabled(selected == 1 && Host().CanShowGlyphProperties());
}

void TMDIChild::ShowContextMenu(QPoint globalPos) {
  PopupMenuGlyphPopup();
  FPopupMenu->popup(globalPos);
}

void TMDIChild::Edit1Click() { OpenGlyphEditor(); }

void TMDIChild::Properties1Click() {
  if (!FFontLoaded || CurrentGlyph < 0 || CurrentGlyph >= GlyphCountSafe()) return;
  FFontData->ApplyComponentMetrics(static_cast<uint16_t>(CurrentGlyph + 1));
  if (Host().ShowGlyphProperties(*this, CurrentGlyph)) Redraw();
}

// ---- font-wide commands ---------------------------------------------------------------------

bool TMDIChild::CopyGlyphs() {
  if (!FFontLoaded) return false;
  return cvl::CopyGlyphs(*FFontData);
}

bool TMDIChild::PasteGlyphs() {
  if (!FFontLoaded) return false;
  FFontData->Modified = true;
  const bool pasted = cvl::PasteGlyphs(*FFontData);
  Redraw();
  return pasted;
}

bool TMDIChild::CutGlyphs() {
  if (!FFontLoaded || SelectedCount() == 0) return false;
  if (!CopyGlyphs()) return false;
  if (!FFontData->DeleteGlyphs()) return false;
  FFontData->Modified = true;
  FAnchor = FCursor = -1;
  Redraw();
  return true;
}

bool TMDIChild::DeleteSelected() {
  if (!FFontLoaded || GlyphCountSafe() == 0) return false;
  if (!FFontData->DeleteGlyphs()) return false;
  // The font now differs from its file: the close sequence must ask to save it.
  FFontData->Modified = true;
  FAnchor = FCursor = -1;
  Redraw();
  Host().UpdateMenuItems();
  UpdateSelectionCommands();
  return true;
}

bool TMDIChild::ClearSelected() {
  if (!FFontLoaded) return false;
  if (!FFontData->ClearGlyphs()) return false;
  FFontData->Modified = true;
  Redraw();
  return true;
}

bool TMDIChild::InsertGlyphs(int mode, int count) {
  if (!FFontLoaded) return false;
  if (!FFontData->InsertGlyphs(mode, count)) return false;
  FFontData->Modified = true;
  FAnchor = FCursor = -1;
  Redraw();
  Host().UpdateMenuItems();
  return true;
}

void TMDIChild::AddGlyph() {
  if (!FFontLoaded || !Host().ConfirmCloseGlyphEditors(*this)) return;
  InsertGlyphs(SelectedCount() > 0 ? 4 : 2, 1);
}

void TMDIChild::UndoStep() {
  if (!FFontLoaded) return;
  if (FFontData->UndoEngine->Undo()) FFontData->Modified = true;
  Redraw();
}

void TMDIChild::RedoStep() {
  if (!FFontLoaded) return;
  if (FFontData->UndoEngine->Redo()) FFontData->Modified = true;
  Redraw();
}

void TMDIChild::RepeatStep() {
  if (!FFontLoaded) return;
  if (FFontData->UndoEngine->Repeat()) FFontData->Modified = true;
  Redraw();
}

bool TMDIChild::SaveFontFile(TFTfont& font, const std::string& path) {
  TSaveOptions options;
  options.CreateBackup = CVLSettings().CreateBackup;
  const std::optional<TSaveError> error = font.Save(path, options);
  if (!error) return true;
  const std::string text = SaveErrorText(*error);
  TPrompter& prompter = font.Prompter ? *font.Prompter : DefaultPrompter();
  if (!text.empty()) prompter.Message(TMsgKind::Information, text, TMsgButtons::OK);
  return false;
}

bool TMDIChild::SaveFont() {
  if (!FFontData) return false;
  const bool saved = SaveFontFile(*FFontData, FFileName.toStdString());
  if (saved) FFontData->Modified = false;
  return saved;
}

// ---- glyph editors --------------------------------------------------------------------------

QMdiArea* TMDIChild::Area() const {
  for (QWidget* p = parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QMdiArea*>(p)) return area;
  return nullptr;
}

bool TMDIChild::OpenGlyphEditor() {
  if (!FFontLoaded || CurrentGlyph < 0 || CurrentGlyph >= GlyphCountSafe()) return false;
  if (QWidget* editor = FindGlyphEditor(CurrentGlyph)) {
    QWidget* frame = editor->parentWidget() && qobject_cast<QMdiSubWindow*>(editor->parentWidget())
                         ? editor->parentWidget()
                         : editor;
    if (frame->isMinimized())
      frame->showNormal();
    else
      frame->setFocus();
    return true;
  }
  if (FEditorCount >= 5) return false;
  if (!Host().CanOpenGlyphEditors()) return false;
  return Host().OpenGlyphEditor(*this, CurrentGlyph);
}

QWidget* TMDIChild::FindGlyphEditor(int glyphIndex) const {
  QMdiArea* area = Area();
  if (!area) return nullptr;
  for (QMdiSubWindow* sub : area->subWindowList()) {
    const int32_t n = WindowNumberOf(sub);
    if (n % 100 == 0 || !SameFont(n, WindowNumber()) || !sub->widget()) continue;
    const QVariant g = sub->widget()->property("GlyphIndex");
    if (g.isValid() && g.toInt() == glyphIndex) return sub->widget();
  }
  return nullptr;
}

void TMDIChild::CloseGlyphEditors() {
  QMdiArea* area = Area();
  if (!area) return;
  for (QMdiSubWindow* sub : area->subWindowList()) {
    const int32_t n = WindowNumberOf(sub);
    if (n % 100 != 0 && SameFont(n, WindowNumber())) sub->close();
  }
}

void TMDIChild::UpdateGlyphEditors() {
  if (FEditorCount > 0) --FEditorCount;
  Redraw();
}

void TMDIChild::EditorOpened() { ++FEditorCount; }

// ---- close sequence -------------------------------------------------------------------------

bool TMDIChild::ConfirmClose() {
  if (!FFontData || !FFontData->Modified) return true;
  TPrompter& prompter = FFontData->Prompter ? *FFontData->Prompter : DefaultPrompter();
  const TMsgAnswer answer = prompter.Message(
      TMsgKind::Confirmation, "Save changes to " + FFileName.toStdString() + "?", TMsgButtons::YesNoCancel);
  if (answer == TMsgAnswer::Yes) return SaveFont();  // a failed save keeps the window open
  return answer == TMsgAnswer::No;
}

void TMDIChild::closeEvent(QCloseEvent* event) {
  if (!FFontData) {
    event->accept();
    return;
  }
  bool mayClose = false;
  try {
    mayClose = ConfirmClose();
  } catch (const std::exception& e) {
    Host().ReportError(e);
    mayClose = false;
  }
  if (!mayClose) {
    event->ignore();
    return;
  }
  CloseGlyphEditors();
  FFontLoaded = false;
  try {
    if (!FFontData->Untitled) Host().AddRecentFile(FFileName);
  } catch (...) {
  }
  try {
    FFontData.reset();
  } catch (...) {
  }
  FCacheValid = false;
  event->accept();
  emit FontWindowClosed(this);
}

}  // namespace cvl
