// The editor as a user meets it: opening a font twice or from a missing file, Save As from a
// system folder, saving a typed name without extension, closing with a cancelled question,
// the hand-over while a dialog is open, where new windows go, the context menu, the help
// window, the modified mark, the caption commands of the View menu, the desktop's shortcuts,
// and cells drawn at the screen's pixel ratio.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <unistd.h>
#include <gtest/gtest.h>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "platform/programpaths.h"
#include "shell/cvlhelp.h"
#include "shell/cvlmain.h"
#include "shell/fontdocument.h"
#include "appfixture.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// Fixture for the main-window tests; backups are turned off so saves create only the files the
// tests check, and the Vera path is empty when that font is not installed.
class ShellRepairs : public cvltest::TAppFixture {
protected:
  void SetUp() override {
    TAppFixture::SetUp();
    CVLSettings().BackupOriginal = false;
    CVLSettings().CreateBackup = false;
    vera = cvltest::SystemFont("Vera.ttf");
  }
  void TearDown() override {
    // Closes any help window before the fixture's own teardown, so it does not outlive the test.
    CloseHelp();
    TAppFixture::TearDown();
  }
  QString FontCopy(const QString& name) {
    QString path = dir + "/" + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QFile::copy does not overwrite, so an old copy is removed first; the new copy is then made
    // readable and writable by its owner only.
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(QString::fromStdString(vera), path));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
  }
  // A main window on screen, the size a user would have it.
  std::unique_ptr<TCVLMainForm> ShownForm(QSize size = {1000, 720}) {
    auto f = std::make_unique<TCVLMainForm>(store);
    f->resize(size);
    f->show();
    // Waiting until the window is exposed lets tests that read geometry or click see its real
    // size.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    return f;
  }
  // Clears every modified flag so closing asks no questions, then runs the pending deferred
  // deletes so the windows are destroyed before the form is.
  void Discard(TCVLMainForm& f) {
    for (TMDIChild* w : f.FontWindows())
      if (w->Document()) w->Document()->SetModified(false);
    f.CloseAllFontWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : prompter.Messages) texts.push_back(m.Text);
    return texts;
  }

  std::string vera;
};

// GTEST_FAIL returns from the test body, so a test that needs Vera stops at this line when the
// font is missing.
#define NEED_VERA() \
  if (vera.empty()) GTEST_FAIL() << "needs ttf-bitstream-vera"

// Popup menus are top-level widgets; the object names of the visible ones tell which menu a click
// opened.
QStringList VisibleMenus() {
  QStringList names;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) names << m->objectName();
  return names;
}

void CloseMenus() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) m->close();
}

}  // namespace

TEST_F(ShellRepairs, OpeningAnOpenFontActivatesItsWindowByAnyWay) {
  NEED_VERA();
  TCVLMainForm f(store);
  const QString path = FontCopy("same.ttf");
  TMDIChild* first = f.OpenFontFile(path);
  ASSERT_NE(first, nullptr);
  TMDIChild* other = f.OpenFontFile(FontCopy("other.ttf"));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(f.ActiveFontWindow(), other);
  // The dialog's path, another spelling of it, the recent list and the hand-over all lead to
  // the one window.
  EXPECT_EQ(f.OpenFontFile(path), first);
  EXPECT_EQ(f.ActiveFontWindow(), first);
  // The "/./" spelling must resolve to the same window, so paths are compared after normalising.
  EXPECT_EQ(f.OpenFontFile(dir + "/./same.ttf"), first);
  f.RecentFiles.Add(path.toStdString());
  f.RefreshRecentMenu();
  f.AskOpenFileName = [&] { return path; };
  // The Open command, the recent list and the hand-over each try the same path; the wait lets the
  // hand-over's deferred open run, and still only two windows and no messages may result.
  f.FileOpenFontFileItem->trigger();
  f.ReopenFile(0);
  f.ReadyForHandOver = true;
  EXPECT_EQ(f.ReceiveHandOver(kHandOverTag, path), kHandOverTag);
  QTest::qWait(50);
  EXPECT_EQ(f.FontWindows().size(), 2u);
  EXPECT_TRUE(prompter.Messages.empty());
  Discard(f);
}

