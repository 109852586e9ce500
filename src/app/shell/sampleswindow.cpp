/*
 * Shows the glyphs of a samples font as a grid of cells in a dock widget and lets a cell be
 * dragged out as a contour block. Setup loads the font and calls Fit. Fit sizes the window to
 * whole cells and calls UpdateScrollRange, which redraws through Draw. Draw renders the visible
 * cells into FImage, and TSamplesPicture paints that image. The scroll bar's value is the first
 * visible row. A press on the picture records the sample under the mouse in FSampleUnderMouse;
 * moving past the drag distance starts StartDrag, which fills FSampleDragData through SampleBlock.
 */
#include "shell/sampleswindow.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "base/cvlsettings.h"
#include "base/numeric.h"
#include "editors/glyphedit.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/samplesfont.h"
#include "geometry/contourblock.h"
#include "geometry/pixelcoord.h"
#include "platform/qtdrawingsurface.h"

namespace cvl {

namespace {
// The scroll bar's fixed width, also counted when a left dock is sized to hold its cells.
constexpr int ScrollPanelWidth = 16;
// Cell sizes come from the settings and are clamped to at least 1, so Columns, VisibleRows and
// Track never divide by zero.
int CellWidth() { return std::max<int32_t>(CVLSettings().SamplesSingleWidth, 1); }
int CellHeight() { return std::max<int32_t>(CVLSettings().SamplesSingleHeight, 1); }
}  // namespace

TSamplesWindow::TSamplesWindow(QWidget* parent) : QDockWidget(tr("Samples"), parent) {
  setObjectName("SamplesWindow");
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::TopDockWidgetArea);
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  auto* body = new QWidget(this);
  body->setObjectName("SamplesBody");
  auto* layout = new QHBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FPicture = new TSamplesPicture(this);
  FScrollBar = new QScrollBar(Qt::Vertical, body);
  FScrollBar->setObjectName("SamplesScrollBar");
  FScrollBar->setFixedWidth(ScrollPanelWidth);
  // The keyboard focus never stays on the scroll bar.
  FScrollBar->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(FPicture, 1);
  layout->addWidget(FScrollBar);
  setWidget(body);
  // Scrolling changes only which rows are drawn; the range stays as it is.
  connect(FScrollBar, &QScrollBar::valueChanged, this, [this] { Draw(); });
  connect(this, &QDockWidget::dockLocationChanged, this, [this](Qt::DockWidgetArea area) {
    // Docked at the top the window is one row high, at the left one column wide.
    if (area == Qt::TopDockWidgetArea) {
      if (auto* main = qobject_cast<QMainWindow*>(parentWidget()))
        main->resizeDocks({this}, {CellHeight() + ClientDelta().height()}, Qt::Vertical);
    } else if (area == Qt::LeftDockWidgetArea) {
      if (auto* main = qobject_cast<QMainWindow*>(parentWidget()))
        main->resizeDocks({this}, {CellWidth() + ScrollPanelWidth + ClientDelta().width()}, Qt::Horizontal);
    }
    Draw();
    UpdateScrollRange();
  });
  // Becoming floating or docked changes which sides Fit adjusts, so the window is fitted again.
  connect(this, &QDockWidget::topLevelChanged, this, [this] { Fit(); });

  FMenu = new QMenu(this);
  FMenu->setObjectName("PMSamplesWindow");
  FRowsMenu = FMenu->addMenu(tr("&Rows"));
  FRowsMenu->setObjectName("SamplesRowsMenu");
  FColumnsMenu = FMenu->addMenu(tr("&Columns"));
  FColumnsMenu->setObjectName("SamplesColumnsMenu");
  // Object names are built from n, for example "SamplesRows3Item" and "SamplesColumns3Item".
  for (int n : {1, 2, 3, 4, 6, 12}) {
    QAction* r = FRowsMenu->addAction(n == 1 ? tr("&1 row") : tr("&%1 rows").arg(n));
    r->setObjectName(QString("SamplesRows%1Item").arg(n));
    connect(r, &QAction::triggered, this, [this, n] { SetRows(n); });
    QAction* c = FColumnsMenu->addAction(n == 1 ? tr("&1 column") : tr("&%1 columns").arg(n));
    c->setObjectName(QString("SamplesColumns%1Item").arg(n));
    connect(c, &QAction::triggered, this, [this, n] { SetColumns(n); });
  }
  QAction* hide = FMenu->addAction(tr("&Hide"));
  hide->setObjectName("SamplesHideItem");
  // Hide only hides the dock widget; it keeps its font and picture.
  connect(hide, &QAction::triggered, this, &QWidget::hide);
}

