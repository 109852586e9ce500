// The kerning line of the test window (Font > Test...): the window stays open beside the
// editor; its line shapes text with the font's kerning as it is now (GPOS, or the kern table
// of a font that kerns there only) and kerns it with Alt+arrows and drags, each edit one undo
// step of the font's document. Checked against hb-shape on the saved font, with undo giving
// the original bytes back and the line following undo, redo and the Kerning dialog.
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "appfixture.h"
#include "dialogs/kerningfrm.h"
#include "dialogs/kerningline.h"
#include "font/font.h"
#include "font/rules/kerning.h"
#include "font/tables/hmtx.h"
#include "font/tables/kern.h"
#include "install/fonttesterform.h"
#include "platform/programpaths.h"
#include "shell/cvlchildwin.h"
#include "shell/cvlmain.h"
#include "shell/documentkerning.h"
#include "shell/fontdocument.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// The test copy goes to the fonts folder of a home of the test's own.
class TestWindowKerning : public cvltest::TAppFixture {
protected:
  void SetUp() override {
    TAppFixture::SetUp();
    if (cvltest::RunCommand("command -v fc-cache") != 0) GTEST_SKIP() << "needs fontconfig (fc-cache)";
    if (cvltest::RunCommand("command -v hb-shape") != 0) GTEST_FAIL() << "needs hb-shape (libharfbuzz-bin)";
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
      const char* v = std::getenv(name);
      savedEnv.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    const QString home = dir + "/home";
    setenv("HOME", home.toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").toLocal8Bit().constData(), 1);
    CVLSettings().BackupOriginal = false;
  }
  void TearDown() override {
    TAppFixture::TearDown();  // closes the font windows, and their test windows with them
    for (auto& [name, value] : savedEnv) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

  // Font > Test... on the font window; the test window, left open.
  TViewCurrentForm* Test(TMDIChild* w) {
    main->MDIArea()->setActiveSubWindow(nullptr);
    for (QMdiSubWindow* sub : main->SubWindows())
      if (sub->widget() == w) main->MDIArea()->setActiveSubWindow(sub);
    TViewCurrentForm* shown = nullptr;
    main->ShowTestWindow = [&](TViewCurrentForm& form) {
      shown = &form;
      form.resize(900, 600);
      form.show();
    };
    main->FontTestItemClick();
    QApplication::processEvents();
    return shown;
  }

  // hb-shape's glyphs, offsets and advances: "[gid@dx,dy+advance|...]" (the offset where it
  // is not zero: HarfBuzz splits a kern table's value between the pair's glyphs).
  static std::string HbShape(const std::string& font, const QString& text) {
    std::string out;
    EXPECT_EQ(cvltest::RunCommand("hb-shape --no-glyph-names --no-clusters '" + font + "' '" + text.toStdString() + "'",
                                  &out),
              0)
        << out;
    return out.substr(0, out.find('\n'));
  }
  // The same of the line.
  static std::string Shaped(const TKerningLine& line) {
    std::string s = "[";
    int32_t pen = 0;
    for (size_t i = 0; i < line.Placed().size(); ++i) {
      const TKerningLine::TPlaced& g = line.Placed()[i];
      s += (i ? "|" : "") + std::to_string(g.Glyph);
      if (g.X != pen) s += "@" + std::to_string(g.X - pen) + ",0";
      s += "+" + std::to_string(g.Advance);
      pen += g.Advance;
    }
    return s + "]";
  }
  // Kerns the pair before glyph i of the line with a key.
  static void Kern(TKerningLine& line, int i, Qt::Key key, Qt::KeyboardModifiers extra = {}) {
    line.setFocus();
    line.SetCursor(i);
    QTest::keyClick(&line, key, Qt::AltModifier | extra);
  }
  // Saves a copy of the document's font (the window keeps its file).
  std::string SaveCopy(TFontDocument& doc, const std::string& name) {
    const std::string path = dir.toStdString() + "/" + name;
    TSaveOptions options;
    options.CreateBackup = false;
    const bool untitled = doc.Font().Untitled;
    EXPECT_FALSE(doc.Font().Save(path, options).has_value());
    doc.Font().Untitled = untitled;
    return path;
  }
  int Advance(const TFTfont& font, uint16_t glyph) { return font.Table<TFThmtx>()->GetMetrics(glyph + 1).AdvanceWidth; }

  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv;
};

}  // namespace

// Noto Sans kerns in GPOS only. Alt+Left, Alt+Shift+Right and a drag are three undo steps of
// the document, marked modified; the saved font shapes in hb-shape as the line shows it; a
// Kerning dialog edit made meanwhile shows in the line; the main window's Undo gives the
// original GPOS back with the line following, and Redo brings the edits back.
TEST_F(TestWindowKerning, GposEditsGoThroughTheDocumentAndFollowUndo) {
  TMDIChild* w = OpenFont("NotoSans-Regular.ttf");
  if (!w) GTEST_FAIL() << "NotoSans-Regular.ttf is not installed (fonts-noto-core)";
  TFontDocument& doc = *w->Document();
  const std::string file = w->FileName().toStdString();
  const std::vector<uint8_t> original = doc.Font().RawTable("GPOS")->Data;
  QPointer<TViewCurrentForm> form = Test(w);
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->isVisible()) << "the test window stays open beside the editor";
  EXPECT_EQ(form->Document(), &doc);
  EXPECT_EQ(form->KerningSourceLabel->text(), "Kerning from the GPOS kern feature");
  TKerningLine& line = *form->KerningLine;
  const QString text = form->KerningLineField->text();
  EXPECT_EQ(text, TViewCurrentForm::DefaultKerningText());
  const std::string shapedBefore = HbShape(file, text);
  EXPECT_EQ(Shaped(line), shapedBefore);
  // The value under each pair is what the kerning adds to the left glyph's advance.
  ASSERT_EQ(line.Placed().size(), size_t(text.size()));
  int kerned = 0;
  for (size_t i = 1; i < line.Placed().size(); ++i) {
    EXPECT_EQ(line.PairValue(i), line.Placed()[i - 1].Advance - Advance(doc.Font(), line.Placed()[i - 1].Glyph)) << i;
    kerned += line.PairValue(i) != 0;
  }
  EXPECT_GE(kerned, 8) << "the starting text is rich in kerned pairs";
  const std::vector<TKerningLine::TPlaced> before = line.Placed();
  const QStringList undoBefore = main->UndoDropDownNames();

