#pragma once
// The contour and point operations of the simple-glyph editor, without any window.
//
// TGlyphEditModel is what an editor window (and cvltool) holds for one glyph: the font and
// glyph number, the selections, the contour being drawn, its own undo engine, and every
// operation on the outline. Each operation works on the glyph's record in the font, is one
// named undo step (which marks the font modified), and asks the window to repaint through
// OnChanged. The window only turns mouse and keys into calls of these operations; it does
// no geometry of its own.
//
// Conventions:
//  - contours and points are numbered from 1;
//  - font units, y upward, unless pixels are said; a translation record's dy counts
//    downward (the operation adds dx to x and subtracts dy from y), as a mouse drag does;
//  - the transformations (move contours, move points, stretch, rotate, skew and the page
//    operations built on them) can be repeated: Repeat applies the last one again with the
//    same parameters to the same contour or point numbers, whatever the selection is then;
//  - the glyph's origin stays put: when an edit changes the outline's xMin, the left side
//    bearing changes by the same amount (a glyph whose lsb equalled xMin keeps lsb = xMin);
//  - a glyph's hinting instructions are dropped by the first edit of the outline, inside
//    that edit's step, so undoing it brings them back; opening and closing a glyph without
//    editing changes nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "font/tables/bytes.h"
#include "font/tables/glyf.h"
#include "geometry/contourblock.h"
#include "geometry/pixelcoordglyphedit.h"
#include "undo/kelundoredorepeat.h"
#include "variations/gvaredit.h"

