// Tracing pictures into glyphs and the samples window: the import dialog's controls and
// preview, the "Generate Contours" progress dialog and its Cancel, "Import Image..." and a
// pasted picture as one "Add converted bitmap" step, samples dragged into editors of fonts
// with another unitsPerEm, and the saved result read back by fontTools.
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sstream>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "editors/emptyglyphform.h"
#include "editors/glyphedit.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/post.h"
#include "font/samplesfont.h"
#include "shell/cvlchildwin.h"
#include "shell/cvlmain.h"
#include "shell/sampleswindow.h"
#include "font/rules/mapping.h"
#include "fontcopy.h"
#include "appfixture.h"
#include "testsupport.h"
#include "tracing/convertbitmapform.h"
#include "tracing/generatecontours.h"
#include "tracing/traceimage.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

// A letter-like picture: a black ring and a bar on white, with grey noise at the edges like
// a scan.
QImage ScannedLetter(int w = 160, int h = 200, bool noisy = true) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  path.addEllipse(QRectF(20, 60, 110, 120));
  path.addEllipse(QRectF(50, 90, 50, 60));
  p.drawPath(path);
  p.drawRect(QRectF(110, 20, 24, 160));
  p.end();
  if (noisy) {
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 16) % 40 == 0) {
          const int g = qGray(img.pixel(x, y));
          const int v = std::clamp(g + int((seed >> 8) % 120) - 60, 0, 255);
          img.setPixel(x, y, qRgb(v, v, v));
        }
      }
  }
  return img;
}

int InkOf(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 128;
  return n;
}

// The bounding box of the black pixels.
QRect InkBox(const QImage& img) {
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) box = box.united(QRect(x, y, 1, 1));
  return box;
}

// The box of the outline itself (curves sampled), of the contours from number first (from 1)
// on: the control points of curves may lie outside it.
QRectF CurveBounds(const TGlyphSimpleData& g, int first) {
  double l = 1e9, b = 1e9, r = -1e9, t = -1e9;
  auto take = [&](double x, double y) {
    l = std::min(l, x), r = std::max(r, x), b = std::min(b, y), t = std::max(t, y);
  };
  int start = 0;
  for (size_t c = 0; c < g.EndPoints.size(); ++c) {
    const int end = g.EndPoints[c];
    if (int(c) + 1 >= first) {
      const int n = end - start + 1;
      auto pt = [&](int i) { return g.Points[size_t(start + ((i % n) + n) % n)]; };
      for (int i = 0; i < n; ++i) {
        const TGlyphPoint p = pt(i);
        if (p.OnCurve) {
          take(p.X, p.Y);
          continue;
        }
        // The curve through this off-curve point, from the (possibly implied) points around it.
        const TGlyphPoint a = pt(i - 1), z = pt(i + 1);
        const double ax = a.OnCurve ? a.X : (a.X + p.X) / 2, ay = a.OnCurve ? a.Y : (a.Y + p.Y) / 2;
        const double zx = z.OnCurve ? z.X : (z.X + p.X) / 2, zy = z.OnCurve ? z.Y : (z.Y + p.Y) / 2;
        for (int k = 0; k <= 32; ++k) {
          const double u = k / 32.0;
          take((1 - u) * (1 - u) * ax + 2 * u * (1 - u) * p.X + u * u * zx,
               (1 - u) * (1 - u) * ay + 2 * u * (1 - u) * p.Y + u * u * zy);
        }
      }
    }
    start = end + 1;
  }
  return QRectF(QPointF(l, b), QPointF(r, t));
}

class TracingTest : public cvltest::TGlyphEditorFixture {
protected:
  // The main window of the plain application fixture (the glyph editor fixture's is larger).
  TMDIChild* OpenFont(const std::string& file) { return TAppFixture::OpenFont(file); }

  // The glyph editor of a glyph, opened by a double click, at 900 x 800.
  TGlyphEditForm* Edit(TMDIChild* w, const std::string& name) { return TGlyphEditorFixture::Edit(w, name, {900, 800}); }
};

}  // namespace

// ---- The import dialog --------------------------------------------------------------------

