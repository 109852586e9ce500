/*
 * Shows every glyph of a font as a scrolling grid of cells in one MDI window, and carries out the
 * selection, clipboard, undo and glyph-editor commands on that grid. AttachFont hands the font to
 * a TFontDocument, and the document's change signals come back to the redraw slots.
 * RedrawKeepingCaches paints each visible cell (outline, caption band, markers) into an off-screen
 * picture that TGridPresentation copies to the screen. Drawn cells are cached by glyph index under
 * a key of every setting that shapes them. Selection is kept in the glyf table's flags and
 * mirrored in the picture by inverting cells in place. Commands go through a TFontWindowHost,
 * which may first close the font's glyph editors; windows tell font windows from editors by a
 * window number that is a multiple of 100 for font windows.
 */
#include "shell/commandguard.h"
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
#include <QContextMenuEvent>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <set>

#include "base/cvlsettings.h"
#include "base/errors.h"
#include "base/numeric.h"
#include "base/prompter.h"
#include "editors/glyphproperties.h"
#include "font/tables/cmap.h"
#include "font/autohint.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/post.h"
#include "font/glyphclipboard.h"
#include "geometry/pixelcoord.h"
#include "platform/qtdrawingsurface.h"
#include "shell/fontdocument.h"
#include "shell/instancebar.h"
#include "shell/instancelocation.h"
#include "undo/kelundoredorepeat.h"

namespace cvl {

// Shared by every font window: TrackMouse sets it to the glyph under the pointer, or -1 when there
// is none. The keyboard's Enter and ShowContextMenu set it to the cursor glyph, and
// OpenGlyphEditor, PropertiesItemClick and TellEditorLimit act on it.
int32_t TMDIChild::CurrentGlyph = -1;

// ---------------------------------------------------------------------------------------------
// Window numbers

int32_t WindowNumberOf(const QWidget* window) {
  // A null window counts as unnumbered. That is safe because NextWindowNumber never hands out 0.
  if (!window) return 0;
  // The number lives on the content widget, so a sub-window frame is looked through to the widget
  // it holds.
  if (auto* sub = qobject_cast<const QMdiSubWindow*>(window); sub && sub->widget())
    window = sub->widget();
  // A window that was never numbered has no such property and reads as 0.
  const QVariant v = window->property(WindowNumberProperty);
  return v.isValid() ? v.toInt() : 0;
}

void SetWindowNumberOf(QWidget* window, int32_t number) {
  // The number is kept as a dynamic Qt property on the widget itself, which is where
  // WindowNumberOf looks.
  if (window) window->setProperty(WindowNumberProperty, number);
}

// The window is first shrunk to the viewport, then moved so it lies wholly inside. Example:
// viewport 800x600, window 900x400 at (100, 300): it becomes 800x400, x is clamped to [0, 0]
// giving 0, and y is clamped to [0, 200] and stays 200. Without an MDI area nothing changes.
void KeepInsideArea(QMdiSubWindow* sub) {
  const QMdiArea* mdi = sub->mdiArea();
  if (!mdi) return;
  const QSize area = mdi->viewport()->size();
  const QSize size = sub->size().boundedTo(area);
  sub->resize(size);
  QPoint at = sub->pos();
  // std::max keeps the upper bound of std::clamp from falling below its lower bound of 0.
  at.setX(std::clamp(at.x(), 0, std::max(0, area.width() - size.width())));
  at.setY(std::clamp(at.y(), 0, std::max(0, area.height() - size.height())));
  sub->move(at);
}

// Font windows take multiples of 100; the result is the lowest one, starting at 100, that no
// sub-window uses yet. Example: numbers {100, 101, 300} in use give 200. Editor numbers such as
// 101 never block a font number.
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
  // An empty block means there is nothing to copy. In that case the clipboard keeps what it had
  // and the caller gets false.
  TBytes block = BuildGlyphSelectionBlock(font);
  if (block.empty()) return false;
  // QClipboard::setMimeData takes ownership of this object, so it is never deleted here.
  auto* data = new QMimeData;
  data->setData(GlyphSelectionFormat,
                QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
  // Each copy replaces the whole clipboard content with one private-format entry.
  QGuiApplication::clipboard()->setMimeData(data);
  return true;
}

// Only the private glyph-selection format counts; text or images on the clipboard give false.
bool ClipboardHasGlyphSelection() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasFormat(GlyphSelectionFormat);
}

bool PasteGlyphs(TFTfont& font) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // A clipboard without the glyph format leaves the font untouched and returns false.
  if (!data || !data->hasFormat(GlyphSelectionFormat)) return false;
  const QByteArray bytes = data->data(GlyphSelectionFormat);
  // PasteGlyphSelectionBlock raises this flag to ask for a beep. The beep sounds whether or not
  // the paste succeeded.
  bool beep = false;
  const bool pasted = PasteGlyphSelectionBlock(
      font, TByteSpan(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())), &beep);
  if (beep) QApplication::beep();
  return pasted;
}

// ---------------------------------------------------------------------------------------------
// Glyph states and captions

QColor GlyphStateColor(int state) {
  // One colour per display state, used for the state marker and, darkened, for captions. Any other
  // value draws black.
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

// The prefix of the status hint; an unknown state gives an empty prefix.
QString GlyphStateHintPrefix(int state) {
  switch (state) {
    case gdsEmpty: return TMDIChild::tr("Empty glyph:");
    case gdsEmptyDep: return TMDIChild::tr("Empty glyph with dependancy:");
    case gdsSimple: return TMDIChild::tr("Simple glyph:");
    case gdsSimpleDep: return TMDIChild::tr("Simple glyph with dependancy:");
    case gdsComposite: return TMDIChild::tr("Composite glyph:");
    case gdsCompositeDep: return TMDIChild::tr("Composite glyph with dependancy:");
  }
  return {};
}

namespace {

// Relative luminance of an sRGB colour.
double Luminance(const QColor& c) {
  // Each 0 to 255 channel is turned back into linear light. Values up to 0.04045 on the 0 to 1
  // scale use the straight segment, above it the power curve; 255 gives 1.0, 0 gives 0.
  auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

}  // namespace

// The result runs from 1 for two equal colours up to 21 for black against white: (1 + 0.05) / (0 +
// 0.05).
double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour is scaled by k/64, from the full colour at k = 64 down to black at k = 0. Example:
// green (0, 128, 0) at k = 32 becomes (0, 64, 0). The first step reaching a 4.5 contrast with the
// band wins.
QColor CaptionTextColor(int state) {
  // Yellow, green, red and fuchsia text on silver is hard to read: the colour keeps its hue
  // and is darkened step by step until it stands out from the band.
  const QColor base = GlyphStateColor(state);
  for (int k = 64; k >= 0; --k) {
    const QColor c(base.red() * k / 64, base.green() * k / 64, base.blue() * k / 64);
    if (ContrastRatio(c, CaptionBandColor()) >= 4.5) return c;
  }
  // Reached only when even k = 0, plain black, falls short of 4.5 against the band.
  return Qt::black;
}

namespace {

// The cmap platform a caption type shows; -1 for the PostScript name and for none.
int CaptionPlatform(int captionType) {
  // Maps caption types 1 to 4 to cmap platform IDs 0, 1, 3 and 2. PrepareCellInfo and CellCaption
  // compare these values to decide whether the cached codes fit.
  switch (captionType) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 3;
    case 4: return 2;
  }
  return -1;
}

// The post table counts glyphs from 1, hence index + 1. A font without post, or a glyph without a
// name, gives an empty string.
QString PostScriptName(const TFTfont& font, int index) {
  if (!font.Table<TFTpost>()) return {};
  TNameFormat2 name;
  if (!font.Table<TFTpost>()->GetGlyphName(index + 1, name)) return {};
  return QString::fromStdString(name.Name);
}

// A glyph that other glyphs reference gets the state one above its kind's state; GlyphStateColor
// and GlyphStateHintPrefix read the pair as "with dependancy".
int StateOf(TGlyphKind kind, bool referenced) {
  const int base = kind == TGlyphKind::Simple ? gdsSimple : kind == TGlyphKind::Composite ? gdsComposite : gdsEmpty;
  return base + (referenced ? 1 : 0);
}

TColor ToTColor(const QColor& c) {
  return TColor{uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())};
}
// Lighter moves each channel halfway to white, Darker halves it. Example: (0, 128, 0) becomes
// (127, 191, 127) and (0, 64, 0). The marker's light and dark sides come from these.
TColor Lighter(TColor c) { return TColor{uint8_t((c.R + 255) / 2), uint8_t((c.G + 255) / 2), uint8_t((c.B + 255) / 2)}; }
TColor Darker(TColor c) { return TColor{uint8_t(c.R / 2), uint8_t(c.G / 2), uint8_t(c.B / 2)}; }

}  // namespace

// Caption type 0 is the PostScript name. Types 1 to 4 list the codes that map to the glyph on one
// platform, in hexadecimal when offsetType is 1. Glyphs beyond 0xFFFF, unknown types and fonts
// without cmap get an empty caption.
QString GlyphCaption(const TFTfont& font, int index, int captionType, int offsetType) {
  if (captionType == 0) return PostScriptName(font, index);
  const int platform = CaptionPlatform(captionType);
  if (platform < 0 || !font.Table<TFTcmap>() || index < 0 || index > 0xFFFF) return {};
  return QString::fromStdString(
      font.Table<TFTcmap>()->CodesOfGlyph(static_cast<uint16_t>(index), static_cast<uint16_t>(platform), offsetType == 1));
}

