#pragma once
// The font window: the document window of one open font. It shows every glyph as a cell of
// a grid (caption band, state marker, filled outline), keeps the glyph selection in step with
// the glyph records, and carries out the font-wide commands the main window forwards to it.
//
// The main window puts a TMDIChild into a QMdiSubWindow of its QMdiArea, sets the window number
// (NextWindowNumber), the file name, attaches the font (AttachFont) and calls FormResize.
// The window holds its font as a TFontDocument: every change goes through the document, which
// marks the font modified and reports what changed; the window follows its signals (the [*]
// of the title, the cells drawn again).
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QMdiArea;
class QMenu;
class QAction;
class QScrollBar;
class QMdiSubWindow;
class QContextMenuEvent;
class QVBoxLayout;

namespace cvl {

class TFTfont;
enum class TInsertMode;
class TFontDocument;
class TCellBitmap;
class TMDIChild;
class TInstanceBar;
class TInstanceLocation;

// ---------------------------------------------------------------------------------------------
// Window numbers. A font window has a multiple of 100; every glyph editor opened from it has
// that number + 1. Two windows belong to the same font when number div 100 is equal.
// The number is kept in the widget's dynamic property "WindowNumber" (0 = none), so editors and
// the main window use the same rule without knowing each other's classes.
inline constexpr const char* WindowNumberProperty = "WindowNumber";
int32_t WindowNumberOf(const QWidget* window);  // the window or the widget of a QMdiSubWindow
void SetWindowNumberOf(QWidget* window, int32_t number);
// Shrinks a child window to its area's visible part and moves it inside, where the area's own
// placement may have put it partly outside.
void KeepInsideArea(QMdiSubWindow* sub);
inline bool IsFontWindowNumber(int32_t n) { return n > 0 && n % 100 == 0; }
inline bool SameFont(int32_t a, int32_t b) { return a / 100 == b / 100; }
// The smallest multiple of 100 not used by any child window of the area.
int32_t NextWindowNumber(const QMdiArea* area);

// ---------------------------------------------------------------------------------------------
// Glyph selection clipboard ("CVL Glyph Selection"). The block itself is built and read by the
// core (font/glyphclipboard.h); these put it on and take it from the system clipboard.
inline constexpr const char* GlyphSelectionFormat = "CVL Glyph Selection";
// The selected glyphs of the font on the clipboard; false (clipboard untouched) when the block
// cannot be built (a glyph list larger than the format carries).
bool CopyGlyphs(const TFTfont& font);
// Pastes the clipboard's block into the font (one undo step "Paste Glyphs"); false when the
// clipboard holds no block or a block with another format marker.
bool PasteGlyphs(TFTfont& font);
bool ClipboardHasGlyphSelection();

// ---------------------------------------------------------------------------------------------
// What a glyph cell shows about its glyph.
enum TGlyphDisplayState : int {
  gdsEmpty = 0,
  gdsEmptyDep = 1,
  gdsSimple = 2,
  gdsSimpleDep = 3,
  gdsComposite = 4,
  gdsCompositeDep = 5,
};
QColor GlyphStateColor(int state);           // the marker colour of a GlyphDisplayState
// The caption text colour of a state on the caption band: the state colour, darkened as far as
// needed to stand out from the silver band with a contrast ratio of at least 4.5:1.
QColor CaptionTextColor(int state);
// The contrast ratio of two colours (1 to 21), from their relative luminance.
double ContrastRatio(const QColor& a, const QColor& b);
// The band colour of the cells (silver).
inline QColor CaptionBandColor() { return QColor(192, 192, 192); }
QString GlyphStateHintPrefix(int state);     // "Empty glyph:", ..., "Composite glyph with dependancy:"

// The caption band text of glyph index `index` for a GlyphCaptionType (0..5) and a
// GlyphOffsetType (0 decimal, 1 hexadecimal).
QString GlyphCaption(const TFTfont& font, int index, int captionType, int offsetType);

// Fits a caption into the band of a cell cellWidth pixels wide: returns the text to show and
// sets x (the text is drawn at x + 9). Too wide a text loses characters from its end, one at a
// time, with "..." appended, and is then drawn from x = 0. width measures a text in the band's font.
QString FitCaption(const QString& full, int cellWidth, const std::function<int(const QString&)>& width, int& x);

// ---------------------------------------------------------------------------------------------
// The main window's side of the font window. The font window's context menu, keys and life
// cycle call these. Every default does what a font window alone can do (so a font window works
// on its own, in tests for instance); the main window derives and adds its menu refreshes,
// editor confirmations and recent-file list.
class TFontWindowHost {
public:
  virtual ~TFontWindowHost() = default;
  // Edit > Cut, Copy, Paste; Glyph > Delete, Clear; Edit > Undo, Redo (the keys of Undo and Redo).
  virtual void EditCut(TMDIChild& window);
  virtual void EditCopy(TMDIChild& window);
  virtual void EditPaste(TMDIChild& window);
  virtual void GlyphDelete(TMDIChild& window);
  virtual void GlyphClear(TMDIChild& window);
  virtual void EditUndo(TMDIChild& window);
  virtual void EditRedo(TMDIChild& window);
  // True when a font-wide operation on the window's font may go on (the main window offers to
  // close the open glyph editors of the font first).
  virtual bool ConfirmCloseGlyphEditors(TMDIChild& window);
  virtual void UpdateMenuItems();
  // UpdateSelectionCommands: Copy, Cut, Delete, Clear and Clear Selection follow selectedCount > 0.
  virtual void SelectionChanged(TMDIChild& window, int selectedCount);
  // FormActivate: the transformation controls of the main window are disabled.
  virtual void FontWindowActivated(TMDIChild& window);
  // The window's font became modified, or was saved.
  virtual void FontModifiedChanged(TMDIChild& window);
  // When a font window with a titled font has closed: the font goes on top of the recent-file
  // list.
  virtual void AddRecentFile(const QString& path);
  // The hint of the glyph under the mouse (also sent as a QStatusTipEvent up the parent chain).
  virtual void ShowHint(const QString& hint);
  // The glyph editors and the glyph properties dialog are opened through the host. The glyph
  // editors need the main window (CanOpenGlyphEditors is false here, so a double click opens
  // nothing and "&Edit" stays disabled); the properties dialog works on the window alone.
  virtual bool CanOpenGlyphEditors() const;
  // Opens the editor for glyph index glyphIndex: asks what an empty glyph becomes, then opens
  // the composite or the simple editor. The font window has checked the glyph and the number
  // of open editors first.
  virtual bool OpenGlyphEditor(TMDIChild& window, int glyphIndex);
  virtual bool CanShowGlyphProperties() const;
  // The glyph properties dialog on glyph index glyphIndex; true when closed with OK.
  virtual bool ShowGlyphProperties(TMDIChild& window, int glyphIndex);
};
// The host used when none is set: exactly the defaults above.
TFontWindowHost& DefaultFontWindowHost();

// The question asked before a font-wide operation while glyph editors of the font are open.
QString CloseGlyphEditorsQuestion();

// Width of the panel that holds the grid's scroll bar, right of the cells.
inline constexpr int ScrollPanelWidth = 16;

// ---------------------------------------------------------------------------------------------
class TMDIChild : public QWidget {
  Q_OBJECT
public:
  explicit TMDIChild(QWidget* parent = nullptr, TFontWindowHost* host = nullptr);
  ~TMDIChild() override;

