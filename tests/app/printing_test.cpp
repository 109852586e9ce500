// Printing: the print options dialog driven by keys, the print job checked through
// poppler's tools on the PDF it writes, the progress window's Cancel, and File > Print....
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/post.h"
#include "printing/print.h"
#include "printing/printabort.h"
#include "printing/printjob.h"
#include "shell/cvlmain.h"
#include "shell/fontdocument.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// Each test writes its files into the folder that cvltest::TempDir gives for the running test's
// name, so the PDFs of different tests never share a path.
QString TestDir() {
  return QString::fromStdString(cvltest::TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name()));
}

// A PDF printer as the print dialog offers it: A4 at the printer's high resolution.
std::unique_ptr<QPrinter> PdfPrinter(const QString& path) {
  // HighResolution sets the printer's own resolution, and the ink test later scales by it; the PDF
  // format and A4 paper make the layout the same on every machine.
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setPageSize(QPageSize(QPageSize::A4));
  printer->setOutputFileName(path);
  return printer;
}

// The three lookups are joined by &&, so the chain exits with zero only when pdfinfo, pdftotext
// and pdftoppm are all on the path.
bool HavePoppler() { return cvltest::RunCommand("command -v pdfinfo && command -v pdftotext && command -v pdftoppm") == 0; }

// pdftotext gives runs of spaces as one.
std::string Squeezed(const std::string& text) {
  // Both the expected header and pdftotext's output go through this, so the two can be compared;
  // for example "a,  b" and "a, b" both become "a, b".
  std::string out;
  for (char c : text)
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
  return out;
}

// A failing command is only a non-fatal expectation failure that shows the command and its output;
// the caller still gets whatever was written, possibly nothing.
std::string Poppler(const std::string& command) {
  std::string out;
  EXPECT_EQ(cvltest::RunCommand(command, &out), 0) << command << "\n" << out;
  return out;
}