namespace cvl {

class TFTfont;
class TPrompter;

// Step names, as the Edit menu shows them after "Undo", "Redo" and "Repeat".
namespace steps {
inline constexpr const char* MoveContours = "Move contours";
inline constexpr const char* MovePoints = "Move points";
inline constexpr const char* ChangePoints = "Change points";
inline constexpr const char* StretchContours = "Stretch contours";
inline constexpr const char* RotateContours = "Rotate contours";
inline constexpr const char* SkewContours = "Skew contours";
inline constexpr const char* MirrorContours = "Mirror contours";
inline constexpr const char* ResizeContours = "Resize contours";
inline constexpr const char* DeleteContours = "Delete contours";
inline constexpr const char* ChangeDirection = "Change direction";
inline constexpr const char* OnCurve = "On curve";
inline constexpr const char* OffCurve = "Off curve";
inline constexpr const char* AddPoints = "Add points";
inline constexpr const char* DeletePoints = "Delete points";
inline constexpr const char* NewContour = "New contour";
inline constexpr const char* CutContours = "Cut contours";
inline constexpr const char* PasteContours = "Paste contours";
inline constexpr const char* MoveOrigin = "Move origin";
inline constexpr const char* MoveAdvance = "Change advance width";
inline constexpr const char* AddConvertedBitmap = "Add converted bitmap";
inline constexpr const char* DragSample = "Drag Sample";
}  // namespace steps

// A box in font units (y upward). Empty when there is nothing in it.
struct TFontFrame {
  double Left = 0.0;
  double Bottom = 0.0;
  double Right = 0.0;
  double Top = 0.0;
  bool IsEmpty = true;
  double Width() const { return Right - Left; }
  double Height() const { return Top - Bottom; }
  double CenterX() const { return (Left + Right) / 2.0; }
  double CenterY() const { return (Bottom + Top) / 2.0; }
};

// What an edit did to the glyph's variations (gvar), for the window to tell the user.
enum class TVariationsNote {
  NewContoursDoNotVary,  // contours were added without deltas: every instance keeps them as drawn
  NotFollowed,           // the font's gvar could not be read: it was left as it was
};

// Tri-state of the "On curve" box of the Position page.
enum class TCheckState { Unchecked, Checked, Grayed };

// ---- Pure geometry of the handle drags (used for the preview and for the operation) ----

// Scale handles 1..8 (clockwise from the top-left) dragged by (dX, dY) pixels on a frame.
// Factors per edge are 1 -/+ d/size, kept at least 0.01 in magnitude; corner handles
// scale proportionally (the larger magnitude takes the smaller one, keeping its sign).
// The anchor is the opposite corner or edge, in pixels (reals).
struct THandleScale {
  double SX = 1.0;
  double SY = 1.0;
  double AnchorX = 0.0;  // pixels
  double AnchorY = 0.0;
};
THandleScale ScaleForHandle(const TSelectionFrame& frame, int handle, double dX, double dY);

// The screen angle of pixel p about centre c: grows counterclockwise on screen.
double ScreenAngle(double cx, double cy, double px, double py);
// The rotation angle (radians) a corner-handle drag from down to drag gives, in the
// convention of RotateContours and of the Rotation page: positive turns clockwise on screen.
double RotationForDrag(double cx, double cy, TDevicePoint down, TDevicePoint drag);
// The same angle in degrees, normalised into (-180, 180], for the status text while
// dragging; the same sign as the Rotation page takes.
double RotationDegreesForStatus(double angle);

// Skew handles 2, 4, 6, 8 dragged by (dX, dY) pixels: the factors and the anchor (pixels).
struct THandleSkew {
  double H = 0.0;
  double V = 0.0;
  double AnchorX = 0.0;  // pixels
  double AnchorY = 0.0;
  double Shift = 0.0;    // the dragged edge's shift in pixels, for the status text
};
THandleSkew SkewForHandle(const TSelectionFrame& frame, int handle, double dX, double dY);

// Point transformations (font units), exactly as the operations apply them.
void ScalePoint(TGlyphPoint& p, double sx, double sy, double ax, double ay);
void RotatePoint(TGlyphPoint& p, double angle, double cx, double cy);
void SkewPoint(TGlyphPoint& p, double h, double v, double ax, double ay);

// The glyph number (from 1) named by text: a glyph index as the file counts them (from 0),
// or a PostScript glyph name of the post table. 0 when there is no such glyph.
int GlyphNumberOf(const TFTfont& font, const std::string& text);

// What a paste did.
struct TPasteResult {
  TContourBlockError Error = TContourBlockError::None;
  std::vector<uint16_t> Added;  // the new contours' numbers
  double Factor = 1.0;          // the unitsPerEm ratio applied
};

class TGlyphEditModel {
public:
  // The glyph must be simple (a new glyph is made simple by the caller first);
  // ERangeError otherwise. The engine is created with AllowGroupUndo off and the limits
  // given (steps; bytes).
  TGlyphEditModel(TFTfont& font, int glyphNumber, TPrompter* prompter = nullptr, int32_t maxCount = 0,
                  int64_t maxSize = 0);
  ~TGlyphEditModel();
  TGlyphEditModel(const TGlyphEditModel&) = delete;
  TGlyphEditModel& operator=(const TGlyphEditModel&) = delete;

  TFTfont& Font() const { return FFont; }
  int GlyphNumber() const { return FGlyph; }
  TkelUndoRedoRepeat& Engine() { return *FEngine; }

  // ---- Selection and mode (the window changes them directly) ----
  TSelectionList SelectedContours;
  TSelectionList SelectedPoints;
  // Switches mode; a change clears both selections.
  void SetContourMode(bool on);
  bool ContourMode() const { return FContourMode; }
  void SelectAll();
  void ClearSelection();

  // ---- Hooks for the window ----
  // Called after an operation changed the outline or the selection (once, when repaints
  // were locked meanwhile). The window repaints and refreshes its menus.
  std::function<void()> OnChanged;
  // Called when a step changes the font (an edit of the glyph or its metrics, and every
  // undo, redo or repeat that ran). The model never marks the font modified itself: the
  // owner passes the change on to whoever keeps the font's modified state.
  std::function<void()> OnFontEdited;
  // Called after an edit whose effect on a variable font's glyph variations the user should
  // know of; detail is the reason for NotFollowed. NotFollowed is reported once per model.
  std::function<void(TVariationsNote note, const std::string& detail)> OnVariationsNote;
  // Repaint suspension: operations that make several changes lock, and report once when
  // the count falls back to 0.
  void LockRepaint() { ++FRepaintLock; }
  void UnlockRepaint();
  int RepaintLock() const { return FRepaintLock; }