// x is the text's left edge within the band after the 10 pixels kept for the markers. Example:
// cell 60 wide, text 30 wide gives x = (60 - 10 - 30) / 2 - 1 = 9. A negative x means the text
// does not fit, and characters are dropped from the end, with "..." added.
QString FitCaption(const QString& full, int cellWidth, const std::function<int(const QString&)>& width, int& x) {
  x = (cellWidth - 10 - width(full)) / 2 - 1;
  if (x >= 0) return full;
  QString text = "...";
  // The test below reduces to (cellWidth - 10 - w) / 2 > 0, which holds once the text is at most
  // cellWidth - 12 pixels wide. If even "..." alone fails, "..." is returned all the same.
  for (qsizetype keep = full.size() - 1; keep >= 0; --keep) {
    text = full.left(keep) + "...";
    if ((cellWidth - 10 - width(text)) / 2 - 5 > -5) break;
  }
  // Shortened text always starts at the band's left, right after the markers.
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
// No menu update here: DeleteSelected updates the host's menu items itself after a delete.
void TFontWindowHost::GlyphDelete(TMDIChild& w) {
  if (ConfirmCloseGlyphEditors(w)) w.DeleteSelected();
}
void TFontWindowHost::GlyphClear(TMDIChild& w) {
  if (ConfirmCloseGlyphEditors(w)) w.ClearSelected();
  UpdateMenuItems();
}
void TFontWindowHost::EditUndo(TMDIChild& w) {
  if (ConfirmCloseGlyphEditors(w)) w.UndoStep();
  UpdateMenuItems();
}
void TFontWindowHost::EditRedo(TMDIChild& w) {
  if (ConfirmCloseGlyphEditors(w)) w.RedoStep();
  UpdateMenuItems();
}
// Glyph editors are the sub-windows whose number is not a multiple of 100 and that SameFont ties
// to this window's number. Without any there is no question. Otherwise the user chooses: OK closes
// them and lets the command go on, and anything else stops it.
bool TFontWindowHost::ConfirmCloseGlyphEditors(TMDIChild& w) {
  bool any = false;
  // The if only gives area a scope limited to this block; its condition is always true.
  if (QMdiArea* area = nullptr; true) {
    for (QWidget* p = w.parentWidget(); p && !area; p = p->parentWidget()) area = qobject_cast<QMdiArea*>(p);
    if (area)
      for (QMdiSubWindow* sub : area->subWindowList()) {
        const int32_t n = WindowNumberOf(sub);
        if (n % 100 != 0 && SameFont(n, w.WindowNumber())) any = true;
      }
  }
  if (!any) return true;
  const TMsgAnswer a = DefaultPrompter().Message(TMsgKind::Information, CloseGlyphEditorsQuestion().toStdString(),
                                                  TMsgButtons::OKCancel);
  if (a != TMsgAnswer::OK) return false;
  w.CloseGlyphEditors();
  return true;
}
// The default host's notifications do nothing. It never opens glyph editors and does show the
// properties dialog.
void TFontWindowHost::UpdateMenuItems() {}
void TFontWindowHost::SelectionChanged(TMDIChild&, int) {}
void TFontWindowHost::FontWindowActivated(TMDIChild&) {}
void TFontWindowHost::FontModifiedChanged(TMDIChild&) {}
void TFontWindowHost::AddRecentFile(const QString&) {}
void TFontWindowHost::ShowHint(const QString&) {}
bool TFontWindowHost::CanOpenGlyphEditors() const { return false; }
bool TFontWindowHost::OpenGlyphEditor(TMDIChild&, int) { return false; }
bool TFontWindowHost::CanShowGlyphProperties() const { return true; }
bool TFontWindowHost::ShowGlyphProperties(TMDIChild& w, int glyphIndex) { return ShowGlyphPropertiesDialog(w, glyphIndex); }

// The text the close-editors question shows, kept in one place.
QString CloseGlyphEditorsQuestion() {
  return TMDIChild::tr(
      "Can't perform this operation when \"Glyph Edit Windows\" are open.\n\rDo you want to close these Windows?");
}

// A function-local static, created on first use and shared by every window that has no host of its
// own.
TFontWindowHost& DefaultFontWindowHost() {
  static TFontWindowHost host;
  return host;
}

// ---------------------------------------------------------------------------------------------
// The picture control: shows the grid picture and hands the mouse to the window.

class TGridPresentation : public QWidget {
public:
  // Mouse tracking lets plain moves reach TrackMouse for the hint. NoFocus leaves the keyboard
  // with the window, which filters this control's keys anyway. Opaque painting is fine because
  // paintEvent covers every pixel it is asked to paint.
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
    // The picture holds FPictureRatio device pixels per pixel of the window.
    const int r = FOwner->FPictureRatio;
    // The dirty rectangle is scaled into the picture's device pixels. Example: ratio 2, rect (10,
    // 20, 30x40) reads the source (20, 40, 60x80).
    const QRect source(e->rect().topLeft() * r, e->rect().size() * r);
    // Smooth scaling is needed only when the picture's whole-number ratio differs from the
    // screen's, for example a forced ratio, or 2 on a screen of 1.5.
    p.setRenderHint(QPainter::SmoothPixmapTransform, devicePixelRatio() != r);
    p.drawImage(QRectF(e->rect()), FOwner->FPicture, QRectF(source));
  }
  void contextMenuEvent(QContextMenuEvent* e) override { FOwner->ImagePresentationContextMenu(e); }
  void mouseMoveEvent(QMouseEvent* e) override { FOwner->ImagePresentationMouseMove(e); }
  void mousePressEvent(QMouseEvent* e) override { FOwner->ImagePresentationMouseDown(e); }
  void mouseReleaseEvent(QMouseEvent* e) override { FOwner->ImagePresentationMouseUp(e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { FOwner->ImagePresentationDblClick(e); }
  void wheelEvent(QWheelEvent* e) override {
    // One wheel notch is 120 units and scrolls three rows; a positive delta, the wheel pushed
    // away, scrolls up. Deltas under 120 from fine-grained devices round to 0 and scroll nothing.
    const int steps = e->angleDelta().y() / 120;
    // setValue clamps the row to the scroll bar's range, and its valueChanged signal redraws the
    // grid.
    if (steps != 0 && FOwner->GridScrollBar()->isEnabled())
      FOwner->SetScrollPosition(FOwner->ScrollPosition() - 3 * steps);
    e->accept();
  }
  void leaveEvent(QEvent*) override { FOwner->ImagePresentationLeave(); }

private:
  TMDIChild* FOwner;
};

// ---------------------------------------------------------------------------------------------
// TMDIChild

TMDIChild::TMDIChild(QWidget* parent, TFontWindowHost* host) : QWidget(parent), FHost(host) {
  // FormCreate
  FRedrawLock = 0;
  // The window starts with no font. The cell height counts no band until ComputeLayout or
  // DrawCells adds one.
  FFontLoaded = false;
  FMouseSeen = false;
  FEditorCount = 0;
  FCellHeight = CVLSettings().SingleHeight;
  setObjectName("MDIChild");
  setFocusPolicy(Qt::StrongFocus);
  // Closing does not delete the window: closeEvent emits FontWindowClosed and leaves deleting to
  // whoever receives it.
  setAttribute(Qt::WA_DeleteOnClose, false);

  // A variable font's instance bar goes above the grid (AttachFont).
  FOuterLayout = new QVBoxLayout(this);
  FOuterLayout->setContentsMargins(0, 0, 0, 0);
  FOuterLayout->setSpacing(0);
  auto* layout = new QHBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FOuterLayout->addLayout(layout, 1);
  FPresentation = new TGridPresentation(this);
  FPresentation->setObjectName("ImagePresentation");
  layout->addWidget(FPresentation, 1);
  FScrollPanel = new QWidget(this);
  FScrollPanel->setObjectName("scrollPanel");
  FScrollPanel->setFixedWidth(ScrollPanelWidth);
  auto* panelLayout = new QVBoxLayout(FScrollPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  FGridScrollBar = new QScrollBar(Qt::Vertical, FScrollPanel);
  FGridScrollBar->setObjectName("gridScrollBar");
  FGridScrollBar->setFocusPolicy(Qt::NoFocus);
  // The scroll bar stays empty and disabled until UpdateScrollRange sees a loaded font with more
  // rows than fit.
  FGridScrollBar->setRange(0, 0);
  FGridScrollBar->setEnabled(false);
  panelLayout->addWidget(FGridScrollBar);
  layout->addWidget(FScrollPanel);
  // Every change of the scroll position, by the user or by SetScrollPosition, redraws the grid
  // through Guarded.
  connect(FGridScrollBar, &QScrollBar::valueChanged, this, [this] { Guarded([this] { GridScrollBarChange(); }); });

  // The window sees key presses before its controls do.
  FPresentation->installEventFilter(this);
  FGridScrollBar->installEventFilter(this);
  CreatePopupMenu();
  resize(600, 400);
}

// Members are destroyed before QWidget deletes child widgets. The bar refers to the location owned
// by FDocument, so it has to go before the document does.
TMDIChild::~TMDIChild() { RemoveInstanceBar(); }

void TMDIChild::SetHost(TFontWindowHost* host) { FHost = host; }
// A window without a host of its own uses the shared default host.
TFontWindowHost& TMDIChild::Host() const { return FHost ? *FHost : DefaultFontWindowHost(); }

int32_t TMDIChild::WindowNumber() const { return WindowNumberOf(this); }
void TMDIChild::SetWindowNumber(int32_t number) { SetWindowNumberOf(this, number); }

// The previous name is kept so that editor titles beginning with it can be renamed afterwards.
void TMDIChild::SetFileName(const QString& name) {
  const QString old = FFileName;
  FFileName = name;
  // "[*]" shows where the title marks a modified font.
  setWindowTitle(name + "[*]");
  // The glyph editors' captions start with the font's file name: a new name (Save As)
  // reaches them too.
  QMdiArea* area = Area();
  // The first name (old is empty), an unchanged name, or a window outside an MDI area leaves the
  // editors as they are.
  if (!area || old.isEmpty() || old == name) return;
  for (QMdiSubWindow* sub : area->subWindowList()) {
    const int32_t n = WindowNumberOf(sub);
    // Only this font's glyph editors are renamed. Font windows (multiples of 100) and other fonts'
    // editors are skipped.
    if (n % 100 == 0 || !SameFont(n, WindowNumber()) || !sub->widget()) continue;
    for (QWidget* w : {static_cast<QWidget*>(sub), sub->widget()}) {
      const QString title = w->windowTitle();
      // The old name is swapped for the new one and the rest of the title is kept. Example: "a.ttf
      // glyph 5" becomes "b.ttf glyph 5", on both the frame and its widget.
      if (title.startsWith(old + " ")) w->setWindowTitle(name + title.mid(old.size()));
    }
  }
}

TFTfont* TMDIChild::FontData() const { return FFontData; }

bool TMDIChild::IsFontModified() const { return FDocument && FDocument->IsModified(); }

// Any previous font goes first: the bar refers to the old document's location, so it is removed
// before the document is.
void TMDIChild::AttachFont(std::unique_ptr<TFTfont> font) {
  RemoveInstanceBar();
  FDocument.reset();
  // The raw pointer is taken before the move; moving the unique_ptr into the document leaves the
  // font object where it is, so FFontData stays valid. It stays valid for as long as FDocument
  // owns it.
  FFontData = font.get();
  // A null font leaves the window empty, with no document and FFontLoaded false.
  if (font) {
    FDocument = std::make_unique<TFontDocument>(std::move(font));
    // The window follows the document: the [*] of the title, and the cells after every change
    // (the captions and component marks may change with any glyph or table).
    connect(FDocument.get(), &TFontDocument::ModifiedChanged, this, &TMDIChild::FontModifiedChanged);
    connect(FDocument.get(), &TFontDocument::GlyphsChanged, this, &TMDIChild::GlyphsChangedRedraw);
    connect(FDocument.get(), &TFontDocument::TablesChanged, this, &TMDIChild::TablesChangedRedraw);
    // A variable font gets the bar that moves the instance the cells show; a move draws
    // every cell again (the drawn cells show the old instance) and changes nothing else.
    if (TInstanceLocation* location = FDocument->Instance(); location && location->IsVariable()) {
      FInstanceBar = new TInstanceBar(*location, this);
      FOuterLayout->insertWidget(0, FInstanceBar);
      connect(location, &TInstanceLocation::LocationChanged, this, [this] {
        Guarded([this] {
          InvalidateCellCache();
          RedrawKeepingCaches();
        });
      });
    }
  }
  // A new font invalidates the cell information, the cached cells and the keyboard anchor, and the
  // title takes the document's modified state.
  FFontLoaded = FFontData != nullptr;
  FCacheValid = false;
  InvalidateCellCache();
  FAnchor = -1;
  setWindowModified(IsFontModified());
}

void TMDIChild::RemoveInstanceBar() {
  delete FInstanceBar;
  FInstanceBar = nullptr;
}

TInstanceLocation* TMDIChild::InstanceLocation() const { return FDocument ? FDocument->Instance() : nullptr; }

// Ownership returns to the caller and the window is left without a font. The bar goes first for
// the same reason as in AttachFont.
std::unique_ptr<TFTfont> TMDIChild::DetachFont() {
  RemoveInstanceBar();
  FFontLoaded = false;
  FCacheValid = false;
  InvalidateCellCache();
  FFontData = nullptr;
  std::unique_ptr<TFTfont> font = FDocument ? FDocument->TakeFont() : nullptr;
  FDocument.reset();
  return font;
}

// The [*] in the title follows the document, and the host hears of it, for example to refresh a
// save command.
void TMDIChild::FontModifiedChanged(bool modified) {
  setWindowModified(modified);
  Host().FontModifiedChanged(*this);
}

// A window without a font, or a font without glyf, counts 0 glyphs. Most methods rely on this to
// guard their index checks.
int TMDIChild::GlyphCountSafe() const {
  if (!FFontData || !FFontData->Table<TFTglyf>()) return 0;
  return FFontData->Table<TFTglyf>()->Count();
}

// Every event and signal handler of the window runs its work through RunGuarded.
template <typename F>
void TMDIChild::Guarded(F&& f) {
  RunGuarded(std::forward<F>(f));
}

// ---- layout ---------------------------------------------------------------------------------

int TMDIChild::BandHeightFor(const QFont& font) {
  // B = height of the sample text in the grid's font, plus 1.
  return QFontMetrics(font).height() + 1;
}

// The cell height is the glyph area's height plus the caption band, in the widget's current font.
void TMDIChild::ComputeLayout() {
  FBandHeight = BandHeightFor(font());
  FCellHeight = CVLSettings().SingleHeight + FBandHeight;
}

// Only whole cells count. Example: a control 610 pixels wide with cells 60 wide gives 10 columns;
// the last 10 pixels stay white.
int TMDIChild::Columns() const {
  const int w = CVLSettings().SingleWidth;
  return w > 0 ? FPresentation->width() / w : 0;
}

// Only whole rows count; a partly shown row at the bottom is not included.
int TMDIChild::VisibleRows() const { return FCellHeight > 0 ? FPresentation->height() / FCellHeight : 0; }

int TMDIChild::ScrollPosition() const { return FGridScrollBar->value(); }

void TMDIChild::SetScrollPosition(int row) { FGridScrollBar->setValue(row); }

// The rectangle is relative to the scroll position, so cells above the view have negative tops.
// Example: 10 columns, index 23, scroll 1 gives column 3, row 2, top (2 - 1) * cell height.
QRect TMDIChild::CellRect(int index) const {
  const int columns = Columns();
  if (columns <= 0 || index < 0) return {};
  const int column = index % columns;
  const int row = index / columns;
  return QRect(column * CVLSettings().SingleWidth, (row - ScrollPosition()) * FCellHeight,
               CVLSettings().SingleWidth, FCellHeight);
}

// Points right of the last whole column, or past the last glyph, give -1. The 64-bit product keeps
// large scroll positions from overflowing.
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

// The grid scrolls as little as it can. Example: 5 visible rows, scroll 10, target row 17 gives a
// scroll of 13, so row 17 is the bottom row.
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

// The maximum lets the last row show at the bottom. Example: 250 glyphs, 10 columns gives last row
// 24; 6 visible rows give maximum 19, so rows 19 to 24 show, and the page step is 5.
void TMDIChild::UpdateScrollRange() {
  if (!FFontLoaded) return;
  ComputeLayout();
  const int columns = Columns();
  const int count = GlyphCountSafe();
  const int lastRow = columns > 0 && count > 0 ? (count - 1) / columns : 0;
  const int rows = VisibleRows();
  int page = FGridScrollBar->pageStep();
  // When not even one row fits, the page size is the scroll bar's current page step.
  if (rows > 0) page = rows;
  const int maximum = lastRow - page + 1;
  if (page > 1) page -= 1;  // a page click leaves one row of overlap
  // Changing the range can move the value. The blocker keeps that from firing valueChanged and
  // redrawing from inside a redraw, since RedrawKeepingCaches calls this method first.
  QSignalBlocker block(FGridScrollBar);
  FGridScrollBar->setPageStep(std::max(1, page));
  FGridScrollBar->setSingleStep(1);
  // All rows fit: the bar is disabled and reset to row 0 without a signal; the caller does the
  // drawing.
  if (maximum <= 0) {
    FGridScrollBar->setRange(0, 0);
    FGridScrollBar->setValue(0);
    FGridScrollBar->setEnabled(false);
  } else {
    FGridScrollBar->setEnabled(true);
    FGridScrollBar->setRange(0, maximum);  // keeps the position, clamped
  }
}

// ---- drawing --------------------------------------------------------------------------------

void TMDIChild::FormActivate() {
  // Called when the window becomes active, so the host can set its menus for this font and its
  // selection.
  Host().FontWindowActivated(*this);
  UpdateSelectionCommands();
}

// A new size changes the columns and rows, so the range is recomputed and every cell drawn again.
void TMDIChild::FormResize() {
  UpdateScrollRange();
  Redraw();
}

// Drops both the per-glyph information and every cached cell, then draws.
void TMDIChild::Redraw() {
  FCacheValid = false;
  InvalidateCellCache();
  RedrawKeepingCaches();
}

// Raising the generation changes the cell cache key, so DrawCells would drop the cells anyway;
// clearing here frees their memory at once.
void TMDIChild::InvalidateCellCache() {
  ++FCellGeneration;
  FCellCache.clear();
  FCellCacheBytes = 0;
}

// An empty list means any glyph may have changed.
void TMDIChild::GlyphsChangedRedraw(const QList<int>& glyphIndices) {
  if (glyphIndices.isEmpty()) {
    Redraw();
    return;
  }
  // The markers and captions are looked up again; cells whose marker state, mapping or
  // caption then differ are drawn again as well.
  FCacheValid = false;
  DropCachedCells(glyphIndices);
  RedrawKeepingCaches();
}

// Example: tags {"name"} only rebuild the captions and markers; {"glyf"} or an empty list redraws
// everything.
void TMDIChild::TablesChangedRedraw(const QStringList& tags) {
  // The outlines come from these tables (and the scale from head): a change may move every
  // glyph. Other tables change at most captions and markers, which each cell checks.
  static const QStringList outlineTables = {"glyf", "loca", "head", "maxp", "gvar", "fvar", "avar", "cvar"};
  bool outlines = tags.isEmpty();
  // Tags are compared without surrounding spaces, so a space-padded four-character tag still
  // matches.
  for (const QString& tag : tags) outlines = outlines || outlineTables.contains(tag.trimmed());
  if (outlines) {
    Redraw();
    return;
  }
  // The cells stay cached. DrawCells compares each cached cell's state, mapping, caption and
  // unhinted flag and draws again only the cells that differ.
  FCacheValid = false;
  RedrawKeepingCaches();
}

// Without a glyf table it cannot tell which composites depend on which glyphs, so everything is
// dropped.
void TMDIChild::DropCachedCells(const QList<int>& glyphIndices) {
  const TFTglyf* glyf = FFontData ? FFontData->Table<TFTglyf>() : nullptr;
  if (!glyf) {
    InvalidateCellCache();
    return;
  }
  const int count = glyf->Count();
  // A changed glyph that is a component changes every composite built from it, at any depth.
  bool component = false;
  std::vector<uint32_t> references;
  // For more than 8 glyphs one pass over all reference counts costs less than asking IsReferenced
  // for each glyph.
  if (glyphIndices.size() > 8) references = glyf->ReferenceCounts();
  for (int index : glyphIndices) {
    if (auto it = FCellCache.find(index); it != FCellCache.end()) {
      FCellCacheBytes -= size_t(it->second.Image.sizeInBytes());
      FCellCache.erase(it);
    }
    // Once one changed glyph is known to be a component, the rest need no checking. Indices
    // outside the font still leave the cache, but are not asked about.
    if (component || index < 0 || index >= count) continue;
    // The glyf table counts glyphs from 1, hence index + 1.
    component = references.empty() ? glyf->IsReferenced(index + 1) : references[size_t(index)] > 0;
  }
  if (!component) return;
  // Which composites use the component, directly or through other composites, is not worked out
  // here: every cached composite cell is dropped.
  for (auto it = FCellCache.begin(); it != FCellCache.end();) {
    if (it->first < count && glyf->GlyphKind(it->first + 1) == TGlyphKind::Composite) {
      FCellCacheBytes -= size_t(it->second.Image.sizeInBytes());
      it = FCellCache.erase(it);
    } else {
      ++it;
    }
  }
}

// The cells kept stay within a budget (about six screens of cells at one device pixel per
// pixel); the longest unused go first, never those of the drawing just made.
void TMDIChild::TrimCellCache() {
  // The budget is 32 MiB. Trimming goes down to three quarters of it, 24 MiB, so the next drawings
  // do not have to trim again at once. Cells used by the latest drawing are never dropped, so one
  // very large drawing can keep the cache above budget.
  constexpr size_t budget = size_t(32) << 20;
  if (FCellCacheBytes <= budget) return;
  std::vector<std::pair<uint64_t, int>> byUse;
  byUse.reserve(FCellCache.size());
  for (const auto& [index, cell] : FCellCache)
    if (cell.LastUse != FCellUseClock) byUse.push_back({cell.LastUse, index});
  // Sorted by last use, oldest first.
  std::sort(byUse.begin(), byUse.end());
  for (const auto& [use, index] : byUse) {
    if (FCellCacheBytes <= budget / 4 * 3) break;
    auto it = FCellCache.find(index);
    // Every index in byUse came from the map, so the lookup always finds its cell.
    FCellCacheBytes -= size_t(it->second.Image.sizeInBytes());
    FCellCache.erase(it);
  }
}

// While locked, nothing is drawn and no command or hint is refreshed. UpdateScrollRange runs first
// so that the scroll position DrawCells reads is already clamped to the new range.
void TMDIChild::RedrawKeepingCaches() {
  if (FRedrawLock > 0) return;
  UpdateScrollRange();
  if (FFontLoaded) {
    // The picture has the screen's resolution, so the cells are as sharp as the text around.
    const int ratio = CellPixelRatio();
    // Example: a control 600x400 at ratio 2 gets a picture of 1200x800.
    const QSize size(std::max(1, FPresentation->width()) * ratio, std::max(1, FPresentation->height()) * ratio);
    // The last picture's memory is drawn over when it has the same size; it is made white
    // here rather than by QImage::fill, which hands large images to a thread pool.
    QImage picture;
    // The old buffer is moved out, so FPicture is empty while the cells are drawn and gets the new
    // picture back afterwards.
    if (FPicture.size() == size && FPicture.format() == QImage::Format_RGB32)
      picture = std::move(FPicture);
    else
      picture = QImage(size, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    // Setting every byte to 0xFF makes each 32-bit pixel 0xFFFFFFFF, which is white.
    if (!picture.isNull()) std::memset(picture.bits(), 0xFF, size_t(picture.sizeInBytes()));
    DrawCells(picture, CVLSettings().GlyphSize);
    FPicture = std::move(picture);
    FPictureRatio = ratio;
    FPresentation->update();
  }
  // The commands, the hint and the Redrawn signal are refreshed even when there is no font to
  // draw.
  UpdateSelectionCommands();
  RefreshHint();
  emit Redrawn();
}

int TMDIChild::CellPixelRatio() const {
  if (FForcedPixelRatio > 0) return FForcedPixelRatio;
  return std::max(1, static_cast<int>(std::ceil(FPresentation->devicePixelRatioF() - 0.01)));
}

void TMDIChild::LockRedraw() { ++FRedrawLock; }

// Locks nest and never go below 0. Every unlock calls Redraw: an outer lock still held stops the
// drawing, but the caches are dropped all the same.
void TMDIChild::UnlockRedraw() {
  if (FRedrawLock < 1)
    FRedrawLock = 0;
  else
    --FRedrawLock;
  Redraw();
}

void TMDIChild::GridScrollBarChange() { RedrawKeepingCaches(); }

// Builds, once per invalidation, the per-glyph information the cells need: whether other glyphs
// reference it, whether cmap maps it, and the codes for the caption platform. It also records the
// caption type it was built for, so CellCaption can tell when the setting has changed since.
void TMDIChild::PrepareCellInfo() {
  if (FCacheValid) return;
  const int count = GlyphCountSafe();
  FReferenced.assign(count, 0);
  FMapped.assign(count, 0);
  FCodes.clear();
  FCodesPlatform = -1;
  if (count > 0) {
    const std::vector<uint32_t> refs = FFontData->Table<TFTglyf>()->ReferenceCounts();
    // Glyphs past the end of the reference list keep the flag 0.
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
        // A stable sort keeps each glyph's codes in subtable order, so the cached caption lists
        // them in the same order as before sorting. Only the first subtable of the platform is
        // used (break below).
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

// The cached flag answers when it exists; otherwise cmap is asked. A font without cmap shows every
// glyph as unmapped.
bool TMDIChild::IsMapped(int index) const {
  if (FCacheValid && index >= 0 && index < int(FMapped.size())) return FMapped[index];
  const TFTcmap* cmap = FFontData ? FFontData->Table<TFTcmap>() : nullptr;
  return cmap && index >= 0 && index <= 0xFFFF && cmap->IsGlyphMapped(static_cast<uint16_t>(index));
}

// Indices outside the font, or no font at all, show as empty glyphs.
int TMDIChild::GlyphDisplayState(int index) const {
  if (!FFontData || index < 0 || index >= GlyphCountSafe()) return gdsEmpty;
  const TFTglyf& glyf = *FFontData->Table<TFTglyf>();
  // The cached reference flag is used when valid; otherwise glyf counts references for this one
  // glyph.
  const bool referenced = FCacheValid && index < int(FReferenced.size()) ? FReferenced[index] != 0
                                                                         : glyf.IsReferenced(index + 1);
  return StateOf(glyf.GlyphKind(index + 1), referenced);
}

QString TMDIChild::CellCaption(int index) const {
  const int type = CVLSettings().GlyphCaptionType;
  const int offset = CVLSettings().GlyphOffsetType;
  // The cache answers only when it was built for the current caption type and platform. PostScript
  // names (type 0) are never cached and always go through GlyphCaption.
  if (!FCacheValid || type != FCacheCaptionType || CaptionPlatform(type) != FCodesPlatform || type == 0)
    return GlyphCaption(*FFontData, index, type, offset);
  // Same text as TFTcmap::CodesOfGlyph, from the cache.
  auto lo = std::lower_bound(FCodes.begin(), FCodes.end(), std::pair<uint16_t, uint32_t>{uint16_t(index), 0},
                             [](const auto& a, const auto& b) { return a.first < b.first; });
  QString text;
  for (auto it = lo; it != FCodes.end() && it->first == index; ++it) {
    if (!text.isEmpty()) text += '-';
    // Codes are joined with '-', in lowercase hexadecimal without a prefix when the offset type is
    // 1. Example: codes 0x41 and 0x61 give "41-61", or "65-97" in decimal.
    text += offset == 1 ? QString::number(it->second, 16) : QString::number(it->second);
  }
  return text;
}

// The off-screen bitmap one cell is drawn in, at R device pixels per pixel of the grid. Its
// painter stays active for all cells of one drawing (beginning a painter per cell costs more
// than the cell). The outline is drawn in device pixels; the band, markers and borders are
// placed in grid pixels and written straight into the device pixels.
class TCellBitmap : public TBitmap {
public:
  // The image is sized in device pixels, white, and its painter and drawing surface stay open
  // until the bitmap is destroyed.
  TCellBitmap(int width, int height, int ratio)
      : FRatio(ratio), FImage(width * ratio, height * ratio, QImage::Format_RGB32) {
    FImage.fill(Qt::white);
    FPainter.begin(&FImage);
    FSurface = std::make_unique<TQtDrawingSurface>(&FPainter);
  }
  // The surface holds the painter, so it goes before the painter ends.
  ~TCellBitmap() override {
    FSurface.reset();
    FPainter.end();
  }
  // The bitmap interface counts device pixels: glyphs are drawn at the full resolution.
  int32_t Width() const override { return FImage.width(); }
  int32_t Height() const override { return FImage.height(); }
  // Rows handed out by ScanLine are written back first, so drawing on the canvas does not lose
  // them.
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
  // The const version casts away const because it may have to make the row copy.
  const uint8_t* ScanLine(int32_t y) const override {
    return const_cast<TCellBitmap*>(this)->ScanLine(y);
  }

  int Ratio() const { return FRatio; }
  QImage& Image() {
    SyncFromRows();
    return FImage;
  }
  QPainter& Painter() { return FPainter; }
  // Fills the grid pixels [x0, x1) x [y0, y1).
  void Fill(int x0, int y0, int x1, int y1, QRgb c) {
    x0 = std::max(x0 * FRatio, 0);
    y0 = std::max(y0 * FRatio, 0);
    x1 = std::min(x1 * FRatio, FImage.width());
    y1 = std::min(y1 * FRatio, FImage.height());
    if (x1 <= x0 || y1 <= y0) return;
    // The rows taken once: QImage::scanLine checks for sharing on every call.
    uchar* const bits = FImage.bits();
    const qsizetype stride = FImage.bytesPerLine();
    for (int y = y0; y < y1; ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(bits + stride * y);
      std::fill(row + x0, row + x1, c);
    }
  }
  // At ratio 2 one grid pixel is a 2x2 block of device pixels.
  void Set(int x, int y, QRgb c) { Fill(x, y, x + 1, y + 1, c); }
  // A line as the drawing surface draws it: from (x0, y0) to (x1, y1) without the end pixel;
  // the grid and marker lines are all horizontal or vertical.
  void Line(int x0, int y0, int x1, int y1, QRgb c) {
    const int dx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0;
    const int dy = y1 > y0 ? 1 : y1 < y0 ? -1 : 0;
    for (int x = x0, y = y0; x != x1 || y != y1; x += dx, y += dy) Set(x, y, c);
  }

private:
  // The rows are copied into the existing image rather than assigning a new one, so the image the
  // painter is active on keeps its memory.
  void SyncFromRows() {
    if (!FRowsOut) return;
    FRowsOut = false;
    const QImage back = FRows.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < FImage.height(); ++y)
      std::memcpy(FImage.scanLine(y), back.constScanLine(y), size_t(FImage.width()) * 4);
  }
  int FRatio;
  QImage FImage;
  QImage FRows;
  bool FRowsOut = false;
  QPainter FPainter;
  std::unique_ptr<TQtDrawingSurface> FSurface;
};

namespace {

QRgb ToRgb(TColor c) { return qRgb(c.R, c.G, c.B); }

// The unmapped marker, a small raised box at the band's left: dark bottom and right edges,
// white top and left edges. At one device pixel per grid pixel these are the exact pixels;
// finer screens get edges one device pixel thin.
void DrawUnmappedMarker(TCellBitmap& cell, int m, QRgb dark) {
  const QRgb white = qRgb(255, 255, 255);
  if (cell.Ratio() == 1) {
    cell.Line(1, m + 4, 8, m + 4, dark);
    cell.Line(8, m + 4, 8, m - 3, dark);
    cell.Line(8, m - 3, 8, m - 2, dark);
    cell.Line(1, m + 4, 1, m - 3, white);
    cell.Line(1, m - 3, 8, m - 3, white);
    return;
  }
  QPainter& p = cell.Painter();
  const int r = cell.Ratio();
  // The same grid pixels in device pixels. Example: r = 2, m = 7 gives corners (2, 8) and (17,
  // 23).
  const QRect box(QPoint(1 * r, (m - 3) * r), QPoint(9 * r - 1, (m + 5) * r - 1));
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(dark));
  p.drawLine(box.bottomLeft(), box.bottomRight());
  p.drawLine(box.bottomRight(), box.topRight());
  p.setPen(QColor(white));
  // The white edges stop one device pixel short of the dark corners so that the dark bottom and
  // right edges stay whole.
  p.drawLine(box.bottomLeft() - QPoint(0, 1), box.topLeft());
  p.drawLine(box.topLeft(), box.topRight() - QPoint(1, 0));
  p.restore();
}

// The state marker, a shaded dot: its light side up left, its dark side down right. One
// device pixel per grid pixel gives the exact pixel pattern; finer screens get a smooth dot
// over the same four by four grid pixels.
void DrawStateMarker(TCellBitmap& cell, int m, TColor color) {
  // The pattern fills x 3 to 6 and rows m - 1 to m + 2: light at top left, the colour in the
  // middle, dark at right and bottom.
  const QRgb c = ToRgb(color), l = ToRgb(Lighter(color)), d = ToRgb(Darker(color));
  if (cell.Ratio() == 1) {
    cell.Set(3, m, l);
    cell.Set(4, m - 1, l);
    cell.Set(4, m, c);
    cell.Set(5, m, c);
    cell.Set(4, m + 1, c);
    cell.Set(5, m + 1, c);
    cell.Set(5, m - 1, d);
    cell.Set(6, m, d);
    cell.Set(6, m + 1, d);
    cell.Set(4, m + 2, d);
    cell.Set(5, m + 2, d);
    cell.Set(3, m + 1, d);
    return;
  }
  QPainter& p = cell.Painter();
  const double r = cell.Ratio();
  // The dot covers the same 4x4 grid pixels. The gradient's focal point lies 30% in from the top
  // left, which puts the light spot up left.
  const QRectF dot(3 * r, (m - 1) * r, 4 * r, 4 * r);
  QRadialGradient shade(dot.center(), dot.width() / 2, dot.topLeft() + QPointF(dot.width() * 0.3, dot.height() * 0.3));
  shade.setColorAt(0.0, QColor(l));
  shade.setColorAt(0.45, QColor(c));
  shade.setColorAt(1.0, QColor(d));
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(shade);
  p.drawEllipse(dot);
  p.restore();
}

}  // namespace

// What every cell of one drawing shares: sizes in grid pixels and the band's font.
struct TMDIChild::TCellGeometry {
  int Width = 0;       // SingleWidth
  int Height = 0;      // CellHeight
  int Band = 0;        // B, the caption band height
  int Middle = 0;      // M, the band's middle
  int Columns = 0;
  int Position = 0;    // first row shown
  int OffsetX = 0;     // where the outline goes
  int OffsetY = 0;
  const TVarInstancer* At = nullptr;  // the instance shown; null at the default
  QFont BandFont;
  int Ascent = 0;
  std::function<int(const QString&)> TextWidth;
};

// Draws the visible cells into target, taking unchanged ones from the cache. It returns false when
// any visible glyph could not be drawn, and true when every one was drawn or none fit.
bool TMDIChild::DrawCells(QImage& target, int size) {
  if (!FFontLoaded || !FFontData || !FFontData->Table<TFTglyf>()) return false;

  // The target holds `ratio` device pixels per grid pixel; the layout counts grid pixels.
  const int ratio = std::max(1, qRound(target.devicePixelRatio()));
  const TCVLSettings& s = CVLSettings();
  TCellGeometry g;
  g.BandFont = font();
  const QFontMetrics metrics(g.BandFont);
  g.Ascent = metrics.ascent();
  // Measured caption widths stay valid only for one font; they are also dropped once 50000 texts
  // have been measured, which bounds the memory.
  if (FCaptionWidthFont != g.BandFont.key() || FCaptionWidths.size() > 50000) {
    FCaptionWidths.clear();
    FCaptionWidthFont = g.BandFont.key();
  }
  // The metrics are captured by value, so each new caption text is measured once and later looked
  // up.
  g.TextWidth = [this, metrics](const QString& t) {
    auto [it, added] = FCaptionWidths.try_emplace(t.toStdU16String(), 0);
    if (added) it->second = metrics.horizontalAdvance(t);
    return it->second;
  };
  // The band is measured again in the current font, so the cell height follows a font change even
  // without ComputeLayout.
  FBandHeight = BandHeightFor(g.BandFont);
  FCellHeight = s.SingleHeight + FBandHeight;
  g.Width = s.SingleWidth;
  g.Height = FCellHeight;
  g.Band = FBandHeight;
  g.Middle = g.Band / 2;
  // Example: a 1200-pixel picture at ratio 2 with cells 60 wide gives 10 columns.
  g.Columns = g.Width > 0 ? target.width() / ratio / g.Width : 0;
  const int rows = target.height() / ratio / g.Height;
  // No room for a cell is not a failure: nothing is drawn and true is returned.
  if (g.Columns <= 0 || g.Height <= 0) return true;
  // The direct pixel writes below assume RGB32; the conversion keeps the device pixel ratio.
  if (target.format() != QImage::Format_RGB32) {
    const qreal dpr = target.devicePixelRatio();
    target = target.convertToFormat(QImage::Format_RGB32);
    target.setDevicePixelRatio(dpr);
  }
  PrepareCellInfo();
  if (TInstanceLocation* location = InstanceLocation()) g.At = location->Instancer();

  // The visible band of glyph numbers, one row more below the last full row.
  const int count = GlyphCountSafe();
  g.Position = ScrollPosition();
  // n counts glyph numbers from 1 (index n - 1), and the end is capped at the glyph count.
  // Example: position 3, 10 columns, 6 whole rows: n runs from 30 to 100.
  const int64_t first = std::max<int64_t>(1, int64_t(g.Position) * g.Columns);
  const int64_t last = std::min<int64_t>(count, (int64_t(g.Position) + rows + 1) * g.Columns);
  // The outline's origin inside the cell, from the glyph size and the cell size; the band height
  // moves it below the band.
  g.OffsetX = (g.Width - static_cast<int>(Nearest(size))) / 2 - 4;
  g.OffsetY = (static_cast<int>(Nearest(size * 0.5)) - s.SingleHeight / 5) / 2 + g.Band + 8;

  // Cells drawn before under the same settings are copied from the cache.
  const TCellCacheKey key{size,       ratio,        g.Width,    g.Height,          g.Band, s.GlyphCaptionType,
                          s.GlyphOffsetType, s.UseColor, g.BandFont.key(), FCellGeneration};
  if (!(key == FCellCacheKey)) {
    FCellCache.clear();
    FCellCacheBytes = 0;
    FCellCacheKey = key;
  }
  // Each drawing gets a new use stamp. Cells that carry it are the ones TrimCellCache spares.
  const uint64_t use = ++FCellUseClock;

  // The cell bitmap and the wait cursor only when some cell has to be drawn.
  std::optional<TCellBitmap> cell;
  // Restores the cursor on every way out of this method, including an exception.
  struct TRestore {
    bool Set = false;
    ~TRestore() {
      if (Set) QApplication::restoreOverrideCursor();
    }
  } restoreCursor;
  bool allDrawn = true;
  // The unhinted mark appears only in fonts that have hinting programs at all.
  const bool flagUnhinted = FlagUnhintedGlyphs && HasHintingPrograms(*FFontData);
  for (int64_t n = first; n <= last; ++n) {
    const int index = static_cast<int>(n - 1);
    const int state = GlyphDisplayState(index);
    const bool mapped = IsMapped(index);
    const QString caption = CellCaption(index);
    const bool unhinted = flagUnhinted && GlyphWithoutHints(*FFontData, static_cast<int>(n));
    auto it = FCellCache.find(index);
    // A cached cell is reused only when the per-glyph facts outside the key (state, mapping,
    // unhinted flag, caption) are unchanged.
    if (it != FCellCache.end() && it->second.State == state && it->second.Mapped == mapped &&
        it->second.Unhinted == unhinted && it->second.Caption == caption) {
      it->second.LastUse = use;
      // A cached red cell still makes the drawing report failure.
      allDrawn = allDrawn && it->second.Drawn;
      CopyCellToPicture(it->second.Image, target, index, g);
      continue;
    }
    // The bitmap and the wait cursor are set up only when the first cell has to be drawn, so a
    // drawing served wholly from the cache skips both.
    if (!cell) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      restoreCursor.Set = true;
      cell.emplace(g.Width, g.Height, ratio);
      cell->Painter().setFont(g.BandFont);
    }
    // One bitmap serves every cell of the drawing and is cleared to white before each.
    cell->Fill(0, 0, g.Width, g.Height, qRgb(255, 255, 255));
    const bool drawn = DrawCellOutline(*cell, static_cast<int>(n), g, size);
    if (!drawn) {
      // A glyph that cannot be drawn shows as a red cell.
      cell->Fill(0, 0, g.Width, g.Height, qRgb(255, 0, 0));
      allDrawn = false;
    }
    DrawCellBand(*cell, index, g, state, caption);
    // A 7x7 grid-pixel square at the bottom right, inside the border.
    if (unhinted) cell->Fill(g.Width - 9, g.Height - 9, g.Width - 2, g.Height - 2, UnhintedMarkColor());
    // The bottom and right borders, in black.
    const QRgb black = qRgb(0, 0, 0);
    // The last line sets only the top-right pixel (its end is left out): the vertical line before
    // it stops one short of row 0.
    cell->Line(0, g.Height - 1, g.Width - 1, g.Height - 1, black);
    cell->Line(g.Width - 1, g.Height - 1, g.Width - 1, 0, black);
    cell->Line(g.Width - 1, 0, g.Width - 2, 0, black);
    const QImage& image = cell->Image();
    CopyCellToPicture(image, target, index, g);
    // A cell replaced in place first takes its old size off the byte count.
    if (it == FCellCache.end()) it = FCellCache.emplace(index, TCachedCell()).first;
    else FCellCacheBytes -= size_t(it->second.Image.sizeInBytes());
    // copy() gives the cache its own pixels, since the bitmap is cleared and drawn over for the
    // next cell.
    it->second = {image.copy(), state, mapped, unhinted, drawn, caption, use};
    FCellCacheBytes += size_t(it->second.Image.sizeInBytes());
  }
  TrimCellCache();
  return allDrawn;
}

// Outline positions, band height and size are scaled by the ratio, so a ratio-2 cell draws the
// glyph at twice the size on twice the pixels. An exception while drawing counts as a glyph that
// could not be drawn.
bool TMDIChild::DrawCellOutline(TCellBitmap& cell, int n, const TCellGeometry& g, int size) {
  // The outline in the canvas's pen colour (black), drawn at the cell's full resolution: every
  // distance grows by the pixel ratio, the point size with them.
  TDrawingSurface& canvas = cell.Canvas();
  canvas.SetPen(TPen{clBlack});
  canvas.SetBrush(TBrush{clBlack});
  const int r = cell.Ratio();
  bool drawn = false;
  try {
    drawn = DrawGlyphToBitmap(*FFontData, n, cell, g.OffsetX * r, g.OffsetY * r, (g.Band - 1) * r, double(size) * r,
                              g.At);
  } catch (const std::exception&) {
    drawn = false;
  }
  cell.Image();  // rows handed out by the bitmap go back before the pixels are written
  return drawn;
}

// Draws the caption band over the top B rows: silver fill, the unmapped marker, the state marker
// and the fitted caption.
void TMDIChild::DrawCellBand(TCellBitmap& cell, int index, const TCellGeometry& g, int state,
                             const QString& caption) {
  const TColor color = ToTColor(GlyphStateColor(state));
  // The band from (0, 0) to (width - 1, B), outline and inside silver.
  cell.Fill(0, 0, g.Width - 1, g.Band, CaptionBandColor().rgb());
  int x = 0;
  const QString text = FitCaption(caption, g.Width, g.TextWidth, x);
  // Only unmapped glyphs get the raised box; every glyph gets the state dot, drawn over it.
  if (!IsMapped(index)) DrawUnmappedMarker(cell, g.Middle, ToRgb(Darker(color)));
  DrawStateMarker(cell, g.Middle, color);
  if (text.isEmpty()) return;
  // The caption at (x + 9, 0) on the band, in the state's colour when "Use Color" is on.
  QPainter& painter = cell.Painter();
  painter.save();
  // Scaling lets the text be placed and sized in grid pixels at any ratio. The baseline at the
  // ascent puts the text's top at the band's top.
  painter.scale(cell.Ratio(), cell.Ratio());
  painter.setPen(CVLSettings().UseColor ? CaptionTextColor(state) : QColor(Qt::black));
  painter.drawText(QPoint(x + 9, g.Ascent), text);
  painter.restore();
}

// Example: ratio 2, column 3, cells 60 wide gives left = 360. Rows above or below the target, and
// columns outside it, are clipped.
void TMDIChild::CopyCellToPicture(const QImage& picture, QImage& target, int index, const TCellGeometry& g) {
  // Onto the picture at the cell's place, inverted when the glyph is selected.
  const int r = std::max(1, qRound(target.devicePixelRatio()));
  const int left = (index % g.Columns) * g.Width * r;
  const int top = (index / g.Columns - g.Position) * g.Height * r;
  // XOR with 0x00FFFFFF inverts the colour channels and leaves alpha alone. InvertCell uses the
  // same operation, so cached and live inversion agree.
  const QRgb flip = FFontData->Table<TFTglyf>()->IsSelected(index + 1) ? 0x00FFFFFFu : 0u;
  const int width = picture.width(), height = picture.height();
  const int x0 = std::max(0, -left), x1 = std::min(width, target.width() - left);
  const uchar* const fromBits = picture.constBits();
  uchar* const toBits = target.bits();
  const qsizetype fromStride = picture.bytesPerLine(), toStride = target.bytesPerLine();
  for (int y = std::max(0, -top); y < height && top + y < target.height(); ++y) {
    const QRgb* from = reinterpret_cast<const QRgb*>(fromBits + fromStride * y);
    QRgb* to = reinterpret_cast<QRgb*>(toBits + toStride * (top + y)) + left;
    if (flip == 0 && picture.format() == QImage::Format_RGB32) {
      // A 32-bit RGB image keeps every pixel opaque already: the row goes across as it is.
      if (x1 > x0) std::memcpy(to + x0, from + x0, sizeof(QRgb) * size_t(x1 - x0));
      continue;
    }
    // Alpha is forced opaque after the XOR.
    for (int i = x0; i < x1; ++i) to[i] = (from[i] ^ flip) | 0xFF000000u;
  }
}

// ---- selection ------------------------------------------------------------------------------

void TMDIChild::InvertCell(int index) {
  // Selection changes are shown without redrawing: the cell's pixels in the current picture are
  // inverted in place, and inverting twice restores them.
  const QRect cellRect = CellRect(index);
  const QRect r = cellRect.intersected(QRect(QPoint(0, 0), FPicture.size() / FPictureRatio));
  // A cell outside the drawn picture has nothing to invert.
  if (r.isEmpty() || cellRect.top() * FPictureRatio >= FPicture.height()) return;
  const int k = FPictureRatio;
  for (int y = r.top() * k; y < (r.bottom() + 1) * k; ++y) {
    auto* line = reinterpret_cast<QRgb*>(FPicture.scanLine(y));
    for (int x = r.left() * k; x < (r.right() + 1) * k; ++x) line[x] ^= 0x00FFFFFF;
  }
  FPresentation->update(r);
}

// Only cells whose flag actually changes are inverted, so the picture stays in step with the glyf
// table's selection.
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

// An index outside the font changes nothing but still refreshes the host's selection commands.
void TMDIChild::ToggleGlyph(int index) {
  if (FFontLoaded && index >= 0 && index < GlyphCountSafe()) {
    TFTglyf* glyf = FFontData->Table<TFTglyf>();
    glyf->SetSelected(index + 1, !glyf->IsSelected(index + 1));
    InvertCell(index);
  }
  UpdateSelectionCommands();
}

// Assumes a loaded font and a valid index: FFontData and glyf are used unchecked. Callers check
// both.
void TMDIChild::SetGlyphSelected(int index, bool flag) {
  TFTglyf* glyf = FFontData->Table<TFTglyf>();
  if (glyf->IsSelected(index + 1) == flag) return;
  glyf->SetSelected(index + 1, flag);
  InvertCell(index);
}

// Both ends are clamped and put in order. Example: 7 to 3 selects 3 to 7, and without keep
// everything outside 3 to 7 is deselected.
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

// The host learns the new selection count, for example to enable or disable commands.
void TMDIChild::UpdateSelectionCommands() {
  if (!FFontLoaded) return;
  Host().SelectionChanged(*this, SelectedCount());
}

int TMDIChild::SelectedCount() const {
  return FFontData && FFontData->Table<TFTglyf>() ? FFontData->Table<TFTglyf>()->SelectedCount() : 0;
}

// glyf's 1-based numbers become 0-based indices.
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

// Sets the shared CurrentGlyph and builds the hint: state prefix, PostScript name, and " <unused>"
// for unmapped glyphs. A hint is sent only when it changes, so moving within one cell sends
// nothing.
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
    // The status tip event goes to this window and on up its parents; the host also gets the text.
    QCoreApplication::sendEvent(this, &tip);
    Host().ShowHint(hint);
  }
}

// ---- mouse ----------------------------------------------------------------------------------

void TMDIChild::ImagePresentationMouseMove(QMouseEvent* e) {
  // The first move the window ever receives only sets the flag and is otherwise ignored.
  if (!FMouseSeen) {
    FMouseSeen = true;
    return;
  }
  Guarded([&] {
    const QPoint pos = e->position().toPoint();
    FMousePos = pos;
    TrackMouse(pos.x(), pos.y());
    // Dragging extends only while the left button started on a glyph and is still held.
    if (FDragging && (e->buttons() & Qt::LeftButton)) DragTo(pos);
  });
}

// Keeps the selection from the press's anchor to the glyph under the pointer. Cells that leave the
// range go back to their state at the press, held in FDragBase.
void TMDIChild::DragTo(QPoint pos) {
  // Beyond the top or bottom edge the grid scrolls one row per movement.
  if (pos.y() < 0 && ScrollPosition() > 0) {
    SetScrollPosition(ScrollPosition() - 1);
  } else if (pos.y() >= FPresentation->height() && ScrollPosition() < FGridScrollBar->maximum()) {
    SetScrollPosition(ScrollPosition() + 1);
  }
  const int columns = Columns();
  if (columns <= 0) return;
  const int width = CVLSettings().SingleWidth;
  // The glyph under the pointer, clamped to the grid.
  const int column = std::clamp(pos.x() / width, 0, columns - 1);
  // Above the grid counts as row -1 relative to the scroll, never below row 0; points past the
  // last glyph are clamped to it.
  const int row = std::max(0, (pos.y() < 0 ? -1 : pos.y() / FCellHeight) + ScrollPosition());
  const int count = GlyphCountSafe();
  const int current = static_cast<int>(std::min<int64_t>(int64_t(row) * columns + column, count - 1));
  // Nothing to do when the font is empty (current is -1) or the pointer is still on the same
  // glyph.
  if (current < 0 || current == FDragLast) return;
  // lo to hi covers both the old and the new range. Example: anchor 10, last 15, now 12: 10 to 12
  // take FDragSelects and 13 to 15 go back to their base state.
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

// Left press: Shift with an anchor extends from it, Ctrl keeps the other selected glyphs, and a
// plain click selects the glyph alone.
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
      // A plain click on empty space clears the selection; ToggleGlyph(-1) then changes nothing.
      if (!(mods & Qt::ControlModifier)) SetAllSelected(false);
      ToggleGlyph(CurrentGlyph);
      if (CurrentGlyph >= 0) {
        FAnchor = FCursor = CurrentGlyph;
        // A drag from here selects (or, when the click removed the mark, deselects) the range.
        FDragging = true;
        FDragAnchor = FDragLast = CurrentGlyph;
        // After a Ctrl click that unselected the glyph, the drag unselects too.
        FDragSelects = IsSelected(CurrentGlyph);
        const int count = GlyphCountSafe();
        FDragBase.assign(count, 0);
        // The base is taken after the click's toggle, so it already includes the clicked glyph's
        // new state.
        for (int n : FFontData->Table<TFTglyf>()->SelectedGlyphs()) FDragBase[n - 1] = 1;
      }
    } else if (e->button() == Qt::RightButton) {
      // The press selects; the context menu follows with the context menu event.
      setFocus(Qt::MouseFocusReason);
      // A right click on a selected glyph keeps the whole selection for the menu; on an unselected
      // glyph it selects that glyph alone.
      if (CurrentGlyph >= 0 && !IsSelected(CurrentGlyph)) {
        SetAllSelected(false);
        ToggleGlyph(CurrentGlyph);
        FAnchor = FCursor = CurrentGlyph;
      }
    }
  });
}