  // "AV" 10 units tighter, then 1 looser: two steps named after the pair.
  Kern(line, 1, Qt::Key_Left);
  EXPECT_EQ(line.Placed()[0].Advance, before[0].Advance - 10);
  EXPECT_TRUE(w->IsFontModified());
  EXPECT_TRUE(w->isWindowModified());
  EXPECT_NE(doc.Font().RawTable("GPOS")->Data, original);
  Kern(line, 1, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(line.Placed()[0].Advance, before[0].Advance - 9);
  QStringList undo = main->UndoDropDownNames();
  ASSERT_EQ(undo.size(), undoBefore.size() + 2);
  EXPECT_EQ(undo.front(), "Kern A V");

  // Dragging the "o" of "To" 6 pixels left is one step, however many moves it takes.
  const int o = 8;
  ASSERT_EQ(text[o], 'o');
  const double scale = (line.height() / 2.0) / 1000.0;
  const int x = int(12 + (line.Placed()[o].X + line.Placed()[o].Advance / 2) * scale);
  const int y = line.height() / 2;
  QTest::mousePress(&line, Qt::LeftButton, {}, QPoint(x, y));
  for (int dx = 1; dx <= 6; ++dx) QTest::mouseMove(&line, QPoint(x - dx, y));
  QTest::mouseRelease(&line, Qt::LeftButton, {}, QPoint(x - 6, y));
  const int dragged = int(std::lround(-6 / scale));
  EXPECT_EQ(line.Placed()[o - 1].Advance, before[o - 1].Advance + dragged);
  undo = main->UndoDropDownNames();
  ASSERT_EQ(undo.size(), undoBefore.size() + 3);
  EXPECT_EQ(undo.front(), "Kern T o");

  // What the line shows is what the saved font gives any program that shapes text.
  const std::string kerned3 = SaveCopy(doc, "kerned.ttf");
  EXPECT_EQ(HbShape(kerned3, text), Shaped(line));

  // The Kerning dialog, opened from the menu while the test window is open: its edit shows
  // in the line when it is accepted.
  const int W = 16;
  ASSERT_EQ(text.mid(W, 2), "Wa");
  cvltest::OnNextModal([](QDialog* d) {
    auto* k = qobject_cast<TKerningForm*>(d);
    ASSERT_NE(k, nullptr);
    k->FilterField()->setText("Wa");
    k->SelectRow(0);
    k->ValueField()->setValue(-123);
    k->accept();
  });
  main->GeneralKerningItemClick();
  QApplication::processEvents();
  EXPECT_EQ(line.PairValue(W + 1), -123);
  EXPECT_EQ(line.Placed()[W].Advance, Advance(doc.Font(), line.Placed()[W].Glyph) - 123);
  EXPECT_EQ(HbShape(SaveCopy(doc, "dialog.ttf"), text), Shaped(line));

  // Undo through the main window, step by step: the line follows each, and the fourth gives
  // the original bytes back.
  main->EditUndoItemClick();
  EXPECT_EQ(HbShape(kerned3, text), Shaped(line)) << "the dialog's edit undone";
  for (int i = 0; i < 3; ++i) main->EditUndoItemClick();
  EXPECT_EQ(doc.Font().RawTable("GPOS")->Data, original);
  EXPECT_EQ(Shaped(line), shapedBefore);
  main->EditRedoItemClick();
  EXPECT_EQ(line.Placed()[0].Advance, before[0].Advance - 10);
  // A glyph inserted in front renumbers every glyph the kerning names: the line follows.
  ASSERT_TRUE(doc.InsertGlyphs(TInsertMode::AtTop, 1));
  EXPECT_EQ(HbShape(SaveCopy(doc, "inserted.ttf"), text), Shaped(line));
  EXPECT_EQ(line.Placed()[0].Advance, before[0].Advance - 10);
  EXPECT_TRUE(prompter.Messages.empty()) << prompter.Messages.front().Text;

  // Testing again replaces the window; closing the font closes it and removes the test copy.
  const QString family = form->Family();
  QPointer<TViewCurrentForm> second = Test(w);
  ASSERT_TRUE(second);
  QApplication::processEvents();
  EXPECT_TRUE(!form || !form->isVisible());
  EXPECT_FALSE(QFontDatabase::families().contains(family));
  const QString secondFamily = second->Family();
  EXPECT_TRUE(QFontDatabase::families().contains(secondFamily));
  doc.SetModified(false);
  w->parentWidget()->close();
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(!second || !second->isVisible());
  EXPECT_FALSE(QFontDatabase::families().contains(secondFamily));
}

// Vera kerns in its kern table only: the line shapes and edits that table (a kern feature
// started in GPOS would hide all its pairs from shapers). A kerned pair changes its value, a
// pair the table lacks is added, hb-shape agrees on the saved font, and undo gives the
// table's bytes back.
TEST_F(TestWindowKerning, AKernTableFontKernsInItsKernTable) {
  TMDIChild* w = OpenFont("Vera.ttf");
  if (!w) GTEST_FAIL() << "Vera.ttf is not installed (ttf-bitstream-vera)";
  TFontDocument& doc = *w->Document();
  const std::string file = w->FileName().toStdString();
  const TBytes original = doc.Font().Table<TFTkern>()->Serialize();
  ASSERT_FALSE(doc.Font().Has("GPOS"));
  QPointer<TViewCurrentForm> form = Test(w);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->KerningSourceLabel->text(), "Kerning from the kern table");
  TKerningLine& line = *form->KerningLine;
  const QString text = form->KerningLineField->text();
  EXPECT_EQ(Shaped(line), HbShape(file, text));
  const uint16_t A = line.Placed()[0].Glyph, V = line.Placed()[1].Glyph;
  const int av = KernTableKerningOf(*doc.Font().Table<TFTkern>(), A, V);
  ASSERT_NE(av, 0);
  EXPECT_EQ(line.PairValue(1), av);
  EXPECT_EQ(line.Placed()[1].X - line.Placed()[0].X, Advance(doc.Font(), A) + av) << "V sits the pair's value closer";

