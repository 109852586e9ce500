#pragma once
// Fitting quadratic splines to the boundary of a traced pixel shape.
//
// A closed pixel contour (corner points of the pixels, staircase knees possibly cut off) is
// cut at its corners; each piece between two corners is cut again at its horizontal and
// vertical extrema, where the outline gets on-curve points with a horizontal or vertical
// tangent, as a type designer places them. Each part is then fitted by least squares with
// the fewest off-curve points that keep it within the error limits: a chain of quadratic
// segments whose joins are the midpoints of neighbouring off-curve points (implied on-curve
// points, so the tangent runs on smoothly and an inflection can only fall on a join). A part
// that no spline within the limits fits keeps the pixel boundary as a polygon.
//
// The target of the fit is the middle of each pixel edge of the boundary: the line between
// the centres of the pixels inside and outside, where the outline the picture was made from
// most likely ran.
#include <cstdint>
#include <functional>
#include <vector>

#include "tracing/bitmaptocontours.h"

namespace cvl::tracing {

// A fitted point in pixel corner coordinates (y downward).
struct TFitPoint {
  double X = 0.0;
  double Y = 0.0;
  uint8_t Kind = TracePointOnCurve;
};

struct TFitLimits {
  // Largest distance of a boundary point from its curve (pixels).
  double MaxErrorDistance = 2.0;
  // Largest root of the summed squared distances divided by the number of boundary points.
  double MaxQuadraticError = 1.0;
  // Most rounds of fitting and moving the boundary points' places on the curve per chain;
  // fewer when the places settle.
  int32_t MaxAttempts = 50;
  // The clean-up after the fit drops a point whose neighbours are both on-curve when the
  // three turn by less than this (degrees); a single-segment curve that gentle is given a
  // second off-curve point so that it keeps its bulge.
  double MaxAngleDifference = 5.0;
};

// Fits one closed pixel contour; corners are indices into it (ascending, may be empty). The
// points run round from the first corner (or the top) and end on that point again, which the
// removal of double points takes out.
// progress(done) is called after each fitted piece with the share of the contour done so
// far (0..1) and stops the fit when it answers false; the function then returns false.
bool FitContourSplines(const TScreenTrueTypePointList& contour, const std::vector<int>& corners,
                       const TFitLimits& limits, std::vector<TFitPoint>& out,
                       const std::function<bool(double)>& progress);

}  // namespace cvl::tracing