// Only the left button ends a drag, and the saved base state goes with it.
void TMDIChild::ImagePresentationMouseUp(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    FDragging = false;
    FDragBase.clear();
  }
}

// The double click's first press has already selected the glyph; the editor opens for
// CurrentGlyph.
void TMDIChild::ImagePresentationDblClick(QMouseEvent* e) {
  Guarded([&] {
    const QPoint pos = e->position().toPoint();
    TrackMouse(pos.x(), pos.y());
    if (e->button() == Qt::LeftButton) OpenGlyphEditor();
  });
}

void TMDIChild::ImagePresentationContextMenu(QContextMenuEvent* e) {
  // Handled here, so the event does not travel on to the main window's toolbar menu.
  e->accept();
  // A keyboard request passes a null point, and ShowContextMenu then places the menu near the
  // cursor glyph.
  Guarded([&] { ShowContextMenu(e->reason() == QContextMenuEvent::Mouse ? e->globalPos() : QPoint()); });
}

// Forgetting the position stops RefreshHint from tracking a pointer that has left; an empty tip
// clears the status text.
void TMDIChild::ImagePresentationLeave() {
  FMousePos.reset();
  QStatusTipEvent tip(QString{});
  QCoreApplication::sendEvent(this, &tip);
}

// Called after every redraw.
void TMDIChild::RefreshHint() {
  // The cells changed under a mouse at rest: its glyph may have another state now.
  if (FMousePos && FFontLoaded) TrackMouse(FMousePos->x(), FMousePos->y());
}