  // The 0-based index of the glyph under the mouse at the last hit test in any font window;
  // -1 = none.
  static int32_t CurrentGlyph;

  void SetHost(TFontWindowHost* host);  // nullptr = DefaultFontWindowHost()
  TFontWindowHost& Host() const;

  // Window number (`Tag`): a multiple of 100 for a font window.
  int32_t WindowNumber() const;
  void SetWindowNumber(int32_t number);

  // Full path of the font file, or "Noname.ttf" for a font made by New; also the caption.
  QString FileName() const { return FFileName; }
  void SetFileName(const QString& name);

  // The font shown; owned by the window (through its document) from AttachFont until the
  // window closes.
  TFTfont* FontData() const;
  TFontDocument* Document() const { return FDocument.get(); }
  // The instance a variable font's cells show (shared with the font's editors) and the bar
  // that moves it; both null for a font that does not vary (and without a font).
  TInstanceLocation* InstanceLocation() const;
  TInstanceBar* InstanceBar() const { return FInstanceBar; }
  bool IsFontModified() const;
  // Takes the font over and sets FontLoaded; the caller then runs FormResize.
  void AttachFont(std::unique_ptr<TFTfont> font);
  // Gives the font back (FontLoaded becomes false); used when creation fails half way.
  std::unique_ptr<TFTfont> DetachFont();
  bool FontLoaded() const { return FFontLoaded; }

