// The naming, PostScript names, kerning and grayscale dialogs driven as a user would, with
// fontTools reading the saved files: names in Arabic and Japanese, a kerning pair added and
// changed, gasp ranges, glyph names; refusals with their messages; Cancel putting every
// table back; OK without an edit leaving the file byte for byte as it was; one undo step
// per dialog. Each dialog is also drawn on a Latin and a CJK font, and the pictures are
// written to $CVL_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <optional>
#include <set>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "base/settingsstore.h"
#include "dialogs/advancededitfrm.h"
#include "dialogs/gaspfrm.h"
#include "dialogs/tableglyphpreview.h"
#include "dialogs/kerningfrm.h"
#include "dialogs/kerningline.h"
#include "dialogs/naming.h"
#include "dialogs/postfrm.h"
#include "font/font.h"
#include "font/glyphselector.h"
#include "font/rules/gposkerningrules.h"
#include "font/tables/gasp.h"
#include "font/tables/hmtx.h"
#include "font/tables/kern.h"
#include "font/tables/name.h"
#include "font/tables/post.h"
#include "font/newfonttemplates.h"
#include "font/tablesnapshot.h"
#include "shell/cvlchildwin.h"
#include "shell/cvlmain.h"
#include "shell/fontdocument.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

// Fixture for tests that drive the naming, PostScript, kerning and gasp dialogs. It routes every
// message box to a recording prompter, gives each test its own temporary folder, and provides
// helpers that open or create fonts, save them, run fontTools on the result, and run a dialog
// modally through the document's table editing.
class TableDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Message boxes raised by the dialogs are collected in Prompter rather than shown, so
    // Refused() can search their text afterwards.
    SetDefaultPrompter(&Prompter);
    // The folder is named after the running test, so files saved by one test never collide with
    // another's.
    Dir = cvltest::TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // Prompter is destroyed with the fixture, so the default prompter is cleared before that happens
  // and later code never reaches a dead object.
  void TearDown() override { SetDefaultPrompter(nullptr); }

  std::unique_ptr<TFontDocument> Open(const std::string& file) {
    const std::string path = cvltest::SystemFont(file);
    // An empty path means the font is not installed; callers then fail with the package name or
    // skip the case.
    if (path.empty()) return nullptr;
    auto font = std::make_unique<TFTfont>();
    if (!font->LoadFromFile(path)) return nullptr;
    return std::make_unique<TFontDocument>(std::move(font));
  }
  std::unique_ptr<TFontDocument> Template() {
    // A fresh font from the Unicode template. Several tests rely on its glyph 36 being "A", 37
    // "B", 57 "V" and 68 "a", and on it having no kern table.
    return std::make_unique<TFontDocument>(NewFontFromTemplate(TFontTemplate::Unicode));
  }
  std::string Save(TFontDocument& doc, const std::string& name) {
    const std::string path = Dir + "/" + name;
    TSaveOptions options;
    options.CreateBackup = false;
    doc.Font().Untitled = false;
    // Untitled is cleared before saving, and backups are turned off so the test folder holds only
    // the files the test names.
    const auto error = doc.Font().Save(path, options);
    // A failed save is recorded as a test failure, but the path is still returned so the caller's
    // checks run and report too.
    EXPECT_FALSE(error.has_value()) << (error ? error->Detail : "");
    return path;
  }
  // fontTools' answer to a script that has the saved file as `f`.
  std::string FontTools(const std::string& path, const std::string& body) {
    std::string out;
    // The script receives the loaded font as `f`; anything it prints is returned, and a non-zero
    // exit status fails the test with that output.
    const int rc = cvltest::RunPython("from fontTools.ttLib import TTFont\nf = TTFont('" + path + "')\n" + body, &out);
    EXPECT_EQ(rc, 0) << out;
    return out;
  }
  // Runs the dialog modally through the document as the main window does: `make` builds it
  // on the document's draft; `act` works in it once it is shown, then OK or Cancel is
  // clicked. True when OK changed the font.
  template <class D>
  bool Run(TFontDocument& doc, const TTableSnapshot& before, std::function<std::unique_ptr<D>(TFTfont&)> make,
           std::function<void(D&)> act, bool ok) {
    // The dialog lives only inside the edit callback. EditTables receives the callback's accepted
    // flag and the snapshot taken before, and the undo step is named "Table step".
    return doc.EditTables(before, "Table step", [&](TFTfont& draft) {
      std::unique_ptr<D> dialog = make(draft);
      // A zero-delay timer fires once exec() has started its event loop, so `act` runs while the
      // dialog is really modal. Using the dialog as the context object means the timer is dropped
      // if the dialog is already gone.
      QTimer::singleShot(0, dialog.get(), [d = dialog.get(), act, ok] {
        act(*d);
        // Only a direct child button box is taken, so a button box of a nested widget or
        // sub-dialog is never clicked by mistake.
        auto* box = d->template findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
        box->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        // A refusal on OK keeps the dialog open; the test then ends it.
        if (d->isVisible()) d->reject();
      });
      // A refusal that was closed through reject() also ends here as not accepted.
      return dialog->exec() == QDialog::Accepted;
    });
  }
  // A maker of dialog D on the font given, with further constructor arguments.
  template <class D, class... A>
  static std::function<std::unique_ptr<D>(TFTfont&)> Make(A... args) {
    // The extra arguments are captured by value, so the maker can be called later, on the draft,
    // after the caller's temporaries are gone.
    return [=](TFTfont& font) { return std::make_unique<D>(font, args...); };
  }
  // Key presses carrying each character (QTest's key clicks know ASCII only); a surrogate
  // pair travels as one key's text, as a keyboard sends it.
  static void TypeText(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
      // The `i + 1 < size` test keeps a lone high surrogate at the very end from reading past the
      // string; it is then sent alone.
      const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.mid(i, n));
      QApplication::sendEvent(widget, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text.mid(i, n));
      QApplication::sendEvent(widget, &release);
      // Skips the low surrogate that was already sent with its high half.
      i += n - 1;
    }
  }
  static void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    // Selecting everything first makes the typed text replace the field's contents instead of
    // being inserted into them.
    edit->selectAll();
    TypeText(edit, text);
    // Leaving the field (Return would also press the dialog's default button).
    emit edit->editingFinished();
  }
  bool Refused(const std::string& part) const {
    // A substring match on any recorded message, whatever its kind or buttons; messages are never
    // cleared during a test, so one seen earlier still counts.
    for (const auto& m : Prompter.Messages)
      if (m.Text.find(part) != std::string::npos) return true;
    return false;
  }

  TRecordingPrompter Prompter;
  std::string Dir;
};

// Copies the bytes into a QByteArray, so two file images can be compared with EXPECT_EQ and
// printed when they differ.
QByteArray TableBytes(const TBytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

}  // namespace

// ---- naming -------------------------------------------------------------------------------

TEST_F(TableDialogTest, NamesInArabicAndJapaneseReachTheFile) {
  // A missing font is reported as a failure, not a skip, because this test has no other font to
  // fall back on.
  auto doc = Open("DejaVuSans.ttf");
  if (!doc) GTEST_FAIL() << "fonts-dejavu-core";
  // The snapshot covers only the name table; the later undo check compares against it.
  const TTableSnapshot before = TTableSnapshot::Of<TFTname>(doc->Font());
  const QString arabic = QString::fromUtf8("ديجا فو سانس");
  const QString japanese = QString::fromUtf8("デジャヴ・サンズ");
  const bool changed = Run<TNamingDlg>(*doc, before, Make<TNamingDlg>(), [&](TNamingDlg& d) {
    // Checking for exactly one match first makes the front() call below well defined.
    const int microsoft = int(d.PlatformList()->findItems("Microsoft Unicode", Qt::MatchExactly).size());
    ASSERT_EQ(microsoft, 1);
    d.PlatformList()->setCurrentItem(d.PlatformList()->findItems("Microsoft Unicode", Qt::MatchExactly).front());
    // 0x0401 is 1025 in decimal. The list has no name for it, so it shows "Unknown [1025]"; the
    // new language becomes current with name 1 already checked.
    d.AddLanguage(0x0401);
    EXPECT_EQ(d.LanguageList()->currentItem()->text(), "Unknown [1025]");
    EXPECT_TRUE(d.NameCheck(1)->isChecked());
    TypeInto(d.NameEdit(1), arabic);
    // The second language, 0x0411, takes the Japanese text. Its name 7 is unchecked below, so
    // fontTools is expected to list IDs 0 to 7 for 0x401 but only 0 to 6 for 0x411.
    d.AddLanguage(0x0411);
    TypeInto(d.NameEdit(1), japanese);
    // An unchecked name loses its record.
    d.NameCheck(7)->click();
    EXPECT_FALSE(d.NameEdit(7)->isEnabled());
  }, true);
  ASSERT_TRUE(changed);
  EXPECT_TRUE(doc->IsModified());
  // Every edit made in the dialog has to appear as the single step that Run named.
  EXPECT_EQ(doc->Font().UndoEngine->UndoList(), std::vector<std::string>{"Table step"});

  const std::string path = Save(*doc, "names.ttf");
  const std::string out = FontTools(path,
                                    "import sys\n"
                                    "n = f['name']\n"
                                    "for lang in (0x401, 0x411):\n"
                                    "  ids = sorted(x.nameID for x in n.names if x.platformID == 3 and x.langID == lang)\n"
                                    "  text = n.getName(1, 3, 1, lang).toUnicode()\n"
                                    "  sys.stdout.buffer.write((text + '|' + str(ids) + '\\n').encode('utf-8'))\n");
  // The script writes UTF-8 bytes directly to stdout, so the Arabic and Japanese text arrive
  // unchanged whatever the console encoding.
  EXPECT_EQ(QString::fromStdString(out), arabic + "|[0, 1, 2, 3, 4, 5, 6, 7]\n" + japanese + "|[0, 1, 2, 3, 4, 5, 6]\n");

  // Undo takes the whole dialog back in one step.
  ASSERT_TRUE(doc->Undo());
  EXPECT_TRUE(before.Matches(doc->Font()));
}