// ---- keyboard -------------------------------------------------------------------------------

bool TMDIChild::eventFilter(QObject* watched, QEvent* event) {
  // Returning whether the event was accepted lets keys that FormKeyDown ignored continue to the
  // control, such as the scroll bar's own keys.
  if (event->type() == QEvent::KeyPress && (watched == FPresentation || watched == FGridScrollBar)) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return event->isAccepted();
  }
  return QWidget::eventFilter(watched, event);
}

void TMDIChild::keyPressEvent(QKeyEvent* event) {
  Guarded([&] { FormKeyDown(event); });
}

// Clamps to the font. With extend and an anchor, the range from the anchor is selected; otherwise
// the glyph is selected alone and becomes the new anchor. Either way it becomes the cursor and is
// scrolled into view.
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
  // Only these four modifiers count, so the keypad flag does not stop the keypad's Enter or arrows
  // from matching.
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const int key = event->key();
  // Accepted up front; only the final fall-through ignores the key.
  event->accept();
  // Undo, redo and the clipboard keys go through the host, which may first ask to close glyph
  // editors.
  if (mods == Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_Z: Host().EditUndo(*this); return;
      case Qt::Key_Y: Host().EditRedo(*this); return;
      case Qt::Key_A: SetAllSelected(true); return;
      case Qt::Key_C: Host().EditCopy(*this); return;
      case Qt::Key_X: Host().EditCut(*this); return;
      case Qt::Key_V: Host().EditPaste(*this); return;
      case Qt::Key_Home: MoveCursorTo(0, false); return;
      // In an empty font this asks for index -1, and MoveCursorTo returns at once because the
      // count is 0.
      case Qt::Key_End: MoveCursorTo(GlyphCountSafe() - 1, false); return;
    }
  }
  // The keyboard's ways to the context menu: the Menu key and Shift+F10.
  if ((key == Qt::Key_Menu && mods == Qt::NoModifier) || (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
    ShowContextMenu();
    return;
  }
  // Delete removes the selected glyphs and Backspace clears them; both go through the host.
  if (mods == Qt::NoModifier) {
    switch (key) {
      case Qt::Key_Delete: Host().GlyphDelete(*this); return;
      case Qt::Key_Backspace: Host().GlyphClear(*this); return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Enter opens the editor for the keyboard cursor's glyph, not for the one under the mouse.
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
    // A page is one row less than the visible rows, at least one row. Example: 10 columns and 6
    // visible rows give 50 glyphs.
    const int page = std::max(1, VisibleRows() - 1) * columns;
    const int from = FCursor >= 0 ? FCursor : -1;
    // -2 marks a key that is not a movement. Left on glyph 0 gives -1, which still counts as a
    // move and lands on 0.
    int to = -2;
    switch (key) {
      case Qt::Key_Left: to = from < 0 ? 0 : from - 1; break;
      case Qt::Key_Right: to = from < 0 ? 0 : from + 1; break;
      // Up on the first row and Down with no glyph below leave the cursor where it is.
      case Qt::Key_Up: to = from < 0 ? 0 : (from - columns >= 0 ? from - columns : from); break;
      case Qt::Key_Down: to = from < 0 ? 0 : (from + columns < GlyphCountSafe() ? from + columns : from); break;
      case Qt::Key_Home: to = from < 0 ? 0 : from - from % columns; break;
      // The end of the cursor's row, or the last glyph when that row is not full.
      case Qt::Key_End: to = from < 0 ? 0 : std::min(GlyphCountSafe() - 1, from - from % columns + columns - 1); break;
      // Page Up never goes above the cursor's column in row 0. Example: cursor 23, page 50, 10
      // columns gives 3.
      case Qt::Key_PageUp: to = from < 0 ? 0 : std::max(from % columns, from - page); break;
      case Qt::Key_PageDown: to = from < 0 ? 0 : std::min(from + page, GlyphCountSafe() - 1); break;
    }
    if (to >= -1) {
      MoveCursorTo(std::max(0, to), extend);
      return;
    }
  }
  // Left for the watched control, or the parent, to handle.
  event->ignore();
}

// No event is handled specially here.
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
  // Builds the glyph context menu once; each item runs its handler through Guarded.
  FPopupMenu = new QMenu(this);
  FPopupMenu->setObjectName("PopupMenuGlyph");
  auto add = [this](const QString& caption, const QKeySequence& shortcut, auto handler) {
    QAction* a = FPopupMenu->addAction(caption);
    if (!shortcut.isEmpty()) {
      a->setShortcut(shortcut);
      // The popup's shortcuts only show the key text; WidgetShortcut on an action in a hidden
      // popup does not make them active.
      a->setShortcutContext(Qt::WidgetShortcut);  // shown only; the main window owns the keys
    }
    connect(a, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { handler(); }); });
    return a;
  };
  FEditItem = add(tr("&Edit"), {}, [this] { EditItemClick(); });
  FPopupMenu->addSeparator();
  FCutItem = add(tr("Cu&t"), QKeySequence::Cut, [this] { Host().EditCut(*this); });
  FCopyItem = add(tr("&Copy"), QKeySequence::Copy, [this] { Host().EditCopy(*this); });
  FPasteItem = add(tr("&Paste"), QKeySequence::Paste, [this] { Host().EditPaste(*this); });
  FDeleteItem = add(tr("&Delete"), QKeySequence::Delete, [this] { Host().GlyphDelete(*this); });
  FPopupMenu->addSeparator();
  FAddItem = add(tr("&Add"), {}, [this] { AddGlyph(); });
  FPopupMenu->addSeparator();
  FSelectAllItem = add(tr("Select &All"), QKeySequence::SelectAll, [this] { SetAllSelected(true); });
  FClearSelectionItem = add(tr("Clear &Selection"), {}, [this] { SetAllSelected(false); });
  FPopupMenu->addSeparator();
  FPropertiesItem = add(tr("&Properties..."), {}, [this] { PropertiesItemClick(); });
  // The enabled states are set each time the menu is about to show.
  connect(FPopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuGlyphPopup(); });
}