// Reads the number after pdfinfo's "Pages:" label; std::stoi skips the padding spaces and stops at
// the line end, so "Pages:          3" gives 3. Without such a line the result is -1.
int PdfPageCount(const QString& pdf) {
  const std::string info = Poppler("pdfinfo '" + pdf.toStdString() + "'");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// The prompter is attached before loading so that any message raised while reading the file goes
// to the test's recorder. On failure the font is freed and nullptr is returned.
std::unique_ptr<TFTfont> LoadFont(const std::string& path, TPrompter& prompter) {
  auto font = std::make_unique<TFTfont>();
  font->Prompter = &prompter;
  if (!font->LoadFromFile(path)) return nullptr;
  return font;
}

// A missing font is a failure but missing poppler tools only a skip. GTEST_FAIL and GTEST_SKIP
// return from the enclosing function, so the macro must be used directly in a test body. The
// caller supplies the final semicolon.
#define NEED_FONT(var, file, package)                   \
  const std::string var = cvltest::SystemFont(file);    \
  if (var.empty()) GTEST_FAIL() << "needs " package;    \
  if (!HavePoppler()) GTEST_SKIP() << "needs poppler-utils"

// ---- the dialog

class PrintDialogTest : public ::testing::Test {
protected:
  // A fresh printer for each test, so no page or output setting carries over from the one before.
  void SetUp() override { printer = PdfPrinter(TestDir() + "/dialog.pdf"); }
  // The layout the printer gives at point size s; the tests compare the dialog's fields and lines
  // against it.
  TPrintLayout At(double s) { return LayoutForPrinter(*printer, s); }
  // Replaces a field's text by typing, as a user would.
  static void Type(QAbstractSpinBox* box, const QString& text) {
    // Focus, select all and Delete empty the field first; keyClicks then sends one key per
    // character, so every partial text goes through the spin box's checks as it would while a user
    // types.
    box->setFocus();
    QLineEdit* edit = box->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  // Return commits the field's text; the tests use it to see how an out-of-range or refused entry
  // is settled when the field is left.
  static void Leave(QAbstractSpinBox* box) { QTest::keyClick(box->findChild<QLineEdit*>(), Qt::Key_Return); }
  std::unique_ptr<QPrinter> printer;
};

// 268 glyphs and a selection of 0. The Rows field shows the layout's Across and the Columns field
// its Down, and both maxima come from the layout at 18 points, the smallest size the point-size
// test leaves in place.
TEST_F(PrintDialogTest, OpensAt24PointsWithTheLayoutOfThePrinter) {
  TPrintingDlg dlg(*printer, 268, 0);
  EXPECT_EQ(dlg.windowTitle(), "Print Options");
  EXPECT_EQ(dlg.PointSize(), 24);
  EXPECT_EQ(dlg.PointSizeEdit->text(), "24");
  // No selection: the box is disabled and the whole font is counted.
  EXPECT_FALSE(dlg.PrintSelectedCheck->isEnabled());
  EXPECT_FALSE(dlg.PrintSelected());
  EXPECT_EQ(dlg.GlyphsToPrint(), 268);
  const TPrintLayout l = At(24);
  ASSERT_TRUE(l.Fits());
  EXPECT_EQ(dlg.RowsEdit->value(), l.Across);
  EXPECT_EQ(dlg.ColumnsEdit->value(), l.Down);
  EXPECT_EQ(dlg.RowsEdit->maximum(), At(18).Across);
  EXPECT_EQ(dlg.ColumnsEdit->maximum(), At(18).Down);
  EXPECT_TRUE(dlg.OKButton->isEnabled());
  EXPECT_TRUE(dlg.OKButton->isDefault());
  EXPECT_EQ(dlg.SummaryLine(), QString("%1 glyphs fit on one page.").arg(l.PerPage));
  // Runs only when CVL_SCREENSHOT_DIR is set; the short wait lets the shown dialog paint before it
  // is grabbed.
  if (const char* shots = std::getenv("CVL_SCREENSHOT_DIR")) {
    dlg.show();
    QTest::qWait(50);
    dlg.grab().save(QString(shots) + "/print-dialog.png");
  }
}

// g is the number of cells on a page at the opening 24 points. For g + 1 glyphs the lines read "2
// pages.", one full page of g, then one page with the single glyph left over.
TEST_F(PrintDialogTest, LinesTellHowTheGlyphsFallOnPages) {
  const int g = At(24).PerPage;
  struct TCase {
    int Count;
    QString Line1, Line2, Line3;
  } cases[] = {
      {1, "1 page with 1 glyph.", "", ""},
      {2, "1 page with 2 glyphs.", "", ""},
      {g, QString("1 page with %1 glyphs.").arg(g), "", ""},
      {g + 1, "2 pages.", QString("1 page with each %1 glyphs.").arg(g), "1 page with 1 glyph."},
      {2 * g, "2 pages.", QString("2 pages with each %1 glyphs.").arg(g), ""},
      {2 * g + 5, "3 pages.", QString("2 pages with each %1 glyphs.").arg(g), "1 page with 5 glyphs."},
      {3 * g, "3 pages.", QString("3 pages with each %1 glyphs.").arg(g), ""},
  };
  // Each count gets its own dialog with no selection, so the lines always describe the whole
  // count.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Count);
    TPrintingDlg dlg(*printer, c.Count, 0);
    EXPECT_EQ(dlg.DetailLine(1), c.Line1);
    EXPECT_EQ(dlg.DetailLine(2), c.Line2);
    EXPECT_EQ(dlg.DetailLine(3), c.Line3);
  }
}

// With 3 of 1000 glyphs selected the box starts enabled and checked and only 3 are counted.
// Clicking it falls back to all 1000, and the first line then gives PrintPageCount's number of
// pages.
TEST_F(PrintDialogTest, SelectionIsCheckedWhenThereIsOne) {
  TPrintingDlg dlg(*printer, 1000, 3);
  EXPECT_TRUE(dlg.PrintSelectedCheck->isEnabled());
  EXPECT_TRUE(dlg.PrintSelected());
  EXPECT_EQ(dlg.DetailLine(1), "1 page with 3 glyphs.");
  QTest::mouseClick(dlg.PrintSelectedCheck, Qt::LeftButton);
  EXPECT_FALSE(dlg.PrintSelected());
  EXPECT_EQ(dlg.GlyphsToPrint(), 1000);
  EXPECT_EQ(dlg.DetailLine(1), QString("%1 pages.").arg(PrintPageCount(1000, At(24).PerPage)));
}

// The dialog is shown so the typed keys and focus changes reach its fields.
TEST_F(PrintDialogTest, PointSizeTypedLeftAndStepped) {
  TPrintingDlg dlg(*printer, 268, 0);
  dlg.show();
  // 17 is below the range: not applied while typing, 18 when the field is left.
  Type(dlg.PointSizeEdit, "17");
  EXPECT_EQ(dlg.PointSize(), 24);
  Leave(dlg.PointSizeEdit);
  EXPECT_EQ(dlg.PointSize(), 18);
  EXPECT_EQ(dlg.PointSizeEdit->text(), "18");
  // A new point size lays the page out again at once, so the Rows field follows the 18-point
  // layout.
  EXPECT_EQ(dlg.RowsEdit->value(), At(18).Across);
  // A number in the range applies while it is typed.
  Type(dlg.PointSizeEdit, "30.4");
  EXPECT_DOUBLE_EQ(dlg.PointSize(), 30.4);
  EXPECT_EQ(dlg.RowsEdit->value(), At(30.4).Across);
  // The up button: rounded to a whole number, plus one.
  QTest::keyClick(dlg.PointSizeEdit->findChild<QLineEdit*>(), Qt::Key_Up);
  EXPECT_EQ(dlg.PointSize(), 31);
  EXPECT_EQ(dlg.PointSizeEdit->text(), "31");
  // Letters are refused; the last size stays.
  Type(dlg.PointSizeEdit, "abc");
  Leave(dlg.PointSizeEdit);
  EXPECT_EQ(dlg.PointSize(), 31);
  EXPECT_EQ(dlg.PointSizeEdit->text(), "31");
  // Above 2048 becomes 2048 when left.
  Type(dlg.PointSizeEdit, "5000");
  Leave(dlg.PointSizeEdit);
  EXPECT_EQ(dlg.PointSize(), 2048);
}

// The assertion first makes sure that 2048 points really cannot fit the page; typing 40 afterwards
// shows that OK comes back as soon as the size fits again.
TEST_F(PrintDialogTest, TooLargeAGlyphDisablesOK) {
  TPrintingDlg dlg(*printer, 268, 0);
  dlg.show();
  Type(dlg.PointSizeEdit, "2048");
  ASSERT_FALSE(At(2048).Fits());
  EXPECT_FALSE(dlg.OKButton->isEnabled());
  EXPECT_EQ(dlg.SummaryLine(), "Printing not allowed.");
  EXPECT_EQ(dlg.DetailLine(1), "Glyph exceeds page.");
  EXPECT_EQ(dlg.DetailLine(2), "");
  Type(dlg.PointSizeEdit, "40");
  EXPECT_TRUE(dlg.OKButton->isEnabled());
}

// Typing an Across count makes the dialog pick a point size that gives exactly that many, never
// below 18, and show it with four decimals. A typed Down count only has to be reached or exceeded,
// and the field then shows the Down the layout actually has.
TEST_F(PrintDialogTest, RowsAndColumnsChooseThePointSize) {
  TPrintingDlg dlg(*printer, 268, 0);
  dlg.show();
  for (int across : {3, 7, At(18).Across}) {
    SCOPED_TRACE(across);
    Type(dlg.RowsEdit, QString::number(across));
    Leave(dlg.RowsEdit);
    EXPECT_EQ(dlg.Layout().Across, across);
    EXPECT_EQ(dlg.RowsEdit->value(), across);
    EXPECT_GE(dlg.PointSize(), 18);
    EXPECT_EQ(dlg.PointSizeEdit->text(), QString::number(dlg.PointSize(), 'f', 4));
  }
  for (int down : {2, 5}) {
    SCOPED_TRACE(down);
    Type(dlg.ColumnsEdit, QString::number(down));
    Leave(dlg.ColumnsEdit);
    EXPECT_GE(dlg.Layout().Down, down);
    EXPECT_EQ(dlg.ColumnsEdit->value(), dlg.Layout().Down);
  }
}

// ---- the job

class PrintJobTest : public ::testing::Test {
protected:
  // Records every message the job sends, so tests can count them and check their kind and text.
  TRecordingPrompter prompter;
};

// Each case prints Count glyphs at size S, then checks the page count and the header line on every
// page, that no page holds a picture, and the metadata.
TEST_F(PrintJobTest, PagesAndHeadersFollowTheLayout) {
  NEED_FONT(vera, "Vera.ttf", "ttf-bitstream-vera");
  const std::string dejavu = cvltest::SystemFont("DejaVuSans.ttf");
  if (dejavu.empty()) GTEST_FAIL() << "needs fonts-dejavu-core";
  struct TCase {
    std::string Font;
    int Count;
    double S;
  } cases[] = {{vera, 1, 24}, {vera, 100, 60}, {dejavu, 1000, 24}};
  const QString dir = TestDir();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Count) + " glyphs");
    auto font = LoadFont(c.Font, prompter);
    ASSERT_TRUE(font);
    const QString pdf = dir + QString("/sheet%1.pdf").arg(c.Count);
    auto printer = PdfPrinter(pdf);
    TPrintJobInput input{font.get(), QString::fromStdString(c.Font), c.S, false, AllGlyphNumbers(*font)};
    // Cuts the list of all glyph numbers down to the first Count entries.
    input.Glyphs.resize(static_cast<size_t>(c.Count));
    const TPrintLayout l = LayoutForPrinter(*printer, c.S);
    // The expected page count comes from the same layout arithmetic the job uses.
    const int pages = static_cast<int>(PrintPageCount(c.Count, l.PerPage));
    // SomeNotDrawn is accepted here, since empty glyphs among the first entries may leave their
    // cells blank.
    EXPECT_NE(RunPrintJob(*printer, input, {}), TPrintJobResult::Failed);
    ASSERT_EQ(PdfPageCount(pdf), pages);
    // -f and -l with the same number pull the text of one page, so each page's own "page p/pages"
    // header is checked.
    for (int p = 1; p <= pages; ++p) {
      const std::string text =
          Poppler("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + pdf.toStdString() + "' -");
      EXPECT_NE(Squeezed(text).find(Squeezed(c.Font + ",  " + std::to_string(c.Count) + " glyphs,   pointsize:" +
                                            std::to_string(int(c.S)) + ",  page " + std::to_string(p) + "/" +
                                            std::to_string(pages))),
                std::string::npos)
          << text.substr(0, 200);
    }
    // Glyphs are filled paths in the PDF, not pictures.
    const std::string images = Poppler("pdfimages -list '" + pdf.toStdString() + "'");
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;  // the two heading lines
    const std::string info = Poppler("pdfinfo '" + pdf.toStdString() + "'");
    // The PDF's metadata must name the font's file, not its full path.
    EXPECT_NE(info.find("CVL v2.2.0 - " + QFileInfo(QString::fromStdString(c.Font)).fileName().toStdString() + " (A)"),
              std::string::npos);
  }
}