  // ---- The glyph ----
  const TGlyphSimpleData& Glyph() const;
  int ContourCount() const;
  int PointCount() const;
  // First and last point numbers of contour c.
  std::pair<uint16_t, uint16_t> ContourPoints(uint16_t c) const;
  // The contour holding point p.
  uint16_t ContourOfPoint(uint16_t p) const;
  // The glyph's box from its points (nearest integers of all points, on- and off-curve),
  // the box a save writes; zeros without points.
  TGlyphIntBox OutlineBox() const;
  // The box of the selected contours' points (exact, font units): the frame the
  // transformation pages use, whatever the zoom.
  TFontFrame ContourFrame() const;
  TFontFrame ContourFrame(const std::vector<uint16_t>& contours) const;
  // The common nearest x / y of the selected points (nullopt when they differ or none is
  // selected) and their common on-curve state (Grayed when mixed or none).
  std::optional<int32_t> CommonPointX() const;
  std::optional<int32_t> CommonPointY() const;
  TCheckState CommonOnCurve() const;

  // Horizontal metrics of the glyph (hmtx); 0 when the font has none.
  int32_t AdvanceWidth() const;
  int32_t LeftSideBearing() const;
  // Font x of the origin line (xMin - lsb) and of the advance line (origin + advance).
  int32_t OriginLineX() const;
  int32_t AdvanceLineX() const;

  // ---- Transformations of the selected contours (repeatable) ----

  // "Move contours": translate the selected contours by dx, dy (dy downward).
  void MoveContours(double dx, double dy);
  // "Move contours" by a drag of (dX, dY) pixels: the top-left corner of the selected
  // contours' box (font units) lands on a whole font unit, so contours on whole units stay
  // on whole units at every zoom and device pixel ratio.
  void DragContours(const TEditorView& view, int32_t dX, int32_t dY);
  // The (dx, dy) DragContours would use (for the live preview).
  std::pair<double, double> DragTranslation(const TEditorView& view, int32_t dX, int32_t dY) const;
  // "Move contours" from the Position page: the frame's bottom-left corner goes to (x, y).
  void PositionContours(double x, double y);

  // "Stretch contours": scale about an anchor in font units (handle: informational).
  void StretchContours(double sx, double sy, double ax, double ay, int handle = 0);
  // "Stretch contours" by dragging scale handle 1..8 by (dX, dY) pixels.
  void StretchByHandle(const TEditorView& view, const TSelectionFrame& frame, int handle, double dX, double dY);
  // "Stretch contours" from the Scale page: percentages (0.01..1000) about the frame centre.
  void ScaleContoursPercent(double h, double v);

  // "Rotate contours": angle in radians (positive clockwise on screen) about (cx, cy).
  void RotateContours(double angle, double cx, double cy);
  // By dragging a corner handle in rotate mode from down to drag (pixels).
  void RotateByHandle(const TEditorView& view, const TSelectionFrame& frame, TDevicePoint down, TDevicePoint drag);
  // From the Rotation page: degrees (-360..360) about the frame centre.
  void RotateContoursDegrees(double degrees);

  // "Skew contours": x += h(y - ay) when h != 0, else y += v(x - ax).
  void SkewContours(double h, double v, double ax, double ay);
  void SkewByHandle(const TEditorView& view, const TSelectionFrame& frame, int handle, double dX, double dY);
  // From the Skew page: nothing when both are 0; otherwise one step with the horizontal
  // skew, then the vertical one, about the frame centre (or about the point given).
  void SkewContoursPage(double h, double v, std::optional<std::pair<double, double>> about = std::nullopt);

  // "Mirror contours": a scale by -1 about the frame centre on the checked axes (a step is
  // recorded even with neither checked).
  void MirrorContours(bool horizontal, bool vertical, std::optional<std::pair<double, double>> about = std::nullopt);
  // "Resize contours": scale so that the frame becomes width x height font units (1..32767);
  // an axis of size 0 keeps factor 1.
  void ResizeContours(int32_t width, int32_t height);