// Edit and Properties need exactly one selected glyph and a host that allows them. Paste needs
// glyphs on the clipboard; Add and Select All need a font.
void TMDIChild::PopupMenuGlyphPopup() {
  const int selected = SelectedCount();
  FEditItem->setEnabled(selected == 1 && Host().CanOpenGlyphEditors());
  FCutItem->setEnabled(selected > 0);
  FCopyItem->setEnabled(selected > 0);
  FPasteItem->setEnabled(ClipboardHasGlyphSelection());
  FDeleteItem->setEnabled(selected > 0);
  FAddItem->setEnabled(FFontLoaded);
  FSelectAllItem->setEnabled(FFontLoaded);
  FClearSelectionItem->setEnabled(selected > 0);
  FPropertiesItem->setEnabled(selected == 1 && Host().CanShowGlyphProperties());
}

void TMDIChild::ShowContextMenu(QPoint globalPos) {
  // A null point means the keyboard asked for the menu.
  if (globalPos.isNull()) {
    // From the keyboard: under the glyph the keyboard is on, else at the grid's top left.
    const QRect cell = FCursor >= 0 ? CellRect(FCursor) : QRect();
    // The cursor's cell is used only when it is on screen, else (8, 8) in the control.
    const QPoint local = cell.isValid() && FPresentation->rect().intersects(cell) ? cell.center() : QPoint(8, 8);
    globalPos = FPresentation->mapToGlobal(local);
    // Edit and Properties then act on the keyboard's glyph.
    if (FCursor >= 0) CurrentGlyph = FCursor;
  }
  PopupMenuGlyphPopup();
  FPopupMenu->popup(globalPos);
}

