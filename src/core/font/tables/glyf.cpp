#include "font/tables/glyf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

#include "base/numeric.h"

namespace cvl {

std::string OutlineRangeProblem(const std::vector<TGlyphPoint>& points) {
  auto shortNumber = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return std::string(buf);
  };
  double px = 0.0, py = 0.0;
  for (size_t i = 0; i < points.size(); ++i) {
    const double x = NearestD(points[i].X), y = NearestD(points[i].Y);
    const bool xFits = x >= -32768.0 && x <= 32767.0, yFits = y >= -32768.0 && y <= 32767.0;
    if (!xFits || !yFits)
      return "point " + std::to_string(i + 1) + " would lie at " + (xFits ? "y = " + shortNumber(points[i].Y)
                                                                         : "x = " + shortNumber(points[i].X)) +
             ", outside -32768..32767";
    const double dx = x - px, dy = y - py;
    if (dx < -32768.0 || dx > 32767.0 || dy < -32768.0 || dy > 32767.0)
      return "point " + std::to_string(i + 1) + " would lie " + shortNumber(dx < -32768.0 || dx > 32767.0 ? dx : dy) +
             " units from the point before it; a glyph holds steps of at most 32767";
    px = x, py = y;
  }
  return "";
}

namespace {

// Flag bits of a simple glyph's points.
constexpr uint8_t PtOnCurve = 1;
constexpr uint8_t PtXShort = 2;
constexpr uint8_t PtYShort = 4;
constexpr uint8_t PtRepeat = 8;
constexpr uint8_t PtXSame = 16;  // with PtXShort: positive
constexpr uint8_t PtYSame = 32;  // with PtYShort: positive

// Flag bits of a component record.
constexpr uint16_t CfArgsAreWords = 1;
constexpr uint16_t CfArgsAreXYValues = 2;
constexpr uint16_t CfRoundXYToGrid = 4;
constexpr uint16_t CfHaveScale = 8;
constexpr uint16_t CfReservedBit4 = 16;
constexpr uint16_t CfMoreComponents = 32;
constexpr uint16_t CfXYScale = 64;
constexpr uint16_t CfTwoByTwo = 128;
constexpr uint16_t CfInstructions = 256;
constexpr uint16_t CfUseMyMetrics = 512;
constexpr uint16_t CfOverlapCompound = 0x0400;
constexpr uint16_t CfUnscaledOffset = 0x1000;
constexpr uint16_t CfOtherFlags = 0xFC00;  // the bits kept as read in OtherFlags

// The flag bit of a simple glyph's first point saying that its contours overlap.
constexpr uint8_t PtOverlapSimple = 0x40;

// A box of points, each side rounded to the nearest integer; zeros without points.
TGlyphIntBox RoundedBox(const TGlyphExtremes& e) {
  if (!e.Any) return {};
  return {Checked<int32_t>(e.XMin), Checked<int32_t>(e.YMin), Checked<int32_t>(e.XMax), Checked<int32_t>(e.YMax)};
}

// The box a header holds, rounded.
TGlyphIntBox BoxOf(const TGlyphHeader& h) {
  return {Checked<int32_t>(h.XMin), Checked<int32_t>(h.YMin), Checked<int32_t>(h.XMax), Checked<int32_t>(h.YMax)};
}

// A glyph whose bytes cannot be read as a glyph; the loader turns it into an empty glyph.
struct EBadGlyph {};

double F2Dot14ToDouble(int16_t v) { return v / 16384.0; }

int16_t DoubleToF2Dot14(double v) {
  double s = v * 16384.0;
  if (s != s) throw ERangeError("a scale factor is not a number");
  if (s >= 32767.0) return 32767;
  if (s <= -32768.0) return -32768;
  return static_cast<int16_t>(Nearest(s));
}

// Reads glyph bytes. Throws EBadGlyph when the bytes are not a sound glyph (ETruncated is
// turned into EBadGlyph by the caller too).
class TGlyphParser {
public:
  // Reads a simple glyph's header, checks that every byte its flags ask for is there, and
  // measures its points, without building point records.
  // The start every simple glyph has: numberOfContours, the box, the end points (each
  // beyond the one before: contours need at least one point each; kept in endPoints when
  // given) and the instructions' length, checked against the bytes. Sets the header's
  // counts and box; returns the position of the instructions.
  static size_t ReadSimpleHeader(TByteSpan d, TGlyphHeader& h, std::vector<uint16_t>* endPoints) {
    if (d.size() < 12) throw EBadGlyph{};
    const int16_t nc = GetS16(d, 0);
    if (nc < 0) throw EBadGlyph{};
    h.NumberOfContours = nc;
    h.XMin = GetS16(d, 2);
    h.YMin = GetS16(d, 4);
    h.XMax = GetS16(d, 6);
    h.YMax = GetS16(d, 8);
    size_t pos = 10;
    if (d.size() - pos < size_t(nc) * 2 + 2) throw EBadGlyph{};
    if (endPoints) endPoints->resize(size_t(nc));
    int32_t prev = -1;
    for (int i = 0; i < nc; ++i, pos += 2) {
      const uint16_t e = GetU16(d, pos);
      if (int32_t(e) <= prev) throw EBadGlyph{};
      if (endPoints) (*endPoints)[size_t(i)] = e;
      prev = e;
    }
    h.NumberOfPoints = prev + 1;
    h.InstructionLength = GetU16(d, pos);
    pos += 2;
    if (d.size() - pos < h.InstructionLength) throw EBadGlyph{};
    return pos;
  }

  // The flags of numPoints points from pos on into FFlags, with their repeat counts (a
  // repeat past the last point is damage); pos moves past them. Gives the bytes the x and
  // the y coordinates take, and whether the flags come in the runs the writer makes: a run
  // of one without a repeat count, longer runs with one, a run of the same flag only after a
  // full run of 256, and no flag bits beyond those of the point and its steps.
  struct TFlagRuns {
    size_t XBytes = 0;
    size_t YBytes = 0;
    bool Canonical = true;
  };
  TFlagRuns ReadFlags(TByteSpan d, size_t& pos, size_t numPoints) {
    TFlagRuns runs;
    FFlags.resize(numPoints);
    const uint8_t* p = d.data();
    const size_t end = d.size();
    uint8_t lastFlag = 0;
    size_t lastRun = 256;
    for (size_t i = 0; i < numPoints;) {
      if (pos >= end) throw EBadGlyph{};
      const uint8_t f = p[pos++];
      size_t count = 1;
      if (f & PtRepeat) {
        if (pos >= end) throw EBadGlyph{};
        count += p[pos++];
        if (count > numPoints - i) throw EBadGlyph{};
        runs.Canonical = runs.Canonical && count > 1;
      }
      // The writer sets the overlap bit on the first point alone, in a run of its own.
      const bool overlapAsWritten = (f & PtOverlapSimple) == 0 || (i == 0 && count == 1);
      runs.Canonical = runs.Canonical && (f & 0x80) == 0 && overlapAsWritten &&
                       (lastRun == 256 || (f & ~PtRepeat) != lastFlag);
      lastFlag = f & ~PtRepeat;
      lastRun = count;
      runs.XBytes += ((f & PtXShort) ? 1 : ((f & PtXSame) ? 0 : 2)) * count;
      runs.YBytes += ((f & PtYShort) ? 1 : ((f & PtYSame) ? 0 : 2)) * count;
      if (count == 1)
        FFlags[i] = f;
      else
        std::fill_n(FFlags.begin() + i, count, f);
      i += count;
    }
    return runs;
  }

