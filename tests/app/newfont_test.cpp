// File > New: the two built-in templates (their tables as the program defines them, saved and
// read back by fontTools and by the program), the new-font dialog's list and choices, and the
// insert-glyphs dialog's rules.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "dialogs/cvlinsert.h"
#include "dialogs/newtruetypefontfrm.h"
#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/gasp.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/maxp.h"
#include "font/tables/name.h"
#include "font/tables/os_2.h"
#include "font/tables/post.h"
#include "font/newfonttemplates.h"
#include "shell/fontdocument.h"
#include "testsupport.h"

using namespace cvl;

namespace {

struct TTemplateCase {
  TFontTemplate Kind;
  int Glyphs;
  const char* Family;
  uint16_t OS2Version;
  int16_t DirectionHint;
  uint16_t WindowsEncoding;
};

const TTemplateCase Templates[] = {
    {TFontTemplate::Unicode, 247, "NewUnicodeFont", 0, 2, 1},
    {TFontTemplate::Symbol, 226, "NewSymbolFont", 1, 1, 0},
};

class NewFontTest : public ::testing::Test {
protected:
  void SetUp() override { SetDefaultPrompter(&Prompter); }
  void TearDown() override { SetDefaultPrompter(nullptr); }
  TRecordingPrompter Prompter;
};

}  // namespace