void TMDIChild::EditItemClick() { OpenGlyphEditor(); }

void TMDIChild::PropertiesItemClick() {
  if (!FFontLoaded || CurrentGlyph < 0 || CurrentGlyph >= GlyphCountSafe()) return;
  // The grid is redrawn only when the host reports that the dialog changed something.
  if (Host().ShowGlyphProperties(*this, CurrentGlyph)) Redraw();
}

// ---- font-wide commands ---------------------------------------------------------------------
// The document carries out each change and marks the font modified; the window redraws.

bool TMDIChild::CopyGlyphs() {
  if (!FFontLoaded) return false;
  return cvl::CopyGlyphs(*FFontData);
}

// With a font loaded, AttachFont has also made the document, so FDocument is not null here.
bool TMDIChild::PasteGlyphs() {
  if (!FFontLoaded) return false;
  return FDocument->PasteGlyphSelection();  // the document's signal redraws
}

// Cut deletes nothing unless the copy worked first.
bool TMDIChild::CutGlyphs() {
  if (!FFontLoaded || SelectedCount() == 0) return false;
  if (!CopyGlyphs()) return false;
  if (!FDocument->DeleteGlyphs()) return false;
  // Deleting renumbers the glyphs after each removed one, so the anchor and cursor are dropped.
  FAnchor = FCursor = -1;
  Redraw();
  return true;
}