// A real queue of the system (CUPS): the job arrives there. Machines without a printer skip.
TEST_F(PrintJobTest, ReachesTheDefaultPrinterQueue) {
  // The job goes to the system's default queue instead of a file.
  NEED_FONT(vera, "Vera.ttf", "ttf-bitstream-vera");
  const QPrinterInfo queue = QPrinterInfo::defaultPrinter();
  // No default queue, or no lpstat to list its jobs, means there is nothing to check against.
  if (queue.isNull() || cvltest::RunCommand("command -v lpstat") != 0) GTEST_SKIP() << "no printer queue";
  // lpstat lists the jobs of this queue, including finished ones, one per line; the count taken
  // before the job is the baseline.
  const std::string jobs = "lpstat -W all -o '" + queue.printerName().toStdString() + "'";
  std::string before;
  cvltest::RunCommand(jobs, &before);
  auto font = LoadFont(vera, prompter);
  ASSERT_TRUE(font);
  // A printer made for a real queue keeps its native output, so the pages go to the spooler and
  // not into a file.
  QPrinter printer(queue, QPrinter::HighResolution);
  ASSERT_EQ(printer.outputFormat(), QPrinter::NativeFormat);
  TPrintJobInput input{font.get(), QString::fromStdString(vera), 24, false, AllGlyphNumbers(*font)};
  input.Glyphs.resize(20);
  EXPECT_NE(RunPrintJob(printer, input, {}), TPrintJobResult::Failed);  // empty glyphs are "not drawn"
  std::string after;
  // The spooler may take a while to list the job: up to 50 checks 100 ms apart, ending as soon as
  // there are more lines than before.
  for (int i = 0; i < 50 && std::count(after.begin(), after.end(), '\n') <= std::count(before.begin(), before.end(), '\n'); ++i) {
    QTest::qWait(100);
    cvltest::RunCommand(jobs, &after);
  }
  // Exactly one more line means the job arrived once.
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), std::count(before.begin(), before.end(), '\n') + 1)
      << "before:\n" << before << "after:\n" << after;
}