TEST_F(NewFontTest, TemplatesHoldTheTablesTheProgramPromises) {
  for (const TTemplateCase& t : Templates) {
    SCOPED_TRACE(t.Family);
    std::unique_ptr<TFTfont> font = NewFontFromTemplate(t.Kind);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->Untitled);
    EXPECT_FALSE(font->IsModified());
    EXPECT_TRUE(Prompter.Messages.empty()) << Prompter.Messages.front().Text;
    EXPECT_EQ(font->TableTags, (std::vector<std::string>{"OS/2", "cmap", "gasp", "glyf", "head", "hhea", "hmtx",
                                                          "loca", "maxp", "name", "post"}));
    EXPECT_EQ(font->GlyphCount(), t.Glyphs);
    EXPECT_EQ(font->Table<TFThead>()->unitsPerEm, 2048);
    EXPECT_EQ(font->Table<TFThead>()->flags, 0x000B);
    EXPECT_EQ(font->Table<TFThead>()->lowestRecPPEM, 9);
    EXPECT_EQ(font->Table<TFThead>()->fontDirectionHint, t.DirectionHint);
    EXPECT_EQ(font->Table<TFThead>()->fontRevision, 0x00010000u);
    EXPECT_EQ(font->Table<TFThhea>()->ascender, 1854);
    EXPECT_EQ(font->Table<TFThhea>()->descender, -434);
    EXPECT_EQ(font->Table<TFThhea>()->lineGap, 67);
    const TFTos_2& os2 = *font->Table<TFTos_2>();
    EXPECT_EQ(os2.version, t.OS2Version);
    EXPECT_EQ(os2.xAvgCharWidth, 904);
    EXPECT_EQ(os2.usWeightClass, 400);
    EXPECT_EQ(os2.usWidthClass, 5);
    EXPECT_EQ(os2.fsType, 8);
    EXPECT_EQ(os2.sFamilyClass, t.Kind == TFontTemplate::Symbol ? 0x0C00 : 0);
    EXPECT_EQ(os2.achVendID.substr(0, 2), "QZ");
    EXPECT_EQ(os2.fsSelection, 0x0040);
    EXPECT_EQ(os2.sTypoAscender, 1491);
    EXPECT_EQ(os2.sTypoDescender, -431);
    EXPECT_EQ(os2.sTypoLineGap, 307);
    EXPECT_EQ(os2.usWinAscent, 1854);
    EXPECT_EQ(os2.usWinDescent, 434);
    if (t.Kind == TFontTemplate::Symbol) {
      EXPECT_TRUE(os2.CodePageRangeBit(31));
    }

    // Glyph 0 is the frame of two rectangles, all other glyphs are empty.
    const TFTglyf& glyf = *font->Table<TFTglyf>();
    ASSERT_EQ(glyf.GlyphKind(1), TGlyphKind::Simple);
    const TGlyphSimpleData& frame = glyf.Simple(1);
    EXPECT_EQ(frame.EndPoints, (std::vector<uint16_t>{3, 7}));
    for (const TGlyphPoint& p : frame.Points) EXPECT_EQ(p.OnCurve, 1);
    EXPECT_EQ(glyf.GetBox(1), (TGlyphIntBox{256, 0, 1280, 1280}));
    int nonEmpty = 0;
    for (int n = 2; n <= glyf.Count(); ++n) nonEmpty += glyf.GlyphKind(n) != TGlyphKind::Empty;
    EXPECT_EQ(nonEmpty, 0);
    EXPECT_EQ(glyf.SelectedCount(), 0);

    // Character maps: Macintosh Roman and Microsoft Unicode or Symbol, both format 4.
    const TFTcmap& cmap = *font->Table<TFTcmap>();
    ASSERT_EQ(cmap.SubtableCount(), 2);
    EXPECT_EQ(cmap.Subtable(1).PairKey(), CmapPairKey(1, 0));
    EXPECT_EQ(cmap.Subtable(2).PairKey(), CmapPairKey(3, t.WindowsEncoding));
    EXPECT_EQ(cmap.Subtable(1).Format, 4);
    EXPECT_EQ(cmap.Subtable(2).Format, 4);
    EXPECT_EQ(cmap.CodesOfGlyph(36, 1, true), "41");  // "A"
    if (t.Kind == TFontTemplate::Symbol) {
      EXPECT_EQ(cmap.CodesOfGlyph(36, 3, true), "f041");
      EXPECT_EQ(cmap.FirstLastChar(), (std::pair<uint16_t, uint16_t>{0xF020, 0xF0FF}));
    } else {
      EXPECT_EQ(cmap.CodesOfGlyph(36, 3, true), "41");
      EXPECT_EQ(cmap.CodesOfGlyph(172, 3, true), "a0");    // nonbreakingspace
      EXPECT_EQ(cmap.CodesOfGlyph(226, 3, true), "141");   // Lslash
      EXPECT_EQ(cmap.CodesOfGlyph(246, 3, true), "be");    // threequarters
    }

    // Names: standard Macintosh order with ".null" for glyph 1.
    const TFTpost& post = *font->Table<TFTpost>();
    EXPECT_TRUE(post.IsFormat2());
    TNameFormat2 name;
    ASSERT_TRUE(post.GetGlyphName(2, name));
    EXPECT_EQ(name.Name, ".null");
    ASSERT_TRUE(post.GetGlyphName(37, name));
    EXPECT_EQ(name.Name, "A");
    for (uint16_t platform : {uint16_t(1), uint16_t(3)}) {
      const uint16_t encoding = platform == 1 ? 0 : t.WindowsEncoding;
      const uint16_t language = platform == 1 ? 0 : 0x409;
      for (uint16_t id : {1, 4, 6}) {
        const int pos = font->Table<TFTname>()->FindNameRecord(platform, encoding, language, id);
        ASSERT_GT(pos, 0) << platform << " " << id;
        EXPECT_EQ(font->Table<TFTname>()->GetNameRecord(pos).Text, t.Family);
      }
      const int sub = font->Table<TFTname>()->FindNameRecord(platform, encoding, language, 2);
      ASSERT_GT(sub, 0);
      EXPECT_EQ(font->Table<TFTname>()->GetNameRecord(sub).Text, "Regular");
      for (uint16_t id : {0, 3, 5, 7, 8, 9, 10, 11, 12})
        EXPECT_GT(font->Table<TFTname>()->FindNameRecord(platform, encoding, language, id), 0) << id;
    }
    ASSERT_EQ(font->Table<TFTGasp>()->RangeCount(), 1);
    EXPECT_EQ(font->Table<TFTGasp>()->Range(0), (TcvlGaspRange{65535, 2}));
  }
}