TEST_F(ShellRepairs, AMissingOrUnreadableFileIsReportedAsSuch) {
  TCVLMainForm f(store);
  const QString missing = dir + "/Missing Font.ttf";
  EXPECT_EQ(f.OpenFontFile(missing), nullptr);
  EXPECT_EQ(f.OpenFontFile(dir), nullptr);  // a folder
  ASSERT_EQ(prompter.Messages.size(), 2u);
  EXPECT_EQ(prompter.Messages[0].Kind, TMsgKind::Error);
  EXPECT_EQ(prompter.Messages[0].Text, ("File not found: " + missing).toStdString());
  // The reason follows the path after "\n\r": a folder is reported as such, not as a damaged font.
  EXPECT_EQ(prompter.Messages[1].Text, ("Could not read file: " + dir + "\n\rIt is a folder.").toStdString());
  if (getuid() != 0) {
    // Without read permission (root reads anything, so only for other users).
    NEED_VERA();
    const QString locked = FontCopy("Locked.ttf");
    // Write permission only, so opening fails on reading.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    EXPECT_EQ(f.OpenFontFile(locked), nullptr);
    ASSERT_EQ(prompter.Messages.size(), 3u);
    EXPECT_EQ(prompter.Messages[2].Text, ("Could not read file: " + locked + "\n\rPermission denied").toStdString());
  }
  // None of the reports may call the file corrupted, since each failure happened before any font
  // data was read.
  for (const std::string& text : MessageTexts()) EXPECT_EQ(text.find("Corrupted"), std::string::npos) << text;
  EXPECT_TRUE(f.FontWindows().empty());
}

TEST_F(ShellRepairs, SaveAsFromASystemFolderProposesAnAbsolutePathInAFolderThatExists) {
  NEED_VERA();
  ASSERT_TRUE(IsInSystemFontsFolder(QString::fromStdString(vera)));
  // Points the user data folder into the temporary folder, so the user fonts folder lies under dir
  // and does not exist yet.
  qputenv("XDG_DATA_HOME", (dir + "/home/.local/share").toUtf8());
  const QString fonts = UserFontsFolder();
  ASSERT_TRUE(fonts.startsWith(dir));
  ASSERT_FALSE(QDir(fonts).exists());
  TCVLMainForm f(store);
  TMDIChild* w = f.OpenFontFile(QString::fromStdString(vera));
  ASSERT_NE(w, nullptr);
  QString proposed;
  bool folderThere = false;
  // Records the proposed path and checks, while the question is open, that its folder was already
  // created; the empty return cancels the save.
  f.AskSaveAsFileName = [&](const QString& p) {
    proposed = p;
    folderThere = QFileInfo(p).dir().exists();
    return QString();  // cancelled
  };
  f.SaveWindowAs(*w);
  EXPECT_EQ(proposed, QDir(fonts).absoluteFilePath("Vera.ttf"));
  EXPECT_TRUE(QFileInfo(proposed).isAbsolute());
  EXPECT_TRUE(folderThere);

  // The dialog opens in that folder with the name selected, wherever it was last.
  QDir::setCurrent(QDir::tempPath());
  std::unique_ptr<QFileDialog> dialog = f.MakeSaveAsDialog(proposed);
  EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(fonts).absolutePath());
  ASSERT_FALSE(dialog->selectedFiles().isEmpty());
  EXPECT_EQ(dialog->selectedFiles().first(), proposed);
  EXPECT_EQ(dialog->defaultSuffix(), "ttf");

  // A failed save names the file exactly as chosen: "FreeMono.ttf" is not "freemono.ttf".
  const QString target = dir + "/No Folder/FreeMono.ttf";
  f.AskSaveAsFileName = [&](const QString&) { return target; };
  EXPECT_FALSE(f.SaveWindowAs(*w));
  ASSERT_FALSE(prompter.Messages.empty());
  EXPECT_EQ(prompter.Messages.back().Text.rfind("Could not save file: " + target.toStdString(), 0), 0u)
      << prompter.Messages.back().Text;
  qunsetenv("XDG_DATA_HOME");
  Discard(f);
}