bool TMDIChild::DeleteSelected() {
  if (!FFontLoaded || GlyphCountSafe() == 0) return false;
  if (!FDocument->DeleteGlyphs()) return false;
  FAnchor = FCursor = -1;
  Redraw();
  Host().UpdateMenuItems();
  UpdateSelectionCommands();
  return true;
}

bool TMDIChild::ClearSelected() {
  if (!FFontLoaded) return false;
  return FDocument->ClearGlyphs();  // the document's signal redraws
}

bool TMDIChild::InsertGlyphs(TInsertMode mode, int count) {
  if (!FFontLoaded) return false;
  if (!FDocument->InsertGlyphs(mode, count)) return false;
  FAnchor = FCursor = -1;
  Redraw();
  Host().UpdateMenuItems();
  return true;
}

// With a selection, one new glyph goes after each selected glyph; otherwise one goes after the
// last glyph.
void TMDIChild::AddGlyph() {
  if (!FFontLoaded || !Host().ConfirmCloseGlyphEditors(*this)) return;
  InsertGlyphs(SelectedCount() > 0 ? TInsertMode::AfterEachSelected : TInsertMode::AfterLast, 1);
}

void TMDIChild::UndoStep() {
  if (!FFontLoaded) return;
  FDocument->Undo();  // the document's signal redraws
}

