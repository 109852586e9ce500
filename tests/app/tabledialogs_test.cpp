// The header, metrics, font information, monospaced, grid options, overview settings and
// tip of the day dialogs, driven through their controls: what OK writes reaches the saved
// file as fontTools reads it, OK without an edit leaves the file byte for byte as it was,
// Cancel changes nothing, and the main window's commands open them on the active font.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <sstream>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "base/settingsstore.h"
#include "dialogs/fontheaderfrm.h"
#include "dialogs/fontmetricsfrm.h"
#include "dialogs/smalldialogs.h"
#include "font/font.h"
#include "font/tables/head.h"
#include "font/tables/maxp.h"
#include "font/tables/hmtx.h"
#include "font/tables/os_2.h"
#include "shell/cvlchildwin.h"
#include "shell/cvlmain.h"
#include "savefont.h"
#include "shell/fontdocument.h"
#include "appfixture.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

class TableDialogsTest : public ::testing::Test {
protected:
  // Copies the global settings before a test can change them, points the program's prompts at the
  // recording prompter and gives each test its own temporary folder.
  void SetUp() override {
    saved = CVLSettings();
    SetDefaultPrompter(&prompter);
    dir = cvltest::TempDir("tabledialogs");
  }
  // Unhooks the prompter before this fixture and its prompter member go away, then puts back the
  // settings copied in SetUp, so changes such as ShowOnStartup made by the main-window test do not
  // reach later tests.
  void TearDown() override {
    SetDefaultPrompter(nullptr);
    CVLSettings() = saved;
  }
  // A Debian font loaded into `font`; false (the test skips) when its package is missing.
  bool Load(TFTfont& font, const std::string& file) {
    // An empty path means the font is not installed; the caller decides whether that fails the
    // test or moves on to the next font.
    path = cvltest::SystemFont(file);
    if (path.empty()) return false;
    // Messages raised while loading go to the recording prompter instead of a real message box.
    font.Prompter = &prompter;
    return bool(font.LoadFromFile(path));
  }
  // The font saved as a file (derived values recalculated, as File > Save does).
  std::string Save(TFTfont& font, const std::string& name) {
    // Files go into the test's temporary folder; a repeated name such as "plain.ttf" in the
    // per-font loops overwrites the previous font's file.
    const std::string file = dir + "/" + name;
    auto error = font.Save(file, cvltest::SaveOptionsWithoutBackup());
    // A failed save is reported without stopping the test, and the path is still returned, so
    // later comparisons fail on their own.
    EXPECT_FALSE(error) << (error ? error->Detail : "");
    return file;
  }
  // fontTools' view of a saved file: the script gets `f`, the TTFont, and prints.
  std::string FontTools(const std::string& file, const std::string& script) {
    std::string out;
    // The script is prefixed with the import and the opening of the file as `f`; a nonzero exit
    // fails the check and shows the output. The printed text is returned whole, trailing newline
    // included, so expected strings end in "\n".
    EXPECT_EQ(cvltest::RunPython("from fontTools.ttLib import TTFont\nf = TTFont('" + file + "')\n" + script, &out), 0)
        << out;
    return out;
  }
  static void ClickOk(QDialog& d) {
    // Clicks the real OK button of the child named "ButtonBox", so the dialog's own accept
    // handling runs, not just QDialog::accept.
    d.findChild<QDialogButtonBox*>("ButtonBox")->button(QDialogButtonBox::Ok)->click();
  }
  static void ClickCancel(QDialog& d) {
    d.findChild<QDialogButtonBox*>("ButtonBox")->button(QDialogButtonBox::Cancel)->click();
  }
  static void Type(QSpinBox* field, int value) {
    // Selecting all and typing replaces the spin box text as a user would, so the value passes
    // through the spin box's parsing and range limits.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QString::number(value));
  }

  // The global settings as they were before the test, restored in TearDown.
  TCVLSettings saved;
  // Records every message shown and answers prompts from its Answers list.
  TRecordingPrompter prompter;
  // `dir` is the test's temporary folder; `path` is the last font file found by Load.
  std::string dir, path;
};

// Unlike the loops, which call Load and `continue` past a missing font, this fails the test and
// names the package to install; GTEST_FAIL also returns from the test body.
#define LOAD_OR_FAIL(font, file) \
  if (!Load(font, file)) GTEST_FAIL() << file << " missing: install the package " << cvltest::FontPackage(file)

// Fonts that the OK-without-edit and Cancel tests run on; any that are not installed are skipped.
const char* const OkFonts[] = {"DejaVuSans.ttf", "FreeSerif.ttf", "DroidSansFallbackFull.ttf"};

}  // namespace

// ---- header ---------------------------------------------------------------------------------