  // ---- Points ----

  // "Move points": translate the selected points by dx, dy (dy downward), repeatable.
  void MovePoints(double dx, double dy);
  // "Move points" by a drag of (dX, dY) pixels: the grabbed point (the one the drag started
  // on, a point number) lands on a whole font unit; without one the translation is rounded
  // to whole units.
  void DragPoints(const TEditorView& view, int32_t dX, int32_t dY, uint16_t grabbed = 0);
  // The (dx, dy) DragPoints would use (for the live preview).
  std::pair<double, double> PointDragTranslation(const TEditorView& view, int32_t dX, int32_t dY,
                                                 uint16_t grabbed = 0) const;
  // "Change points" (Position page in point mode): each selected point to x and/or y when
  // given; on-curve flags set, cleared or kept by the box state.
  void ChangePoints(std::optional<double> x, std::optional<double> y, TCheckState onCurve);
  // "On curve" / "Off curve": sets the flag of every selected point; they stay selected.
  void SetOnCurve(bool onCurve);
  // "Add points": after each selected point, the midpoint to the next point of its contour
  // (with the point's flag); the new points become the selection.
  void AddPoints();
  // "Delete points": the selected points except first and last points of contours.
  void DeletePoints();

  // ---- Contours ----

  // "Change direction": reverses the point order of each selected contour.
  void ChangeDirection();
  // "Delete contours".
  void DeleteContours();
  // The ContourBlock of the selected contours (Copy; no step). Empty without a selection.
  TBytes CopyContours() const;
  // "Cut contours": the block, then the selected contours deleted in one step.
  TBytes CutContours();
  // "Paste contours": checks the block, appends its contours scaled by this font's
  // unitsPerEm / the block's, selects them. A bad block inserts nothing, records no step,
  // empties the contour selection and reports why.
  TPasteResult PasteContours(TByteSpan block);
  // The same under another step name ("Drag Sample" for a sample dropped from the samples
  // window).
  TPasteResult PasteContours(TByteSpan block, const char* stepName);
  // One step appending contours (font units), such as traced ones ("Add converted bitmap"):
  // each contour of more than 2 points goes through NewContour and is appended; the new
  // contours become the selection. Returns their numbers; no step when none qualifies.
  std::vector<uint16_t> AppendContours(const std::vector<std::vector<TTrueTypePoint>>& contours, const char* stepName);

  // ---- The new-contour tool ----
  TTrueTypeContour NewContour;
  void StartNewContour();                               // empties NewContour and the selection
  void AddNewContourPoint(double x, double y, bool onCurve);  // font units, unrounded
  void BackNewContour();                                // removes the last point
  void CancelNewContour();                              // discards the points
  // "New contour" when there are more than 2 points (the new contour becomes the selection);
  // true when a contour was added. The tool ends either way.
  bool ApplyNewContour();
  bool DrawingContour() const { return FDrawing; }
  // The rubber-band path of the tool from the first point through all points to the mouse,
  // flattened (pixels).
  std::vector<TDevicePoint> NewContourPreview(const TEditorView& view, TDevicePoint mouse) const;

  // ---- Metric lines ----

  // "Move origin": the origin line released at font x = b. The outline moves by -b so that
  // the origin is again at x = 0, lsb becomes the new xMin, and the advance line stays where
  // it was against the outline.
  void MoveOrigin(int32_t b);
  // "Move origin" from an entered left side bearing: the outline moves so that its xMin
  // becomes lsb, with the origin at 0 and the right side bearing kept.
  void SetLeftSideBearing(int32_t lsb);
  // "Change advance width": the advance line released at font x = b (relative to the
  // origin line); a negative width becomes 0.
  void MoveAdvance(int32_t b);

  // ---- Undo ----
  // The engine's Undo, Redo and Repeat with repaints suspended, then one OnChanged.
  bool Undo();
  bool Redo();
  bool Repeat();