// Confirms through the post table that glyph 37 is "A" and glyph 4 is "space", so the ink expected
// in each cell is known.
TEST_F(PrintJobTest, InkWhereTheCellsAreAndTheSecondPageStartsTopLeft) {
  NEED_FONT(vera, "Vera.ttf", "ttf-bitstream-vera");
  auto font = LoadFont(vera, prompter);
  ASSERT_TRUE(font);
  TNameFormat2 name;
  ASSERT_TRUE(font->Table<TFTpost>()->GetGlyphName(37, name));
  ASSERT_EQ(name.Name, "A");
  ASSERT_TRUE(font->Table<TFTpost>()->GetGlyphName(4, name));
  ASSERT_EQ(name.Name, "space");
  const QString dir = TestDir();
  const QString pdf = dir + "/ink.pdf";
  auto printer = PdfPrinter(pdf);
  const double s = 60;
  const TPrintLayout l = LayoutForPrinter(*printer, s);
  // At least two cells across are needed so that cell 1 sits in the same row as cell 0, beside the
  // "A".
  ASSERT_GT(l.Across, 1);
  // A page of spaces, then "A" and a space on the second page.
  TPrintJobInput input{font.get(), QString::fromStdString(vera), s, true, std::vector<int>(size_t(l.PerPage), 4)};
  input.Glyphs.push_back(37);
  input.Glyphs.push_back(4);
  // Spaces have no outline, so the job reports SomeNotDrawn rather than Printed.
  EXPECT_EQ(RunPrintJob(*printer, input, {}), TPrintJobResult::SomeNotDrawn);  // spaces have nothing to fill
  ASSERT_EQ(PdfPageCount(pdf), 2);
  // Must match the -r 100 given to pdftoppm, which names its pages ink-1.png and ink-2.png.
  const double dpi = 100;
  Poppler("pdftoppm -png -r 100 '" + pdf.toStdString() + "' '" + (dir + "/ink").toStdString() + "'");
  // The page's pixels start at the printable area's corner.
  const QRectF paper = printer->pageLayout().fullRectPixels(printer->resolution());
  const QRectF area = printer->pageLayout().paintRectPixels(printer->resolution());
  // Converts printer pixels to rendered pixels; at a printer resolution of 1200, k is 1/12.
  const double k = dpi / printer->resolution();
  // Cell n sits in column n % Across and row n / Across; each row is a caption above a square of
  // CellWidth, after the header. With Across 3, cell 4 has x = CellWidth + 1 and y = (CellWidth +
  // CaptionHeight) + HeaderHeight + CaptionHeight. The rectangle is shrunk by 3 pixels on every
  // side to stay off the borders.
  auto darkIn = [&](const QImage& img, int cell) {
    const int32_t x = (cell % l.Across) * l.CellWidth + 1;
    const int32_t y = (cell / l.Across) * (l.CellWidth + l.CaptionHeight) + l.HeaderHeight + l.CaptionHeight;
    // The inside of the glyph square, clear of the borders.
    const QRect r(int((area.left() - paper.left() + x) * k) + 3, int((area.top() - paper.top() + y) * k) + 3,
                  int(l.CellWidth * k) - 6, int(l.CellWidth * k) - 6);
    // Counts pixels darker than mid grey inside the square.
    int dark = 0;
    for (int yy = r.top(); yy <= r.bottom(); ++yy)
      for (int xx = r.left(); xx <= r.right(); ++xx) dark += qGray(img.pixel(xx, yy)) < 128;
    return dark;
  };
  QImage page1(dir + "/ink-1.png"), page2(dir + "/ink-2.png");
  ASSERT_FALSE(page1.isNull());
  ASSERT_FALSE(page2.isNull());
  // The first, second and last cells of the space page must stay blank.
  for (int cell : {0, 1, l.PerPage - 1}) EXPECT_EQ(darkIn(page1, cell), 0) << cell;
  EXPECT_GT(darkIn(page2, 0), 50);  // "A", directly below the header
  EXPECT_EQ(darkIn(page2, 1), 0);
  const std::string info = Poppler("pdfinfo '" + pdf.toStdString() + "'");
  EXPECT_NE(info.find("Vera.ttf (S)"), std::string::npos) << info;
}