TEST_F(NewFontTest, TemplatesSaveAndReloadAndFontToolsReadsThem) {
  const std::string dir = cvltest::TempDir("newfont_templates");
  CVLSettings().CreateBackup = false;
  for (const TTemplateCase& t : Templates) {
    SCOPED_TRACE(t.Family);
    std::unique_ptr<TFTfont> made = NewFontFromTemplate(t.Kind);
    ASSERT_NE(made, nullptr);
    // The document saves it, as File > Save does: the untitled font asks for its name.
    TFontDocument document(std::move(made));
    TFTfont* font = &document.Font();
    const std::string path = dir + "/" + t.Family + ".ttf";
    Prompter.FileNames = {path};
    ASSERT_TRUE(document.Save("Noname.ttf"));
    ASSERT_FALSE(Prompter.FileFilters.empty());
    ASSERT_EQ(Prompter.FileFilters.back(), "Font files|*.ttf");

    std::string out;
    const std::string script =
        "from fontTools.ttLib import TTFont\n"
        "f=TTFont('" + path + "')\n"
        "print(sorted(f.keys()))\n"
        "print(f['maxp'].numGlyphs, f['head'].unitsPerEm, f['OS/2'].version, f['post'].formatType)\n"
        "print(f.getGlyphOrder()[:4], f.getGlyphOrder()[36])\n"
        "g=f['glyf']['.notdef']; print(g.numberOfContours, g.xMin, g.yMin, g.xMax, g.yMax)\n"
        "print(sorted((c.platformID, c.platEncID, c.format) for c in f['cmap'].tables))\n"
        "print(f['name'].getDebugName(1), f['name'].getDebugName(2), f['name'].getDebugName(6))\n"
        "f.saveXML('" + path + ".ttx')\n";
    ASSERT_EQ(cvltest::RunPython(script, &out), 0) << out;
    const bool symbol = t.Kind == TFontTemplate::Symbol;
    const std::string expected =
        "['GlyphOrder', 'OS/2', 'cmap', 'gasp', 'glyf', 'head', 'hhea', 'hmtx', 'loca', 'maxp', 'name', 'post']\n" +
        std::to_string(t.Glyphs) + " 2048 " + std::to_string(t.OS2Version) + " 2.0\n" +
        "['.notdef', '.null', 'nonmarkingreturn', 'space'] A\n" + "2 256 0 1280 1280\n" +
        (symbol ? "[(1, 0, 4), (3, 0, 4)]\n" : "[(1, 0, 4), (3, 1, 4)]\n") + t.Family + " Regular " + t.Family + "\n";
    EXPECT_EQ(out, expected);

    // The program reads its own file back with the same content.
    TFTfont again;
    ASSERT_TRUE(again.LoadFromFile(path));
    EXPECT_EQ(again.GlyphCount(), t.Glyphs);
    EXPECT_EQ(again.Table<TFTglyf>()->Simple(1).Points, font->Table<TFTglyf>()->Simple(1).Points);
    ASSERT_EQ(again.Table<TFTcmap>()->SubtableCount(), font->Table<TFTcmap>()->SubtableCount());
    for (int i = 1; i <= again.Table<TFTcmap>()->SubtableCount(); ++i)
      EXPECT_EQ(again.Table<TFTcmap>()->Subtable(i).Mappings, font->Table<TFTcmap>()->Subtable(i).Mappings);
    EXPECT_EQ(again.Table<TFTpost>()->Names, font->Table<TFTpost>()->Names);
    EXPECT_EQ(again.BuildFileImage(), font->BuildFileImage()) << "saving twice gives the same file";
  }
}