TEST_F(TableDialogTest, MacintoshNamesRefuseCharactersTheyCannotHold) {
  auto doc = Open("DejaVuSans.ttf");
  if (!doc) GTEST_FAIL() << "fonts-dejavu-core";
  // The serialized bytes of the name table, used to show that the refused text changed nothing.
  const TBytes before = doc->Font().Table<TFTname>()->Serialize();
  TNamingDlg dialog(doc->Font());
  const auto mac = dialog.PlatformList()->findItems("Macintosh", Qt::MatchExactly);
  // Only Macintosh platform records are examined here, so a build of the font without them skips
  // rather than fails.
  if (mac.isEmpty()) GTEST_SKIP() << "this DejaVu Sans has no Macintosh names";
  dialog.PlatformList()->setCurrentItem(mac.front());
  // On the Macintosh platform no language can be added, and the only language entry reads "0".
  EXPECT_FALSE(dialog.findChild<QPushButton*>("AddLanguageButton")->isEnabled());
  EXPECT_EQ(dialog.LanguageList()->item(0)->text(), "0");
  const QString family = dialog.NameEdit(1)->text();
  TypeInto(dialog.NameEdit(1), QString::fromUtf8("Sans 字体"));
  EXPECT_TRUE(Refused("Macintosh")) << "a refusal names the character set";
  // The message is expected to list the characters that cannot be stored, separated by a space.
  EXPECT_TRUE(Refused("字 体"));
  EXPECT_EQ(dialog.NameEdit(1)->text(), family) << "the field shows the record again";
  EXPECT_EQ(doc->Font().Table<TFTname>()->Serialize(), before);

  TypeInto(dialog.NameEdit(1), QString::fromUtf8("DéjàVu Sans"));
  const TFTname& name = *doc->Font().Table<TFTname>();
  // The accepted text is stored in the record as a byte string in the Macintosh platform's
  // encoding, so the comparison is against those bytes, not the typed UTF-8.
  EXPECT_EQ(name.GetNameRecord(name.FindNameRecord(1, 0, 0, 1)).Text, "D\x8Ej\x88Vu Sans");
}

TEST_F(TableDialogTest, NamingDialogRulesForEnglishAndTheAdvancedNames) {
  auto doc = Template();
  TNamingDlg dialog(doc->Font());
  // The template's Microsoft Unicode platform opens on English, American, which is the language
  // that cannot be deleted.
  dialog.PlatformList()->setCurrentItem(dialog.PlatformList()->findItems("Microsoft Unicode", Qt::MatchExactly).front());
  ASSERT_EQ(dialog.LanguageList()->currentItem()->text(), "English, American");
  auto* del = dialog.findChild<QPushButton*>("DeleteLanguageButton");
  EXPECT_FALSE(del->isEnabled());
  // Names 1, 2 and 4 cannot be unchecked for English, and English family names are capped at 31
  // characters in the edit field.
  for (uint16_t id : {1, 2, 4}) EXPECT_FALSE(dialog.NameCheck(id)->isEnabled()) << id;
  EXPECT_EQ(dialog.NameEdit(1)->maxLength(), 31);

  // A newly added language starts with name 0 empty but checked; now that a second language
  // exists, Delete is enabled.
  dialog.AddLanguage(0x0407);
  EXPECT_EQ(dialog.LanguageList()->currentItem()->text(), "German, German (Standard)");
  EXPECT_TRUE(del->isEnabled());
  EXPECT_EQ(dialog.NameEdit(0)->text(), "");
  EXPECT_TRUE(dialog.NameCheck(0)->isChecked());

  // Copy the German names, paste them on English: the locked boxes stay checked.
  TypeInto(dialog.NameEdit(1), "Schrift");
  // CopyNames takes the current language's basic names; PasteNames writes them over the current
  // row's language. Here that is English (0x0409), whose name 1 becomes "Schrift".
  dialog.CopyNames();
  dialog.LanguageList()->setCurrentRow(dialog.LanguageList()->row(
      dialog.LanguageList()->findItems("English, American", Qt::MatchExactly).front()));
  dialog.PasteNames();
  const TFTname& name = *doc->Font().Table<TFTname>();
  EXPECT_EQ(*name.GetMicrosoftName(0x0409, 1), "Schrift");

  // Advanced names: the ten further IDs, written on OK only.
  {
    // The advanced form edits the name table directly for platform 3, encoding 1, language 0x0409,
    // but only on OK. The check before OK shows that typing alone writes nothing.
    TAdvancedNamingForm advanced(doc->Font().Table<TFTname>(), {3, 1}, 0x0409);
    ASSERT_FALSE(advanced.NameCheck(14)->isChecked());
    EXPECT_EQ(advanced.NameEdit(14)->placeholderText(), "not included.");
    advanced.NameCheck(14)->click();
    TypeInto(advanced.NameEdit(14), "https://example.org/licence");
    EXPECT_FALSE(name.GetMicrosoftName(0x0409, 14).has_value());
    advanced.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(*name.GetMicrosoftName(0x0409, 14), "https://example.org/licence");
  }
  // Deleting German removes its eight basic names and nothing else.
  dialog.LanguageList()->setCurrentRow(dialog.LanguageList()->row(
      dialog.LanguageList()->findItems("German, German (Standard)", Qt::MatchExactly).front()));
  // Name 14 was added to English, so after German is deleted it must still be present.
  dialog.DeleteLanguage();
  EXPECT_TRUE(dialog.LanguageList()->findItems("German, German (Standard)", Qt::MatchExactly).isEmpty());
  EXPECT_TRUE(name.GetMicrosoftName(0x0409, 14).has_value());
}

TEST_F(TableDialogTest, TextEditorHandsBackUntouchedTextExactlyAndLoadsFiles) {
  const QString text = "Line one\r\nLine two";
  // Unchanged text comes back exactly, CRLF included.
  TAdvancedEditForm form(text);
  EXPECT_EQ(form.Text(), text);
  const QString file = QString::fromStdString(Dir + "/notice.txt");
  ASSERT_TRUE(form.SaveFile(file));
  TAdvancedEditForm other("old");
  // After a save and a load, the CRLF line ending reads back as LF, so "Line one\r\nLine two"
  // becomes "Line one\nLine two".
  ASSERT_TRUE(other.LoadFile(file));
  EXPECT_EQ(other.Text(), "Line one\nLine two");
}

// ---- PostScript names ---------------------------------------------------------------------

TEST_F(TableDialogTest, GlyphNamesTypedAndPickedReachTheFile) {
  auto doc = Template();
  const TTableSnapshot before = TTableSnapshot::Of<TFTpost>(doc->Font());
  // The constructor argument 0 opens the form on glyph 0; moving the scroll bar selects another
  // glyph.
  ASSERT_TRUE(Run<TPostForm>(*doc, before, Make<TPostForm>(0), [&](TPostForm& d) {
    d.GlyphScrollBar()->setValue(68);
    EXPECT_EQ(d.NameGroup()->title(), " Glyph: [68] a ");
    d.NameBox()->lineEdit()->selectAll();
    // The group title follows the edit as it is typed, before anything is stored.
    QTest::keyClicks(d.NameBox()->lineEdit(), "a.alt");
    EXPECT_EQ(d.NameGroup()->title(), " Glyph: [68] a.alt ");
    d.GlyphScrollBar()->setValue(69);  // stores the typed name first
    // A name another glyph has is refused with a message and the stored name comes back.
    d.NameBox()->lineEdit()->selectAll();
    QTest::keyClicks(d.NameBox()->lineEdit(), "a.alt");
    // StoreName returns false because glyph 68 already has "a.alt". The box reverts to glyph 69's
    // stored name, "b", which is what fontTools later reports for 69.
    EXPECT_FALSE(d.StoreName());
    EXPECT_TRUE(Refused("Glyph 68 has the name \"a.alt\" already"));
    EXPECT_EQ(d.NameBox()->currentText(), "b");
  }, true));
  const std::string path = Save(*doc, "post.ttf");
  EXPECT_EQ(FontTools(path, "print(f.getGlyphOrder()[68], f.getGlyphOrder()[69])\n"), "a.alt b\n");
}