TEST_F(TableDialogsTest, HeaderFieldsReachTheFile) {
  TFTfont font;
  LOAD_OR_FAIL(font, "DejaVuSans.ttf");
  // Saving first recalculates the derived values, so `before` is the baseline for the outline
  // comparison and `original` below matches a saved state.
  const std::string before = Save(font, "before.ttf");
  const TBytes original = font.BuildFileImage();
  TFontHeaderForm form(font);
  EXPECT_EQ(form.windowTitle(), "Header");
  // DejaVu Sans stores 2048 units per em; the test then types 1000.
  EXPECT_EQ(form.UnitsPerEmField()->value(), 2048);
  Type(form.UnitsPerEmField(), 1000);
  Type(form.AscenderField(), 1901);
  Type(form.DescenderField(), -483);
  Type(form.LineGapField(), 17);
  Type(form.LowestRecPPEMField(), 11);
  Type(form.MajorVersionField(), 3);
  // The major and minor fields together form the 16.16 fixed fontRevision: 3 * 65536 + 32768 =
  // 229376, which is 3.5.
  Type(form.MinorVersionField(), 32768);
  // Toggles head flag bit 4, so the expected flags are the old value XOR 0x10.
  form.FlagBox(4)->click();
  form.BoldBox()->click();
  // Button 3 of the direction group is written as fontDirectionHint -1, as the expected string
  // shows.
  form.DirectionButton(3)->click();
  form.CreatedDate()->setDate(QDate(2021, 3, 4));
  form.CreatedTime()->setTime(QTime(5, 6, 7));
  // Taken before OK so the expected flags can be derived from the value the dialog started with.
  const uint16_t flags = font.Table<TFThead>()->flags;
  ClickOk(form);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(form.Changed());
  EXPECT_EQ(font.UndoEngine->UndoName(), "Edit Header");

  const std::string after = Save(font, "after.ttf");
  // head dates count seconds from 1904-01-01 00:00 UTC, which is the integer fontTools prints for
  // h.created.
  const int64_t created = QDateTime(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC).secsTo(
      QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC));
  // The order follows the print in the script: unitsPerEm, hhea ascent, descent and line gap,
  // lowestRecPPEM, fixed revision, flags, macStyle, direction hint, created.
  const std::string expected = std::to_string(1000) + " 1901 -483 17 11 " + std::to_string(3 * 65536 + 32768) + " " +
                               std::to_string(flags ^ 0x10) + " " +
                               std::to_string(font.Table<TFThead>()->macStyle) + " -1 " + std::to_string(created) + "\n";
  EXPECT_EQ(FontTools(after, "from fontTools.misc.fixedTools import floatToFixed\n"
                             "h = f['head']; v = f['hhea']\n"
                             "print(h.unitsPerEm, v.ascent, v.descent, v.lineGap, h.lowestRecPPEM,"
                             " floatToFixed(h.fontRevision, 16), h.flags, h.macStyle, h.fontDirectionHint, h.created)\n"),
            expected);
  // The Bold box sets macStyle bit 0.
  EXPECT_EQ(font.Table<TFThead>()->macStyle & 1, 1);
  // Only the header changed: the outlines are not rescaled.
  const std::string outlines = "print(list(f['glyf']['A'].coordinates))\n";
  // Going from 2048 to 1000 units per em must leave glyph A's points exactly as they were before
  // the edit.
  EXPECT_EQ(FontTools(after, outlines), FontTools(before, outlines));

  // The whole dialog edit is a single undo step, and undoing it brings back the image built before
  // the dialog opened.
  font.UndoEngine->Undo();
  EXPECT_EQ(font.BuildFileImage(), original);
}