  Kern(line, 1, Qt::Key_Left);
  EXPECT_EQ(KernTableKerningOf(*doc.Font().Table<TFTkern>(), A, V), av - 10);
  // A pair the table does not hold: added with the change as its value.
  int gap = -1;
  for (size_t i = 1; i < line.Placed().size() && gap < 0; ++i) {
    const uint16_t l = line.Placed()[i - 1].Glyph, r = line.Placed()[i].Glyph;
    bool held = false;
    for (int s = 0; s < doc.Font().Table<TFTkern>()->SubtableCount(); ++s)
      held |= doc.Font().Table<TFTkern>()->Subtable(s).FindPair(l, r) >= 0;
    if (!held) gap = int(i);
  }
  ASSERT_GT(gap, 0);
  const int pairs = doc.Font().Table<TFTkern>()->TotalPairCount();
  Kern(line, gap, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(doc.Font().Table<TFTkern>()->TotalPairCount(), pairs + 1);
  EXPECT_EQ(line.PairValue(size_t(gap)), 1);
  EXPECT_FALSE(doc.Font().Has("GPOS"));
  EXPECT_TRUE(w->IsFontModified());
  EXPECT_EQ(HbShape(SaveCopy(doc, "kerned.ttf"), text), Shaped(line));

  // Undo and Redo pressed in the line run the font's.
  QTest::keySequence(&line, QKeySequence::Undo);
  EXPECT_EQ(doc.Font().Table<TFTkern>()->TotalPairCount(), pairs);
  QTest::keySequence(&line, QKeySequence::Redo);
  EXPECT_EQ(doc.Font().Table<TFTkern>()->TotalPairCount(), pairs + 1);
  EXPECT_EQ(line.PairValue(size_t(gap)), 1);
  main->EditUndoItemClick();
  main->EditUndoItemClick();
  EXPECT_EQ(doc.Font().Table<TFTkern>()->Serialize(), original);
  EXPECT_EQ(Shaped(line), HbShape(file, text));
  ASSERT_TRUE(doc.InsertGlyphs(TInsertMode::AtTop, 1));
  EXPECT_EQ(HbShape(SaveCopy(doc, "inserted.ttf"), text), Shaped(line));
  EXPECT_TRUE(prompter.Messages.empty()) << prompter.Messages.front().Text;
}

// A font with no kerning at all: the first pair kerned in the line makes a GPOS with the kern
// feature, which hb-shape applies; undo removes the table again.
TEST_F(TestWindowKerning, AFontWithoutKerningGetsAKernFeature) {
  TMDIChild* vera = OpenFont("Vera.ttf");
  if (!vera) GTEST_FAIL() << "Vera.ttf is not installed (ttf-bitstream-vera)";
  const std::string plain = dir.toStdString() + "/plain.ttf";
  std::string out;
  ASSERT_EQ(cvltest::RunPython("from fontTools.ttLib import TTFont\nf = TTFont('" + vera->FileName().toStdString() +
                                   "')\ndel f['kern']\nf.save('" + plain + "')\n",
                               &out),
            0)
      << out;
  TMDIChild* w = main->OpenFontFile(QString::fromStdString(plain));
  ASSERT_NE(w, nullptr);
  TFontDocument& doc = *w->Document();
  ASSERT_FALSE(doc.Font().Has("kern"));
  ASSERT_FALSE(doc.Font().Has("GPOS"));
  QPointer<TViewCurrentForm> form = Test(w);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->KerningSourceLabel->text(), "Kerning from the GPOS kern feature");
  TKerningLine& line = *form->KerningLine;
  const QString text = form->KerningLineField->text();
  const std::string shapedBefore = HbShape(plain, text);
  EXPECT_EQ(Shaped(line), shapedBefore);
  const int advance = line.Placed()[0].Advance;

