// Tracing fidelity and speed: letters of DejaVu Serif and of a CJK font, drawn by FreeType at
// about 1000 pixels per em, clean and as a noisy scan (grey noise added, blurred, then cut at
// half grey), traced by the program's tracer with the import dialog's defaults (multiplier 4)
// and by potrace (when it is installed) with its defaults. For each tracer: time per picture,
// points per glyph, and the fidelity error: the pixels where the outline rendered back at the
// same size differs from the picture, as a share of the picture's ink. potrace's cubic curves
// are counted as the quadratic points they would need (two quadratic pieces a cubic: four
// points; a line: one).
//
// Times are medians of the CPU time of several runs, so that other work on a shared machine
// counts as little as it can. The tracer runs in process; potrace's time per picture is the
// difference between one run over N copies of the picture and one run over a single copy,
// divided by N - 1, so its start-up is not counted. Compare medians, and instruction counts
// (valgrind --tool=callgrind) between versions.
//
//   bench_trace [OUTDIR] [RUNS]   (pictures and potrace's files go to OUTDIR, default /tmp;
//                                  RUNS timed runs per picture, default 5; 1 skips potrace's
//                                  timing)
//   bench_trace --picture serif|cjk CHAR PPEM clean|noisy [RUNS] [OUTDIR]
//                                 one picture (CHAR a letter or a hex code such as 6C38) at
//                                 PPEM pixels per em: the same figures for it alone, and the
//                                 picture written to OUTDIR/picture.pbm. With RUNS 0 the
//                                 tracer runs once and nothing is compared, for profiling:
//                                   valgrind --tool=callgrind
//                                     --toggle-collect='cvl::TBitmapToContours::Execute()'
//                                     bench_trace --picture serif B 3000 clean 0
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <sstream>
#include <string>
#include <vector>

#include "tracing/bitmaptocontours.h"

using namespace cvl;

namespace {

struct TBinary {
  int W = 0, H = 0;
  std::vector<uint8_t> Ink;  // 1 ink
  int Count() const { return static_cast<int>(std::count(Ink.begin(), Ink.end(), 1)); }
};

std::string FindFont(const std::vector<std::string>& candidates) {
  for (const auto& c : candidates)
    if (std::ifstream(c).good()) return c;
  return "";
}

// The glyph's coverage (0 paper .. 255 ink) with a margin.
struct TGrey {
  int W = 0, H = 0;
  std::vector<int> Level;
};

TGrey RenderGrey(FT_Library lib, const std::string& font, unsigned long ch, int ppem) {
  TGrey out;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, font.c_str(), 0, &face)) return out;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
  if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0 && face->glyph->bitmap.width > 0) {
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int margin = 8;
    out.W = static_cast<int>(bm.width) + 2 * margin;
    out.H = static_cast<int>(bm.rows) + 2 * margin;
    out.Level.assign(static_cast<size_t>(out.W) * out.H, 0);
    for (unsigned y = 0; y < bm.rows; ++y)
      for (unsigned x = 0; x < bm.width; ++x) out.Level[(y + margin) * out.W + x + margin] = bm.buffer[y * bm.pitch + x];
  }
  FT_Done_Face(face);
  return out;
}

TBinary Cut(const TGrey& g) {
  TBinary out;
  out.W = g.W;
  out.H = g.H;
  out.Ink.resize(g.Level.size());
  for (size_t i = 0; i < g.Level.size(); ++i) out.Ink[i] = g.Level[i] >= 128;
  return out;
}

// A scan-like copy: grey noise on every pixel (the same for a seed on every system), two
// passes of a 3 x 3 box blur, cut at half grey. Edges come out rough over a few pixels, with
// specks and pits where the noise piles up.
TBinary Noisy(const TGrey& in, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<int> a(in.Level.size()), b(in.Level.size());
  for (size_t i = 0; i < a.size(); ++i) a[i] = in.Level[i] + static_cast<int>(rng() % 501) - 250;
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < in.H; ++y)
      for (int x = 0; x < in.W; ++x) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int xx = std::clamp(x + dx, 0, in.W - 1), yy = std::clamp(y + dy, 0, in.H - 1);
            sum += a[static_cast<size_t>(yy) * in.W + xx];
          }
        b[static_cast<size_t>(y) * in.W + x] = sum / 9;
      }
    std::swap(a, b);
  }
  TBinary out;
  out.W = in.W;
  out.H = in.H;
  out.Ink.resize(a.size());
  for (size_t i = 0; i < a.size(); ++i) out.Ink[i] = a[i] >= 128;
  return out;
}

TTraceImage ToTrace(const TBinary& b) {
  TTraceImage img(b.W, b.H);
  for (size_t i = 0; i < b.Ink.size(); ++i) img.Pixels[i] = b.Ink[i] ? 0x000000 : 0xFFFFFF;
  return img;
}

