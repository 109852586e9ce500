#pragma once
// TGlyphEditForm: the simple-glyph editor window. It shows one simple glyph of an open font
// filled, with its points or a frame around the selected contours, rulers, a grid, bearing
// lines and the shared guidelines, and turns mouse and keys into the outline operations of
// the model (geometry/glyphoperations.h), each one undo step in the window's own engine.
//
// Drawing: the rulers, the grid and the filled glyph are drawn into a cached picture at the
// device pixel ratio whenever the outline, the zoom or the scroll position change. Markers,
// frames, handles, rubber bands, guidelines and drag previews are drawn above that picture
// in every paint, so moving a marker or a frame repaints only the pixels it touched and never
// redraws the glyph.
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "geometry/glyphoperations.h"
#include "geometry/pixelcoordglyphedit.h"
#include "tracing/bitmaptocontours.h"

class QMenu;
class QAction;
class QMdiArea;
class QScrollBar;

namespace cvl {

class TFTfont;
class TMDIChild;
class TkelUndoRedoRepeat;
class TTransformToolWindow;
class TNewContourToolWindow;
class TGlyphCanvas;
class TInstanceBar;
class TInstanceLocation;

// ---------------------------------------------------------------------------------------------
// The guidelines every editor window shows and edits: horizontal ones (a font y each) and
// vertical ones (a font x each), in creation order, at most 100 of each kind.
struct TGuidelines {
  static constexpr int MaxCount = 100;
  std::vector<int32_t> Horizontal;
  std::vector<int32_t> Vertical;
};
TGuidelines& Guidelines();

// ---------------------------------------------------------------------------------------------
// The main window's side of an editor: where its zoom, status texts and tool windows go. The
// defaults let an editor work alone (in tests, for instance): grid -50, bearings shown.
class TGlyphEditorHost {
public:
  virtual ~TGlyphEditorHost() = default;
  // Refreshes every command state (menus, toolbars, Undo captions).
  virtual void UpdateMenuItems() {}
  // The zoom field shows zoom / 10 with two decimals.
  virtual void ShowZoom(double zoom) { (void)zoom; }
  // Status bar: panel 0 the mouse position, panel 1 the editor's StatusText.
  virtual void ShowStatus(int panel, const QString& text) { (void)panel, (void)text; }
  // The grid distance kept by the main window (negative: hidden).
  virtual int32_t EditorGridDistance() const { return FGridDistance; }
  // The bearings button is down.
  virtual bool BearingsShown() const { return FShowBearings; }
  // The tool windows, or nullptr when the host has none.
  virtual TTransformToolWindow* TransformToolWindow() const { return nullptr; }
  virtual TNewContourToolWindow* NewContourToolWindow() const { return nullptr; }
  virtual void ShowNewContourWindow(bool visible) { (void)visible; }
  // The zoom tool ended: the zoom-in button pops up.
  virtual void ZoomToolEnded() {}
  // An editor closed and left its glyph empty: the windows showing the font refresh.
  virtual void GlyphMadeEmpty() {}

  int32_t FGridDistance = -50;
  bool FShowBearings = true;
};
TGlyphEditorHost& DefaultGlyphEditorHost();

class TGlyphEditForm;

// The clipboard holds a contour block ("CVL Glyph Contours").
bool ClipboardHasGlyphContours();
// The clipboard holds something an editor's Paste takes: a contour block or a picture.
bool ClipboardHasEditorPaste();

// The drag data of a sample from the samples window: its ContourBlock bytes.
inline constexpr const char* SampleDragMimeType = "application/x-corvalin-sample-contours";

// Opens a glyph of a font window in a new editor inside the area (the font window has checked
// that no editor shows the glyph and that fewer than five are open). An empty glyph asks first
// whether it becomes a simple or a composite glyph; a simple glyph opens, at the zoom the
// settings ask for; a composite glyph opens in the modal composite-glyph editor
// (EditCompositeGlyph). nullptr when no editor window stays open (cancelled, a composite glyph).
TGlyphEditForm* OpenGlyphEditorWindow(QMdiArea* area, TMDIChild& fontWindow, int glyphIndex, TGlyphEditorHost* host);

// ---------------------------------------------------------------------------------------------
class TGlyphEditForm : public QWidget {
  Q_OBJECT
public:
  // The states of the mouse interaction.
  enum TToolState : uint8_t {
    tsIdle = 0,
    tsZoomTool,
    tsZoomDrag,
    tsSelectPress,
    tsSelectDrag,
    tsContourPress,
    tsContourDrag,
    tsHandlePress,
    tsHandleDrag,
    tsPointPress,
    tsPointDrag,
    tsDrawContour,
  };