TSamplesWindow::~TSamplesWindow() = default;

void TSamplesWindow::Setup() {
  FSamplesFont = std::make_unique<TFTfont>();
  FSamplesLoaded = false;
  FBuiltIn = false;
  const QString path = QString::fromStdString(CVLSettings().SamplesFilename);
  // A file that exists but does not load is reported; the built-in samples take its place.
  bool fromFile = false;
  if (!path.isEmpty() && QFileInfo(path).isFile()) {
    // The load messages are shown whether or not the file loaded.
    const TLoadResult loaded = FSamplesFont->LoadFromFile(path.toStdString());
    for (const TLoadMessage& m : LoadMessages(loaded)) DefaultPrompter().Message(m.Kind, m.Text, TMsgButtons::OK);
    fromFile = bool(loaded);
  }
  if (fromFile) {
    FSamplesLoaded = true;
  } else {
    // The built-in image loads into a fresh font object, so nothing of the file that failed to
    // load is kept.
    FSamplesFont = std::make_unique<TFTfont>();
    FSamplesLoaded = bool(FSamplesFont->LoadFromMemory(BuiltInSamplesImage()));
    // FBuiltIn is set only when the built-in font actually loaded.
    FBuiltIn = FSamplesLoaded;
  }
  // A font without a glyf table counts as not loaded. SampleCount, Draw and SampleBlock rely on
  // this to dereference Table<TFTglyf>() without a check.
  if (FSamplesLoaded && !FSamplesFont->Table<TFTglyf>()) FSamplesLoaded = false;
  // Indices and drag data that belong to the previous font are dropped.
  FSampleUnderMouse = -1;
  FSampleDragData.clear();
  Fit();
}

void TSamplesWindow::Reload() {
  // The old font is released before Setup builds a new one.
  FSamplesFont.reset();
  FSamplesLoaded = false;
  Setup();
}

int TSamplesWindow::SampleCount() const {
  if (!FSamplesLoaded) return 0;
  return FSamplesFont->Table<TFTglyf>()->Count();
}

// Only whole cells count. For example, a picture 100 wide with cells 32 wide gives 3 columns;
// VisibleRows rounds down in the same way.
int TSamplesWindow::Columns() const { return FPicture->width() / CellWidth(); }
int TSamplesWindow::VisibleRows() const { return FPicture->height() / CellHeight(); }

Qt::DockWidgetArea TSamplesWindow::DockArea() const {
  if (isFloating()) return Qt::NoDockWidgetArea;
  // The const_cast is needed because dockWidgetArea takes a non-const pointer.
  if (auto* main = qobject_cast<QMainWindow*>(parentWidget())) return main->dockWidgetArea(const_cast<TSamplesWindow*>(this));
  return Qt::NoDockWidgetArea;
}

// Covers the frame, the title and the scroll bar. It turns cell sizes into dock or window sizes.
QSize TSamplesWindow::ClientDelta() const { return size() - FPicture->size(); }

// With 32×32 cells, 3 columns, scroll value 2 and p = (40, 70): row 70/32 = 2, plus 2 gives 4,
// times 3 gives 12, plus column 40/32 = 1 gives sample 13. Points right of the last whole column,
// or past the last sample, give -1. The index is computed in 64 bits so large scroll values cannot
// overflow.
int TSamplesWindow::Track(QPoint p) {
  FSampleUnderMouse = -1;
  const int columns = Columns();
  if (columns > 0 && p.x() >= 0 && p.y() >= 0 && p.x() < columns * CellWidth()) {
    const int64_t index = (int64_t(p.y() / CellHeight()) + FScrollBar->value()) * columns + p.x() / CellWidth();
    if (index < SampleCount()) FSampleUnderMouse = static_cast<int>(index);
  }
  return FSampleUnderMouse;
}