TEST_F(TracingTest, ImportDialogStartsWithItsDefaultsAndHandsThemOverAsTracerParameters) {
  TConvertBitmapToContoursForm form;
  EXPECT_EQ(form.windowTitle(), "Import Image");
  EXPECT_EQ(form.Pages->count(), 3);
  EXPECT_EQ(form.Pages->tabText(0), "Image");
  EXPECT_EQ(form.Pages->tabText(1), "Import");
  EXPECT_EQ(form.Pages->tabText(2), "Glyph");
  EXPECT_EQ(form.Pages->currentIndex(), 0);
  EXPECT_FALSE(form.GenerateButton->isEnabled());
  EXPECT_EQ(form.ThresholdSlider->value(), 63);
  EXPECT_EQ(form.ThresholdSlider->singleStep(), 3);
  EXPECT_EQ(form.ThresholdSlider->pageStep(), 4);
  struct Range {
    QAbstractSpinBox* Box;
    double Min, Max, Value;
  };
  auto range = [](QAbstractSpinBox* b) -> std::tuple<double, double, double> {
    if (auto* s = qobject_cast<QSpinBox*>(b)) return {s->minimum(), s->maximum(), s->value()};
    auto* d = qobject_cast<QDoubleSpinBox*>(b);
    return {d->minimum(), d->maximum(), d->value()};
  };
  for (const Range& r : std::vector<Range>{{form.ThresholdEdit, 0, 255, 63},
                                           {form.FilterCountEdit, 0, 80, 0},
                                           {form.MinimumPixelsEdit, 1, 2000, 6},
                                           {form.MaxErrorDistanceEdit, 0.25, 20, 2},
                                           {form.MaxQuadraticErrorEdit, 0.25, 20, 0.75},
                                           {form.MaxAttemptsEdit, 10, 200, 50},
                                           {form.MaxAngleDifferenceEdit, 1, 90, 5},
                                           {form.MultiplierEdit, 1, 100, 4}}) {
    EXPECT_EQ(range(r.Box), std::make_tuple(r.Min, r.Max, r.Value)) << r.Box->objectName().toStdString();
  }
  EXPECT_FALSE(form.IncludeDiagonalsCheck->isVisibleTo(&form));
  EXPECT_FALSE(form.RemoveKneesCheck->isVisibleTo(&form));
  EXPECT_TRUE(form.BoundingContoursRadio->isChecked());
  EXPECT_EQ(form.PositionGroup->checkedId(), 6);

  const TTraceParameters p = form.Parameters();
  const TTraceParameters want = TTraceParameters::ImportDialogDefaults();
  EXPECT_EQ(p.Threshold, want.Threshold);
  EXPECT_EQ(p.Threshold, 192);
  EXPECT_EQ(p.MaxErrorDistance, 2);
  EXPECT_EQ(p.MaxQuadraticError, 1);  // 0.75 rounds to 1
  EXPECT_EQ(p.MinimumPoints, 6);
  EXPECT_EQ(p.MaxAttempts, 50);
  EXPECT_EQ(p.MaxAngleDifference, 5);
  EXPECT_TRUE(p.BoundToContours);
  EXPECT_EQ(p.Anchor, 6);
  EXPECT_EQ(p.OffsetX, 0);
  EXPECT_EQ(p.OffsetY, 0);
  EXPECT_EQ(p.Multiplier, 4);
  EXPECT_EQ(p.FilterPasses, 0);
  EXPECT_TRUE(p.IncludeDiagonals && p.RemoveKnees);
}

TEST_F(TracingTest, ImportDialogControlsFeedTheParameters) {
  TConvertBitmapToContoursForm form;
  // Slider and number field follow each other.
  form.ThresholdSlider->setValue(100);
  EXPECT_EQ(form.ThresholdEdit->value(), 100);
  form.ThresholdEdit->setValue(7);
  EXPECT_EQ(form.ThresholdSlider->value(), 7);
  form.ThresholdSlider->setFocus();
  QTest::keyClick(form.ThresholdSlider, Qt::Key_Right);
  EXPECT_EQ(form.ThresholdEdit->value(), 10);
  EXPECT_EQ(form.Parameters().Threshold, 245);

  struct Filter {
    int Index, Count, Passes;
  };
  for (const Filter& f : std::vector<Filter>{{0, 5, 0}, {1, 2, -2}, {2, 2, 2}, {2, 80, 80}}) {
    form.FilterCombo->setCurrentIndex(f.Index);
    form.FilterCountEdit->setValue(f.Count);
    EXPECT_EQ(form.Parameters().FilterPasses, f.Passes) << f.Index;
  }
  form.MaxErrorDistanceEdit->setValue(0.5);
  form.MaxQuadraticErrorEdit->setValue(2.5);
  form.MaxAngleDifferenceEdit->setValue(7.5);
  EXPECT_EQ(form.Parameters().MaxErrorDistance, 0);
  EXPECT_EQ(form.Parameters().MaxQuadraticError, 2);
  EXPECT_EQ(form.Parameters().MaxAngleDifference, 7.5);  // not rounded
  for (int id = 0; id < 9; ++id) {
    form.PositionGroup->button(id)->click();
    EXPECT_EQ(form.Parameters().Anchor, id);
  }
  form.BoundingImageRadio->click();
  EXPECT_FALSE(form.Parameters().BoundToContours);
  QTest::keyClicks(form.XPositionEdit, "-120");
  QTest::keyClicks(form.YPositionEdit, "x45");  // the letter is refused
  EXPECT_EQ(form.Parameters().OffsetX, -120);
  EXPECT_EQ(form.Parameters().OffsetY, 45);
  form.NegativeImageCheck->setChecked(true);
  EXPECT_TRUE(form.Parameters().NegativeImage);
}

