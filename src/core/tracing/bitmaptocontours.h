#pragma once
// TBitmapToContours: turns a raster image (a scanned or drawn letter) into closed glyph
// contours of on-curve and off-curve points in font units.
//
// The pipeline runs in Execute() on whatever thread calls it (the editor runs it on a
// worker thread of its own); it reports every stage through OnProgress, checks the stop
// flag set by Terminate() after every report, and hands the fitted contours to OnDone
// unless it was stopped. Preview() runs the first three stages synchronously and returns
// the black-and-white picture the later stages work on.
//
// Directions: the traced contours come out the TrueType way (y upward): outer contours
// clockwise, holes counter-clockwise, so that they fill correctly under the nonzero rule
// together with the glyph's other contours.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"

namespace cvl {

// The source picture: Width x Height pixels, row after row from the top, each 0xRRGGBB
// (the high byte is ignored).
struct TTraceImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;

  TTraceImage() = default;
  TTraceImage(int32_t width, int32_t height, uint32_t fill = 0xFFFFFF);
  bool IsEmpty() const { return Width <= 0 || Height <= 0; }
  uint32_t Pixel(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
  void SetPixel(int32_t x, int32_t y, uint32_t rgb) { Pixels[static_cast<size_t>(y) * Width + x] = rgb; }
};

// The tracer's own point and point-list types live in cvl::tracing, apart from the glyph
// editor's marker types of the same names.
namespace tracing {

// A point of the tracer: whole numbers and a kind.
enum : uint8_t { TracePointNone = 0, TracePointOnCurve = 1, TracePointOffCurve = 2 };
struct TScreenTrueTypePoint {
  int32_t X = 0;
  int32_t Y = 0;
  uint8_t Kind = TracePointNone;
  friend bool operator==(const TScreenTrueTypePoint& a, const TScreenTrueTypePoint& b) {
    return a.X == b.X && a.Y == b.Y && a.Kind == b.Kind;
  }
};

// An ordered list of points. Indexing wraps once: -count..-1 and count..2*count-1 name
// the points count places away. Add drops a point equal (x and y) to the last one.
class TScreenTrueTypePointList {
public:
  int Count() const { return static_cast<int>(FPoints.size()); }
  bool Empty() const { return FPoints.empty(); }
  // Appends unless the point has the last point's x and y; true when it was added.
  bool Add(TScreenTrueTypePoint p);
  void Delete(int index);
  TScreenTrueTypePoint& operator[](int index) { return FPoints[Wrap(index)]; }
  const TScreenTrueTypePoint& operator[](int index) const { return FPoints[Wrap(index)]; }
  std::vector<TScreenTrueTypePoint>& Points() { return FPoints; }
  const std::vector<TScreenTrueTypePoint>& Points() const { return FPoints; }

private:
  size_t Wrap(int index) const;
  std::vector<TScreenTrueTypePoint> FPoints;
};

}  // namespace tracing

using tracing::TracePointNone;
using tracing::TracePointOnCurve;
using tracing::TracePointOffCurve;

// A box of corner coordinates; Empty when no point was in it.
struct TTraceBox {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty = true;
};

// An ordered list of point lists.
class TContourList {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  tracing::TScreenTrueTypePointList& operator[](int index) { return FItems.at(static_cast<size_t>(index)); }
  const tracing::TScreenTrueTypePointList& operator[](int index) const { return FItems.at(static_cast<size_t>(index)); }
  tracing::TScreenTrueTypePointList& Add(tracing::TScreenTrueTypePointList list = {});
  void Delete(int index);
  void Clear() { FItems.clear(); }
  // The smallest box holding every point of every list; empty at (0, 0) without points.
  TTraceBox BoundingBox() const;
  std::vector<tracing::TScreenTrueTypePointList>& Items() { return FItems; }
  const std::vector<tracing::TScreenTrueTypePointList>& Items() const { return FItems; }

private:
  std::vector<tracing::TScreenTrueTypePointList> FItems;
};

// The cell grid: one 32-bit cell per pixel, column after column. Any access outside it
// raises ERangeError("Wrong Row, Column pair!").
class TDynamicArray {
public:
  TDynamicArray(int32_t width, int32_t height);
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Inside(int32_t col, int32_t row) const { return col >= 0 && row >= 0 && col < FWidth && row < FHeight; }
  uint32_t Get(int32_t col, int32_t row) const { return FCells[Index(col, row)]; }
  void Set(int32_t col, int32_t row, uint32_t value) { FCells[Index(col, row)] = value; }
  // Bit 1 of the cell: the pixel belongs to the shape.
  bool IsSet(int32_t col, int32_t row) const { return (Get(col, row) & 1u) != 0; }
  // The cells themselves, column after column (cell (col, row) at col * Height + row), for
  // whole-grid passes that keep inside the grid by their own loops.
  uint32_t* Data() { return FCells.data(); }
  const uint32_t* Data() const { return FCells.data(); }

private:
  size_t Index(int32_t col, int32_t row) const {
    if (!Inside(col, row)) throw ERangeError("Wrong Row, Column pair!");
    return static_cast<size_t>(col) * static_cast<size_t>(FHeight) + static_cast<size_t>(row);
  }
  int32_t FWidth, FHeight;
  std::vector<uint32_t> FCells;
};

// The same grid packed one bit a cell, row after row: the cell of column x sits in bit x % 64
// of word x / 64 of its row, and the bits past the last column stay 0. Plane 0 holds the set
// cells; MarkCorners adds a plane for each corner mark and each knee mark, which the walk
// clears as it goes. Whole words are worked at once, so the grid stages cost a few operations
// per 64 cells; the contours traced from it are exactly those of TDynamicArray. Any access
// outside it raises ERangeError("Wrong Row, Column pair!").
class TCellBits {
public:
  // The planes: the set cells, the corner marks LL, LR, UR, UL and the knee marks LL, LR, UR, UL.
  enum TPlane : int { PlaneSet = 0, PlaneLL, PlaneLR, PlaneUR, PlaneUL, PlaneKneeLL, PlaneKneeLR, PlaneKneeUR, PlaneKneeUL, PlaneCount };