// Glyph 37 is renamed to a name too long for a caption at 18 points.
TEST_F(PrintJobTest, LongCaptionIsCutFromTheEnd) {
  NEED_FONT(vera, "Vera.ttf", "ttf-bitstream-vera");
  auto font = LoadFont(vera, prompter);
  ASSERT_TRUE(font);
  const std::string longName = "averyveryverylongglyphnamethatcannotfit";
  TNameFormat2 name;
  ASSERT_TRUE(font->Table<TFTpost>()->GetGlyphName(37, name));
  // The new name is given the post table's next free custom index before it is stored.
  name.Index = font->Table<TFTpost>()->NextCustomIndex();
  name.Name = longName;
  ASSERT_TRUE(font->Table<TFTpost>()->SetGlyphName(37, name));
  const QString pdf = TestDir() + "/caption.pdf";
  auto printer = PdfPrinter(pdf);
  TPrintJobInput input{font.get(), "caption", 18, true, {37}};
  EXPECT_EQ(RunPrintJob(*printer, input, {}), TPrintJobResult::Printed);
  const std::string text = Poppler("pdftotext '" + pdf.toStdString() + "' -");
  // The full name must be gone but its start must be there, so the caption keeps its beginning and
  // loses its end.
  EXPECT_EQ(text.find(longName), std::string::npos);
  EXPECT_NE(text.find("averyvery"), std::string::npos) << text;
}