  static constexpr int RulerSize = 18;
  static constexpr double MinZoom = 1;
  static constexpr double MaxZoom = 128000;
  // A drag starts beyond this many pixels from where the button went down; guidelines and
  // metric lines beyond GuideThreshold.
  static constexpr int DragThreshold = 4;
  static constexpr int GuideThreshold = 3;

  explicit TGlyphEditForm(QWidget* parent = nullptr, TGlyphEditorHost* host = nullptr);
  ~TGlyphEditForm() override;

  // ---- opening
  // Sets the font (borrowed), the glyph index, the font window to tell when the window goes,
  // and the caption. The glyph must be simple.
  void SetGlyph(TFTfont* font, int glyphIndex, TMDIChild* fontWindow, const QString& caption);
  // After the window is shown: Fit when "Want Zoom Centered" is on, else the default zoom
  // centred on the glyph.
  void ApplyOpeningZoom();
  TFTfont* Font() const { return FFont; }
  int GlyphIndex() const { return FGlyphIndex; }
  void SetHost(TGlyphEditorHost* host);
  TGlyphEditorHost& Host() const;

  // ---- state
  double Zoom() const { return FView.Zoom; }
  bool ContourMode() const { return FContourMode; }
  bool ShowAllPoints() const { return FShowAllPoints; }
  TToolState ToolState() const { return FToolState; }
  int HandleMode() const { return FHandleMode; }
  const TSelectionList& SelectedContours() const { return FModel->SelectedContours; }
  const TSelectionList& SelectedPoints() const { return FModel->SelectedPoints; }
  const TSelectionFrame& SelectionFrame() const { return FFrame; }
  const TEditorView& View() const { return FView; }
  QString StatusText() const { return FStatusText; }
  int32_t RepaintLock() const { return FRepaintLock; }
  TkelUndoRedoRepeat& UndoEngine() const { return FModel->Engine(); }
  const TTrueTypeContour& NewContour() const { return FModel->NewContour; }
  // The outline model (null before SetGlyph).
  TGlyphEditModel* Model() const { return FModel.get(); }
  const TPixelCoordinatesGlyphSimple* PixelOutline() const { return FOutline.get(); }
  // A variable font shown at an instance other than its default: the instance's outline as
  // last drawn behind the editable one (in the picture's device pixels); null at the default.
  const TPixelCoordinatesGlyphSimple* GhostOutline() const { return FGhost.get(); }
  // The instance's origin and advance in font units, as the bearing lines show them beside the
  // default's (the advance from HVAR, else from the phantom points' deltas; the origin where
  // the left phantom point moves); nullopt at the default.
  std::optional<double> InstanceOriginLineX() const { return FInstanceOriginX; }
  std::optional<double> InstanceAdvanceLineX() const { return FInstanceAdvanceX; }
  // The instance the font's windows show (null for a font that does not vary) and the bar
  // that moves it.
  TInstanceLocation* InstanceLocation() const;
  TInstanceBar* InstanceBar() const { return FInstanceBar; }
  // How many times the glyph picture was rebuilt (the cost that overlays avoid).
  int PictureBuilds() const { return FPictureBuilds; }
  QWidget* Canvas() const;  // the widget with the rulers and the drawing area
  QPoint AreaOrigin() const { return {RulerSize, RulerSize}; }  // drawing area in canvas pixels
  QScrollBar* HorizontalScrollBar() const { return FHScroll; }
  QScrollBar* VerticalScrollBar() const { return FVScroll; }
  QMenu* PointMenu() const { return FPointMenu; }
  QMenu* ContourMenu() const { return FContourMenu; }