  TCellBits(int32_t width, int32_t height);
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // Words in a row.
  int32_t Stride() const { return FStride; }
  bool Inside(int32_t col, int32_t row) const { return col >= 0 && row >= 0 && col < FWidth && row < FHeight; }
  bool IsSet(int32_t col, int32_t row) const { return Test(PlaneSet, col, row); }
  void Set(int32_t col, int32_t row, bool set);
  // The cell's bit in a plane (false for a plane not made yet).
  bool Test(TPlane plane, int32_t col, int32_t row) const;
  // A plane's words, row after row; made (all 0) on first use.
  uint64_t* Plane(TPlane plane);
  // A plane for a caller that writes every word of it: made without clearing.
  uint64_t* PlaneToFill(TPlane plane);
  bool HasPlane(TPlane plane) const { return FPlanes[plane] != nullptr; }
  // Drops every plane but the set cells.
  void DropMarks();
  // The bits of a row's last word that lie inside the grid.
  uint64_t LastWordMask() const { return FLastMask; }

private:
  size_t Index(int32_t col, int32_t row) const {
    if (!Inside(col, row)) throw ERangeError("Wrong Row, Column pair!");
    return static_cast<size_t>(row) * static_cast<size_t>(FStride) + static_cast<size_t>(col >> 6);
  }
  int32_t FWidth, FHeight, FStride;
  uint64_t FLastMask;
  std::unique_ptr<uint64_t[]> FPlanes[PlaneCount];
};

// Cell bits.
enum : uint32_t {
  CellSet = 1,
  CornerLL = 2,
  CornerLR = 4,
  CornerUR = 8,
  CornerUL = 16,
  KneeUL = 256,
  KneeUR = 512,
  KneeLR = 1024,
  KneeLL = 2048,
};

// The tracing parameters. The defaults are those of a new tracer; the editor always sets
// every value, from the import dialog or the fixed set for a pasted bitmap.
struct TTraceParameters {
  uint8_t Threshold = 128;          // brightness limit of a set cell
  bool NegativeImage = false;       // bright pixels are set instead of dark ones
  int32_t FilterPasses = 0;         // > 0 grow passes, < 0 shrink passes
  bool IncludeDiagonals = true;     // follow boundaries through corner-touching pixels
  bool RemoveKnees = true;          // drop staircase knees of the pixel contours
  int32_t MinimumPoints = 10;       // fewest points of a pixel contour that stays
  double MaxErrorDistance = 0.0;    // largest distance of a pixel from its fitted curve
  double MaxQuadraticError = 0.0;   // largest sqrt(sum of squared distances) / length
  int32_t MaxAttempts = 60;         // most adjustment rounds per curve segment
  double MaxAngleDifference = 7.5;  // degrees, for dropping on-curve points on a straight run
  bool BoundToContours = false;     // place by the contours' box (true) or the image (false)
  int32_t Anchor = 0;               // 0 left-top .. 8 right-bottom, row by row
  int32_t OffsetX = 0;              // font units where the anchor lands
  int32_t OffsetY = 0;
  int32_t Multiplier = 0;           // font units per pixel