TEST_F(NewFontTest, DialogListsBuiltInTemplatesAndTemplateFiles) {
  // No templates folder: "Symbol" and "Unicode" only, the first selected.
  {
    TNewTrueTypeFontForm dialog(nullptr, QString::fromStdString(cvltest::TempDir("newfont_none") + "/absent"));
    EXPECT_EQ(dialog.windowTitle(), "New TrueType Font");
    QListWidget* list = dialog.TemplateList();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Symbol");
    EXPECT_EQ(list->item(1)->text(), "Unicode");
    EXPECT_TRUE(list->item(0)->isSelected());
    EXPECT_TRUE(dialog.OKButton()->isEnabled());
    list->clearSelection();
    EXPECT_FALSE(dialog.OKButton()->isEnabled());
    list->item(1)->setSelected(true);
    dialog.OKButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Choice(), TNewTrueTypeFontForm::ChoiceUnicode);
  }

  // Template files: captions with their extension, so "Unicode.ttf" is a file, not the built-in.

  const std::string vera = cvltest::SystemFont("Vera.ttf");
  if (vera.empty()) GTEST_FAIL() << "Vera.ttf missing: install the package ttf-bitstream-vera";
  const std::string folder = cvltest::TempDir("newfont_templates_folder");
  cvltest::WriteFileBytes(folder + "/Unicode.ttf", cvltest::ReadFileBytes(vera));
  cvltest::WriteFileBytes(folder + "/Book.ttf", cvltest::ReadFileBytes(vera));
  cvltest::WriteFileBytes(folder + "/notes.txt", {'x'});
  QImage icon(32, 32, QImage::Format_ARGB32);
  icon.fill(Qt::red);
  const bool iconWritten = icon.save(QString::fromStdString(folder + "/Book.ico"), "ICO");
  TNewTrueTypeFontForm dialog(nullptr, QString::fromStdString(folder));
  QListWidget* list = dialog.TemplateList();
  QStringList captions;
  for (int i = 0; i < list->count(); ++i) captions << list->item(i)->text();
  EXPECT_EQ(captions, (QStringList{"Book.ttf", "Symbol", "Unicode", "Unicode.ttf"}));
  if (iconWritten) {
    const QImage shown = list->item(0)->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(Qt::red)) << "the template's own icon";
  }
  emit list->itemDoubleClicked(list->item(3));
  EXPECT_EQ(dialog.Choice(), TNewTrueTypeFontForm::ChoiceFile);
  EXPECT_EQ(dialog.TemplatePath().toStdString(), folder + "/Unicode.ttf");

  // The font File > New makes from each choice.
  std::unique_ptr<TFTfont> fromFile = MakeNewFont(dialog.Choice(), dialog.TemplatePath());
  ASSERT_NE(fromFile, nullptr);
  EXPECT_TRUE(fromFile->Untitled);
  EXPECT_EQ(fromFile->GlyphCount(), 268);
  EXPECT_EQ(MakeNewFont(TNewTrueTypeFontForm::ChoiceSymbol, {})->GlyphCount(), 226);
  EXPECT_EQ(MakeNewFont(0, {})->GlyphCount(), 247) << "anything else is the Unicode template";
  EXPECT_EQ(MakeNewFont(TNewTrueTypeFontForm::ChoiceFile, QString::fromStdString(folder + "/notes.txt")), nullptr);
}

TEST(InsertDialog, PositionsAndCountFollowTheSelection) {
  struct TCase {
    int Selected;
    bool PerSelection;
    int MaximumThere;
  } cases[] = {{0, false, 256}, {1, true, 256}, {100, true, 2}, {255, true, 1}, {256, false, 256}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Selected);
    TFormInsert dialog(c.Selected);
    EXPECT_EQ(dialog.windowTitle(), "Insert");
    EXPECT_EQ(dialog.Position(), TFormInsert::AfterLast);
    EXPECT_EQ(dialog.Count(), 1);
    EXPECT_EQ(dialog.CountMaximum(), 256);
    EXPECT_EQ(dialog.PositionButton(3)->isEnabled(), c.PerSelection);
    EXPECT_EQ(dialog.PositionButton(4)->isEnabled(), c.PerSelection);
    if (!c.PerSelection) continue;
    dialog.SetCount(200);
    QTest::mouseClick(dialog.PositionButton(4), Qt::LeftButton);
    EXPECT_EQ(dialog.Position(), TFormInsert::AfterEachSelected);
    EXPECT_EQ(dialog.CountMaximum(), c.MaximumThere);
    EXPECT_EQ(dialog.Count(), std::min(200, c.MaximumThere)) << "a larger count is lowered";
    QTest::mouseClick(dialog.PositionButton(1), Qt::LeftButton);
    EXPECT_EQ(dialog.Position(), TFormInsert::AtTop);
    EXPECT_EQ(dialog.CountMaximum(), 256);
  }
  TFormInsert dialog(3);
  QLineEdit* edit = dialog.CountField()->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  edit->selectAll();
  QTest::keyClicks(edit, "7x");  // the field takes digits only
  dialog.CountField()->interpretText();
  EXPECT_EQ(dialog.Count(), 7);
  dialog.SetCount(999);
  EXPECT_EQ(dialog.Count(), 256);
}