QByteArray TSamplesWindow::SampleBlock(int index) const {
  if (!FSamplesLoaded || index < 0 || index >= SampleCount()) return {};
  const TFTglyf& glyf = *FSamplesFont->Table<TFTglyf>();
  // Sample index 0 is glyph 1, so glyph 0 is never shown; Draw uses the same offset.
  const int n = index + 1;
  if (glyf.GlyphKind(n) != TGlyphKind::Simple) return {};
  TGlyphSimpleData scratch;
  const TGlyphSimpleData& g = glyf.SimpleView(n, scratch);
  if (g.EndPoints.empty()) return {};
  std::vector<uint16_t> all;
  // Every contour of the glyph goes into the block, numbered 1 to the contour count.
  for (size_t c = 1; c <= g.EndPoints.size(); ++c) all.push_back(static_cast<uint16_t>(c));
  const auto* head = FSamplesFont->Table<TFThead>();
  // When the font has no head table, 2048 units per em are assumed.
  const TBytes bytes = WriteContourBlock(MakeContourBlock(g, all, head ? head->unitsPerEm : 2048));
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

bool TSamplesWindow::PrepareDrag() {
  FSampleDragData = SampleBlock(FSampleUnderMouse);
  return !FSampleDragData.isEmpty();
}

// exec blocks until the drop or cancel. The drag data is cleared afterwards, so SampleDragData is
// non-empty only while a drag runs.
void TSamplesWindow::StartDrag() {
  if (!PrepareDrag()) return;
  auto* data = new QMimeData;
  data->setData(SampleDragMimeType, FSampleDragData);
  auto* drag = new QDrag(FPicture);
  drag->setMimeData(data);
  // The cell's picture goes along under the mouse.
  const int columns = std::max(Columns(), 1);
  const double r = FImage.devicePixelRatio();
  const QRect cell((FSampleUnderMouse % columns) * CellWidth(),
                   (FSampleUnderMouse / columns - FScrollBar->value()) * CellHeight(), CellWidth(), CellHeight());
  QImage picture = FImage.copy(QRect(cell.topLeft() * r, cell.size() * r));
  picture.setDevicePixelRatio(r);
  drag->setPixmap(QPixmap::fromImage(picture));
  drag->setHotSpot(QPoint(CellWidth() / 2, CellHeight() / 2));
  drag->exec(Qt::CopyAction);
  FSampleDragData.clear();
  // The main window comes to the foreground when the button is released.
  if (window()) window()->activateWindow();
}

// Renders at the whole-number ratio r = ceil(device ratio), for example 2 for a ratio of 1.25. The
// image has r times the logical size and carries ratio r, so it paints at the logical size. The
// early returns come before the wait cursor is set, so nothing needs restoring on them.
void TSamplesWindow::Draw() {
  if (!FSamplesLoaded || !FPicture) return;
  const double ratio = FPicture->devicePixelRatioF();
  const int r = std::max(1, static_cast<int>(std::ceil(ratio)));
  const QSize size = FPicture->size();
  if (size.isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QImage image(size * r, QImage::Format_RGB32);
  image.setDevicePixelRatio(r);
  const QColor face = palette().color(QPalette::Button);
  image.fill(face);
  const int columns = Columns(), rows = VisibleRows();
  const int w = CellWidth(), h = CellHeight();
  const int glyphSize = CVLSettings().SamplesGlyphSize;
  const int count = SampleCount();
  const int position = FScrollBar->value();
  if (columns > 0) {
    const int first = position * columns;
    // Cells run from the first cell of the top visible row up to index (position + rows + 1) ×
    // columns, capped at the last sample. With no samples the cap is -1 and the loop does not run.
    const int last = std::min(count - 1, (position + rows + 1) * columns);
    const TFTglyf& glyf = *FSamplesFont->Table<TFTglyf>();
    for (int index = first; index <= last; ++index) {
      // One cell at the full resolution: button face, the outline in navy, grid lines.
      TQtBitmap cell(w * r, h * r);
      for (int y = 0; y < h * r; ++y) {
        // Each scan line holds three bytes per pixel, filled in red, green, blue order.
        uint8_t* row = cell.ScanLine(y);
        for (int x = 0; x < w * r; ++x) {
          row[3 * x] = static_cast<uint8_t>(face.red());
          row[3 * x + 1] = static_cast<uint8_t>(face.green());
          row[3 * x + 2] = static_cast<uint8_t>(face.blue());
        }
      }
      TDrawingSurface& canvas = cell.Canvas();
      canvas.SetPen(TPen{TColor{0, 0, 128}});
      canvas.SetBrush(TBrush{TColor{0, 0, 128}});
      // Centres a box of 1.5 × the glyph size in the cell. For example, w = 64 and glyph size 32
      // give (64 − 48) / 2 = 8.
      const int32_t offsetX = (w - static_cast<int32_t>(Nearest(1.5 * glyphSize))) / 2;
      const int32_t offsetY = (h - static_cast<int32_t>(Nearest(1.5 * glyphSize))) / 2;
      try {
        // The offsets and the glyph size are scaled by r to draw at device resolution.
        DrawGlyphToBitmap(*FSamplesFont, index + 1, cell, offsetX * r, offsetY * r, -1, double(glyphSize) * r);
      } catch (const std::exception&) {
        // A sample that cannot be drawn leaves its cell blank.
      }
      QImage picture = cell.Image().convertToFormat(QImage::Format_RGB32);
      {
        QPainter p(&picture);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // Grid lines are the bottom row and the right column of each cell, r device pixels thick,
        // which is one logical pixel.
        p.drawRect(QRect(0, (h - 1) * r, w * r, r));
        p.drawRect(QRect((w - 1) * r, 0, r, h * r));
      }
      // Selected glyphs of the samples font are shown inverted.
      if (glyf.IsSelected(index + 1)) picture.invertPixels();
      const int left = (index % columns) * w * r, top = (index / columns - position) * h * r;
      QPainter p(&image);
      p.resetTransform();
      // Scaling by 1/r cancels the image's device pixel ratio, so left and top are device pixels.
      p.scale(1.0 / r, 1.0 / r);
      p.drawImage(QPoint(left, top), picture);
    }
  }
  // FImage is kept for paintEvent and for the drag pixmap in StartDrag.
  FImage = image;
  FPicture->update();
  QApplication::restoreOverrideCursor();
}

// The scroll value is the first visible row. For example, 50 samples in 4 columns give last row
// 12; with 5 visible rows the maximum is 12 − 5 + 1 = 8 and the page step is 4, so one row stays
// in view when paging. When everything fits, the bar is disabled at 0. The signal blocker stops
// valueChanged from drawing during the changes; Draw runs once at the end.
void TSamplesWindow::UpdateScrollRange() {
  const int columns = Columns(), rows = VisibleRows();
  const int count = SampleCount();
  const int lastRow = columns > 0 && count > 0 ? (count - 1) / columns : 0;
  int page = rows > 0 ? rows : 1;
  const int maximum = lastRow - page + 1;
  if (page > 1) --page;
  const QSignalBlocker block(FScrollBar);
  if (maximum <= 0) {
    FScrollBar->setRange(0, 0);
    FScrollBar->setValue(0);
    FScrollBar->setEnabled(false);
  } else {
    FScrollBar->setEnabled(true);
    FScrollBar->setRange(0, maximum);
    FScrollBar->setPageStep(page);
    FScrollBar->setSingleStep(1);
  }
  Draw();
}

void TSamplesWindow::Fit() {
  // resize and resizeDocks send resize events that call Fit again; the flag stops that recursion.
  if (FFitting) return;
  FFitting = true;
  const Qt::DockWidgetArea area = DockArea();
  const QSize picture = FPicture->size();
  QSize target = size();
  const int w = CellWidth(), h = CellHeight();
  // A left dock's height runs along the dock, so the height is fitted only when the window is not
  // left-docked. For example, a picture 100 high with 32-high cells shrinks by 4 to 96, and one 20
  // high grows by 12.
  if (area != Qt::LeftDockWidgetArea) {
    // A whole number of rows, at least one.
    if (picture.height() < h) target.rheight() += h - picture.height();
    else target.rheight() -= picture.height() % h;
  }
  if (area != Qt::TopDockWidgetArea) {
    if (picture.width() < w) target.rwidth() += w - picture.width();
    else target.rwidth() -= picture.width() % w;
  }
  // A floating window is resized directly. A docked one is only grown through resizeDocks, to one
  // cell when it is smaller than a cell.
  if (area == Qt::NoDockWidgetArea) {
    if (target != size()) resize(target);
  } else if (auto* main = qobject_cast<QMainWindow*>(parentWidget())) {
    if (area == Qt::LeftDockWidgetArea && picture.width() < w)
      main->resizeDocks({this}, {w + ScrollPanelWidth + ClientDelta().width()}, Qt::Horizontal);
    if (area == Qt::TopDockWidgetArea && picture.height() < h)
      main->resizeDocks({this}, {h + ClientDelta().height()}, Qt::Vertical);
  }
  FFitting = false;
  // The scroll range is updated after the flag is cleared.
  UpdateScrollRange();
}

void TSamplesWindow::SetRows(int n) {
  // For example, 3 rows of 32 with a client delta of 30 give a height of 126.
  const int height = n * CellHeight() + ClientDelta().height();
  if (isFloating()) resize(width(), height);
  else if (auto* main = qobject_cast<QMainWindow*>(parentWidget())) main->resizeDocks({this}, {height}, Qt::Vertical);
  Fit();
}

void TSamplesWindow::SetColumns(int n) {
  // One cell more than n: room for the scroll bar.
  const int width = (n + 1) * CellWidth() + (size() - FPicture->size() - QSize(ScrollPanelWidth, 0)).width();
  if (isFloating()) resize(width, height());
  else if (auto* main = qobject_cast<QMainWindow*>(parentWidget())) main->resizeDocks({this}, {width}, Qt::Horizontal);
  Fit();
}

void TSamplesWindow::UpdateMenu() {
  const Qt::DockWidgetArea area = DockArea();
  // Row choices are disabled when docked at the left and column choices when docked at the top,
  // because Fit leaves those sizes to the dock.
  for (QAction* a : FRowsMenu->actions()) a->setEnabled(area != Qt::LeftDockWidgetArea);
  for (QAction* a : FColumnsMenu->actions()) a->setEnabled(area != Qt::TopDockWidgetArea);
}

void TSamplesWindow::resizeEvent(QResizeEvent* event) {
  QDockWidget::resizeEvent(event);
  Fit();
}

void TSamplesWindow::moveEvent(QMoveEvent* event) {
  QDockWidget::moveEvent(event);
  // A floating window stays reachable: never more than 48 pixels from the screen's far edges.
  if (!isFloating() || !screen()) return;
  const QRect screenRect = screen()->geometry();
  const QPoint p = pos();
  const QPoint kept(std::min(p.x(), screenRect.right() - 48), std::min(p.y(), screenRect.bottom() - 48));
  if (kept != p) move(kept);
}

void TSamplesWindow::contextMenuEvent(QContextMenuEvent* event) {
  // The menu's enabled states follow the current dock area each time it opens.
  UpdateMenu();
  FMenu->popup(event->globalPos());
}

// ---- TSamplesPicture ----------------------------------------------------------------------

TSamplesPicture::TSamplesPicture(TSamplesWindow* owner) : QWidget(owner), FOwner(owner) {
  setObjectName("SamplesImagePresentation");
  // Tracking delivers moves without a button, so Track follows the hovered sample.
  setMouseTracking(true);
  // paintEvent fills the whole rectangle, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(8, 8);
}

void TSamplesPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Button));
  // FImage carries its device pixel ratio, so it is drawn at logical size from the origin.
  if (!FOwner->FImage.isNull()) p.drawImage(QPoint(0, 0), FOwner->FImage);
}

