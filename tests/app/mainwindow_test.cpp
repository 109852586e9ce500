// The main window: command states, file commands, recent files, backups, undo lists,
// the hand-over receiver and the general error report.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QToolBar>
#include <system_error>
#include <new>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

#include "base/cvlsettings.h"
#include "base/errors.h"
#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "shell/cvlabout.h"
#include "shell/cvlmain.h"
#include "shell/fontdocument.h"
#include "appfixture.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

// Tests of the main form built on the application fixture; store, dir and prompter are used
// unqualified and are not declared in this class. Each test makes its own TCVLMainForm over that
// store, so settings and the recent list written by one form can be read back by another.
class MainWindowTest : public cvltest::TAppFixture {
protected:
  // The base SetUp runs first; vera is left empty when the system has no Vera.ttf, which NEED_VERA
  // turns into a failure before any copy is attempted.
  void SetUp() override {
    TAppFixture::SetUp();
    vera = cvltest::SystemFont("Vera.ttf");
  }
  // A copy of Vera.ttf in the test's folder.
  QString FontCopy(const QString& name) {
    // QFile::copy does not overwrite an existing file, so an old copy from an earlier run is
    // removed first or the copy would fail and the test would open stale bytes.
    QString path = dir + "/" + name;
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(QString::fromStdString(vera), path));
    // The copy gets owner read and write, so saving over it works even when the system font it
    // came from is read-only.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
  }
  bool Enabled(TCVLMainForm& f, const char* action) {
    // An unknown action name fails the test here and yields false, so the caller's own expectation
    // fails too instead of dereferencing a null action.
    QAction* a = f.Action(action);
    EXPECT_NE(a, nullptr) << action;
    return a && a->isEnabled();
  }
  std::string vera;
};

// GTEST_FAIL returns from the enclosing function, so this only stops a test when written directly
// in its body.
#define NEED_VERA() \
  if (vera.empty()) GTEST_FAIL() << "needs ttf-bitstream-vera"

}  // namespace

