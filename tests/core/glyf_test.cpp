// The glyph list: reading and writing glyf/loca, the glyph records and their operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "base/errors.h"
#include "base/numeric.h"
#include "base/prompter.h"
#include "font/tables/glyf.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// ---- Small builders -------------------------------------------------------------------

TGlyphPoint Pt(double x, double y, bool on = true) { return TGlyphPoint{uint8_t(on ? 1 : 0), x, y}; }

// A glyph list of `count` empty glyphs, nothing selected.
TFTglyf EmptyList(int count) {
  TFTglyf g;
  for (int i = 1; i <= count; ++i) g.InsertGlyphEntry(i, TGlyphKind::Empty);
  g.SelectAll(false);
  return g;
}

void SetSimple(TFTglyf& g, int n, std::vector<TGlyphPoint> pts, std::vector<uint16_t> ends, TBytes ins = {}) {
  g.MakeSimple(n);
  g.SetArrays(n, std::move(pts), std::move(ends), std::move(ins));
}

// Big-endian helpers for building glyph bytes by hand.
void Add16(TBytes& b, int v) { b.push_back(uint8_t((v >> 8) & 0xFF)); b.push_back(uint8_t(v & 0xFF)); }
void Add32(TBytes& b, uint32_t v) { Add16(b, int(v >> 16)); Add16(b, int(v & 0xFFFF)); }

// glyf + long loca from the bytes of each glyph (padded to even lengths).
struct TRawGlyf {
  TBytes Glyf, Loca;
};
TRawGlyf BuildRaw(const std::vector<TBytes>& glyphs) {
  TRawGlyf r;
  for (const auto& g : glyphs) {
    Add32(r.Loca, uint32_t(r.Glyf.size()));
    r.Glyf.insert(r.Glyf.end(), g.begin(), g.end());
    if (r.Glyf.size() % 2) r.Glyf.push_back(0);
  }
  Add32(r.Loca, uint32_t(r.Glyf.size()));
  return r;
}

// A simple glyph's bytes: one contour of the given points, flags written one per point.
TBytes RawSimple(int contours, std::vector<int> ends, std::vector<uint8_t> flags, TBytes coords) {
  TBytes b;
  Add16(b, contours);
  for (int i = 0; i < 4; ++i) Add16(b, 0);
  for (int e : ends) Add16(b, e);
  Add16(b, 0);  // no instructions
  b.insert(b.end(), flags.begin(), flags.end());
  b.insert(b.end(), coords.begin(), coords.end());
  return b;
}

TBytes RawComposite(std::vector<uint16_t> glyphIndices) {
  TBytes b;
  Add16(b, -1);
  for (int i = 0; i < 4; ++i) Add16(b, 0);
  for (size_t i = 0; i < glyphIndices.size(); ++i) {
    Add16(b, 2 | (i + 1 < glyphIndices.size() ? 32 : 0));
    Add16(b, glyphIndices[i]);
    b.push_back(0);
    b.push_back(0);
  }
  return b;
}

// A valid little glyph: a triangle.
// Points (10, 10), (30, 10), (30, 5), flags as this writer writes them.
TBytes RawTriangle() { return RawSimple(1, {2}, {1 | 2 | 4 | 16 | 32, 1 | 2 | 16 | 32, 1 | 4 | 16}, {10, 20, 10, 5}); }

// Serialises and returns glyf; loca into the second.
std::pair<TBytes, TBytes> Write(const TFTglyf& g) {
  TBytes loca;
  int16_t fmt = -7;
  TBytes glyf = g.Serialize(loca, fmt);
  EXPECT_EQ(fmt, 1);
  EXPECT_EQ(loca.size(), size_t(g.Count() + 1) * 4);
  return {glyf, loca};
}

TFTglyf Reload(const TFTglyf& g) {
  auto [glyf, loca] = Write(g);
  TFTglyf r;
  EXPECT_TRUE(r.Load(glyf, loca, 1, uint16_t(g.Count())));
  EXPECT_TRUE(r.DamagedGlyphs().empty());
  return r;
}

// ---- Real fonts -----------------------------------------------------------------------

std::map<std::string, TBytes> ReadTables(const std::string& path, uint32_t* sfntVersion = nullptr) {
  TBytes file = cvltest::ReadFileBytes(path);
  std::map<std::string, TBytes> tables;
  if (sfntVersion) *sfntVersion = GetU32(file, 0);
  int n = GetU16(file, 4);
  for (int i = 0; i < n; ++i) {
    size_t e = 12 + 16 * size_t(i);
    std::string tag(reinterpret_cast<const char*>(&file[e]), 4);
    uint32_t off = GetU32(file, e + 8), len = GetU32(file, e + 12);
    tables[tag] = TBytes(file.begin() + off, file.begin() + off + len);
  }
  return tables;
}

void WriteSfnt(const std::string& path, uint32_t sfntVersion, const std::map<std::string, TBytes>& tables) {
  TBytes out;
  Add32(out, sfntVersion);
  Add16(out, int(tables.size()));
  Add16(out, 0); Add16(out, 0); Add16(out, 0);
  size_t offset = 12 + 16 * tables.size();
  for (const auto& [tag, data] : tables) {
    out.insert(out.end(), tag.begin(), tag.end());
    Add32(out, TableChecksum(data));
    Add32(out, uint32_t(offset));
    Add32(out, uint32_t(data.size()));
    offset += (data.size() + 3) & ~size_t(3);
  }
  for (const auto& [tag, data] : tables) {
    out.insert(out.end(), data.begin(), data.end());
    while (out.size() % 4) out.push_back(0);
  }
  cvltest::WriteFileBytes(path, out);
}

bool LoadFontGlyf(const std::map<std::string, TBytes>& t, TFTglyf& g) {
  int16_t fmt = GetS16(t.at("head"), 50);
  uint16_t numGlyphs = GetU16(t.at("maxp"), 4);
  return g.Load(t.at("glyf"), t.at("loca"), fmt, numGlyphs);
}

// Which glyphs a dump lists: every glyph when every is 1, else every `every`-th glyph
// and every composite glyph.
const char* kDumpScript = R"PY(
import sys
from fontTools.ttLib import TTFont
def hexs(b): return b.hex()
for job in sys.argv[1:]:
    path, every, out = job.split('|')
    every = int(every)
    f = TTFont(path)
    glyf = f['glyf']
    order = f.getGlyphOrder()
    ids = {n: i for i, n in enumerate(order)}
    lines = []
    for i, name in enumerate(order):
        raw = glyf.glyphs[name]
        data = getattr(raw, 'data', None)
        if not data and getattr(raw, 'numberOfContours', 0) == 0 and not hasattr(raw, 'endPtsOfContours'):
            if i % every == 0: lines.append('%d E' % i)
            continue
        comp = data is not None and data[:2] == b'\xff\xff'
        if i % every != 0 and not comp: continue
        g = glyf[name]
        box = ' '.join('%d' % getattr(g, k, 0) for k in ('xMin', 'yMin', 'xMax', 'yMax'))
        ins = hexs(g.program.getBytecode()) if hasattr(g, 'program') else ''
        if g.numberOfContours == -1:
            parts = []
            for c in g.components:
                if hasattr(c, 'firstPt'): a1, a2 = c.firstPt, c.secondPt
                else: a1, a2 = c.x, c.y
                m = getattr(c, 'transform', [[1, 0], [0, 1]])
                ms = ' '.join(str(int(round(v * 16384))) for v in (m[0][0], m[0][1], m[1][0], m[1][1]))
                fl = (c.flags & (4 | 16 | 512)) | (0 if hasattr(c, 'firstPt') else 2)
                parts.append('[%d %d %d %d %s]' % (ids[c.glyphName], fl, a1, a2, ms))
            lines.append('%d C %s %s i=%s' % (i, box, ' '.join(parts), ins))
        else:
            ends = ','.join(str(e) for e in g.endPtsOfContours)
            pts = ' '.join('%d:%d:%d' % (fl & 1, x, y) for (x, y), fl in zip(g.coordinates, g.flags))
            lines.append('%d S %s e=%s i=%s p=%s' % (i, box, ends, ins, pts))
    open(out, 'w').write('\n'.join(lines) + '\n')
)PY";

std::string Hex(const TBytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) { s += digits[c >> 4]; s += digits[c & 15]; }
  return s;
}

int64_t F2(double v) { return Nearest(v * 16384); }

// The same dump from our model.
std::string OurDump(const TFTglyf& g, int every) {
  std::ostringstream o;
  for (int i = 0; i < g.Count(); ++i) {
    const TGlyphEntry& e = g.Entries()[i];
    if (e.Kind == TGlyphKind::Empty) {
      if (i % every == 0) o << i << " E\n";
      continue;
    }
    if (i % every != 0 && e.Kind != TGlyphKind::Composite) continue;
    TGlyphIntBox b = g.GetBox(i + 1);
    std::string box = std::to_string(b.XMin) + " " + std::to_string(b.YMin) + " " + std::to_string(b.XMax) + " " +
                      std::to_string(b.YMax);
    if (e.Kind == TGlyphKind::Composite) {
      o << i << " C " << box;
      for (const auto& k : e.Composite->Components) {
        int fl = (k.ArgsAreXYValues ? 2 : 0) | (k.RoundXYToGrid ? 4 : 0) | (k.ReservedBit4 ? 16 : 0) |
                 (k.UseMyMetrics ? 512 : 0);
        int a1 = k.ArgsAreXYValues ? k.DX : uint16_t(k.Point1);
        int a2 = k.ArgsAreXYValues ? k.DY : uint16_t(k.Point2);
        double m01 = k.HasTwoByTwo ? k.Scale01 : 0.0, m10 = k.HasTwoByTwo ? k.Scale10 : 0.0;
        o << " [" << k.GlyphIndex << " " << fl << " " << a1 << " " << a2 << " " << F2(k.XScale) << " " << F2(m01)
          << " " << F2(m10) << " " << F2(k.YScale) << "]";
      }
      o << " i=" << Hex(e.Composite->Instructions) << "\n";
    } else {
      const TGlyphSimpleData& s = *e.Simple;
      o << i << " S " << box << " e=";
      for (size_t c = 0; c < s.EndPoints.size(); ++c) o << (c ? "," : "") << s.EndPoints[c];
      o << " i=" << Hex(s.Instructions) << " p=";
      for (size_t p = 0; p < s.Points.size(); ++p)
        o << (p ? " " : "") << int(s.Points[p].OnCurve) << ":" << int64_t(s.Points[p].X) << ":" << int64_t(s.Points[p].Y);
      o << "\n";
    }
  }
  return o.str();
}