// ---- the progress window

TEST_F(PrintJobTest, CancelAbortsTheDocumentAndTellsSo) {
  // All of DejaVu's glyphs at 18 points make a job long enough to be cancelled while it runs.
  const std::string dejavu = cvltest::SystemFont("DejaVuSans.ttf");
  if (dejavu.empty()) GTEST_FAIL() << "needs fonts-dejavu-core";
  auto font = LoadFont(dejavu, prompter);
  ASSERT_TRUE(font);
  const QString pdf = TestDir() + "/cancel.pdf";
  auto printer = PdfPrinter(pdf);
  TPrintJobInput input{font.get(), QString::fromStdString(dejavu), 18, false, AllGlyphNumbers(*font)};
  // Press Cancel once the job has drawn its first glyphs.
  QString glyphCounter;
  bool pressed = false;
  // A zero interval fires whenever the event loop is idle, which includes the loop that keeps the
  // progress window open during PrintFont.
  QTimer poll;
  poll.setInterval(0);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* window = qobject_cast<TFormPrintAbort*>(QApplication::activeModalWidget());
    // Waits until the window is running and its counter no longer starts with "0 ", so some glyphs
    // have been drawn; pressed makes sure Cancel is clicked only once.
    if (!window || pressed || !window->Running() || window->GlyphCounterText().startsWith("0 ")) return;
    EXPECT_TRUE(window->testAttribute(Qt::WA_WState_Visible));
    EXPECT_EQ(window->windowTitle(), "Printing");
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    glyphCounter = window->GlyphCounterText();
    QTest::mouseClick(window->CancelButton, Qt::LeftButton);
    pressed = true;
  });
  poll.start();
  // Only the messages sent by this job are counted.
  prompter.Messages.clear();
  EXPECT_FALSE(PrintFont(*printer, input, prompter));
  EXPECT_TRUE(pressed);
  // The counter read just before Cancel ends with " of" and the total number of glyphs in the job.
  EXPECT_TRUE(glyphCounter.endsWith(QString(" of %1").arg(input.Glyphs.size()))) << glyphCounter.toStdString();
  ASSERT_EQ(prompter.Messages.size(), 1u);
  EXPECT_EQ(prompter.Messages[0].Text, "Print job aborted.");
  EXPECT_EQ(prompter.Messages[0].Kind, TMsgKind::Information);
  // The aborted document leaves no half-written PDF behind.
  EXPECT_FALSE(QFile::exists(pdf));
}