TEST_F(ShellRepairs, SaveAndSaveAsBothAddTheExtensionToATypedName) {
  TCVLMainForm f(store);
  TMDIChild* w = f.NewFont(1, QString());
  ASSERT_NE(w, nullptr);
  // The untitled window asks through the prompter for the name, which is typed without extension
  // and must be saved as "mynew.ttf".
  prompter.FileNames = {(dir + "/mynew").toStdString()};
  EXPECT_TRUE(f.SaveWindow(*w));
  EXPECT_TRUE(QFile::exists(dir + "/mynew.ttf"));
  EXPECT_FALSE(QFile::exists(dir + "/mynew"));
  f.AskSaveAsFileName = [&](const QString&) { return dir + "/Other"; };
  EXPECT_TRUE(f.SaveWindowAs(*w));
  EXPECT_TRUE(QFile::exists(dir + "/Other.ttf"));
  EXPECT_EQ(w->FileName(), dir + "/Other.ttf");
  Discard(f);
}

TEST_F(ShellRepairs, CancelOnOneSaveQuestionStopsTheExitAndKeepsEveryWindow) {
  NEED_VERA();
  auto f = ShownForm();
  TMDIChild* a = f->OpenFontFile(FontCopy("a.ttf"));
  TMDIChild* b = f->OpenFontFile(FontCopy("b.ttf"));
  TMDIChild* c = f->OpenFontFile(FontCopy("c.ttf"));
  ASSERT_TRUE(a && b && c);
  for (TMDIChild* w : {a, b, c}) w->Document()->SetModified(true);
  // Each font is asked in turn: No for the first, Cancel for the second.
  prompter.Answers = {TMsgAnswer::No, TMsgAnswer::Cancel};
  f->FileExitItem->trigger();
  QTest::qWait(20);
  EXPECT_TRUE(f->isVisible());
  ASSERT_EQ(prompter.Messages.size(), 2u);  // nobody asked about the third font
  const auto open = f->FontWindows();
  EXPECT_EQ(open.size(), 2u);
  for (TMDIChild* w : open) EXPECT_TRUE(w->IsFontModified()) << w->FileName().toStdString();
  Discard(*f);
}

TEST_F(ShellRepairs, HandOverAnswersAtOnceAndOpensWhenTheDialogCloses) {
  NEED_VERA();
  auto f = ShownForm();
  f->ReadyForHandOver = true;
  const QString path = FontCopy("handed.ttf");
  uint32_t answer = 0;
  // Preset to 99 so a timer that never ran cannot pass as 0 windows.
  size_t windowsWhileOpen = 99;
  QDialog modal(f.get());
  // Runs inside the modal dialog's loop: the hand-over must be answered at once, but no window may
  // open during the 200 ms wait while the dialog is still open.
  QTimer::singleShot(50, &modal, [&] {
    answer = f->ReceiveHandOver(kHandOverTag, path);
    QTest::qWait(200);
    windowsWhileOpen = f->FontWindows().size();
    modal.accept();
  });
  modal.exec();
  EXPECT_EQ(answer, kHandOverTag);
  EXPECT_EQ(windowsWhileOpen, 0u);
  // After the dialog closes, the deferred open must produce one window within 3 seconds.
  QTRY_COMPARE_WITH_TIMEOUT(f->FontWindows().size(), size_t(1), 3000);
  EXPECT_EQ(f->FontWindows().front()->FileName(), path);
  Discard(*f);
}

TEST_F(ShellRepairs, NewWindowsShowWholeCellsInsideTheArea) {
  NEED_VERA();
  auto f = ShownForm();
  for (int i = 0; i < 6; ++i) ASSERT_NE(f->OpenFontFile(FontCopy(QString("w%1.ttf").arg(i))), nullptr);
  QApplication::processEvents();
  const QRect area = f->MDIArea()->viewport()->rect();
  for (QMdiSubWindow* sub : f->SubWindows()) {
    // Each of the six windows must lie wholly inside the area's viewport, and its grid must be a
    // whole number of cells wide and high.
    EXPECT_TRUE(area.contains(sub->geometry())) << sub->geometry().x() << "," << sub->geometry().y();
    auto* w = qobject_cast<TMDIChild*>(sub->widget());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ImagePresentation()->width() % CVLSettings().SingleWidth, 0);
    EXPECT_EQ(w->ImagePresentation()->height() % w->CellHeight(), 0);
  }
  // Windows that fit need no scroll bars on the area.
  EXPECT_FALSE(f->MDIArea()->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(f->MDIArea()->verticalScrollBar()->isVisible());
  Discard(*f);
}