// Menu captions, shortcuts and the Menu toolbar hints are compared in their exact order, so
// adding, moving or renaming an item breaks this test.
TEST_F(MainWindowTest, MenuBarAndToolbarsAsDesigned) {
  TCVLMainForm f(store);
  QStringList titles;
  for (QAction* a : f.menuBar()->actions()) titles << a->text();
  EXPECT_EQ(titles, QStringList({"&File", "&Edit", "Fon&t", "Ge&neral", "&Glyph", "&Mode", "&Contours", "&Points",
                                 "&View", "&Utilities", "&Window", "&Help"}));
  EXPECT_EQ(f.windowTitle(), "Corvalin 2.2");
  EXPECT_EQ(f.Action("FileNewItem")->shortcut(), QKeySequence("Ctrl+N"));
  EXPECT_EQ(f.Action("EditRepeatItem")->shortcut(), QKeySequence("Ctrl+R"));
  EXPECT_EQ(f.Action("ViewRefreshItem")->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(f.Action("EditRepeatItem")->text(), "&Repeat");  // recaptioned at once
  EXPECT_EQ(f.Action("HelpAboutItem")->text(), "&About CVL...");
  // The Menu toolbar's hints, left to right.
  QStringList hints;
  // Separators are skipped; a toolbar entry shown as a widget (such as a drop-down button) carries
  // its hint on the widget, otherwise on the action.
  for (QAction* a : f.MenuToolBar->actions()) {
    if (a->isSeparator()) continue;
    QWidget* w = f.MenuToolBar->widgetForAction(a);
    hints << (w ? w->toolTip() : a->toolTip());
  }
  EXPECT_EQ(hints, QStringList({"Create a new file...", "Open an installed font...", "Open an existing font file...",
                                "Close current font file", "Save current font file", "Save all font files",
                                "Print glyphs...", "Cut to clipboard", "Copy to clipboard", "Paste from clipboard",
                                "Can't Undo", "Can't Redo", "Can't Repeat", "Test current font", "Install current font",
                                "Repaint all windows"}));
  // Utilities only with "Show Utilities".
  EXPECT_FALSE(f.Menu("UtilitiesMenu")->menuAction()->isVisible());
  // Whether Utilities is visible is read when the form is built: f keeps it hidden, and only the
  // second form g, made after the setting changes, shows it.
  CVLSettings().ShowUtilities = true;
  TCVLMainForm g(store);
  EXPECT_TRUE(g.Menu("UtilitiesMenu")->menuAction()->isVisible());
}

TEST_F(MainWindowTest, MenuStatesWithoutWindows) {
  TCVLMainForm f(store);
  // The states are refreshed explicitly before reading them, since no window event has triggered a
  // refresh yet.
  f.UpdateMenuItems();
  for (const char* off : {"FileCloseItem", "FileCloseAllItem", "FileSaveItem", "FileSaveAsItem", "FileSaveAllItem",
                          "EditCutItem", "EditCopyItem", "EditPasteItem", "EditUndoItem", "EditRedoItem",
                          "EditRepeatItem", "GlyphInsertItem", "GlyphDeleteItem", "GlyphClearItem",
                          "ContoursDeleteItem", "ViewRefreshItem", "WindowTileItem", "ZoomInButton",
                          "ContourModeButton"})
    EXPECT_FALSE(Enabled(f, off)) << off;
  for (const char* on : {"FileNewItem", "FileOpenFontFileItem", "EditOptionsItem", "FileExitItem", "HelpAboutItem"})
    EXPECT_TRUE(Enabled(f, on)) << on;
  EXPECT_EQ(f.Action("EditUndoItem")->statusTip(), "Can't Undo");
  EXPECT_EQ(f.Action("EditRedoItem")->statusTip(), "Can't Redo");
  EXPECT_EQ(f.Action("EditRepeatItem")->statusTip(), "Can't Repeat");
  EXPECT_EQ(f.UndoButton->toolTip(), "Can't Undo");
  EXPECT_FALSE(f.ZoomField->isEnabled());
  EXPECT_FALSE(f.Menu("FileReopenMenu")->isEnabled());
}

TEST_F(MainWindowTest, MenuStatesWithAFontWindow) {
  NEED_VERA();
  TCVLMainForm f(store);
  f.resize(900, 700);
  // A fresh copy is opened so edits and saves never touch the system font; it becomes the active
  // window, which the menu states depend on.
  TMDIChild* w = f.OpenFontFile(FontCopy("a.ttf"));
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(f.ActiveFontWindow(), w);
  f.UpdateMenuItems();
  for (const char* on : {"FileCloseItem", "FileCloseAllItem", "FileSaveItem", "FileSaveAsItem", "GlyphInsertItem",
                         "EditSelectAllItem", "ContoursDeleteItem", "ViewRefreshItem", "WindowCascadeItem",
                         "UtilitiesFixMappingsItem", "FilePrintItem", "FontInfoItem"})
    EXPECT_TRUE(Enabled(f, on)) << on;
  // Not modified: nothing for Save All. Nothing selected: no Copy.
  for (const char* off : {"FileSaveAllItem", "EditCopyItem", "EditCutItem", "EditUndoItem", "ContoursNewItem",
                          "ModeContourItem", "PointsAddItem", "ZoomInButton"})
    EXPECT_FALSE(Enabled(f, off)) << off;

  // Copy and Clear Selection turn on without another UpdateMenuItems call, so the action states
  // follow the glyph selection by themselves.
  w->SetAllSelected(false);
  w->ToggleGlyph(5);
  EXPECT_TRUE(Enabled(f, "EditCopyItem"));
  EXPECT_TRUE(Enabled(f, "EditClearSelectionItem"));
  // Clearing one glyph is a single undo step named Clear Glyphs: it marks the font modified,
  // enables Save All and Undo, and the step name appears in the menu caption, the status tip and
  // the toolbar hint.
  f.GlyphClearItemClick();
  EXPECT_TRUE(w->FontData()->IsModified());
  EXPECT_TRUE(Enabled(f, "FileSaveAllItem"));
  EXPECT_TRUE(Enabled(f, "EditUndoItem"));
  EXPECT_EQ(f.Action("EditUndoItem")->text(), "&Undo Clear Glyphs");
  EXPECT_EQ(f.Action("EditUndoItem")->statusTip(), "Undo Clear Glyphs");
  EXPECT_EQ(f.UndoButton->toolTip(), "Undo Clear Glyphs");

  // Copy puts the selection on the clipboard: Paste follows.
  f.EditCopyItemClick();
  EXPECT_TRUE(ClipboardHasGlyphSelection());
  EXPECT_TRUE(Enabled(f, "EditPasteItem"));
  // Putting plain text on the clipboard replaces the glyph selection; the change reaches the form
  // through the event loop, hence processEvents before Paste is checked again.
  QApplication::clipboard()->setText("plain text");
  QApplication::processEvents();
  EXPECT_FALSE(Enabled(f, "EditPasteItem"));

  // A long step name is cut in the caption.
  TkelUndoRedoRepeat& engine = *w->FontData()->UndoEngine;
  // The step name has 30 characters and the caption keeps its first 25:
  // "abcdefghijklmnopqrstuvwxyz1234" becomes "abcdefghijklmnopqrstuvwxy".
  engine.BeginUpdate("abcdefghijklmnopqrstuvwxyz1234");
  uint8_t b = 0;
  // One byte of undo data and a callback that does nothing are enough for the engine to record a
  // named step.
  engine.AddUndo(TByteSpan(&b, 1), {}, {}, [](TByteSpan, TByteSpan, TByteSpan) {});
  engine.EndUpdate();
  f.UpdateMenuItems();
  EXPECT_EQ(f.Action("EditUndoItem")->text(), "&Undo abcdefghijklmnopqrstuvwxy");
  CloseWithoutSaving(f);
  EXPECT_EQ(f.ChildCount(), 0);
  f.UpdateMenuItems();
  EXPECT_FALSE(Enabled(f, "FileCloseItem"));
}

TEST_F(MainWindowTest, UndoDropDownRunsSeveralStepsAtOnce) {
  NEED_VERA();
  TCVLMainForm f(store);
  TMDIChild* w = f.OpenFontFile(FontCopy("u.ttf"));
  ASSERT_NE(w, nullptr);
  TFTglyf& glyf = *w->FontData()->Table<TFTglyf>();
  const TGlyphKind kindBefore = glyf.Entries()[10].Kind;
  ASSERT_EQ(kindBefore, TGlyphKind::Simple);
  // Each glyph is cleared in its own command, giving three separate steps that the drop-down lists
  // newest first.
  for (int g : {10, 11, 12}) {
    w->SetAllSelected(false);
    w->ToggleGlyph(g);
    f.GlyphClearItemClick();
  }
  EXPECT_EQ(glyf.Entries()[10].Kind, TGlyphKind::Empty);
  QStringList names = f.UndoDropDownNames();
  EXPECT_EQ(names, QStringList({"Clear Glyphs", "Clear Glyphs", "Clear Glyphs"}));
  int redraws = 0;
  QObject::connect(w, &TMDIChild::Redrawn, [&] { ++redraws; });
  // Undoing three steps at once repaints the window once, counted through the Redrawn connection;
  // afterwards nothing is left to undo and all three are redoable.
  f.UndoSteps(3);
  EXPECT_EQ(redraws, 1);  // one repaint for all steps
  EXPECT_EQ(glyf.Entries()[10].Kind, kindBefore);
  EXPECT_FALSE(f.Action("EditUndoItem")->isEnabled());
  EXPECT_EQ(f.RedoDropDownNames().size(), 3);
  // Redo goes in the order the steps were undone, so two redos clear glyphs 10 and 11 again and
  // leave glyph 12 simple.
  f.RedoSteps(2);
  EXPECT_EQ(glyf.Entries()[10].Kind, TGlyphKind::Empty);
  EXPECT_EQ(glyf.Entries()[12].Kind, TGlyphKind::Simple);
  CloseWithoutSaving(f);
}

TEST_F(MainWindowTest, RecentFilesOfElevenClosings) {
  NEED_VERA();
  QStringList paths;
  {
    TCVLMainForm f(store);
    // Eleven files are opened and closed; the list holds ten, newest first, so r10 is on top, r1
    // at the bottom and r0 has dropped off.
    for (int i = 0; i < 11; ++i) {
      paths << FontCopy(QString("r%1.ttf").arg(i));
      ASSERT_NE(f.OpenFontFile(paths.last()), nullptr);
      f.FileCloseItemClick();
      // Runs the pending deferred deletions, so each closed window is actually destroyed before
      // the next file opens.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_EQ(f.RecentFiles.Entries().size(), 10u);
    EXPECT_EQ(f.RecentFiles.Entries().front(), paths[10].toStdString());
    EXPECT_EQ(f.RecentFiles.Entries().back(), paths[1].toStdString());
    EXPECT_TRUE(f.RecentItems[0]->isVisible());
    EXPECT_EQ(f.RecentItems[0]->text(), paths[10]);
    EXPECT_TRUE(f.Menu("FileReopenMenu")->isEnabled());
    // Opening a recent file takes it off the list.
    prompter.Messages.clear();
    // Entry 3 of r10, r9, r8, r7, … is r7: reopening removes it from the list (9 left) and opens
    // it without a message.
    f.ReopenFile(3);
    EXPECT_EQ(f.RecentFiles.Entries().size(), 9u);
    EXPECT_EQ(f.ChildCount(), 1);
    EXPECT_TRUE(prompter.Messages.empty());
    CloseWithoutSaving(f);
    // A vanished file: "File not found: ..." and off the list.
    // (the file just closed is on top again)
    std::string top = f.RecentFiles.Entries()[0];
    // Closing r7 put it back on top (10 entries again); once its file is deleted, reopening
    // reports it as an error and drops it, leaving 9.
    EXPECT_EQ(top, paths[7].toStdString());
    QFile::remove(paths[7]);
    prompter.Messages.clear();
    f.ReopenFile(0);
    ASSERT_EQ(prompter.Messages.size(), 1u);
    EXPECT_EQ(prompter.Messages[0].Text, "File not found: " + top);
    EXPECT_EQ(f.RecentFiles.Entries().size(), 9u);
    EXPECT_EQ(prompter.Messages[0].Kind, TMsgKind::Error);
    // Closing the form stores the list, which the next form reads back with File_0 as its first
    // entry.
    f.close();
  }
  // Stored as File_0.. in list order and read back at the next start.
  std::string first;
  ASSERT_TRUE(store.ReadString(kSectionClosedFiles, "File_0", first));
  TCVLMainForm again(store);
  EXPECT_EQ(again.RecentFiles.Entries().size(), 9u);
  EXPECT_EQ(again.RecentFiles.Entries().front(), first);
}

TEST_F(MainWindowTest, BackupOnOpenIsMadeOnce) {
  NEED_VERA();
  TCVLMainForm f(store);
  QString path = FontCopy("b.ttf");
  QString backup = dir + "/b.~bk";
  // For a file in a user folder the backup sits beside it, with the extension replaced by ".~bk".
  EXPECT_EQ(TCVLMainForm::BackupName(path), backup);
  ASSERT_NE(f.OpenFontFile(path), nullptr);
  ASSERT_TRUE(QFile::exists(backup));
  QByteArray first = cvltest::ReadFileBytes(backup.toStdString()).size() ? QByteArray("x") : QByteArray();
  EXPECT_EQ(cvltest::ReadFileBytes(backup.toStdString()), cvltest::ReadFileBytes(vera));
  CloseWithoutSaving(f);
  // The file changes; a second opening keeps the first backup.
  std::string other = cvltest::SystemFont("VeraBd.ttf");
  if (other.empty()) GTEST_FAIL() << "needs ttf-bitstream-vera";
  QFile::remove(path);
  QFile::copy(QString::fromStdString(other), path);
  ASSERT_NE(f.OpenFontFile(path), nullptr);
  // After the file is replaced with another font and opened again, the backup still holds Vera's
  // bytes: an existing backup is not overwritten.
  EXPECT_EQ(cvltest::ReadFileBytes(backup.toStdString()), cvltest::ReadFileBytes(vera));
  CloseWithoutSaving(f);
  // Off: no backup.
  CVLSettings().BackupOriginal = false;
  QString plain = FontCopy("nobackup.ttf");
  ASSERT_NE(f.OpenFontFile(plain), nullptr);
  EXPECT_FALSE(QFile::exists(dir + "/nobackup.~bk"));
  CloseWithoutSaving(f);
  // A font of the system fonts folder is backed up in the program's own folder.
  EXPECT_FALSE(TCVLMainForm::BackupName(QString::fromStdString(vera)).startsWith("/usr/share/fonts"));
  EXPECT_TRUE(TCVLMainForm::BackupName(QString::fromStdString(vera)).endsWith("/Vera.~bk"));
}

TEST_F(MainWindowTest, OpeningACorruptFileOpensNothing) {
  TCVLMainForm f(store);
  QString path = dir + "/broken.ttf";
  // One hundred bytes of the value 7 are not a font: loading fails, no window is made and the
  // error message carries the path.
  cvltest::WriteFileBytes(path.toStdString(), std::vector<unsigned char>(100, 7));
  EXPECT_EQ(f.OpenFontFile(path), nullptr);
  EXPECT_EQ(f.ChildCount(), 0);
  ASSERT_FALSE(prompter.Messages.empty());
  EXPECT_EQ(prompter.Messages.back().Text, "Corrupted TrueType Font File: \n\r" + path.toStdString());
}

TEST_F(MainWindowTest, SaveAsTakesTheNameOnlyWhenTheFontWasSaved) {
  NEED_VERA();
  TCVLMainForm f(store);
  QString path = FontCopy("s.ttf");
  TMDIChild* w = f.OpenFontFile(path);
  ASSERT_NE(w, nullptr);
  w->Document()->SetModified(true);
  // A folder that does not exist: the save fails.
  f.AskSaveAsFileName = [&](const QString& proposed) {
    EXPECT_EQ(proposed, path);
    return dir + "/missing/folder/t.ttf";
  };
  // A failed save keeps the old name, the modified flag and an empty recent list.
  EXPECT_FALSE(f.SaveWindowAs(*w));
  EXPECT_EQ(w->FileName(), path);
  EXPECT_TRUE(w->FontData()->IsModified());
  EXPECT_TRUE(f.RecentFiles.Entries().empty());
  // A name without extension gets ".ttf"; the old name goes to the recent list.
  f.AskSaveAsFileName = [&](const QString&) { return dir + "/renamed"; };
  // A name without extension gets ".ttf"; the title ends in "[*]", Qt's marker for the modified
  // state, and the name the file had before goes onto the recent list.
  EXPECT_TRUE(f.SaveWindowAs(*w));
  EXPECT_EQ(w->FileName(), dir + "/renamed.ttf");
  EXPECT_EQ(w->FileName(), dir + "/renamed.ttf");
  EXPECT_EQ(w->windowTitle(), dir + "/renamed.ttf[*]");
  EXPECT_FALSE(w->FontData()->IsModified());
  EXPECT_TRUE(QFile::exists(dir + "/renamed.ttf"));
  ASSERT_EQ(f.RecentFiles.Entries().size(), 1u);
  EXPECT_EQ(f.RecentFiles.Entries()[0], path.toStdString());
  // Cancel ends the command.
  f.AskSaveAsFileName = [](const QString&) { return QString(); };
  EXPECT_FALSE(f.SaveWindowAs(*w));
  CloseWithoutSaving(f);
}

TEST_F(MainWindowTest, SaveAsIntoTheSystemFontsFolderAsks) {
  NEED_VERA();
  TCVLMainForm f(store);
  TMDIChild* w = f.OpenFontFile(QString::fromStdString(vera));
  ASSERT_NE(w, nullptr);
  std::vector<QString> proposals;
  int calls = 0;
  f.AskSaveAsFileName = [&](const QString& proposed) {
    proposals.push_back(proposed);
    // The first call picks the system fonts folder and the second returns empty: answering No to
    // the question shows the dialog again, whose cancel then ends the command with the name
    // unchanged.
    return ++calls == 1 ? QString("/usr/share/fonts/truetype/other.ttf") : QString();
  };
  prompter.Answers = {TMsgAnswer::No};  // No shows the dialog again
  EXPECT_FALSE(f.SaveWindowAs(*w));
  ASSERT_EQ(proposals.size(), 2u);
  // The system fonts folder becomes the user's fonts folder.
  EXPECT_TRUE(proposals[0].endsWith("/.local/share/fonts/Vera.ttf") || proposals[0].endsWith("/fonts/Vera.ttf"));
  EXPECT_FALSE(proposals[0].startsWith("/usr/share/fonts"));
  ASSERT_EQ(prompter.Messages.size(), 1u);
  EXPECT_EQ(prompter.Messages[0].Buttons, TMsgButtons::YesNoCancel);
  EXPECT_EQ(w->FileName(), QString::fromStdString(vera));
  CloseWithoutSaving(f);
}

TEST_F(MainWindowTest, SaveAllAndCloseQuestion) {
  NEED_VERA();
  TCVLMainForm f(store);
  TMDIChild* a = f.OpenFontFile(FontCopy("x.ttf"));
  TMDIChild* b = f.OpenFontFile(FontCopy("y.ttf"));
  ASSERT_TRUE(a && b);
  // Window numbers go up by 100 per opened font.
  EXPECT_EQ(a->WindowNumber(), 100);
  EXPECT_EQ(b->WindowNumber(), 200);
  a->Document()->SetModified(true);
  f.UpdateMenuItems();
  EXPECT_TRUE(f.Action("FileSaveAllItem")->isEnabled());
  f.FileSaveAllItemClick();
  EXPECT_FALSE(a->FontData()->IsModified());
  EXPECT_FALSE(f.Action("FileSaveAllItem")->isEnabled());
  // Cancel keeps the window; the main window then stays open too.
  b->Document()->SetModified(true);
  // Cancel to the save question stops the close: close() returns false and the modified window
  // stays.
  prompter.Answers = {TMsgAnswer::Cancel, TMsgAnswer::Cancel};
  prompter.Messages.clear();
  f.show();
  EXPECT_FALSE(f.close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(f.ChildCount(), 1);
  ASSERT_FALSE(prompter.Messages.empty());
  EXPECT_EQ(prompter.Messages[0].Text, "Save changes to " + b->FileName().toStdString() + "?");
  CloseWithoutSaving(f);
}

TEST_F(MainWindowTest, UtilitiesReportTheirCounts) {
  NEED_VERA();
  CVLSettings().ShowUtilities = true;
  TCVLMainForm f(store);
  TMDIChild* w = f.OpenFontFile(FontCopy("v.ttf"));
  ASSERT_NE(w, nullptr);
  prompter.Messages.clear();
  // On an unchanged Vera copy both utilities find nothing to repair, report so in one message
  // each, and leave the font unmodified.
  f.UtilitiesFixMappingsItemClick();
  f.UtilitiesFixPostscriptItemClick();
  ASSERT_EQ(prompter.Messages.size(), 2u);
  EXPECT_EQ(prompter.Messages[0].Text, "All mappings are valid.");
  EXPECT_EQ(prompter.Messages[1].Text, "All postscript names are valid.");
  EXPECT_FALSE(w->FontData()->IsModified());
  // Delete the last glyphs through the glyph table alone: mappings now point past the end.
  CloseWithoutSaving(f);
}

TEST_F(MainWindowTest, HandOverReceiverAnswersBusyUntilReady) {
  NEED_VERA();
  TCVLMainForm f(store);
  QString path = FontCopy("h.ttf");
  // Until ReadyForHandOver is set the receiver answers busy and opens nothing.
  EXPECT_EQ(f.ReceiveHandOver(kHandOverTag, path), kHandOverBusy);
  EXPECT_EQ(f.ChildCount(), 0);
  f.ReadyForHandOver = true;
  // The tag is answered at once while the file opens later from the event loop, so QTRY_COMPARE
  // waits for the window.
  EXPECT_EQ(f.ReceiveHandOver(kHandOverTag, path), kHandOverTag);
  // The answer comes first; the file opens from the event loop.
  QTRY_COMPARE(f.ChildCount(), 1);
  EXPECT_EQ(f.ReceiveHandOver(kHandOverTag, ""), kHandOverTag);  // nothing to open
  EXPECT_EQ(f.ReceiveHandOver(77, path), 77u);                     // other tags are ignored
  // The short wait gives any queued opening time to run, proving that the empty path and the
  // foreign tag opened nothing.
  QTest::qWait(20);
  EXPECT_EQ(f.ChildCount(), 1);
  CloseWithoutSaving(f);
}

TEST_F(MainWindowTest, WindowPositionIsStoredAndRestored) {
  {
    TCVLMainForm f(store);
    f.show();
    f.move(40, 50);
    f.resize(700, 500);
    QApplication::processEvents();
    EXPECT_TRUE(f.close());
  }
  std::string pos;
  ASSERT_TRUE(store.ReadString(kSectionMainWindow, "Position", pos));
  TWindowPosition p = ParseWindowPosition(pos);
  EXPECT_FALSE(p.Maximized);
  // Closing stores the form's position; the parsed entry says not maximized, 700 by 500.
  EXPECT_EQ(*p.Width, 700);
  EXPECT_EQ(*p.Height, 500);
  // A stored entry with size fields sets the size of the next form to 640 by 480.
  store.WriteString(kSectionMainWindow, "Position", "1,0,10,20,640,480");
  TCVLMainForm g(store);
  EXPECT_EQ(g.size(), QSize(640, 480));
  store.WriteString(kSectionMainWindow, "Position", "1,1");
  TCVLMainForm h(store);
  // A maximised window is maximised as it is shown, not before: the constructor makes no
  // native window, so nothing is laid out before the window is complete.
  EXPECT_TRUE(h.StartsMaximized());
  EXPECT_EQ(h.windowHandle(), nullptr);
  EXPECT_FALSE(h.testAttribute(Qt::WA_WState_Created));
  h.ShowAsStored();
  EXPECT_TRUE(h.windowState() & Qt::WindowMaximized);
  EXPECT_TRUE(h.isVisible());
}

TEST_F(MainWindowTest, UnexpectedErrorsEndOnlyTheCommand) {
  TCVLMainForm f(store);
  bool after = false;
  // Guarded catches the exception, so the code after it still runs, and reports the exception text
  // under a fixed first line.
  f.Guarded([] { throw ERangeError("value 70000 does not fit its field"); });
  after = true;
  EXPECT_TRUE(after);
  ASSERT_EQ(prompter.Messages.size(), 1u);
  EXPECT_EQ(prompter.Messages[0].Kind, TMsgKind::Error);
  EXPECT_EQ(prompter.Messages[0].Text, "The command could not be completed.\nvalue 70000 does not fit its field");
}

TEST_F(MainWindowTest, CommandErrorsAreWordedForTheUserNeverRawLibraryText) {
  const struct {
    std::function<void()> Fail;
    std::string Cause;  // the second line of the message
  } cases[] = {
      {[] { throw ERangeError("glyph 12's xMax 40000 does not fit its field"); },
       "glyph 12's xMax 40000 does not fit its field"},
      {[] { throw std::system_error(ENOSPC, std::generic_category(), "write"); },
       "The system reports: " + std::generic_category().message(ENOSPC)},
      {[] { throw std::bad_alloc(); }, "There is not enough memory for it."},
      {[] { std::vector<int>().at(3); },
       "An internal error of the program stopped it; the font is as the last completed step left it."},
  };
  TCVLMainForm f(store);
  // Each cause gets its own wording: range errors keep their text, system errors show the
  // category's message instead of the "write" context, bad_alloc and out_of_range get fixed
  // sentences, and the library's raw range-check text never appears.
  for (const auto& c : cases) {
    prompter.Messages.clear();
    f.Guarded(c.Fail);
    ASSERT_EQ(prompter.Messages.size(), 1u);
    EXPECT_EQ(prompter.Messages[0].Kind, TMsgKind::Error);
    EXPECT_EQ(prompter.Messages[0].Text, "The command could not be completed.\n" + c.Cause);
    EXPECT_EQ(prompter.Messages[0].Text.find("_M_range_check"), std::string::npos);
  }
}

TEST_F(MainWindowTest, NewFontIsUntitledAndNeverRecent) {
  TCVLMainForm f(store);
  // A new font is named Noname.ttf and marked untitled; the glyph count depends on the first
  // argument: 247 for 1, 226 for 2.
  TMDIChild* w = f.NewFont(1, QString());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->FileName(), "Noname.ttf");
  EXPECT_TRUE(w->FontData()->Untitled);
  EXPECT_EQ(w->FontData()->GlyphCount(), 247);
  TMDIChild* s = f.NewFont(2, QString());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->FontData()->GlyphCount(), 226);
  CloseWithoutSaving(f);
  // Closing new fonts adds nothing to the recent list.
  EXPECT_TRUE(f.RecentFiles.Entries().empty());
}

TEST_F(MainWindowTest, InsertGlyphsThroughTheDialogHook) {
  NEED_VERA();
  TCVLMainForm f(store);
  TMDIChild* w = f.OpenFontFile(FontCopy("i.ttf"));
  ASSERT_NE(w, nullptr);
  int before = w->FontData()->GlyphCount();
  int seenSelected = -1;
  // The hook replaces the insert dialog: it receives the selected glyph and answers a position of
  // 2 and a count of 3, which adds three glyphs in one undo step.
  f.AskInsertGlyphs = [&](int selected, int& position, int& count) {
    seenSelected = selected;
    position = 2;
    count = 3;
    return true;
  };
  w->SetAllSelected(false);
  w->ToggleGlyph(1);
  f.GlyphInsertItemClick();
  EXPECT_EQ(seenSelected, 1);
  EXPECT_EQ(w->FontData()->GlyphCount(), before + 3);
  EXPECT_EQ(f.Action("EditUndoItem")->text(), "&Undo Insert Glyphs");
  CloseWithoutSaving(f);
}

TEST(AboutBox, ShowsVersionAndMemory) {
  TAboutBox box;
  EXPECT_EQ(box.windowTitle(), "About Corvalin");
  EXPECT_EQ(box.Version->text(), "Version 2.2 (build 2.2.0)");
  // Kilobytes are grouped by three digits with commas; 999 needs no separator.
  EXPECT_EQ(PhysicalMemoryText(16318244), "16,318,244 KB");
  EXPECT_EQ(PhysicalMemoryText(999), "999 KB");
  EXPECT_TRUE(box.PhysMem->text().endsWith(" KB"));
}