// The window is never started on a job: Escape only marks it cancelled, and both counters keep
// their first texts.
TEST_F(PrintJobTest, EscapeOnlyAsksToStop) {
  QPrinter printer;
  TFormPrintAbort window(printer, TPrintJobInput{});
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_TRUE(window.Cancelled());
  EXPECT_EQ(window.GlyphCounterText(), "Initialising...");
  EXPECT_EQ(window.PageCounterText(), "0");
}

// Three glyphs fit one page and finish quietly with true.
TEST_F(PrintJobTest, FinishedJobClosesWithOKAndCounts) {
  NEED_FONT(vera, "Vera.ttf", "ttf-bitstream-vera");
  auto font = LoadFont(vera, prompter);
  ASSERT_TRUE(font);
  const QString pdf = TestDir() + "/ok.pdf";
  auto printer = PdfPrinter(pdf);
  TPrintJobInput input{font.get(), QString::fromStdString(vera), 24, true, {37, 38, 39}};
  prompter.Messages.clear();
  EXPECT_TRUE(PrintFont(*printer, input, prompter));
  EXPECT_TRUE(prompter.Messages.empty());
  EXPECT_EQ(PdfPageCount(pdf), 1);
  // An empty glyph leaves its cell empty and the window closes with Cancel, unreported.
  input.Glyphs = {4};
  // The same printer, now with only a space: the run returns false and still sends no message.
  EXPECT_FALSE(PrintFont(*printer, input, prompter));
  EXPECT_TRUE(prompter.Messages.empty());
}

TEST_F(PrintJobTest, APrinterThatCannotStartIsReported) {
  NEED_FONT(vera, "Vera.ttf", "ttf-bitstream-vera");
  auto font = LoadFont(vera, prompter);
  ASSERT_TRUE(font);
  // The output folder does not exist, so the printer cannot begin the document.
  auto printer = PdfPrinter("/nonexistent/folder/out.pdf");
  TPrintJobInput input{font.get(), QString::fromStdString(vera), 24, false, {37}};
  prompter.Messages.clear();
  EXPECT_FALSE(PrintFont(*printer, input, prompter));
  ASSERT_EQ(prompter.Messages.size(), 1u);
  EXPECT_EQ(prompter.Messages[0].Kind, TMsgKind::Error);
  // The one error message must name the path that could not be written.
  EXPECT_NE(prompter.Messages[0].Text.find("/nonexistent/folder/out.pdf"), std::string::npos);
}

// ---- the command line

