#include "tracing/splinefit.h"

#include <algorithm>
#include <cmath>

namespace cvl::tracing {

namespace {

struct TVec {
  double X = 0.0, Y = 0.0;
};
TVec operator+(TVec a, TVec b) { return {a.X + b.X, a.Y + b.Y}; }
TVec operator-(TVec a, TVec b) { return {a.X - b.X, a.Y - b.Y}; }
TVec operator*(double s, TVec a) { return {s * a.X, s * a.Y}; }
double Dot(TVec a, TVec b) { return a.X * b.X + a.Y * b.Y; }
double Cross(TVec a, TVec b) { return a.X * b.Y - a.Y * b.X; }
bool IsZero(TVec a) { return a.X == 0.0 && a.Y == 0.0; }

// Boundary points closer than this to a piece's end or to each other do not start a part.
constexpr int MinPartSamples = 3;
// Half the width of the moving average that irons out the pixel steps and scanning noise.
constexpr int SmoothRadius = 3;

// A part of the boundary: its targets (the first and last pinned), the same targets
// smoothed, and the tangent wanted at either end (zero: free).
struct TPart {
  std::vector<TVec> Targets;
  std::vector<TVec> Smooth;
  TVec TangentA, TangentB;
};

// A chain of quadratic segments from A to B through the off-curve points Controls; the
// segments join at the midpoints of neighbouring off-curve points. Parameter u runs 0..1,
// each segment taking an equal share.
struct TChainPoint {
  TVec P, D1, D2;  // the point and its first and second derivatives by u
};

// The segment of the chain that parameter u falls in, u's place within it (0..1) and the
// segment's share of u.
struct TSegmentPlace {
  int Segment;
  double T, Width;
  double Scale() const { return Width > 0 ? 1.0 / Width : 0.0; }  // dt/du
};

// hint: the segment of the last call, where the search starts (the targets come in order,
// so it is mostly the right one or the next).
inline TSegmentPlace Place(const std::vector<double>& knotList, double u, int& hint) {
  const double* knots = knotList.data();
  const int k = static_cast<int>(knotList.size()) - 1;
  int s = hint < 0 ? 0 : (hint > k - 1 ? k - 1 : hint);
  while (s < k - 1 && u >= knots[s + 1]) ++s;
  while (s > 0 && u < knots[s]) --s;
  hint = s;
  const double width = knots[s + 1] - knots[s];
  return {s, width > 0 ? (u - knots[s]) / width : 0.0, width};
}

// The segments of a chain, worked out once for each solution: segment s runs from Start[s]
// over the off-curve point Mid[s] to End[s] (the midpoints of neighbouring off-curve points
// inside the chain).
struct TSegments {
  std::vector<TVec> Start, Mid, End;
  void Prepare(TVec a, TVec b, const std::vector<TVec>& c) {
    const int k = static_cast<int>(c.size());
    Start.resize(c.size());
    End.resize(c.size());
    Mid = c;
    for (int s = 0; s < k; ++s) {
      Start[s] = s == 0 ? a : 0.5 * (c[s - 1] + c[s]);
      End[s] = s == k - 1 ? b : 0.5 * (c[s] + c[s + 1]);
    }
  }
};

TChainPoint Evaluate(const TSegments& chain, const std::vector<double>& knots, double u, int& hint) {
  const TSegmentPlace at = Place(knots, u, hint);
  const int s = at.Segment;
  const double t = at.T;
  const TVec start = chain.Start[s], end = chain.End[s], m = chain.Mid[s];
  const double w0 = (1 - t) * (1 - t), w1 = 2 * t * (1 - t), w2 = t * t;
  TChainPoint r;
  r.P = w0 * start + w1 * m + w2 * end;
  const double scale = at.Scale();
  r.D1 = (2.0 * scale) * ((1 - t) * (m - start) + t * (end - m));
  r.D2 = (2.0 * scale * scale) * (end - 2.0 * m + start);
  return r;
}

// The point alone.
TVec EvaluatePoint(const TSegments& chain, const std::vector<double>& knots, double u, int& hint) {
  const TSegmentPlace at = Place(knots, u, hint);
  const int s = at.Segment;
  const double t = at.T;
  const double w0 = (1 - t) * (1 - t), w1 = 2 * t * (1 - t), w2 = t * t;
  return w0 * chain.Start[s] + w1 * chain.Mid[s] + w2 * chain.End[s];
}

// Distances of q and r from the chain at the foot point (derivative D1): across the curve
// where the foot point lies inside, straight to it at the ends.
void Distances(TVec q, TVec r, const TChainPoint& at, double u, double& dq, double& dr) {
  const TVec d = q - at.P, e = r - at.P;
  const double len = std::sqrt(Dot(at.D1, at.D1));
  if (u <= 0.0 || u >= 1.0 || len < 1e-9) {
    dq = std::sqrt(Dot(d, d));
    dr = std::sqrt(Dot(e, e));
    return;
  }
  dq = std::fabs(Cross(at.D1, d)) / len;
  dr = std::fabs(Cross(at.D1, e)) / len;
}

class TFitter {
public:
  TFitter(const TFitLimits& limits, std::vector<TFitPoint>& out) : FLimits(limits), FOut(out) {
    // The curve should follow the ironed-out boundary much closer than the outer limits
    // allow a single pixel to stray (0.7 pixels at worst and 0.2 on average at the default limit of 2).
    FInnerMax = 0.35 * limits.MaxErrorDistance;
    FInnerRms = 0.1 * limits.MaxErrorDistance;
    // A stretch becomes a line when it keeps closer to its chord still.
    FLineMax = 0.175 * limits.MaxErrorDistance;
    FLineRms = 0.075 * limits.MaxErrorDistance;
    // Extrema count only where the outline moves away from them by a pixel or more on both
    // sides (more with wide limits), so that scanning noise makes none.
    FExtremumRise = std::max(1.0, 0.5 * limits.MaxErrorDistance);
  }