TEST_F(ShellRepairs, FirstRunFrameFitsItsToolbarsOnASmallScreen) {
  const QRect screen(0, 0, 1366, 768 - 40);  // a laptop screen less a panel
  // A 1366 by 728 screen; the first-run frame must fit on it.
  const QRect frame = TCVLMainForm::FirstRunGeometry(screen);
  EXPECT_TRUE(screen.contains(frame));
  auto f = ShownForm(frame.size());
  QApplication::processEvents();
  for (QToolBar* bar : {f->MenuToolBar, f->DrawingToolBar}) {
    // Qt's toolbar shows this extension button only when some tools do not fit, so a hidden button
    // means the whole bar is visible.
    auto* more = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
    ASSERT_NE(more, nullptr);
    EXPECT_FALSE(more->isVisible()) << bar->objectName().toStdString() << " overflows";
  }
}

TEST_F(ShellRepairs, RightClickOnACellOpensOnlyTheGlyphMenu) {
  NEED_VERA();
  auto f = ShownForm();
  TMDIChild* w = f->OpenFontFile(FontCopy("menu.ttf"));
  ASSERT_NE(w, nullptr);
  QApplication::processEvents();
  QStringList seen;
  // The context menu runs its own event loop and blocks the click, so this timer looks at the
  // visible menus while it is open and then closes them.
  QTimer::singleShot(300, [&] {
    seen = VisibleMenus();
    CloseMenus();
  });
  // Through the window system, as a real click comes, so Qt makes its context menu event.
  const QPoint at = w->ImagePresentation()->mapTo(f.get(), w->CellRect(2).center());
  QTest::mouseClick(f->windowHandle(), Qt::RightButton, {}, at);
  QTest::qWait(500);
  EXPECT_EQ(seen, QStringList{"PopupMenuGlyph"});
  // The right-click also selects the clicked cell.
  EXPECT_TRUE(w->IsSelected(2));

  // The keyboard opens the same menu: Shift+F10 and the Menu key.
  for (auto [key, mods] : {std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)},
                           std::pair{Qt::Key_Menu, Qt::KeyboardModifiers(Qt::NoModifier)}}) {
    w->setFocus();
    QTest::keyClick(w, key, mods);
    QTest::qWait(50);
    EXPECT_EQ(VisibleMenus(), QStringList{"PopupMenuGlyph"}) << int(key);
    CloseMenus();
  }
  Discard(*f);
}

TEST_F(ShellRepairs, HelpIsAWindowOfTheMainWindowAndExitClosesIt) {
  ASSERT_FALSE(HelpFileName().isEmpty());
  auto f = ShownForm();
  f->showMaximized();
  f->HelpContentsItem->trigger();
  QWidget* help = HelpWindowIfOpen();
  ASSERT_NE(help, nullptr);
  // Owned by the main window, the help stays in front of it, and it never keeps the program
  // alive on its own.
  EXPECT_EQ(help->parentWidget(), f.get());
  EXPECT_TRUE(help->isWindow());
  // Parented to the main window and excluded from quit-on-close, the help cannot keep the program
  // running once the main window closes.
  EXPECT_FALSE(help->testAttribute(Qt::WA_QuitOnClose));
  f->FileExitItem->trigger();
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(HelpWindowIfOpen(), nullptr);
}