TEST(PrintTool, WritesTheSheetsOfAFontOrAList) {
  // cvltool's print command writes the sheets straight into a PDF.
  NEED_FONT(vera, "Vera.ttf", "ttf-bitstream-vera");
  const QString dir = TestDir();
  std::string out;
  const std::string pdf = (dir + "/tool.pdf").toStdString();
  // --glyphs 36-45,4 gives ten glyphs from the range plus one, 11 in all; with 4 a page that makes
  // pages of 4, 4 and 3.
  ASSERT_EQ(cvltest::RunCommand(std::string(CVLTOOL_PATH) + " print '" + vera + "' '" + pdf + "' --glyphs 36-45,4 --per-page 4", &out), 0) << out;
  EXPECT_EQ(PdfPageCount(QString::fromStdString(pdf)), 3) << out;  // 11 glyphs, at least 4 a page
  const std::string text = Poppler("pdftotext '" + pdf + "' -");
  EXPECT_NE(text.find("11 glyphs"), std::string::npos);
  // The captions carry glyph names, and one of the printed glyphs is named "exclam".
  EXPECT_NE(text.find("exclam"), std::string::npos);
  // Bad input: one line and a non-zero exit.
  for (const std::string& bad : {std::string(" print '") + vera + "' " + pdf + " --glyphs 3-0",
                                 std::string(" print '") + vera + "' " + pdf + " --glyphs 1-9999",
                                 std::string(" print '") + vera + "' " + pdf + " --glyphs nosuch",
                                 std::string(" print '") + vera + "'",
                                 std::string(" print /nonexistent.ttf ") + pdf}) {
    // The bad calls are a reversed range, a range up to 9999, a list that is not a number, a
    // missing output file and a missing font file; each must end non-zero with a line starting
    // "cvltool:".
    EXPECT_NE(cvltest::RunCommand(std::string(CVLTOOL_PATH) + bad, &out), 0) << bad;
    EXPECT_NE(out.find("cvltool:"), std::string::npos) << out;
  }
}

// ---- the main window's command

TEST(PrintCommand, EnabledWithAFontWindowOnTheStandardKey) {
  // File > Print... on the main window, from a disabled command through to the options dialog.
  NEED_FONT(vera, "Vera.ttf", "ttf-bitstream-vera");
  // The global settings are saved here and put back at the end, so this window leaves them as they
  // were for later tests.
  TCVLSettings saved = CVLSettings();
  TMemorySettingsStore store;
  TRecordingPrompter prompter;
  // Messages go to the recorder instead of message boxes that would wait for a click.
  SetDefaultPrompter(&prompter);
  {
    TCVLMainForm f(store);
    f.UpdateMenuItems();
    QAction* print = f.Action("FilePrintItem");
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->text(), "&Print...");
    EXPECT_TRUE(print->shortcuts().contains(QKeySequence(QKeySequence::Print)));
    // With no font window open the command is off.
    EXPECT_FALSE(print->isEnabled());
    const QString copy = TestDir() + "/Vera.ttf";
    // The test works on a copy in its own folder; setPermissions gives that copy owner read and
    // write whatever the source file's mode.
    QFile::copy(QString::fromStdString(vera), copy);
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_NE(f.OpenFontFile(copy), nullptr);
    f.UpdateMenuItems();
    EXPECT_TRUE(print->isEnabled());
    // The command opens the options; Cancel prints nothing.
    bool sawDialog = false;
    // Queued before trigger, this runs inside the dialog's own event loop, checks that the options
    // dialog is the active modal window and clicks Cancel to close it.
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<TPrintingDlg*>(QApplication::activeModalWidget());
      sawDialog = dlg != nullptr;
      if (dlg) QTest::mouseClick(dlg->CancelButton, Qt::LeftButton);
    });
    print->trigger();
    EXPECT_TRUE(sawDialog);
    // Every document is marked unmodified before Close All, so closing has no changes left to deal
    // with.
    for (TMDIChild* w : f.FontWindows())
      if (w->Document()) w->Document()->SetModified(false);
    f.FileCloseAllItemClick();
    // Carries out deletions posted with deleteLater before the window goes out of scope.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The default prompter is cleared before the recorder it points to goes out of scope.
  SetDefaultPrompter(nullptr);
  CVLSettings() = saved;
}

}  // namespace