  bool Run(const TScreenTrueTypePointList& contour, const std::vector<int>& corners,
           const std::function<bool(double)>& progress);

private:
  void Emit(TVec p, uint8_t kind) { FOut.push_back({p.X, p.Y, kind}); }
  void FitPiece(const std::vector<TVec>& targets, const std::vector<int>& vertexAfter, TVec tangentA, TVec tangentB,
                bool emitLast);
  void FitPart(const TPart& part, const std::vector<int>& vertexAfter, int first, bool emitLast);
  bool TryChain(const TPart& part, int k, std::vector<TVec>& controls);
  bool Solve(const TPart& part, int k, std::vector<TVec>& controls);
  // Moves each target's place on the chain towards its nearest point; the largest move in
  // pixels.
  double Reparametrise(const TPart& part, const std::vector<TVec>& controls, double length, double& squares);

  TFitLimits FLimits;
  std::vector<TFitPoint>& FOut;
  double FInnerMax = 0, FInnerRms = 0, FExtremumRise = 1, FLineMax = 0, FLineRms = 0;
  // The contour as unit steps (the cut knees put back): the pixel boundary.
  std::vector<TVec> FSteps;
  // Scratch of the least-squares fit.
  std::vector<double> FParams, FNormal, FRhs, FGram;
  std::vector<TVec> FMoment;
  // The part's chord-length places and its running share of length and turning, which
  // spaces the segments: more where the outline turns, few along straight runs.
  std::vector<double> FChord, FSpread, FKnots;
  double FChordLength = 0, FTurning = 0;
  // After a chain that did not fit: by what factor it missed its limits (1e9: not measured).
  double FMissedBy = 1e9;
  double FMaxStep = 1;
  TSegments FChain;
  void PrepareSpacing(const TPart& part);
  void SpaceKnots(int k);
};

void Smooth(const std::vector<TVec>& in, std::vector<TVec>& out) {
  const int n = static_cast<int>(in.size());
  out.resize(in.size());
  // Running sums make the average cheap for any width.
  std::vector<TVec> sum(static_cast<size_t>(n) + 1);
  for (int i = 0; i < n; ++i) sum[i + 1] = sum[i] + in[i];
  for (int i = 0; i < n; ++i) {
    const int w = std::min({SmoothRadius, i, n - 1 - i});
    out[i] = (1.0 / (2 * w + 1)) * (sum[i + w + 1] - sum[i - w]);
  }
}

// Peaks and valleys of one coordinate that rise above their surroundings by at least rise
// on both sides; a flat top gives its middle.
void FindExtrema(const std::vector<TVec>& s, bool y, double rise, std::vector<int>& out) {
  const int n = static_cast<int>(s.size());
  if (n < 3) return;
  auto value = [&](int i) { return y ? s[i].Y : s[i].X; };
  constexpr double eps = 1e-9;
  int mode = 0;
  double hi = value(0), lo = value(0);
  int hiFirst = 0, hiLast = 0, loFirst = 0, loLast = 0;
  for (int i = 1; i < n; ++i) {
    const double v = value(i);
    if (v > hi + eps) {
      hi = v;
      hiFirst = hiLast = i;
    } else if (v >= hi - eps) {
      hiLast = i;
    }
    if (v < lo - eps) {
      lo = v;
      loFirst = loLast = i;
    } else if (v <= lo + eps) {
      loLast = i;
    }
    if (mode >= 0 && v < hi - rise) {
      if (mode == 1) out.push_back((hiFirst + hiLast) / 2);
      mode = -1;
      lo = v;
      loFirst = loLast = i;
    } else if (mode <= 0 && v > lo + rise) {
      if (mode == -1) out.push_back((loFirst + loLast) / 2);
      mode = 1;
      hi = v;
      hiFirst = hiLast = i;
    }
  }
}

bool TFitter::Solve(const TPart& part, int k, std::vector<TVec>& controls) {
  const TVec a = part.Targets.front(), b = part.Targets.back();
  const int n = static_cast<int>(part.Targets.size());
  controls.assign(static_cast<size_t>(k), TVec{});
  const bool fixA = !IsZero(part.TangentA), fixB = !IsZero(part.TangentB);
  if (k == 1 && fixA && fixB) {
    // Both tangents given: the off-curve point is where they meet.
    const double den = Cross(part.TangentA, part.TangentB);
    if (std::fabs(den) < 1e-9) return false;
    const double alpha = Cross(b - a, part.TangentB) / den;
    controls[0] = a + alpha * part.TangentA;
    return true;
  }
  // Unknowns: a control with a given tangent moves along it (one unknown), others freely.
  struct TMap {
    int First, Count;
    TVec Base, Dir;
  };
  std::vector<TMap> map(static_cast<size_t>(k));
  int unknowns = 0;
  for (int j = 0; j < k; ++j) {
    if (j == 0 && fixA) map[j] = {unknowns++, 1, a, part.TangentA};
    else if (j == k - 1 && fixB) map[j] = {unknowns++, 1, b, part.TangentB};
    else {
      map[j] = {unknowns, 2, {}, {}};
      unknowns += 2;
    }
  }
  const size_t u2 = static_cast<size_t>(unknowns);
  // The sums are first taken over the off-curve points themselves: for each point j and the
  // next two, the sum of the products of their weights (FGram[3 j + d] for points j and
  // j + d), and for each point the sum of its weight times the target (FMoment). A target
  // involves three neighbouring points at most, so that is all the normal equations need.
  FGram.assign(static_cast<size_t>(k) * 3, 0.0);
  FMoment.assign(static_cast<size_t>(k), TVec{});
  const auto AddTerm = [&](int j0, const double* ws, int terms, TVec r) {
    for (int p = 0; p < terms; ++p) {
      FMoment[static_cast<size_t>(j0 + p)] = FMoment[static_cast<size_t>(j0 + p)] + ws[p] * r;
      double* gram = &FGram[static_cast<size_t>(j0 + p) * 3];
      for (int q = p; q < terms; ++q) gram[q - p] += ws[p] * ws[q];
    }
  };
  int hint = 0;
  for (int i = 1; i + 1 < n; ++i) {
    const TSegmentPlace place = Place(FKnots, FParams[i], hint);
    const int s = place.Segment;
    const double t = place.T;
    const double w0 = (1 - t) * (1 - t), w1 = 2 * t * (1 - t), w2 = t * t;
    // Weights of the controls s-1, s, s+1; the end points go to the target's side.
    double ws[3];
    int terms = 0;
    TVec r = part.Targets[i];
    if (s == 0) r = r - w0 * a;
    else ws[terms++] = 0.5 * w0;
    ws[terms++] = w1 + (s > 0 ? 0.5 * w0 : 0.0) + (s < k - 1 ? 0.5 * w2 : 0.0);
    if (s == k - 1) r = r - w2 * b;
    else ws[terms++] = 0.5 * w2;
    AddTerm(s > 0 ? s - 1 : 0, ws, terms, r);
  }
  // A slight pull of every off-curve point towards the middle of its neighbours keeps points
  // that few targets pin down from wandering off.
  for (int j = 1; j + 1 < k; ++j) {
    constexpr double weight = 0.1;
    const double ws[3] = {weight, -2 * weight, weight};
    AddTerm(j - 1, ws, 3, TVec{});
  }
  // The normal equations of the unknowns, lower band only: an unknown shares targets with the
  // six before it at most. Entry (p, q), q <= p, is FNormal[7 p + p - q].
  constexpr size_t band = 7;
  FNormal.assign(u2 * band, 0.0);
  FRhs.assign(u2, 0.0);
  // The unknowns of point j, each with the direction it moves the point in.
  const auto Unknowns = [&](int j, int* idx, TVec* dir) {
    const TMap& m = map[static_cast<size_t>(j)];
    if (m.Count == 1) {
      idx[0] = m.First;
      dir[0] = m.Dir;
      return 1;
    }
    idx[0] = m.First;
    dir[0] = {1, 0};
    idx[1] = m.First + 1;
    dir[1] = {0, 1};
    return 2;
  };
  const auto Gram = [&](int j, int other) {
    return FGram[static_cast<size_t>(std::min(j, other)) * 3 + static_cast<size_t>(std::abs(other - j))];
  };
  for (int j = 0; j < k; ++j) {
    int ij[2], io[2];
    TVec dj[2], dO[2];
    const int cj = Unknowns(j, ij, dj);
    // The targets less the pull of the fixed bases of the points nearby.
    TVec moment = FMoment[static_cast<size_t>(j)];
    for (int o = std::max(0, j - 2); o <= std::min(k - 1, j + 2); ++o) {
      const TMap& m = map[static_cast<size_t>(o)];
      if (m.Count == 1) moment = moment - Gram(j, o) * m.Base;
    }
    for (int p = 0; p < cj; ++p) FRhs[static_cast<size_t>(ij[p])] += Dot(dj[p], moment);
    for (int o = std::max(0, j - 2); o <= j; ++o) {
      const int co = Unknowns(o, io, dO);
      const double g = Gram(o, j);
      for (int p = 0; p < cj; ++p)
        for (int q = 0; q < co; ++q)
          if (io[q] <= ij[p]) FNormal[static_cast<size_t>(ij[p]) * band + static_cast<size_t>(ij[p] - io[q])] += g * Dot(dj[p], dO[q]);
    }
  }
  // Cholesky factorisation of the banded normal matrix.
  const auto L = [&](size_t p, size_t q) -> double& { return FNormal[p * band + p - q]; };
  for (size_t p = 0; p < u2; ++p) L(p, p) += 1e-9 * (1.0 + L(p, p));
  for (size_t p = 0; p < u2; ++p) {
    const size_t from = p >= band - 1 ? p - (band - 1) : 0;
    for (size_t q = from; q < p; ++q) {
      double v = L(p, q);
      for (size_t r = from; r < q; ++r) v -= L(p, r) * L(q, r);
      L(p, q) = v / L(q, q);
    }
    double d = L(p, p);
    for (size_t r = from; r < p; ++r) d -= L(p, r) * L(p, r);
    if (!(d > 1e-12)) return false;
    L(p, p) = std::sqrt(d);
  }
  std::vector<double>& z = FRhs;
  for (size_t p = 0; p < u2; ++p) {
    const size_t from = p >= band - 1 ? p - (band - 1) : 0;
    double v = z[p];
    for (size_t r = from; r < p; ++r) v -= L(p, r) * z[r];
    z[p] = v / L(p, p);
  }
  for (size_t p = u2; p-- > 0;) {
    double v = z[p];
    for (size_t r = p + 1; r < std::min(u2, p + band); ++r) v -= L(r, p) * z[r];
    z[p] = v / L(p, p);
  }
  for (int j = 0; j < k; ++j) {
    const TMap& m = map[static_cast<size_t>(j)];
    if (m.Count == 1) controls[j] = m.Base + z[static_cast<size_t>(m.First)] * m.Dir;
    else controls[j] = {z[static_cast<size_t>(m.First)], z[static_cast<size_t>(m.First) + 1]};
  }
  return true;
}

// One Newton step per target towards its nearest point on the chain.
double TFitter::Reparametrise(const TPart& part, const std::vector<TVec>& controls, double length, double& squares) {
  const TVec a = part.Targets.front(), b = part.Targets.back();
  const int n = static_cast<int>(part.Targets.size());
  double most = 0;
  squares = 0;
  int hint = 0;
  FChain.Prepare(a, b, controls);
  for (int i = 1; i + 1 < n; ++i) {
    const TChainPoint at = Evaluate(FChain, FKnots, FParams[i], hint);
    const TVec d = at.P - part.Targets[i];
    squares += Dot(d, d);
    const double num = Dot(d, at.D1), den = Dot(at.D1, at.D1) + Dot(d, at.D2);
    if (den > 1e-12) {
      // A step that does not come closer is not taken; none goes far.
      const double step = std::clamp(num / den, -FMaxStep, FMaxStep);
      const double u = std::clamp(FParams[i] - step, 0.0, 1.0);
      const TVec e = EvaluatePoint(FChain, FKnots, u, hint) - part.Targets[i];
      if (Dot(e, e) < Dot(d, d)) {
        most = std::max(most, std::fabs(u - FParams[i]));
        FParams[i] = u;
      }
    }
  }
  return most * length;
}

void TFitter::PrepareSpacing(const TPart& part) {
  const int n = static_cast<int>(part.Targets.size());
  FChord.assign(static_cast<size_t>(n), 0.0);
  for (int i = 1; i < n; ++i) {
    const TVec d = part.Targets[i] - part.Targets[i - 1];
    FChord[i] = FChord[i - 1] + std::hypot(d.X, d.Y);
  }
  FChordLength = FChord.back();
  if (FChordLength > 0)
    for (double& p : FChord) p /= FChordLength;
  // The direction of the ironed-out boundary over a few pixels either side, and how much it
  // turns from one target to the next.
  constexpr int reach = 6;
  std::vector<double> turn(static_cast<size_t>(n), 0.0);
  double previous = 0, turning = 0;
  for (int i = 0; i < n; ++i) {
    const TVec d = part.Smooth[std::min(n - 1, i + reach)] - part.Smooth[std::max(0, i - reach)];
    const double angle = std::atan2(d.Y, d.X);
    if (i > 0) {
      double delta = std::fabs(angle - previous);
      if (delta > 3.14159265358979323846) delta = 2 * 3.14159265358979323846 - delta;
      turn[i] = delta;
      turning += delta;
    }
    previous = angle;
  }
  FTurning = turning;
  // A fifth of the spacing goes by length, the rest by turning.
  constexpr double byLength = 0.2;
  FSpread.assign(static_cast<size_t>(n), 0.0);
  for (int i = 1; i < n; ++i) {
    const double share = turning > 1e-6 ? byLength * (FChord[i] - FChord[i - 1]) + (1 - byLength) * turn[i] / turning
                                        : FChord[i] - FChord[i - 1];
    FSpread[i] = FSpread[i - 1] + share;
  }
  const double all = FSpread.back();
  if (all > 0)
    for (double& v : FSpread) v /= all;
}

void TFitter::SpaceKnots(int k) {
  FKnots.assign(static_cast<size_t>(k) + 1, 0.0);
  FKnots[k] = 1.0;
  const int n = static_cast<int>(FSpread.size());
  int i = 1;
  for (int s = 1; s < k; ++s) {
    const double want = double(s) / k;
    while (i < n - 1 && FSpread[i] < want) ++i;
    const double lo = FSpread[i - 1], hi = FSpread[i];
    const double f = hi > lo ? (want - lo) / (hi - lo) : 0.0;
    FKnots[s] = std::max(FKnots[s - 1], FChord[i - 1] + f * (FChord[i] - FChord[i - 1]));
  }
}

bool TFitter::TryChain(const TPart& part, int k, std::vector<TVec>& controls) {
  const int n = static_cast<int>(part.Targets.size());
  // Chord lengths as the first parameters.
  const double total = FChordLength;
  if (total <= 0) return false;
  FParams = FChord;
  SpaceKnots(k);
  FMaxStep = 0.25 / k;
  // Rounds of fitting and moving the places, until they settle (a twentieth of a pixel) or
  // the attempts run out; a few rounds get most of the way.
  // A chain still far off after two rounds is given up.
  FMissedBy = 1e9;
  const int rounds = std::clamp(FLimits.MaxAttempts, 1, 3);
  const double hopeless = 16 * (FInnerRms + 0.25) * (FInnerRms + 0.25) * std::max(1, n - 2);
  for (int round = 0; round < rounds; ++round) {
    if (!Solve(part, k, controls)) return false;
    double squares = 0;
    const double moved = Reparametrise(part, controls, total, squares);
    if (round >= 1 && squares > hopeless) {
      FMissedBy = FInnerRms > 0 ? std::sqrt(squares / std::max(1, n - 2)) / FInnerRms : 1e9;
      return false;
    }
    if (moved < 0.05) break;
  }
  const TVec a = part.Targets.front(), b = part.Targets.back();
  double worst = 0, sum = 0, innerWorst = 0, innerSum = 0;
  int hint = 0;
  FChain.Prepare(a, b, controls);
  for (int i = 1; i + 1 < n; ++i) {
    const TChainPoint at = Evaluate(FChain, FKnots, FParams[i], hint);
    double d, e;
    Distances(part.Targets[i], part.Smooth[i], at, FParams[i], d, e);
    worst = std::max(worst, d);
    sum += d * d;
    innerWorst = std::max(innerWorst, e);
    innerSum += e * e;
  }
  const double samples = std::max(1, n - 2);
  // How far over its limits the chain is (the largest ratio), for the next guess.
  auto over = [](double value, double limit) { return limit > 0 ? value / limit : (value > 0 ? 1e9 : 0.0); };
  FMissedBy = std::max({over(worst, FLimits.MaxErrorDistance), over(std::sqrt(sum) / samples, FLimits.MaxQuadraticError),
                        over(innerWorst, FInnerMax), over(std::sqrt(innerSum / samples), FInnerRms)});
  return worst <= FLimits.MaxErrorDistance && std::sqrt(sum) / samples <= FLimits.MaxQuadraticError &&
         innerWorst <= FInnerMax && std::sqrt(innerSum / samples) <= FInnerRms;
}

// Fits part.Targets (an end pinned at either side) with the fewest off-curve points that
// stay within the limits; emits the off-curve points and, with emitLast, the end point.
// vertexAfter[first + i] names the pixel step between targets i and i + 1 (-1: none), for
// the polygon a part falls back to.
void TFitter::FitPart(const TPart& part, const std::vector<int>& vertexAfter, int first, bool emitLast) {
  const int n = static_cast<int>(part.Targets.size());
  const TVec b = part.Targets.back();
  std::vector<TVec> best, trial;
  bool ok = false;
  const TVec a0 = part.Targets.front();
  const TVec chord = b - a0;
  const double chordLength = std::hypot(chord.X, chord.Y);
  bool line = n <= 3;  // one or no boundary point between the ends: a line
  if (!line && chordLength > 0) {
    // Targets all close to the chord, and no tangent asked for across it: a line.
    line = std::fabs(Cross(chord, part.TangentA)) <= 0.02 * chordLength &&
           std::fabs(Cross(chord, part.TangentB)) <= 0.02 * chordLength;
    double worst = 0, sum = 0;
    for (int i = 1; i + 1 < n && line; ++i) {
      const double d = std::fabs(Cross(chord, part.Smooth[i] - a0)) / chordLength;
      const double raw = std::fabs(Cross(chord, part.Targets[i] - a0)) / chordLength;
      worst = std::max(worst, d);
      sum += raw * raw;
      line = d <= FLineMax && raw <= FLimits.MaxErrorDistance;
    }
    line = line && std::sqrt(sum) / std::max(1, n - 2) <= FLimits.MaxQuadraticError &&
           std::sqrt(sum / std::max(1, n - 2)) <= FLineRms;
  }
  if (line) {
    ok = true;
  } else {
    // Long parts are fitted to the middles of pairs of targets: half the work, and the
    // pixel steps and the noise are ironed out a little more.
    TPart halved;
    const TPart* fit = &part;
    if (n > 48) {
      halved.TangentA = part.TangentA;
      halved.TangentB = part.TangentB;
      halved.Targets.push_back(part.Targets.front());
      halved.Smooth.push_back(part.Smooth.front());
      for (int i = 1; i + 1 < n; i += 2) {
        const int j = std::min(i + 1, n - 2);
        halved.Targets.push_back(0.5 * (part.Targets[i] + part.Targets[j]));
        halved.Smooth.push_back(0.5 * (part.Smooth[i] + part.Smooth[j]));
      }
      halved.Targets.push_back(part.Targets.back());
      halved.Smooth.push_back(part.Smooth.back());
      fit = &halved;
    }
    const TPart& part = *fit;
    const int n = static_cast<int>(part.Targets.size());
    PrepareSpacing(part);
    const int kMax = std::max(1, (n - 2) / 3);
    // A first guess from how far the part turns (an eighth of a turn a segment), then
    // counts growing from it until one fits, then halving the gap to one that did not.
    const int guess = std::clamp(static_cast<int>(std::lround(FTurning / (0.25 * 3.14159265358979323846))), 1, kMax);
    int failed = 0, fits = 0;
    if (TryChain(part, guess, trial)) {
      fits = guess;
      best = trial;
    } else {
      failed = guess;
      // The error of a chain of quadratic segments falls about with the cube of their
      // count: the next count is the one that should just fit, or half again as many when
      // the miss could not be measured.
      while (failed < kMax) {
        const double grow = FMissedBy < 1e8 ? std::cbrt(FMissedBy) * 1.1 : 1.5;
        const int k = std::min(kMax, std::max(failed + 1, static_cast<int>(std::ceil(failed * grow))));
        if (TryChain(part, k, trial)) {
          fits = k;
          best = trial;
          break;
        }
        failed = k;
      }
    }
    if (fits > 0) {
      ok = true;
      while (fits - failed > 1) {
        const int mid = (fits + failed) / 2;
        if (TryChain(part, mid, trial)) {
          fits = mid;
          best = trial;
        } else {
          failed = mid;
        }
      }
      // A single off-curve point close to the chord (bulging the curve by less than a sixth
      // of a pixel) makes a straight line.
      if (best.size() == 1) {
        const TVec a = part.Targets.front();
        const TVec ab = b - a, ac = best[0] - a;
        const double len = std::hypot(ab.X, ab.Y);
        if (len > 0 && std::fabs(Cross(ab, ac)) / len < 0.3 && Dot(ac, ab) > 0 && Dot(ac, ab) < Dot(ab, ab))
          best.clear();
      }
      // A single off-curve point between two on-curve points that the clean-up would take for
      // a point on a straight run: two off-curve points keep the curve.
      if (best.size() == 1 && FLimits.MaxAngleDifference > 0) {
        const TVec a = part.Targets.front();
        auto angle = [](TVec d) { return std::atan2(d.X, d.Y) * 180.0 / 3.14159265358979323846; };
        auto apart = [](double p, double q) {
          const double d = std::fabs(p - q);
          return std::min(d, 360.0 - d);
        };
        const double toControl = angle(best[0] - a), chordAngle = angle(b - a), fromControl = angle(b - best[0]);
        if (apart(toControl, chordAngle) < FLimits.MaxAngleDifference &&
            apart(chordAngle, fromControl) < FLimits.MaxAngleDifference) {
          for (int k = 2; k <= std::min(4, kMax); ++k)
            if (TryChain(part, k, trial)) {
              best = trial;
              break;
            }
        }
      }
    }
  }
  if (ok) {
    for (const TVec& c : best) Emit(c, TracePointOffCurve);
  } else {
    // No chain within the limits: the pixel boundary itself along the part, knees and all,
    // which draws back exactly the pixels of the picture.
    for (int i = 0; i + 1 < n; ++i) {
      const int v = vertexAfter[static_cast<size_t>(first + i)];
      if (v >= 0) Emit(FSteps[static_cast<size_t>(v)], TracePointOnCurve);
    }
  }
  if (emitLast) Emit(b, TracePointOnCurve);
}

// A piece between two corners (or round a contour without any): cut at its extrema, each
// part fitted on its own.
void TFitter::FitPiece(const std::vector<TVec>& targets, const std::vector<int>& vertexAfter, TVec tangentA,
                       TVec tangentB, bool emitLast) {
  const int n = static_cast<int>(targets.size());
  std::vector<TVec> smooth;
  Smooth(targets, smooth);
  struct TCut {
    int Index;
    TVec Tangent;
  };
  std::vector<int> ys, xs;
  FindExtrema(smooth, true, FExtremumRise, ys);
  FindExtrema(smooth, false, FExtremumRise, xs);
  std::vector<TCut> cuts;
  // Straight runs: where the direction over a few pixels either side stays put, the run
  // becomes a line whose ends get on-curve points, with the curves on either side leaving
  // them along the line.
  constexpr int reach = 6;
  // A line is 40 pixels long at least: shorter flat stretches are parts of their own or of
  // curves, and a run of 40 pixels within 0.2 pixels of its chord is as good as straight.
  constexpr double steady = 0.05;  // radians
  constexpr int minRun = 40 - 2 * reach;
  std::vector<std::pair<int, int>> runs;
  if (n > 2 * reach + minRun) {
    std::vector<double> theta(static_cast<size_t>(n));
    for (int i = reach; i < n - reach; ++i) {
      const TVec d = smooth[i + reach] - smooth[i - reach];
      theta[i] = std::atan2(d.Y, d.X);
    }
    auto apart = [](double p, double q) {
      double d = std::fabs(p - q);
      return d > 3.14159265358979323846 ? 2 * 3.14159265358979323846 - d : d;
    };
    for (int i = reach; i < n - reach;) {
      int j = i;
      while (j + 1 < n - reach && apart(theta[j + 1], theta[i]) < steady) ++j;
      if (j - i >= minRun) {
        // The direction holds from i to j, so the boundary is straight from reach targets
        // before i to reach targets after j; the run's ends are put at i and j, a little
        // inside, where the curves on either side have not yet turned away from the line.
        const int from = i, to = j;
        const int first = i - reach, last = j + reach;
        const TVec d = smooth[last] - smooth[first];
        const double len = std::hypot(d.X, d.Y);
        // Straight indeed: the ironed-out boundary keeps within 0.2 pixels of the chord.
        bool straight = len > 0;
        for (int q = first; q <= last && straight; ++q)
          straight = std::fabs(Cross(d, smooth[q] - smooth[first])) <= 0.2 * len;
        if (straight) {
          const TVec dir = (1.0 / len) * d;
          // Two runs turning by only a few degrees are one gentle curve: joined by a point of
          // their own they would make a corner so slight that the clean-up takes it out, and
          // the two lines would become one. Such runs stay in one part.
          if (!runs.empty() && !cuts.empty() && std::fabs(Cross(cuts.back().Tangent, dir)) < 0.17 &&
              Dot(cuts.back().Tangent, dir) > 0) {
            if (cuts.back().Index == runs.back().second) cuts.pop_back();
            runs.back().second = to;
            if (to < n - 1 - reach) cuts.push_back({to, dir});
          } else {
            runs.push_back({from, to});
            // A run reaching to within a few targets of a piece's end runs to the end.
            if (from > reach) cuts.push_back({from, dir});
            if (to < n - 1 - reach) cuts.push_back({to, dir});
          }
        }
      }
      i = j + 1;
    }
  }
  auto inRun = [&](int i) {
    for (const auto& r : runs)
      if (i > r.first && i < r.second) return true;
    return false;
  };
  for (int i : ys)
    if (!inRun(i)) cuts.push_back({i, {1, 0}});
  for (int i : xs)
    if (!inRun(i)) cuts.push_back({i, {0, 1}});
  std::sort(cuts.begin(), cuts.end(), [](const TCut& p, const TCut& q) { return p.Index < q.Index; });
  std::vector<TCut> kept;
  kept.push_back({0, tangentA});
  for (const TCut& c : cuts)
    if (c.Index - kept.back().Index >= MinPartSamples && n - 1 - c.Index >= MinPartSamples) kept.push_back(c);
  kept.push_back({n - 1, tangentB});
  TPart part;
  for (size_t j = 0; j + 1 < kept.size(); ++j) {
    const int from = kept[j].Index, to = kept[j + 1].Index;
    part.Targets.assign(targets.begin() + from, targets.begin() + to + 1);
    part.Smooth.assign(smooth.begin() + from, smooth.begin() + to + 1);
    // An extremum is pinned where the ironed-out boundary has it.
    if (j > 0) part.Targets.front() = smooth[static_cast<size_t>(from)];
    if (j + 2 < kept.size()) part.Targets.back() = smooth[static_cast<size_t>(to)];
    part.TangentA = kept[j].Tangent;
    part.TangentB = kept[j + 1].Tangent;
    FitPart(part, vertexAfter, from, emitLast || j + 2 < kept.size());
  }
}

bool TFitter::Run(const TScreenTrueTypePointList& contour, const std::vector<int>& corners,
                  const std::function<bool(double)>& progress) {
  const int n = contour.Count();
  if (n == 0) return true;
  // The unit steps: a diagonal step is a knee cut off, whose corner point comes back.
  std::vector<int> stepOf(static_cast<size_t>(n));
  FSteps.clear();
  for (int i = 0; i < n; ++i) {
    const auto& p = contour.Points()[static_cast<size_t>(i)];
    const auto& q = contour.Points()[static_cast<size_t>(i + 1 == n ? 0 : i + 1)];
    stepOf[static_cast<size_t>(i)] = static_cast<int>(FSteps.size());
    FSteps.push_back({double(p.X), double(p.Y)});
    const int dx = q.X - p.X, dy = q.Y - p.Y;
    if ((dx == 1 || dx == -1) && (dy == 1 || dy == -1)) {
      // Cut knees: right then down, left then up, up then right, down then left.
      const TVec knee = dx == dy ? TVec{double(p.X + dx), double(p.Y)} : TVec{double(p.X), double(p.Y + dy)};
      FSteps.push_back(knee);
    }
  }
  const int m = static_cast<int>(FSteps.size());
  if (n < 4 || m < 8) {
    for (const auto& p : contour.Points()) Emit({double(p.X), double(p.Y)}, TracePointOnCurve);
    return true;
  }
  // The middles of the steps: the targets of the fit.
  std::vector<TVec> middles(static_cast<size_t>(m));
  for (int j = 0; j < m; ++j) middles[j] = 0.5 * (FSteps[j] + FSteps[j + 1 == m ? 0 : j + 1]);

  std::vector<TVec> targets;
  std::vector<int> vertexAfter;
  if (corners.empty()) {
    // Round the whole contour, from its top (smallest y), where the tangent is level.
    std::vector<TVec> ring(static_cast<size_t>(m));
    for (int j = 0; j < m; ++j) {
      TVec s;
      for (int d = -SmoothRadius; d <= SmoothRadius; ++d) s = s + middles[(j + d + m) % m];
      ring[j] = (1.0 / (2 * SmoothRadius + 1)) * s;
    }
    int top = 0;
    for (int j = 1; j < m; ++j)
      if (ring[j].Y < ring[top].Y - 1e-9) top = j;
    int last = top;
    while (last + 1 < top + m && ring[(last + 1) % m].Y <= ring[top].Y + 1e-9) ++last;
    top = ((top + last) / 2) % m;
    const TVec start = ring[top];
    targets.push_back(start);
    for (int t = 1; t < m; ++t) targets.push_back(middles[(top + t) % m]);
    targets.push_back(start);
    for (int t = 0; t + 1 < static_cast<int>(targets.size()); ++t) vertexAfter.push_back((top + t + 1) % m);
    vertexAfter.push_back(-1);
    Emit(start, TracePointOnCurve);
    FitPiece(targets, vertexAfter, {1, 0}, {1, 0}, true);
    return progress(1.0);
  }
  const size_t cuts = corners.size();
  // Each corner goes where the edges on either side meet, when that is near the pixel corner:
  // the pixel corner itself can lie a pixel off a slanted edge.
  std::vector<int> at(cuts);
  for (size_t c = 0; c < cuts; ++c) at[c] = stepOf[static_cast<size_t>(corners[c])];
  std::vector<TVec> cornerPoint(cuts);
  for (size_t c = 0; c < cuts; ++c) {
    const int here = at[c];
    const int before = cuts > 1 ? (here - at[(c + cuts - 1) % cuts] + m) % m : m;
    const int after = cuts > 1 ? (at[(c + 1) % cuts] - here + m) % m : m;
    const int reach = std::min({12, before / 2, after / 2});
    cornerPoint[c] = FSteps[static_cast<size_t>(here)];
    if (reach < 4) continue;
    // A line through the targets on one side: their centroid and main direction.
    auto edge = [&](int first, TVec& centre, TVec& dir) -> bool {
      TVec sum;
      for (int j = 0; j < reach; ++j) sum = sum + middles[static_cast<size_t>(((first + j) % m + m) % m)];
      centre = (1.0 / reach) * sum;
      double xx = 0, xy = 0, yy = 0;
      for (int j = 0; j < reach; ++j) {
        const TVec d = middles[static_cast<size_t>(((first + j) % m + m) % m)] - centre;
        xx += d.X * d.X;
        xy += d.X * d.Y;
        yy += d.Y * d.Y;
      }
      const double angle = 0.5 * std::atan2(2 * xy, xx - yy);
      dir = {std::cos(angle), std::sin(angle)};
      // An edge within a degree or two of level or upright is taken as exactly that, so
      // that long level and upright edges stay level and upright.
      if (std::fabs(dir.Y) < 0.03) dir = {1, 0};
      else if (std::fabs(dir.X) < 0.03) dir = {0, 1};
      // Straight: every target within half a pixel of the line.
      for (int j = 0; j < reach; ++j)
        if (std::fabs(Cross(dir, middles[static_cast<size_t>(((first + j) % m + m) % m)] - centre)) > 0.5) return false;
      return true;
    };
    TVec c1, d1, c2, d2;
    if (!edge(here - reach, c1, d1) || !edge(here, c2, d2)) continue;
    const double den = Cross(d1, d2);
    if (std::fabs(den) < 0.2) continue;  // the edges run nearly the same way
    const TVec meet = c1 + (Cross(c2 - c1, d2) / den) * d1;
    const TVec shift = meet - cornerPoint[c];
    if (Dot(shift, shift) <= 1.0) cornerPoint[c] = meet;
  }
  Emit(cornerPoint[0], TracePointOnCurve);
  for (size_t c = 0; c < cuts; ++c) {
    const int a = at[c];
    int b = at[(c + 1) % cuts];
    if (b <= a) b += m;
    targets.clear();
    vertexAfter.clear();
    targets.push_back(cornerPoint[c]);
    vertexAfter.push_back(-1);
    for (int j = a; j < b; ++j) {
      targets.push_back(middles[static_cast<size_t>(j % m)]);
      vertexAfter.push_back(j + 1 < b ? (j + 1) % m : -1);
    }
    targets.push_back(cornerPoint[(c + 1) % cuts]);
    vertexAfter.push_back(-1);
    FitPiece(targets, vertexAfter, {}, {}, true);
    if (!progress(double(b - stepOf[static_cast<size_t>(corners[0])]) / m)) return false;
  }
  return true;
}

}  // namespace

bool FitContourSplines(const TScreenTrueTypePointList& contour, const std::vector<int>& corners,
                       const TFitLimits& limits, std::vector<TFitPoint>& out,
                       const std::function<bool(double)>& progress) {
  TFitter fitter(limits, out);
  return fitter.Run(contour, corners, progress);
}

}  // namespace cvl::tracing