  Kern(line, 1, Qt::Key_Left);
  EXPECT_TRUE(doc.Font().Has("GPOS"));
  EXPECT_EQ(line.Placed()[0].Advance, advance - 10);
  const std::string saved = SaveCopy(doc, "kerned.ttf");
  EXPECT_EQ(HbShape(saved, text), Shaped(line));
  EXPECT_EQ(cvltest::RunCommand("ots-sanitize '" + saved + "' 2>&1", &out), 0) << out;

  main->EditUndoItemClick();
  EXPECT_FALSE(doc.Font().Has("GPOS"));
  EXPECT_EQ(Shaped(line), shapedBefore);
  EXPECT_TRUE(prompter.Messages.empty()) << prompter.Messages.front().Text;
}

// A GPOS that cannot be read is reported in the line, and nothing can be kerned there.
TEST_F(TestWindowKerning, AnUnreadableGposIsReportedNotKerned) {
  TMDIChild* vera = OpenFont("Vera.ttf");
  if (!vera) GTEST_FAIL() << "Vera.ttf is not installed (ttf-bitstream-vera)";
  // A script list said to lie far beyond the table's end.
  const std::string bytes = dir.toStdString() + "/gpos.bin", damaged = dir.toStdString() + "/damaged.ttf";
  cvltest::WriteFileBytes(bytes, {0, 1, 0, 0, 0xFF, 0xF0, 0, 0, 0, 0});
  std::string out;
  ASSERT_EQ(cvltest::RunCommand("/usr/bin/python3 " CVL_SOURCE_DIR "/tests/support/kerning_oracle.py put-gpos '" +
                                    vera->FileName().toStdString() + "' " + bytes + " " + damaged,
                                &out),
            0)
      << out;
  TMDIChild* w = main->OpenFontFile(QString::fromStdString(damaged));
  ASSERT_NE(w, nullptr);
  prompter.Messages.clear();
  QPointer<TViewCurrentForm> form = Test(w);
  ASSERT_TRUE(form);
  TKerningLine& line = *form->KerningLine;
  EXPECT_TRUE(line.Problem().startsWith("The GPOS table cannot be read")) << line.Problem().toStdString();
  EXPECT_TRUE(form->KerningSourceLabel->text().isEmpty());
  Kern(line, 1, Qt::Key_Left);
  EXPECT_FALSE(w->IsFontModified());
  EXPECT_TRUE(prompter.Messages.empty()) << prompter.Messages.front().Text;
}

// Pictures for looking at, written when CVL_SCREENSHOT_DIR names a folder: the test window of
// Noto Sans with its kerning line, after "AV" was kerned (run once more with
// QT_SCALE_FACTOR=2 for the doubled picture).
TEST_F(TestWindowKerning, Screenshot) {
  const char* folder = std::getenv("CVL_SCREENSHOT_DIR");
  if (!folder) GTEST_SKIP() << "set CVL_SCREENSHOT_DIR to write the picture";
  TMDIChild* w = OpenFont("NotoSans-Regular.ttf");
  if (!w) GTEST_FAIL() << "NotoSans-Regular.ttf is not installed (fonts-noto-core)";
  QPointer<TViewCurrentForm> form = Test(w);
  ASSERT_TRUE(form);
  Kern(*form->KerningLine, 1, Qt::Key_Left);
  form->KerningLine->SetCursor(8);
  QApplication::processEvents();
  const QString scale = QString::number(qRound(form->devicePixelRatioF()));
  EXPECT_TRUE(form->grab().save(QString::fromLocal8Bit(folder) + "/testwindow-kerning-x" + scale + ".png"));
}