  int16_t EditorCount() const { return FEditorCount; }
  // The most simple-glyph editors one font window opens at a time.
  static constexpr int MaxGlyphEditors = 5;
  int32_t RedrawLockCount() const { return FRedrawLock; }

  // ---- drawing
  void FormActivate();        // the main window activated this window
  void FormResize();          // UpdateScrollRange, then Redraw
  void UpdateScrollRange();
  void Redraw();              // nothing while RedrawLock > 0
  void LockRedraw();          // RedrawLock + 1
  void UnlockRedraw();        // RedrawLock - 1 (not below 0), then Redraw
  // Draws the visible cells onto target at point size `size`; false when no font is loaded or
  // some glyph could not be drawn (its cell is red).
  bool DrawCells(QImage& target, int size);
  const QImage& Picture() const { return FPicture; }  // what the grid shows now

  // ---- layout (from the last drawing)
  int CaptionBandHeight() const { return FBandHeight; }   // B
  int CellHeight() const { return FCellHeight; }          // SingleHeight + B
  int Columns() const;                                     // picture width div SingleWidth
  int VisibleRows() const;                                 // picture height div CellHeight
  int ScrollPosition() const;                              // first row shown
  void SetScrollPosition(int row);
  QRect CellRect(int index) const;                         // picture coordinates, may be off view
  int GlyphAt(QPoint picturePos) const;                    // hit test, -1 = none
  void EnsureVisible(int index);                           // scrolls so the glyph's row shows

  // ---- selection (the marks of the glyph records)
  void TrackMouse(int x, int y);   // sets CurrentGlyph and the hint text
  QString HintText() const { return FHintText; }
  void SetAllSelected(bool flag);
  void ToggleGlyph(int index);
  void SelectRange(int from, int to, bool keep);  // shift-click and drag selection
  void UpdateSelectionCommands();
  int SelectedCount() const;
  std::vector<int> SelectedIndices() const;  // 0-based, ascending
  bool IsSelected(int index) const;
  int GlyphDisplayState(int index) const;  // 0..5 (TGlyphDisplayState)
  bool IsMapped(int index) const;          // IsGlyphMapped: some cmap subtable maps a code to it
  int CursorGlyph() const { return FCursor; }  // the glyph the keyboard moves from, -1 = none

  // ---- font-wide commands (the font window's half of the main window's commands)
  bool CopyGlyphs();           // the selection onto the clipboard
  bool PasteGlyphs();          // pastes through the document (which marks and redraws)
  bool CutGlyphs();            // copy, then delete the selection
  bool DeleteSelected();       // something was deleted
  bool ClearSelected();        // Glyph > Clear: something was cleared
  bool InsertGlyphs(TInsertMode mode, int count);  // Glyph > Insert and "&Add"
  void AddGlyph();             // "&Add": after each selected glyph, else after the last
  void UndoStep();
  void RedoStep();
  void RepeatStep();
  // Saves under FileName (an untitled font asks for a name); clears the modified mark on success.
  // Saves the font under its file name; after a save that leaves glyphs without hinting
  // instructions (edited since the font was hinted), the host's status bar offers autohint.
  bool SaveFont();
  // View > Flag Unhinted Glyphs: cells of glyphs edited since the font was hinted carry an
  // orange mark in their bottom right corner (UnhintedMarkColor).
  static bool FlagUnhintedGlyphs;
  static QRgb UnhintedMarkColor();