  TGlyphExtremes ScanSimple(TByteSpan d, TGlyphHeader& h) {
    size_t pos = ReadSimpleHeader(d, h, nullptr);
    const size_t numPoints = size_t(h.NumberOfPoints);
    const uint16_t il = h.InstructionLength;
    pos += il;
    const uint8_t* p = d.data();
    const size_t end = d.size();
    const TFlagRuns runs = ReadFlags(d, pos, numPoints);
    const size_t coordBytes = runs.XBytes + runs.YBytes;
    bool canonical = runs.Canonical;
    if (end - pos < coordBytes) throw EBadGlyph{};
    h.NumberOfPoints = static_cast<int32_t>(numPoints);
    h.InstructionLength = il;
    FDataLength = pos + coordBytes;

    TGlyphExtremes e;
    FCanonical = canonical;
    if (numPoints == 0) return e;
    int32_t lo, hi;
    // Each step must also take the fewest bytes (and its sign bit be set only when it is
    // positive), as the writer writes it.
    auto measure = [&](uint8_t shortBit, uint8_t sameBit) {
      int32_t v = 0;
      lo = INT32_MAX, hi = INT32_MIN;
      for (size_t i = 0; i < numPoints; ++i) {
        const uint8_t f = FFlags[i];
        if (f & shortBit) {
          const int32_t b = p[pos++];
          v += (f & sameBit) ? b : -b;
          canonical = canonical && b != 0;
        } else if (!(f & sameBit)) {
          const int32_t step = int16_t(uint16_t(p[pos] << 8 | p[pos + 1]));
          v += step;
          pos += 2;
          canonical = canonical && (step < -255 || step > 255);
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    };
    measure(PtXShort, PtXSame);
    e.XMin = lo, e.XMax = hi;
    measure(PtYShort, PtYSame);
    e.YMin = lo, e.YMax = hi;
    e.Any = true;
    FCanonical = canonical && e.XMin >= -32768 && e.XMax <= 32767 && e.YMin >= -32768 && e.YMax <= 32767;
    return e;
  }

  // After ScanSimple: whether the glyph's bytes are, up to DataLength, what the writer would
  // write for it with the box as read; and the length of its data (the loca length may hold
  // padding beyond).
  bool Canonical() const { return FCanonical; }
  size_t DataLength() const { return FDataLength; }

  // Reads a simple glyph into g, reusing g's buffers.
  void ParseSimple(TByteSpan d, TGlyphSimpleData& g) {
    size_t pos = ReadSimpleHeader(d, g, &g.EndPoints);
    const size_t numPoints = size_t(g.NumberOfPoints);
    const uint16_t il = g.InstructionLength;
    g.Instructions.assign(d.begin() + pos, d.begin() + pos + il);
    pos += il;

    const uint8_t* p = d.data();
    const size_t end = d.size();
    const size_t xBytes = ReadFlags(d, pos, numPoints).XBytes;
    if (end - pos < xBytes) throw EBadGlyph{};
    g.Points.resize(numPoints);
    int32_t v = 0;
    for (size_t i = 0; i < numPoints; ++i) {
      const uint8_t f = FFlags[i];
      if (f & PtXShort) {
        const int32_t b = p[pos++];
        v += (f & PtXSame) ? b : -b;
      } else if (!(f & PtXSame)) {
        v += int16_t(uint16_t(p[pos] << 8 | p[pos + 1]));
        pos += 2;
      }
      g.Points[i].OnCurve = f & PtOnCurve;
      g.Points[i].X = v;
    }
    v = 0;
    for (size_t i = 0; i < numPoints; ++i) {
      const uint8_t f = FFlags[i];
      if (f & PtYShort) {
        if (pos >= end) throw EBadGlyph{};
        const int32_t b = p[pos++];
        v += (f & PtYSame) ? b : -b;
      } else if (!(f & PtYSame)) {
        if (end - pos < 2) throw EBadGlyph{};
        v += int16_t(uint16_t(p[pos] << 8 | p[pos + 1]));
        pos += 2;
      }
      g.Points[i].Y = v;
    }
    g.NumberOfPoints = static_cast<int32_t>(numPoints);
    g.OverlapSimple = numPoints > 0 && (FFlags[0] & PtOverlapSimple);
  }

  // How many component records the bytes of a composite glyph hold, as far as they go.
  static size_t CountComponents(TByteSpan d) {
    size_t count = 0, pos = 10;
    while (pos + 4 <= d.size()) {
      const uint16_t flags = GetU16(d, pos);
      ++count;
      if (!(flags & CfMoreComponents)) break;
      pos += 4 + ((flags & CfArgsAreWords) ? 4 : 2) +
             ((flags & CfHaveScale) ? 2 : (flags & CfXYScale) ? 4 : (flags & CfTwoByTwo) ? 8 : 0);
    }
    return count;
  }

  // Reads a composite glyph into entry. The components read whole before the data ends
  // are kept (truncated is then set), and so are instructions only when all their bytes are
  // there; a composite without one whole component is no glyph (EBadGlyph).
  void ParseComposite(TByteSpan d, TGlyphEntry& entry, bool& truncated) {
    auto c = std::make_unique<TGlyphCompositeData>();
    TByteReader r(d, 2);
    c->XMin = r.S16();
    c->YMin = r.S16();
    c->XMax = r.S16();
    c->YMax = r.S16();
    truncated = false;
    c->Components.reserve(CountComponents(d));
    uint16_t flags = 0;
    try {
      do {
        TGlyphComponent k;
        flags = r.U16();
        k.GlyphIndex = r.U16();
        k.ArgsAreXYValues = flags & CfArgsAreXYValues;
        int16_t a1, a2;
        if (flags & CfArgsAreWords) {
          a1 = r.S16();
          a2 = r.S16();
        } else if (k.ArgsAreXYValues) {
          a1 = r.S8();
          a2 = r.S8();
        } else {
          a1 = r.U8();
          a2 = r.U8();
        }
        if (k.ArgsAreXYValues) {
          k.DX = a1;
          k.DY = a2;
        } else {
          k.Point1 = a1;
          k.Point2 = a2;
        }
        if (flags & CfHaveScale) {
          k.XScale = k.YScale = F2Dot14ToDouble(r.S16());
        } else if (flags & CfXYScale) {
          k.XScale = F2Dot14ToDouble(r.S16());
          k.YScale = F2Dot14ToDouble(r.S16());
        } else if (flags & CfTwoByTwo) {
          k.XScale = F2Dot14ToDouble(r.S16());
          k.Scale01 = F2Dot14ToDouble(r.S16());
          k.Scale10 = F2Dot14ToDouble(r.S16());
          k.YScale = F2Dot14ToDouble(r.S16());
          k.HasTwoByTwo = true;
        }
        k.RoundXYToGrid = flags & CfRoundXYToGrid;
        k.ReservedBit4 = flags & CfReservedBit4;
        k.UseMyMetrics = flags & CfUseMyMetrics;
        k.OtherFlags = flags & CfOtherFlags;
        c->Components.push_back(k);
      } while (flags & CfMoreComponents);
      // Instructions follow when the last component says so.
      if (flags & CfInstructions) {
        const uint16_t il = r.U16();
        TByteSpan ins = r.Bytes(il);
        c->InstructionLength = il;
        c->Instructions.assign(ins.begin(), ins.end());
      }
    } catch (const ETruncated&) {
      truncated = true;
    }
    if (c->Components.empty()) throw EBadGlyph{};
    entry.Kind = TGlyphKind::Composite;
    entry.Composite = std::move(c);
  }

private:
  std::vector<uint8_t> FFlags;  // reused from glyph to glyph
  bool FCanonical = false;
  size_t FDataLength = 0;
};

// Drops every component that would make a composite contain itself: a depth-first walk
// from each composite in index order (iterative, so deep chains cannot exhaust the stack)
// removes a component whose glyph is still being walked, which is exactly the reference
// that closes a cycle. Returns, per glyph index, how many components it lost.
// Components must refer to glyphs of the list.
std::vector<std::pair<size_t, int>> DropCycleComponents(std::vector<TGlyphEntry>& glyphs) {
  const size_t n = glyphs.size();
  auto isComposite = [&](size_t v) { return glyphs[v].Kind == TGlyphKind::Composite && glyphs[v].Composite; };
  enum : uint8_t { NotYet, Walking, Done };
  std::vector<uint8_t> state(n, NotYet);
  struct TFrame { size_t V; size_t Edge; };
  std::vector<TFrame> calls;
  std::vector<std::pair<size_t, int>> dropped;
  for (size_t s = 0; s < n; ++s) {
    if (state[s] != NotYet || !isComposite(s)) continue;
    state[s] = Walking;
    calls.push_back({s, 0});
    while (!calls.empty()) {
      TFrame& top = calls.back();
      auto& comps = glyphs[top.V].Composite->Components;
      if (top.Edge < comps.size()) {
        const size_t w = comps[top.Edge].GlyphIndex;
        if (isComposite(w) && state[w] == Walking) {
          comps.erase(comps.begin() + top.Edge);
          if (dropped.empty() || dropped.back().first != top.V) dropped.push_back({top.V, 0});
          ++dropped.back().second;
          continue;
        }
        ++top.Edge;
        if (isComposite(w) && state[w] == NotYet) {
          state[w] = Walking;
          calls.push_back({w, 0});
        }
        continue;
      }
      state[top.V] = Done;
      calls.pop_back();
    }
  }
  return dropped;
}

std::string GlyphText(size_t index) { return "glyph " + std::to_string(index + 1); }

// Writes one glyph at out; returns the bytes written. The caller has room for the largest
// possible size of the glyph.
class TGlyphWriter {
  // Coordinates read from a file are whole numbers already; only edited ones need rounding.
  static int32_t RoundCoordinate(double v) {
    if (v >= -32768.0 && v <= 32767.0) {
      const int32_t i = static_cast<int32_t>(v);
      if (i == v) return i;
    }
    return Checked<int16_t>(v);
  }

public:
  static size_t MaxSize(const TGlyphEntry& e) {
    if (e.Kind == TGlyphKind::Simple && e.Simple)
      return 12 + 2 * e.Simple->EndPoints.size() + e.Simple->Instructions.size() + 5 * e.Simple->Points.size();
    if (e.Kind == TGlyphKind::Composite && e.Composite && !e.Composite->Components.empty())
      return 12 + 16 * e.Composite->Components.size() + e.Composite->Instructions.size();
    return 0;
  }

  size_t Write(const TGlyphEntry& e, uint8_t* out) {
    if (e.Kind == TGlyphKind::Simple && e.Simple) return WriteSimple(*e.Simple, out);
    if (e.Kind == TGlyphKind::Composite && e.Composite && !e.Composite->Components.empty())
      return WriteComposite(*e.Composite, out);
    return 0;  // empty, and composites without components
  }

private:
  static uint8_t* Put16(uint8_t* p, int64_t v) {
    PutU16(p, static_cast<uint16_t>(v));
    return p + 2;
  }
  static uint8_t* PutBox(uint8_t* p, double xMin, double yMin, double xMax, double yMax) {
    p = Put16(p, Checked<int16_t>(xMin));
    p = Put16(p, Checked<int16_t>(yMin));
    p = Put16(p, Checked<int16_t>(xMax));
    return Put16(p, Checked<int16_t>(yMax));
  }
  static uint8_t* PutInstructions(uint8_t* p, const TBytes& ins) {
    p = Put16(p, Checked<uint16_t>(ins.size()));
    if (!ins.empty()) std::memcpy(p, ins.data(), ins.size());
    return p + ins.size();
  }

public:
  static size_t MaxSize(const TGlyphHeader& h) {
    return 12 + 2 * size_t(h.NumberOfContours) + h.InstructionLength + 5 * size_t(h.NumberOfPoints);
  }

  size_t WriteSimple(const TGlyphSimpleData& g, uint8_t* out) {
    const size_t nc = g.EndPoints.size();
    const size_t np = g.Points.size();
    if (nc > 32767) throw ERangeError("more than 32767 contours");
    int64_t prev = -1;
    for (uint16_t e : g.EndPoints) {
      if (e <= prev) throw ERangeError("its contour end points do not increase");
      prev = e;
    }
    if (size_t(prev + 1) != np) throw ERangeError("its contour end points do not match its " + std::to_string(np) + " points");

    uint8_t* p = out;
    p = Put16(p, static_cast<int16_t>(nc));
    p = PutBox(p, g.XMin, g.YMin, g.XMax, g.YMax);
    for (uint16_t e : g.EndPoints) p = Put16(p, e);
    p = PutInstructions(p, g.Instructions);

    // Flags and deltas of the rounded coordinates.
    FFlags.resize(np);
    FDX.resize(np);
    FDY.resize(np);
    int32_t px = 0, py = 0;
    for (size_t i = 0; i < np; ++i) {
      const int32_t x = RoundCoordinate(g.Points[i].X);
      const int32_t y = RoundCoordinate(g.Points[i].Y);
      SetPoint(i, g.Points[i].OnCurve != 0, x - px, y - py);
      px = x;
      py = y;
    }
    if (g.OverlapSimple && np > 0) FFlags[0] |= PtOverlapSimple;
    return static_cast<size_t>(PutPoints(p, np) - out);
  }

  // The same bytes WriteSimple writes for the glyph these bytes hold when read (the bytes
  // were checked when the glyph was loaded), with the box given, straight from the bytes:
  // coordinates read from a file are whole numbers, so the steps between points are the
  // steps the file holds and no point record is needed. Returns NotTranscoded, writing
  // nothing that counts, when a coordinate lies outside 16 bits: WriteSimple then says which.
  static constexpr size_t NotTranscoded = SIZE_MAX;
  size_t TranscodeSimple(TByteSpan d, const TGlyphHeader& box, uint8_t* out) {
    const size_t nc = size_t(GetS16(d, 0));
    const uint8_t* src = d.data();
    size_t pos = 10 + 2 * nc;
    const size_t np = nc ? size_t(GetU16(d, pos - 2)) + 1 : 0;
    const size_t il = GetU16(d, pos);
    uint8_t* p = out;
    p = Put16(p, static_cast<int16_t>(nc));
    p = PutBox(p, box.XMin, box.YMin, box.XMax, box.YMax);
    std::memcpy(p, src + 10, 2 * nc + 2 + il);  // end points, instruction length, instructions
    p += 2 * nc + 2 + il;
    pos += 2 + il;

    FFlags.resize(np);
    for (size_t i = 0; i < np;) {
      const uint8_t f = src[pos++];
      size_t count = 1;
      if (f & PtRepeat) count += src[pos++];
      if (count == 1)
        FFlags[i] = f;
      else
        std::fill_n(FFlags.begin() + i, count, f);
      i += count;
    }
    FDX.resize(np);
    FDY.resize(np);
    bool outside = false;
    auto steps = [&](int16_t* to, uint8_t shortBit, uint8_t sameBit) {
      int32_t v = 0;
      for (size_t i = 0; i < np; ++i) {
        const uint8_t f = FFlags[i];
        int32_t step = 0;
        if (f & shortBit) {
          step = (f & sameBit) ? int32_t(src[pos]) : -int32_t(src[pos]);
          ++pos;
        } else if (!(f & sameBit)) {
          step = int16_t(uint16_t(src[pos] << 8 | src[pos + 1]));
          pos += 2;
        }
        v += step;
        outside |= v < -32768 || v > 32767;
        to[i] = static_cast<int16_t>(step);
      }
    };
    steps(FDX.data(), PtXShort, PtXSame);
    steps(FDY.data(), PtYShort, PtYSame);
    if (outside) return NotTranscoded;
    const bool overlap = np > 0 && (FFlags[0] & PtOverlapSimple);
    for (size_t i = 0; i < np; ++i)
      FFlags[i] = uint8_t((FFlags[i] & PtOnCurve) | StepBits(FDX[i], PtXShort, PtXSame) |
                          StepBits(FDY[i], PtYShort, PtYSame));
    if (overlap) FFlags[0] |= PtOverlapSimple;
    return static_cast<size_t>(PutPoints(p, np) - out);
  }

private:
  // Point i's flag and deltas; the flag array doubles as the source flags in TranscodeSimple,
  // which reads each source flag before it is replaced here.
  // The flag bits of one step along an axis: none for a 16-bit step, the short bit for a
  // one-byte step (with the same bit when positive), the same bit alone for no step.
  static uint8_t StepBits(int32_t step, uint8_t shortBit, uint8_t sameBit) {
    if (step == 0) return sameBit;
    if (step >= -255 && step <= 255) return step > 0 ? uint8_t(shortBit | sameBit) : shortBit;
    return 0;
  }

  void SetPoint(size_t i, bool onCurve, int32_t dx, int32_t dy) {
    if (dx < -32768 || dx > 32767 || dy < -32768 || dy > 32767)
      throw ERangeError("the step from point " + std::to_string(i) + " to point " + std::to_string(i + 1) +
                        " does not fit 16 bits");
    FFlags[i] = uint8_t((onCurve ? PtOnCurve : 0) | StepBits(dx, PtXShort, PtXSame) | StepBits(dy, PtYShort, PtYSame));
    FDX[i] = static_cast<int16_t>(dx);
    FDY[i] = static_cast<int16_t>(dy);
  }

  // Writes the flags (in runs) and the x and y deltas of np points set by SetPoint.
  uint8_t* PutPoints(uint8_t* p, size_t np) {
    // Runs of equal flags, at most 256 points each.
    for (size_t i = 0; i < np;) {
      const uint8_t f = FFlags[i];
      size_t run = 1;
      while (run < 256 && i + run < np && FFlags[i + run] == f) ++run;
      if (run == 1) {
        *p++ = f;
      } else {
        *p++ = f | PtRepeat;
        *p++ = static_cast<uint8_t>(run - 1);
      }
      i += run;
    }
    for (size_t i = 0; i < np; ++i) {
      const uint8_t f = FFlags[i];
      if (f & PtXShort) *p++ = static_cast<uint8_t>(FDX[i] < 0 ? -FDX[i] : FDX[i]);
      else if (!(f & PtXSame)) p = Put16(p, FDX[i]);
    }
    for (size_t i = 0; i < np; ++i) {
      const uint8_t f = FFlags[i];
      if (f & PtYShort) *p++ = static_cast<uint8_t>(FDY[i] < 0 ? -FDY[i] : FDY[i]);
      else if (!(f & PtYSame)) p = Put16(p, FDY[i]);
    }
    return p;
  }

  size_t WriteComposite(const TGlyphCompositeData& c, uint8_t* out) {
    uint8_t* p = out;
    p = Put16(p, -1);
    p = PutBox(p, c.XMin, c.YMin, c.XMax, c.YMax);
    const size_t count = c.Components.size();
    for (size_t i = 0; i < count; ++i) {
      const TGlyphComponent& k = c.Components[i];
      const bool last = i + 1 == count;
      const int32_t a1 = k.ArgsAreXYValues ? k.DX : k.Point1;
      const int32_t a2 = k.ArgsAreXYValues ? k.DY : k.Point2;
      // Offsets go into signed bytes, point numbers into unsigned bytes: a negative point
      // number (a word above 32767 as read) must stay a word.
      const int32_t lo = k.ArgsAreXYValues ? -128 : 0;
      const bool words = a1 < lo || a1 > 127 || a2 < lo || a2 > 127;
      uint16_t flags = 0;
      if (words) flags |= CfArgsAreWords;
      if (k.ArgsAreXYValues) flags |= CfArgsAreXYValues;
      if (k.RoundXYToGrid) flags |= CfRoundXYToGrid;
      if (k.ReservedBit4) flags |= CfReservedBit4;
      if (k.HasTwoByTwo) flags |= CfTwoByTwo;
      else if (k.XScale != k.YScale) flags |= CfXYScale;
      else if (k.XScale != 1.0) flags |= CfHaveScale;
      if (!last) flags |= CfMoreComponents;
      if (k.UseMyMetrics) flags |= CfUseMyMetrics;
      flags |= k.OtherFlags & CfOtherFlags;
      if (last && !c.Instructions.empty()) flags |= CfInstructions;
      p = Put16(p, flags);
      p = Put16(p, k.GlyphIndex);
      if (words) {
        p = Put16(p, a1);
        p = Put16(p, a2);
      } else {
        *p++ = static_cast<uint8_t>(a1);
        *p++ = static_cast<uint8_t>(a2);
      }
      if (flags & CfTwoByTwo) {
        p = Put16(p, DoubleToF2Dot14(k.XScale));
        p = Put16(p, DoubleToF2Dot14(k.Scale01));
        p = Put16(p, DoubleToF2Dot14(k.Scale10));
        p = Put16(p, DoubleToF2Dot14(k.YScale));
      } else if (flags & CfXYScale) {
        p = Put16(p, DoubleToF2Dot14(k.XScale));
        p = Put16(p, DoubleToF2Dot14(k.YScale));
      } else if (flags & CfHaveScale) {
        p = Put16(p, DoubleToF2Dot14(k.XScale));
      }
    }
    if (!c.Instructions.empty()) p = PutInstructions(p, c.Instructions);
    return static_cast<size_t>(p - out);
  }

  std::vector<uint8_t> FFlags;
  std::vector<int16_t> FDX, FDY;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// TGlyphEntry

TGlyphEntry::TGlyphEntry(const TGlyphEntry& other)
    : Kind(other.Kind),
      Simple(other.Simple ? std::make_unique<TGlyphSimpleData>(*other.Simple) : nullptr),
      Composite(other.Composite ? std::make_unique<TGlyphCompositeData>(*other.Composite) : nullptr),
      Selected(other.Selected) {}

TGlyphEntry& TGlyphEntry::operator=(const TGlyphEntry& other) {
  if (this != &other) {
    TGlyphEntry copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// ---------------------------------------------------------------------------------------
// Reading and writing

// Structural damage (no glyphs, an unknown loca format, a loca too short for its offsets)
// fails the load: no glyph could be found. Damage inside one glyph's bytes, or loca offsets
// of one glyph that lie outside glyf or run backwards, costs only that glyph, which is read
// as empty and listed in FDamaged, so the rest of the font can still be opened and mended.
bool TFTglyf::Load(TByteSpan glyf, TByteSpan loca, int16_t indexToLocFormat, uint16_t numGlyphs,
                   std::shared_ptr<const void> keepAlive) {
  try {
    Decode(glyf, loca, indexToLocFormat, numGlyphs, std::move(keepAlive));
    return true;
  } catch (const ERangeError&) {
    return false;
  }
}

void TFTglyf::Decode(TByteSpan glyf, TByteSpan loca, int16_t indexToLocFormat, uint16_t numGlyphs,
                     std::shared_ptr<const void> keepAlive) {
  Clear();
  if (numGlyphs == 0) throw ETableDecode("maxp gives the font no glyphs");
  if (indexToLocFormat != 0 && indexToLocFormat != 1)
    throw ETableDecode("head's indexToLocFormat " + std::to_string(indexToLocFormat) + " is neither 0 nor 1");
  const bool longLoca = indexToLocFormat == 1;
  if (loca.size() < (size_t(numGlyphs) + 1) * (longLoca ? 4 : 2))
    throw ETableDecode("loca holds " + std::to_string(loca.size()) + " bytes, too few for " + std::to_string(numGlyphs) +
                       " glyphs");
  auto offset = [&](size_t i) -> size_t {
    return longLoca ? GetU32(loca, 4 * i) : size_t(GetU16(loca, 2 * i)) * 2;
  };
  try {
    // The glyph bytes stay where the owner keeps them, or in a copy of their own (not
    // zeroed first: every byte is written at once).
    std::shared_ptr<const uint8_t> source;
    if (keepAlive) {
      source = std::shared_ptr<const uint8_t>(std::move(keepAlive), glyf.data());
    } else {
      std::shared_ptr<uint8_t[]> copy = std::make_shared_for_overwrite<uint8_t[]>(glyf.size());
      if (!glyf.empty()) std::memcpy(copy.get(), glyf.data(), glyf.size());
      source = std::shared_ptr<const uint8_t>(copy, copy.get());
    }
    const TByteSpan src(source.get(), glyf.size());
    std::vector<TGlyphEntry> glyphs(numGlyphs);
    std::vector<TPending> pending(numGlyphs);
    std::vector<TDamagedGlyph> damage;
    std::vector<std::pair<size_t, TKeptBox>> keptSimple;  // boxes as read that are not the outline's
    size_t pendingCount = 0;
    TGlyphParser parser;
    auto emptied = [&](size_t i, const char* reason) {
      glyphs[i] = TGlyphEntry();
      pending[i] = TPending();
      damage.push_back({static_cast<int>(i + 1), true, 0, reason});
    };
    // A composite that lost components; one that lost all of them is empty.
    auto lostComponents = [&](size_t i, int count, const std::string& reason) {
      if (glyphs[i].Composite->Components.empty()) {
        emptied(i, (reason + " and no component is left").c_str());
        return;
      }
      damage.push_back({static_cast<int>(i + 1), false, count, reason});
    };
    size_t start = offset(0);
    for (size_t i = 0; i < numGlyphs; ++i) {
      const size_t end = offset(i + 1);
      const size_t from = start;
      start = end;
      if (end == from) continue;  // empty glyph
      if (end < from) {
        emptied(i, "its loca offsets run backwards");
        continue;
      }
      if (end > src.size()) {
        emptied(i, "its loca offsets lie past the end of the glyph data");
        continue;
      }
      try {
        const TByteSpan d = src.subspan(from, end - from);
        if (d.size() < 10) throw EBadGlyph{};
        const int16_t nc = GetS16(d, 0);
        if (nc < -1) throw EBadGlyph{};
        if (nc == -1) {
          bool truncated = false;
          parser.ParseComposite(d, glyphs[i], truncated);
          if (truncated) damage.push_back({static_cast<int>(i + 1), false, 0, "its data ends in the middle"});
        } else {
          const TGlyphIntBox box = RoundedBox(parser.ScanSimple(d, pending[i].Header));
          if (!(box == BoxOf(pending[i].Header))) keptSimple.push_back({i, {BoxOf(pending[i].Header), box}});
          pending[i].Offset = static_cast<uint32_t>(from);
          pending[i].Length = static_cast<uint32_t>(end - from);
          pending[i].CopyLength = parser.Canonical() ? static_cast<uint32_t>(parser.DataLength()) : 0;
          glyphs[i].Kind = TGlyphKind::Simple;
          ++pendingCount;
        }
      } catch (const EBadGlyph&) {
        emptied(i, "its data is malformed");
      } catch (const ETruncated&) {
        emptied(i, "its data is malformed");
      }
    }
    // Components must place glyphs of the font: the others are left out.
    for (size_t i = 0; i < numGlyphs; ++i) {
      if (glyphs[i].Kind != TGlyphKind::Composite) continue;
      auto& comps = glyphs[i].Composite->Components;
      const size_t before = comps.size();
      comps.erase(std::remove_if(comps.begin(), comps.end(),
                                 [&](const TGlyphComponent& k) { return k.GlyphIndex >= numGlyphs; }),
                  comps.end());
      if (comps.size() != before)
        lostComponents(i, static_cast<int>(before - comps.size()), "a component places a glyph outside the font");
    }
    // A composite that contains itself cannot be drawn or measured: the reference closing
    // each cycle goes.
    for (const auto& [i, count] : DropCycleComponents(glyphs))
      lostComponents(i, count, "a component makes the glyph contain itself");

    // One record per glyph, the first reason found; a glyph emptied later counts as emptied.
    std::stable_sort(damage.begin(), damage.end(),
                     [](const TDamagedGlyph& a, const TDamagedGlyph& b) { return a.GlyphNumber < b.GlyphNumber; });
    for (const TDamagedGlyph& d : damage) {
      if (!FDamageDetails.empty() && FDamageDetails.back().GlyphNumber == d.GlyphNumber) {
        TDamagedGlyph& kept = FDamageDetails.back();
        kept.Emptied = kept.Emptied || d.Emptied;
        kept.DroppedComponents += d.DroppedComponents;
        continue;
      }
      FDamageDetails.push_back(d);
    }
    for (const TDamagedGlyph& d : FDamageDetails) FDamaged.push_back(d.GlyphNumber);
    FGlyphs = std::move(glyphs);
    FPending = std::move(pending);
    FPendingCount = pendingCount;
    if (pendingCount) FSource = std::move(source);
    for (const auto& [i, kept] : keptSimple) {
      if (FGlyphs[i].Kind != TGlyphKind::Simple) continue;
      if (FKeptBoxSlot.empty()) FKeptBoxSlot.assign(FGlyphs.size(), 0);
      FKeptBoxes.push_back(kept);
      FKeptBoxSlot[i] = static_cast<uint32_t>(FKeptBoxes.size());
    }
    FindKeptCompositeBoxes();
  } catch (const ERangeError&) {
    Clear();
    throw;
  }
}

std::string TFTglyf::DamageSummary(size_t shown) const {
  if (FDamageDetails.empty()) return "";
  size_t emptied = 0;
  for (const TDamagedGlyph& d : FDamageDetails) emptied += d.Emptied ? 1 : 0;
  const size_t partial = FDamageDetails.size() - emptied;
  auto glyphs = [](size_t count) { return std::to_string(count) + (count == 1 ? " glyph" : " glyphs"); };
  std::string text;
  if (emptied) text = glyphs(emptied) + (emptied == 1 ? " could not be read and is" : " could not be read and are") + " held empty";
  if (partial) {
    if (!text.empty()) text += "; ";
    text += glyphs(partial) + " lost components that could not be used";
  }
  text += FDamageDetails.size() == 1 ? " (glyph index " : " (glyph indices ";
  for (size_t i = 0; i < FDamageDetails.size() && i < shown; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(FDamageDetails[i].GlyphNumber - 1);
  }
  if (FDamageDetails.size() > shown) text += ", ...";
  return text + ")";
}

void TFTglyf::ForgetDamage() {
  FDamaged.clear();
  FDamageDetails.clear();
}

TBytes TFTglyf::Serialize(TBytes& locaOut, int16_t& indexToLocFormatOut) const {
  TBytes out;
  SerializeAppending(out, locaOut, indexToLocFormatOut);
  return out;
}

void TFTglyf::SerializeAppending(TBytes& out, TBytes& locaOut, int16_t& indexToLocFormatOut) const {
  const size_t n = FGlyphs.size();
  if (n > 65535) throw ERangeError("a font holds at most 65535 glyphs");
  // Glyphs still in file form come out at about their old size, which sizes the table's
  // reservation; the largest possible size of any glyph sizes the scratch buffer.
  size_t estimate = 0, largest = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t room = (Pending(i) ? TGlyphWriter::MaxSize(*Pending(i)) : TGlyphWriter::MaxSize(FGlyphs[i])) + 1;
    estimate += (FPending[i].Length ? FPending[i].Length + 1 : room);
    largest = std::max(largest, room);
  }
  // Each glyph is written into a scratch buffer with room for its largest possible size and
  // appended to the table, whose memory is reserved once and so written only once.
  const size_t start = out.size();
  out.reserve(start + estimate + estimate / 16 + largest);
  TBytes glyph(largest + 1);
  TBytes loca((n + 1) * 4);
  TGlyphWriter writer;
  TGlyphSimpleData scratch;
  size_t pos = 0;
  for (size_t i = 0; i < n; ++i) {
    if (pos > 0xFFFFFFFFu) throw ERangeError("the glyph data exceeds 4 GB");
    PutU32(&loca[4 * i], static_cast<uint32_t>(pos));
    const TGlyphHeader* pending = Pending(i);
    size_t written = TGlyphWriter::NotTranscoded;
    try {
      if (pending && FPending[i].BoxAsRead && FPending[i].CopyLength) {
        // Bytes already as the writer would write them, box included: taken as they are.
        written = FPending[i].CopyLength;
        std::memcpy(glyph.data(), FSource.get() + FPending[i].Offset, written);
      } else if (pending)
        written = writer.TranscodeSimple(TByteSpan(FSource.get() + FPending[i].Offset, FPending[i].Length),
                                         *pending, glyph.data());
      if (written == TGlyphWriter::NotTranscoded)
        written = pending ? writer.WriteSimple(SimpleView(static_cast<int>(i + 1), scratch), glyph.data())
                          : writer.Write(FGlyphs[i], glyph.data());
    } catch (const ERangeError& e) {
      throw ERangeError("Cannot write " + GlyphText(i) + ": " + e.what());
    }
    if (written & 1) glyph[written++] = 0;  // every glyph starts at an even offset
    out.insert(out.end(), glyph.begin(), glyph.begin() + static_cast<std::ptrdiff_t>(written));
    pos += written;
  }
  if (pos > 0xFFFFFFFFu) throw ERangeError("the glyph data exceeds 4 GB");
  PutU32(&loca[4 * n], static_cast<uint32_t>(pos));
  if (out.size() - start != pos) throw ERangeError("the glyph data changed size while it was written");
  locaOut = std::move(loca);
  indexToLocFormatOut = 1;  // loca is always written with 32-bit offsets
}

// ---------------------------------------------------------------------------------------
// The list

void TFTglyf::Clear() {
  FGlyphs.clear();
  FPending.clear();
  FPendingCount = 0;
  FSource.reset();
  FDamaged.clear();
  FDamageDetails.clear();
  FKeptBoxSlot.clear();
  FKeptBoxes.clear();
}

size_t TFTglyf::Index(int n) const {
  if (n < 1 || n > Count()) throw ERangeError("glyph number " + std::to_string(n) + " does not exist");
  return size_t(n - 1);
}

void TFTglyf::DecodePending(size_t i) const {
  TPending& p = FPending[i];
  if (!p.Length) return;
  auto g = std::make_unique<TGlyphSimpleData>();
  try {
    TGlyphParser().ParseSimple(TByteSpan(FSource.get() + p.Offset, p.Length), *g);
  } catch (const EBadGlyph&) {
    *g = TGlyphSimpleData();  // cannot happen: the bytes were checked when loading
  } catch (const ETruncated&) {
    *g = TGlyphSimpleData();
  }
  g->XMin = p.Header.XMin;
  g->YMin = p.Header.YMin;
  g->XMax = p.Header.XMax;
  g->YMax = p.Header.YMax;
  FGlyphs[i].Simple = std::move(g);
  p = TPending();
  if (--FPendingCount == 0) FSource.reset();
}

const std::vector<TGlyphEntry>& TFTglyf::Entries() const {
  for (size_t i = 0; FPendingCount && i < FGlyphs.size(); ++i) DecodePending(i);
  return FGlyphs;
}

TGlyphEntry& TFTglyf::Entry(int n) { return Decoded(n); }
const TGlyphEntry& TFTglyf::Entry(int n) const { return Decoded(n); }

// ---------------------------------------------------------------------------------------
// Per glyph

TGlyphKind TFTglyf::GlyphKind(int n) const { return FGlyphs[Index(n)].Kind; }

void TFTglyf::SetGlyphKind(int n, TGlyphKind kind) {
  TGlyphEntry& e = Decoded(n);
  if (kind != TGlyphKind::Empty && kind != TGlyphKind::Composite && kind != TGlyphKind::Simple)
    throw ERangeError("glyph kind " + std::to_string(int(kind)) + " does not exist");
  if (kind == TGlyphKind::Composite) e.Composite = std::make_unique<TGlyphCompositeData>();
  if (kind == TGlyphKind::Simple) e.Simple = std::make_unique<TGlyphSimpleData>();
  e.Kind = kind;
  e.Selected = true;
}

void TFTglyf::MakeSimple(int n) {
  TGlyphEntry& e = Decoded(n);
  e.Simple = std::make_unique<TGlyphSimpleData>();
  e.Kind = TGlyphKind::Simple;
  e.Selected = true;
}

void TFTglyf::MakeEmpty(int n) {
  TGlyphEntry& e = Decoded(n);
  e.Simple.reset();
  e.Composite.reset();
  e.Kind = TGlyphKind::Empty;
  e.Selected = false;
}

TGlyphSimpleData& TFTglyf::Simple(int n) {
  TGlyphEntry& e = Decoded(n);
  if (e.Kind != TGlyphKind::Simple || !e.Simple)
    throw ERangeError("glyph " + std::to_string(n) + " is not a simple glyph");
  return *e.Simple;
}

const TGlyphSimpleData& TFTglyf::Simple(int n) const {
  const TGlyphEntry& e = Decoded(n);
  if (e.Kind != TGlyphKind::Simple || !e.Simple)
    throw ERangeError("glyph " + std::to_string(n) + " is not a simple glyph");
  return *e.Simple;
}

const TGlyphSimpleData& TFTglyf::SimpleView(int n, TGlyphSimpleData& scratch) const {
  const size_t i = Index(n);
  const TPending& p = FPending[i];
  if (!p.Length) return Simple(n);
  try {
    TGlyphParser().ParseSimple(TByteSpan(FSource.get() + p.Offset, p.Length), scratch);
  } catch (const EBadGlyph&) {
    scratch = TGlyphSimpleData();  // cannot happen: the bytes were checked when loading
  } catch (const ETruncated&) {
    scratch = TGlyphSimpleData();
  }
  scratch.XMin = p.Header.XMin;
  scratch.YMin = p.Header.YMin;
  scratch.XMax = p.Header.XMax;
  scratch.YMax = p.Header.YMax;
  return scratch;
}

TGlyphHeader TFTglyf::GetHeader(int n) const {
  if (const TGlyphHeader* h = Pending(Index(n))) return *h;
  return Simple(n).Header();
}

namespace {
// The counts of a simple glyph's header follow its arrays.
void SyncCounts(TGlyphSimpleData& g) {
  g.NumberOfContours = Checked<int16_t>(g.EndPoints.size());
  g.NumberOfPoints = Checked<int32_t>(g.Points.size());
  g.InstructionLength = Checked<uint16_t>(g.Instructions.size());
}
}  // namespace

void TFTglyf::SetHeader(int n, const TGlyphHeader& header) {
  const size_t i = Index(n);
  if (FPending[i].Length) {  // the counts stay those of the glyph's bytes
    SetBox(n, header.XMin, header.YMin, header.XMax, header.YMax);
    return;
  }
  TGlyphSimpleData& g = Simple(n);
  g.Header() = header;
  SyncCounts(g);
}

TGlyphArrays TFTglyf::GetArrays(int n) const {
  const TGlyphSimpleData& g = Simple(n);
  return TGlyphArrays{g.Points, g.EndPoints, g.Instructions};
}

void TFTglyf::SetArrays(int n, std::vector<TGlyphPoint> points, std::vector<uint16_t> endPoints,
                        TBytes instructions) {
  TGlyphSimpleData& g = Simple(n);
  if (endPoints.size() > 32767) throw ERangeError("a glyph holds at most 32767 contours");
  if (instructions.size() > 65535) throw ERangeError("a glyph holds at most 65535 instruction bytes");
  g.Points = std::move(points);
  g.EndPoints = std::move(endPoints);
  g.Instructions = std::move(instructions);
  SyncCounts(g);
}

TGlyphIntBox TFTglyf::GetBox(int n) const {
  const size_t i = Index(n);
  const TGlyphEntry& e = FGlyphs[i];
  double b[4];
  if (const TGlyphHeader* h = Pending(i)) {
    b[0] = h->XMin; b[1] = h->YMin; b[2] = h->XMax; b[3] = h->YMax;
  } else if (e.Kind == TGlyphKind::Simple && e.Simple) {
    b[0] = e.Simple->XMin; b[1] = e.Simple->YMin; b[2] = e.Simple->XMax; b[3] = e.Simple->YMax;
  } else if (e.Kind == TGlyphKind::Composite && e.Composite) {
    b[0] = e.Composite->XMin; b[1] = e.Composite->YMin; b[2] = e.Composite->XMax; b[3] = e.Composite->YMax;
  } else {
    return {};
  }
  return {Checked<int32_t>(b[0]), Checked<int32_t>(b[1]), Checked<int32_t>(b[2]), Checked<int32_t>(b[3])};
}

void TFTglyf::SetBox(int n, double xMin, double yMin, double xMax, double yMax) {
  const size_t i = Index(n);
  TGlyphEntry& e = FGlyphs[i];
  if (FPending[i].Length) {
    TGlyphHeader& h = FPending[i].Header;
    if (h.XMin == xMin && h.YMin == yMin && h.XMax == xMax && h.YMax == yMax) return;
    h.XMin = xMin, h.YMin = yMin, h.XMax = xMax, h.YMax = yMax;
    FPending[i].BoxAsRead = false;
  } else if (e.Kind == TGlyphKind::Simple && e.Simple) {
    e.Simple->XMin = xMin, e.Simple->YMin = yMin, e.Simple->XMax = xMax, e.Simple->YMax = yMax;
  } else if (e.Kind == TGlyphKind::Composite && e.Composite) {
    e.Composite->XMin = xMin, e.Composite->YMin = yMin, e.Composite->XMax = xMax, e.Composite->YMax = yMax;
  }
}

TGlyphExtremes TFTglyf::SimpleExtremes(int n) const {
  const size_t i = Index(n);
  const TPending& p = FPending[i];
  if (p.Length && p.BoxAsRead) {
    // Measured when the glyph was read: its box as read, or the measured one kept beside it.
    TGlyphExtremes x;
    if (p.Header.NumberOfContours == 0) return x;
    const TGlyphIntBox b = !FKeptBoxSlot.empty() && FKeptBoxSlot[i] ? FKeptBoxes[FKeptBoxSlot[i] - 1].Measured
                                                                    : BoxOf(p.Header);
    return {true, double(b.XMin), double(b.YMin), double(b.XMax), double(b.YMax)};
  }
  if (p.Length) {
    TGlyphHeader scratch;
    return TGlyphParser().ScanSimple(TByteSpan(FSource.get() + p.Offset, p.Length), scratch);
  }
  const TGlyphEntry& e = FGlyphs[i];
  if (e.Kind != TGlyphKind::Simple || !e.Simple)
    throw ERangeError("glyph " + std::to_string(n) + " is not a simple glyph");
  const TGlyphSimpleData& g = *e.Simple;
  TGlyphExtremes x;
  if (g.EndPoints.empty()) return x;
  // Only the points of the contours count, as when the glyph is drawn.
  int64_t previous = -1;
  for (uint16_t end : g.EndPoints) {
    if (end <= previous) throw ERangeError("glyph end points do not increase");
    previous = end;
  }
  const size_t total = size_t(previous) + 1;
  if (total > g.Points.size()) throw ERangeError("glyph end points lie beyond its points");
  x.Any = true;
  x.XMin = x.XMax = g.Points[0].X;
  x.YMin = x.YMax = g.Points[0].Y;
  for (size_t k = 1; k < total; ++k) {
    const TGlyphPoint& pt = g.Points[k];
    x.XMin = std::min(x.XMin, pt.X);
    x.XMax = std::max(x.XMax, pt.X);
    x.YMin = std::min(x.YMin, pt.Y);
    x.YMax = std::max(x.YMax, pt.Y);
  }
  return x;
}

int32_t TFTglyf::SimpleContourCount(int n) const {
  const size_t i = Index(n);
  if (const TGlyphHeader* h = Pending(i)) return h->NumberOfContours;
  const TGlyphEntry& e = FGlyphs[i];
  return e.Kind == TGlyphKind::Simple && e.Simple ? static_cast<int32_t>(e.Simple->EndPoints.size()) : 0;
}

bool TFTglyf::ClearInstructions(int n) {
  TGlyphEntry& e = Decoded(n);
  TBytes* ins = nullptr;
  uint16_t* len = nullptr;
  if (e.Kind == TGlyphKind::Simple && e.Simple) {
    ins = &e.Simple->Instructions;
    len = &e.Simple->InstructionLength;
  } else if (e.Kind == TGlyphKind::Composite && e.Composite) {
    ins = &e.Composite->Instructions;
    len = &e.Composite->InstructionLength;
  }
  if (!ins) return false;
  const bool had = !ins->empty();
  TBytes().swap(*ins);
  *len = 0;
  return had;
}

// ---------------------------------------------------------------------------------------
// Components (composite glyphs are never pending)

int32_t TFTglyf::ComponentCount(int n) const {
  const TGlyphEntry& e = FGlyphs[Index(n)];
  return e.Kind == TGlyphKind::Composite && e.Composite ? e.Composite->ComponentCount() : 0;
}

TGlyphCompositeData& TFTglyf::Composite(int n) {
  TGlyphEntry& e = FGlyphs[Index(n)];
  if (e.Kind != TGlyphKind::Composite || !e.Composite)
    throw ERangeError("glyph " + std::to_string(n) + " is not a composite glyph");
  return *e.Composite;
}

const TGlyphCompositeData& TFTglyf::Composite(int n) const {
  const TGlyphEntry& e = FGlyphs[Index(n)];
  if (e.Kind != TGlyphKind::Composite || !e.Composite)
    throw ERangeError("glyph " + std::to_string(n) + " is not a composite glyph");
  return *e.Composite;
}

std::vector<TGlyphComponent>& TFTglyf::Components(int n) { return Composite(n).Components; }
const std::vector<TGlyphComponent>& TFTglyf::Components(int n) const { return Composite(n).Components; }

bool TFTglyf::ContainsGlyph(int n, uint16_t glyphIndex) const {
  const size_t start = Index(n);
  if (start == glyphIndex) return true;
  std::vector<char> seen(FGlyphs.size(), 0);
  std::vector<size_t> todo{start};
  seen[start] = 1;
  while (!todo.empty()) {
    const TGlyphEntry& e = FGlyphs[todo.back()];
    todo.pop_back();
    if (e.Kind != TGlyphKind::Composite || !e.Composite) continue;
    for (const auto& k : e.Composite->Components) {
      if (k.GlyphIndex == glyphIndex) return true;
      if (k.GlyphIndex < seen.size() && !seen[k.GlyphIndex]) {
        seen[k.GlyphIndex] = 1;
        todo.push_back(k.GlyphIndex);
      }
    }
  }
  return false;
}

int32_t TFTglyf::AddComponent(int n, uint16_t glyphIndex) {
  TGlyphCompositeData& c = Composite(n);
  if (glyphIndex >= FGlyphs.size())
    throw ERangeError("glyph index " + std::to_string(glyphIndex) + " does not exist");
  if (ContainsGlyph(glyphIndex + 1, static_cast<uint16_t>(n - 1)))
    throw ECycleError("glyph " + std::to_string(glyphIndex + 1) + " contains glyph " + std::to_string(n) +
                      ": a composite glyph cannot contain itself");
  TGlyphComponent k;
  k.GlyphIndex = glyphIndex;
  k.DX = k.DY = 0;
  k.XScale = k.YScale = k.Scale01 = k.Scale10 = 1.0;
  k.Point1 = k.Point2 = 0;
  k.ArgsAreXYValues = true;
  k.RoundXYToGrid = true;
  k.ReservedBit4 = k.HasTwoByTwo = k.UseMyMetrics = false;
  k.OtherFlags = CfUnscaledOffset;
  c.Components.push_back(k);
  return c.ComponentCount();
}

bool TFTglyf::DeleteComponent(int n, int position) {
  TGlyphEntry& e = FGlyphs[Index(n)];
  if (e.Kind != TGlyphKind::Composite || !e.Composite) return false;
  auto& comps = e.Composite->Components;
  if (position < 1 || position > static_cast<int>(comps.size())) return false;
  // Overlap compound is a mark of the whole glyph, carried by its first component.
  if (position == 1 && comps.size() > 1 && (comps[0].OtherFlags & CfOverlapCompound))
    comps[1].OtherFlags |= CfOverlapCompound;
  comps.erase(comps.begin() + (position - 1));
  return true;
}

bool TFTglyf::MoveComponent(int n, int from, int to) {
  TGlyphEntry& e = FGlyphs[Index(n)];
  if (e.Kind != TGlyphKind::Composite || !e.Composite) return false;
  auto& comps = e.Composite->Components;
  const int count = static_cast<int>(comps.size());
  if (from < 1 || from > count || to < 1 || to > count) return false;
  const bool overlap = (comps[0].OtherFlags & CfOverlapCompound) != 0;
  comps[0].OtherFlags &= uint16_t(~CfOverlapCompound);
  const TGlyphComponent moved = comps[size_t(from - 1)];
  comps.erase(comps.begin() + (from - 1));
  comps.insert(comps.begin() + (to - 1), moved);
  if (overlap) comps[0].OtherFlags |= CfOverlapCompound;
  return true;
}

// ---------------------------------------------------------------------------------------
// Measuring outlines

TComponentsFirstWalk::TComponentsFirstWalk(const TFTglyf& glyf)
    : FGlyf(glyf), FState(size_t(glyf.Count()), NotYet), FHeight(size_t(glyf.Count()), 0) {}

bool TComponentsFirstWalk::Expand(size_t v) {
  const int n = static_cast<int>(v + 1);
  if (FGlyf.ComponentCount(n) == 0) return true;  // simple, empty, or a composite placing nothing
  const auto& components = FGlyf.Components(n);
  if (FState[v] == NotYet) {
    FState[v] = Walking;
    for (const TGlyphComponent& c : components) {
      const size_t w = c.GlyphIndex;
      if (w >= FState.size())
        throw ERangeError("component places glyph " + std::to_string(w + 1) + " outside the font");
      if (FState[w] == Walking) throw ECycleError("composite glyph " + std::to_string(w + 1) + " contains itself");
      if (FState[w] == NotYet) FStack.push_back(w);
    }
    return false;
  }
  // Every component is settled: this composite is next.
  uint32_t height = 0;
  for (const TGlyphComponent& c : components) height = std::max(height, FHeight[c.GlyphIndex]);
  FHeight[v] = height + 1;
  if (FHeight[v] > MaxComponentNesting) throw ERangeError("composite glyphs nested too deep");
  return true;
}

namespace {

bool AxisAligned(const TGlyphComponent& c) { return !c.HasTwoByTwo || (c.Scale01 == 0.0 && c.Scale10 == 0.0); }

// Convex hull (counter-clockwise, without collinear points) of a set of points.
std::vector<TPlacedPoint> ConvexHull(std::vector<TPlacedPoint> points) {
  std::sort(points.begin(), points.end(),
            [](const TPlacedPoint& a, const TPlacedPoint& b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); });
  points.erase(std::unique(points.begin(), points.end(),
                           [](const TPlacedPoint& a, const TPlacedPoint& b) { return a.X == b.X && a.Y == b.Y; }),
               points.end());
  if (points.size() < 3) return points;
  auto cross = [](const TPlacedPoint& o, const TPlacedPoint& a, const TPlacedPoint& b) {
    return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
  };
  std::vector<TPlacedPoint> hull(2 * points.size());
  size_t k = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  return hull;
}

// The unrounded extremes of the points every glyph places, in its own units, each glyph
// measured once. A component placed with scales only (the usual case) moves its glyph's
// extremes with it: the mapping is monotonic along each axis, so the placed extremes are
// the extremes of the placed points. A rotated or slanted component needs the placed
// points themselves; the convex hull of its glyph's points stands for them (it holds every
// extreme in any direction), also memoised per glyph.
class TGlyphExtremesMemo {
public:
  explicit TGlyphExtremesMemo(const TFTglyf& glyf) : FGlyf(glyf), FWalk(glyf), FExtremes(size_t(glyf.Count())) {}

  // For a walk over every glyph: each glyph's extremes, components first.
  template <class F>
  void ForEach(F&& visit) {
    for (size_t v = 0; v < FExtremes.size(); ++v)
      FWalk.Settle(v, [&](size_t w) {
        FExtremes[w] = Measure(w);
        visit(w, FExtremes[w]);
      });
  }

  const TGlyphExtremes& Of(int n) {
    FWalk.Settle(size_t(n - 1), [this](size_t v) { FExtremes[v] = Measure(v); });
    return FExtremes[size_t(n - 1)];
  }

private:
  static void Take(TGlyphExtremes& e, double x, double y) {
    if (!e.Any) {
      e = {true, x, y, x, y};
      return;
    }
    e.XMin = std::min(e.XMin, x);
    e.XMax = std::max(e.XMax, x);
    e.YMin = std::min(e.YMin, y);
    e.YMax = std::max(e.YMax, y);
  }

  TGlyphExtremes Measure(size_t v) {
    const int n = static_cast<int>(v + 1);
    const TGlyphKind kind = FGlyf.GlyphKind(n);
    if (kind == TGlyphKind::Simple) return FGlyf.SimpleExtremes(n);
    TGlyphExtremes e;
    if (kind != TGlyphKind::Composite) return e;
    for (const TGlyphComponent& c : FGlyf.Components(n)) {
      const TGlyphExtremes& sub = FExtremes[c.GlyphIndex];
      if (!sub.Any) continue;
      if (AxisAligned(c)) {
        const TPlacedPoint low = PlaceByComponent(c, sub.XMin, sub.YMin);
        const TPlacedPoint high = PlaceByComponent(c, sub.XMax, sub.YMax);
        Take(e, low.X, low.Y);
        Take(e, high.X, high.Y);
      } else {
        for (const TPlacedPoint& p : Hull(c.GlyphIndex)) {
          const TPlacedPoint q = PlaceByComponent(c, p.X, p.Y);
          Take(e, q.X, q.Y);
        }
      }
    }
    return e;
  }

  // The hull of the points glyph index v places (its components are settled already, so
  // the recursion is no deeper than the nesting the walk allowed).
  const std::vector<TPlacedPoint>& Hull(size_t v) {
    auto found = FHulls.find(v);
    if (found != FHulls.end()) return found->second;
    const int n = static_cast<int>(v + 1);
    std::vector<TPlacedPoint> points;
    if (FGlyf.GlyphKind(n) == TGlyphKind::Simple && FExtremes[v].Any) {
      const TGlyphSimpleData& g = FGlyf.SimpleView(n, FScratch);
      const size_t total = size_t(g.EndPoints.back()) + 1;
      for (size_t i = 0; i < total; ++i) points.push_back({g.Points[i].X, g.Points[i].Y});
    } else if (FGlyf.GlyphKind(n) == TGlyphKind::Composite) {
      for (const TGlyphComponent& c : FGlyf.Components(n)) {
        if (!FExtremes[c.GlyphIndex].Any) continue;
        for (const TPlacedPoint& p : Hull(c.GlyphIndex)) points.push_back(PlaceByComponent(c, p.X, p.Y));
      }
    }
    return FHulls.emplace(v, ConvexHull(std::move(points))).first->second;
  }

  const TFTglyf& FGlyf;
  TComponentsFirstWalk FWalk;
  std::vector<TGlyphExtremes> FExtremes;
  std::unordered_map<size_t, std::vector<TPlacedPoint>> FHulls;
  TGlyphSimpleData FScratch;
};



}  // namespace

TGlyphExtremes TFTglyf::MeasureExtremes(int n) const {
  Index(n);
  if (GlyphKind(n) == TGlyphKind::Simple) return SimpleExtremes(n);
  TGlyphExtremesMemo memo(*this);
  return memo.Of(n);
}

std::vector<TGlyphIntBox> TFTglyf::MeasureAllBoxes() const {
  std::vector<TGlyphIntBox> boxes(FGlyphs.size());
  TGlyphExtremesMemo memo(*this);
  memo.ForEach([&](size_t v, const TGlyphExtremes& e) { boxes[v] = RoundedBox(e); });
  return boxes;
}

void TFTglyf::RecalcAllBoxes() {
  const std::vector<TGlyphIntBox> boxes = MeasureAllBoxes();
  for (size_t v = 0; v < FGlyphs.size(); ++v) {
    const int n = static_cast<int>(v + 1);
    const TGlyphKind kind = GlyphKind(n);
    if (kind != TGlyphKind::Simple && kind != TGlyphKind::Composite) continue;
    TGlyphIntBox box = boxes[v];
    if (!FKeptBoxSlot.empty() && FKeptBoxSlot[v] != 0) {
      const TKeptBox& kept = FKeptBoxes[FKeptBoxSlot[v] - 1];
      if (kept.Measured == box) box = kept.Stored;
    }
    SetBox(n, box.XMin, box.YMin, box.XMax, box.YMax);
  }
}

// Remembers the composite glyphs whose box as read is not the box of their placed
// components (simple glyphs were measured while they were read). A composite that cannot be
// measured (nested too deep) keeps nothing: a save measures it again and fails as it would.
void TFTglyf::FindKeptCompositeBoxes() {
  // Only the composites and the glyphs they place are measured; a composite that cannot be
  // measured leaves nothing kept, as before any was found.
  std::vector<std::pair<size_t, TKeptBox>> kept;
  try {
    TGlyphExtremesMemo memo(*this);
    for (size_t v = 0; v < FGlyphs.size(); ++v) {
      if (FGlyphs[v].Kind != TGlyphKind::Composite) continue;
      const TGlyphIntBox measured = RoundedBox(memo.Of(static_cast<int>(v + 1)));
      const TGlyphIntBox stored = GetBox(static_cast<int>(v + 1));
      if (!(stored == measured)) kept.push_back({v, {stored, measured}});
    }
  } catch (const ERangeError&) {
    return;
  } catch (const ECycleError&) {
    return;
  }
  for (const auto& [v, box] : kept) {
    if (FKeptBoxSlot.empty()) FKeptBoxSlot.assign(FGlyphs.size(), 0);
    FKeptBoxes.push_back(box);
    FKeptBoxSlot[v] = static_cast<uint32_t>(FKeptBoxes.size());
  }
}

// ---------------------------------------------------------------------------------------
// Over the whole list

void TFTglyf::InsertGlyphEntry(int n, TGlyphKind kind) {
  if (n < 1 || n > Count() + 1) throw ERangeError("glyph number " + std::to_string(n) + " cannot be inserted");
  if (Count() >= 65535) throw ERangeError("a font holds at most 65535 glyphs");
  if (kind != TGlyphKind::Empty && kind != TGlyphKind::Composite && kind != TGlyphKind::Simple)
    throw ERangeError("glyph kind " + std::to_string(int(kind)) + " does not exist");
  TGlyphEntry e;
  e.Kind = kind;
  e.Selected = true;
  if (kind == TGlyphKind::Simple) e.Simple = std::make_unique<TGlyphSimpleData>();
  if (kind == TGlyphKind::Composite) e.Composite = std::make_unique<TGlyphCompositeData>();
  FPending.insert(FPending.begin() + (n - 1), TPending());
  if (!FKeptBoxSlot.empty()) FKeptBoxSlot.insert(FKeptBoxSlot.begin() + (n - 1), 0);
  FGlyphs.insert(FGlyphs.begin() + (n - 1), std::move(e));
}

void TFTglyf::DeleteGlyphEntry(int n) {
  const size_t i = Index(n);
  if (FPending[i].Length && --FPendingCount == 0) FSource.reset();
  FPending.erase(FPending.begin() + i);
  if (!FKeptBoxSlot.empty()) FKeptBoxSlot.erase(FKeptBoxSlot.begin() + i);
  FGlyphs.erase(FGlyphs.begin() + i);
}

void TFTglyf::RemoveReferences(uint16_t g, int n) {
  TGlyphEntry& e = FGlyphs[Index(n)];
  if (e.Kind != TGlyphKind::Composite || !e.Composite) return;
  auto& comps = e.Composite->Components;
  comps.erase(std::remove_if(comps.begin(), comps.end(), [g](const TGlyphComponent& k) { return k.GlyphIndex == g; }),
              comps.end());
  if (comps.empty()) {
    // Emptied, but left in the selection it was in (a delete command is walking it).
    const bool selected = e.Selected;
    MakeEmpty(n);
    e.Selected = selected;
  }
}

std::vector<int> TFTglyf::RemoveAllReferences(uint16_t g) {
  std::vector<int> emptied;
  for (int n = 1; n <= Count(); ++n) {
    const TGlyphEntry& e = FGlyphs[n - 1];
    if (e.Kind != TGlyphKind::Composite || !e.Composite) continue;
    bool uses = false;
    for (const auto& k : e.Composite->Components) uses = uses || k.GlyphIndex == g;
    if (!uses) continue;
    RemoveReferences(g, n);
    if (FGlyphs[n - 1].Kind == TGlyphKind::Empty) emptied.push_back(n);
  }
  return emptied;
}

bool TFTglyf::IsReferenced(int n) const {
  const uint16_t g = static_cast<uint16_t>(Index(n));
  for (const auto& e : FGlyphs) {
    if (e.Kind != TGlyphKind::Composite || !e.Composite) continue;
    for (const auto& k : e.Composite->Components)
      if (k.GlyphIndex == g) return true;
  }
  return false;
}

std::vector<uint32_t> TFTglyf::ReferenceCounts() const {
  std::vector<uint32_t> counts(FGlyphs.size(), 0);
  for (const auto& e : FGlyphs) {
    if (e.Kind != TGlyphKind::Composite || !e.Composite) continue;
    for (const auto& k : e.Composite->Components)
      if (k.GlyphIndex < counts.size()) ++counts[k.GlyphIndex];
  }
  return counts;
}

void TFTglyf::ShiftReferences(uint16_t threshold, int delta) {
  // Checked first, so a shift that would leave 0..65535 changes nothing.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& e : FGlyphs) {
      if (!e.Composite) continue;
      for (auto& k : e.Composite->Components) {
        if (k.GlyphIndex < threshold) continue;
        const int32_t moved = int32_t(k.GlyphIndex) + delta;
        if (pass == 0) {
          if (moved < 0 || moved > 65535)
            throw ERangeError("glyph index " + std::to_string(moved) + " does not exist");
        } else {
          k.GlyphIndex = static_cast<uint16_t>(moved);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Selection

bool TFTglyf::IsSelected(int n) const { return FGlyphs[Index(n)].Selected; }

std::vector<int> TFTglyf::SelectedGlyphs() const {
  std::vector<int> result;
  for (size_t i = 0; i < FGlyphs.size(); ++i)
    if (FGlyphs[i].Selected) result.push_back(static_cast<int>(i + 1));
  return result;
}

int TFTglyf::SelectedCount() const {
  int count = 0;
  for (const auto& e : FGlyphs) count += e.Selected ? 1 : 0;
  return count;
}

void TFTglyf::SetSelection(const std::vector<int>& glyphNumbers) {
  for (auto& e : FGlyphs) e.Selected = false;
  for (int n : glyphNumbers) SetSelected(n, true);
}

bool TFTglyf::SetSelected(int n, bool flag) {
  if (n < 1 || n > Count()) return false;
  FGlyphs[n - 1].Selected = flag;
  return true;
}

void TFTglyf::SelectAll(bool flag) {
  for (auto& e : FGlyphs) e.Selected = flag;
}

// ---------------------------------------------------------------------------------------
// Statistics

TGlyphIntBox TFTglyf::FontBox() const {
  int64_t xMin = 123456, yMin = 123456, xMax = -123456, yMax = -123456;
  bool any = false;
  auto take = [&](double gxMin, double gyMin, double gxMax, double gyMax) {
    any = true;
    if (gxMin < xMin) xMin = Nearest(gxMin);
    if (gyMin < yMin) yMin = Nearest(gyMin);
    if (gxMax > xMax) xMax = Nearest(gxMax);
    if (gyMax > yMax) yMax = Nearest(gyMax);
  };
  for (size_t i = 0; i < FGlyphs.size(); ++i) {
    const TGlyphEntry& e = FGlyphs[i];
    if (const TGlyphHeader* h = Pending(i)) take(h->XMin, h->YMin, h->XMax, h->YMax);
    else if (e.Kind == TGlyphKind::Simple && e.Simple) take(e.Simple->XMin, e.Simple->YMin, e.Simple->XMax, e.Simple->YMax);
    else if (e.Kind == TGlyphKind::Composite && e.Composite)
      take(e.Composite->XMin, e.Composite->YMin, e.Composite->XMax, e.Composite->YMax);
  }
  if (!any) return {};
  return {Checked<int32_t>(xMin), Checked<int32_t>(yMin), Checked<int32_t>(xMax), Checked<int32_t>(yMax)};
}

TGlyphSimpleMaxima TFTglyf::SimpleMaxima() const {
  TGlyphSimpleMaxima m;
  for (size_t i = 0; i < FGlyphs.size(); ++i) {
    uint32_t points, contours;
    if (const TGlyphHeader* h = Pending(i)) {
      points = static_cast<uint32_t>(h->NumberOfPoints);
      contours = static_cast<uint32_t>(h->NumberOfContours);
    } else if (FGlyphs[i].Kind == TGlyphKind::Simple && FGlyphs[i].Simple) {
      points = static_cast<uint32_t>(FGlyphs[i].Simple->Points.size());
      contours = static_cast<uint32_t>(FGlyphs[i].Simple->EndPoints.size());
    } else {
      continue;
    }
    m.MaxPoints = std::max(m.MaxPoints, points);
    m.MaxContours = std::max(m.MaxContours, contours);
  }
  return m;
}

TGlyphCompositeMaxima TFTglyf::CompositeMaxima() const {
  // Totals per composite glyph, each computed once (shared components are not walked
  // again), depth-first with an explicit stack so deep nesting cannot exhaust the stack.
  struct TTotals { uint64_t Points = 0, Contours = 0; uint32_t Depth = 0; };
  enum : uint8_t { NotYet, Walking, Done };
  const size_t n = FGlyphs.size();
  std::vector<TTotals> totals(n);
  std::vector<uint8_t> state(n, NotYet);
  auto addSat = [](uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
  auto isComposite = [&](size_t v) { return FGlyphs[v].Kind == TGlyphKind::Composite && FGlyphs[v].Composite; };

  TGlyphCompositeMaxima m;
  std::vector<size_t> stack;
  for (size_t s = 0; s < n; ++s) {
    if (!isComposite(s) || state[s] == Done) continue;
    stack.push_back(s);
    while (!stack.empty()) {
      const size_t v = stack.back();
      if (state[v] == NotYet) {
        state[v] = Walking;
        for (const auto& k : FGlyphs[v].Composite->Components) {
          if (k.GlyphIndex >= n || !isComposite(k.GlyphIndex)) continue;
          if (state[k.GlyphIndex] == Walking)
            throw ECycleError("glyph " + std::to_string(k.GlyphIndex + 1) + " contains itself");
          if (state[k.GlyphIndex] == NotYet) stack.push_back(k.GlyphIndex);
        }
        continue;
      }
      stack.pop_back();
      if (state[v] == Done) continue;
      TTotals t;
      uint32_t inner = 0;
      for (const auto& k : FGlyphs[v].Composite->Components) {
        if (k.GlyphIndex >= n) continue;
        const TGlyphEntry& c = FGlyphs[k.GlyphIndex];
        if (const TGlyphHeader* h = Pending(k.GlyphIndex)) {
          t.Points = addSat(t.Points, uint64_t(h->NumberOfPoints));
          t.Contours = addSat(t.Contours, uint64_t(h->NumberOfContours));
        } else if (c.Kind == TGlyphKind::Simple && c.Simple) {
          t.Points = addSat(t.Points, c.Simple->Points.size());
          t.Contours = addSat(t.Contours, c.Simple->EndPoints.size());
        } else if (isComposite(k.GlyphIndex)) {
          const TTotals& sub = totals[k.GlyphIndex];
          t.Points = addSat(t.Points, sub.Points);
          t.Contours = addSat(t.Contours, sub.Contours);
          inner = std::max(inner, sub.Depth);
        }
      }
      t.Depth = inner + 1;
      totals[v] = t;
      state[v] = Done;
      m.MaxCompositePoints = std::max(m.MaxCompositePoints, t.Points);
      m.MaxCompositeContours = std::max(m.MaxCompositeContours, t.Contours);
      m.MaxComponentElements = std::max<uint32_t>(m.MaxComponentElements,
                                                   static_cast<uint32_t>(FGlyphs[v].Composite->Components.size()));
      m.MaxComponentDepth = std::max(m.MaxComponentDepth, t.Depth);
    }
  }
  return m;
}

}  // namespace cvl