  // ---- mapping (drawing-area pixels, font units)
  QPointF FontToScreen(double x, double y) const;
  QPointF ScreenToFont(double sx, double sy) const;

  // ---- operations the main window calls
  void SetContourMode(bool on);
  void SetShowAllPoints(bool on);
  void SetZoom(double z);
  void ZoomIn();
  void ZoomOut();
  void StartZoomTool();   // the zoom-in button pressed down
  void Fit();
  // Scrolls so the glyph's centre is in the middle at zoom z (no fitting).
  void CenterGlyph(double z);
  // The zoom field: text in percent; false (and nothing changes) when it is not a number.
  bool ZoomFieldEntered(const QString& text);
  void Repaint();
  void LockRepaint();
  void UnlockRepaint();  // repaints once when the lock falls back to 0
  void SelectAll();
  void ClearSelection();
  void CancelTool();
  // The main window activated this window: the tool ends, the zoom field and the point
  // buttons show this window's state.
  void FormActivate();

  // Edit commands.
  void Undo();
  void Redo();
  void Repeat();
  void UndoSteps(int n);
  void RedoSteps(int n);
  void Cut();
  void Copy();
  void Paste();
  bool CanCutCopy() const { return FModel && FContourMode && !FModel->SelectedContours.Empty(); }
  // "Import Image...": the import dialog, then the tracing into one "Add converted bitmap"
  // step.
  void ImportImage();
  // Traces a picture with the fixed parameters of a pasted bitmap.
  void PasteImage(const QImage& image);
  // Traces a picture (progress dialog, Cancel) and adds the contours as one "Add converted
  // bitmap" step, selected with scale handles. False when cancelled or nothing was traced.
  bool TraceIntoGlyph(const QImage& image, const TTraceParameters& params);
  // A sample dropped from the samples window: its ContourBlock in one "Drag Sample" step.
  bool DropSample(const QByteArray& block);
  // Contours and Points menus.
  void DeleteSelection();  // contours in contour mode, points in point mode
  void DeleteContours();
  void ChangeDirection();
  void AddPoints();
  void DeletePoints();
  void SetOnCurve(bool on);
  // The new-contour tool.
  void StartNewContour();
  void NewContourApply();
  void NewContourBack();
  void NewContourCancel();
  // The transformation window's Apply buttons.
  void ApplyPosition();
  void ApplyRotation();
  void ApplyScale();
  void ApplyMirror();
  void ApplySize();
  void ApplySkew();
  // Tells the transformation window the selection's state.
  void UpdateTransformWindow();