TEST_F(ShellRepairs, TheTitleMarksAModifiedFontAndTheHintFollowsAnEdit) {
  NEED_VERA();
  auto f = ShownForm();
  TMDIChild* w = f->OpenFontFile(FontCopy("mark.ttf"));
  ASSERT_NE(w, nullptr);
  QApplication::processEvents();
  // "[*]" is the placeholder Qt shows only while the window is marked modified.
  EXPECT_TRUE(w->windowTitle().endsWith("[*]"));
  EXPECT_FALSE(w->isWindowModified());
  EXPECT_FALSE(f->FileSaveAllItem->isEnabled());

  // Rest the mouse on a simple glyph, then clear it from the keyboard.
  int simple = -1;
  // The first simple glyph among the first 20 whose cell ends above 300 pixels, so it is inside
  // the visible area.
  for (int i = 0; i < 20 && simple < 0; ++i)
    if (w->FontData()->Table<TFTglyf>()->GlyphKind(i + 1) == TGlyphKind::Simple && w->CellRect(i).bottom() < 300) simple = i;
  ASSERT_GE(simple, 0);
  QWidget* grid = w->ImagePresentation();
  // The one-pixel move first makes the move to the centre a real change of position, so the hint
  // updates.
  QTest::mouseMove(grid, w->CellRect(simple).center() + QPoint(1, 0));
  QTest::mouseMove(grid, w->CellRect(simple).center());
  ASSERT_TRUE(w->HintText().startsWith("Simple glyph")) << w->HintText().toStdString();
  w->SetAllSelected(false);
  // Only that glyph is selected, so the clear command empties just it and the hint must follow.
  w->ToggleGlyph(simple);
  f->GlyphClearItem->trigger();
  EXPECT_TRUE(w->HintText().startsWith("Empty glyph:")) << w->HintText().toStdString();

  EXPECT_TRUE(w->isWindowModified());
  EXPECT_TRUE(w->parentWidget()->isWindowModified());  // the frame shows the mark
  EXPECT_TRUE(f->FileSaveAllItem->isEnabled());
  // Saving clears the mark on the window and the font and disables Save All again.
  f->FileSaveItem->trigger();
  EXPECT_FALSE(w->isWindowModified());
  EXPECT_FALSE(w->FontData()->IsModified());
  EXPECT_FALSE(f->FileSaveAllItem->isEnabled());
  Discard(*f);
}

TEST_F(ShellRepairs, ViewOffersTheCaptionTypesAndStoresTheChoice) {
  NEED_VERA();
  TCVLMainForm f(store);
  TMDIChild* w = f.OpenFontFile(FontCopy("captions.ttf"));
  ASSERT_NE(w, nullptr);
  // Six caption types, plus the hexadecimal toggle, which is why seven entries are expected below.
  ASSERT_EQ(f.ViewCaptionItems.size(), 6u);
  // In the overview dialog's order, which lists ISO before Microsoft.
  QStringList names;
  for (QAction* a : f.Menu("ViewCaptionsMenu")->actions())
    if (!a->isSeparator()) names << a->text();
  EXPECT_EQ(names, QStringList({"Postscript name", "Apple mappings", "Mac mappings", "ISO mappings",
                                "Microsoft Mappings", "None", "&Hexadecimal Codes"}));
  EXPECT_TRUE(f.ViewCaptionItems[0]->isChecked());
  // The choice goes to memory and the store at once, and the menu keeps exactly one type checked.
  f.ViewCaptionItems[3]->trigger();
  EXPECT_EQ(CVLSettings().GlyphCaptionType, 3);
  int32_t stored = -1;
  ASSERT_TRUE(store.ReadInteger(kSectionOverview, "GlyphCaptionType", stored));
  EXPECT_EQ(stored, 3);
  EXPECT_TRUE(f.ViewCaptionItems[3]->isChecked());
  EXPECT_FALSE(f.ViewCaptionItems[0]->isChecked());
  // Vera maps "A" (glyph index 36) to 0x41 in its Microsoft subtable.
  EXPECT_EQ(GlyphCaption(*w->FontData(), 36, CVLSettings().GlyphCaptionType, CVLSettings().GlyphOffsetType), "41");
  f.ViewHexadecimalItem->trigger();
  EXPECT_EQ(CVLSettings().GlyphOffsetType, 0);
  // The offset type is stored under "GlytphOffsetType" as spelled here; switching hexadecimal off
  // stores 0.
  ASSERT_TRUE(store.ReadInteger(kSectionOverview, "GlytphOffsetType", stored));
  EXPECT_EQ(stored, 0);
  // The dialog's command stays in the menu.
  EXPECT_NE(f.ViewOverviewItem, nullptr);
  Discard(f);
}