  // Closing: a glyph left with no contours becomes an empty glyph; true when it did.
  bool CloseGlyph();

  // Live previews: the glyph's points as a drag would leave them (nothing is changed).
  std::vector<TGlyphPoint> PreviewMovedContours(double dx, double dy) const;
  std::vector<TGlyphPoint> PreviewMovedPoints(double dx, double dy) const;

private:
  // Runs one undo, redo or repeat of the engine under the repaint lock; OnFontEdited
  // follows when a step ran.
  bool RunEngine(bool (TkelUndoRedoRepeat::*command)());
  class TStep;
  TGlyphSimpleData& Data();
  void Changed();
  void FontEdited();
  // Runs an outline change: drops instructions first (recording them), then edits,
  // then updates the box and moves lsb with xMin.
  void EditOutline(const std::function<void(std::vector<TGlyphPoint>&, std::vector<uint16_t>&)>& change,
                   bool structural);
  void DropInstructions();
  void RestoreInstructions(TByteSpan bytes);
  void RecordMetrics();
  void SetMetrics(int32_t advance, int32_t lsb);
  std::vector<uint16_t> ContourPointNumbers(const std::vector<uint16_t>& contours) const;

  // The repeatable transformation routines: record repeat and inverse, select, change.
  // The undo records also carry the exact coordinates before the change (exact), so that
  // Undo and Redo give back the very doubles; Repeat recomputes from the parameters.
  void DoTranslateContours(double dx, double dy, std::vector<uint16_t> contours, bool repeatable = true,
                           TByteSpan exact = {});
  void DoTranslatePoints(double dx, double dy, std::vector<uint16_t> points, TByteSpan exact = {});
  void DoScale(double sx, double sy, double ax, double ay, int handle, std::vector<uint16_t> contours,
               TByteSpan exact = {});
  void DoRotate(double angle, double cx, double cy, std::vector<uint16_t> contours, TByteSpan exact = {});
  void DoSkew(double h, double v, double ax, double ay, std::vector<uint16_t> contours, TByteSpan exact = {});
  TBytes Snapshot(const std::vector<uint16_t>& points) const;
  void ApplyExactly(const std::vector<uint16_t>& points, TByteSpan exact,
                    const std::function<void(TGlyphPoint&)>& transform);
  // The paired operations of the other steps.
  void DoSetFlags(const std::vector<uint16_t>& points, const std::vector<uint8_t>& flags);
  void DoInsertPoints(const std::vector<uint16_t>& positions, const std::vector<TGlyphPoint>& records);
  void DoDeletePoints(std::vector<uint16_t> points);
  void DoReverse(const std::vector<uint16_t>& contours);
  void DoDeleteContours(std::vector<uint16_t> contours);
  void DoInsertContours(const TContourBlock& block, const std::vector<uint16_t>& numbers);
  std::vector<uint16_t> DoAppendContours(const TContourBlock& block, double factor);
  void DoSetMetrics(int32_t advance, int32_t lsb);
  // Glyph variations following the structural edits: the outline before an edit (nothing
  // when the font has no gvar, or while an undo or redo runs: those put the variations back
  // from the step's own record), and the update after it, which files the glyph's old
  // variation data in the step.
  std::optional<TVarOutline> VariationsBefore() const;
  void FollowVariations(const std::optional<TVarOutline>& before, const std::vector<TPointOrigin>& origins);
  void RecordVariations(const TGvarGlyphRecord& record);
  void RestoreVariations(TByteSpan data, TByteSpan where);
  void NoteVariations(TVariationsNote note, const std::string& detail);

  TFTfont& FFont;
  int FGlyph;
  TPrompter* FPrompter;
  std::unique_ptr<TkelUndoRedoRepeat> FEngine;
  bool FContourMode = true;
  bool FDrawing = false;
  int FRepaintLock = 0;
  bool FChangedWhileLocked = false;
  bool FVariationsErrorTold = false;
};

}  // namespace cvl