  // ---- hit tests (drawing-area pixels)
  int PointAt(QPoint p) const;            // point number, 0 none
  int ContourAt(QPoint p) const;          // contour number, 0 none
  int HandleAt(QPoint p) const;           // 1..8, 0 none
  int HorizontalGuidelineAt(QPoint p) const;  // index + 1, 0 none
  int VerticalGuidelineAt(QPoint p) const;    // index + 1, 0 none
  int MetricLineAt(QPoint p) const;       // 1 origin, 2 advance, 0 none
  // The metric line a button press there grabs: MetricLineAt unless a point or a handle lies
  // within reach.
  int MetricLineGrabAt(QPoint p) const;

signals:
  // The window is being destroyed (after the close rules ran).
  void EditorClosed(cvl::TGlyphEditForm* editor);

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  friend class TGlyphCanvas;
  // Runs a command; an unexpected error ends it with an error box, not the program.
  void Guarded(const std::function<void()>& f);
  TGlyphSimpleData* Glyph() const;
  bool GlyphValid() const;
  // Layout and scroll.
  void UpdateViewSize();
  void SetScrollRanges();
  void ScrollTo(int h, int v);
  void ScrollChanged();
  // Pictures.
  // Rebuilds the pixel outline and the pictures; points: the outline to show instead of the
  // glyph's own (the live preview of a drag).
  void BuildPicture(const std::vector<TGlyphPoint>* points = nullptr);
  void DrawRulers(double dpr);
  void DrawGrid(QImage& image, double dpr) const;
  // The ghost of the glyph at the font windows' instance, from the points shown (preview:
  // a drag's moved points, whose variations are those of the last build).
  std::unique_ptr<TPixelCoordinatesGlyphSimple> BuildGhost(const std::vector<TGlyphPoint>& shown,
                                                           const std::vector<uint16_t>& endPoints, bool preview,
                                                           double dpr, int iw, int ih);
  void PaintGhost(QImage& image, const TPixelCoordinatesGlyphSimple& ghost, bool fill) const;
  void PaintCanvas(QPaintEvent* event);
  void PaintOverlay(class QPainter& p, const QRect& dirty) const;
  // dirty: the drawing-area pixels being painted.
  void PaintMarkers(QPainter& p, QPoint shift, bool onlySelected, const QRect& dirty) const;
  void PaintFrame(QPainter& p, const TSelectionFrame& frame) const;
  void PaintHandles(QPainter& p, const TSelectionFrame& frame) const;
  void PaintDragPreview(QPainter& p, const QRect& dirty) const;
  void PaintNewContour(QPainter& p) const;
  void UpdateArea(const QRect& areaRect);  // schedules a paint of drawing-area pixels
  void UpdateAll();
  // Mouse, in drawing-area pixels; canvas coordinates come in and are shifted.
  void CanvasMousePress(QMouseEvent* e);
  void CanvasMouseMove(QMouseEvent* e);
  void CanvasMouseRelease(QMouseEvent* e);
  void CanvasDoubleClick(QMouseEvent* e);
  void CanvasLeave();
  void ButtonDown(QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers mods);
  void DragMove(QPoint p);
  void ButtonUp(QPoint p);
  void HoverCursor(QPoint p);
  void ShowContextMenu(QPoint global);
  void FinishSelectDrag();
  void ZoomByClick(QPoint down, QPoint up);
  void ZoomToRect(QRect r);
  void ReleaseGuide(QPoint p);
  void ReleaseMetricLine(QPoint p);
  // The guidelines' pixel positions, in creation order: the vertical ones' x, or the
  // horizontal ones' y.
  std::vector<int32_t> GuidelinePixels(bool vertical) const;
  // Snapping of drags to the guidelines: the adjusted mouse position.
  QPoint SnapContourDrag(QPoint p) const;
  QPoint SnapPointDrag(QPoint p) const;
  QPoint SnapHandleDrag(QPoint p) const;
  // Drag results.
  uint16_t DragAnchor() const;  // the point a point drag places on whole font units
  void FinishContourDrag();
  void FinishPointDrag();
  void FinishHandleDrag();
  // The live preview of "Redraw while moving": the move applied, the picture rebuilt, the
  // move taken back.
  void LiveDragRepaint();
  // Handle drag preview: status text and the transformed frame's corners (pixels).
  std::vector<QPointF> HandlePreview(QString* status) const;
  double RotationAngle() const;  // radians, the angle the drag applies
  // Translation of a contour drag in font units (dx right, dy down).
  QPointF ContourDragDelta() const;
  // After an operation: selection texts, menus, transformation window, repaint.
  void AfterOperation();
  void SelectionChanged();
  void UpdateStatusText();
  // Keeps what an edit did to the font's variations for the status bar (and warns of a gvar
  // that could not be read).
  void VariationsNote(TVariationsNote note, const std::string& detail);
  void ShowMousePosition(QPoint p);
  void SetToolState(TToolState s);
  void CreateMenus();
  void UpdateMenus();
  bool FrameVisible() const;
  TSelectionFrame FrameInFont(double* l, double* b, double* r, double* t) const;