TEST_F(TracingTest, PreviewShowsTheTracersCellsAndEnablesGenerate) {
  TConvertBitmapToContoursForm form;
  form.Preview();  // no picture: nothing happens
  EXPECT_FALSE(form.GenerateButton->isEnabled());
  EXPECT_TRUE(form.PreviewImage().isNull());

  QImage img(60, 40, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter(&img).fillRect(QRect(20, 10, 20, 20), QColor(100, 100, 100));
  form.SetSourceImage(img);
  EXPECT_TRUE(form.GenerateButton->isEnabled());
  ASSERT_EQ(form.PreviewImage().size(), img.size());
  EXPECT_EQ(InkOf(form.PreviewImage()), 400);
  // The slider at 255 takes pure black only; at 0 every pixel but the cleared border.
  form.ThresholdSlider->setValue(255);
  form.Preview();
  EXPECT_EQ(InkOf(form.PreviewImage()), 0);
  form.ThresholdSlider->setValue(0);
  form.Preview();
  EXPECT_EQ(InkOf(form.PreviewImage()), 58 * 38);
  form.ThresholdSlider->setValue(63);
  // "Dilate" thins the black square by the count on every side, "Erode" thickens it.
  form.FilterCombo->setCurrentIndex(1);
  form.FilterCountEdit->setValue(2);
  form.PreviewButton->click();
  EXPECT_EQ(InkBox(form.PreviewImage()), QRect(22, 12, 16, 16));
  form.FilterCombo->setCurrentIndex(2);
  form.PreviewButton->click();
  EXPECT_EQ(InkBox(form.PreviewImage()), QRect(18, 8, 24, 24));
  // Negative: the paper becomes ink.
  form.FilterCombo->setCurrentIndex(0);
  form.NegativeImageCheck->setChecked(true);
  form.Preview();
  EXPECT_EQ(InkOf(form.PreviewImage()), 58 * 38 - 400);
}

TEST_F(TracingTest, PicturesOfEveryFormatAndDepthLoadAndPreviewAlike) {
  const QImage base = ScannedLetter(120, 150, false);
  TConvertBitmapToContoursForm reference;
  reference.SetSourceImage(base);
  const int ink = InkOf(reference.PreviewImage());
  ASSERT_GT(ink, 2000);

  struct Variant {
    const char* File;
    std::function<QImage(const QImage&)> Make;
    double Tolerance;  // share of the ink that may differ (lossy formats)
  };
  auto mono = [](const QImage& i) { return i.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither); };
  auto indexed = [](const QImage& i) { return i.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither); };
  auto gray = [](const QImage& i) { return i.convertToFormat(QImage::Format_Grayscale8); };
  auto same = [](const QImage& i) { return i; };
  const std::vector<Variant> variants = {
      {"letter.png", same, 0.01},     {"letter-mono.bmp", mono, 0.03}, {"letter-palette.bmp", indexed, 0.03},
      {"letter.jpg", same, 0.03},     {"letter.gif", indexed, 0.03},   {"letter.tiff", same, 0.01},
      {"letter.pbm", mono, 0.03},     {"letter.pgm", gray, 0.01},      {"letter.ppm", same, 0.01},
      {"letter-gray.png", gray, 0.01},
  };
  for (const Variant& v : variants) {
    const QString path = dir + "/" + v.File;
    QImageWriter writer(path);
    // GIF and TIFF are written only with Qt's optional image-format plugins.
    if (!writer.canWrite() && (QString(v.File).endsWith(".tiff") || QString(v.File).endsWith(".gif"))) continue;
    ASSERT_TRUE(writer.canWrite()) << v.File << ": " << writer.errorString().toStdString();
    ASSERT_TRUE(writer.write(v.Make(base))) << v.File;
    TConvertBitmapToContoursForm form;
    ASSERT_TRUE(form.LoadFile(path)) << v.File;
    EXPECT_TRUE(form.GenerateButton->isEnabled());
    EXPECT_NEAR(InkOf(form.PreviewImage()), ink, ink * v.Tolerance) << v.File;
  }
  // A letter drawn on a transparent ground traces as the letter, not as a filled box.
  QImage clear(base.size(), QImage::Format_ARGB32);
  for (int y = 0; y < base.height(); ++y)
    for (int x = 0; x < base.width(); ++x)
      clear.setPixel(x, y, qRgba(0, 0, 0, 255 - qGray(base.pixel(x, y))));  // black ink, its cover as alpha
  clear.save(dir + "/transparent.png");
  TConvertBitmapToContoursForm form;
  ASSERT_TRUE(form.LoadFile(dir + "/transparent.png"));
  EXPECT_NEAR(InkOf(form.PreviewImage()), ink, ink * 0.01);
  // A file that is no picture is reported and changes nothing.
  QFile junk(dir + "/junk.png");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a picture");
  junk.close();
  prompter.Messages.clear();
  EXPECT_FALSE(form.LoadFile(dir + "/junk.png"));
  ASSERT_EQ(prompter.Messages.size(), 1u);
  EXPECT_NE(prompter.Messages[0].Text.find("cannot be read"), std::string::npos);
  EXPECT_EQ(form.SourceImage().size(), base.size());
}