TEST_F(ShellRepairs, CommandsUseTheDesktopsStandardKeys) {
  TCVLMainForm f(store);
  auto has = [](QAction* a, const QKeySequence& k) { return a->shortcuts().contains(k); };
  const struct {
    QAction* action;
    QKeySequence::StandardKey key;
  } standard[] = {{f.FileNewItem, QKeySequence::New},       {f.FileOpenFontFileItem, QKeySequence::Open},
                  {f.FileSaveItem, QKeySequence::Save},     {f.FileCloseItem, QKeySequence::Close},
                  {f.FileExitItem, QKeySequence::Quit},     {f.EditUndoItem, QKeySequence::Undo},
                  {f.EditRedoItem, QKeySequence::Redo},     {f.EditCutItem, QKeySequence::Cut},
                  {f.EditCopyItem, QKeySequence::Copy},     {f.EditPasteItem, QKeySequence::Paste},
                  {f.EditSelectAllItem, QKeySequence::SelectAll}, {f.GlyphDeleteItem, QKeySequence::Delete}};
  // keyBindings gives the platform's keys for each standard command, and every one must be among
  // the action's shortcuts.
  for (const auto& s : standard)
    for (const QKeySequence& k : QKeySequence::keyBindings(s.key))
      EXPECT_TRUE(has(s.action, k)) << s.action->objectName().toStdString() << " " << k.toString().toStdString();
  EXPECT_TRUE(has(f.FileOpenFontFileItem, QKeySequence("Ctrl+O")));
  // Opening an installed font takes Shift with the Open key; Ctrl+O stays with font files.
  EXPECT_EQ(f.FileOpenInstalledItem->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+Shift+O")});
  EXPECT_TRUE(has(f.FileExitItem, QKeySequence("Ctrl+Q")));
  EXPECT_TRUE(has(f.FileCloseItem, QKeySequence("Ctrl+W")));
  EXPECT_TRUE(has(f.EditRedoItem, QKeySequence("Ctrl+Y")));
  EXPECT_TRUE(has(f.EditRedoItem, QKeySequence("Ctrl+Shift+Z")));
  EXPECT_TRUE(has(f.GlyphClearItem, QKeySequence(Qt::Key_Backspace)));
  // No key is claimed twice.
  QList<QKeySequence> keys;
  // Collects the shortcuts of every action owned by the form; a key seen twice would be ambiguous.
  for (QAction* a : f.findChildren<QAction*>())
    for (const QKeySequence& k : a->shortcuts()) {
      EXPECT_FALSE(keys.contains(k)) << k.toString().toStdString();
      keys << k;
    }
}

TEST_F(ShellRepairs, CtrlWClosesTheFontWindowAndCtrlShiftZRedoes) {
  NEED_VERA();
  auto f = ShownForm();
  TMDIChild* w = f->OpenFontFile(FontCopy("keys.ttf"));
  ASSERT_NE(w, nullptr);
  QApplication::processEvents();
  const int count = w->FontData()->GlyphCount();
  w->SetAllSelected(false);
  w->ToggleGlyph(5);
  w->setFocus();
  // Delete removes the one selected glyph, Ctrl+Z brings it back and Ctrl+Shift+Z removes it
  // again, so the count goes down by 1, back, and down again.
  QTest::keyClick(w, Qt::Key_Delete);
  EXPECT_EQ(w->FontData()->GlyphCount(), count - 1);
  QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w->FontData()->GlyphCount(), count);
  QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w->FontData()->GlyphCount(), count - 1);
  // Cleared so Ctrl+W closes the window without a save question.
  w->Document()->SetModified(false);
  QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_TRUE(f->FontWindows().empty());
}