// ---- kerning ------------------------------------------------------------------------------

TEST_F(TableDialogTest, KerningPairAddedAndChangedShowsInFontTools) {
  auto doc = Template();
  // Starting without a kern table shows that the dialog creates one on the first added pair, with
  // -1 as the working subtable until then.
  ASSERT_FALSE(doc->Font().HasTable<TFTkern>());
  const TTableSnapshot before = TTableSnapshot::Of<TFTkern>(doc->Font());
  ASSERT_TRUE(Run<TKerningForm>(*doc, before, Make<TKerningForm>(), [&](TKerningForm& d) {
    EXPECT_EQ(d.WorkingSubtable(), -1);
    EXPECT_FALSE(d.DeleteButton()->isEnabled());
    // Glyphs 36, 37 and 57 are "A", "B" and "V" in the template, as the fontTools output below
    // confirms.
    EXPECT_EQ(d.AddPair({36, 37, -80}), TKernAddResult::Added);
    EXPECT_EQ(d.AddPair({36, 57, -40}), TKernAddResult::Added);
    ASSERT_EQ(d.Model()->rowCount(), 2);
    d.SelectRow(0);
    EXPECT_EQ(d.ValueField()->value(), -80);
    EXPECT_EQ(d.LeftPreview()->title(), " [36] A ");
    EXPECT_EQ(d.RightPreview()->title(), " [37] B ");
    EXPECT_FALSE(d.LeftPreview()->Preview()->Picture().isNull());
    d.ValueField()->setValue(-120);
    // The value column is right-aligned in a field six characters wide, hence "  -120".
    EXPECT_EQ(d.Model()->data(d.Model()->index(0, 2), Qt::DisplayRole).toString(), "  -120");
    // Adding a pair that already exists leaves its value alone, which is why -120, not 10, reaches
    // the file.
    EXPECT_EQ(d.AddPair({36, 37, 10}), TKernAddResult::AlreadyPresent);
  }, true));
  const std::string path = Save(*doc, "kern.ttf");
  EXPECT_EQ(FontTools(path, "k = f['kern'].kernTables\n"
                            "print(len(k), sorted(k[0].kernTable.items()))\n"),
            "1 [(('A', 'B'), -120), (('A', 'V'), -40)]\n");
}

TEST_F(TableDialogTest, KerningEditsReachEverySubtableOfARealFont) {
  auto doc = Open("FreeSerif.ttf");
  if (!doc) GTEST_FAIL() << "fonts-freefont-ttf";
  const TFTkern& kern = *doc->Font().Table<TFTkern>();
  ASSERT_GT(kern.SubtableCount(), 1);
  // A copy of the file's first pair is taken before the edit, so the expected value and the glyph
  // names can be derived from it.
  const TcvlKerningPair first = kern.Subtable(0).Pair(0);
  TKerningForm dialog(doc->Font());
  // Index 0 of the box lists every subtable, so index i shows subtable i-1 of the table. That is
  // why the row count is compared with Subtable(0).
  dialog.SubtableBox()->setCurrentIndex(1);  // subtable 1 of the file
  ASSERT_EQ(dialog.Model()->rowCount(), kern.Subtable(0).PairCount());
  dialog.SelectRow(0);
  dialog.ValueField()->setValue(first.Value - 7);
  // The dialog was built on the font itself rather than a draft, so the change reaches the table
  // at once.
  EXPECT_EQ(kern.Subtable(0).Pair(0).Value, first.Value - 7);
  const std::string path = Save(*doc, "freeserif.ttf");
  const std::string out = FontTools(path, "t = f['kern'].kernTables[0]\n"
                                          "g = f.getGlyphOrder()\n"
                                          "print(t[(g[" + std::to_string(first.Left) + "], g[" +
                                              std::to_string(first.Right) + "])])\n");
  EXPECT_EQ(out, std::to_string(first.Value - 7) + "\n");
}

TEST_F(TableDialogTest, GposKerningOfNotoSansIsEditedAsOneUndoStep) {
  // Noto Sans kerns only in GPOS: the dialog opens on it. "To" and "AV" are class pairs.
  auto doc = Open("NotoSans-Regular.ttf");
  if (!doc) GTEST_FAIL() << "fonts-noto-core";
  // GPOS is held as raw bytes; comparing them shows that Cancel and Undo leave every byte as it
  // was.
  const TBytes original = doc->Font().RawTable("GPOS")->Data;
  // Glyph lookup through the character map; the dereference assumes each of these characters is
  // mapped in the font.
  auto glyph = [&](char c) { return uint16_t(*GlyphOfCharacter(doc->Font(), uint32_t(c))); };
  const uint16_t A = glyph('A'), V = glyph('V'), T = glyph('T'), o = glyph('o'), R = glyph('R');
  auto edit = [&](TKerningForm& d) {
    EXPECT_EQ(d.Source(), TKerningForm::GposFeature);
    EXPECT_FALSE(d.PairList()->isVisibleTo(&d));
    // With no filter applied, the visible row count equals the full count.
    EXPECT_EQ(d.GposModel()->rowCount(), d.GposModel()->AllRowCount());
    EXPECT_GT(d.GposModel()->rowCount(), 2115);
    // A two-character filter finds the row that kerns that pair; here it is a class pair whose
    // value starts at -70.
    d.FilterField()->setText("To");
    ASSERT_EQ(d.GposModel()->rowCount(), 1);
    EXPECT_EQ(d.GposModel()->data(d.GposModel()->index(0, 0), Qt::DisplayRole).toString(), "class of T");
    EXPECT_EQ(d.GposModel()->data(d.GposModel()->index(0, 3), Qt::DisplayRole).toString(), "class pair");
    EXPECT_EQ(d.ValueField()->value(), -70);
    d.ValueField()->setValue(-120);
    d.FilterField()->setText("AV");
    ASSERT_EQ(d.GposModel()->rowCount(), 1);
    // The members view lists the glyphs of the selected row's left and right classes.
    d.MembersButton()->setChecked(true);
    EXPECT_GT(d.LeftMembers()->count(), 5);  // A and its accented forms
    ASSERT_GT(d.RightMembers()->count(), 0);
    // Class 2 is the right-hand class, as Members(2, ...) below uses it. Once V leaves it, A
    // followed by V has no kerning: KerningOf(A, V) is 0.
    EXPECT_TRUE(d.MoveGlyphOutOfClass(2, V));
    EXPECT_EQ(d.AddPair({A, R, -30}), TKernAddResult::Added);
    // After AddPair the list selects the new row, and its right-glyph column names "R".
    EXPECT_EQ(d.GposModel()->data(d.GposModel()->index(d.GposPairList()->selectionModel()->currentIndex().row(), 1), Qt::DisplayRole).toString(), "R");
  };
  // Cancel leaves GPOS as it was.
  const TTableSnapshot before = TTableSnapshot::OfTags(doc->Font(), {"kern", "GPOS"});
  // The same edits are made and then cancelled: Run returns false, GPOS keeps its original bytes,
  // and the document stays unmodified.
  EXPECT_FALSE(Run<TKerningForm>(*doc, before, Make<TKerningForm>(), edit, false));
  EXPECT_TRUE(doc->Font().RawTable("GPOS")->Data == original);
  EXPECT_FALSE(doc->IsModified());

  // The kerning is copied out inside `act`, because the dialog is destroyed when Run returns.
  std::optional<TGposKerning> chosen;
  ASSERT_TRUE(Run<TKerningForm>(*doc, before, Make<TKerningForm>(), [&](TKerningForm& d) {
    edit(d);
    // Called before OK is clicked, so the copy holds every edit made by `edit`.
    chosen = d.GposKerning();
  }, true));
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(chosen->KerningOf(T, o), -120);
  EXPECT_EQ(chosen->KerningOf(A, V), 0);
  EXPECT_EQ(chosen->KerningOf(A, R), -30);
  // fontTools reads back exactly the edits, hb-shape shows them, ots-sanitize accepts.
  std::set<std::pair<uint16_t, uint16_t>> touched{{A, R}};
  std::optional<TGposKernRow> to = chosen->RowOf(T, o);
  for (uint16_t l : chosen->Subtable(to->Subtable).Members(1, to->Left))
    for (uint16_t r : chosen->Subtable(to->Subtable).Members(2, to->Right)) touched.insert({l, r});
  for (uint16_t g = 0; g < doc->Font().GlyphCount(); ++g) touched.insert({g, V});
  // Glyphs by fontTools' names (the post table's standard names differ in places).
  std::string order, expected;
  ASSERT_EQ(cvltest::RunCommand("/usr/bin/python3 " CVL_SOURCE_DIR "/tests/support/kerning_oracle.py glyph-order " +
                                    cvltest::SystemFont("NotoSans-Regular.ttf"), &order), 0);
  std::vector<std::string> names;
  // Splits the output on newlines. A trailing newline ends the loop with no empty entry: `at`
  // becomes order.size(). Output without one still gets its last name, because `next` is set to
  // the end.
  for (size_t at = 0, next; at < order.size(); at = next + 1) {
    next = order.find('\n', at);
    if (next == std::string::npos) next = order.size();
    names.push_back(order.substr(at, next - at));
  }
  // One name per glyph, so the glyph indices in `touched` can index `names`.
  ASSERT_EQ(names.size(), doc->Font().GlyphCount());
  // Each expected line is "left right value", using the kerning the dialog reports for the pair.
  for (auto [l, r] : touched) expected += names[l] + " " + names[r] + " " + std::to_string(chosen->KerningOf(l, r)) + "\n";
  cvltest::WriteFileBytes(Dir + "/expected.txt", std::vector<uint8_t>(expected.begin(), expected.end()));
  const std::string path = Save(*doc, "noto.ttf");
  std::string out;
  // The oracle compares the saved font against the expected pairs; its output is shown on failure.
  EXPECT_EQ(cvltest::RunCommand("/usr/bin/python3 " CVL_SOURCE_DIR "/tests/support/kerning_oracle.py check " +
                                    cvltest::SystemFont("NotoSans-Regular.ttf") + " " + path + " " + Dir + "/expected.txt",
                                &out),
            0)
      << out;
  // One step undoes it to the original bytes.
  ASSERT_TRUE(doc->Undo());
  EXPECT_TRUE(doc->Font().RawTable("GPOS")->Data == original);
}

