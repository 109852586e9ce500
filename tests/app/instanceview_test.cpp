// The instance view of variable fonts: the glyph engine drawing a location against FreeType
// at the same design coordinates, the bar of the font window and of the glyph editor moving
// one shared location, the cells drawn at it, the editor's ghost of the instance, and that
// looking at an instance is not an edit.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "../core/variations_fixture.h"
#include "appfixture.h"
#include "base/cvlsettings.h"
#include "editors/glyphedit.h"
#include "font/font.h"
#include "font/rules/mapping.h"
#include "font/tables/glyf.h"
#include "font/tables/hmtx.h"
#include "font/tables/post.h"
#include "geometry/pixelcoord.h"
#include "platform/qtdrawingsurface.h"
#include "shell/cvlchildwin.h"
#include "shell/cvlmain.h"
#include "shell/fontdocument.h"
#include "shell/instancebar.h"
#include "shell/instancelocation.h"
#include "glyphmask.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"
#include "variations/fontvariations.h"

using namespace cvl;

namespace {

using TMask = cvltest::TGlyphMask;
using cvltest::EdgeDistance;
using cvltest::FreeTypeMask;

// The engine's fill (no pen) of glyph index g at the instancer's location: a canvas of 4 em
// square, origin one em from the left, baseline in the middle, ppem pixels per em.
TMask EngineMask(const TFTfont& font, int g, int ppem, const TVarInstancer* at, bool& ok) {
  const int size = cvltest::MaskSize(ppem);
  TQtBitmap bitmap(size, size);
  bitmap.Canvas().SetPen({clBlack, 1, TPenStyle::None, TPenMode::Copy});
  const double pointSize = ppem * 72.0 / bitmap.Canvas().ScreenPixelsPerInchX();
  ok = DrawGlyphToBitmap(font, g + 1, bitmap, cvltest::MaskOriginX(ppem), 0, -1, pointSize, at);
  return cvltest::MaskOfBitmap(bitmap);
}

// Draws the sample at every location with the engine and with FreeType and holds the
// difference to the bounds of the static comparison (the share of differing pixels among
// those either sets; no differing pixel more than two pixels from FreeType's edge). Also
// checks that the instance is not the default's picture where the location moves the glyphs.
struct TLocationCase {
  std::vector<double> User;  // user values, one per axis
  int SizeFactor = 1;        // the base sizes times this
};

void ExpectLocationsMatchFreeType(const std::string& path, const std::vector<TLocationCase>& locations,
                                  const std::vector<int>& sample) {
  TRecordingPrompter prompter;
  TFTfont font;
  font.Prompter = &prompter;
  ASSERT_TRUE(font.LoadFromFile(path)) << path;
  auto vars = TFontVariations::Of(font);
  ASSERT_TRUE(vars) << vars.Error().Text();
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
  struct { int ppem; double bound; } sizes[] = {{24, 0.15}, {72, 0.07}};
  for (const TLocationCase& location : locations) {
    const std::vector<double>& user = location.User;
    std::vector<FT_Fixed> coordinates;
    std::string where;
    for (size_t a = 0; a < user.size(); ++a) {
      coordinates.push_back(FT_Fixed(std::lround(user[a] * 65536)));
      where += vars->Axes()[a].Tag + "=" + std::to_string(int(user[a])) + " ";
    }
    ASSERT_EQ(FT_Set_Var_Design_Coordinates(face, FT_UInt(coordinates.size()), coordinates.data()), 0);
    TVarInstancer at(*vars, vars->LocationOfUserValues(user));
    for (auto s : sizes) {
      s.ppem *= location.SizeFactor;
      int64_t differ = 0, either = 0, movedFromDefault = 0, oursOnly = 0;
      int far = 0;
      for (int g : sample) {
        bool ok = false, okDefault = false;
        const TMask ours = EngineMask(font, g, s.ppem, &at, ok);
        const TMask plain = EngineMask(font, g, s.ppem, nullptr, okDefault);
        ASSERT_TRUE(ok && okDefault) << path << " glyph " << g << " at " << where;
        const TMask theirs = FreeTypeMask(face, g, s.ppem);
        for (int y = 0; y < ours.H; ++y)
          for (int x = 0; x < ours.W; ++x) {
            const bool a = ours.At(x, y), b = theirs.At(x, y);
            movedFromDefault += a != plain.At(x, y);
            either += a || b;
            if (a == b) continue;
            ++differ;
            oursOnly += a;
            if (EdgeDistance(theirs, x, y, 2) > 2) ++far;
          }
      }
      const double share = either ? double(differ) / double(either) : 0.0;
      std::printf("%s at %s%d ppem: %d glyphs, %lld of %lld pixels differ (%.1f%%, %lld ours only), %d far from an "
                  "edge; %lld pixels differ from the default\n",
                  path.substr(path.rfind('/') + 1).c_str(), where.c_str(), s.ppem, int(sample.size()),
                  (long long)differ, (long long)either, 100.0 * share, (long long)oursOnly, far,
                  (long long)movedFromDefault);
      EXPECT_LE(share, s.bound) << where << s.ppem << " ppem";
      EXPECT_EQ(far, 0) << where << s.ppem << " ppem: differences off the edges";
      EXPECT_GT(movedFromDefault, 0) << where << "draws the default";
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

}  // namespace

// Inter (one axis, HVAR, composites) at its two ends and between, and the fontTools-built
// font (two axes with avar, intermediate regions, inferred deltas, a varied composite) at
// corners and inside: the engine at the location draws what FreeType draws there, within
// the bounds of the static comparison. Inter's thin stems are about a quarter as wide as the
// regular's (64 against 236 units in "l"): at 24 ppem they are half a pixel wide, where
// FreeType's dropout control sets pixels the engine leaves out (58% of the pixels differ
// there, nearly all of them FreeType's, none far from an edge). The thin instance is
// therefore compared at four times the sizes, where its stems are as many pixels wide as the
// regular's are at the base sizes.
TEST(InstanceDrawing, EngineAtLocationsMatchesFreeType) {
  const std::string inter = cvltest::SystemFont("Inter-roman.var.ttf");
  if (inter.empty()) GTEST_FAIL() << "Inter-roman.var.ttf is not installed (fonts-inter-variable)";
  {
    TFTfont font;
    TRecordingPrompter prompter;
    font.Prompter = &prompter;
    ASSERT_TRUE(font.LoadFromFile(inter));
    const TFTglyf& glyf = *font.Table<TFTglyf>();
    std::vector<int> sample;  // about 60 outlined glyphs spread over the font, simple and composite
    int composites = 0;
    for (int n = 2; n <= glyf.Count(); n += glyf.Count() / 60) {
      int m = n;
      while (m <= glyf.Count() && glyf.GlyphKind(m) == TGlyphKind::Empty) ++m;
      if (m > glyf.Count()) break;
      sample.push_back(m - 1);
      composites += glyf.GlyphKind(m) == TGlyphKind::Composite;
    }
    ASSERT_GT(composites, 5);
    ExpectLocationsMatchFreeType(inter, {{{100}, 4}, {{650}, 1}, {{900}, 1}}, sample);
  }
  const std::string fixture = cvltest::TempDir("instanceview-fixture") + "/var.ttf";
  std::string why;
  ASSERT_TRUE(cvltest::BuildVariableFixture(fixture, &why)) << why;
  // .notdef, A (every point varied), B (inferred deltas), C, D; the composite where present.
  TFTfont font;
  TRecordingPrompter prompter;
  font.Prompter = &prompter;
  ASSERT_TRUE(font.LoadFromFile(fixture));
  std::vector<int> sample;
  for (int n = 1; n <= font.Table<TFTglyf>()->Count(); ++n)
    if (font.Table<TFTglyf>()->GlyphKind(n) != TGlyphKind::Empty) sample.push_back(n - 1);
  ExpectLocationsMatchFreeType(fixture, {{{100, 75}, 1}, {{250, 100}, 1}, {{900, 125}, 1}, {{650, 90}, 1}},
                               sample);
}

namespace {

class InstanceViewTest : public cvltest::TGlyphEditorFixture {
protected:
  void SetUp() override {
    TGlyphEditorFixture::SetUp();
    CVLSettings().SingleWidth = 52;
    CVLSettings().SingleHeight = 52;
    CVLSettings().GlyphSize = 26;
  }

  // The main window of the plain application fixture (the glyph editor fixture's is larger).
  TMDIChild* OpenFont(const std::string& file) { return TAppFixture::OpenFont(file); }

  // The glyph editor of a glyph, opened by a double click, at 900 x 800.
  TGlyphEditForm* Edit(TMDIChild* w, const std::string& name) { return TGlyphEditorFixture::Edit(w, name, {900, 800}); }

  // Dark pixels of a glyph's cell below its caption band.
  static int InkOfCell(const TMDIChild& w, int index) {
    const QRect r = w.CellRect(index).adjusted(1, w.CaptionBandHeight() + 1, -2, -2);
    const QImage& p = w.Picture();
    const int ratio = int(std::lround(p.devicePixelRatio()));
    int ink = 0;
    for (int y = r.top() * ratio; y <= r.bottom() * ratio; ++y)
      for (int x = r.left() * ratio; x <= r.right() * ratio; ++x) ink += qGray(p.pixel(x, y)) < 128;
    return ink;
  }
};

#define OPEN_INTER_OR_FAIL(var)                                                               \
  TMDIChild* var = OpenFont("Inter-roman.var.ttf");                                          \
  if (!var) GTEST_FAIL() << "Inter-roman.var.ttf missing: install the package fonts-inter-variable"; \
  ASSERT_NE(var->InstanceBar(), nullptr)

}  // namespace

// The bar shows fvar's axis with its name from the name table and its range, and the named
// instances after "Default"; a font without fvar has no bar.
TEST_F(InstanceViewTest, BarShowsTheAxesAndNamedInstances) {
  OPEN_INTER_OR_FAIL(w);
  TInstanceBar* bar = w->InstanceBar();
  ASSERT_NE(bar->AxisSlider(0), nullptr);
  EXPECT_EQ(bar->AxisSlider(1), nullptr);
  EXPECT_EQ(bar->AxisSlider(0)->minimum(), 100);
  EXPECT_EQ(bar->AxisSlider(0)->maximum(), 900);
  EXPECT_EQ(bar->AxisSlider(0)->value(), 400);
  EXPECT_EQ(w->InstanceLocation()->AxisName(0), "Weight");
  QComboBox* list = bar->InstanceList();
  ASSERT_EQ(list->count(), 10);
  EXPECT_EQ(list->itemText(0), "Default");
  EXPECT_EQ(list->itemText(1), "Thin");
  EXPECT_EQ(list->itemText(9), "Black");
  EXPECT_EQ(list->currentIndex(), 0);

  TMDIChild* plain = OpenFont("DejaVuSans.ttf");
  if (!plain) GTEST_FAIL() << "DejaVuSans.ttf missing: install fonts-dejavu-core";
  EXPECT_EQ(plain->InstanceBar(), nullptr);
  EXPECT_FALSE(plain->InstanceLocation()->IsVariable());
  EXPECT_EQ(plain->InstanceLocation()->Instancer(), nullptr);
  EXPECT_EQ(plain->findChild<TInstanceBar*>(), nullptr);
}

// Moving the slider draws the cells at the new weight (heavier cells hold more ink), the list
// follows to the named instance at that weight, "Default" brings the first picture back
// pixel for pixel; none of it marks the font modified or files an undo step.
TEST_F(InstanceViewTest, SliderRedrawsTheCellsWithoutEditingTheFont) {
  OPEN_INTER_OR_FAIL(w);
  TInstanceLocation* location = w->InstanceLocation();
  const int a = GlyphNamed(*w->FontData(), "uni0061");
  const int aacute = GlyphNamed(*w->FontData(), "uni00E1");  // a composite
  ASSERT_GE(a, 0);
  ASSERT_GE(aacute, 0);
  w->EnsureVisible(a);
  QApplication::processEvents();
  ASSERT_TRUE(w->CellRect(aacute).intersects(w->ImagePresentation()->rect())) << "a and aacute on one screen";
  const QImage atDefault = w->Picture().copy();
  const int inkA = InkOfCell(*w, a), inkAacute = InkOfCell(*w, aacute);
  const int undoCount = w->FontData()->UndoEngine->StepCount();

  QSignalSpy redrawn(w, &TMDIChild::Redrawn);
  QSignalSpy moved(location, &TInstanceLocation::LocationChanged);
  w->InstanceBar()->AxisSlider(0)->setValue(900);
  EXPECT_EQ(moved.count(), 1);
  EXPECT_EQ(redrawn.count(), 1);
  EXPECT_EQ(location->UserValues(), std::vector<double>{900});
  EXPECT_DOUBLE_EQ(location->Normalized()[0], 1.0);
  EXPECT_EQ(w->InstanceBar()->InstanceList()->currentText(), "Black");
  EXPECT_EQ(w->InstanceBar()->AxisValue(0)->value(), 900);
  EXPECT_GT(InkOfCell(*w, a), inkA * 5 / 4);
  EXPECT_GT(InkOfCell(*w, aacute), inkAacute * 5 / 4);

  // The thinnest weight through the list.
  w->InstanceBar()->InstanceList()->setCurrentIndex(1);
  emit w->InstanceBar()->InstanceList()->activated(1);
  EXPECT_EQ(w->InstanceBar()->AxisSlider(0)->value(), 100);
  EXPECT_LT(InkOfCell(*w, a), inkA * 3 / 4);
  // A weight between the named ones: no name in the list.
  w->InstanceBar()->AxisValue(0)->setValue(432);
  EXPECT_EQ(location->UserValues(), std::vector<double>{432});
  EXPECT_EQ(w->InstanceBar()->InstanceList()->currentIndex(), -1);

  EXPECT_FALSE(w->IsFontModified());
  EXPECT_EQ(w->FontData()->UndoEngine->StepCount(), undoCount);

  w->InstanceBar()->InstanceList()->setCurrentIndex(0);
  emit w->InstanceBar()->InstanceList()->activated(0);
  EXPECT_TRUE(location->IsDefault());
  EXPECT_EQ(location->Instancer(), nullptr);
  EXPECT_EQ(w->Picture(), atDefault);
  EXPECT_FALSE(w->IsFontModified());
}

// The editor shares the font window's location: off the default it draws the instance's
// outline as a ghost (the instancer's points, tinted behind the black default), at the
// default none. The ghost follows edits of the default (a moved contour moves the instance
// with it, an added point appears in it); moving the location is no edit, the edit is.
TEST_F(InstanceViewTest, EditorGhostOnlyOffTheDefault) {
  OPEN_INTER_OR_FAIL(w);
  TGlyphEditForm* e = Edit(w, "uni0061");
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->InstanceBar(), nullptr);
  EXPECT_EQ(e->InstanceLocation(), w->InstanceLocation());
  EXPECT_EQ(e->GhostOutline(), nullptr);

  const int builds = e->PictureBuilds();
  e->InstanceBar()->AxisSlider(0)->setValue(900);
  QApplication::processEvents();
  EXPECT_GT(e->PictureBuilds(), builds);
  EXPECT_EQ(w->InstanceBar()->AxisSlider(0)->value(), 900);  // one location for both windows
  ASSERT_NE(e->GhostOutline(), nullptr);
  EXPECT_FALSE(w->IsFontModified());

  // The ghost's points are the instancer's, mapped by the view.
  auto at = [&](const TGlyphSimpleData& glyph) {
    const TVarInstancer* instancer = w->InstanceLocation()->Instancer();
    auto varied = instancer->Glyph(*w->FontData()->Table<TFTglyf>(), w->FontData()->Table<TFThmtx>(), uint16_t(e->GlyphIndex()));
    EXPECT_TRUE(varied);
    EXPECT_EQ(varied->Points.size(), glyph.Points.size());
    return varied->Points;
  };
  auto expectGhostAt = [&](const std::vector<TVarPoint>& points) {
    const std::vector<TDevicePoint>& ghost = e->GhostOutline()->InputPoints();
    ASSERT_EQ(ghost.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      const QPointF p = e->FontToScreen(points[i].X, points[i].Y);
      EXPECT_NEAR(ghost[i].X, p.x(), 1.0) << "point " << i;
      EXPECT_NEAR(ghost[i].Y, p.y(), 1.0) << "point " << i;
    }
  };
  const std::vector<TVarPoint> black = at(e->Model()->Glyph());
  expectGhostAt(black);
  // The black instance is wider than the default: its tint shows beside the black fill.
  EXPECT_GT(e->GhostOutline()->OutlineBounds().MaxX - e->GhostOutline()->OutlineBounds().MinX,
            e->PixelOutline()->OutlineBounds().MaxX - e->PixelOutline()->OutlineBounds().MinX);
  int tinted = 0;
  const QImage picture = e->grab().toImage();
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) tinted += picture.pixel(x, y) == QColor(196, 214, 244).rgb();
  EXPECT_GT(tinted, 100);

  // Moving every contour 100 units right moves the instance with it.
  const TGlyphSimpleData before = e->Model()->Glyph();
  e->SelectAll();
  e->Model()->MoveContours(100, 0);
  QApplication::processEvents();
  EXPECT_TRUE(w->IsFontModified());
  std::vector<TVarPoint> shifted = black;
  for (TVarPoint& p : shifted) p.X += 100;
  expectGhostAt(shifted);
  e->Undo();
  QApplication::processEvents();
  expectGhostAt(black);
  EXPECT_EQ(e->Model()->Glyph().Points, before.Points);

  // A point added in point mode gets the deltas the renderer infers for it: the ghost has it
  // too, where the instancer puts it (the variations are read again after the edit).
  e->SetContourMode(false);
  e->Model()->SelectedPoints.Assign({1});
  e->AddPoints();
  QApplication::processEvents();
  ASSERT_EQ(e->Model()->Glyph().Points.size(), before.Points.size() + 1);
  ASSERT_NE(e->GhostOutline(), nullptr);
  expectGhostAt(at(e->Model()->Glyph()));
  e->Undo();
  QApplication::processEvents();
  expectGhostAt(black);

  // Back at the default (through the font window's bar): no ghost.
  w->InstanceBar()->InstanceList()->setCurrentIndex(0);
  emit w->InstanceBar()->InstanceList()->activated(0);
  QApplication::processEvents();
  EXPECT_EQ(e->GhostOutline(), nullptr);
  EXPECT_EQ(e->InstanceBar()->AxisSlider(0)->value(), 400);
}

// Off the default the bearing lines show the instance's advance beside the default's, in the
// ghost's blue: HVAR's advance, as hb-shape gives it for the same location, at weights 100 and
// 900 for glyphs of several widths; at the default there is no second line.
TEST_F(InstanceViewTest, EditorShowsTheInstancesAdvanceLine) {
  OPEN_INTER_OR_FAIL(w);
  main->ShowBearingsButton->setChecked(true);
  const std::string file = w->FileName().toStdString();
  for (const char* name : {"uni0061", "uni0069", "uni006D", "uni0057"}) {
    SCOPED_TRACE(name);
    TGlyphEditForm* e = Edit(w, name);
    ASSERT_NE(e, nullptr);
    e->SetZoom(e->Zoom() * 0.6);  // room for the Black advance of a wide glyph
    e->InstanceBar()->AxisSlider(0)->setValue(400);
    QApplication::processEvents();
    EXPECT_FALSE(e->InstanceAdvanceLineX());
    const int defaultAdvance = e->Model()->AdvanceLineX();
    for (int weight : {100, 900}) {
      SCOPED_TRACE(weight);
      e->InstanceBar()->AxisSlider(0)->setValue(weight);
      QApplication::processEvents();
      ASSERT_TRUE(e->InstanceAdvanceLineX() && e->InstanceOriginLineX());
      const double advance = *e->InstanceAdvanceLineX() - *e->InstanceOriginLineX();
      std::string out;
      ASSERT_EQ(cvltest::RunCommand("hb-shape --no-glyph-names --no-clusters --variations=wght=" + std::to_string(weight) +
                                        " --unicodes=U+" + std::string(name + 3) + " '" + file + "'",
                                    &out),
                0)
          << out;
      const std::string expected = "[" + std::to_string(e->GlyphIndex()) + "+" + std::to_string(std::lround(advance)) + "]";
      EXPECT_EQ(out.substr(0, out.find('\n')), expected);
      // The line itself: a dashed column of the ghost's blue where the instance's advance falls.
      const QImage canvas = e->Canvas()->grab().toImage();
      const double dpr = canvas.devicePixelRatio();
      const int x = e->AreaOrigin().x() + int(std::lround(e->FontToScreen(*e->InstanceAdvanceLineX(), 0).x()));
      ASSERT_NE(x - e->AreaOrigin().x(), int(std::lround(e->FontToScreen(defaultAdvance, 0).x())));
      int blue = 0;
      for (int y = 0; y < canvas.height(); ++y)
        blue += canvas.pixelColor(int(std::floor((x + 0.5) * dpr)), y) == QColor(70, 130, 225);
      EXPECT_GT(blue, canvas.height() / 4);
    }
    e->parentWidget()->close();
    QApplication::processEvents();
  }
  EXPECT_FALSE(w->IsFontModified());
}

// Pictures for looking at, written when CVL_SCREENSHOT_DIR names a folder: the font window and
// the editor of Inter's "a" at weights 100 and 900 (with the ghost), at the screen's ratio
// (run once with QT_SCALE_FACTOR=2 for the doubled pictures).
TEST_F(InstanceViewTest, Screenshots) {
  const char* out = std::getenv("CVL_SCREENSHOT_DIR");
  if (!out) GTEST_SKIP() << "set CVL_SCREENSHOT_DIR to write the pictures";
  OPEN_INTER_OR_FAIL(w);
  const QString folder = QString::fromLocal8Bit(out);
  const QString scale = QString::number(qRound(w->devicePixelRatioF()));
  main->resize(1400, 1000);
  QApplication::processEvents();
  auto shot = [&](const QString& name) {
    QApplication::processEvents();
    main->grab().save(folder + "/instance-" + name + "-x" + scale + ".png");
  };
  for (QMdiSubWindow* sub : main->SubWindows())
    if (sub->widget() == w) sub->showMaximized();
  w->EnsureVisible(GlyphNamed(*w->FontData(), "uni0061"));
  for (int weight : {100, 900}) {
    w->InstanceBar()->AxisSlider(0)->setValue(weight);
    shot("fontwindow-wght" + QString::number(weight));
  }
  TGlyphEditForm* e = Edit(w, "uni0061");
  ASSERT_NE(e, nullptr);
  for (QMdiSubWindow* sub : main->SubWindows())
    if (sub->widget() == e) {
      sub->move(0, 0);
      sub->resize(main->MDIArea()->viewport()->size());
      sub->raise();
    }
  QApplication::processEvents();
  e->Fit();
  e->SetContourMode(false);
  main->ShowBearingsButton->setChecked(true);  // with the instance's advance line
  for (int weight : {100, 900}) {
    e->InstanceBar()->AxisSlider(0)->setValue(weight);
    shot("editor-wght" + QString::number(weight));
  }
}