// ---- The progress dialog ------------------------------------------------------------------

TEST_F(TracingTest, ProgressDialogShowsTheStagesAndDeliversTheContours) {
  std::vector<std::pair<QString, int>> seen;
  QString title;
  bool closable = true;
  SetProgressDialogHook([&](TGenerateContoursCancelForm& d) {
    title = d.windowTitle();
    closable = d.windowFlags().testFlag(Qt::WindowCloseButtonHint);
    QObject::connect(d.ProgressBar, &QProgressBar::valueChanged, &d,
                     [&](int v) { seen.push_back({d.StageText(), v}); });
  });
  TTracedContours contours;
  ASSERT_TRUE(TraceWithProgress(nullptr, TraceImageFromQImage(ScannedLetter()), TTraceParameters::ImportDialogDefaults(),
                                contours));
  EXPECT_EQ(title, "Generate Contours");
  EXPECT_FALSE(closable);
  EXPECT_GE(contours.size(), 2u);  // the ring with the bar grown onto it, and its hole
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().second, 100);
  EXPECT_EQ(seen.back().first, "Calculate Glyph Coordinates");
}

TEST_F(TracingTest, CancelEndsTheRunWithoutContoursAndWithoutWaitingForTheTracer) {
  // A large noisy picture keeps the tracer busy long enough to be cancelled while it runs.
  QImage big = ScannedLetter(1600, 2000);
  int cancelledAt = -1;
  SetProgressDialogHook([&](TGenerateContoursCancelForm& d) {
    QObject::connect(d.ProgressBar, &QProgressBar::valueChanged, &d, [&](int v) {
      if (cancelledAt < 0 && v >= 1) {
        cancelledAt = v;
        d.CancelButton->click();
      }
    });
  });
  TTracedContours contours{{{1, 2, true}}};
  EXPECT_FALSE(TraceWithProgress(nullptr, TraceImageFromQImage(big), TTraceParameters::ImportDialogDefaults(), contours));
  EXPECT_TRUE(contours.empty());
  EXPECT_GE(cancelledAt, 1);
  // Escape cancels as well.
  SetProgressDialogHook([](TGenerateContoursCancelForm& d) { QTest::keyClick(&d, Qt::Key_Escape); });
  EXPECT_FALSE(TraceWithProgress(nullptr, TraceImageFromQImage(big), TTraceParameters::ImportDialogDefaults(), contours));
}

// ---- In the glyph editor ------------------------------------------------------------------