// The outline rendered back: pixel (x, y) covers x..x+1 and (h-1-y)..(h-y) after the shift.
TBinary RenderBack(FT_Library lib, const TContourList& contours, int w, int h, int multiplier) {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;
  for (const auto& c : contours.Items()) {
    for (const auto& p : c.Points()) {
      // A pixel corner (cx, cy) was placed at (cx, 1 - cy) times the multiplier.
      points.push_back({FT_Pos(p.X * 64 / multiplier + 64), FT_Pos(p.Y * 64 / multiplier + (h - 2) * 64)});
      tags.push_back(p.Kind == TracePointOnCurve ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CONIC);
    }
    ends.push_back(static_cast<short>(points.size() - 1));
  }
  TBinary out;
  out.W = w;
  out.H = h;
  out.Ink.assign(static_cast<size_t>(w) * h, 0);
  if (points.empty() || points.size() > 32767) return out;
  FT_Outline o{};
  o.n_points = static_cast<short>(points.size());
  o.n_contours = static_cast<short>(ends.size());
  o.points = points.data();
  o.tags = tags.data();
  o.contours = ends.data();
  std::vector<unsigned char> buffer(static_cast<size_t>(w) * h, 0);
  FT_Bitmap bitmap{};
  bitmap.rows = static_cast<unsigned>(h);
  bitmap.width = static_cast<unsigned>(w);
  bitmap.pitch = w;
  bitmap.buffer = buffer.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Outline_Get_Bitmap(lib, &o, &bitmap);
  for (size_t i = 0; i < buffer.size(); ++i) out.Ink[i] = buffer[i] >= 128;
  return out;
}

double Error(const TBinary& source, const TBinary& back) {
  int diff = 0;
  for (size_t i = 0; i < source.Ink.size(); ++i) diff += source.Ink[i] != back.Ink[i];
  return 100.0 * diff / std::max(1, source.Count());
}

void WritePbm(const TBinary& b, const std::string& path) {
  std::ofstream f(path, std::ios::binary);
  f << "P4\n" << b.W << " " << b.H << "\n";
  const int rowBytes = (b.W + 7) / 8;
  std::vector<unsigned char> row(static_cast<size_t>(rowBytes));
  for (int y = 0; y < b.H; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < b.W; ++x)
      if (b.Ink[static_cast<size_t>(y) * b.W + x]) row[static_cast<size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
    f.write(reinterpret_cast<const char*>(row.data()), rowBytes);
  }
}

// A binary PGM (P5) read back, ink where darker than half.
bool ReadPgm(const std::string& path, TBinary& out) {
  std::ifstream f(path, std::ios::binary);
  // Header tokens, skipping comment lines.
  auto token = [&f]() {
    std::string t;
    while (f >> t) {
      if (t[0] != '#') return t;
      std::string rest;
      std::getline(f, rest);
    }
    return std::string();
  };
  const std::string magic = token();
  const int w = std::atoi(token().c_str()), h = std::atoi(token().c_str()), max = std::atoi(token().c_str());
  if (magic != "P5" || w <= 0 || h <= 0 || max <= 0) return false;
  f.get();
  std::vector<unsigned char> data(static_cast<size_t>(w) * h);
  f.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out.W = w;
  out.H = h;
  out.Ink.resize(data.size());
  for (size_t i = 0; i < data.size(); ++i) out.Ink[i] = data[i] < max / 2;
  return true;
}

// The quadratic points potrace's SVG path would need.
int PotracePoints(const std::string& svgPath) {
  std::ifstream f(svgPath);
  std::stringstream s;
  s << f.rdbuf();
  const std::string text = s.str();
  int points = 0;
  size_t at = 0;
  while ((at = text.find(" d=\"", at)) != std::string::npos) {
    at += 4;
    const size_t end = text.find('"', at);
    char command = 0;
    int numbers = 0;
    auto flush = [&] {
      if (command == 'c' || command == 'C') points += 4 * (numbers / 6);
      else if (command == 'l' || command == 'L') points += numbers / 2;
      numbers = 0;
    };
    for (size_t i = at; i < end;) {
      const char c = text[i];
      if (std::isalpha(static_cast<unsigned char>(c))) {
        flush();
        command = c;
        ++i;
      } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
        ++numbers;
        while (i < end && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '-' || text[i] == '.')) ++i;
      } else {
        ++i;
      }
    }
    flush();
    at = end;
  }
  return points;
}

// CPU seconds of the calling thread, and of the waited-for child processes.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double ChildSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  auto seconds = [](const timeval& v) { return static_cast<double>(v.tv_sec) + 1e-6 * static_cast<double>(v.tv_usec); };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// CPU time of one shell command (with the shell's own), or -1 when it failed.
double TimeCommand(const std::string& cmd) {
  const double start = ChildSeconds();
  if (std::system(cmd.c_str()) != 0) return -1;
  return ChildSeconds() - start;
}