std::string ReadText(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// First differing line of two dumps, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream sa(a), sb(b);
  std::string la, lb;
  int line = 0;
  while (true) {
    bool ga = bool(std::getline(sa, la)), gb = bool(std::getline(sb, lb));
    ++line;
    if (!ga && !gb) return "";
    if (la != lb || ga != gb)
      return "line " + std::to_string(line) + "\n ours:     " + la.substr(0, 300) + "\n fontTools: " + lb.substr(0, 300);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Writing simple glyphs

// Flag bytes of a glyph whose points all carry the same flag: runs of at most 256 points,
// a run of one written without a repeat count.
TEST(GlyfWrite, FlagRuns) {
  struct TCase { int Points; std::vector<uint8_t> FlagBytes; };
  const uint8_t f = 1 | 16 | 32;  // on curve, x and y unchanged
  const std::vector<TCase> cases = {
      {1, {f}},
      {2, {f | 8, 1}},
      {255, {f | 8, 254}},
      {256, {f | 8, 255}},
      {257, {f | 8, 255, f}},
      {258, {f | 8, 255, f | 8, 1}},
      {300, {f | 8, 255, f | 8, 43}},
      {512, {f | 8, 255, f | 8, 255}},
      {513, {f | 8, 255, f | 8, 255, f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Points);
    TFTglyf g = EmptyList(1);
    SetSimple(g, 1, std::vector<TGlyphPoint>(c.Points, Pt(0, 0)), {uint16_t(c.Points - 1)});
    auto [glyf, loca] = Write(g);
    // numberOfContours, box, one end point, instruction length: 14 bytes; no coordinates.
    TBytes flags(glyf.begin() + 14, glyf.begin() + 14 + c.FlagBytes.size());
    EXPECT_EQ(flags, c.FlagBytes);
    size_t glyphLen = 14 + c.FlagBytes.size();
    EXPECT_EQ(GetU32(loca, 4), glyphLen + (glyphLen & 1));
    TFTglyf r = Reload(g);
    EXPECT_EQ(r.Simple(1).Points.size(), size_t(c.Points));
  }
}

// A run ends where the flag changes; mixed flags and repeats read back exactly.
TEST(GlyfWrite, MixedRunsRoundTrip) {
  TFTglyf g = EmptyList(1);
  std::vector<TGlyphPoint> pts;
  for (int i = 0; i < 700; ++i) pts.push_back(Pt((i / 300) * 7, (i % 3 == 0) ? 0 : 1000 - i, i % 5 != 0));
  SetSimple(g, 1, pts, {299, 599, 699});
  TFTglyf r = Reload(g);
  EXPECT_EQ(r.Simple(1).Points, pts);
  EXPECT_EQ(r.Simple(1).EndPoints, (std::vector<uint16_t>{299, 599, 699}));
}

// x and y steps: 0 writes nothing, -255..255 one byte (positive with the same-bit), beyond
// that a signed word.
TEST(GlyfWrite, DeltaEncoding) {
  struct TCase { int Step; uint8_t XFlag; TBytes XBytes; };
  const std::vector<TCase> cases = {
      {0, 16, {}},
      {1, 2 | 16, {1}},
      {-1, 2, {1}},
      {255, 2 | 16, {255}},
      {-255, 2, {255}},
      {256, 0, {0x01, 0x00}},
      {-256, 0, {0xFF, 0x00}},
      {32767, 0, {0x7F, 0xFF}},
      {-32768, 0, {0x80, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Step);
    // Point 1 off the curve at (0, 0); point 2 moves by Step in x and in y.
    TFTglyf g = EmptyList(1);
    SetSimple(g, 1, {Pt(0, 0, false), Pt(c.Step, c.Step)}, {1});
    auto [glyf, loca] = Write(g);
    // flags start at 14; the first point has flag 1|16|32.
    const uint8_t yFlag = uint8_t(((c.XFlag & 2) ? 4 : 0) | ((c.XFlag & 16) ? 32 : 0));
    const uint8_t f2 = uint8_t(1 | c.XFlag | yFlag);
    ASSERT_GE(glyf.size(), 16u);
    EXPECT_EQ(glyf[14], 16 | 32);
    EXPECT_EQ(glyf[15], f2);
    TBytes xy(glyf.begin() + 16, glyf.begin() + 16 + 2 * c.XBytes.size());
    TBytes expected = c.XBytes;
    expected.insert(expected.end(), c.XBytes.begin(), c.XBytes.end());
    EXPECT_EQ(xy, expected);
    TFTglyf r = Reload(g);
    EXPECT_EQ(r.Simple(1).Points[1].X, c.Step);
    EXPECT_EQ(r.Simple(1).Points[1].Y, c.Step);
  }
}

// Points are rounded half-to-even before the steps are taken; the box too.
TEST(GlyfWrite, RoundsHalfToEven) {
  TFTglyf g = EmptyList(1);
  SetSimple(g, 1, {Pt(10.5, 11.5), Pt(-2.5, 0.4999), Pt(254.5, -255.5)}, {2});
  TGlyphHeader h = g.GetHeader(1);
  h.XMin = -2.5; h.YMin = -255.5; h.XMax = 254.5; h.YMax = 11.5;
  g.SetHeader(1, h);
  auto [glyf, loca] = Write(g);
  EXPECT_EQ(GetS16(glyf, 2), -2);
  EXPECT_EQ(GetS16(glyf, 4), -256);
  EXPECT_EQ(GetS16(glyf, 6), 254);
  EXPECT_EQ(GetS16(glyf, 8), 12);
  TFTglyf r = Reload(g);
  const auto& p = r.Simple(1).Points;
  EXPECT_EQ(p[0], Pt(10, 12));
  EXPECT_EQ(p[1], Pt(-2, 0));
  EXPECT_EQ(p[2], Pt(254, -256));
}

// A glyph without contours is a simple glyph of 12 bytes; with instructions it keeps them.
TEST(GlyfWrite, NoContours) {
  TFTglyf g = EmptyList(3);
  g.MakeSimple(1);
  g.MakeSimple(2);
  g.SetArrays(2, {}, {}, {0xB0, 0x01, 0x2F});
  auto [glyf, loca] = Write(g);
  EXPECT_EQ(GetU32(loca, 0), 0u);
  EXPECT_EQ(GetU32(loca, 4), 12u);
  EXPECT_EQ(GetU32(loca, 8), 12u + 16u);  // 15 bytes, padded
  EXPECT_EQ(GetU32(loca, 12), 28u);       // glyph 3 is empty
  TFTglyf r = Reload(g);
  EXPECT_EQ(r.GlyphKind(1), TGlyphKind::Simple);
  EXPECT_EQ(r.GetHeader(1).NumberOfContours, 0);
  EXPECT_EQ(r.Simple(2).Instructions, (TBytes{0xB0, 0x01, 0x2F}));
  EXPECT_EQ(r.GlyphKind(3), TGlyphKind::Empty);
}

// Odd-length glyph data is followed by one zero byte: every loca offset is even.
TEST(GlyfWrite, PadsToEvenOffsets) {
  TFTglyf g = EmptyList(2);
  SetSimple(g, 1, {Pt(0, 0)}, {0}, {0x42, 0x43});  // 10 + 2 + 2 + 2 instructions + 1 flag = 17
  SetSimple(g, 2, {Pt(1, 1)}, {0});
  auto [glyf, loca] = Write(g);
  for (int i = 0; i <= 2; ++i) EXPECT_EQ(GetU32(loca, 4 * i) % 2, 0u) << i;
  EXPECT_EQ(GetU32(loca, 4), 18u);  // 17 bytes + one zero
  EXPECT_EQ(glyf[17], 0);
  EXPECT_EQ(GetU32(loca, 8), glyf.size());
}

// Values that do not fit the file refuse the save with the glyph named, instead of writing
// a glyph that reads back differently.
TEST(GlyfWrite, UnwritableGlyphsThrow) {
  struct TCase { const char* Name; std::vector<TGlyphPoint> Points; std::vector<uint16_t> Ends; };
  const std::vector<TCase> cases = {
      {"coordinate beyond 16 bits", {Pt(40000, 0)}, {0}},
      {"step beyond 16 bits", {Pt(-30000, 0), Pt(30000, 0)}, {1}},
      {"end points beyond the points", {Pt(0, 0), Pt(1, 1)}, {4}},
      {"end points decreasing", {Pt(0, 0), Pt(1, 1), Pt(2, 2)}, {1, 0, 2}},
      {"points without contours", {Pt(0, 0)}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFTglyf g = EmptyList(3);
    SetSimple(g, 2, c.Points, c.Ends);
    TBytes loca;
    int16_t fmt = 0;
    try {
      g.Serialize(loca, fmt);
      ADD_FAILURE() << "no error";
    } catch (const ERangeError& e) {
      EXPECT_NE(std::string(e.what()).find("glyph 2"), std::string::npos) << e.what();
    }
  }
}

// ---------------------------------------------------------------------------------------
// Composite glyphs

namespace {
struct TComponentCase {
  const char* Name;
  TGlyphComponent Component;
  uint16_t Flags;      // expected flags of the (single, last) component
  TBytes Arguments;    // expected argument bytes
  std::vector<int> Scales;  // expected 2.14 values
};

TGlyphComponent Comp(std::function<void(TGlyphComponent&)> set) {
  TGlyphComponent k;
  k.GlyphIndex = 0;
  k.RoundXYToGrid = false;
  set(k);
  return k;
}
}  // namespace

TEST(GlyfComposite, ArgumentAndScaleKinds) {
  const std::vector<TComponentCase> cases = {
      {"offset bytes", Comp([](auto& k) { k.DX = 5; k.DY = -128; }), 2, {5, 0x80}, {}},
      {"offset words (x)", Comp([](auto& k) { k.DX = 128; k.DY = 0; }), 1 | 2, {0, 128, 0, 0}, {}},
      {"offset words (y)", Comp([](auto& k) { k.DX = 0; k.DY = -129; }), 1 | 2, {0, 0, 0xFF, 0x7F}, {}},
      {"points bytes", Comp([](auto& k) { k.ArgsAreXYValues = false; k.Point1 = 3; k.Point2 = 100; }), 0, {3, 100}, {}},
      {"points words", Comp([](auto& k) { k.ArgsAreXYValues = false; k.Point1 = 3; k.Point2 = 200; }), 1, {0, 3, 0, 200}, {}},
      {"uniform scale", Comp([](auto& k) { k.XScale = k.YScale = 0.5; }), 2 | 8, {0, 0}, {8192}},
      {"x and y scale, clamped", Comp([](auto& k) { k.XScale = 2.0; k.YScale = 1.0; }), 2 | 64, {0, 0}, {32767, 16384}},
      {"two by two", Comp([](auto& k) { k.HasTwoByTwo = true; k.XScale = 0; k.Scale01 = 1; k.Scale10 = -1; k.YScale = 0; }),
       2 | 128, {0, 0}, {0, 16384, -16384, 0}},
      {"two by two, identity values", Comp([](auto& k) { k.HasTwoByTwo = true; k.Scale01 = 0; k.Scale10 = 0; }),
       2 | 128, {0, 0}, {16384, 0, 0, 16384}},
      {"flags kept", Comp([](auto& k) { k.RoundXYToGrid = true; k.ReservedBit4 = true; k.UseMyMetrics = true; }),
       2 | 4 | 16 | 512, {0, 0}, {}},
      {"overlap compound and unscaled offset kept", Comp([](auto& k) { k.OtherFlags = 0x0400 | 0x1000; }),
       2 | 0x0400 | 0x1000, {0, 0}, {}},
      {"scaled offset and a bit without meaning kept", Comp([](auto& k) { k.OtherFlags = 0x0800 | 0x8000; }),
       2 | 0x0800 | 0x8000, {0, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFTglyf g = EmptyList(2);
    SetSimple(g, 1, {Pt(0, 0), Pt(100, 100)}, {1});
    g.SetGlyphKind(2, TGlyphKind::Composite);
    g.Components(2).push_back(c.Component);
    auto [glyf, loca] = Write(g);
    size_t at = GetU32(loca, 4);
    EXPECT_EQ(GetS16(glyf, at), -1);
    EXPECT_EQ(GetU16(glyf, at + 10), c.Flags);
    EXPECT_EQ(GetU16(glyf, at + 12), 0);
    TBytes args(glyf.begin() + at + 14, glyf.begin() + at + 14 + c.Arguments.size());
    EXPECT_EQ(args, c.Arguments);
    size_t s = at + 14 + c.Arguments.size();
    for (size_t i = 0; i < c.Scales.size(); ++i) EXPECT_EQ(GetS16(glyf, s + 2 * i), c.Scales[i]) << i;
    EXPECT_EQ(GetU32(loca, 8), s + 2 * c.Scales.size() + ((s + 2 * c.Scales.size()) & 1));

    // Read back: the same component, scales through 2.14.
    TFTglyf r = Reload(g);
    ASSERT_EQ(r.ComponentCount(2), 1);
    TGlyphComponent k = r.Components(2)[0];
    TGlyphComponent e = c.Component;
    if (e.XScale == 2.0) e.XScale = 32767 / 16384.0;
    if (!e.HasTwoByTwo) e.Scale01 = e.Scale10 = 0.0;
    EXPECT_EQ(k, e);
  }
}

// 2.14 values: divided by 16384 on reading; multiplied, rounded half-to-even and clamped
// on writing.
TEST(GlyfComposite, F2Dot14Conversion) {
  struct TCase { double Value; int Written; double ReadBack; };
  const std::vector<TCase> cases = {
      {1.0, 16384, 1.0},
      {-1.0, -16384, -1.0},
      {0.25, 4096, 0.25},
      {1.99993896484375, 32767, 1.99993896484375},
      {2.0, 32767, 1.99993896484375},
      {5.0, 32767, 1.99993896484375},
      {-2.0, -32768, -2.0},
      {-7.5, -32768, -2.0},
      {2.5 / 16384, 2, 2 / 16384.0},   // half to even
      {3.5 / 16384, 4, 4 / 16384.0},
      {-2.5 / 16384, -2, -2 / 16384.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    TFTglyf g = EmptyList(2);
    g.SetGlyphKind(2, TGlyphKind::Composite);
    g.AddComponent(2, 0);
    auto& k = g.Components(2)[0];
    k.HasTwoByTwo = true;
    k.XScale = c.Value; k.Scale01 = 0; k.Scale10 = 0; k.YScale = 1.0;
    auto [glyf, loca] = Write(g);
    EXPECT_EQ(GetS16(glyf, 10 + 6), c.Written);
    TFTglyf r = Reload(g);
    EXPECT_EQ(r.Components(2)[0].XScale, c.ReadBack);
  }
}

// Several components: "more components" on all but the last; instructions after the last
// with flag 256 on it; components without a glyph to place are never written.
TEST(GlyfComposite, SeveralComponentsAndInstructions) {
  TFTglyf g = EmptyList(4);
  SetSimple(g, 1, {Pt(0, 0), Pt(10, 10)}, {1});
  g.SetGlyphKind(2, TGlyphKind::Composite);
  EXPECT_EQ(g.AddComponent(2, 0), 1);
  EXPECT_EQ(g.AddComponent(2, 0), 2);
  EXPECT_EQ(g.AddComponent(2, 0), 3);
  g.Components(2)[1].DX = 300;
  g.Composite(2).Instructions = {1, 2, 3};
  g.Composite(2).InstructionLength = 3;
  g.SetGlyphKind(3, TGlyphKind::Composite);  // no components: written empty
  auto [glyf, loca] = Write(g);
  size_t at = GetU32(loca, 4);
  EXPECT_EQ(GetU16(glyf, at + 10), 2 | 4 | 32 | 0x1000);  // new components: unscaled offsets
  EXPECT_EQ(GetU16(glyf, at + 16), 1 | 2 | 4 | 32 | 0x1000);
  EXPECT_EQ(GetU16(glyf, at + 24), 2 | 4 | 256 | 0x1000);
  EXPECT_EQ(GetU16(glyf, at + 30), 3);
  EXPECT_EQ(GetU32(loca, 8) - at, 36u);
  EXPECT_EQ(GetU32(loca, 8), GetU32(loca, 12));  // glyph 3 has no bytes
  TFTglyf r = Reload(g);
  for (auto& k : g.Components(2)) k.Scale01 = k.Scale10 = 0.0;  // not written without HasTwoByTwo
  EXPECT_EQ(r.Composite(2), g.Composite(2));
  EXPECT_EQ(r.GlyphKind(3), TGlyphKind::Empty);
}

// Reading: byte offsets are signed, byte point numbers unsigned, word point numbers keep
// their 16 bits; the instructions follow only when the last component has flag 256.
TEST(GlyfComposite, ReadsArgumentForms) {
  TBytes c;
  Add16(c, -1);
  for (int i = 0; i < 4; ++i) Add16(c, 0);
  Add16(c, 2 | 32); Add16(c, 0); c.push_back(0xFF); c.push_back(0x80);             // offsets -1, -128
  Add16(c, 32); Add16(c, 0); c.push_back(0xFF); c.push_back(0x80);                 // points 255, 128
  Add16(c, 1 | 32 | 256); Add16(c, 0); Add16(c, 40000); Add16(c, 2);               // points words
  Add16(c, 1 | 2 | 4 | 256); Add16(c, 0); Add16(c, -300); Add16(c, 300);           // last, instructions
  Add16(c, 2); c.push_back(7); c.push_back(9);
  TRawGlyf raw = BuildRaw({RawTriangle(), c});
  TFTglyf g;
  ASSERT_TRUE(g.Load(raw.Glyf, raw.Loca, 1, 2));
  ASSERT_TRUE(g.DamagedGlyphs().empty());
  const auto& k = g.Components(2);
  ASSERT_EQ(k.size(), 4u);
  EXPECT_EQ(k[0].DX, -1); EXPECT_EQ(k[0].DY, -128); EXPECT_TRUE(k[0].ArgsAreXYValues);
  EXPECT_EQ(k[1].Point1, 255); EXPECT_EQ(k[1].Point2, 128); EXPECT_FALSE(k[1].ArgsAreXYValues);
  EXPECT_EQ(uint16_t(k[2].Point1), 40000); EXPECT_EQ(k[2].Point2, 2);
  EXPECT_EQ(k[3].DX, -300); EXPECT_EQ(k[3].DY, 300); EXPECT_TRUE(k[3].RoundXYToGrid);
  EXPECT_EQ(g.Composite(2).Instructions, (TBytes{7, 9}));
  EXPECT_EQ(g.Composite(2).InstructionLength, 2);
  // Written again, every component reads back the same.
  TFTglyf r = Reload(g);
  EXPECT_EQ(r.Composite(2), g.Composite(2));
}

// ---------------------------------------------------------------------------------------
// loca

TEST(GlyfLoca, ShortAndLongRead) {
  std::vector<TBytes> glyphs = {RawTriangle(), {}, RawTriangle(), RawComposite({0, 2})};
  TRawGlyf raw = BuildRaw(glyphs);
  TBytes shortLoca;
  for (size_t i = 0; i < raw.Loca.size() / 4; ++i) Add16(shortLoca, int(GetU32(raw.Loca, 4 * i) / 2));
  for (int fmt : {0, 1}) {
    SCOPED_TRACE(fmt);
    TFTglyf g;
    ASSERT_TRUE(g.Load(raw.Glyf, fmt ? raw.Loca : shortLoca, int16_t(fmt), 4));
    EXPECT_EQ(g.Count(), 4);
    EXPECT_EQ(g.GlyphKind(1), TGlyphKind::Simple);
    EXPECT_EQ(g.GlyphKind(2), TGlyphKind::Empty);
    EXPECT_EQ(g.GlyphKind(4), TGlyphKind::Composite);
    EXPECT_EQ(g.Simple(3).Points, (std::vector<TGlyphPoint>{Pt(10, 10), Pt(30, 10), Pt(30, 5)}));
    EXPECT_EQ(g.SelectedCount(), 0);
    // Always written back long, with indexToLocFormat 1.
    TBytes loca;
    int16_t outFmt = 0;
    TBytes glyf = g.Serialize(loca, outFmt);
    EXPECT_EQ(outFmt, 1);
    EXPECT_EQ(glyf, raw.Glyf);
    EXPECT_EQ(loca, raw.Loca);
  }
}

// A font read with short loca (Vera.ttf) is written with long loca; the glyphs stay.
TEST(GlyfLoca, VeraShortLocaWrittenLong) {
  std::string path = cvltest::SystemFont("Vera.ttf");
  if (path.empty()) GTEST_FAIL() << "needs ttf-bitstream-vera";
  auto t = ReadTables(path);
  ASSERT_EQ(GetS16(t["head"], 50), 0);
  TFTglyf g;
  ASSERT_TRUE(LoadFontGlyf(t, g));
  EXPECT_EQ(g.Count(), 268);
  TBytes loca;
  int16_t fmt = 0;
  TBytes glyf = g.Serialize(loca, fmt);
  EXPECT_EQ(fmt, 1);
  EXPECT_EQ(loca.size(), 269u * 4);
  for (int i = 0; i <= 268; ++i) EXPECT_EQ(GetU32(loca, 4 * i) % 2, 0u) << i;
  TFTglyf r;
  ASSERT_TRUE(r.Load(glyf, loca, 1, 268));
  EXPECT_EQ(OurDump(r, 1), OurDump(g, 1));
}

// ---------------------------------------------------------------------------------------
// Malformed input: structural damage fails the load, one damaged glyph becomes empty.

TEST(GlyfMalformed, StructuralDamageFailsTheLoad) {
  TRawGlyf raw = BuildRaw({RawTriangle(), RawTriangle()});
  struct TCase { const char* Name; TBytes Loca; int16_t Format; uint16_t NumGlyphs; };
  TBytes shortByOne(raw.Loca.begin(), raw.Loca.end() - 1);
  const std::vector<TCase> cases = {
      {"no glyphs", raw.Loca, 1, 0},
      {"indexToLocFormat 2", raw.Loca, 2, 2},
      {"indexToLocFormat -1", raw.Loca, -1, 2},
      {"loca one byte short", shortByOne, 1, 2},
      {"loca shorter than numGlyphs + 1 offsets", raw.Loca, 1, 3},
      {"short loca too short", raw.Loca, 0, 6},
      {"no loca", {}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFTglyf g;
    EXPECT_FALSE(g.Load(raw.Glyf, c.Loca, c.Format, c.NumGlyphs));
    EXPECT_EQ(g.Count(), 0);
  }
}

TEST(GlyfMalformed, DamagedGlyphsBecomeEmpty) {
  const TBytes good = RawTriangle();
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    TBytes b = good;
    for (size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  TBytes truncated(good.begin(), good.end() - 1);
  TBytes headerOnly(good.begin(), good.begin() + 9);
  TBytes twoContoursEqualEnds = RawSimple(2, {1, 1}, {1, 1}, {0, 0, 0, 0});
  TBytes decreasingEnds = RawSimple(2, {2, 1}, {1, 1, 1}, {0, 0, 0, 0, 0, 0});
  TBytes repeatTooLong = RawSimple(1, {2}, {1 | 8 | 16 | 32, 5}, {});
  TBytes missingFlags = RawSimple(1, {2}, {1 | 16 | 32}, {});
  TBytes hugeEndPoint = RawSimple(1, {65535}, {1 | 8 | 16 | 32, 255}, {});
  TBytes compositeHeaderOnly = RawComposite({0});
  compositeHeaderOnly.resize(12);
  TBytes compositeOnlyOutside = RawComposite({7, 9});
  struct TCase { const char* Name; TBytes Glyph; };
  const std::vector<TCase> cases = {
      {"data ending early", truncated},
      {"header cut short", headerOnly},
      {"numberOfContours -2", patched(0, {0xFF, 0xFE})},
      {"numberOfContours -32768", patched(0, {0x80, 0x00})},
      {"end points not increasing", twoContoursEqualEnds},
      {"end points decreasing", decreasingEnds},
      {"flag repeat past the last point", repeatTooLong},
      {"flags missing", missingFlags},
      {"end point 65535 without the flags", hugeEndPoint},
      {"instruction length past the end", patched(12, {0x7F, 0xFF})},
      {"composite without a whole component", compositeHeaderOnly},
      {"composite whose components all lie outside the font", compositeOnlyOutside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRawGlyf raw = BuildRaw({good, c.Glyph, good});
    TFTglyf g;
    ASSERT_TRUE(g.Load(raw.Glyf, raw.Loca, 1, 3));
    EXPECT_EQ(g.GlyphKind(1), TGlyphKind::Simple);
    EXPECT_EQ(g.GlyphKind(2), TGlyphKind::Empty);
    EXPECT_EQ(g.GlyphKind(3), TGlyphKind::Simple);
    EXPECT_EQ(g.DamagedGlyphs(), std::vector<int>{2});
    ASSERT_EQ(g.DamagedGlyphDetails().size(), 1u);
    EXPECT_TRUE(g.DamagedGlyphDetails()[0].Emptied);
    EXPECT_FALSE(g.DamagedGlyphDetails()[0].Reason.empty());
    Write(g);  // and the mended list writes
  }
}

// A composite with one bad component keeps the others: only what cannot be used is lost,
// and the glyph is still listed as damaged (a save would write it without the bad parts).
TEST(GlyfMalformed, CompositesKeepTheirUsableComponents) {
  TBytes truncated = RawComposite({0, 2});
  truncated.resize(truncated.size() - 3);  // the second component record is cut off
  TBytes instructionsCutOff = RawComposite({0, 2});
  instructionsCutOff[16] |= 1;  // flag 256 on the last component, then a length past the end
  instructionsCutOff.push_back(0);
  instructionsCutOff.push_back(50);
  struct TCase {
    const char* Name;
    TBytes Glyph;
    std::vector<uint16_t> Kept;  // component glyph indices left
    int Dropped;
  };
  const std::vector<TCase> cases = {
      {"one component outside the font", RawComposite({0, 9, 2}), {0, 2}, 1},
      {"two components outside the font", RawComposite({40, 0, 1000}), {0}, 2},
      {"data ending in the second component", truncated, {0}, 0},
      {"instructions cut off", instructionsCutOff, {0, 2}, 0},
      {"a component placing the glyph itself", RawComposite({0, 1, 2}), {0, 2}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRawGlyf raw = BuildRaw({RawTriangle(), c.Glyph, RawTriangle()});
    TFTglyf g;
    ASSERT_TRUE(g.Load(raw.Glyf, raw.Loca, 1, 3));
    ASSERT_EQ(g.GlyphKind(2), TGlyphKind::Composite);
    std::vector<uint16_t> kept;
    for (const auto& k : g.Components(2)) kept.push_back(k.GlyphIndex);
    EXPECT_EQ(kept, c.Kept);
    EXPECT_TRUE(g.Composite(2).Instructions.empty());
    EXPECT_EQ(g.DamagedGlyphs(), std::vector<int>{2});
    ASSERT_EQ(g.DamagedGlyphDetails().size(), 1u);
    const TDamagedGlyph& d = g.DamagedGlyphDetails()[0];
    EXPECT_FALSE(d.Emptied);
    EXPECT_EQ(d.DroppedComponents, c.Dropped);
    EXPECT_FALSE(d.Reason.empty());
    // Written and read again, the kept components are all there and nothing is damaged.
    auto [glyf, loca] = Write(g);
    TFTglyf r;
    ASSERT_TRUE(r.Load(glyf, loca, 1, 3));
    EXPECT_EQ(r.Components(2), g.Components(2));
    EXPECT_TRUE(r.DamagedGlyphs().empty());
  }
}

// What the open reports and the save asks about: the count, what happened, the first few
// glyph indices (from 0).
TEST(GlyfMalformed, DamageSummaryNamesCountKindsAndIndices) {
  TBytes broken = RawTriangle();
  broken.resize(broken.size() - 1);
  std::vector<TBytes> glyphs = {RawTriangle()};
  for (int i = 0; i < 12; ++i) glyphs.push_back(broken);  // glyph indices 1..12 emptied
  glyphs.push_back(RawComposite({0, 900}));                 // index 13 loses one component
  TRawGlyf raw = BuildRaw(glyphs);
  TFTglyf g;
  ASSERT_TRUE(g.Load(raw.Glyf, raw.Loca, 1, uint16_t(glyphs.size())));
  EXPECT_EQ(g.DamagedGlyphs().size(), 13u);
  EXPECT_EQ(g.DamageSummary(3),
            "12 glyphs could not be read and are held empty; 1 glyph lost components that could not be used "
            "(glyph indices 1, 2, 3, ...)");
  TRawGlyf one = BuildRaw({RawTriangle(), broken});
  ASSERT_TRUE(g.Load(one.Glyf, one.Loca, 1, 2));
  EXPECT_EQ(g.DamageSummary(), "1 glyph could not be read and is held empty (glyph index 1)");
  g.ForgetDamage();
  EXPECT_EQ(g.DamageSummary(), "");
  EXPECT_TRUE(g.DamagedGlyphs().empty());
}

TEST(GlyfMalformed, LocaOffsetsOutsideOrDecreasing) {
  TRawGlyf raw = BuildRaw({RawTriangle(), RawTriangle(), RawTriangle()});
  const uint32_t len = uint32_t(raw.Glyf.size());
  struct TCase { const char* Name; std::vector<uint32_t> Offsets; std::vector<int> Damaged; std::vector<int> Kinds; };
  const uint32_t s = GetU32(raw.Loca, 4);  // size of one glyph
  const std::vector<TCase> cases = {
      {"last offset beyond glyf", {0, s, 2 * s, len + 2}, {3}, {0, 0, -2}},
      {"all offsets beyond glyf", {len + 2, len + 4, len + 6, len + 8}, {1, 2, 3}, {-2, -2, -2}},
      {"huge offsets", {0, s, 0xFFFFFFF0u, 0xFFFFFFFEu}, {2, 3}, {0, -2, -2}},
      {"decreasing offset", {0, s, 0, 3 * s}, {2}, {0, -2, 0}},
      {"equal offsets are empty glyphs", {0, 0, s, s}, {}, {-2, 0, -2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBytes loca;
    for (uint32_t o : c.Offsets) Add32(loca, o);
    TFTglyf g;
    ASSERT_TRUE(g.Load(raw.Glyf, loca, 1, 3));
    EXPECT_EQ(g.DamagedGlyphs(), c.Damaged);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(int(g.GlyphKind(n)), c.Kinds[n - 1]) << n;
  }
}

// A composite that would contain itself loses the reference that closes the cycle (found
// walking the glyphs in index order) and keeps its other components; one left without any
// becomes empty. Glyphs that merely use such a glyph keep their components.
TEST(GlyfMalformed, ComponentCycles) {
  struct TCase {
    const char* Name;
    std::vector<TBytes> Glyphs;
    std::vector<int> Damaged;
    std::vector<int> Kinds;  // as TGlyphKind values
  };
  const std::vector<TCase> cases = {
      {"itself", {RawTriangle(), RawComposite({0, 1})}, {2}, {0, -1}},
      {"itself only", {RawTriangle(), RawComposite({1})}, {2}, {0, -2}},
      {"two glyphs", {RawTriangle(), RawComposite({2}), RawComposite({0, 1}), RawComposite({1})}, {3}, {0, -1, -1, -1}},
      {"three glyphs and a user",
       {RawComposite({3}), RawComposite({0}), RawTriangle(), RawComposite({1}), RawComposite({2, 0})},
       {2},
       {-1, -2, 0, -1, -1}},
      {"shared but acyclic", {RawTriangle(), RawComposite({0, 0}), RawComposite({1, 1}), RawComposite({2, 1, 0})}, {},
       {0, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRawGlyf raw = BuildRaw(c.Glyphs);
    TFTglyf g;
    ASSERT_TRUE(g.Load(raw.Glyf, raw.Loca, 1, uint16_t(c.Glyphs.size())));
    EXPECT_EQ(g.DamagedGlyphs(), c.Damaged);
    for (int n = 1; n <= g.Count(); ++n) EXPECT_EQ(int(g.GlyphKind(n)), c.Kinds[size_t(n - 1)]) << n;
    EXPECT_NO_THROW(g.CompositeMaxima());
    EXPECT_NO_THROW(g.RecalcAllBoxes());
  }
  // A long chain of nested composites is no cycle and does not exhaust the stack.
  std::vector<TBytes> chain = {RawTriangle()};
  for (uint16_t i = 0; i < 20000; ++i) chain.push_back(RawComposite({i}));
  TRawGlyf raw = BuildRaw(chain);
  TFTglyf g;
  ASSERT_TRUE(g.Load(raw.Glyf, raw.Loca, 1, uint16_t(chain.size())));
  EXPECT_TRUE(g.DamagedGlyphs().empty());
  EXPECT_EQ(g.CompositeMaxima().MaxComponentDepth, 20000u);
  EXPECT_TRUE(g.ContainsGlyph(20001, 0));
}

// Any bytes at all: never a crash, hang or read outside the buffer (run under ASan).
TEST(GlyfMalformed, BitFlipsAndTruncations) {
  std::string path = cvltest::SystemFont("DejaVuSans.ttf");
  if (path.empty()) GTEST_FAIL() << "needs fonts-dejavu-core";
  auto t = ReadTables(path);
  const TBytes glyf(t["glyf"].begin(), t["glyf"].begin() + std::min<size_t>(t["glyf"].size(), 40000));
  const uint16_t numGlyphs = 120;
  const TBytes loca(t["loca"].begin(), t["loca"].begin() + 4 * (numGlyphs + 1));
  uint32_t seed = 12345;
  auto next = [&]() { seed = seed * 1103515245u + 12345u; return seed >> 8; };
  for (int round = 0; round < 400; ++round) {
    TBytes gl = glyf, lo = loca;
    for (int f = 0; f < 8; ++f) {
      TBytes& target = (next() % 4 == 0) ? lo : gl;
      target[next() % target.size()] ^= uint8_t(1u << (next() % 8));
    }
    if (round % 5 == 0) gl.resize(next() % gl.size());
    TFTglyf g;
    if (g.Load(gl, lo, int16_t(GetS16(t["head"], 50)), numGlyphs)) {
      EXPECT_EQ(g.Count(), numGlyphs);
      TBytes outLoca;
      int16_t fmt;
      try {
        TBytes out = g.Serialize(outLoca, fmt);
        TFTglyf r;
        EXPECT_TRUE(r.Load(out, outLoca, 1, numGlyphs));
      } catch (const ERangeError&) {
        // a flipped coordinate may not fit 16 bits as a sum of steps
      }
      g.CompositeMaxima();
      g.FontBox();
    }
  }
}

// ---------------------------------------------------------------------------------------
// Real fonts against fontTools

// Our reading of real glyphs equals fontTools' reading; what we write, fontTools reads
// the same again; and what we write, we read back identically.
TEST(GlyfRealFonts, MatchFontTools) {
  struct TFont { const char* File; const char* Package; int Every; };
  const std::vector<TFont> fonts = {
      {"Vera.ttf", "ttf-bitstream-vera", 1},
      {"DejaVuSans.ttf", "fonts-dejavu-core", 1},
      {"DroidSansFallbackFull.ttf", "fonts-droid-fallback", 50},
  };
  std::string dir = cvltest::TempDir("glyf-fonttools");
  std::string args;
  struct TJob { std::string Name, Ours, Original, Written; int Every; };
  std::vector<TJob> jobs;
  for (const auto& f : fonts) {
    std::string path = cvltest::SystemFont(f.File);
    if (path.empty()) {
      ADD_FAILURE() << "missing font " << f.File << " (package " << f.Package << ")";
      continue;
    }
    uint32_t version = 0;
    auto t = ReadTables(path, &version);
    TFTglyf g;
    ASSERT_TRUE(LoadFontGlyf(t, g)) << f.File;
    EXPECT_TRUE(g.DamagedGlyphs().empty()) << f.File;
    TBytes loca;
    int16_t fmt = 0;
    TBytes glyf = g.Serialize(loca, fmt);
    TFTglyf r;
    ASSERT_TRUE(r.Load(glyf, loca, fmt, uint16_t(g.Count())));
    for (int n = 1; n <= g.Count(); ++n) {
      const TGlyphEntry &a = g.Entries()[n - 1], &b = r.Entries()[n - 1];
      ASSERT_EQ(a.Kind, b.Kind) << f.File << " glyph " << n;
      if (a.Simple) {
        ASSERT_EQ(*a.Simple, *b.Simple) << f.File << " glyph " << n;
      }
      if (a.Composite) {
        ASSERT_EQ(*a.Composite, *b.Composite) << f.File << " glyph " << n;
      }
    }
    t["glyf"] = glyf;
    t["loca"] = loca;
    PutU16(&t["head"][50], uint16_t(fmt));
    TJob job{f.File, dir + "/" + f.File + ".ours", dir + "/" + f.File + ".orig", dir + "/" + f.File + ".written",
             f.Every};
    WriteSfnt(dir + "/" + f.File, version, t);
    std::ofstream(job.Ours) << OurDump(g, f.Every);
    args += " '" + path + "|" + std::to_string(f.Every) + "|" + job.Original + "'";
    args += " '" + dir + "/" + f.File + "|" + std::to_string(f.Every) + "|" + job.Written + "'";
    jobs.push_back(job);
  }
  std::ofstream(dir + "/dump.py") << kDumpScript;
  std::string out;
  ASSERT_EQ(cvltest::RunCommand("/usr/bin/python3 " + dir + "/dump.py" + args, &out), 0) << out;
  for (const auto& j : jobs) {
    std::string ours = ReadText(j.Ours), orig = ReadText(j.Original), written = ReadText(j.Written);
    EXPECT_GT(ours.size(), 1000u);
    EXPECT_EQ(FirstDifference(ours, orig), "") << j.Name << ": our reading vs fontTools";
    EXPECT_EQ(FirstDifference(written, orig), "") << j.Name << ": fontTools reading our file vs the original";
  }
}

// Every TrueType font on the system reads without a damaged glyph and writes back to the
// same records.
TEST(GlyfRealFonts, AllSystemFontsRoundTrip) {
  auto fonts = cvltest::AllTrueTypeFonts();
  if (fonts.empty()) GTEST_FAIL() << "no TrueType fonts installed: install the package fonts-dejavu-core";
  for (const auto& path : fonts) {
    SCOPED_TRACE(path);
    auto t = ReadTables(path);
    if (!t.count("loca") || !t.count("head") || !t.count("maxp")) continue;
    TFTglyf g;
    ASSERT_TRUE(LoadFontGlyf(t, g));
    EXPECT_TRUE(g.DamagedGlyphs().empty()) << g.DamagedGlyphs().size() << " damaged, first " << g.DamagedGlyphs()[0];
    TBytes loca;
    int16_t fmt = 0;
    TBytes glyf = g.Serialize(loca, fmt);
    TFTglyf r;
    ASSERT_TRUE(r.Load(glyf, loca, fmt, uint16_t(g.Count())));
    bool same = true;
    for (int n = 1; n <= g.Count() && same; ++n) {
      const TGlyphEntry &a = g.Entries()[n - 1], &b = r.Entries()[n - 1];
      same = a.Kind == b.Kind && (!a.Simple || *a.Simple == *b.Simple) && (!a.Composite || *a.Composite == *b.Composite);
      EXPECT_TRUE(same) << "glyph " << n;
    }
    // Written twice, the bytes are the same.
    TBytes loca2;
    EXPECT_EQ(r.Serialize(loca2, fmt), glyf);
    EXPECT_EQ(loca2, loca);
  }
}

// ---------------------------------------------------------------------------------------
// Operations

TEST(GlyfOps, KindsAndData) {
  TFTglyf g = EmptyList(3);
  EXPECT_EQ(g.GlyphKind(1), TGlyphKind::Empty);
  g.SetGlyphKind(1, TGlyphKind::Simple);
  EXPECT_TRUE(g.IsSelected(1));
  EXPECT_EQ(g.GetHeader(1), TGlyphHeader{});
  g.SetGlyphKind(2, TGlyphKind::Composite);
  EXPECT_EQ(g.ComponentCount(2), 0);
  EXPECT_THROW(g.SetGlyphKind(3, TGlyphKind(1)), ERangeError);
  // SetGlyphKind leaves the data of the other kind alone.
  SetSimple(g, 3, {Pt(1, 2)}, {0});
  g.SetGlyphKind(3, TGlyphKind::Composite);
  EXPECT_TRUE(g.Entry(3).Simple);
  EXPECT_EQ(g.ComponentCount(3), 0);
  EXPECT_THROW(g.GetHeader(3), ERangeError);
  g.MakeEmpty(3);
  EXPECT_FALSE(g.Entry(3).Simple);
  EXPECT_FALSE(g.Entry(3).Composite);
  EXPECT_FALSE(g.IsSelected(3));
  EXPECT_EQ(g.GetBox(3), TGlyphIntBox{});
  EXPECT_THROW(g.GlyphKind(0), ERangeError);
  EXPECT_THROW(g.GlyphKind(4), ERangeError);
  // Copies of an entry are deep.
  TGlyphEntry copy = g.Entry(1);
  copy.Simple->XMin = 99;
  EXPECT_EQ(g.GetHeader(1).XMin, 0);
}

// The counts of the header follow the arrays in whatever order header and arrays are set.
TEST(GlyfOps, HeaderAndArrays) {
  TFTglyf g = EmptyList(1);
  g.MakeSimple(1);
  g.SetArrays(1, {Pt(0, 0), Pt(5, 5), Pt(9, 0), Pt(1, 1)}, {2, 3}, {1, 2, 3});
  TGlyphHeader h = g.GetHeader(1);
  EXPECT_EQ(h.NumberOfContours, 2);
  EXPECT_EQ(h.NumberOfPoints, 4);
  EXPECT_EQ(h.InstructionLength, 3);
  TGlyphHeader stale;
  stale.XMin = 0.5; stale.YMin = -1.5; stale.XMax = 9.5; stale.YMax = 5.4;
  g.SetHeader(1, stale);
  h = g.GetHeader(1);
  EXPECT_EQ(h.NumberOfPoints, 4);
  EXPECT_EQ(h.XMax, 9.5);
  EXPECT_EQ(g.GetBox(1), (TGlyphIntBox{0, -2, 10, 5}));
  TGlyphArrays a = g.GetArrays(1);
  EXPECT_EQ(a.EndPoints, (std::vector<uint16_t>{2, 3}));
  EXPECT_EQ(a.Instructions, (TBytes{1, 2, 3}));
  EXPECT_THROW(g.SetArrays(1, {}, std::vector<uint16_t>(40000, 0), {}), ERangeError);
  EXPECT_THROW(g.SetArrays(1, {}, {}, TBytes(70000, 0)), ERangeError);
  EXPECT_TRUE(g.ClearInstructions(1));
  EXPECT_FALSE(g.ClearInstructions(1));
  EXPECT_EQ(g.GetHeader(1).InstructionLength, 0);
}

TEST(GlyfOps, ClearInstructionsOfEveryKind) {
  TFTglyf g = EmptyList(3);
  g.SetGlyphKind(2, TGlyphKind::Composite);
  g.AddComponent(2, 0);
  g.Composite(2).Instructions = {5};
  g.Composite(2).InstructionLength = 1;
  EXPECT_FALSE(g.ClearInstructions(1));
  EXPECT_TRUE(g.ClearInstructions(2));
  EXPECT_EQ(g.Composite(2).InstructionLength, 0);
  EXPECT_TRUE(g.Composite(2).Instructions.empty());
}

TEST(GlyfOps, Components) {
  TFTglyf g = EmptyList(4);
  SetSimple(g, 1, {Pt(0, 0)}, {0});
  EXPECT_EQ(g.ComponentCount(1), 0);
  EXPECT_THROW(g.AddComponent(1, 0), ERangeError);  // not composite
  g.SetGlyphKind(3, TGlyphKind::Composite);
  EXPECT_EQ(g.AddComponent(3, 0), 1);
  const TGlyphComponent& k = g.Components(3)[0];
  EXPECT_EQ(k.GlyphIndex, 0);
  EXPECT_EQ(k.DX, 0); EXPECT_EQ(k.DY, 0);
  EXPECT_EQ(k.XScale, 1.0); EXPECT_EQ(k.YScale, 1.0); EXPECT_EQ(k.Scale01, 1.0); EXPECT_EQ(k.Scale10, 1.0);
  EXPECT_TRUE(k.ArgsAreXYValues); EXPECT_TRUE(k.RoundXYToGrid);
  EXPECT_FALSE(k.HasTwoByTwo || k.UseMyMetrics || k.ReservedBit4);
  EXPECT_EQ(k.OtherFlags, 0x1000);  // the offset is not scaled with the component
  EXPECT_EQ(g.AddComponent(3, 1), 2);
  EXPECT_EQ(g.AddComponent(3, 0), 3);
  EXPECT_THROW(g.AddComponent(3, 4), ERangeError);  // no such glyph
  EXPECT_THROW(g.AddComponent(3, 2), ECycleError);  // itself
  g.SetGlyphKind(4, TGlyphKind::Composite);
  g.AddComponent(4, 2);
  EXPECT_THROW(g.AddComponent(3, 3), ECycleError);  // glyph 4 contains glyph 3
  EXPECT_TRUE(g.ContainsGlyph(4, 0));
  EXPECT_FALSE(g.ContainsGlyph(3, 3));
  // DeleteComponent counts from 1.
  EXPECT_FALSE(g.DeleteComponent(3, 0));
  EXPECT_FALSE(g.DeleteComponent(3, 4));
  EXPECT_FALSE(g.DeleteComponent(1, 1));
  EXPECT_TRUE(g.DeleteComponent(3, 2));
  ASSERT_EQ(g.ComponentCount(3), 2);
  EXPECT_EQ(g.Components(3)[1].GlyphIndex, 0);
  // The overlap mark of the glyph stays on its first component.
  g.Components(3)[0].OtherFlags |= 0x0400;
  EXPECT_TRUE(g.DeleteComponent(3, 1));
  ASSERT_EQ(g.ComponentCount(3), 1);
  EXPECT_EQ(g.Components(3)[0].OtherFlags, 0x0400 | 0x1000);
}

TEST(GlyfWrite, OverlapSimpleKeptThroughRecords) {
  TFTglyf g = EmptyList(1);
  SetSimple(g, 1, {Pt(0, 0), Pt(100, 0), Pt(100, 100)}, {2});
  g.Entry(1).Simple->OverlapSimple = true;
  auto [glyf, loca] = Write(g);
  EXPECT_EQ(glyf[14] & 0x40, 0x40);  // the first flag, after the box, end point and instruction length
  TFTglyf r = Reload(g);
  EXPECT_TRUE(r.Entry(1).Simple->OverlapSimple);
  EXPECT_EQ(Write(r).first, glyf);
}

// Inserting and deleting entries, and keeping component references in step.
TEST(GlyfOps, InsertDeleteAndReferences) {
  TFTglyf g = EmptyList(4);
  SetSimple(g, 1, {Pt(0, 0)}, {0});
  SetSimple(g, 2, {Pt(0, 0)}, {0});
  g.SetGlyphKind(3, TGlyphKind::Composite);
  g.AddComponent(3, 0);
  g.AddComponent(3, 1);
  g.AddComponent(3, 0);
  g.SetGlyphKind(4, TGlyphKind::Composite);
  g.AddComponent(4, 1);
  g.SelectAll(false);
  EXPECT_TRUE(g.IsReferenced(1));
  EXPECT_TRUE(g.IsReferenced(2));
  EXPECT_FALSE(g.IsReferenced(3));
  EXPECT_EQ(g.ReferenceCounts(), (std::vector<uint32_t>{2, 2, 0, 0}));

  // Insert an empty glyph as glyph 2: references to index >= 1 move up.
  g.InsertGlyphEntry(2, TGlyphKind::Empty);
  g.ShiftReferences(1, +1);
  EXPECT_EQ(g.Count(), 5);
  EXPECT_EQ(g.SelectedGlyphs(), std::vector<int>{2});
  EXPECT_EQ(g.GlyphKind(2), TGlyphKind::Empty);
  EXPECT_EQ(g.Components(4)[1].GlyphIndex, 2);
  EXPECT_EQ(g.Components(4)[0].GlyphIndex, 0);
  EXPECT_EQ(g.Components(5)[0].GlyphIndex, 2);
  g.InsertGlyphEntry(6, TGlyphKind::Simple);
  EXPECT_EQ(g.GlyphKind(6), TGlyphKind::Simple);
  EXPECT_THROW(g.InsertGlyphEntry(8, TGlyphKind::Empty), ERangeError);

  // Remove the references to glyph index 2 (glyph 3), then delete it.
  g.RemoveReferences(2, 4);
  EXPECT_EQ(g.ComponentCount(4), 2);
  g.Entry(5).Selected = true;
  g.RemoveReferences(2, 5);  // its only component: glyph 5 becomes empty, stays selected
  EXPECT_EQ(g.GlyphKind(5), TGlyphKind::Empty);
  EXPECT_TRUE(g.IsSelected(5));
  g.RemoveReferences(2, 1);  // a simple glyph is left alone
  EXPECT_EQ(g.GlyphKind(1), TGlyphKind::Simple);
  g.DeleteGlyphEntry(3);
  g.ShiftReferences(3, -1);
  EXPECT_EQ(g.Count(), 5);
  EXPECT_EQ(g.Components(3)[0].GlyphIndex, 0);
  EXPECT_EQ(g.Components(3)[1].GlyphIndex, 0);
  EXPECT_THROW(g.DeleteGlyphEntry(6), ERangeError);

  // RemoveAllReferences over the list.
  EXPECT_EQ(g.RemoveAllReferences(0), std::vector<int>{3});
  EXPECT_FALSE(g.IsReferenced(1));
}

TEST(GlyfOps, ShiftReferencesStaysInRange) {
  TFTglyf g = EmptyList(2);
  g.SetGlyphKind(2, TGlyphKind::Composite);
  g.AddComponent(2, 0);
  EXPECT_THROW(g.ShiftReferences(0, -1), ERangeError);
  EXPECT_EQ(g.Components(2)[0].GlyphIndex, 0);  // nothing changed
  g.ShiftReferences(1, -1);                      // below the threshold: untouched
  EXPECT_EQ(g.Components(2)[0].GlyphIndex, 0);
}

TEST(GlyfOps, Selection) {
  TRecordingPrompter global;
  SetDefaultPrompter(&global);
  TFTglyf g = EmptyList(5);
  g.SetSelection({4, 2});
  EXPECT_EQ(g.SelectedGlyphs(), (std::vector<int>{2, 4}));
  EXPECT_EQ(g.SelectedCount(), 2);
  EXPECT_TRUE(g.SetSelected(5, true));
  EXPECT_TRUE(g.SetSelected(2, false));
  EXPECT_EQ(g.SelectedGlyphs(), (std::vector<int>{4, 5}));
  // A glyph the list does not have is refused without a message; nothing changes.
  for (int bad : {0, 6, -3}) EXPECT_FALSE(g.SetSelected(bad, true)) << bad;
  EXPECT_EQ(g.SelectedGlyphs(), (std::vector<int>{4, 5}));
  g.SetSelection({});
  EXPECT_EQ(g.SelectedCount(), 0);
  SetDefaultPrompter(nullptr);
  EXPECT_TRUE(global.Messages.empty());
}

TEST(GlyfOps, Statistics) {
  TFTglyf g = EmptyList(6);
  EXPECT_EQ(g.FontBox(), TGlyphIntBox{});  // no glyph takes part
  SetSimple(g, 1, {Pt(0, 0), Pt(1, 1), Pt(2, 2)}, {0, 2});
  SetSimple(g, 2, {Pt(0, 0), Pt(1, 1), Pt(2, 2), Pt(3, 3), Pt(4, 4)}, {4});
  TGlyphHeader h = g.GetHeader(1);
  h.XMin = -500.5; h.YMin = -800; h.XMax = 500; h.YMax = 799.5;
  g.SetHeader(1, h);
  h = g.GetHeader(2);
  h.XMin = -10; h.YMin = -10; h.XMax = 10; h.YMax = 10;
  g.SetHeader(2, h);
  // glyph 3: composite of 1 and 2; glyph 4: composite of 3 and 1; glyph 5 empty.
  g.SetGlyphKind(3, TGlyphKind::Composite);
  g.AddComponent(3, 0);
  g.AddComponent(3, 1);
  g.SetGlyphKind(4, TGlyphKind::Composite);
  g.AddComponent(4, 2);
  g.AddComponent(4, 0);
  g.AddComponent(4, 4);
  g.Composite(4).XMax = 1000.5;
  EXPECT_EQ(g.FontBox(), (TGlyphIntBox{-500, -800, 1000, 800}));
  TGlyphSimpleMaxima s = g.SimpleMaxima();
  EXPECT_EQ(s.MaxPoints, 5u);
  EXPECT_EQ(s.MaxContours, 2u);
  TGlyphCompositeMaxima c = g.CompositeMaxima();
  EXPECT_EQ(c.MaxCompositePoints, 11u);   // (3 + 5) + 3
  EXPECT_EQ(c.MaxCompositeContours, 5u);  // (2 + 1) + 2
  EXPECT_EQ(c.MaxComponentElements, 3u);
  EXPECT_EQ(c.MaxComponentDepth, 2u);
  // A cycle made in place is reported, not walked forever.
  g.Components(3).push_back(g.Components(4)[0]);
  EXPECT_THROW(g.CompositeMaxima(), ECycleError);
}

// ---------------------------------------------------------------------------------------
// Simple glyphs stay in file form until their data is asked for; nothing of the results
// may depend on whether that has happened.

namespace {
TFTglyf LoadedFont(const std::string& file) {
  TFTglyf g;
  std::string path = cvltest::SystemFont(file);
  if (path.empty()) return g;
  auto t = ReadTables(path);
  EXPECT_TRUE(LoadFontGlyf(t, g));
  return g;
}
}  // namespace

TEST(GlyfLazy, ResultsDoNotDependOnDecoding) {
  TFTglyf lazy = LoadedFont("DejaVuSans.ttf");
  if (lazy.Count() == 0) GTEST_FAIL() << "needs fonts-dejavu-core";
  TFTglyf eager = LoadedFont("DejaVuSans.ttf");
  eager.Entries();  // every glyph decoded

  // Reading and writing.
  TBytes lazyLoca, eagerLoca;
  int16_t fmt;
  EXPECT_EQ(lazy.Serialize(lazyLoca, fmt), eager.Serialize(eagerLoca, fmt));
  EXPECT_EQ(lazyLoca, eagerLoca);
  // Statistics.
  EXPECT_EQ(lazy.FontBox(), eager.FontBox());
  EXPECT_EQ(lazy.SimpleMaxima().MaxPoints, eager.SimpleMaxima().MaxPoints);
  EXPECT_EQ(lazy.SimpleMaxima().MaxContours, eager.SimpleMaxima().MaxContours);
  EXPECT_EQ(lazy.CompositeMaxima().MaxCompositePoints, eager.CompositeMaxima().MaxCompositePoints);
  EXPECT_EQ(lazy.CompositeMaxima().MaxCompositeContours, eager.CompositeMaxima().MaxCompositeContours);
  EXPECT_EQ(lazy.CompositeMaxima().MaxComponentDepth, eager.CompositeMaxima().MaxComponentDepth);
  // Per glyph, without decoding.
  for (int n = 1; n <= lazy.Count(); n += 7) {
    ASSERT_EQ(lazy.GlyphKind(n), eager.GlyphKind(n)) << n;
    EXPECT_EQ(lazy.GetBox(n), eager.GetBox(n)) << n;
    if (lazy.GlyphKind(n) != TGlyphKind::Simple) continue;
    EXPECT_EQ(lazy.GetHeader(n), eager.GetHeader(n)) << n;
    TGlyphSimpleData scratch;
    const TGlyphSimpleData& view = lazy.SimpleView(n, scratch);
    EXPECT_EQ(&view, &scratch) << "read without keeping records";
    EXPECT_EQ(view, eager.Simple(n)) << n;
  }
}

// A save copies the bytes of a glyph still in file form only when they are what the writer
// would write; any other encoding of the same points is written again as the writer writes it.
TEST(GlyfLazy, GlyphsInFileFormAreWrittenAsTheWriterWritesThem) {
  // The triangle (10, 10), (30, 10), (30, 5) in other encodings.
  const uint8_t p0 = 1 | 2 | 4 | 16 | 32, p1 = 1 | 2 | 16 | 32, p2 = 1 | 4 | 16;
  struct TCase {
    const char* Name;
    TBytes Glyph;
    bool AsWritten;
  };
  const std::vector<TCase> cases = {
      {"as the writer writes it", RawTriangle(), true},
      {"a short step as 16 bits", RawSimple(1, {2}, {1 | 4 | 32, p1, p2}, {0, 10, 20, 10, 5}), false},
      {"a zero step as a byte", RawSimple(1, {2}, {p0, 1 | 2 | 4 | 16, p2}, {10, 20, 10, 0, 5}), false},
      {"a repeat count of 0", RawSimple(1, {2}, {p0 | 8, 0, p1, p2}, {10, 20, 10, 5}), false},
      {"the overlap bit on the first point", RawSimple(1, {2}, {p0 | 64, p1, p2}, {10, 20, 10, 5}), true},
      {"the overlap bit on a later point", RawSimple(1, {2}, {p0, p1 | 64, p2}, {10, 20, 10, 5}), false},
      {"the overlap bit repeated", RawSimple(1, {1}, {1 | 8 | 16 | 32 | 64, 1}, {}), false},
      {"the reserved bit", RawSimple(1, {2}, {p0 | 128, p1, p2}, {10, 20, 10, 5}), false},
      {"equal flags not in one run", RawSimple(1, {1}, {1 | 16 | 32, 1 | 16 | 32}, {}), false},
      {"equal flags in one run", RawSimple(1, {1}, {1 | 8 | 16 | 32, 1}, {}), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRawGlyf raw = BuildRaw({c.Glyph});
    TFTglyf lazy, eager;
    ASSERT_TRUE(lazy.Load(raw.Glyf, raw.Loca, 1, 1));
    ASSERT_TRUE(eager.Load(raw.Glyf, raw.Loca, 1, 1));
    eager.Entries();  // every glyph decoded, then written from its records
    const TBytes written = Write(lazy).first;
    EXPECT_EQ(written, Write(eager).first);
    EXPECT_EQ(written == raw.Glyf, c.AsWritten);
  }
}

TEST(GlyfLazy, EditsOfGlyphsInFileForm) {
  TFTglyf g = LoadedFont("Vera.ttf");
  if (g.Count() == 0) GTEST_FAIL() << "needs ttf-bitstream-vera";
  TFTglyf reference = LoadedFont("Vera.ttf");
  reference.Entries();
  // Find three simple glyphs with points.
  std::vector<int> simple;
  for (int n = 1; n <= g.Count() && simple.size() < 3; ++n)
    if (g.GlyphKind(n) == TGlyphKind::Simple && g.GetHeader(n).NumberOfPoints > 0) simple.push_back(n);
  ASSERT_EQ(simple.size(), 3u);
  const int a = simple[0], b = simple[1], c = simple[2];

  // A box set before the glyph is decoded is kept, and its counts stay those of its bytes.
  TGlyphHeader h = g.GetHeader(a);
  const TGlyphHeader original = h;
  h.XMin = -7.5;
  h.NumberOfPoints = 999;
  g.SetHeader(a, h);
  EXPECT_EQ(g.GetHeader(a).XMin, -7.5);
  EXPECT_EQ(g.GetHeader(a).NumberOfPoints, original.NumberOfPoints);
  EXPECT_EQ(g.Simple(a).XMin, -7.5);
  EXPECT_EQ(g.Simple(a).Points, reference.Simple(a).Points);

  // Inserting and deleting entries keeps every glyph in file form with its own bytes.
  g.InsertGlyphEntry(1, TGlyphKind::Empty);
  reference.InsertGlyphEntry(1, TGlyphKind::Empty);
  g.DeleteGlyphEntry(b + 1);
  reference.DeleteGlyphEntry(b + 1);
  g.MakeEmpty(c);  // c is now glyph c (b < c, shifted up and down)
  reference.MakeEmpty(c);
  g.SetGlyphKind(c + 1, TGlyphKind::Composite);
  reference.SetGlyphKind(c + 1, TGlyphKind::Composite);
  ASSERT_EQ(g.Count(), reference.Count());
  reference.Simple(a + 1).XMin = -7.5;
  for (int n = 1; n <= g.Count(); ++n) {
    ASSERT_EQ(g.GlyphKind(n), reference.GlyphKind(n)) << n;
    if (g.GlyphKind(n) == TGlyphKind::Simple) {
      TGlyphSimpleData scratch;
      EXPECT_EQ(g.SimpleView(n, scratch), reference.Simple(n)) << n;
    }
  }
  TBytes l1, l2;
  int16_t fmt;
  EXPECT_EQ(g.Serialize(l1, fmt), reference.Serialize(l2, fmt));
  EXPECT_EQ(l1, l2);
  // Copies of the list are independent.
  TFTglyf copy = g;
  copy.Simple(a + 1).Points.clear();
  copy.Simple(a + 1).EndPoints.clear();
  EXPECT_FALSE(g.Simple(a + 1).Points.empty());
  g.Clear();
  EXPECT_EQ(g.Count(), 0);
  EXPECT_EQ(copy.Count(), reference.Count());
}

// A box as read that is not the box of the outline is kept while the outline spans what it
// did when read: renderers put a glyph's origin at xMin - lsb of its stored box, so a plain
// save that corrected the box would move the glyph. An outline that changes gets its
// measured box, and a kept box follows its glyph through insertions and deletions.
TEST(GlyfBoxes, BoxesAsReadAreKeptWhileTheOutlineSpansTheSame) {
  auto withBox = [](TBytes b, int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax) {
    PutU16(&b[2], uint16_t(xMin));
    PutU16(&b[4], uint16_t(yMin));
    PutU16(&b[6], uint16_t(xMax));
    PutU16(&b[8], uint16_t(yMax));
    return b;
  };
  // The triangle spans 10..30 by 5..10.
  const TBytes exact = withBox(RawTriangle(), 10, 5, 30, 10);
  const TBytes stale = withBox(RawTriangle(), 9, 5, 30, 11);
  const TBytes staleComposite = RawComposite({1});                  // box read as zeros
  const TBytes exactComposite = withBox(RawComposite({0}), 10, 5, 30, 10);
  TRawGlyf raw = BuildRaw({exact, stale, staleComposite, exactComposite});
  TFTglyf g;
  ASSERT_TRUE(g.Load(raw.Glyf, raw.Loca, 1, 4));
  const TGlyphIntBox measured{10, 5, 30, 10};
  g.RecalcAllBoxes();
  EXPECT_EQ(g.GetBox(1), measured);
  EXPECT_EQ(g.GetBox(2), (TGlyphIntBox{9, 5, 30, 11}));
  EXPECT_EQ(g.GetBox(3), (TGlyphIntBox{0, 0, 0, 0}));
  EXPECT_EQ(g.GetBox(4), measured);
  // Measuring itself still gives the outline's box.
  const TGlyphExtremes e = g.MeasureExtremes(3);
  EXPECT_TRUE(e.Any);
  EXPECT_EQ((std::vector<double>{e.XMin, e.YMin, e.XMax, e.YMax}), (std::vector<double>{10, 5, 30, 10}));

  // The kept boxes move with their glyphs.
  g.InsertGlyphEntry(1, TGlyphKind::Empty);
  g.ShiftReferences(0, 1);
  g.RecalcAllBoxes();
  EXPECT_EQ(g.GetBox(3), (TGlyphIntBox{9, 5, 30, 11}));
  EXPECT_EQ(g.GetBox(4), (TGlyphIntBox{0, 0, 0, 0}));

  // The stale glyph's outline moves one unit right: it and the composite placing it get
  // their measured boxes.
  TGlyphArrays a = g.GetArrays(3);
  for (auto& p : a.Points) p.X += 1;
  g.SetArrays(3, a.Points, a.EndPoints, a.Instructions);
  g.RecalcAllBoxes();
  EXPECT_EQ(g.GetBox(3), (TGlyphIntBox{11, 5, 31, 10}));
  EXPECT_EQ(g.GetBox(4), (TGlyphIntBox{11, 5, 31, 10}));

  g.DeleteGlyphEntry(1);
  g.ShiftReferences(1, -1);
  g.RecalcAllBoxes();
  EXPECT_EQ(g.GetBox(1), measured);
  EXPECT_EQ(g.GetBox(4), measured);
}