TEST_F(TableDialogsTest, HeaderOkWithoutEditAndCancelKeepTheFile) {
  for (const char* file : OkFonts) {
    SCOPED_TRACE(file);
    TFTfont font;
    if (!Load(font, file)) continue;
    // Values the dialog does not show must survive: high flag bits, a hint of no entry.
    font.Table<TFThead>()->flags |= 0x4800;
    font.Table<TFThead>()->macStyle |= 0x0040;
    font.Table<TFThead>()->fontDirectionHint = 5;
    const std::string plain = Save(font, "plain.ttf");
    {
      TFontHeaderForm form(font);
      // With hint 5, none of the five direction buttons may start checked, or OK would write that
      // button's value.
      for (int i = 0; i < 5; ++i) EXPECT_FALSE(form.DirectionButton(i)->isChecked());
      ClickOk(form);
      EXPECT_EQ(form.result(), QDialog::Accepted);
      // Changed() false goes with no undo step being recorded, which the next line checks.
      EXPECT_FALSE(form.Changed());
    }
    EXPECT_FALSE(font.UndoEngine->CanUndo());
    const std::string ok = Save(font, "ok.ttf");
    // Byte-for-byte comparison against the save made before the dialog opened.
    EXPECT_EQ(cvltest::ReadFileBytes(ok), cvltest::ReadFileBytes(plain));
    EXPECT_EQ(FontTools(ok, "print(f['head'].flags & 0x4800, f['head'].macStyle & 0x40, f['head'].fontDirectionHint)\n"),
              "18432 64 5\n");
    {
      TFontHeaderForm form(font);
      // Edits made before Cancel must be dropped entirely: no undo step and identical bytes.
      Type(form.UnitsPerEmField(), 512);
      form.ItalicBox()->click();
      ClickCancel(form);
      EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    EXPECT_FALSE(font.UndoEngine->CanUndo());
    EXPECT_EQ(cvltest::ReadFileBytes(Save(font, "cancel.ttf")), cvltest::ReadFileBytes(plain));
  }
}

// ---- metrics --------------------------------------------------------------------------------

TEST_F(TableDialogsTest, MetricsVersion4FieldsAndPanoseReachTheFile) {
  TFTfont font;
  LOAD_OR_FAIL(font, "FreeSerif.ttf");
  // The test depends on version 4: it expects a version 5 field to be disabled and fontTools to
  // print version 4.
  ASSERT_EQ(font.Table<TFTos_2>()->version, 4);
  // Saved so that `original` below holds the recalculated values a save leaves, making the image
  // after Undo comparable.
  Save(font, "plain.ttf");  // the derived values as a save leaves them
  const TBytes original = font.BuildFileImage();
  TFontMetricsForm form(font);
  EXPECT_EQ(form.Pages()->currentIndex(), 0);
  EXPECT_EQ(form.Pages()->tabText(0), "General");
  EXPECT_TRUE(form.Field("XHeightField")->isEnabled());
  EXPECT_FALSE(form.Field("LowerOpticalSizeField")->isEnabled()) << "a version 5 field in a version 4 table";
  Type(form.Field("XHeightField"), 455);
  Type(form.Field("CapHeightField"), 662);
  // 0x2E and 0x20 appear as 46 and 32 in the fontTools output.
  Type(form.Field("DefaultCharField"), 0x2E);
  Type(form.Field("BreakCharField"), 0x20);
  Type(form.Field("MaxContextField"), 4);
  // 40000 is above the signed 16-bit range, so this field must accept the full unsigned range.
  Type(form.Field("WinAscentField"), 40000);
  Type(form.Field("TypoLineGapField"), 91);
  Type(form.Field("SuperscriptYOffsetField"), 333);
  // In the expected output, weight entry 6 reads back as usWeightClass 700 and embedding entry 4
  // as fsType 12.
  form.List("WeightList")->setCurrentIndex(6);
  form.List("EmbeddingList")->setCurrentIndex(4);
  const int panose[10] = {2, 2, 6, 3, 5, 4, 5, 2, 3, 4};
  for (int i = 0; i < 10; ++i) form.List(QString("Panose%1List").arg(i))->setCurrentIndex(panose[i]);
  // sFamilyClass keeps the class in the high byte and the subclass in the low byte: 1 * 256 + 15 =
  // 271.
  form.List("FamilyClassList")->setCurrentIndex(1);
  form.List("FamilySubclassList")->setCurrentIndex(9);  // the last entry: subclass 15
  // Read before the click so the expected fsSelection bit 7 is the opposite: 0 if it was set, 0x80
  // if not.
  const bool typo = form.Box("Selection7Box")->isChecked();
  form.Box("Selection7Box")->click();
  form.VendorField()->lineEdit()->selectAll();
  // fontTools pads achVendID to four characters with spaces, so "ms" prints as "ms  " followed by
  // the separating space.
  QTest::keyClicks(form.VendorField()->lineEdit(), "ms");  // typing shows the vendor's name
  EXPECT_EQ(form.VendorNameLabel()->text(), "Microsoft");
  ClickOk(form);
  ASSERT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(font.UndoEngine->UndoName(), "Edit Metrics");

  const std::string file = Save(font, "metrics.ttf");
  std::ostringstream want;
  want << "4 455 662 46 32 4 40000 91 333 700 12 271 " << ((typo ? 0 : 0x80)) << " ms   [2, 2, 6, 3, 5, 4, 5, 2, 3, 4]\n";
  EXPECT_EQ(FontTools(file, "o = f['OS/2']; p = o.panose\n"
                            "print(o.version, o.sxHeight, o.sCapHeight, o.usDefaultChar, o.usBreakChar, o.usMaxContext,"
                            " o.usWinAscent, o.sTypoLineGap, o.ySuperscriptYOffset, o.usWeightClass, o.fsType,"
                            " o.sFamilyClass, o.fsSelection & 0x80, o.achVendID,"
                            " [p.bFamilyType, p.bSerifStyle, p.bWeight, p.bProportion, p.bContrast,"
                            " p.bStrokeVariation, p.bArmStyle, p.bLetterForm, p.bMidline, p.bXHeight])\n"),
            want.str());
  // One undo step restores the image built just after the save above.
  font.UndoEngine->Undo();
  EXPECT_EQ(font.BuildFileImage(), original);
}

TEST_F(TableDialogsTest, MetricsOkWithoutEditKeepsTheFile) {
  for (const char* file : OkFonts) {
    SCOPED_TRACE(file);
    TFTfont font;
    if (!Load(font, file)) continue;
    TFTos_2& os2 = *font.Table<TFTos_2>();
    // Values the lists cannot show and full unsigned values.
    os2.usWeightClass = 450;
    os2.fsType = 0x0104;
    os2.usWinAscent = 40000;
    os2.usWinDescent = 65000;
    os2.panose[3] = 77;
    if (os2.version >= 4) os2.fsSelection |= 0x0380;
    const std::string plain = Save(font, "plain.ttf");
    {
      TFontMetricsForm form(font);
      // 450 shows as entry 3, but OK without touching the list must write back 450, not that
      // entry's own value.
      EXPECT_EQ(form.List("WeightList")->currentIndex(), 3);
      // The label comes from the embedding bits; the extra 0x0100 bit must still survive OK, as
      // the final check confirms with 260.
      EXPECT_EQ(form.List("EmbeddingList")->currentText(), "Restricted License");
      EXPECT_EQ(form.Field("WinAscentField")->value(), 40000);
      ClickOk(form);
      EXPECT_EQ(form.result(), QDialog::Accepted);
      EXPECT_FALSE(form.Changed());
    }
    EXPECT_EQ(cvltest::ReadFileBytes(Save(font, "ok.ttf")), cvltest::ReadFileBytes(plain));
    {
      TFontMetricsForm form(font);
      // Changes to a list, a check box and a field, all dropped by Cancel.
      form.List("WeightList")->setCurrentIndex(0);
      form.AvailableBox()->click();
      Type(form.Field("WinDescentField"), 3);
      ClickCancel(form);
    }
    EXPECT_FALSE(font.UndoEngine->CanUndo());
    EXPECT_EQ(cvltest::ReadFileBytes(Save(font, "cancel.ttf")), cvltest::ReadFileBytes(plain));
    // Checks the reference file itself holds the unusual values, so the byte comparisons above
    // really test that they survive.
    EXPECT_EQ(FontTools(plain, "o = f['OS/2']; print(o.usWeightClass, o.fsType, o.usWinAscent, o.usWinDescent)\n"),
              "450 260 40000 65000\n");
  }
}

TEST_F(TableDialogsTest, RangesFromTheFontsCharactersEqualFontTools) {
  for (const char* file : {"DejaVuSans.ttf", "DroidSansFallbackFull.ttf"}) {
    SCOPED_TRACE(file);
    TFTfont font;
    if (!Load(font, file)) continue;
    TFTos_2& os2 = *font.Table<TFTos_2>();
    // Clears every range so the label starts empty and only the button can fill it.
    os2.ulUnicodeRange1 = os2.ulUnicodeRange2 = os2.ulUnicodeRange3 = os2.ulUnicodeRange4 = 0;
    os2.ulCodePageRange1 = os2.ulCodePageRange2 = 0;
    TFontMetricsForm form(font);
    // BitString writes one character per bit, bit 0 leftmost, 'X' for set and '-' for clear; all
    // clear gives 32 dashes.
    EXPECT_EQ(form.UnicodeLabel(0)->text(), QString(32, '-'));
    form.FromCharactersButton()->click();
    EXPECT_EQ(form.UnicodeLabel(0)->text(), TFontMetricsForm::BitString(form.UnicodeRanges()[0]));
    // Bit 0 of the first Unicode word, the leftmost character, is Basic Latin.
    EXPECT_EQ(form.UnicodeLabel(0)->text().left(1), "X") << "Basic Latin";
    ClickOk(form);
    const std::string saved = Save(font, "ranges.ttf");
    // fontTools recalculates on the saved file: nothing may change.
    EXPECT_EQ(FontTools(saved, "o = f['OS/2']\n"
                               "before = (o.ulUnicodeRange1, o.ulUnicodeRange2, o.ulUnicodeRange3, o.ulUnicodeRange4)\n"
                               "o.recalcUnicodeRanges(f)\n"
                               "after = (o.ulUnicodeRange1, o.ulUnicodeRange2, o.ulUnicodeRange3, o.ulUnicodeRange4)\n"
                               "print(before == after, before != (0, 0, 0, 0))\n"
                               "if hasattr(o, 'recalcCodePageRanges'):\n"
                               "    cp = (o.ulCodePageRange1, o.ulCodePageRange2)\n"
                               "    o.recalcCodePageRanges(f)\n"
                               "    print(cp == (o.ulCodePageRange1, o.ulCodePageRange2))\n"
                               "else:\n"
                               "    print(True)\n"),
              "True True\nTrue\n");
  }
}

TEST_F(TableDialogsTest, RangeSubDialogsEditTheCopies) {
  TFTfont font;
  LOAD_OR_FAIL(font, "DejaVuSans.ttf");
  TFontMetricsForm form(font);
  // The sub-dialogs are built from copies of the range words, and their edits come back only
  // through Words().
  const auto unicode = form.UnicodeRanges();
  {
    TUnicodeRangeForm sub(unicode);
    EXPECT_EQ(sub.windowTitle(), "Unicode Range Settings");
    // 128 items, one per bit of the four 32-bit words; item 0 is word 0 bit 0 and item 127 is word
    // 3 bit 31.
    ASSERT_EQ(sub.List()->count(), 128);
    EXPECT_EQ(sub.List()->item(59)->text(), "CJK Unified Ideographs");
    EXPECT_EQ(sub.List()->item(0)->checkState(), (unicode[0] & 1) ? Qt::Checked : Qt::Unchecked);
    sub.List()->item(0)->setCheckState(Qt::Unchecked);
    sub.List()->item(127)->setCheckState(Qt::Checked);
    const auto words = sub.Words();
    EXPECT_EQ(words[0], unicode[0] & ~1u);
    // Checking item 127 sets 0x80000000 in word 3.
    EXPECT_EQ(words[3], unicode[3] | 0x80000000u);
  }
  // 64 items over two words: item 63 is bit 31 of the second word, which is set here, so it starts
  // checked.
  TCodePageRangeForm codePages({0x1, 0x80000000u});
  EXPECT_EQ(codePages.windowTitle(), "Code Page Range Settings");
  ASSERT_EQ(codePages.List()->count(), 64);
  EXPECT_EQ(codePages.List()->item(63)->text(), "US (437)");
  EXPECT_EQ(codePages.List()->item(63)->checkState(), Qt::Checked);
  // 0x80000001 has bits 0 and 31 set: 'X', 30 dashes, 'X'.
  EXPECT_EQ(TFontMetricsForm::BitString(0x80000001u), "X" + QString(30, '-') + "X");
}

// ---- font information -----------------------------------------------------------------------

// The properties page shows the values a save would derive, worked out on a draft: opening
// the dialog changes nothing in the font.
TEST_F(TableDialogsTest, FontInfoShowsDerivedValuesWithoutChangingTheFont) {
  TFTfont font;
  LOAD_OR_FAIL(font, "Vera.ttf");
  // The image before the stale values are written, compared again once they are put back.
  const TBytes image = font.BuildFileImage();
  const int16_t xMin = font.Table<TFThead>()->xMin;
  const uint16_t maxPoints = font.Table<TFTmaxp>()->maxPoints;
  // Stale stored values, as an edit leaves them until the next save.
  font.Table<TFThead>()->xMin = -30000;
  font.Table<TFTmaxp>()->maxPoints = 1;
  TFontPropertiesForm form(font);
  auto shown = [&](const QString& name) {
    // Finds the row whose first column matches the name exactly and returns the value in its
    // second column.
    return form.PropertiesList()->findItems(name, Qt::MatchExactly, 0).value(0)->text(1);
  };
  EXPECT_EQ(shown("X Minimum for all glyph bounding boxes"), QString::number(xMin));
  EXPECT_EQ(shown("MaxPoints"), QString::number(maxPoints));
  EXPECT_EQ(font.Table<TFThead>()->xMin, -30000) << "the font keeps its stored values";
  EXPECT_EQ(font.Table<TFTmaxp>()->maxPoints, 1);
  // Putting back the two values must rebuild the original image exactly, which shows the dialog
  // changed nothing else in the font.
  font.Table<TFThead>()->xMin = xMin;
  font.Table<TFTmaxp>()->maxPoints = maxPoints;
  EXPECT_EQ(font.BuildFileImage(), image);
  EXPECT_FALSE(font.IsModified());
}

TEST_F(TableDialogsTest, FontInfoRemovesATableThatUndoBringsBack) {
  TFTfont font;
  LOAD_OR_FAIL(font, "Vera.ttf");
  {
    TFontPropertiesForm form(font);
    EXPECT_EQ(form.windowTitle(), "Font Information");
    EXPECT_EQ(form.Pages()->currentIndex(), 0);
    EXPECT_EQ(form.PropertiesList()->topLevelItem(0)->text(0), "NumGlyphs");
    EXPECT_EQ(form.PropertiesList()->topLevelItem(0)->text(1), QString::number(font.GlyphCount()));
    // The properties page has 24 rows, NumGlyphs first.
    EXPECT_EQ(form.PropertiesList()->topLevelItemCount(), 24);
    QTreeWidget* tables = form.TablesList();
    ASSERT_EQ(tables->topLevelItemCount(), int(font.TableTags.size()));
    EXPECT_LT(tables->topLevelItem(0)->text(0), tables->topLevelItem(1)->text(0)) << "sorted by tag";
    QTreeWidgetItem* head = tables->findItems("head", Qt::MatchExactly, 0).value(0);
    QTreeWidgetItem* pclt = tables->findItems("PCLT", Qt::MatchExactly, 0).value(0);
    ASSERT_TRUE(head && pclt);
    // Column 3 holds "True" for a table the program interprets; removal is not offered for those.
    EXPECT_EQ(head->text(3), "True");
    EXPECT_FALSE(form.AskRemoveTable(head)) << "an interpreted table is not offered";
    // Answers are used in order: No keeps the table; Yes below marks it and changes column 3 to
    // "Del".
    prompter.Answers = {TMsgAnswer::No};
    EXPECT_FALSE(form.AskRemoveTable(pclt));
    prompter.Answers = {TMsgAnswer::Yes};
    EXPECT_TRUE(form.AskRemoveTable(tables->findItems("PCLT", Qt::MatchExactly, 0).value(0)));
    EXPECT_EQ(prompter.Messages.back().Text, "Want to remove table PCLT?");
    EXPECT_EQ(tables->findItems("PCLT", Qt::MatchExactly, 0).value(0)->text(3), "Del");
    // A table marked "Del" is removed only on OK, so Cancel keeps PCLT and records no undo step.
    ClickCancel(form);
  }
  EXPECT_TRUE(font.RawTable("PCLT")) << "Cancel removes nothing";
  EXPECT_FALSE(font.UndoEngine->CanUndo());
  {
    TFontPropertiesForm form(font);
    prompter.Answers = {TMsgAnswer::Yes};
    ASSERT_TRUE(form.AskRemoveTable(form.TablesList()->findItems("PCLT", Qt::MatchExactly, 0).value(0)));
    ClickOk(form);
    // Removed() counts the tables removed on OK.
    EXPECT_EQ(form.Removed(), 1);
  }
  EXPECT_FALSE(font.RawTable("PCLT"));
  const std::string without = Save(font, "without.ttf");
  // Only the marked table goes; hdmx stays in the saved file.
  EXPECT_EQ(FontTools(without, "print('PCLT' in f, 'hdmx' in f)\n"), "False True\n");
  // The removal is one undo step named after the table, and undoing it puts PCLT back into a saved
  // file.
  ASSERT_EQ(font.UndoEngine->UndoName(), "Remove table PCLT");
  font.UndoEngine->Undo();
  EXPECT_TRUE(font.RawTable("PCLT"));
  EXPECT_EQ(FontTools(Save(font, "back.ttf"), "print('PCLT' in f)\n"), "True\n");
}

// ---- the small dialogs ----------------------------------------------------------------------

TEST_F(TableDialogsTest, GridOptions) {
  // A negative distance means the grid is hidden: the box starts unchecked, the slider disabled at
  // position 3 (25 units), and GridDistance returns -25 until the box is checked.
  TChangeGridDistanceForm hidden(-25);
  EXPECT_EQ(hidden.windowTitle(), "Grid Options");
  EXPECT_EQ(hidden.DistanceSlider()->value(), 3);
  EXPECT_FALSE(hidden.ShowGridBox()->isChecked());
  EXPECT_FALSE(hidden.DistanceSlider()->isEnabled());
  EXPECT_EQ(hidden.GridDistance(), -25);
  hidden.ShowGridBox()->click();
  EXPECT_TRUE(hidden.DistanceSlider()->isEnabled());
  // Slider position 5 is 100 font units; the main-window test shows position 6 as 200.
  hidden.DistanceSlider()->setValue(5);
  EXPECT_EQ(hidden.DistanceLabel()->text(), "100 font units");
  EXPECT_EQ(hidden.GridDistance(), 100);
  // A positive distance checks the box; the test fixes position 9 as the slider value for 33.
  TChangeGridDistanceForm odd(33);
  EXPECT_EQ(odd.DistanceSlider()->value(), 9);
  EXPECT_TRUE(odd.ShowGridBox()->isChecked());
}

TEST_F(TableDialogsTest, OverviewSettings) {
  // Caption type 4 checks caption button 3, and offset type 1 checks offset button 1.
  TOverviewSettingsForm iso(4, 1);
  EXPECT_EQ(iso.windowTitle(), "Overview settings");
  EXPECT_TRUE(iso.CaptionButton(3)->isChecked());
  EXPECT_EQ(iso.CaptionButton(3)->text(), "ISO mappings");
  EXPECT_TRUE(iso.OffsetButton(1)->isChecked());
  iso.CaptionButton(4)->click();
  iso.OffsetButton(0)->click();
  EXPECT_EQ(iso.CaptionType(), 3);
  EXPECT_EQ(iso.OffsetType(), 0);
  // Offset 7 matches no button: none is checked, and OffsetType returns the stored 7 unchanged.
  TOverviewSettingsForm odd(2, 7);
  EXPECT_FALSE(odd.OffsetButton(0)->isChecked() || odd.OffsetButton(1)->isChecked());
  EXPECT_EQ(odd.OffsetType(), 7) << "a stored value of no entry is kept";
}

TEST_F(TableDialogsTest, TipOfTheDay) {
  const QString tips = QString::fromStdString(dir) + "/cvl.tip";
  {
    QFile f(tips);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Five tips, one per line, in a fresh file.
    f.write("one\ntwo\nthree\nfour\nfive\n");
  }
  TMemorySettingsStore store;
  // The store is empty, so ShowOnStartup is absent and the box starts checked.
  TTipOfTheDayForm form(tips, store);
  EXPECT_EQ(form.windowTitle(), "Tip of the day");
  EXPECT_TRUE(form.ShowNextTimeBox()->isChecked()) << "on while the setting is absent";
  QStringList shown{form.TipText()};
  for (int i = 0; i < 5; ++i) {
    form.findChild<QPushButton*>("NextTipButton")->click();
    shown << form.TipText();
  }
  // The first tip shown is "two", and Next wraps from the last line back to "one".
  EXPECT_EQ(shown, (QStringList{"two", "three", "four", "five", "one", "two"}));
  form.ShowNextTimeBox()->click();
  // Closing with the box unchecked writes 0 for ShowOnStartup in the tip-of-the-day section.
  form.findChild<QPushButton*>("CloseButton")->click();
  int32_t value = -1;
  EXPECT_TRUE(store.ReadInteger(kSectionTipOfTheDay, "ShowOnStartup", value));
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(form.NewVersionPressed());

  // Shares the store that now holds ShowOnStartup 0; a missing tips file shows empty text.
  TTipOfTheDayForm missing(QString::fromStdString(dir) + "/none.tip", store);
  EXPECT_EQ(missing.TipText(), "");
  EXPECT_FALSE(missing.ShowNextTimeBox()->isChecked());
  // The program's own tips file: useful lines, every one a sentence.
  QFile own(TTipOfTheDayForm::DefaultTipsFile());
  ASSERT_TRUE(own.open(QIODevice::ReadOnly)) << own.fileName().toStdString();
  // Empty lines are skipped; each remaining line must end with a full stop, and there must be at
  // least ten.
  const QStringList lines = QString::fromUtf8(own.readAll()).split('\n', Qt::SkipEmptyParts);
  EXPECT_GE(lines.size(), 10);
  for (const QString& line : lines) EXPECT_TRUE(line.endsWith('.')) << line.toStdString();
}

TEST_F(TableDialogsTest, MonospacedDialogStartsFromTheFirstGlyph) {
  // Built from a left side bearing of -12 and an advance width of 1229.
  TMonospacedForm form(-12, 1229);
  EXPECT_EQ(form.windowTitle(), "Monospaced");
  // The left-side-bearing box starts unchecked and its field disabled; checking the box enables
  // the field.
  EXPECT_FALSE(form.LeftSideBearingBox()->isChecked());
  EXPECT_FALSE(form.LeftSideBearingField()->isEnabled());
  EXPECT_TRUE(form.AdvanceWidthBox()->isChecked());
  EXPECT_EQ(form.LeftSideBearingField()->value(), -12);
  EXPECT_EQ(form.AdvanceWidthField()->value(), 1229);
  form.LeftSideBearingBox()->click();
  EXPECT_TRUE(form.LeftSideBearingField()->isEnabled());
}

// ---- the main window's commands -------------------------------------------------------------

using cvltest::OnNextModal;

TEST_F(TableDialogsTest, MainWindowOpensTheDialogsOnTheActiveFont) {
  const std::string vera = cvltest::SystemFont("Vera.ttf");
  if (vera.empty()) GTEST_FAIL() << "needs ttf-bitstream-vera";
  const QString copy = QString::fromStdString(dir) + "/main.ttf";
  // The test edits a copy in its temporary folder, never the installed font; the copy is then made
  // writable by its owner.
  ASSERT_TRUE(QFile::copy(QString::fromStdString(vera), copy));
  QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  // Global settings, restored in TearDown: no startup tip and no backup file when saving.
  CVLSettings().ShowOnStartup = 0;
  CVLSettings().BackupOriginal = false;
  TMemorySettingsStore store;
  TCVLMainForm main(store);
  // With no font open, the four font commands are disabled, while the grid, overview and tip
  // commands stay enabled.
  for (QAction* a : {main.GeneralHeaderItem, main.GeneralMetricsItem, main.FontInfoItem, main.FontMonospacedItem})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_TRUE(main.ViewGridOptionsItem->isEnabled());
  EXPECT_TRUE(main.ViewOverviewItem->isEnabled());
  EXPECT_TRUE(main.HelpTipItem->isEnabled());
  TMDIChild* w = main.OpenFontFile(copy);
  ASSERT_TRUE(w);
  for (QAction* a : {main.GeneralHeaderItem, main.GeneralMetricsItem, main.FontInfoItem, main.FontMonospacedItem})
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

  // Cancel: nothing changes, the font stays unmodified.
  OnNextModal([](QDialog* d) { d->reject(); });
  main.GeneralHeaderItem->trigger();
  EXPECT_FALSE(w->IsFontModified());
  EXPECT_FALSE(w->FontData()->UndoEngine->CanUndo());

  // OK with an edit: one undo step in the Edit menu, the font modified.
  OnNextModal([](QDialog* d) {
    auto* form = qobject_cast<TFontHeaderForm*>(d);
    ASSERT_TRUE(form);
    form->LineGapField()->setValue(99);
    form->findChild<QDialogButtonBox*>("ButtonBox")->button(QDialogButtonBox::Ok)->click();
  });
  main.GeneralHeaderItem->trigger();
  EXPECT_TRUE(w->IsFontModified());
  // The Edit menu's undo text is "&Undo " followed by the undo step's name.
  EXPECT_EQ(main.EditUndoItem->text(), "&Undo Edit Header");

  OnNextModal([](QDialog* d) {
    auto* form = qobject_cast<TMonospacedForm*>(d);
    ASSERT_TRUE(form);
    form->AdvanceWidthField()->setValue(1000);
    form->accept();
  });
  main.FontMonospacedItem->trigger();
  // After the monospaced edit, glyph 10's advance width is the width set in the dialog.
  EXPECT_EQ(w->FontData()->Table<TFThmtx>()->GetMetrics(10).AdvanceWidth, 1000);
  EXPECT_EQ(main.EditUndoItem->text(), "&Undo Edit Monospaced Settings");

  OnNextModal([](QDialog* d) {
    auto* form = qobject_cast<TChangeGridDistanceForm*>(d);
    ASSERT_TRUE(form);
    form->ShowGridBox()->setChecked(true);
    form->DistanceSlider()->setValue(6);
    form->accept();
  });
  main.ViewGridOptionsItem->trigger();
  // Slider position 6 with the grid shown gives a distance of 200, and the toolbar's grid button
  // is checked.
  EXPECT_EQ(main.GridDistance, 200);
  EXPECT_TRUE(main.ShowGridButton->isChecked());

  OnNextModal([](QDialog* d) {
    auto* form = qobject_cast<TOverviewSettingsForm*>(d);
    ASSERT_TRUE(form);
    form->CaptionButton(3)->click();
    form->accept();
  });
  main.ViewOverviewItem->trigger();
  // Caption button 3 gives caption type 4, which is stored in the global settings, in the settings
  // store's overview section and in the View menu's checked caption item.
  EXPECT_EQ(CVLSettings().GlyphCaptionType, 4);
  int32_t stored = -1;
  EXPECT_TRUE(store.ReadInteger(kSectionOverview, "GlyphCaptionType", stored));
  EXPECT_EQ(stored, 4);
  EXPECT_TRUE(main.ViewCaptionItems[4]->isChecked());

  // Each of these commands must open its own dialog class, which the handler then rejects.
  OnNextModal([](QDialog* d) {
    EXPECT_TRUE(qobject_cast<TFontMetricsForm*>(d));
    d->reject();
  });
  main.GeneralMetricsItem->trigger();
  OnNextModal([](QDialog* d) {
    EXPECT_TRUE(qobject_cast<TFontPropertiesForm*>(d));
    d->reject();
  });
  main.FontInfoItem->trigger();
  OnNextModal([](QDialog* d) {
    EXPECT_TRUE(qobject_cast<TTipOfTheDayForm*>(d));
    d->reject();
  });
  main.HelpTipItem->trigger();

  // An OS/2 table that could not be read is kept as bytes and not edited: the command says so.
  TFTfont& font = *w->FontData();
  // The OS/2 table is removed as an interpreted table and added back as raw bytes with a decode
  // error; the metrics command then shows one message instead of a dialog, so no modal handler is
  // registered.
  font.SetTable(std::unique_ptr<TFTos_2>());
  TFTunknown raw;
  raw.Tag = StringToTag("OS/2");
  raw.Data = TBytes(10, 0);
  raw.DecodeError = "too short";
  font.Unknowns.push_back(raw);
  prompter.Messages.clear();
  main.GeneralMetricsItem->trigger();
  ASSERT_EQ(prompter.Messages.size(), 1u);
  // The message quotes the decode error in parentheses.
  EXPECT_NE(prompter.Messages[0].Text.find("OS/2 table of this font could not be read (too short)"), std::string::npos)
      << prompter.Messages[0].Text;

  // The edits above left the document modified; clearing the flag lets all font windows close.
  w->Document()->SetModified(false);
  main.CloseAllFontWindows();
}

// ---- pictures for the eye -------------------------------------------------------------------

// With CVL_SCREENSHOT_DIR set, every dialog is drawn into that folder on DejaVu Sans and on
// a CJK font (run once more with QT_SCALE_FACTOR=2 for the doubled scale).
TEST_F(TableDialogsTest, Screenshots) {
  const QByteArray out = qgetenv("CVL_SCREENSHOT_DIR");
  // Without the variable the test is skipped, not failed.
  if (out.isEmpty()) GTEST_SKIP() << "set CVL_SCREENSHOT_DIR to draw the dialogs";
  QDir().mkpath(QString::fromUtf8(out));
  // The scale becomes part of each file name, such as "-x2", so runs at different scales do not
  // overwrite each other.
  const QString scale = QString::fromUtf8(qgetenv("QT_SCALE_FACTOR").isEmpty() ? "1" : qgetenv("QT_SCALE_FACTOR"));
  // Shows the widget, waits 50 ms for it to lay out and paint, saves the grab as a PNG in the
  // folder, then hides it.
  auto grab = [&](QWidget& w, const QString& name) {
    w.show();
    QTest::qWait(50);
    w.grab().save(QString::fromUtf8(out) + "/" + name + "-x" + scale + ".png");
    w.hide();
  };
  for (const char* file : {"DejaVuSans.ttf", "DroidSansFallbackFull.ttf"}) {
    TFTfont font;
    if (!Load(font, file)) continue;
    // The tag is the file name up to its first dot, such as "DejaVuSans".
    const QString tag = QString(file).section('.', 0, 0);
    {
      TFontHeaderForm f(font);
      grab(f, "header-" + tag);
    }
    {
      TFontMetricsForm f(font);
      // One picture for each page of the metrics dialog.
      for (int page = 0; page < f.Pages()->count(); ++page) {
        f.Pages()->setCurrentIndex(page);
        grab(f, QString("metrics%1-").arg(page) + tag);
      }
      TUnicodeRangeForm u(f.UnicodeRanges());
      grab(u, "unicoderanges-" + tag);
      TCodePageRangeForm c(f.CodePageRanges());
      grab(c, "codepages-" + tag);
    }
    {
      TFontPropertiesForm f(font);
      grab(f, "fontinfo-" + tag);
      f.Pages()->setCurrentIndex(1);
      grab(f, "fontinfo-tables-" + tag);
    }
    // The monospaced dialog starts from glyph 1's metrics.
    const THorMetric first = font.Table<TFThmtx>()->GetMetrics(1);
    TMonospacedForm m(first.LeftSideBearing, first.AdvanceWidth);
    grab(m, "monospaced-" + tag);
  }
  // A hidden grid of 50 units, then the overview dialog with caption type 0 and offset type 1, and
  // the program's own tips file.
  TChangeGridDistanceForm g(-50);
  grab(g, "grid");
  TOverviewSettingsForm o(0, 1);
  grab(o, "overview");
  TMemorySettingsStore store;
  TTipOfTheDayForm t(TTipOfTheDayForm::DefaultTipsFile(), store);
  grab(t, "tip");
}