  TGlyphEditorHost* FHost = nullptr;
  TFTfont* FFont = nullptr;
  int FGlyphIndex = -1;
  QPointer<TMDIChild> FFontWindow;
  // Runs n undo or redo steps of the editor's engine under one repaint lock.
  void RunSteps(int n, bool (TGlyphEditModel::*step)());
  std::unique_ptr<TGlyphEditModel> FModel;

  TEditorView FView;
  bool FContourMode = true;
  bool FShowAllPoints = true;
  TToolState FToolState = tsIdle;
  int FHandleMode = 0;
  int FActiveHandle = 0;
  QPoint FDownPoint;
  QPoint FDragPoint;
  bool FButtonDown = false;
  bool FClickOnSelected = false;
  uint16_t FGrabbedPoint = 0;  // the point a press in point mode fell on (0 none)
  bool FShiftDown = false;
  bool FLiveDrag = false;  // the view shows the moved outline (markers and frame hidden)
  double FRotationStart = 0;
  double FRotationAngle = 0;
  int FGrabbedHorizontal = 0;  // index + 1
  int FGrabbedVertical = 0;    // index + 1
  int FGrabbedMetric = 0;      // 1 origin, 2 advance
  bool FGuideMoving = false;
  int FNewGuide = 0;           // 1 dragging a new horizontal guideline from the top ruler, 2 vertical
  QPoint FGuidePoint;          // where the grabbed or new guideline is now (pixels)

  TSelectionFrame FFrame;
  std::unique_ptr<TPixelCoordinatesGlyphSimple> FOutline;
  std::unique_ptr<TPixelCoordinatesGlyphSimple> FGhost;
  struct TGhostDelta {
    double X = 0, Y = 0;
  };
  std::vector<TGhostDelta> FGhostDeltas;  // instance minus default, per point, of the last build
  std::optional<double> FInstanceOriginX, FInstanceAdvanceX;  // of the last build
  bool FVariationsMayHaveChanged = true;  // an edit since the ghost was last built
  TInstanceBar* FInstanceBar = nullptr;
  QPoint FNewContourMouse;
  bool FNewContourMouseValid = false;
  QString FStatusText;
  // The note of the last edit about the font's variations, shown by the next status update.
  QString FVariationsNotice;
  int32_t FRepaintLock = 0;
  bool FRepaintPending = false;
  bool FSelectionOnly = false;  // the model reports a change of the selection alone
  bool FScrollGuard = false;  // a zoom change is moving the scroll bars
  bool FZoomOpened = false;

  // Pictures: the drawing area and the rulers as last built, at the device pixel ratio.
  QImage FPicture;
  QImage FTopRuler;
  QImage FLeftRuler;
  // What the rulers were drawn for.
  struct TRulerKey {
    double Zoom = 0;
    int32_t Width = -1, Height = -1, HPos = 0, VPos = 0;
    double Ratio = 0;
    QRgb Face = 0, Ink = 0;
    bool operator==(const TRulerKey&) const = default;
  };
  TRulerKey FRulerKey;
  int FPictureBuilds = 0;
  QPoint FMouse{-1, -1};  // last mouse position over the drawing area, for the ruler markers
  bool FMouseInside = false;

  TGlyphCanvas* FCanvas = nullptr;
  QScrollBar* FHScroll = nullptr;
  QScrollBar* FVScroll = nullptr;
  QMenu* FPointMenu = nullptr;
  QMenu* FContourMenu = nullptr;
  QAction* FPointAdd = nullptr;
  QAction* FPointDelete = nullptr;
  QAction* FPointOnCurve = nullptr;
  QAction* FPointOffCurve = nullptr;
  QAction* FPointJoin = nullptr;
  QAction* FPointSplit = nullptr;
  QAction* FContourNew = nullptr;
  QAction* FContourDelete = nullptr;
  QAction* FContourDirection = nullptr;
  std::vector<QAction*> FUndoItems;    // Undo, Redo, Repeat of both menus
  std::vector<QAction*> FImportItems;  // "&Import Image..." of both menus
};

}  // namespace cvl