void TSamplesPicture::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    FPressed = true;
    FPressPoint = event->position().toPoint();
    // The sample under the press becomes the drag source.
    FOwner->Track(FPressPoint);
  }
  QWidget::mousePressEvent(event);
}

void TSamplesPicture::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (FPressed && (event->buttons() & Qt::LeftButton) &&
      (p - FPressPoint).manhattanLength() >= QApplication::startDragDistance()) {
    // FPressed is cleared before the drag, so one press starts at most one drag.
    FPressed = false;
    FOwner->StartDrag();
    return;
  }
  // While the button is held, tracking pauses so the pressed sample stays the drag source.
  if (!FPressed) FOwner->Track(p);
}

void TSamplesPicture::mouseReleaseEvent(QMouseEvent* event) {
  FPressed = false;
  if (window()) window()->activateWindow();
  QWidget::mouseReleaseEvent(event);
}

void TSamplesPicture::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new picture size changes the columns and visible rows; UpdateScrollRange also redraws.
  FOwner->UpdateScrollRange();
}

void TSamplesPicture::wheelEvent(QWheelEvent* event) {
  // One row per 120 units of wheel angle, with the sign reversed so that turning forward scrolls
  // up. Deltas under 120 give 0 steps. setValue clamps to the range.
  const int steps = event->angleDelta().y() / 120;
  FOwner->ScrollBar()->setValue(FOwner->ScrollBar()->value() - steps);
}

}  // namespace cvl