TEST_F(TracingTest, ImportedPictureIsOneStepWithTheTracedContoursSelectedAndUndoable) {
  TMDIChild* w = OpenFont("DejaVuSans.ttf");
  if (!w) GTEST_FAIL() << "fonts-dejavu-core is not installed";
  TGlyphEditForm* e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  const TGlyphSimpleData before = e->Model()->Glyph();
  // Cancelled (a large picture, so that the tracer is still at work): nothing changes, no
  // step.
  SetProgressDialogHook([](TGenerateContoursCancelForm& d) { d.CancelButton->click(); });
  EXPECT_FALSE(e->TraceIntoGlyph(ScannedLetter(1600, 2000), TTraceParameters::ImportDialogDefaults()));
  EXPECT_EQ(e->Model()->Glyph(), before);
  EXPECT_FALSE(e->UndoEngine().CanUndo());

  SetProgressDialogHook(nullptr);
  e->SetContourMode(false);
  ASSERT_TRUE(e->TraceIntoGlyph(ScannedLetter(160, 200, false), TTraceParameters::ImportDialogDefaults()));
  const int added = e->Model()->ContourCount() - int(before.EndPoints.size());
  EXPECT_EQ(added, 2);  // the ring, with the bar grown onto it, and its hole
  EXPECT_TRUE(e->ContourMode());
  EXPECT_EQ(e->HandleMode(), 1);
  std::vector<uint16_t> want;
  for (int c = int(before.EndPoints.size()) + 1; c <= e->Model()->ContourCount(); ++c) want.push_back(uint16_t(c));
  EXPECT_EQ(e->SelectedContours().Items(), want);
  EXPECT_EQ(e->UndoEngine().UndoName(), "Add converted bitmap");
  // The traced shape sits with its lower-left corner at (0, 0), four units a pixel.
  // (The curves keep within two pixels of the pixels' box.)
  const QRectF frame = CurveBounds(e->Model()->Glyph(), int(before.EndPoints.size()) + 1);
  EXPECT_NEAR(frame.left(), 0, 8);
  EXPECT_NEAR(frame.top(), 0, 8);  // the lowest y
  EXPECT_NEAR(frame.right(), 114 * 4, 12);
  EXPECT_NEAR(frame.bottom(), 160 * 4, 12);
  e->Undo();
  EXPECT_EQ(e->Model()->Glyph().Points, before.Points);
  EXPECT_EQ(e->Model()->Glyph().EndPoints, before.EndPoints);
  // The menu command is enabled with an editor and opens the dialog.
  QApplication::processEvents();
  EXPECT_TRUE(main->ContoursImportImageItem->isEnabled());
}

TEST_F(TracingTest, ImportImageCommandRunsTheDialogThenTheTracer) {
  TMDIChild* w = OpenFont("DejaVuSans.ttf");
  if (!w) GTEST_FAIL() << "fonts-dejavu-core is not installed";
  TGlyphEditForm* e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  const QString png = dir + "/letter.png";
  ASSERT_TRUE(ScannedLetter(160, 200, false).save(png));
  const int before = e->Model()->ContourCount();
  bool dialogSeen = false;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TConvertBitmapToContoursForm*>(QApplication::activeModalWidget());
    if (!form) return;
    dialogSeen = true;
    form->LoadFile(png);
    form->MultiplierEdit->setValue(2);
    form->XPositionEdit->setText("100");
    form->GenerateButton->click();
  });
  main->ContoursImportImageItem->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(dialogSeen);
  EXPECT_EQ(e->Model()->ContourCount(), before + 2);
  const QRectF frame = CurveBounds(e->Model()->Glyph(), before + 1);
  EXPECT_NEAR(frame.left(), 100, 4);
  EXPECT_NEAR(frame.right(), 100 + 114 * 2, 6);
  // Cancel in the dialog: nothing.
  QTimer::singleShot(0, [&] {
    if (auto* form = qobject_cast<TConvertBitmapToContoursForm*>(QApplication::activeModalWidget()))
      form->CancelButton->click();
  });
  main->ContoursImportImageItem->trigger();
  QApplication::processEvents();
  EXPECT_EQ(e->Model()->ContourCount(), before + 2);
}