TEST_F(ShellRepairs, CaptionColoursReadOnTheSilverBand) {
  for (int state = gdsEmpty; state <= gdsCompositeDep; ++state) {
    const QColor base = GlyphStateColor(state), text = CaptionTextColor(state);
    // 4.5 is the WCAG contrast minimum for normal text.
    EXPECT_GE(ContrastRatio(text, CaptionBandColor()), 4.5) << state;
    // The same hue: every channel scaled by one factor.
    const int strongest = std::max({base.red(), base.green(), base.blue()});
    // k scales the base colour's strongest channel to the text's, for instance 1 when both are (0,
    // 0, 255); each channel must then match base times k within one step.
    const double k = double(std::max({text.red(), text.green(), text.blue()})) / strongest;
    EXPECT_NEAR(text.red(), base.red() * k, 1.0) << state;
    EXPECT_NEAR(text.green(), base.green() * k, 1.0) << state;
    EXPECT_NEAR(text.blue(), base.blue() * k, 1.0) << state;
  }
  EXPECT_LT(ContrastRatio(QColor(255, 255, 0), CaptionBandColor()), 2.0);  // why it changed
  EXPECT_EQ(CaptionTextColor(gdsComposite), QColor(0, 0, 255));            // blue already reads
}

TEST_F(ShellRepairs, CellsAreDrawnAtTheDevicePixelRatio) {
  NEED_VERA();
  TMDIChild w;
  auto font = std::make_unique<TFTfont>();
  ASSERT_TRUE(font->LoadFromFile(vera));
  w.SetWindowNumber(100);
  w.AttachFont(std::move(font));
  // Eight cells of 52 pixels plus the scroll panel.
  w.resize(8 * 52 + ScrollPanelWidth, 300);
  w.show();
  QApplication::processEvents();
  // Lays out the grid for the shown size before the first picture is taken.
  w.FormResize();
  const QImage one = w.Picture();
  ASSERT_EQ(one.devicePixelRatio(), 1.0);

  // At ratio 2 the picture doubles in both directions and carries the ratio, while the layout
  // stays in window pixels.
  w.SetCellPixelRatio(2);
  w.Redraw();
  const QImage two = w.Picture();
  EXPECT_EQ(two.devicePixelRatio(), 2.0);
  EXPECT_EQ(two.size(), one.size() * 2);
  // A picture blown up from one pixel to two has only uniform 2 x 2 blocks; the outlines,
  // markers and captions drawn at full resolution do not.
  auto uniform = [&](int x, int y) {
    // Tests the 2 x 2 block whose top-left corner is at x, y.
    const QRgb p = two.pixel(x, y);
    return two.pixel(x + 1, y) == p && two.pixel(x, y + 1) == p && two.pixel(x + 1, y + 1) == p;
  };
  int glyph = -1;
  for (int i = 3; i < 24 && glyph < 0; ++i)
    if (w.FontData()->Table<TFTglyf>()->GlyphKind(i + 1) == TGlyphKind::Simple && w.CellRect(i).bottom() < 300) glyph = i;
  ASSERT_GE(glyph, 0);
  const QRect glyphArea = w.CellRect(glyph);
  int mixed = 0;
  // Walks the cell area in device pixels, one block at a time; more than 20 mixed blocks show the
  // glyph was drawn at full resolution.
  for (int y = glyphArea.top() * 2; y < glyphArea.bottom() * 2; y += 2)
    for (int x = glyphArea.left() * 2; x < glyphArea.right() * 2; x += 2) mixed += !uniform(x, y);
  EXPECT_GT(mixed, 20);
  // The layout still counts the window's pixels: hit tests and the selection's inversion.
  EXPECT_EQ(w.GlyphAt(glyphArea.center()), glyph);
  // A device-pixel point inside the cell; selecting the glyph must invert its colour, checked as
  // XOR with 0xFFFFFF once alpha is masked off.
  const QPoint probe = glyphArea.topLeft() * 2 + QPoint(3, 60);
  const QRgb before = w.Picture().pixel(probe) & 0xFFFFFF;
  w.ToggleGlyph(glyph);
  EXPECT_EQ(w.Picture().pixel(probe) & 0xFFFFFF, before ^ 0xFFFFFF);
  w.DetachFont();
}