  // The fixed parameters of a bitmap pasted into the glyph editor.
  static TTraceParameters ForPastedBitmap();
  // The import dialog's initial values, as it hands them over (threshold slider 63, the
  // error limits rounded to whole numbers).
  static TTraceParameters ImportDialogDefaults();
};

// Stage texts and positions, as OnProgress reports them.
namespace tracestage {
inline constexpr const char* Start = "Start Generating";
inline constexpr const char* Analyze = "Analyze Image";
inline constexpr const char* Borders = "Add Borders";
inline constexpr const char* Filter = "Erode or Dilate";
inline constexpr const char* Corners = "Retrieving Contours";
inline constexpr const char* Trace = "Assign Contours";
inline constexpr const char* Knees = "Remove Unnecessary Points";
inline constexpr const char* SmallContours = "Remove Small Contours";
inline constexpr const char* Finding = "Finding The Contour Points";
inline constexpr const char* FoundAll = "Found All The Contour Points";
inline constexpr const char* Found = "Found The Contour Points";
inline constexpr const char* UselessOn = "Remove Useless Points Between On Curve Points";
inline constexpr const char* UselessOff = "Remove Useless Points Between Off Curve Points";
inline constexpr const char* DoublePoints = "Remove Double Points";
inline constexpr const char* InvalidContours = "Remove Invalid Contours";
inline constexpr const char* GlyphCoordinates = "Calculate Glyph Coordinates";
}  // namespace tracestage

class TBitmapToContours {
public:
  // Borrowed: must stay alive and unchanged until Execute or Preview returns.
  const TTraceImage* Source = nullptr;
  TTraceParameters Params;
  // Progress (text, 0..100); not called once a stop was asked for.
  std::function<void(const std::string& text, int position)> OnProgress;
  // The result, when the pipeline ran to its end without a stop request (also when it is
  // empty). The list stays owned by the tracer.
  std::function<void(TBitmapToContours& tracer, TContourList& result)> OnDone;

  // Asks the pipeline to stop; safe from any thread.
  void Terminate() { FStop.store(true, std::memory_order_relaxed); }
  bool Terminated() const { return FStop.load(std::memory_order_relaxed); }

  // Runs the whole pipeline on the calling thread.
  void Execute();
  // Stages 1 to 3 on the source: a black-and-white picture of the source's size (set cells
  // black, others white). An empty picture for an empty source.
  TTraceImage Preview();

  // The fitted contours of the last run (glyph coordinates after a complete run).
  TContourList& Result() { return FResult; }
  const TContourList& PixelContours() const { return FPixelContours; }
  // The last reported text and position.
  const std::string& LastText() const { return FLastText; }
  int LastPosition() const { return FLastPosition; }

  // ---- The stages, one by one (Execute runs them in this order) ----
  // Stages 1 to 5 come twice: on the cell grid of one 32-bit cell a pixel, which shows every
  // mark the way the stages define it, and on the packed grid the pipeline runs on, which
  // gives the same cells and the same contours.
  void AnalyzeImage(TDynamicArray& cells) const;
  static void AddBorders(TDynamicArray& cells);
  static void ErodeOrDilate(TDynamicArray& cells, int32_t passes);
  static void MarkCorners(TDynamicArray& cells, bool includeDiagonals);
  static void TraceContours(TDynamicArray& cells, bool includeDiagonals, int32_t minimumPoints, TContourList& out);
  void AnalyzeImage(TCellBits& cells) const;
  static void AddBorders(TCellBits& cells);
  static void ErodeOrDilate(TCellBits& cells, int32_t passes);
  static void MarkCorners(TCellBits& cells, bool includeDiagonals);
  static void TraceContours(TCellBits& cells, bool includeDiagonals, int32_t minimumPoints, TContourList& out);
  static void RemoveKnees(TContourList& contours);
  static void RemoveSmallContours(TContourList& contours, int32_t minimumPoints);
  // Fits every pixel contour into result, in steps of 1/Subdivision() pixel (y downward).
  void FitContours(const TContourList& pixels, TContourList& result);
  // How finely the fitted points are placed: in steps of 1/Subdivision() pixel, which is one
  // font unit (the multiplier, at least 1).
  int32_t Subdivision() const;
  static void RemoveUselessOnCurvePoints(TContourList& contours, double maxAngleDifference);
  // unit: the points' steps per pixel (the 0.3 square pixel limit is scaled by it).
  static void RemoveUselessOffCurvePoints(TContourList& contours, double unit = 1);
  static void RemoveDoublePoints(TContourList& contours);
  // Drops contours of 2 points or fewer. With pixels (the pixel contours, same index), a
  // contour whose pixel contour spans 10 pixels or more and that lost its shape (too few
  // points, turned round, or less than half the pixel contour's area) is replaced by the
  // pixel contour's corners instead, so a visible shape never vanishes.
  // unit: the contours' steps per pixel (the pixel contours are in whole pixels).
  static void RemoveInvalidContours(TContourList& contours, const TContourList* pixels = nullptr, int32_t unit = 1);
  // Turns the fitted points (steps of 1/Subdivision() pixel) into font units (y upward) and
  // sets the TrueType direction.
  void CalculateGlyphCoordinates(TContourList& contours, const TTraceBox& box) const;

private:
  // Reports and answers whether to go on.
  bool Report(const char* text, int position);

  std::atomic<bool> FStop{false};
  TContourList FPixelContours;
  TContourList FResult;
  std::string FLastText;
  int FLastPosition = 0;
  int64_t FTotalPoints = 0;
  int64_t FFitted = 0;
  int FHighest = 0;
};

}  // namespace cvl