TEST_F(TracingTest, PastingAPictureTracesItWithTheFixedParameters) {
  TMDIChild* w = OpenFont("DejaVuSans.ttf");
  if (!w) GTEST_FAIL() << "fonts-dejavu-core is not installed";
  TGlyphEditForm* e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  const int before = e->Model()->ContourCount();
  QImage img(50, 50, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter(&img).fillRect(QRect(10, 10, 25, 30), QColor(60, 60, 60));  // dark enough for 63
  QGuiApplication::clipboard()->setImage(img);
  QApplication::processEvents();
  main->UpdateMenuItems();
  EXPECT_TRUE(main->EditPasteItem->isEnabled());
  main->EditPasteItem->trigger();
  QApplication::processEvents();
  ASSERT_EQ(e->Model()->ContourCount(), before + 1);
  EXPECT_EQ(e->UndoEngine().UndoName(), "Add converted bitmap");
  const TFontFrame f = e->Model()->ContourFrame();
  EXPECT_EQ(f.Left, 0);
  EXPECT_EQ(f.Bottom, 0);
  EXPECT_EQ(f.Right, 100);
  EXPECT_EQ(f.Top, 120);
  // A lighter grey is paper for the pasted threshold (63).
  img.fill(Qt::white);
  QPainter(&img).fillRect(QRect(10, 10, 25, 30), QColor(70, 70, 70));
  QGuiApplication::clipboard()->setImage(img);
  e->Paste();
  EXPECT_EQ(e->Model()->ContourCount(), before + 1);
}

// ---- The samples window -------------------------------------------------------------------

TEST_F(TracingTest, BuiltInSamplesAppearWhenTheSamplesFileIsMissingOrBroken) {
  CVLSettings().SamplesFilename = (dir + "/missing.smp").toStdString();
  TSamplesWindow window;
  window.resize(300, 400);
  window.show();
  window.Setup();
  EXPECT_TRUE(window.SamplesLoaded());
  EXPECT_TRUE(window.UsingBuiltInSamples());
  EXPECT_EQ(window.SampleCount(), int(BuiltInSampleNames().size()));
  EXPECT_TRUE(prompter.Messages.empty());
  // Every sample is a simple glyph with contours that fill (TrueType directions).
  for (int i = 0; i < window.SampleCount(); ++i) EXPECT_FALSE(window.SampleBlock(i).isEmpty()) << i;

  // A broken file: the loader's message, then the built-in samples.
  QFile broken(dir + "/broken.smp");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write(QByteArray(100, 'x'));
  broken.close();
  CVLSettings().SamplesFilename = (dir + "/broken.smp").toStdString();
  window.Reload();
  EXPECT_TRUE(window.UsingBuiltInSamples());
  EXPECT_EQ(prompter.Messages.size(), 1u);

  // A real font file as the samples file is used as it is.
  CVLSettings().SamplesFilename = cvltest::SystemFont("DejaVuSans.ttf");
  if (!CVLSettings().SamplesFilename.empty()) {
    window.Reload();
    EXPECT_FALSE(window.UsingBuiltInSamples());
    EXPECT_GT(window.SampleCount(), 1000);
  }
}

TEST_F(TracingTest, BuiltInSamplesFontReadsInFontToolsWithClockwiseOuterContours) {
  const QString path = dir + "/samples.ttf";
  const TBytes image = BuiltInSamplesImage();
  cvltest::WriteFileBytes(path.toStdString(), std::vector<unsigned char>(image.begin(), image.end()));
  std::string out;
  ASSERT_EQ(cvltest::RunPython(R"(
from fontTools.ttLib import TTFont
from fontTools.pens.areaPen import AreaPen
f = TTFont(")" + path.toStdString() + R"(")
gs = f.getGlyphSet()
print(f["name"].getDebugName(1), f["head"].unitsPerEm, 0)
for name in f.getGlyphOrder():
    pen = AreaPen(gs)
    gs[name].draw(pen)
    print(name, f["glyf"][name].numberOfContours, round(pen.value))
)",
                               &out),
            0)
      << out;
  std::istringstream lines(out);
  std::string name;
  int contours = 0;
  long area = 0, count = 0;
  ASSERT_TRUE(lines >> name >> contours >> area);
  EXPECT_EQ(name, "Samples");
  EXPECT_EQ(contours, 2048);  // unitsPerEm
  while (lines >> name >> contours >> area) {
    ++count;
    EXPECT_GT(contours, 0) << name;
    EXPECT_LT(area, 0) << name << ": the filled area is clockwise";
  }
  EXPECT_EQ(count, long(BuiltInSampleNames().size()));
}