void TMDIChild::RedoStep() {
  if (!FFontLoaded) return;
  FDocument->Redo();
}

void TMDIChild::RepeatStep() {
  if (!FFontLoaded) return;
  FDocument->Repeat();
}

// Unhinted glyphs are marked by default in every font window.
bool TMDIChild::FlagUnhintedGlyphs = true;

// The orange of the unhinted mark.
QRgb TMDIChild::UnhintedMarkColor() { return qRgb(255, 136, 0); }

// Saves to the window's file name. It returns false when there is no document or the save fails;
// the unhinted count is checked only after a successful save.
bool TMDIChild::SaveFont() {
  if (!FDocument) return false;
  if (!FDocument->Save(FFileName.toStdString())) return false;
  // Edits drop a glyph's instructions; the file now has glyphs that render unhinted (more
  // than the last autohint left unhinted itself).
  const int unhinted = static_cast<int>(GlyphsWithoutHints(FDocument->Font()).size());
  // A negative count from the document counts as 0. Only a host set on this window hears of it;
  // the default host is not used here.
  if (unhinted > std::max(0, FDocument->UnhintedAfterAutohint()) && FHost)
    FHost->ShowHint(tr("Saved with %n glyph(s) that lost their hinting instructions in edits; "
                       "Font > Autohint... hints them again.", "", unhinted));
  return true;
}

// ---- glyph editors --------------------------------------------------------------------------

QMdiArea* TMDIChild::Area() const {
  for (QWidget* p = parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QMdiArea*>(p)) return area;
  return nullptr;
}

// An editor already open for the glyph is brought back: restored if minimized, otherwise focused.
// Only then do the editor limit and the host decide whether a new one may open.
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
  // FEditorCount goes up in EditorOpened and down in GlyphEditorClosed.
  if (FEditorCount >= MaxGlyphEditors) {
    TellEditorLimit();
    return false;
  }
  if (!Host().CanOpenGlyphEditors()) return false;
  return Host().OpenGlyphEditor(*this, CurrentGlyph);
}

// Lists the titles of this font's open editors, which are the sub-windows whose widget carries a
// GlyphIndex property.
void TMDIChild::TellEditorLimit() {
  // Nothing opens: the user learns why, and which windows to close.
  QStringList open;
  if (QMdiArea* area = Area())
    for (QMdiSubWindow* sub : area->subWindowList()) {
      const int32_t n = WindowNumberOf(sub);
      if (n % 100 != 0 && SameFont(n, WindowNumber()) && sub->widget() && sub->widget()->property("GlyphIndex").isValid())
        open << sub->windowTitle();
    }
  QString glyph = PostScriptName(*FFontData, CurrentGlyph);
  // A glyph without a PostScript name shows as, for example, "#12".
  if (glyph.isEmpty()) glyph = QString("#%1").arg(CurrentGlyph);
  const QString text =
      tr("Glyph %1 cannot be opened: %2 glyph editors of this font are open, the most one font may have.\n"
         "Close one of them first:\n%3")
          .arg(glyph)
          .arg(MaxGlyphEditors)
          .arg(open.join("\n"));
  // The font's own prompter is used when it has one, else the default.
  TPrompter& prompter = FFontData->Prompter ? *FFontData->Prompter : DefaultPrompter();
  prompter.Message(TMsgKind::Information, text.toStdString(), TMsgButtons::OK);
}

// Returns the editor widget of this font showing the glyph, or null.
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

// Every sub-window of this font that is not a font window gets close().
void TMDIChild::CloseGlyphEditors() {
  QMdiArea* area = Area();
  if (!area) return;
  for (QMdiSubWindow* sub : area->subWindowList()) {
    const int32_t n = WindowNumberOf(sub);
    if (n % 100 != 0 && SameFont(n, WindowNumber())) sub->close();
  }
}

// The count never goes below 0. The grid is redrawn because the editor may have changed glyphs.
void TMDIChild::GlyphEditorClosed() {
  if (FEditorCount > 0) --FEditorCount;
  Redraw();
}

void TMDIChild::EditorOpened() { ++FEditorCount; }

// ---- close sequence -------------------------------------------------------------------------

bool TMDIChild::ConfirmClose() {
  if (!IsFontModified()) return true;
  TPrompter& prompter = FFontData->Prompter ? *FFontData->Prompter : DefaultPrompter();
  const TMsgAnswer answer = prompter.Message(
      TMsgKind::Confirmation, tr("Save changes to %1?").arg(FFileName).toStdString(), TMsgButtons::YesNoCancel);
  if (answer == TMsgAnswer::Yes) return SaveFont();  // a failed save keeps the window open
  return answer == TMsgAnswer::No;
}

void TMDIChild::closeEvent(QCloseEvent* event) {
  // A window without a font closes at once.
  if (!FFontData) {
    event->accept();
    return;
  }
  bool mayClose = false;
  try {
    mayClose = ConfirmClose();
  } catch (const std::exception& e) {
    ReportCommandError(e);
    mayClose = false;
  }
  if (!mayClose) {
    event->ignore();
    return;
  }
  // From here the window closes: its editors close first, then an untitled font stays out of the
  // recent files. Errors in these steps are swallowed so the close completes.
  CloseGlyphEditors();
  FFontLoaded = false;
  try {
    if (!FFontData->Untitled) Host().AddRecentFile(FFileName);
  } catch (...) {
  }
  try {
    // The bar goes before the document, whose location it refers to.
    RemoveInstanceBar();
    FFontData = nullptr;
    FDocument.reset();
  } catch (...) {
  }
  FCacheValid = false;
  event->accept();
  // The window is not deleted on close; this signal hands it to its owner.
  emit FontWindowClosed(this);
}

}  // namespace cvl