  // ---- glyph editors
  // Opens an editor on CurrentGlyph (double click, "&Edit") through the host; false when the
  // host opens none (a font window without the main window).
  bool OpenGlyphEditor();
  QWidget* FindGlyphEditor(int glyphIndex) const;
  // Tells the user that the limit of open editors keeps the current glyph from opening.
  void TellEditorLimit();  // an open editor of this font on the glyph
  void CloseGlyphEditors();
  void GlyphEditorClosed();    // an editor of this window closed: EditorCount - 1, Redraw
  void EditorOpened();         // an editor of this window was created: EditorCount + 1

  // ---- close sequence
  // The first part of closing: the save question when the font is modified. False = the
  // window stays open.
  bool ConfirmClose();

  // The context menu and its entries (for the main window's tests and shortcuts).
  QMenu* PopupMenuGlyph() const { return FPopupMenu; }
  QWidget* ImagePresentation() const { return FPresentation; }
  QScrollBar* GridScrollBar() const { return FGridScrollBar; }
  void PopupMenuGlyphPopup();  // enables the context menu entries
  // Opens the context menu: at globalPos, or under the keyboard's glyph when globalPos is null.
  void ShowContextMenu(QPoint globalPos = {});
  // The device pixel ratio the cells are drawn at: the screen's, rounded up to a whole number
  // (the picture is then shown at the screen's ratio); 0 = follow the screen (the default).
  void SetCellPixelRatio(int ratio) { FForcedPixelRatio = ratio; }
  int CellPixelRatio() const;
  // Forgets every drawn cell (the next drawing draws all cells again): for anything that
  // changes how all glyphs are drawn.
  void InvalidateCellCache();
  uint64_t CellCacheGeneration() const { return FCellGeneration; }
  size_t CachedCellCount() const { return FCellCache.size(); }

signals:
  // A redraw ran (after the picture was replaced); the samples window and tests follow it.
  void Redrawn();
  // The window has closed (close sequence complete, font freed).
  void FontWindowClosed(cvl::TMDIChild* window);

protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class TGridPresentation;
  template <typename F>
  void Guarded(F&& f);  // runs a command; an exception goes to the host's error report
  void FormKeyDown(QKeyEvent* event);
  void ImagePresentationMouseMove(QMouseEvent* event);
  void ImagePresentationMouseDown(QMouseEvent* event);
  void ImagePresentationMouseUp(QMouseEvent* event);
  void ImagePresentationDblClick(QMouseEvent* event);
  void ImagePresentationContextMenu(QContextMenuEvent* event);
  void ImagePresentationLeave();
  void GridScrollBarChange();
  void RefreshHint();  // the hint of the glyph under a resting mouse, after the cells changed
  void InvertCell(int index);
  void SetGlyphSelected(int index, bool flag);  // mark and invert in place
  void DragTo(QPoint pos);
  void MoveCursorTo(int index, bool extend);
  void CreatePopupMenu();
  static int BandHeightFor(const QFont& font);
  void ComputeLayout();
  void RedrawKeepingCaches();
  void PrepareCellInfo();
  QString CellCaption(int index) const;
  int GlyphCountSafe() const;
  QMdiArea* Area() const;
  void EditItemClick();
  void PropertiesItemClick();
  void FontModifiedChanged(bool modified);
  void RemoveInstanceBar();
  // Cell drawing, one cell at a time (see DrawCells).
  struct TCellGeometry;
  bool DrawCellOutline(TCellBitmap& cell, int n, const TCellGeometry& g, int size);
  void DrawCellBand(TCellBitmap& cell, int index, const TCellGeometry& g, int state, const QString& caption);
  void CopyCellToPicture(const QImage& cell, QImage& target, int index, const TCellGeometry& g);
  // After the document reported changed glyphs: their cells (and those of composites built
  // from them) are drawn again, the others come from the cell cache.
  void GlyphsChangedRedraw(const QList<int>& glyphIndices);
  void TablesChangedRedraw(const QStringList& tags);
  void DropCachedCells(const QList<int>& glyphIndices);
  void TrimCellCache();