TEST_F(TracingTest, SamplesWindowLaysOutCellsScrollsAndTracksTheMouse) {
  CVLSettings().SamplesFilename = "";
  CVLSettings().SamplesSingleWidth = 60;
  CVLSettings().SamplesSingleHeight = 50;
  TSamplesWindow window;
  window.setFloating(true);
  window.show();
  window.Setup();
  window.SetColumns(2);
  window.SetRows(3);
  QApplication::processEvents();
  EXPECT_EQ(window.Columns(), 2);
  EXPECT_EQ(window.VisibleRows(), 3);
  // "&2 columns" makes the window three cells wide (one for the scroll bar); the picture then
  // snaps to the two whole columns that fit beside the scroll bar.
  EXPECT_EQ(window.Picture()->width(), 2 * 60);
  EXPECT_EQ(window.Picture()->height(), 3 * 50);
  const int count = window.SampleCount();
  const int lastRow = (count - 1) / 2;
  EXPECT_EQ(window.ScrollBar()->maximum(), lastRow - 3 + 1);
  EXPECT_EQ(window.ScrollBar()->pageStep(), 2);
  EXPECT_EQ(window.Track(QPoint(70, 60)), 3);
  window.ScrollBar()->setValue(2);
  EXPECT_EQ(window.Track(QPoint(10, 10)), 4);
  EXPECT_EQ(window.Track(QPoint(130, 10)), -1);  // beyond the columns
  // A height between two rows snaps to the lower whole number of rows.
  window.resize(window.width(), window.height() + 30);
  QApplication::processEvents();
  EXPECT_EQ(window.Picture()->height() % 50, 0);
  EXPECT_EQ(window.VisibleRows(), 3);
  // The picture shows the samples: navy ink in the first visible cell.
  window.ScrollBar()->setValue(0);
  const QImage& img = window.Image();
  const double r = img.devicePixelRatio();
  int navy = 0;
  for (int y = 0; y < int(50 * r); ++y)
    for (int x = 0; x < int(60 * r); ++x) navy += img.pixel(x, y) == qRgb(0, 0, 128);
  EXPECT_GT(navy, 100);
  // The context menu's entries.
  QStringList names;
  for (QAction* a : window.ContextMenu()->actions()) names << a->text();
  EXPECT_EQ(names, (QStringList{"&Rows", "&Columns", "&Hide"}));
}

TEST_F(TracingTest, SampleDroppedIntoAnEditorIsScaledToItsFontAndIsOneStep) {
  TMDIChild* w = OpenFont("FreeSans.ttf");  // unitsPerEm 1000
  if (!w) GTEST_FAIL() << "fonts-freefont-ttf is not installed";
  ASSERT_EQ(w->FontData()->Table<TFThead>()->unitsPerEm, 1000);
  TGlyphEditForm* e = Edit(w, "o");
  ASSERT_NE(e, nullptr);
  TSamplesWindow* samples = main->SamplesWindow;
  ASSERT_NE(samples, nullptr);
  ASSERT_TRUE(samples->UsingBuiltInSamples());
  const int circle = 0;  // the first sample
  const QByteArray block = samples->SampleBlock(circle);
  ASSERT_FALSE(block.isEmpty());
  const int before = e->Model()->ContourCount();

  // A drop from the samples picture, as a drag delivers it.
  auto* data = new QMimeData;
  data->setData(SampleDragMimeType, block);
  QWidget* canvas = e->Canvas();
  const QPoint at = canvas->rect().center();
  QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  // Without a source (another program) the drop is refused.
  QApplication::sendEvent(canvas, &drop);
  EXPECT_EQ(e->Model()->ContourCount(), before);
  // From the samples window it is taken. (Qt names the source from the drag in progress,
  // which a synthetic event cannot set; the editor's drop handler is called as Qt would.)
  ASSERT_TRUE(e->DropSample(block));
  ASSERT_EQ(e->Model()->ContourCount(), before + 1);
  EXPECT_EQ(e->UndoEngine().UndoName(), "Drag Sample");
  EXPECT_EQ(e->HandleMode(), 1);
  // The circle's 1400 units at 2048 per em become 1400 * 1000 / 2048 here.
  const TFontFrame f = e->Model()->ContourFrame();
  EXPECT_NEAR(f.Width(), 1400.0 * 1000 / 2048, 2.0);
  e->Undo();
  EXPECT_EQ(e->Model()->ContourCount(), before);
  delete data;
}