struct TRow {
  std::string Name;
  bool Noisy = false;
  double OurMs = 0, OurError = 0;
  int OurPoints = 0;
  double PotraceMs = -1, PotraceError = -1;
  int PotracePoints = -1;
};

// The import dialog's defaults, placed by the image's corner so that the outline renders
// back onto the picture.
TTraceParameters BenchParameters() {
  TTraceParameters p = TTraceParameters::ImportDialogDefaults();
  p.BoundToContours = false;
  p.Anchor = 0;
  return p;
}

// Traces one picture runs times (once, unmeasured, when runs is 0) and, with potrace, traces
// it with potrace too; potrace's files are written beside base.
TRow Measure(FT_Library lib, const TBinary& pic, const std::string& name, bool noisy, int runs, bool potrace,
             const std::string& base) {
  const TTraceParameters params = BenchParameters();
  TRow row;
  row.Noisy = noisy;
  row.Name = name;
  // Ours: in process, the median of the runs.
  const TTraceImage img = ToTrace(pic);
  std::vector<double> times;
  TContourList result;
  for (int run = 0; run < std::max(runs, 1); ++run) {
    TBitmapToContours t;
    t.Source = &img;
    t.Params = params;
    t.OnDone = [&](TBitmapToContours&, TContourList& r) { result = r; };
    const double start = ThreadSeconds();
    t.Execute();
    times.push_back(ThreadSeconds() - start);
  }
  row.OurMs = Median(times) * 1000;
  for (const auto& c : result.Items()) row.OurPoints += c.Count();
  if (runs == 0) return row;
  // The tracer sees the picture with its border cleared; so does the comparison.
  TBinary seen = pic;
  for (int x = 0; x < pic.W; ++x) seen.Ink[x] = seen.Ink[static_cast<size_t>(pic.H - 1) * pic.W + x] = 0;
  for (int y = 0; y < pic.H; ++y) seen.Ink[static_cast<size_t>(y) * pic.W] = seen.Ink[static_cast<size_t>(y) * pic.W + pic.W - 1] = 0;
  row.OurError = Error(seen, RenderBack(lib, result, pic.W, pic.H, params.Multiplier));
  if (!potrace) return row;
  const int copies = 5;
  WritePbm(pic, base + ".pbm");
  TBinary back;
  if (std::system(("potrace -b pgm -o '" + base + ".pgm' '" + base + ".pbm'").c_str()) == 0 &&
      ReadPgm(base + ".pgm", back) && back.W == pic.W && back.H == pic.H)
    row.PotraceError = Error(pic, back);
  if (std::system(("potrace -b svg -o '" + base + ".svg' '" + base + ".pbm'").c_str()) == 0)
    row.PotracePoints = PotracePoints(base + ".svg");
  if (runs > 1) {
    // potrace writes name.svg beside each input name: N copies in one run against one.
    std::string many = "potrace -b svg";
    for (int c = 0; c < copies; ++c) {
      const std::string copy = base + "_" + std::to_string(c) + ".pbm";
      WritePbm(pic, copy);
      many += " '" + copy + "'";
    }
    const std::string one = "potrace -b svg '" + base + "_0.pbm'";
    std::vector<double> single, multi;
    for (int run = 0; run < runs; ++run) {
      single.push_back(TimeCommand(one));
      multi.push_back(TimeCommand(many));
    }
    row.PotraceMs = std::max(0.0, (Median(multi) - Median(single)) / (copies - 1) * 1000);
  }
  return row;
}

std::string FontFor(bool cjkFont) {
  return cjkFont ? FindFont({"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
                             "/usr/share/fonts/truetype/fonts-japanese-mincho.ttf",
                             "/usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf"})
                 : FindFont({"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"});
}

std::string RowName(bool cjkFont, unsigned long ch, bool noisy) {
  char b[16];
  std::snprintf(b, sizeof b, "%04lX", ch);
  return (cjkFont ? "cjk U+" : "serif U+") + std::string(b) + (noisy ? " noisy" : "");
}

void PrintHeader() {
  std::printf("%-22s %9s %9s %8s | %10s %9s %8s\n", "picture", "ms", "points", "error%", "potrace ms", "points", "error%");
}

void PrintRow(const TRow& r) {
  std::printf("%-22s %9.1f %9d %8.2f | %10.1f %9d %8.2f\n", r.Name.c_str(), r.OurMs, r.OurPoints, r.OurError, r.PotraceMs,
              r.PotracePoints, r.PotraceError);
}