  TFontWindowHost* FHost = nullptr;
  std::unique_ptr<TFontDocument> FDocument;
  TFTfont* FFontData = nullptr;  // the document's font while one is attached
  QString FFileName;
  bool FFontLoaded = false;
  int16_t FEditorCount = 0;
  int32_t FRedrawLock = 0;
  bool FMouseSeen = false;
  QString FHintText;
  std::optional<QPoint> FMousePos;  // where the mouse rests over the grid, if it does
  int FForcedPixelRatio = 0;
  int FPictureRatio = 1;             // the device pixel ratio of FPicture

  int FBandHeight = 0;
  int FCellHeight = 0;
  QImage FPicture;

  // drag selection
  bool FDragging = false;
  bool FDragSelects = true;     // the drag selects (false: the click removed a mark, so it deselects)
  int FDragAnchor = -1;
  int FDragLast = -1;
  std::vector<uint8_t> FDragBase;  // marks when the drag began
  int FAnchor = -1;             // start of shift-click and shift-arrow ranges
  int FCursor = -1;             // the glyph the keyboard moves from

  // Caches of the drawing, rebuilt by Redraw (not by scrolling): which glyphs are components
  // of composites, which are mapped, and the caption codes by glyph.
  bool FCacheValid = false;
  std::vector<uint8_t> FReferenced;
  std::vector<uint8_t> FMapped;
  std::vector<std::pair<uint16_t, uint32_t>> FCodes;  // (glyph, code), by glyph
  int FCodesPlatform = -1;
  int FCacheCaptionType = -1;

  // Drawn cells by glyph index, as drawn before the selection inverts them, so that scrolling
  // back and redrawing after a change copy the cells that did not change. Each remembers the
  // marker state, mapping and caption it shows and is drawn again when they differ. All cells
  // go when anything they share changes: the glyph size, the pixel ratio, the layout, the
  // caption settings, the band's font or the generation, which rises whenever what the cells
  // show may have changed as a whole (a full Redraw, a change to tables the outlines come
  // from, anything else that changes how every glyph is drawn).
  struct TCellCacheKey {
    int Size = -1, Ratio = 0, Width = 0, Height = 0, Band = 0;
    int CaptionType = -1, OffsetType = -1;
    bool UseColor = false;
    QString Font;
    uint64_t Generation = 0;
    bool operator==(const TCellCacheKey&) const = default;
  };
  struct TCachedCell {
    QImage Image;
    int State = 0;
    bool Mapped = false;
    bool Unhinted = false;  // carries the mark of a glyph that lost its instructions
    bool Drawn = true;  // false: the glyph could not be drawn (a red cell)
    QString Caption;
    uint64_t LastUse = 0;
  };
  std::unordered_map<int, TCachedCell> FCellCache;
  // Caption widths in the band's font (FCaptionWidthFont): measuring means shaping the text,
  // and fitting a long caption measures several of its beginnings, which repeat from cell to
  // cell.
  std::unordered_map<std::u16string, int> FCaptionWidths;
  QString FCaptionWidthFont;
  TCellCacheKey FCellCacheKey;
  size_t FCellCacheBytes = 0;
  uint64_t FCellGeneration = 1;
  uint64_t FCellUseClock = 0;

  QVBoxLayout* FOuterLayout = nullptr;
  TInstanceBar* FInstanceBar = nullptr;
  QWidget* FPresentation = nullptr;
  QWidget* FScrollPanel = nullptr;
  QScrollBar* FGridScrollBar = nullptr;
  QMenu* FPopupMenu = nullptr;
  QAction* FEditItem = nullptr;
  QAction* FCutItem = nullptr;
  QAction* FCopyItem = nullptr;
  QAction* FPasteItem = nullptr;
  QAction* FDeleteItem = nullptr;
  QAction* FAddItem = nullptr;
  QAction* FSelectAllItem = nullptr;
  QAction* FClearSelectionItem = nullptr;
  QAction* FPropertiesItem = nullptr;
};

}  // namespace cvl