// The issue's whole road: import a PNG into a glyph, drag a circle into it, undo both, do
// them again, save, and read the outlines back with fontTools.
TEST_F(TracingTest, ImportDragUndoSaveAndFontToolsSeesTheOutlines) {
  TMDIChild* w = OpenFont("DejaVuSans.ttf");
  if (!w) GTEST_FAIL() << "fonts-dejavu-core is not installed";
  const int index = GlyphNamed(*w->FontData(), "space");
  ASSERT_GE(index, 0);
  TEmptyGlyphForm::AskHook = [](QWidget*) { return 0; };  // a simple glyph
  TGlyphEditForm* e = Edit(w, "space");
  if (!e) GTEST_SKIP() << "the empty-glyph question could not be answered";
  ASSERT_TRUE(e->TraceIntoGlyph(ScannedLetter(160, 200, false), TTraceParameters::ImportDialogDefaults()));
  ASSERT_TRUE(e->DropSample(main->SamplesWindow->SampleBlock(0)));
  EXPECT_EQ(e->Model()->ContourCount(), 3);
  e->Undo();
  e->Undo();
  EXPECT_EQ(e->Model()->ContourCount(), 0);
  e->Redo();
  e->Redo();
  ASSERT_EQ(e->Model()->ContourCount(), 3);
  const QString out = dir + "/saved.ttf";
  ASSERT_FALSE(w->FontData()->Save(out.toStdString(), TSaveOptions{}).has_value());
  std::string text;
  ASSERT_EQ(cvltest::RunPython(R"(
from fontTools.ttLib import TTFont
from fontTools.pens.areaPen import AreaPen
f = TTFont(")" + out.toStdString() + R"(")
gs = f.getGlyphSet()
pen = AreaPen(gs)
gs["space"].draw(pen)
g = f["glyf"]["space"]
print(g.numberOfContours, round(pen.value))
)",
                               &text),
            0)
      << text;
  int contours = 0;
  long area = 0;
  std::istringstream(text) >> contours >> area;
  EXPECT_EQ(contours, 3) << text;
  EXPECT_LT(area, 0) << text;  // clockwise outers dominate: ink, not holes
}

// Pictures of the dialogs and the samples window for people to look at (not a check): set
// CVL_SCREENSHOT_DIR to a folder to have them written.
TEST_F(TracingTest, Screenshots) {
  const char* out = std::getenv("CVL_SCREENSHOT_DIR");
  if (!out) GTEST_SKIP() << "CVL_SCREENSHOT_DIR is not set";
  const QString folder = QString::fromLocal8Bit(out);
  const QString scale = QString::number(qApp->devicePixelRatio());
  {
    TConvertBitmapToContoursForm form;
    form.SetSourceImage(ScannedLetter());
    form.resize(640, 560);
    form.show();
    QApplication::processEvents();
    form.grab().save(folder + "/import-dialog-x" + scale + ".png");
    form.Pages->setCurrentIndex(1);
    form.grab().save(folder + "/import-dialog-import-x" + scale + ".png");
    form.Pages->setCurrentIndex(2);
    form.grab().save(folder + "/import-dialog-glyph-x" + scale + ".png");
  }
  {
    TGenerateContoursCancelForm d;
    d.ShowProgress("Found 47% Of The Contour Points", 48);
    d.show();
    QApplication::processEvents();
    d.grab().save(folder + "/progress-dialog-x" + scale + ".png");
  }
  TMDIChild* w = OpenFont("DejaVuSans.ttf");
  if (!w) return;
  TGlyphEditForm* e = Edit(w, "o");
  if (!e) return;
  e->TraceIntoGlyph(ScannedLetter(), TTraceParameters::ImportDialogDefaults());
  e->Fit();
  QApplication::processEvents();
  main->grab().save(folder + "/editor-after-import-x" + scale + ".png");
  main->SamplesWindow->setFloating(true);
  main->SamplesWindow->SetColumns(3);
  main->SamplesWindow->SetRows(4);
  QApplication::processEvents();
  main->SamplesWindow->grab().save(folder + "/samples-floating-x" + scale + ".png");
  main->SamplesWindow->setFloating(false);
  QApplication::processEvents();
  main->grab().save(folder + "/samples-docked-x" + scale + ".png");
}