TEST_F(TableDialogTest, KerningLineShapesAsHbShapeAndKernsWithAltArrows) {
  auto doc = Open("NotoSans-Regular.ttf");
  if (!doc) GTEST_FAIL() << "fonts-noto-core";
  TKerningForm d(doc->Font());
  // The dialog is shown at a fixed size and the event loop runs once, so the kerning line is laid
  // out before text is set into it.
  d.resize(800, 560);
  d.show();
  QTest::qWait(1);
  d.KerningLineField()->setText("AVATAR To");
  TKerningLine* line = d.KerningLine();
  // Glyphs and advances as hb-shape gives them for the font file.
  std::string advances;
  ASSERT_EQ(cvltest::RunCommand("hb-shape --no-glyph-names --no-clusters " + cvltest::SystemFont("NotoSans-Regular.ttf") +
                                    " 'AVATAR To'", &advances), 0);
  std::string ours = "[";
  // Builds the same "[gid+advance|...]" form that hb-shape prints with those options. It has no
  // offsets, so the comparison assumes that none of these glyphs is moved.
  for (size_t i = 0; i < line->Placed().size(); ++i)
    ours += (i ? "|" : "") + std::to_string(line->Placed()[i].Glyph) + "+" + std::to_string(line->Placed()[i].Advance);
  EXPECT_EQ(ours + "]\n", advances);
  // Alt+Left tightens "AV" by 10 units: a glyph pair over the class pair, seen at once.
  const int before = line->Placed()[0].Advance;
  line->setFocus();
  // Cursor 1 sits between glyphs 0 and 1, so the Alt+arrow keys act on that pair.
  line->SetCursor(1);
  QTest::keyClick(line, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(line->Placed()[0].Advance, before - 10);
  // Alt+Shift+Right loosens by one unit: before - 10 + 1 gives before - 9.
  QTest::keyClick(line, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(line->Placed()[0].Advance, before - 9);
  const uint16_t A = line->Placed()[0].Glyph, V = line->Placed()[1].Glyph;
  std::optional<TGposKernRow> av = d.GposKerning().RowOf(A, V);
  ASSERT_TRUE(av && !av->ClassPair);
  // The new glyph pair holds -49, which is the class value -40 after -10 and +1. The -40 is also
  // why a value of -100 puts the advance at before + 40 - 100.
  EXPECT_EQ(av->Value, -49);
  EXPECT_EQ(d.ValueField()->value(), -49) << "the list selects the pair the line kerned";
  // A value typed in the field moves the line too.
  d.ValueField()->setValue(-100);
  EXPECT_EQ(line->Placed()[0].Advance, before + 40 - 100);
  d.hide();
}

namespace {

// The line's glyphs as hb-shape prints them with --no-glyph-names --no-clusters: each glyph's
// index, its offset when it has one, and its advance.
std::string AsHbShape(const TKerningLine& line) {
  // `pen` is the sum of the advances so far. A glyph whose X is not there gets an "@dx,0" offset:
  // X = 600 at pen 590 gives "@10,0".
  std::string out = "[";
  int32_t pen = 0;
  for (size_t i = 0; i < line.Placed().size(); ++i) {
    const TKerningLine::TPlaced& g = line.Placed()[i];
    out += (i ? "|" : "") + std::to_string(g.Glyph);
    if (g.X != pen) out += "@" + std::to_string(g.X - pen) + ",0";
    out += "+" + std::to_string(g.Advance);
    pen += g.Advance;
  }
  return out + "]\n";
}

std::string HbShape(const std::string& path, const std::string& text) {
  std::string out;
  // The text is put in single quotes for the shell; a non-zero exit fails the test with the
  // command's output.
  EXPECT_EQ(cvltest::RunCommand("hb-shape --no-glyph-names --no-clusters " + path + " '" + text + "'", &out), 0) << out;
  return out;
}

}  // namespace

// The dialog's kerning line shapes and edits the kerning shapers apply, and is shown beside the
// list of that source only: Vera kerns in its kern table only, DejaVu Sans has a kern table
// that its GPOS kern feature hides, Noto Sans kerns in GPOS only, and a font without kerning
// starts a GPOS kern feature, until a pair added to a kern table makes that the source.
TEST_F(TableDialogTest, KerningLineShapesWhereShapersReadTheKerning) {
  // Per font: the list the dialog opens on, and where the kerning line reads kerning from.
  struct TCase {
    const char* File;  // "" for a new font without kerning
    TKerningForm::TSource Opens;
    TFontKerningSource Line;
  };
  const TCase cases[] = {
      {"Vera.ttf", TKerningForm::KernTable, TFontKerningSource::KernTable},
      {"DejaVuSans.ttf", TKerningForm::KernTable, TFontKerningSource::GposFeature},
      {"NotoSans-Regular.ttf", TKerningForm::GposFeature, TFontKerningSource::GposFeature},
      {"", TKerningForm::KernTable, TFontKerningSource::GposFeature},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    // An empty file name stands for a fresh template font without kerning.
    auto doc = *c.File ? Open(c.File) : Template();
    if (!doc) GTEST_FAIL() << c.File << " is not installed";
    TKerningForm d(doc->Font());
    d.show();
    EXPECT_EQ(d.Source(), c.Opens);
    EXPECT_EQ(d.LineSource(), c.Line);
    // Both lists are visited, first the one the dialog opens on, then the other.
    for (TKerningForm::TSource view : {c.Opens, c.Opens == TKerningForm::KernTable ? TKerningForm::GposFeature
                                                                                    : TKerningForm::KernTable}) {
      d.SourceBox()->setCurrentIndex(view);
      // The line is shown only when the visible list is the kerning that shapers apply. For
      // example, the second case opens on the kern table, but its line source is GPOS, so the line
      // is hidden there.
      const bool shown = (view == TKerningForm::KernTable) == (c.Line == TFontKerningSource::KernTable);
      EXPECT_EQ(d.KerningLine()->isVisibleTo(&d), shown) << "view " << view;
      EXPECT_EQ(d.KerningLineNote()->isVisibleTo(&d), !shown) << "view " << view;
      // A hidden line is not shaped at all, so Placed() is empty; a shown line has glyphs because
      // of its default text.
      EXPECT_EQ(d.KerningLine()->Placed().empty(), !shown) << "a hidden line is not shaped";
      if (!shown) {
        EXPECT_TRUE(d.KerningLineNote()->text().contains(c.Line == TFontKerningSource::KernTable ? "\"kern table\""
                                                                                                 : "\"GPOS kern feature\""))
            << d.KerningLineNote()->text().toStdString();
      }
    }
    if (*c.File) {
      // The line is compared with hb-shape only where the line can be shown on the list the dialog
      // opened on, so the second case is left out.
      if (c.Line == TFontKerningSource::KernTable || c.Opens == TKerningForm::GposFeature) {
        d.SourceBox()->setCurrentIndex(c.Opens);
        EXPECT_EQ(AsHbShape(*d.KerningLine()), HbShape(cvltest::SystemFont(c.File), "AVATAR To"));
      }
      continue;
    }
    // The first kern table pair of a font without kerning makes the kern table the source.
    d.SourceBox()->setCurrentIndex(TKerningForm::KernTable);
    d.KerningLineField()->setText("AB");
    // Glyphs 36 and 37 are what "AB" maps to in the template, so the new pair is what the line
    // shows at position 1.
    ASSERT_EQ(d.AddPair({36, 37, -80}), TKernAddResult::Added);
    EXPECT_EQ(d.LineSource(), TFontKerningSource::KernTable);
    EXPECT_TRUE(d.KerningLine()->isVisibleTo(&d));
    ASSERT_EQ(d.KerningLine()->Placed().size(), 2u);
    EXPECT_EQ(d.KerningLine()->PairValue(1), -80);
  }
}

// Vera kerns in its kern table only: the line kerns that table (a pair it holds, and a new
// one), the list and the value field follow (a pair is found by its two characters too),
// Cancel leaves the font as it was, and OK saves a kern table that hb-shape applies as the
// line showed it, with no GPOS table made.
TEST_F(TableDialogTest, KerningLineOfAKernTableFontEditsTheKernTable) {
  auto doc = Open("Vera.ttf");
  if (!doc) GTEST_FAIL() << "ttf-bitstream-vera";
  const TBytes original = doc->Font().Table<TFTkern>()->Serialize();
  auto glyph = [&](char c) { return uint16_t(*GlyphOfCharacter(doc->Font(), uint32_t(c))); };
  const uint16_t A = glyph('A'), V = glyph('V'), R = glyph('R'), space = glyph(' ');
  // The font's own AV value, -131. R followed by space has no pair, which lets the test add one.
  const int av = KernTableKerningOf(*doc->Font().Table<TFTkern>(), A, V);
  ASSERT_EQ(av, -131);
  ASSERT_EQ(KernTableKerningOf(*doc->Font().Table<TFTkern>(), R, space), 0);
  std::string shaped;
  // The same edits run twice, once cancelled and once accepted. Cancel has put the font back, so
  // both runs start from the same state.
  auto edit = [&](TKerningForm& d) {
    ASSERT_EQ(d.LineSource(), TFontKerningSource::KernTable);
    d.KerningLineField()->setText("AVATAR To");
    TKerningLine* line = d.KerningLine();
    // "AVATAR To" is nine characters, each one glyph: A V A T A R space T o.
    ASSERT_EQ(line->Placed().size(), 9u);
    // Alt+Left on "AV": the kern table's pair, 10 units tighter; the list selects it.
    line->setFocus();
    line->SetCursor(1);
    QTest::keyClick(line, Qt::Key_Left, Qt::AltModifier);
    // PairValue(i) is the kerning before glyph i. Position 1 is A followed by V: -131 - 10 = -141,
    // the value fontTools later reads.
    EXPECT_EQ(line->PairValue(1), av - 10);
    const QModelIndex current = d.PairList()->selectionModel()->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(d.Model()->Row(current.row()).Pair, (TcvlKerningPair{A, V, int16_t(av - 10)}));
    EXPECT_EQ(d.ValueField()->value(), av - 10);
    // Alt+Shift+Right on "R ", a pair the table lacks: added with value 1, and selected.
    line->SetCursor(6);
    QTest::keyClick(line, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    // The table held 1940 pairs, so one added pair makes 1941.
    EXPECT_EQ(d.Model()->AllRowCount(), 1941);
    EXPECT_EQ(d.Model()->Row(d.PairList()->selectionModel()->currentIndex().row()).Pair,
              (TcvlKerningPair{R, space, 1}));
    EXPECT_EQ(d.ValueField()->value(), 1);
    // The value field moves the line.
    const int advance = line->Placed()[5].Advance;
    d.ValueField()->setValue(-99);
    EXPECT_EQ(line->PairValue(6), -99);
    EXPECT_LT(line->Placed()[5].Advance, advance - 40);
    // Editing the kern table must not mark the GPOS kerning as edited.
    EXPECT_FALSE(d.GposKerning().Edited());
    // The shaped line is kept from the accepted run and compared with hb-shape on the saved file.
    shaped = AsHbShape(*line);
    // Two characters find their pair; digits stay a glyph index.
    d.FilterField()->setText("AV");
    ASSERT_EQ(d.Model()->rowCount(), 1);
    EXPECT_EQ(d.Model()->Row(0).Pair, (TcvlKerningPair{A, V, int16_t(av - 10)}));
    EXPECT_EQ(d.ValueField()->value(), av - 10);
    // A filter made only of digits is read as a glyph index, and matches pairs with that glyph on
    // either side.
    d.FilterField()->setText(QString::number(V));
    EXPECT_GT(d.Model()->rowCount(), 20);
    for (int row = 0; row < d.Model()->rowCount(); ++row)
      EXPECT_TRUE(d.Model()->Row(row).Pair.Left == V || d.Model()->Row(row).Pair.Right == V);
  };
  const TTableSnapshot before = TTableSnapshot::OfTags(doc->Font(), {"kern", "GPOS"});
  EXPECT_FALSE(Run<TKerningForm>(*doc, before, Make<TKerningForm>(), edit, false));
  EXPECT_EQ(doc->Font().Table<TFTkern>()->Serialize(), original);
  EXPECT_FALSE(doc->IsModified());

  ASSERT_TRUE(Run<TKerningForm>(*doc, before, Make<TKerningForm>(), edit, true));
  EXPECT_TRUE(Prompter.Messages.empty()) << "kerning the kern table warns of nothing";
  EXPECT_EQ(doc->Font().RawTable("GPOS"), nullptr);
  const std::string path = Save(*doc, "vera.ttf");
  EXPECT_EQ(FontTools(path, "t = f['kern'].kernTables\n"
                            "print('GPOS' in f, len(t), t[0].kernTable[('A', 'V')], t[0].kernTable[('R', 'space')],\n"
                            "      len(t[0].kernTable))\n"),
            "False 1 -141 -99 1941\n");
  EXPECT_EQ(HbShape(path, "AVATAR To"), shaped);
  std::string out;
  // Standard error is merged into the output, so any sanitizer complaint appears in the failure
  // message.
  EXPECT_EQ(cvltest::RunCommand("ots-sanitize '" + path + "' 2>&1", &out), 0) << out;
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(doc->Font().Table<TFTkern>()->Serialize(), original);
}

// Adding a GPOS pair to a font that kerns in its kern table warns that shapers will then
// ignore the kern table: declined, nothing is added; accepted, the pair goes to GPOS, no
// further warning comes, and the line follows the GPOS kerning, as hb-shape does on the saved
// font (the kern table's "AV" no longer applies).
TEST_F(TableDialogTest, GposKerningAddedToAKernTableFontWarnsOnce) {
  auto doc = Open("Vera.ttf");
  if (!doc) GTEST_FAIL() << "ttf-bitstream-vera";
  const TBytes kern = doc->Font().Table<TFTkern>()->Serialize();
  auto glyph = [&](char c) { return uint16_t(*GlyphOfCharacter(doc->Font(), uint32_t(c))); };
  const uint16_t A = glyph('A'), V = glyph('V'), T = glyph('T'), o = glyph('o');
  const int advanceA = doc->Font().Table<TFThmtx>()->GetMetrics(A + 1).AdvanceWidth;
  const int advanceV = doc->Font().Table<TFThmtx>()->GetMetrics(V + 1).AdvanceWidth;
  // The first prompt is answered Cancel, which declines the first GPOS pair.
  Prompter.Answers = {TMsgAnswer::Cancel};
  const TTableSnapshot before = TTableSnapshot::OfTags(doc->Font(), {"kern", "GPOS"});
  ASSERT_TRUE(Run<TKerningForm>(*doc, before, Make<TKerningForm>(), [&](TKerningForm& d) {
    d.SourceBox()->setCurrentIndex(TKerningForm::GposFeature);
    EXPECT_FALSE(d.KerningLine()->isVisibleTo(&d));
    EXPECT_EQ(d.AddPair({A, V, -20}), TKernAddResult::Declined);
    ASSERT_EQ(Prompter.Messages.size(), 1u);
    EXPECT_EQ(Prompter.Messages[0].Kind, TMsgKind::Warning);
    EXPECT_EQ(Prompter.Messages[0].Buttons, TMsgButtons::OKCancel);
    // The warning quotes the kern table's pair count and says that shapers ignore it once GPOS
    // kerns.
    EXPECT_TRUE(Refused("kern table (1940 pairs)")) << Prompter.Messages[0].Text;
    EXPECT_TRUE(Refused("ignore every pair of the kern table")) << Prompter.Messages[0].Text;
    EXPECT_FALSE(d.GposKerning().Edited());
    EXPECT_EQ(d.GposModel()->rowCount(), 0);
    // The declined pair leaves the kerning line on the kern table.
    EXPECT_EQ(d.LineSource(), TFontKerningSource::KernTable);
    // Accepted (the first button), the pair goes in; the next one asks no more.
    EXPECT_EQ(d.AddPair({A, V, -20}), TKernAddResult::Added);
    EXPECT_EQ(d.AddPair({T, o, -30}), TKernAddResult::Added);
    // Two messages in all: the declined prompt and the accepted one. The T/o pair raised none.
    EXPECT_EQ(Prompter.Messages.size(), 2u);
    EXPECT_EQ(d.GposModel()->rowCount(), 2);
    EXPECT_EQ(d.LineSource(), TFontKerningSource::GposFeature);
    EXPECT_TRUE(d.KerningLine()->isVisibleTo(&d));
    d.KerningLineField()->setText("AV");
    ASSERT_EQ(d.KerningLine()->Placed().size(), 2u);
    // Only the new GPOS pair applies to "AV"; the kern table's -131 does not.
    EXPECT_EQ(d.KerningLine()->Placed()[0].Advance, advanceA - 20);
    d.SourceBox()->setCurrentIndex(TKerningForm::KernTable);
    EXPECT_FALSE(d.KerningLine()->isVisibleTo(&d));
    EXPECT_TRUE(d.KerningLineNote()->text().contains("ignore the kern table"));
  }, true));
  // The kern table itself is never changed by adding pairs to GPOS.
  EXPECT_EQ(doc->Font().Table<TFTkern>()->Serialize(), kern);
  const std::string path = Save(*doc, "vera-gpos.ttf");
  EXPECT_EQ(FontTools(path, "g = f['GPOS'].table\n"
                            "print([r.FeatureTag for r in g.FeatureList.FeatureRecord], len(f['kern'].kernTables[0].kernTable))\n"),
            "['kern'] 1940\n");
  // hb-shape gives A its advance minus 20 and V its plain advance, confirming that the kern
  // table's AV pair no longer applies.
  EXPECT_EQ(HbShape(path, "AV"), "[" + std::to_string(A) + "+" + std::to_string(advanceA - 20) + "|" +
                                     std::to_string(V) + "+" + std::to_string(advanceV) + "]\n");
  std::string out;
  EXPECT_EQ(cvltest::RunCommand("ots-sanitize '" + path + "' 2>&1", &out), 0) << out;
}

// With a GPOS the dialog cannot read, where shapers read the kerning is not known: the line
// is not offered, the note says why, and the kern table's list is still edited.
TEST_F(TableDialogTest, KerningLineIsNotOfferedBesideAnUnreadableGpos) {
  const std::string vera = cvltest::SystemFont("Vera.ttf");
  if (vera.empty()) GTEST_FAIL() << "ttf-bitstream-vera";
  // A script list said to lie far beyond the table's end.
  const std::string bytes = Dir + "/gpos.bin", damaged = Dir + "/damaged.ttf";
  cvltest::WriteFileBytes(bytes, {0, 1, 0, 0, 0xFF, 0xF0, 0, 0, 0, 0});
  std::string out;
  // The oracle script writes the bytes as the GPOS table of a copy of the font.
  ASSERT_EQ(cvltest::RunCommand("/usr/bin/python3 " CVL_SOURCE_DIR "/tests/support/kerning_oracle.py put-gpos " + vera +
                                    " " + bytes + " " + damaged,
                                &out),
            0)
      << out;
  TFTfont font;
  // Loading succeeds even though GPOS cannot be read.
  ASSERT_TRUE(font.LoadFromFile(damaged));
  TKerningForm d(font);
  d.show();
  EXPECT_EQ(d.Source(), TKerningForm::KernTable);
  EXPECT_FALSE(d.KerningLine()->isVisibleTo(&d));
  ASSERT_TRUE(d.KerningLineNote()->isVisibleTo(&d));
  EXPECT_TRUE(d.KerningLineNote()->text().startsWith("The kerning line needs the GPOS table, which cannot be read"))
      << d.KerningLineNote()->text().toStdString();
  // With the line unavailable, the kern table list still edits the font directly.
  d.SelectRow(0);
  const TcvlKerningPair first = d.Model()->Row(0).Pair;
  d.ValueField()->setValue(first.Value + 3);
  EXPECT_EQ(font.Table<TFTkern>()->Subtable(0).Pair(0).Value, first.Value + 3);
}

// A GPOS pair added to a kern-table font and deleted again leaves the kern table applied:
// the line goes back to it and OK writes no GPOS (an empty kern feature would hide it).
TEST_F(TableDialogTest, AGposPairTakenBackLeavesTheKernTableApplied) {
  auto doc = Open("Vera.ttf");
  if (!doc) GTEST_FAIL() << "ttf-bitstream-vera";
  // The font is saved before the dialog runs, so the file after OK can be compared byte for byte.
  const std::vector<unsigned char> saved = cvltest::ReadFileBytes(Save(*doc, "before.ttf"));
  const TTableSnapshot before = TTableSnapshot::OfTags(doc->Font(), {"kern", "GPOS"});
  // The result of Run is not checked; only the font and the saved file are.
  Run<TKerningForm>(*doc, before, Make<TKerningForm>(), [&](TKerningForm& d) {
    d.SourceBox()->setCurrentIndex(TKerningForm::GposFeature);
    ASSERT_EQ(d.AddPair({36, 57, -20}), TKernAddResult::Added);
    EXPECT_EQ(d.LineSource(), TFontKerningSource::GposFeature);
    // Row 0 of the GPOS list is the only pair, the one just added.
    d.SelectRow(0);
    d.DeleteSelected();
    EXPECT_EQ(d.GposModel()->rowCount(), 0);
    EXPECT_EQ(d.LineSource(), TFontKerningSource::KernTable);
    // Once the line source is back on the kern table, the line is hidden in the GPOS view and
    // shown only in the kern table view.
    EXPECT_FALSE(d.KerningLine()->isVisibleTo(&d));
    d.SourceBox()->setCurrentIndex(TKerningForm::KernTable);
    EXPECT_TRUE(d.KerningLine()->isVisibleTo(&d));
  }, true);
  EXPECT_EQ(doc->Font().RawTable("GPOS"), nullptr);
  EXPECT_EQ(cvltest::ReadFileBytes(Save(*doc, "after.ttf")), saved);
}

TEST_F(TableDialogTest, KerningRefusalsComeWhenThePairIsAdded) {
  auto doc = Template();
  TKerningForm dialog(doc->Font());
  // The first pair creates the kern table and its subtable 0, which the next line reaches.
  ASSERT_EQ(dialog.AddPair({1, 2, 5}), TKernAddResult::Added);
  std::vector<TcvlKerningPair> full;
  // Left is i/200 and right is i%200, so the pairs are distinct and already in ascending order: i
  // = 201 gives (1, 1). Together they replace the pair just added.
  for (int i = 0; i < MaxKerningPairsPerSubtable; ++i) full.push_back({uint16_t(i / 200), uint16_t(i % 200), 1});
  doc->Font().Table<TFTkern>()->Subtable(0).SetSortedPairs(full);
  EXPECT_EQ(dialog.AddPair({100, 100, 5}), TKernAddResult::SubtableFull);
  EXPECT_TRUE(Refused("holds 10920 pairs"));
  // Glyph 1000 is refused as outside the font even though the subtable is full, so the glyph check
  // comes before the size check.
  EXPECT_EQ(dialog.AddPair({1000, 1, 5}), TKernAddResult::GlyphOutsideFont);
  EXPECT_TRUE(Refused("has no glyph 1000"));
  EXPECT_EQ(doc->Font().Table<TFTkern>()->TotalPairCount(), MaxKerningPairsPerSubtable);
}

TEST_F(TableDialogTest, FiftyThousandPairsListAndFilterThroughTheModel) {
  auto doc = Template();
  TFTkern* kern = nullptr;
  {
    // The font takes ownership of the table, while `kern` keeps a plain pointer to it for the
    // checks below.
    auto k = std::make_unique<TFTkern>();
    kern = k.get();
    doc->Font().SetTable(std::move(k));
    doc->Font().CountAddedTable();
  }
  // Five subtables of 10,000 pairs over the 247 glyphs.
  for (int s = 0; s < 5; ++s) {
    std::vector<TcvlKerningPair> pairs;
    for (int i = 0; i < 10000; ++i) {
      const int n = s * 10000 + i;
      // Pair n is (n/247, n%247) with value -(n%100), so the pairs rise across all five subtables.
      // For example, n = 10000 gives (40, 120) with value 0.
      pairs.push_back({uint16_t(n / 247), uint16_t(n % 247), int16_t(-(n % 100))});
    }
    kern->AddSubtable().SetSortedPairs(pairs);
  }
  TKerningForm dialog(doc->Font());
  dialog.resize(700, 500);
  dialog.show();
  QTest::qWait(1);
  // Subtable index 0 lists all 50000 pairs at once.
  EXPECT_EQ(dialog.Model()->rowCount(), 50000);
  EXPECT_EQ(dialog.PairList()->model(), dialog.Model()) << "the list is a view on the model";
  // The filter is applied while the view is scrolled to the end, so the view has to cope with rows
  // shrinking under it.
  dialog.PairList()->scrollToBottom();
  dialog.FilterField()->setText("36");
  // Left glyph 36 (247 pairs) plus right glyph 36 in every other left row.
  const int shown = dialog.Model()->rowCount();
  EXPECT_GT(shown, 247);
  for (int r = 0; r < shown; ++r) {
    const TKerningRow& row = dialog.Model()->Row(r);
    ASSERT_TRUE(row.Pair.Left == 36 || row.Pair.Right == 36);
  }
  // Index 5 shows the fifth subtable, Subtable(4); its 10000 pairs are fewer than the filtered
  // list has. Deleting a row takes it to 9999.
  dialog.SubtableBox()->setCurrentIndex(5);
  EXPECT_LT(dialog.Model()->rowCount(), shown);
  dialog.SelectRow(0);
  dialog.DeleteSelected();
  EXPECT_EQ(kern->Subtable(4).PairCount(), 9999);
  dialog.hide();
}

// ---- gasp ---------------------------------------------------------------------------------

TEST_F(TableDialogTest, GaspRangesReachTheFileSortedAndCoveringEverySize) {
  auto doc = Template();
  const TTableSnapshot before = TTableSnapshot::Of<TFTGasp>(doc->Font());
  ASSERT_TRUE(Run<TGaspForm>(*doc, before, Make<TGaspForm>(), [&](TGaspForm& d) {
    // The template's gasp table has one range, with limit 65535.
    ASSERT_EQ(d.RangeList()->topLevelItemCount(), 1);
    EXPECT_FALSE(d.LimitField()->isEnabled()) << "the last range's limit stays";
    EXPECT_TRUE(d.DeleteButton()->isEnabled()) << "the only range can go";
    EXPECT_EQ(d.InsertRange({8, 1}), TGaspEditResult::Done);
    EXPECT_EQ(d.InsertRange({16, 3}), TGaspEditResult::Done);
    ASSERT_EQ(d.RangeList()->topLevelItemCount(), 3);
    // Limits are right-aligned to five characters, so 8 is shown as "    8".
    EXPECT_EQ(d.RangeList()->topLevelItem(0)->text(0), "    8");
    EXPECT_EQ(d.RangeList()->topLevelItem(0)->text(1), "Gridfitting");
    EXPECT_EQ(d.RangeList()->topLevelItem(2)->text(0), "65535");
    d.SelectRow(2);
    EXPECT_FALSE(d.DeleteButton()->isEnabled());
    d.SelectRow(0);
    // The first range has to stay below the next limit, 16, so 20 is refused and the field goes
    // back to 8.
    EXPECT_EQ(d.ChangeLimit(20), TGaspEditResult::OutOfOrder);
    EXPECT_TRUE(Refused("between 0 and 15"));
    EXPECT_EQ(d.LimitField()->value(), 8);
    EXPECT_EQ(d.ChangeLimit(10), TGaspEditResult::Done);
    // Grayscale adds flag 2 to the first range's flag 1, making 3. The saved table then holds (10,
    // 3), (16, 3) and the template's (65535, 2).
    d.GrayscaleBox()->click();
    EXPECT_EQ(d.RangeList()->topLevelItem(0)->text(1), "Gridfitting and grayscale rendering");
  }, true));
  const std::string path = Save(*doc, "gasp.ttf");
  EXPECT_EQ(FontTools(path, "print(sorted(f['gasp'].gaspRange.items()))\n"), "[(10, 3), (16, 3), (65535, 2)]\n");
}

TEST_F(TableDialogTest, GaspInAFontWithoutOneAndDeletingTheLastRange) {
  auto doc = Template();
  TGaspForm dialog(doc->Font());
  // Deleting every range removes the gasp table itself and disables Delete.
  dialog.DeleteAll();
  EXPECT_FALSE(doc->Font().HasTable<TFTGasp>());
  EXPECT_FALSE(dialog.DeleteButton()->isEnabled());
  // The add form for a first range fixes the limit at 65535 and disables the field.
  TAddGaspForm add(true);
  EXPECT_FALSE(add.LimitField()->isEnabled());
  EXPECT_EQ(add.LimitField()->value(), 65535);
  // A first range has to cover every size, so limit 8 is refused and 65535 is accepted, making a
  // new table with that single range.
  EXPECT_EQ(dialog.InsertRange({8, 1}), TGaspEditResult::FirstMustCover);
  EXPECT_EQ(dialog.InsertRange({65535, 3}), TGaspEditResult::Done);
  EXPECT_EQ(doc->Font().Table<TFTGasp>()->Ranges(), (std::vector<TcvlGaspRange>{{65535, 3}}));
}

// ---- every dialog: Cancel, OK without an edit ---------------------------------------------

namespace {

// One dialog for the shared tests: the tables to snapshot, how to build the dialog on a font, and
// an edit that changes those tables.
struct TDialogCase {
  const char* Name;
  std::function<TTableSnapshot(TFTfont&)> Snapshot;
  std::function<std::unique_ptr<QDialog>(TFTfont&)> Make;
  std::function<void(QDialog&)> Edit;
};

std::vector<TDialogCase> DialogCases() {
  return {
      {"naming", [](TFTfont& f) { return TTableSnapshot::Of<TFTname>(f); },
       [](TFTfont& f) { return std::make_unique<TNamingDlg>(f); },
       [](QDialog& d) {
         auto& n = static_cast<TNamingDlg&>(d);
         n.AddLanguage(0x0407);
         n.NameCheck(7)->click();
       }},
      {"post", [](TFTfont& f) { return TTableSnapshot::Of<TFTpost>(f); },
       [](TFTfont& f) { return std::make_unique<TPostForm>(f, 5); },
       [](QDialog& d) {
         auto& p = static_cast<TPostForm&>(d);
         p.NameBox()->setEditText("glyph.five");
         p.StoreName();
       }},
      {"kerning", [](TFTfont& f) { return TTableSnapshot::Of<TFTkern>(f); },
       [](TFTfont& f) { return std::make_unique<TKerningForm>(f); },
       [](QDialog& d) {
         auto& k = static_cast<TKerningForm&>(d);
         // Adds a pair, then changes the value of the first listed row by one; either change alone
         // makes the kern table differ from the snapshot.
         k.AddPair({3, 4, 55});
         k.SelectRow(0);
         k.ValueField()->setValue(k.ValueField()->value() + 1);
       }},
      {"gasp", [](TFTfont& f) { return TTableSnapshot::Of<TFTGasp>(f); },
       [](TFTfont& f) { return std::make_unique<TGaspForm>(f); },
       [](QDialog& d) {
         auto& g = static_cast<TGaspForm&>(d);
         // Inserts a range with limit 9, then toggles gridfitting on the first row.
         g.InsertRange({9, 1});
         g.SelectRow(0);
         g.GridfitBox()->click();
       }},
  };
}

}  // namespace

TEST_F(TableDialogTest, CancelPutsEveryTableBack) {
  for (const char* file : {"DejaVuSans.ttf", "FreeSerif.ttf"}) {
    for (const TDialogCase& c : DialogCases()) {
      SCOPED_TRACE(std::string(file) + " " + c.Name);
      auto doc = Open(file);
      if (!doc) continue;
      // The whole file image is kept, so Cancel is checked against every table, not just the
      // snapshotted ones.
      const TBytes image = doc->Font().BuildFileImage();
      const TTableSnapshot before = c.Snapshot(doc->Font());
      TFTfont* draft = nullptr;
      // Records the draft the dialog was built on, so `act` can show that the edits went there and
      // not to the document's font.
      const auto make = [&](TFTfont& f) {
        draft = &f;
        return c.Make(f);
      };
      EXPECT_FALSE(Run<QDialog>(*doc, before, make, [&](QDialog& d) {
        c.Edit(d);
        EXPECT_FALSE(before.Matches(*draft)) << "the edit changed the dialog's tables";
        EXPECT_TRUE(before.Matches(doc->Font())) << "the font is untouched while the dialog is open";
      }, false));
      EXPECT_TRUE(before.Matches(doc->Font()));
      // Cancel must leave the file image byte for byte unchanged and add no undo step.
      EXPECT_EQ(TableBytes(doc->Font().BuildFileImage()), TableBytes(image));
      EXPECT_FALSE(doc->IsModified());
      EXPECT_TRUE(doc->Font().UndoEngine->UndoList().empty());
    }
  }
}

TEST_F(TableDialogTest, OkWithoutAnEditLeavesTheFileByteIdentical) {
  // A Latin font and a CJK font; a font that is not installed is skipped.
  for (const char* file : {"DejaVuSans.ttf", "gulim.ttf"}) {
    for (const TDialogCase& c : DialogCases()) {
      SCOPED_TRACE(std::string(file) + " " + c.Name);
      auto doc = Open(file);
      if (!doc) continue;
      const std::vector<unsigned char> saved = cvltest::ReadFileBytes(Save(*doc, "before.ttf"));
      const TTableSnapshot before = c.Snapshot(doc->Font());
      // Pressing OK without editing counts as no change, so Run returns false and no undo step is
      // added.
      EXPECT_FALSE(Run<QDialog>(*doc, before, c.Make, [](QDialog&) {}, true));
      EXPECT_FALSE(doc->IsModified());
      EXPECT_TRUE(doc->Font().UndoEngine->UndoList().empty());
      EXPECT_EQ(cvltest::ReadFileBytes(Save(*doc, "after.ttf")), saved);
    }
  }
}

TEST_F(TableDialogTest, OkFilesTheDialogsChangesAsOneUndoStep) {
  for (const TDialogCase& c : DialogCases()) {
    SCOPED_TRACE(c.Name);
    auto doc = Open("DejaVuSans.ttf");
    if (!doc) GTEST_FAIL() << "fonts-dejavu-core";
    const TTableSnapshot before = c.Snapshot(doc->Font());
    // A fresh document for each dialog, so each case's single undo step and its undo and redo are
    // checked alone.
    EXPECT_TRUE(Run<QDialog>(*doc, before, c.Make, [&](QDialog& d) { c.Edit(d); }, true));
    const TTableSnapshot after = c.Snapshot(doc->Font());
    EXPECT_EQ(doc->Font().UndoEngine->UndoList().size(), 1u);
    ASSERT_TRUE(doc->Undo());
    EXPECT_TRUE(before.Matches(doc->Font()));
    ASSERT_TRUE(doc->Redo());
    EXPECT_TRUE(after.Matches(doc->Font()));
  }
}

// ---- the main window's commands ---------------------------------------------------------

TEST_F(TableDialogTest, GeneralMenuOpensTheDialogsOnTheActiveFont) {
  const std::string vera = cvltest::SystemFont("Vera.ttf");
  if (vera.empty()) GTEST_FAIL() << "ttf-bitstream-vera";
  // The global settings are saved here and restored at the end, so the in-memory settings loaded
  // for the main window do not leak into later tests.
  const TCVLSettings saved = CVLSettings();
  TMemorySettingsStore store;
  TSettingsEnvironment env;
  env.ProgramFolder = "/nonexistent/";
  LoadSettings(store, env);
  {
    const QString copy = QString::fromStdString(Dir + "/vera.ttf");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(vera), copy));
    // The copied font is made readable and writable by the owner, so the main window can open it
    // for editing.
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    TCVLMainForm f(store);
    f.resize(900, 700);
    TMDIChild* w = f.OpenFontFile(copy);
    ASSERT_NE(w, nullptr);
    f.UpdateMenuItems();
    // Emitting aboutToShow makes the menu update the enabled state of its items, as it would when
    // opened.
    f.Menu("GeneralMenu")->aboutToShow();
    for (const char* on : {"GeneralNameItem", "GeneralPostItem", "GeneralKerningItem", "GeneralGrayscaleItem"})
      EXPECT_TRUE(f.Action(on)->isEnabled()) << on;

    // Kerning: a value changed and OK is one undo step "Edit Kerning"; the font is modified.
    const int16_t first = w->FontData()->Table<TFTkern>()->Subtable(0).Pair(0).Value;
    // The timer fires inside the modal loop that trigger() starts, and acts on the dialog that is
    // then the active modal widget.
    QTimer::singleShot(0, &f, [] {
      auto* d = qobject_cast<TKerningForm*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      d->SelectRow(0);
      d->ValueField()->setValue(d->ValueField()->value() + 5);
      d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    f.Action("GeneralKerningItem")->trigger();
    EXPECT_EQ(w->FontData()->Table<TFTkern>()->Subtable(0).Pair(0).Value, first + 5);
    EXPECT_TRUE(w->IsFontModified());
    EXPECT_EQ(f.Action("EditUndoItem")->text(), "&Undo Edit Kerning");

    // Grayscale: Cancel leaves the font as it was.
    const TBytes gasp = w->FontData()->Table<TFTGasp>() ? w->FontData()->Table<TFTGasp>()->Serialize() : TBytes{};
    QTimer::singleShot(0, &f, [] {
      auto* d = qobject_cast<TGaspForm*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      d->InsertRange({65535, 1});
      d->reject();
    });
    f.Action("GeneralGrayscaleItem")->trigger();
    const TBytes after = w->FontData()->Table<TFTGasp>() ? w->FontData()->Table<TFTGasp>()->Serialize() : TBytes{};
    EXPECT_EQ(after, gasp);
    EXPECT_EQ(w->FontData()->Has("gasp"), !gasp.empty());
    // The undo text is still the kerning step, so the cancelled gasp dialog added none.
    EXPECT_EQ(f.Action("EditUndoItem")->text(), "&Undo Edit Kerning");
    // Clearing the modified flag lets close-all end without asking to save.
    w->Document()->SetModified(false);
    f.FileCloseAllItemClick();
    // Widgets scheduled with deleteLater are destroyed now, while the settings they may use are
    // still in place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  CVLSettings() = saved;
}

// ---- pictures -----------------------------------------------------------------------------

TEST_F(TableDialogTest, EveryDialogDrawsOnLatinAndCjkFonts) {
  // When the variable is unset, the pictures are only checked, not saved.
  const QString shots = qEnvironmentVariable("CVL_SCREENSHOT_DIR");
  for (const char* file : {"DejaVuSans.ttf", "gulim.ttf"}) {
    auto doc = Open(file);
    if (!doc) continue;
    TFTfont& font = doc->Font();
    if (!font.HasTable<TFTkern>()) {
      // A kern pair is added to a font without a kern table, so the kerning dialogs have a row to
      // show; -1 means no working subtable yet.
      int working = -1;
      AddKerningPair(font, working, {36, 37, -60});
    }
    std::vector<std::pair<QString, std::unique_ptr<QDialog>>> dialogs;
    dialogs.emplace_back("naming", std::make_unique<TNamingDlg>(font));
    dialogs.emplace_back("advancednaming", std::make_unique<TAdvancedNamingForm>(font.Table<TFTname>(), TNamePair{3, 1}, 0x0409));
    dialogs.emplace_back("addlanguage", std::make_unique<TAddLocalLanguageDataForm>(std::vector<uint16_t>{0x0409}));
    dialogs.emplace_back("textedit", std::make_unique<TAdvancedEditForm>(QString::fromStdString(
                                         font.Table<TFTname>()->GetMicrosoftName(0x0409, 0).value_or(""))));
    dialogs.emplace_back("post", std::make_unique<TPostForm>(font, 36));
    dialogs.emplace_back("kerning", std::make_unique<TKerningForm>(font));
    dialogs.emplace_back("kernadd", std::make_unique<TAddKerningPairForm>(font));
    dialogs.emplace_back("gasp", std::make_unique<TGaspForm>(font));
    dialogs.emplace_back("gaspadd", std::make_unique<TAddGaspForm>(false));
    for (auto& [name, dialog] : dialogs) {
      SCOPED_TRACE((QString(file) + " " + name).toStdString());
      dialog->show();
      QTest::qWait(1);
      // The grab shows the dialog after one pass of the event loop has laid it out and painted it.
      const QImage picture = dialog->grab().toImage();
      EXPECT_FALSE(picture.isNull());
      if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        // The file name is the font's base name, the dialog name and the device pixel ratio, so
        // HiDPI runs do not overwrite normal ones.
        picture.save(QString("%1/%2-%3-x%4.png").arg(shots, QString(file).section('.', 0, 0), name)
                         .arg(dialog->devicePixelRatio()));
      }
      dialog->hide();
    }
    // The previews hold ink: the glyph drawing code drew into them.
    auto& kerning = static_cast<TKerningForm&>(*dialogs[5].second);
    kerning.show();
    kerning.SelectRow(0);
    const QImage left = kerning.LeftPreview()->Preview()->Picture();
    ASSERT_FALSE(left.isNull());
    int dark = 0;
    for (int y = 0; y < left.height(); ++y)
      for (int x = 0; x < left.width(); ++x) dark += qGray(left.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20) << file;
    kerning.hide();
  }
}