// bench_trace --picture serif|cjk CHAR PPEM clean|noisy [RUNS] [OUTDIR]
int OnePicture(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: bench_trace --picture serif|cjk CHAR PPEM clean|noisy [RUNS] [OUTDIR]\n");
    return 2;
  }
  const bool cjkFont = std::string(argv[2]) == "cjk";
  const std::string arg = argv[3];
  const unsigned long ch = arg.size() == 1 ? static_cast<unsigned char>(arg[0]) : std::strtoul(arg.c_str(), nullptr, 16);
  const int ppem = std::atoi(argv[4]);
  const bool noisy = std::string(argv[5]) == "noisy";
  const int runs = argc > 6 ? std::max(0, std::atoi(argv[6])) : 5;
  const std::string dir = argc > 7 ? argv[7] : "/tmp";
  const std::string font = FontFor(cjkFont);
  if (font.empty() || ppem <= 0) {
    std::fprintf(stderr, "bench_trace: no font or no size\n");
    return 1;
  }
  FT_Library lib;
  FT_Init_FreeType(&lib);
  const TGrey grey = RenderGrey(lib, font, ch, ppem);
  if (grey.Level.empty()) {
    std::fprintf(stderr, "bench_trace: the font has no picture for that character\n");
    FT_Done_FreeType(lib);
    return 1;
  }
  const TBinary pic = noisy ? Noisy(grey, 1000u) : Cut(grey);
  const bool potrace = runs > 0 && std::system("potrace --version > /dev/null 2>&1") == 0;
  if (runs > 0) WritePbm(pic, dir + "/picture.pbm");
  const TRow row = Measure(lib, pic, RowName(cjkFont, ch, noisy), noisy, runs, potrace, dir + "/picture");
  FT_Done_FreeType(lib);
  std::printf("%d x %d pixels\n", pic.W, pic.H);
  PrintHeader();
  PrintRow(row);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--picture") return OnePicture(argc, argv);
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string serif = FontFor(false);
  const std::string cjk = FontFor(true);
  if (serif.empty()) {
    std::fprintf(stderr, "bench_trace: DejaVu Serif is not installed\n");
    return 1;
  }
  const bool potrace = std::system("potrace --version > /dev/null 2>&1") == 0;
  FT_Library lib;
  FT_Init_FreeType(&lib);

  struct TGlyphCase {
    bool Cjk;
    unsigned long Char;
  };
  std::vector<TGlyphCase> cases;
  for (unsigned long c : {'a', 'e', 'g', 'k', 'm', 's', 'B', 'G', 'O', 'Q', 'R', 'S', 'W', '&', '@', '8', '%', '?'})
    cases.push_back({false, c});
  if (!cjk.empty())
    for (unsigned long c : {0x6C38ul, 0x6771ul, 0x8A9Eul, 0x66F8ul, 0x9F8Dul, 0x611Bul, 0x9B31ul, 0x9F4Aul, 0x5B57ul, 0x56FDul})
      cases.push_back({true, c});

  std::vector<TRow> rows;
  int index = 0;
  for (const TGlyphCase& g : cases) {
    const TGrey grey = RenderGrey(lib, g.Cjk ? cjk : serif, g.Char, 1000);
    if (grey.Level.empty()) continue;
    for (int noisy = 0; noisy <= 1; ++noisy) {
      const TBinary pic = noisy ? Noisy(grey, 1000u + static_cast<unsigned>(index)) : Cut(grey);
      const std::string base = dir + "/trace" + std::to_string(index) + (noisy ? "n" : "c");
      rows.push_back(Measure(lib, pic, RowName(g.Cjk, g.Char, noisy), noisy, runs, potrace, base));
    }
    ++index;
  }
  FT_Done_FreeType(lib);

  PrintHeader();
  std::vector<double> timeRatio[2], pointRatio[2], ours[2], theirs[2];
  for (const TRow& r : rows) {
    PrintRow(r);
    const int k = r.Noisy;
    if (r.PotraceMs > 0) timeRatio[k].push_back(r.OurMs / r.PotraceMs);
    if (r.PotracePoints > 0) pointRatio[k].push_back(double(r.OurPoints) / r.PotracePoints);
    ours[k].push_back(r.OurError);
    if (r.PotraceError >= 0) theirs[k].push_back(r.PotraceError);
  }
  auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? -1.0 : s / v.size();
  };
  for (int k = 0; k < 2; ++k)
    if (potrace)
      std::printf("%s: median time ratio ours/potrace %.2f, median points ratio %.2f, error%% mean %.2f vs %.2f, "
                  "median %.2f vs %.2f\n",
                  k ? "noisy" : "clean", Median(timeRatio[k]), Median(pointRatio[k]), mean(ours[k]), mean(theirs[k]),
                  Median(ours[k]), Median(theirs[k]));
  return 0;
}
