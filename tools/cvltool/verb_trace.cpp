// cvltool trace IMAGE FONT OUT --glyph G [--threshold N] [--negative] [--filter N]
//   [--min-points N] [--max-error D] [--max-quadratic-error Q]: traces a picture into contours
// and appends them to glyph G (a selector naming one glyph, see --help) as the editor's "Import Image..." does (one "Add converted
// bitmap" step, same parameters as the import dialog), then saves the font to OUT.
//   --threshold N   the import dialog's Threshold, 0..255 (default 63): the higher, the
//                   darker a pixel must be to count as ink
//   --negative      light pixels are ink
//   --filter N      -80..80: N > 0 thickens the ink by N pixels, N < 0 thins it
//   --min-points N  fewest pixels per contour, 1..2000 (default 6)
//   --max-error D   largest distance of a pixel from its curve, 0.25..20 (default 2)
//   --max-quadratic-error Q   0.25..20 (default 0.75)
// The traced shape is placed with its lower-left corner at (0, 0), 4 font units a pixel.
// An empty glyph becomes a simple glyph; it stays empty when nothing was traced.
#include <string>
#include <vector>

#include "cvltool.h"
#include "base/numeric.h"

#ifdef CVL_WITH_QT
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdio>
#include <optional>

#include "fontio.h"
#include "glyphedit_args.h"
#include "font/tables/glyf.h"
#include "geometry/glyphoperations.h"
#include "tracing/bitmaptocontours.h"
#include "tracing/traceimage.h"
#endif

namespace {

constexpr const char* TraceUsage =
    "trace IMAGE FONT OUT --glyph G [--threshold N] [--negative] [--filter N] [--min-points N] "
    "[--max-error D] [--max-quadratic-error Q]";

#ifdef CVL_WITH_QT

int RunTrace(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::string glyphText;
  cvl::TTraceParameters params = cvl::TTraceParameters::ImportDialogDefaults();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto number = [&](double low, double high, bool whole, double& out) {
      if (i + 1 >= args.size()) return false;
      auto v = cvltool::ParseNumber(args[++i]);
      if (!v || *v < low || *v > high || (whole && *v != static_cast<double>(static_cast<long long>(*v)))) return false;
      out = *v;
      return true;
    };
    double v = 0;
    if (a == "--glyph") {
      if (i + 1 >= args.size()) return cvltool::BadUsage("--glyph needs a glyph: a name, an index from 0 or U+XXXX");
      glyphText = args[++i];
    } else if (a == "--threshold") {
      if (!number(0, 255, true, v)) return cvltool::BadUsage("--threshold needs a whole number from 0 to 255");
      params.Threshold = static_cast<uint8_t>(255 - static_cast<int>(v));
    } else if (a == "--negative") {
      params.NegativeImage = true;
    } else if (a == "--filter") {
      if (!number(-80, 80, true, v)) return cvltool::BadUsage("--filter needs a whole number from -80 to 80");
      params.FilterPasses = static_cast<int32_t>(v);
    } else if (a == "--min-points") {
      if (!number(1, 2000, true, v)) return cvltool::BadUsage("--min-points needs a whole number from 1 to 2000");
      params.MinimumPoints = static_cast<int32_t>(v);
    } else if (a == "--max-error") {
      if (!number(0.25, 20, false, v)) return cvltool::BadUsage("--max-error needs a number from 0.25 to 20");
      params.MaxErrorDistance = cvl::NearestD(v);
    } else if (a == "--max-quadratic-error") {
      if (!number(0.25, 20, false, v)) return cvltool::BadUsage("--max-quadratic-error needs a number from 0.25 to 20");
      params.MaxQuadraticError = cvl::NearestD(v);
    } else if (!a.empty() && a[0] == '-') {
      return cvltool::BadUsage("unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 3 || glyphText.empty()) return cvltool::BadUsage(std::string("usage: cvltool ") + TraceUsage);

  QImageReader reader(QString::fromStdString(files[0]));
  const QImage image = reader.read();
  if (image.isNull())
    return cvltool::Fail("cannot read the image " + files[0] + ": " + reader.errorString().toStdString());

  cvl::TFTfont font;
  cvltool::TToolPrompter prompter;
  std::string error;
  if (!cvltool::LoadFont(font, prompter, files[1], error)) return cvltool::Fail(error);
  int index = 0;
  if (!cvltool::SelectOneGlyph(font, glyphText, index, error)) return cvltool::BadUsage(error);
  const int n = index + 1;
  auto* glyf = font.Table<cvl::TFTglyf>();
  if (glyf->GlyphKind(n) == cvl::TGlyphKind::Composite)
    return cvltool::Fail("glyph '" + glyphText + "' is a composite glyph; traced contours go into simple glyphs");
  if (glyf->GlyphKind(n) == cvl::TGlyphKind::Empty) glyf->MakeSimple(n);

  const cvl::TTraceImage source = cvl::TraceImageFromQImage(image);
  cvl::TBitmapToContours tracer;
  tracer.Source = &source;
  tracer.Params = params;
  std::vector<std::vector<cvl::TTrueTypePoint>> contours;
  tracer.OnDone = [&](cvl::TBitmapToContours&, cvl::TContourList& result) {
    for (const auto& list : result.Items()) {
      std::vector<cvl::TTrueTypePoint> c;
      for (const auto& p : list.Points())
        c.push_back({static_cast<double>(p.X), static_cast<double>(p.Y), p.Kind == cvl::TracePointOnCurve});
      contours.push_back(std::move(c));
    }
  };
  tracer.Execute();

  cvl::TGlyphEditModel model(font, n, &prompter);
  cvltool::ReportVariationNotes(model);
  const auto added = model.AppendContours(contours, cvl::steps::AddConvertedBitmap);
  model.CloseGlyph();
  if (!cvltool::SaveFont(font, prompter, files[2], error)) return cvltool::Fail(error);
  std::printf("traced %zu contours into glyph %s\n", added.size(), glyphText.c_str());
  return 0;
}

#else

int RunTrace(const std::vector<std::string>& args) {
  return cvltool::RunInQtTool("trace", args, "trace reads images through Qt: build with -DCVL_BUILD_APP=ON");
}

#endif

}  // namespace

CVLTOOL_VERB("trace", TraceUsage, RunTrace);
