/*
 * Runs the program's main window. It builds the menus, toolbars and docks, opens, creates and
 * closes font windows in its MDI area, and sends each command to the active child: a font window
 * (TMDIChild, through the TFontWindowHost methods overridden here) or a glyph editor
 * (TGlyphEditForm). A font's windows are tied together by number: the font window has a multiple
 * of 100 and its editors share that hundred, so FontWindowOf and ConfirmCloseGlyphEditors find
 * them by arithmetic. UpdateMenuItems recomputes the command states from the active child after
 * commands and window changes, and stops once closing is accepted.
 */
#include "shell/cvlmain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "base/settingsstore.h"
#include "dialogs/cvlinsert.h"
#include "dialogs/newtruetypefontfrm.h"
#include "editors/glyphtoolwindows.h"
#include "font/tables/cmap.h"
#include "font/autohint.h"
#include "font/font.h"
#include "platform/dialogfit.h"
#include "platform/programpaths.h"
#include "platform/qtprompter.h"
#include "printing/print.h"
#include "printing/printabort.h"
#include "shell/cvlabout.h"
#include "shell/cvlhelp.h"
#include "shell/sampleswindow.h"
#include "shell/cvloptionsfrm.h"
#include "shell/fontdocument.h"
#include "undo/kelundoredorepeat.h"

namespace cvl {

namespace {

void Info(const QString& text) { DefaultPrompter().Message(TMsgKind::Information, text.toStdString(), TMsgButtons::OK); }
void Error(const QString& text) { DefaultPrompter().Message(TMsgKind::Error, text.toStdString(), TMsgButtons::OK); }

QIcon StdIcon(QStyle::StandardPixmap p) { return QApplication::style()->standardIcon(p); }

void SetEnabled(const std::vector<QAction*>& actions, bool on) {
  for (QAction* a : actions) a->setEnabled(on);
}


// Room the font window's frame needs around its cells, when the frame cannot tell yet.
constexpr int kFallbackFrameWidth = 12;
constexpr int kFallbackFrameHeight = 36;

}  // namespace

// ---------------------------------------------------------------------------------------------
// creation

TCVLMainForm::TCVLMainForm(TSettingsStore& store, QWidget* parent) : QMainWindow(parent), FStore(store) {
  // The help window finds its owner by this object name among the top-level widgets (MainWindow in
  // cvlhelp.cpp), so the name must stay as it is.
  setObjectName("CVLMainForm");
  // Every dialog of the program fits the screen it opens on, however small or scaled.
  qApp->installEventFilter(new TDialogFitter(this));
  // Each dialog is reached through a function member that is set here to the real dialog. Because
  // they are members, they can be replaced without touching the commands that call them.
  AskOpenFileName = [this] {
    return QFileDialog::getOpenFileName(this, tr("Open"), QString(), tr("Font files (*.ttf);;All files (*.*)"));
  };
  // An empty string means the dialog was cancelled: it was rejected, or it was accepted with no
  // file selected.
  AskSaveAsFileName = [this](const QString& proposed) {
    std::unique_ptr<QFileDialog> dialog = MakeSaveAsDialog(proposed);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return QString();
    return dialog->selectedFiles().first();
  };
  // choice and path are written only when the dialog is accepted. False leaves the caller's values
  // as they were.
  AskNewFont = [this](int& choice, QString& path) {
    TNewTrueTypeFontForm form(this);
    connect(&form, &TNewTrueTypeFontForm::HelpRequested, this, [] { ShowHelp("new"); });
    if (form.exec() != QDialog::Accepted) return false;
    choice = form.Choice();
    path = form.TemplatePath();
    return true;
  };
  // selected is the number of selected glyphs, which the dialog is given. position and count come
  // back only on OK.
  AskInsertGlyphs = [this](int selected, int& position, int& count) {
    TFormInsert form(selected, this);
    connect(&form, &TFormInsert::HelpRequested, this, [] { ShowHelp("insert"); });
    if (form.exec() != QDialog::Accepted) return false;
    position = form.Position();
    count = form.Count();
    return true;
  };

  // Both scroll bars appear only when needed, so a font window that is moved or grown past the
  // area's edge stays reachable.
  FArea = new QMdiArea(this);
  FArea->setObjectName("MDIArea");
  FArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(FArea);
  statusBar()->setObjectName("StatusBar");
  statusBar()->setMinimumWidth(400);

  // The order matters. CreateToolBars puts the menu actions on toolbars and connects the View
  // toggles made by CreateViewMenu. CreateTransformWindow connects the View toggle for its dock
  // and then ConnectGlyphEditorCommands, which looks up the menu and drawing-toolbar actions by
  // object name. An action that does not exist yet at that point would be null.
  CreateMenus();
  CreateToolBars();
  CreateTransformWindow();
  CreateSamplesWindow();

  // The transformation tool window starts on its "Position" page; hand-overs wait until the
  // main loop runs.
  TransformPages->setCurrentIndex(0);
  // While this is false, ReceiveHandOver answers kHandOverBusy and queues nothing.
  ReadyForHandOver = false;
  // FormShowFirstIdle runs its body only while this is true and clears it first, so it runs once.
  FirstIdle = true;
  setWindowTitle(QString(kProductName) + " " + kProductVersion);
  // Paste follows the clipboard; the active window drives the command states.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TCVLMainForm::ClipboardChanged);
  // sub is null when the last window has gone, and the states are then still recomputed. The child
  // is told first (FormActivate, or GlyphEditorActivated for an editor), so UpdateMenuItems sees
  // its new state.
  connect(FArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
    if (sub) {
      if (auto* w = qobject_cast<TMDIChild*>(sub->widget())) w->FormActivate();
      if (auto* e = qobject_cast<TGlyphEditForm*>(sub->widget())) GlyphEditorActivated(e);
    }
    UpdateMenuItems();
  });
  // The sign holds visibility and the magnitude holds the spacing. ShowGridButton flips only the
  // sign, so -50 becomes 50 when the grid is shown and -50 again when it is hidden.
  GridDistance = -50;  // grid hidden, 50 units apart
  // The recent list is loaded before RefreshRecentMenu fills the Reopen entries from it.
  RecentFiles.Load(FStore);
  RefreshRecentMenu();
  // The stored position and toolbar layout are applied once every widget and layout of the
  // window exists (see RestorePosition).
  RestorePosition();
  setAcceptDrops(true);
  // The ShowUtilities setting hides or shows the whole Utilities menu through the action that
  // FUtilitiesMenuAction keeps for it.
  FUtilitiesMenuAction->setVisible(CVLSettings().ShowUtilities);

  // The timer is the retry for hand-overs. OpenPendingHandOvers starts it while a modal window or
  // popup is open and stops it once the files can open.
  FHandOverTimer = new QTimer(this);
  FHandOverTimer->setInterval(100);
  connect(FHandOverTimer, &QTimer::timeout, this, &TCVLMainForm::OpenPendingHandOvers);

  UpdateMenuItems();
  // With a zero timeout this runs from the event loop once it starts, where the command-line font
  // and the startup tip are handled.
  QTimer::singleShot(0, this, &TCVLMainForm::FormShowFirstIdle);
}

TCVLMainForm::~TCVLMainForm() = default;

// Builds one command action. The hint serves as both status tip and tooltip, and empty or repeated
// key sequences are dropped. For example, if the platform's Redo list already holds Ctrl+Y, the
// Ctrl+Y added by hand is kept once. The handler runs inside Guarded. A null handler leaves the
// connection to the caller, and a null menu makes an action for a toolbar only.
QAction* TCVLMainForm::MakeAction(QMenu* menu, const QString& name, const QString& caption, const QString& hint,
                                  const QList<QKeySequence>& shortcuts, void (TCVLMainForm::*handler)()) {
  auto* a = new QAction(caption, this);
  a->setObjectName(name);
  a->setStatusTip(hint);
  a->setToolTip(hint);
  QList<QKeySequence> keys;
  for (const QKeySequence& k : shortcuts)
    if (!k.isEmpty() && !keys.contains(k)) keys << k;
  a->setShortcuts(keys);
  if (handler) connect(a, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
  if (menu) menu->addAction(a);
  return a;
}

QMenu* TCVLMainForm::AddMenu(const QString& name, const QString& caption) {
  QMenu* m = menuBar()->addMenu(caption);
  m->setObjectName(name);
  return m;
}

// Both search this window's children by object name and return null when there is no match.
// Callers such as BearingsShown use the result without a check, so the names must exist.
QAction* TCVLMainForm::Action(const QString& objectName) const { return findChild<QAction*>(objectName); }
QMenu* TCVLMainForm::Menu(const QString& objectName) const { return findChild<QMenu*>(objectName); }

void TCVLMainForm::CreateMenus() {
  CreateFileMenu();
  CreateEditMenu();
  CreateFontAndGeneralMenus();
  CreateGlyphEditorMenus();
  CreateViewMenu();
  CreateUtilitiesWindowHelpMenus();
  CreateUndoLists();
  // These commands need some child window. UpdateMenuItems enables them all together when
  // ChildCount is above 0, then sets Save All, Print and the glyph commands again by their own
  // rules.
  FFontCommands = {FileCloseItem,          FileCloseAllItem,       FileSaveItem,        FileSaveAsItem,
                   FileSaveAllItem,        EditSelectAllItem,      EditClearSelectionItem,
                   GlyphInsertItem,        GlyphDeleteItem,        GlyphClearItem,      ContoursDeleteItem,
                   UtilitiesFixMappingsItem, UtilitiesFixPostscriptItem, UtilitiesAdjustMappingsItem,
                   ViewRefreshItem,        WindowCascadeItem,      WindowTileItem,      WindowArrangeIconsItem,
                   WindowMinimizeAllItem,  FontTestItem,           FontInstallItem};
  FFontCommands.insert(FFontCommands.end(), {FontMonospacedItem, FontInfoItem, GeneralHeaderItem, GeneralMetricsItem});
  FFontCommands.insert(FFontCommands.end(), {FontAutohintItem});
  FFontCommands.insert(FFontCommands.end(), {GeneralNameItem, GeneralPostItem, GeneralKerningItem, GeneralGrayscaleItem});
}

void TCVLMainForm::CreateFileMenu() {
  QMenu* file = AddMenu("FileMenu", tr("&File"));
  FileNewItem = MakeAction(file, "FileNewItem", tr("&New..."), tr("Create a new file..."), QKeySequence::keyBindings(QKeySequence::New),
                           &TCVLMainForm::FileNewItemClick);
  QMenu* open = file->addMenu(tr("&Open"));
  open->setObjectName("FileOpenMenu");
  // Opening a font file is the everyday command and takes the desktop's Open key; opening an
  // installed font adds Shift to it.
  FileOpenInstalledItem = MakeAction(open, "FileOpenInstalledItem", tr("&Installed Font..."), tr("Open an installed font..."),
                                     {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)}, &TCVLMainForm::FileOpenInstalledItemClick);
  FileOpenFontFileItem = MakeAction(open, "FileOpenFontFileItem", tr("&Font File..."),
                                    tr("Open an existing font file..."), QKeySequence::keyBindings(QKeySequence::Open),
                                    &TCVLMainForm::FileOpenFontFileItemClick);
  // One hidden action per slot of the recent list, made once. RefreshRecentMenu labels and shows
  // as many as there are entries. Each action captures its slot number, not a path, so it opens
  // whatever file holds that slot when it is triggered.
  FReopenMenu = file->addMenu(tr("&Reopen"));
  FReopenMenu->setObjectName("FileReopenMenu");
  // kMaxEntries fixes the number of slots. A recent list longer than that would have no entries
  // for its extra files.
  for (int i = 0; i < int(TRecentFiles::kMaxEntries); ++i) {
    auto* a = new QAction(this);
    a->setObjectName("RecentItem" + QString::number(i));
    a->setVisible(false);
    connect(a, &QAction::triggered, this, [this, i] { Guarded([&] { ReopenFile(i); }); });
    FReopenMenu->addAction(a);
    RecentItems.push_back(a);
  }
  FileSaveItem = MakeAction(file, "FileSaveItem", tr("&Save"), tr("Save current font file"), QKeySequence::keyBindings(QKeySequence::Save),
                            &TCVLMainForm::FileSaveItemClick);
  FileSaveAsItem = MakeAction(file, "FileSaveAsItem", tr("Save &As..."), tr("Save current font file under a new name"),
                              QKeySequence::keyBindings(QKeySequence::SaveAs), &TCVLMainForm::FileSaveAsItemClick);
  FileSaveAllItem = MakeAction(file, "FileSaveAllItem", tr("Sa&ve All"), tr("Save all font files"), {},
                               &TCVLMainForm::FileSaveAllItemClick);
  FileCloseItem = MakeAction(file, "FileCloseItem", tr("&Close"), tr("Close current font file"),
                             QKeySequence::keyBindings(QKeySequence::Close), &TCVLMainForm::FileCloseItemClick);
  FileCloseAllItem = MakeAction(file, "FileCloseAllItem", tr("C&lose All"), tr("Close all font files"), {},
                                &TCVLMainForm::FileCloseAllItemClick);
  file->addSeparator();
  FilePrintItem = MakeAction(file, "FilePrintItem", tr("&Print..."), tr("Print glyphs..."),
                             QKeySequence::keyBindings(QKeySequence::Print), &TCVLMainForm::FilePrintItemClick);
  file->addSeparator();
  // Ctrl+Q also where the desktop names no Quit key.
  FileExitItem = MakeAction(file, "FileExitItem", tr("E&xit"), tr("Exit the program"),
                            QKeySequence::keyBindings(QKeySequence::Quit) << QKeySequence(Qt::CTRL | Qt::Key_Q));
  // Exit has no handler in MakeAction. It closes the main window, which runs closeEvent with every
  // save question. QuitRole lets Qt move the entry into the application menu on platforms that
  // have one.
  FileExitItem->setMenuRole(QAction::QuitRole);
  connect(FileExitItem, &QAction::triggered, this, &QWidget::close);
}

void TCVLMainForm::CreateEditMenu() {
  QMenu* edit = AddMenu("EditMenu", tr("&Edit"));
  // "Can't Undo" and the other captions here are only the starting texts. UpdateUndoCommands
  // rewrites the caption, hint and enabled state of Undo, Redo and Repeat from the active engine.
  EditUndoItem = MakeAction(edit, "EditUndoItem", tr("&Undo"), tr("Can't Undo"), QKeySequence::keyBindings(QKeySequence::Undo),
                            &TCVLMainForm::EditUndoItemClick);
  // Redo answers to the desktop's key and to both keys other desktops use.
  EditRedoItem = MakeAction(edit, "EditRedoItem", tr("&Redo"), tr("Can't Redo"),
                            QKeySequence::keyBindings(QKeySequence::Redo) +
                                QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y),
                                                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
                            &TCVLMainForm::EditRedoItemClick);
  EditRepeatItem = MakeAction(edit, "EditRepeatItem", tr("Repea&t"), tr("Can't Repeat"),
                              {QKeySequence(Qt::CTRL | Qt::Key_R)}, &TCVLMainForm::EditRepeatItemClick);
  edit->addSeparator();
  EditCutItem = MakeAction(edit, "EditCutItem", tr("Cu&t"), tr("Cut to clipboard"), QKeySequence::keyBindings(QKeySequence::Cut),
                           &TCVLMainForm::EditCutItemClick);
  EditCopyItem = MakeAction(edit, "EditCopyItem", tr("&Copy"), tr("Copy to clipboard"), QKeySequence::keyBindings(QKeySequence::Copy),
                            &TCVLMainForm::EditCopyItemClick);
  EditPasteItem = MakeAction(edit, "EditPasteItem", tr("&Paste"), tr("Paste from clipboard"), QKeySequence::keyBindings(QKeySequence::Paste),
                             &TCVLMainForm::EditPasteItemClick);
  edit->addSeparator();
  EditSelectAllItem = MakeAction(edit, "EditSelectAllItem", tr("Select &All"), tr("Select all glyphs"),
                                 QKeySequence::keyBindings(QKeySequence::SelectAll), &TCVLMainForm::EditSelectAllItemClick);
  EditClearSelectionItem = MakeAction(edit, "EditClearSelectionItem", tr("Clear &Selection"), tr("Clear the selection"),
                                      {}, &TCVLMainForm::EditClearSelectionItemClick);
  edit->addSeparator();
  EditOptionsItem = MakeAction(edit, "EditOptionsItem", tr("&Options..."), tr("Change the preferences"),
                               QKeySequence::keyBindings(QKeySequence::Preferences), &TCVLMainForm::EditOptionsItemClick);
}

void TCVLMainForm::CreateFontAndGeneralMenus() {
  QMenu* font = AddMenu("FontMenu", tr("Fon&t"));
  FontTestItem = MakeAction(font, "FontTestItem", tr("&Test..."), tr("Test current font"), {}, &TCVLMainForm::FontTestItemClick);
  FontInstallItem = MakeAction(font, "FontInstallItem", tr("&Install..."), tr("Install current font"), {},
                               &TCVLMainForm::FontInstallItemClick);
  font->addSeparator();
  FontMonospacedItem = MakeAction(font, "FontMonospacedItem", tr("&Monospaced..."), tr("Give all glyphs one width"),
                                  {}, &TCVLMainForm::FontMonospacedItemClick);
  FontInfoItem = MakeAction(font, "FontInfoItem", tr("&Info..."), tr("Font information"), {},
                            &TCVLMainForm::FontInfoItemClick);
  font->addSeparator();
  FontAutohintItem = MakeAction(font, "FontAutohintItem", tr("&Autohint..."),
                                tr("Give every glyph new hinting instructions"), {}, &TCVLMainForm::FontAutohintItemClick);

  // The table dialogs.
  QMenu* general = AddMenu("GeneralMenu", tr("Ge&neral"));
  GeneralHeaderItem = MakeAction(general, "GeneralHeaderItem", tr("&Header.."), tr("Edit the font header"), {},
                                 &TCVLMainForm::GeneralHeaderItemClick);
  GeneralMetricsItem = MakeAction(general, "GeneralMetricsItem", tr("&Metrics..."), tr("Edit the font metrics"), {},
                                  &TCVLMainForm::GeneralMetricsItemClick);
  GeneralPlatformItem = MakeAction(general, "GeneralPlatformItem", tr("&Platform..."), tr("Edit the platforms"), {},
                                   &TCVLMainForm::GeneralPlatformItemClick);
  GeneralNameItem = MakeAction(general, "GeneralNameItem", tr("&Name..."), tr("Edit the naming table"), {},
                               &TCVLMainForm::GeneralNameItemClick);
  GeneralPostItem = MakeAction(general, "GeneralPostItem", tr("P&ost..."), tr("Edit the PostScript names"), {},
                               &TCVLMainForm::GeneralPostItemClick);
  GeneralCmapItem = MakeAction(general, "GeneralCmapItem", tr("&Cmap..."), tr("Edit the character mapping"), {},
                               &TCVLMainForm::GeneralCmapItemClick);
  GeneralKerningItem = MakeAction(general, "GeneralKerningItem", tr("&Kerning..."), tr("Edit the kerning pairs"), {},
                                  &TCVLMainForm::GeneralKerningItemClick);
  GeneralGrayscaleItem = MakeAction(general, "GeneralGrayscaleItem", tr("&Grayscale..."),
                                    tr("Edit the grayscale ranges"), {}, &TCVLMainForm::GeneralGrayscaleItemClick);
  connect(general, &QMenu::aboutToShow, this, &TCVLMainForm::GeneralMenuAboutToShow);
}

void TCVLMainForm::CreateGlyphEditorMenus() {
  QMenu* glyph = AddMenu("GlyphMenu", tr("&Glyph"));
  GlyphInsertItem = MakeAction(glyph, "GlyphInsertItem", tr("&Insert..."), tr("Insert empty glyphs"), {},
                               &TCVLMainForm::GlyphInsertItemClick);
  GlyphDeleteItem = MakeAction(glyph, "GlyphDeleteItem", tr("&Delete"), tr("Delete the selected glyphs"),
                               QKeySequence::keyBindings(QKeySequence::Delete), &TCVLMainForm::GlyphDeleteItemClick);
  GlyphClearItem = MakeAction(glyph, "GlyphClearItem", tr("&Clear"), tr("Clear the selected glyphs"),
                              {QKeySequence(Qt::Key_Backspace)}, &TCVLMainForm::GlyphClearItemClick);

  // Mode, Contours, Points: the simple-glyph editor's commands, run on the active editor
  // (ConnectGlyphEditorCommands) and enabled by UpdateEditorCommands.
  QMenu* mode = AddMenu("ModeMenu", tr("&Mode"));
  // The Mode, Contours and Points entries get no handler here. ConnectGlyphEditorCommands connects
  // them by object name to the active editor.
  ModeContourItem = MakeAction(mode, "ModeContourItem", tr("&Contour"), tr("Contour Mode"));
  ModePointItem = MakeAction(mode, "ModePointItem", tr("&Point"), tr("Point Mode"));
  ModeContourItem->setCheckable(true);
  ModePointItem->setCheckable(true);
  QMenu* contours = AddMenu("ContoursMenu", tr("&Contours"));
  ContoursNewItem = MakeAction(contours, "ContoursNewItem", tr("&New..."), tr("Draw a new contour"));
  ContoursChangeDirectionItem = MakeAction(contours, "ContoursChangeDirectionItem", tr("&Change Direction"),
                                           tr("Change the direction of the contours"));
  ContoursImportImageItem = MakeAction(contours, "ContoursImportImageItem", tr("&Import Image..."),
                                       tr("Trace an image into contours"));
  // Contours > Delete shares the handler of Glyph > Delete, which deletes the editor's selection
  // when a glyph editor is active. It sits in FFontCommands, not in FEditorCommands, so
  // UpdateEditorCommands sets its state separately.
  ContoursDeleteItem = MakeAction(contours, "ContoursDeleteItem", tr("&Delete"), tr("Delete the selection"), {},
                                  &TCVLMainForm::GlyphDeleteItemClick);
  QMenu* points = AddMenu("PointsMenu", tr("&Points"));
  PointsAddItem = MakeAction(points, "PointsAddItem", tr("&Add"), tr("Add Points between selected Points"));
  PointsDeleteItem = MakeAction(points, "PointsDeleteItem", tr("&Delete"), tr("Delete the selected points"));
  PointsOnCurveItem = MakeAction(points, "PointsOnCurveItem", tr("&On Curve"), tr("Put the selected points on the curve"));
  PointsOffCurveItem = MakeAction(points, "PointsOffCurveItem", tr("O&ff Curve"),
                                  tr("Take the selected points off the curve"));
  // This list is enabled or disabled as a whole by UpdateEditorCommands, on whether an editor with
  // a glyph is active. CreateDrawingToolBar appends the drawing tools to it.
  FEditorCommands = {ModeContourItem, ModePointItem,    ContoursNewItem,   ContoursChangeDirectionItem,
                     PointsAddItem,   PointsDeleteItem, PointsOnCurveItem, PointsOffCurveItem,
                     ContoursImportImageItem};
}

void TCVLMainForm::CreateViewMenu() {
  QMenu* view = AddMenu("ViewMenu", tr("&View"));
  FToolbarsMenu = view->addMenu(tr("&Toolbars"));
  FToolbarsMenu->setObjectName("ViewToolbarsMenu");
  // The hint repeats the caption without its mnemonic ampersand: "&Drawing" gives "Show or hide
  // Drawing".
  auto toggle = [this](const QString& name, const QString& caption) {
    QAction* a = MakeAction(FToolbarsMenu, name, caption, tr("Show or hide %1").arg(QString(caption).remove('&')));
    a->setCheckable(true);
    return a;
  };
  ViewMenuBarItem = toggle("ViewMenuBarItem", tr("&Menu"));
  ViewDrawingBarItem = toggle("ViewDrawingBarItem", tr("&Drawing"));
  ViewSamplesBarItem = toggle("ViewSamplesBarItem", tr("&Samples"));
  ViewTransformationItem = toggle("ViewTransformationItem", tr("&Transformation"));
  ViewStatusbarItem = toggle("ViewStatusbarItem", tr("Statusbar"));
  // The checks are read from the real visibility of the bars and docks each time one of these
  // menus opens, so a bar hidden some other way still shows the right check.
  connect(view, &QMenu::aboutToShow, this, &TCVLMainForm::UpdateViewChecks);
  connect(FToolbarsMenu, &QMenu::aboutToShow, this, &TCVLMainForm::UpdateViewChecks);

  // The captions of the cells, offered here directly as well as in the overview dialog, in
  // the dialog's order (which lists ISO before Microsoft).
  QMenu* captions = view->addMenu(tr("C&aptions"));
  captions->setObjectName("ViewCaptionsMenu");
  auto* captionGroup = new QActionGroup(this);
  const struct {
    int type;
    QString caption;
  } captionTypes[] = {{0, tr("Postscript name")}, {1, tr("Apple mappings")}, {2, tr("Mac mappings")},
                      {4, tr("ISO mappings")},    {3, tr("Microsoft Mappings")}, {5, tr("None")}};
  // The entries are indexed by caption type, not by menu position, so UpdateViewChecks can check
  // the entry whose index equals GlyphCaptionType. ISO (4) is listed before Microsoft (3), yet
  // each sits at its own index.
  ViewCaptionItems.assign(6, nullptr);
  for (const auto& c : captionTypes) {
    QAction* a = MakeAction(captions, "ViewCaption" + QString::number(c.type) + "Item", c.caption,
                            tr("Show %1 in the glyph captions").arg(c.caption));
    a->setCheckable(true);
    captionGroup->addAction(a);
    // The type is copied into the lambda, because c refers to a local array that ends with this
    // function.
    const int type = c.type;
    connect(a, &QAction::triggered, this, [this, type] { Guarded([&] { ViewCaptionItemClick(type); }); });
    ViewCaptionItems[size_t(type)] = a;
  }
  captions->addSeparator();
  ViewHexadecimalItem = MakeAction(captions, "ViewHexadecimalItem", tr("&Hexadecimal Codes"),
                                   tr("Show character codes in hexadecimal"));
  ViewHexadecimalItem->setCheckable(true);
  // triggered carries the new checked state, which becomes the offset type: checked is 1
  // (hexadecimal), unchecked is 0.
  connect(ViewHexadecimalItem, &QAction::triggered, this,
          [this](bool on) { Guarded([&] { ViewHexadecimalItemClick(on); }); });

  ViewOverviewItem = MakeAction(view, "ViewOverviewItem", tr("&Overview..."), tr("Captions of the glyph cells"), {},
                                &TCVLMainForm::ViewOverviewItemClick);
  ViewGridOptionsItem = MakeAction(view, "ViewGridOptionsItem", tr("&Grid Options..."), tr("Grid of the glyph editors"),
                                   {}, &TCVLMainForm::ViewGridOptionsItemClick);
  ViewRefreshItem = MakeAction(view, "ViewRefreshItem", tr("&Refresh"), tr("Repaint all windows"),
                               {QKeySequence(Qt::Key_F5)}, &TCVLMainForm::ViewRefreshItemClick);
  ViewFlagUnhintedItem = MakeAction(view, "ViewFlagUnhintedItem", tr("Flag &Unhinted Glyphs"),
                                    tr("Mark the glyphs edited since the font was last hinted"));
  ViewFlagUnhintedItem->setCheckable(true);
  // The flag is a static of TMDIChild shared by every font window. It is read from the store here,
  // before UpdateViewChecks shows it.
  TMDIChild::FlagUnhintedGlyphs = ReadFlagUnhintedGlyphs(FStore);
  connect(ViewFlagUnhintedItem, &QAction::triggered, this,
          [this](bool on) { Guarded([&] { ViewFlagUnhintedItemClick(on); }); });
  UpdateViewChecks();
}

void TCVLMainForm::CreateUtilitiesWindowHelpMenus() {
  QMenu* utilities = AddMenu("UtilitiesMenu", tr("&Utilities"));
  // The menu's own action is kept so that the setting in the constructor can hide the whole
  // Utilities menu.
  FUtilitiesMenuAction = utilities->menuAction();
  UtilitiesFixMappingsItem = MakeAction(utilities, "UtilitiesFixMappingsItem", tr("Fix &Mappings"),
                                        tr("Remove mappings to missing glyphs"), {},
                                        &TCVLMainForm::UtilitiesFixMappingsItemClick);
  UtilitiesFixPostscriptItem = MakeAction(utilities, "UtilitiesFixPostscriptItem", tr("Fix &Postscript"),
                                          tr("Remove surplus PostScript names"), {},
                                          &TCVLMainForm::UtilitiesFixPostscriptItemClick);
  UtilitiesAdjustMappingsItem = MakeAction(utilities, "UtilitiesAdjustMappingsItem", tr("&Adjust Mappings..."),
                                           tr("Move the character codes down by 256"), {},
                                           &TCVLMainForm::UtilitiesAdjustMappingsItemClick);

  FWindowMenu = AddMenu("WindowMenu", tr("&Window"));
  WindowCascadeItem = MakeAction(FWindowMenu, "WindowCascadeItem", tr("&Cascade"), tr("Cascade the windows"));
  // Cascade and Tile go straight to the area. They run outside Guarded and update no command
  // state.
  connect(WindowCascadeItem, &QAction::triggered, FArea, &QMdiArea::cascadeSubWindows);
  WindowTileItem = MakeAction(FWindowMenu, "WindowTileItem", tr("&Tile"), tr("Tile the windows"));
  connect(WindowTileItem, &QAction::triggered, FArea, &QMdiArea::tileSubWindows);
  WindowArrangeIconsItem = MakeAction(FWindowMenu, "WindowArrangeIconsItem", tr("&Arrange Icons"),
                                      tr("Arrange the minimised windows"), {},
                                      &TCVLMainForm::WindowArrangeIconsItemClick);
  WindowMinimizeAllItem = MakeAction(FWindowMenu, "WindowMinimizeAllItem", tr("&Minimize All"),
                                     tr("Minimise all windows"), {}, &TCVLMainForm::WindowMinimizeAllItemClick);
  // The numbered list of open windows at the end of this menu is rebuilt each time the menu opens.
  connect(FWindowMenu, &QMenu::aboutToShow, this, &TCVLMainForm::UpdateWindowMenu);

  QMenu* help = AddMenu("HelpMenu", tr("&Help"));
  HelpTipItem = MakeAction(help, "HelpTipItem", tr("&Tip of the Day..."), tr("Show the tip of the day"), {},
                           &TCVLMainForm::HelpTipItemClick);
  help->addSeparator();
  HelpContentsItem = MakeAction(help, "HelpContentsItem", tr("&Contents"), tr("Help contents"),
                                QKeySequence::keyBindings(QKeySequence::HelpContents));
  // The help entries call the help window directly. They need no font, and FFontCommands does not
  // hold them.
  connect(HelpContentsItem, &QAction::triggered, this, [] { ShowHelp(); });
  HelpSearchItem = MakeAction(help, "HelpSearchItem", tr("&Search for Help On"), tr("Search the help"));
  connect(HelpSearchItem, &QAction::triggered, this, [] { ShowHelpSearch(); });
  HelpNewVersionItem = MakeAction(help, "HelpNewVersionItem", tr("&New Version..."), tr("Look for a new version"),
                                  {}, &TCVLMainForm::HelpNewVersionItemClick);
  help->addSeparator();
  HelpAboutItem = MakeAction(help, "HelpAboutItem", tr("&About CVL..."), tr("About the program"), {},
                             &TCVLMainForm::HelpAboutItemClick);
  HelpAboutItem->setMenuRole(QAction::AboutRole);
}

void TCVLMainForm::CreateUndoLists() {
  // The undo and redo drop-down lists: the step names of the active window, newest first.
  FUndoList = new QMenu(this);
  // Both lists belong to the main window and are handed to the Undo and Redo toolbar buttons in
  // CreateMenuToolBar.
  FUndoList->setObjectName("UndoDropDown");
  FRedoList = new QMenu(this);
  FRedoList->setObjectName("RedoDropDown");
  auto fill = [this](QMenu* list, bool undo) {
    // The list is cleared and rebuilt at each opening, so it follows the engine of whatever window
    // is active at that moment.
    list->clear();
    const QStringList names = undo ? UndoDropDownNames() : RedoDropDownNames();
    // Entry i undoes or redoes i + 1 steps in one run. Because the names come newest first,
    // choosing the third name runs the three newest steps.
    for (int i = 0; i < names.size(); ++i) {
      QAction* a = list->addAction((undo ? tr("Undo %1") : tr("Redo %1")).arg(names[i]));
      connect(a, &QAction::triggered, this, [this, undo, i] {
        Guarded([&] { undo ? UndoSteps(i + 1) : RedoSteps(i + 1); });
      });
    }
  };
  // fill is copied into each connection. The filling runs inside Guarded, because for a font
  // window UndoDropDownNames and RedoDropDownNames first ask to close that font's glyph editors.
  connect(FUndoList, &QMenu::aboutToShow, this, [=, this] { Guarded([&] { fill(FUndoList, true); }); });
  connect(FRedoList, &QMenu::aboutToShow, this, [=, this] { Guarded([&] { fill(FRedoList, false); }); });
}

void TCVLMainForm::CreateToolBars() {
  CreateMenuToolBar();
  // The drawing toolbar has a row of its own, so neither bar runs out of room on a small screen.
  addToolBarBreak();
  CreateDrawingToolBar();
  // The View toggles show or hide the bars directly. Their checks are not kept in step here but
  // read back by UpdateViewChecks.
  connect(ViewMenuBarItem, &QAction::triggered, MenuToolBar, &QWidget::setVisible);
  connect(ViewDrawingBarItem, &QAction::triggered, DrawingToolBar, &QWidget::setVisible);
  connect(ViewStatusbarItem, &QAction::triggered, statusBar(), &QWidget::setVisible);
}

void TCVLMainForm::CreateMenuToolBar() {
  MenuToolBar = addToolBar(tr("Menu"));
  MenuToolBar->setObjectName("MenuToolBar");
  auto button = [this](QAction* a, QStyle::StandardPixmap icon, const QString& hint) {
    // SP_CustomBase stands for "no icon": Cut, Copy and Paste keep whatever icon their actions
    // have. The tooltip is set on the button widget, so it can differ from the action's status
    // hint.
    if (icon != QStyle::SP_CustomBase) a->setIcon(StdIcon(icon));
    MenuToolBar->addAction(a);
    if (QWidget* w = MenuToolBar->widgetForAction(a)) w->setToolTip(hint);
  };
  button(FileNewItem, QStyle::SP_FileIcon, tr("Create a new file..."));
  button(FileOpenInstalledItem, QStyle::SP_DriveHDIcon, tr("Open an installed font..."));
  button(FileOpenFontFileItem, QStyle::SP_DialogOpenButton, tr("Open an existing font file..."));
  button(FileCloseItem, QStyle::SP_DialogCloseButton, tr("Close current font file"));
  button(FileSaveItem, QStyle::SP_DialogSaveButton, tr("Save current font file"));
  button(FileSaveAllItem, QStyle::SP_DriveFDIcon, tr("Save all font files"));
  MenuToolBar->addSeparator();
  button(FilePrintItem, QStyle::SP_FileDialogDetailedView, tr("Print glyphs..."));
  MenuToolBar->addSeparator();
  button(EditCutItem, QStyle::SP_CustomBase, tr("Cut to clipboard"));
  button(EditCopyItem, QStyle::SP_CustomBase, tr("Copy to clipboard"));
  button(EditPasteItem, QStyle::SP_CustomBase, tr("Paste from clipboard"));
  MenuToolBar->addSeparator();
  auto dropDown = [this](const QString& name, QAction* action, QMenu* list, QStyle::StandardPixmap icon,
                         const QString& hint) {
    auto* b = new QToolButton(MenuToolBar);
    b->setObjectName(name);
    b->setDefaultAction(action);
    b->setIcon(StdIcon(icon));
    b->setMenu(list);
    // A click on the button itself runs the action (one step). The arrow opens the list of step
    // names filled by CreateUndoLists.
    b->setPopupMode(QToolButton::MenuButtonPopup);
    b->setToolTip(hint);
    MenuToolBar->addWidget(b);
    return b;
  };
  UndoButton = dropDown("UndoButton", EditUndoItem, FUndoList, QStyle::SP_ArrowBack, tr("undo..."));
  RedoButton = dropDown("RedoButton", EditRedoItem, FRedoList, QStyle::SP_ArrowForward, tr("redo..."));
  button(EditRepeatItem, QStyle::SP_BrowserReload, tr("repeat..."));
  MenuToolBar->addSeparator();
  button(FontTestItem, QStyle::SP_MediaPlay, tr("Test current font"));
  button(FontInstallItem, QStyle::SP_ComputerIcon, tr("Install current font"));
  button(ViewRefreshItem, QStyle::SP_BrowserReload, tr("Repaint all windows"));
}

void TCVLMainForm::CreateDrawingToolBar() {
  // Its commands are the glyph editors'; the main window forwards them to an active editor and
  // they stay disabled while none is open.
  DrawingToolBar = addToolBar(tr("Drawing"));
  DrawingToolBar->setObjectName("DrawingToolBar");
  // Each drawing tool is appended to FEditorCommands, so it is disabled while no editor is active.
  // It gets no handler here: ConnectGlyphEditorCommands connects them all by object name.
  auto tool = [this](const QString& name, const QString& caption, const QString& hint, bool checkable,
                     bool checked = false) {
    QAction* a = MakeAction(nullptr, name, caption, hint);
    a->setCheckable(checkable);
    a->setChecked(checked);
    DrawingToolBar->addAction(a);
    FEditorCommands.push_back(a);
    return a;
  };
  ZoomInButton = tool("ZoomInButton", tr("Zoom +"), tr("Zoom in"), true);
  ZoomOutButton = tool("ZoomOutButton", tr("Zoom -"), tr("Zoom out"), false);
  DrawingToolBar->addSeparator();
  ZoomField = new QLineEdit(DrawingToolBar);
  ZoomField->setObjectName("ZoomField");
  ZoomField->setMaxLength(20);
  ZoomField->setFixedWidth(70);
  ZoomField->setToolTip(tr("Current zooming factor in percentage"));
  ZoomField->setStatusTip(tr("Current zooming factor in percentage"));
  // The main window's eventFilter keeps the text the field had at focus-in and puts it back at
  // focus-out when the typed text is no number.
  ZoomField->installEventFilter(this);
  connect(ZoomField, &QLineEdit::returnPressed, this, &TCVLMainForm::ZoomFieldEnter);
  DrawingToolBar->addWidget(ZoomField);
  DrawingToolBar->addSeparator();
  CenterGlyphButton = tool("CenterGlyphButton", tr("Center"), tr("Center Glyph"), false);
  ShowGridButton = tool("ShowGridButton", tr("Grid"), tr("Show Grid"), true, GridDistance > 0);
  // Only the sign of GridDistance changes, so the spacing survives: with 50 apart, unchecking
  // gives -50 and checking gives 50 again.
  connect(ShowGridButton, &QAction::toggled, this,
          [this](bool on) { GridDistance = on ? std::abs(GridDistance) : -std::abs(GridDistance); });
  SnapButton = tool("SnapButton", tr("Snap"), tr("Snap to userdefined gridlines"), true, CVLSettings().SnapToGridlines);
  // The snap setting is written at once. UpdateEditorCommands shows the setting back on the
  // button, with signals blocked, whenever an editor is active.
  connect(SnapButton, &QAction::toggled, this, [](bool on) { CVLSettings().SnapToGridlines = on; });
  ShowBearingsButton = tool("ShowBearingsButton", tr("Bearings"), tr("Show bearings"), true, true);
  DrawingToolBar->addSeparator();
  // The groups are exclusive, so only one of Contours/Points and only one of All points/On curve
  // can be down at a time.
  auto* modes = new QActionGroup(this);
  ContourModeButton = tool("ContourModeButton", tr("Contours"), tr("Contour Mode"), true, true);
  PointModeButton = tool("PointModeButton", tr("Points"), tr("Point Mode"), true);
  modes->addAction(ContourModeButton);
  modes->addAction(PointModeButton);
  DrawingToolBar->addSeparator();
  auto* shows = new QActionGroup(this);
  ShowAllPointsButton = tool("ShowAllPointsButton", tr("All points"), tr("Show All Points"), true, true);
  ShowOnCurveButton = tool("ShowOnCurveButton", tr("On curve"), tr("Show on curve Points"), true);
  shows->addAction(ShowAllPointsButton);
  shows->addAction(ShowOnCurveButton);
}

QMenu* TCVLMainForm::createPopupMenu() {
  // QMainWindow offers this menu only over its toolbars and docks, so a right click inside a
  // font window never opens it.
  UpdateViewChecks();
  // The menu holds the same toggle actions as View > Toolbars, checked first from the bars' real
  // visibility. As with any createPopupMenu, the caller owns the returned menu.
  auto* menu = new QMenu(this);
  menu->addActions(FToolbarsMenu->actions());
  return menu;
}

void TCVLMainForm::CreateTransformWindow() {
  TransformWindow = new QDockWidget(tr("Transform"), this);
  TransformWindow->setObjectName("TransformWindow");
  TransformTool = new TTransformToolWindow(TransformWindow);
  TransformPages = TransformTool->Pages();
  TransformWindow->setWidget(TransformTool);
  addDockWidget(Qt::LeftDockWidgetArea, TransformWindow);
  connect(ViewTransformationItem, &QAction::triggered, TransformWindow, &QWidget::setVisible);

  NewContourDock = new QDockWidget(tr("New Contour"), this);
  NewContourDock->setObjectName("NewContourWindow");
  NewContourTool = new TNewContourToolWindow(NewContourDock);
  NewContourDock->setWidget(NewContourTool);
  addDockWidget(Qt::LeftDockWidgetArea, NewContourDock);
  // The New Contour dock starts hidden. ShowNewContourWindow shows or hides it on request.
  NewContourDock->hide();
  // This must come after both tool windows exist, since it connects their signals, and after the
  // menus and the drawing toolbar, whose actions it looks up by name.
  ConnectGlyphEditorCommands();
}

// The frame is 1000 x 720, or smaller where the area is smaller, and is centred in the available
// area. On a 1366 x 768 area it is 1000 x 720 with its top left corner at (183, 24).
QRect TCVLMainForm::FirstRunGeometry(const QRect& available) {
  const QSize size(std::min(1000, available.width()), std::min(720, available.height()));
  QRect frame(QPoint(0, 0), size);
  frame.moveCenter(available.center());
  return frame;
}

void TCVLMainForm::RestorePosition() {
  // Called from the constructor after every menu, toolbar, dock and the central area exist,
  // so the layouts are complete when the geometry is set. The window is not shown yet.
  std::string text;
  const bool stored = FStore.ReadString(kSectionMainWindow, "Position", text);
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen, a 1366 x 768 area is assumed.
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
  if (!stored) {
    setGeometry(FirstRunGeometry(available));
  } else {
    const TWindowPosition p = ParseWindowPosition(text);
    if (p.Maximized) {
      // Only the normal geometry (to come back to when the user un-maximises) is set here;
      // ShowAsStored maximises the window as it shows it. Maximising a window that is not
      // shown yet creates its native window before its layouts have run, at a default size,
      // and the window system's later geometry change then lands on half-made layouts.
      setGeometry(FirstRunGeometry(available));
      FStartMaximized = true;
    } else {
      // Each stored value is applied only when it is present; the rest keep the window's current
      // geometry. Width and height are kept to at least 200 and 150, so a stored 50 x 40 opens as
      // 200 x 150.
      QRect g = geometry();
      if (p.Left) g.moveLeft(*p.Left);
      if (p.Top) g.moveTop(*p.Top);
      if (p.Width) g.setWidth(std::max(200, *p.Width));
      if (p.Height) g.setHeight(std::max(150, *p.Height));
      move(g.topLeft());
      resize(g.size());
    }
  }
  std::string state;
  // The toolbar and dock layout comes after the geometry. restoreState matches bars and docks by
  // object name, which is why each of them gets one.
  if (FStore.ReadString(kSectionToolbars, "State", state))
    restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
}

// The window is shown only here. RestorePosition set FStartMaximized when the stored position was
// maximised.
void TCVLMainForm::ShowAsStored() {
  if (FStartMaximized)
    showMaximized();
  else
    show();
}

void TCVLMainForm::StorePosition() {
  // A maximised window stores its normal geometry with the maximised flag. RestorePosition then
  // ignores that geometry and starts from FirstRunGeometry.
  QRect g = isMaximized() ? normalGeometry() : QRect(pos(), size());
  FStore.WriteString(kSectionMainWindow, "Position",
                     FormatWindowPosition(isVisible(), isMaximized(), g.left(), g.top(), g.width(), g.height()));
}

void TCVLMainForm::FormShowFirstIdle() {
  if (!FirstIdle) return;
  FirstIdle = false;
  if (!CommandLine.isEmpty()) Guarded([&] { OpenFontFile(CommandLine.first()); });
  // processEvents runs what the opening queued, a possible close request included, before the tip
  // is considered. FClosing or a hidden window then means the program is ending.
  QApplication::processEvents();
  // Not when the window was closed meanwhile (a script that ends the program once a font is open).
  if (TipAtStart && CVLSettings().ShowOnStartup != 0 && !FClosing && isVisible()) ShowStartupTip();
  // FirstIdleDone is emitted whether or not a font was given or a tip was shown.
  emit FirstIdleDone();
}

// ---------------------------------------------------------------------------------------------
// windows

QWidget* TCVLMainForm::ActiveChild() const {
  // activeSubWindow is null while the area is not active, for example with a dialog or another
  // program in front. currentSubWindow still names the last active child, so commands reached from
  // a dialog find it.
  QMdiSubWindow* sub = FArea->activeSubWindow();
  if (!sub) sub = FArea->currentSubWindow();
  return sub ? sub->widget() : nullptr;
}

TMDIChild* TCVLMainForm::FontWindowOf(QWidget* window) const {
  if (!window) return nullptr;
  // Rounding down to the hundred turns an editor's number into its font window's: 301 gives 300,
  // and 300 stays 300. Any number below 100, including 0 for none, gives no font window.
  int32_t number = WindowNumberOf(window) / 100 * 100;
  if (number <= 0) return nullptr;
  for (TMDIChild* w : FontWindows())
    if (w->WindowNumber() == number) return w;
  return nullptr;
}

TMDIChild* TCVLMainForm::ActiveFontWindow() const { return qobject_cast<TMDIChild*>(ActiveChild()); }

std::vector<TMDIChild*> TCVLMainForm::FontWindows() const {
  std::vector<TMDIChild*> list;
  for (QMdiSubWindow* sub : SubWindows())
    if (auto* w = qobject_cast<TMDIChild*>(sub->widget())) list.push_back(w);
  return list;
}

int TCVLMainForm::ChildCount() const { return int(SubWindows().size()); }

QList<QMdiSubWindow*> TCVLMainForm::SubWindows() const {
  // A closed window stays in the area's list until it is deleted.
  QList<QMdiSubWindow*> list;
  // Only shown subwindows that hold a widget count. ChildCount, FontWindows, GlyphEditors, the
  // Window menu and the close sequence all work from this list.
  for (QMdiSubWindow* sub : FArea->subWindowList())
    if (!sub->isHidden() && sub->widget()) list << sub;
  return list;
}

TMDIChild* TCVLMainForm::FontWindowOfFile(const QString& path) const {
  // canonicalFilePath resolves links and relative parts, so two spellings of one file match. It is
  // empty for a missing file, and then no window matches.
  const QString wanted = QFileInfo(path).canonicalFilePath();
  if (wanted.isEmpty()) return nullptr;
  // Untitled fonts are skipped, since "Noname.ttf" names no file on disk.
  for (TMDIChild* w : FontWindows())
    if (w->FontData() && !w->FontData()->Untitled && QFileInfo(w->FileName()).canonicalFilePath() == wanted)
      return w;
  return nullptr;
}

TMDIChild* TCVLMainForm::CreateFontWindow(const QString& fileName, std::unique_ptr<TFTfont> font) {
  // The main window is the host, so the font window's commands, selection changes and modified
  // marks come back through this class's overrides.
  auto* child = new TMDIChild(nullptr, this);
  child->SetWindowNumber(NextWindowNumber(FArea));
  child->SetFileName(fileName);
  QMdiSubWindow* sub = FArea->addSubWindow(child);
  // Closing the subwindow deletes it together with its font window.
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // The frame's own Close entry would claim the desktop's Close key too, and a key claimed
  // twice does nothing: File > Close keeps it.
  if (QMenu* system = sub->systemMenu())
    for (QAction* a : system->actions())
      if (a->shortcuts() == QKeySequence::keyBindings(QKeySequence::Close)) a->setShortcuts({});
  // The number is kept on both the widget and the subwindow, so WindowNumberOf gives the same
  // answer for either.
  SetWindowNumberOf(sub, child->WindowNumber());
  // The update is queued, not run in the close, so it runs after the close has finished and the
  // subwindow no longer counts in SubWindows.
  connect(child, &TMDIChild::FontWindowClosed, this, [this] {
    QTimer::singleShot(0, this, [this] { UpdateMenuItems(); });
  });
  sub->show();
  PlaceFontWindow(sub, child);
  FArea->setActiveSubWindow(sub);
  // The font is attached only after the window is placed and active. FormResize runs last because
  // AttachFont leaves the layout to the caller.
  child->AttachFont(std::move(font));
  UpdateMenuItems();
  child->FormResize();
  return child;
}

void TCVLMainForm::PlaceFontWindow(QMdiSubWindow* sub, TMDIChild* child) {
  // A new font window shows whole cells and lies inside the area, so the area needs no scroll
  // bar: three quarters of the area (at most 760 x 560), cut down to whole cells.
  const QSize area = FArea->viewport()->size();
  // The frame is what the subwindow adds around the font window: the subwindow size minus the
  // child size.
  QSize frame = sub->size() - child->size();
  // Before the subwindow has laid out its widget, the difference can be zero or negative. The
  // fallback frame of 12 x 36 is used then.
  if (frame.width() <= 0 || frame.height() <= 0) frame = QSize(kFallbackFrameWidth, kFallbackFrameHeight);
  const TCVLSettings& s = CVLSettings();
  const int cellWidth = std::max(1, s.SingleWidth);
  // The cell height is an estimate: glyph height plus one line of the window's font for the
  // caption band plus one pixel.
  const int cellHeight = std::max(1, s.SingleHeight + QFontMetrics(child->font()).height() + 1);
  // Worked example with a 1200 x 800 viewport, a 12 x 36 frame and 40 x 57 cells. The width room
  // is min(900, 760) - 12 - 16 = 732, giving 18 columns. The height room is min(600, 560) - 36 =
  // 524, giving 9 rows. The subwindow becomes 748 x 549.
  const int roomWidth = std::min(area.width() * 3 / 4, 760) - frame.width() - ScrollPanelWidth;
  const int roomHeight = std::min(area.height() * 3 / 4, 560) - frame.height();
  const int columns = std::max(1, roomWidth / cellWidth);
  const int rows = std::max(1, roomHeight / cellHeight);
  QSize size(columns * cellWidth + ScrollPanelWidth + frame.width(), rows * cellHeight + frame.height());
  sub->resize(size);
  KeepInsideArea(sub);
}

// ---------------------------------------------------------------------------------------------
// file commands

QString TCVLMainForm::BackupName(const QString& path) {
  // The last extension is replaced by ".~bk": "/fonts/Foo.ttf" gives "Foo.~bk". A name without an
  // extension keeps its whole name, so "Foo" gives "Foo.~bk".
  QFileInfo fi(path);
  QString base = fi.completeBaseName().isEmpty() ? fi.fileName() : fi.completeBaseName();
  if (fi.suffix().isEmpty()) base = fi.fileName();
  QString name = base + ".~bk";
  // A font in a system fonts folder is backed up in the program's own folder.
  if (IsInSystemFontsFolder(path)) return UserDataFolder() + name;
  // Any other font is backed up beside itself, in its own folder.
  return fi.absolutePath() + "/" + name;
}

bool TCVLMainForm::BackupOnOpen(const QString& path) {
  QString backup = BackupName(path);
  // Because an existing backup is kept, the backup always holds the file as it was when first
  // opened.
  if (QFileInfo::exists(backup)) return true;  // the first opening's copy is kept
  // The folder is made first, so a backup into the user data folder works even before that folder
  // exists.
  QDir().mkpath(QFileInfo(backup).absolutePath());
  // QFile::copy returns false when it cannot copy, and it never overwrites a file.
  return QFile::copy(path, backup);
}

// Returns true when it has reported an error (a missing file, a folder, or a file that cannot be
// opened for reading). It returns false when the file opens, which leaves reading the font to the
// caller.
bool TCVLMainForm::ReportUnreadable(const QString& path) {
  // A missing or unreadable file is named as such, with the system's reason, rather than
  // reported as a corrupted font.
  const QFileInfo info(path);
  if (!info.exists()) {
    Error(tr("File not found: %1").arg(path));
    return true;
  }
  QString reason;
  if (info.isDir()) {
    reason = tr("It is a folder.");
  } else {
    QFile file(path);
    // The file is only opened as a test. QFile's destructor closes it again.
    if (file.open(QIODevice::ReadOnly)) return false;
    reason = file.errorString();
  }
  Error(tr("Could not read file: %1\n\r%2").arg(path, reason));
  return true;
}

TMDIChild* TCVLMainForm::OpenFontFile(const QString& path) {
  // A font that is open already is not read a second time: its window comes forward, so two
  // windows never hold separate copies of one file.
  if (TMDIChild* open = FontWindowOfFile(path)) {
    for (QMdiSubWindow* sub : SubWindows())
      if (sub->widget() == open) {
        if (sub->isMinimized()) sub->showNormal();
        FArea->setActiveSubWindow(sub);
      }
    return open;
  }
  // The path leaves the recent list while its font is open. AddRecentFile puts it back on top when
  // the window closes.
  const std::string p = path.toStdString();
  try {
    RecentFiles.Remove(p);
    RefreshRecentMenu();
  } catch (const std::exception&) {
    Info(tr("RemoveFileFromMostRecentClosedFiles") + path);
  }
  // Nothing is loaded from a file that has been reported as unreadable.
  if (ReportUnreadable(path)) return nullptr;
  auto font = std::make_unique<TFTfont>();
  const TLoadResult loaded = font->LoadFromFile(p);
  // Every load message is shown, also after a successful load. Only a failed load stops the
  // opening.
  for (const TLoadMessage& m : LoadMessages(loaded)) DefaultPrompter().Message(m.Kind, m.Text, TMsgButtons::OK);
  if (!loaded) return nullptr;
  // A failed backup is reported but does not stop the opening.
  if (CVLSettings().BackupOriginal) {
    bool backedUp = false;
    try {
      backedUp = BackupOnOpen(path);
    } catch (const std::exception&) {
    }
    if (!backedUp) Info(tr("Could not backup ") + path);
  }
  TMDIChild* child = nullptr;
  try {
    // The window gets the absolute path. SaveFont, FontWindowOfFile and the recent list all work
    // from the window's file name.
    child = CreateFontWindow(QFileInfo(path).absoluteFilePath(), std::move(font));
  } catch (const std::exception&) {
    Info(tr("CreateMDIChild(") + path);
    return nullptr;
  }
  // Emitted with the window's absolute path, only after the window and font are in place.
  emit FontOpened(child->FileName());
  return child;
}

TMDIChild* TCVLMainForm::NewFont(int choice, const QString& templatePath) {
  std::unique_ptr<TFTfont> font = MakeNewFont(choice, templatePath);
  if (!font) return nullptr;
  // An untitled font is named "Noname.ttf". FontWindowOfFile never matches it, and the window's
  // first save asks for a name.
  font->Untitled = true;
  return CreateFontWindow("Noname.ttf", std::move(font));
}

bool TCVLMainForm::SaveWindow(TMDIChild& window) {
  if (!window.FontData()) return false;
  bool saved = window.SaveFont();  // clears Modified only on success
  // The states are updated whether or not the save worked, since Save All depends on the modified
  // marks.
  UpdateMenuItems();
  return saved;
}

std::unique_ptr<QFileDialog> TCVLMainForm::MakeSaveAsDialog(const QString& proposed) {
  const QFileInfo info(proposed);
  auto dialog = std::make_unique<QFileDialog>(this, tr("Save As"), info.absolutePath(), tr("Font files (*.ttf)"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDefaultSuffix("ttf");
  // The folder is given on its own and the name within it, so the dialog never reads the
  // proposal as a path below the folder it last showed.
  dialog->setDirectory(info.absolutePath());
  dialog->selectFile(info.fileName());
  return dialog;
}

// Returns true only when the font was written under the chosen name. Cancelling any dialog or
// question returns false and changes nothing.
bool TCVLMainForm::SaveWindowAs(TMDIChild& window) {
  TFTfont* font = window.FontData();
  if (!font) return false;
  const QString oldName = window.FileName();
  // A font from a system fonts folder is proposed in the user's fonts folder, which is made
  // when it does not exist yet.
  QString proposed = QFileInfo(oldName).absoluteFilePath();
  // A font from a system fonts folder is proposed under its own file name in the user's fonts
  // folder, which is created first.
  if (IsInSystemFontsFolder(oldName)) {
    QDir().mkpath(UserFontsFolder());
    proposed = QFileInfo(UserFontsFolder() + QFileInfo(oldName).fileName()).absoluteFilePath();
  }
  QString chosen;
  // Choosing a system fonts folder asks first. Yes keeps the choice, No shows the dialog again
  // proposing the rejected name, and Cancel ends the command. Saving back to the font's own file
  // name is not asked about; that comparison ignores case.
  while (true) {
    chosen = AskSaveAsFileName(proposed);
    if (chosen.isEmpty()) return false;
    if (IsInSystemFontsFolder(chosen) && chosen.compare(oldName, Qt::CaseInsensitive) != 0) {
      TMsgAnswer a = DefaultPrompter().Message(
          TMsgKind::Warning,
          tr("Saving fonts in the system fonts folder could confuse your system. Continue anyway?").toStdString(),
          TMsgButtons::YesNoCancel);
      if (a == TMsgAnswer::Cancel) return false;
      if (a == TMsgAnswer::No) {
        proposed = chosen;
        continue;
      }
    }
    break;
  }
  chosen = QString::fromStdString(WithFontExtension(chosen.toStdString()));
  // The window takes the new name only when the font was written there: a failed save
  // leaves the window showing the file the font still belongs to.
  const bool wasUntitled = font->Untitled;
  // The flag is cleared for the save and restored when the save fails or throws, so a failed
  // attempt leaves an untitled font untitled. On a throw the states are updated before the
  // exception goes on.
  font->Untitled = false;
  bool saved = false;
  try {
    saved = window.Document()->Save(chosen.toStdString());
  } catch (...) {
    font->Untitled = wasUntitled;
    UpdateMenuItems();
    throw;
  }
  if (saved) {
    // The old file goes on the recent list, since the window now shows the new one. An untitled
    // font had no file to remember.
    if (!wasUntitled) {
      RecentFiles.Add(oldName.toStdString());
      RefreshRecentMenu();
    }
    window.SetFileName(chosen);
  } else {
    font->Untitled = wasUntitled;
  }
  UpdateMenuItems();
  return saved;
}

void TCVLMainForm::FileNewItemClick() {
  // choice starts at 1 and path empty. AskNewFont overwrites both only on OK.
  int choice = 1;
  QString path;
  if (!AskNewFont(choice, path)) return;
  NewFont(choice, path);
}

void TCVLMainForm::FileOpenFontFileItemClick() {
  QString name = AskOpenFileName();
  if (name.isEmpty()) return;
  OpenFontFile(name);
}

void TCVLMainForm::ReopenFile(int index) {
  // An index outside the current list does nothing. A file that is no longer there is reported and
  // removed from the list instead of opened.
  if (index < 0 || index >= int(RecentFiles.Entries().size())) return;
  const std::string path = RecentFiles.Entries()[size_t(index)];
  const QString name = QString::fromStdString(path);
  if (QFileInfo(name).isFile()) {
    OpenFontFile(name);
  } else {
    Error(tr("File not found: %1").arg(name));
    RecentFiles.Remove(path);
    RefreshRecentMenu();
  }
}

void TCVLMainForm::FileSaveItemClick() {
  // FontWindowOf maps an active glyph editor to its font window, so Save and Save As also work
  // while an editor is in front.
  if (TMDIChild* w = FontWindowOf(ActiveChild())) SaveWindow(*w);
}

void TCVLMainForm::FileSaveAsItemClick() {
  if (TMDIChild* w = FontWindowOf(ActiveChild())) SaveWindowAs(*w);
}

void TCVLMainForm::FileSaveAllItemClick() {
  // Every window with a font is saved, modified or not, each inside its own Guarded call.
  for (TMDIChild* w : FontWindows())
    if (w->FontData()) Guarded([&] { w->SaveFont(); });
  UpdateMenuItems();
}

void TCVLMainForm::FileCloseItemClick() {
  // Closing the subwindow runs the font window's close sequence, where its save question can keep
  // it open.
  if (TMDIChild* w = FontWindowOf(ActiveChild())) {
    for (QMdiSubWindow* sub : SubWindows())
      if (sub->widget() == w) sub->close();
  }
  UpdateMenuItems();
}

bool TCVLMainForm::CloseAllFontWindows() {
  std::vector<QMdiSubWindow*> windows;
  // The list is taken first because each close changes the area's list. At most 100 font windows
  // are gathered; glyph editors are not closed here.
  for (QMdiSubWindow* sub : SubWindows())
    if (qobject_cast<TMDIChild*>(sub->widget()) && windows.size() < 100) windows.push_back(sub);
  // Cancel on one save question ends the whole command: the windows after it are not asked
  // and stay open with their changes.
  for (QMdiSubWindow* sub : windows)
    if (!sub->close()) return false;
  return true;
}

void TCVLMainForm::FileCloseAllItemClick() {
  CloseAllFontWindows();
  UpdateMenuItems();
}

// ---- printing: the print options, then the job on the chosen printer
void TCVLMainForm::FilePrintItemClick() {
  TMDIChild* w = ActiveFontWindow();
  if (!w || !w->FontLoaded() || !w->FontData()) return;
  const TFTfont& font = *w->FontData();
  // The printer object is made on first use and kept for later print commands.
  // PrepareDefaultPrinter prepares it for this window's file each time.
  if (!FPrinter) FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
  PrepareDefaultPrinter(*FPrinter, w->FileName());
  const std::vector<int> selected = w->SelectedIndices();
  const std::vector<int> all = AllGlyphNumbers(font);
  TPrintingDlg dialog(*FPrinter, static_cast<int>(all.size()), static_cast<int>(selected.size()), this);
  if (dialog.exec() != QDialog::Accepted) return;
  TPrintJobInput input;
  input.Font = &font;
  input.FilePath = w->FileName();
  input.PointSize = dialog.PointSize();
  input.SelectedOnly = dialog.PrintSelected();
  // With "selected only", the selected indices are converted by GlyphNumbersOf; otherwise every
  // glyph number of the font is printed.
  input.Glyphs = input.SelectedOnly ? GlyphNumbersOf(selected) : all;
  if (!PrintFont(*FPrinter, input, DefaultPrompter(), this)) return;
  // Without a printer the pages go to a PDF file: the user learns which one.
  if (FPrinter->outputFormat() == QPrinter::PdfFormat) {
    const QString file = QDir::toNativeSeparators(QFileInfo(FPrinter->outputFileName()).absoluteFilePath());
    statusBar()->showMessage(tr("Printed to the PDF file %1").arg(file));
    DefaultPrompter().Message(TMsgKind::Information,
                              tr("The glyphs were printed to the PDF file\n%1\n"
                                 "(\"Setup...\" in the print dialog chooses a printer or another file.)")
                                  .arg(file)
                                  .toStdString(),
                              TMsgButtons::OK);
  }
}
// ---- end of printing

// ---------------------------------------------------------------------------------------------
// Edit

TkelUndoRedoRepeat* TCVLMainForm::ActiveEngine() const {
  // An active editor's own engine takes precedence. An editor without a glyph has no engine, so
  // undo is then disabled even though its font window has one.
  if (TGlyphEditForm* e = ActiveGlyphEditor()) return e->Model() ? &e->UndoEngine() : nullptr;
  TMDIChild* w = ActiveFontWindow();
  if (!w || !w->FontLoaded() || !w->FontData()) return nullptr;
  return w->FontData()->UndoEngine.get();
}

void TCVLMainForm::OnActiveFontWindow(void (TFontWindowHost::*command)(TMDIChild&)) {
  // With no active font window, the command only refreshes the states, which disables commands
  // that no longer apply.
  if (TMDIChild* w = ActiveFontWindow())
    (this->*command)(*w);
  else
    UpdateMenuItems();
}

void TCVLMainForm::OnActiveWindow(void (TFontWindowHost::*fontCommand)(TMDIChild&),
                                  void (TGlyphEditForm::*editorCommand)()) {
  // An active glyph editor takes the command. Otherwise the font window gets it through the
  // TFontWindowHost member, which a pointer to a virtual member still dispatches to this class's
  // override.
  if (TGlyphEditForm* e = ActiveGlyphEditor()) {
    (e->*editorCommand)();
    UpdateMenuItems();
  } else {
    OnActiveFontWindow(fontCommand);
  }
}

void TCVLMainForm::EditUndoItemClick() { OnActiveWindow(&TFontWindowHost::EditUndo, &TGlyphEditForm::Undo); }
void TCVLMainForm::EditRedoItemClick() { OnActiveWindow(&TFontWindowHost::EditRedo, &TGlyphEditForm::Redo); }
void TCVLMainForm::EditCutItemClick() { OnActiveWindow(&TFontWindowHost::EditCut, &TGlyphEditForm::Cut); }
void TCVLMainForm::EditCopyItemClick() { OnActiveWindow(&TFontWindowHost::EditCopy, &TGlyphEditForm::Copy); }
void TCVLMainForm::EditPasteItemClick() { OnActiveWindow(&TFontWindowHost::EditPaste, &TGlyphEditForm::Paste); }

void TCVLMainForm::EditRepeatItemClick() {
  // Both checks run. While an editor is active, ActiveFontWindow is null, so only the editor
  // repeats. With a font window active, it repeats only after the question about that font's open
  // editors.
  if (TGlyphEditForm* e = ActiveGlyphEditor()) e->Repeat();
  if (TMDIChild* w = ActiveFontWindow())
    if (ConfirmCloseGlyphEditors(*w)) w->RepeatStep();
  UpdateMenuItems();
}

QStringList TCVLMainForm::UndoDropDownNames() {
  QStringList names;
  if (TGlyphEditForm* e = ActiveGlyphEditor()) {
    // An editor without a glyph gives an empty list. With an editor active, the font window's
    // steps are never listed.
    if (e->Model())
      for (const std::string& n : e->UndoEngine().UndoList()) names << QString::fromStdString(n);
    return names;
  }
  TMDIChild* w = ActiveFontWindow();
  // Listing a font window's steps asks to close that font's glyph editors. A cancelled question,
  // or no font, gives an empty list.
  if (!w || !w->FontData() || !ConfirmCloseGlyphEditors(*w)) return names;
  for (const std::string& n : w->FontData()->UndoEngine->UndoList()) names << QString::fromStdString(n);
  return names;
}

QStringList TCVLMainForm::RedoDropDownNames() {
  QStringList names;
  if (TGlyphEditForm* e = ActiveGlyphEditor()) {
    if (e->Model())
      for (const std::string& n : e->UndoEngine().RedoList()) names << QString::fromStdString(n);
    return names;
  }
  TMDIChild* w = ActiveFontWindow();
  if (!w || !w->FontData() || !ConfirmCloseGlyphEditors(*w)) return names;
  for (const std::string& n : w->FontData()->UndoEngine->RedoList()) names << QString::fromStdString(n);
  return names;
}

void TCVLMainForm::RunSteps(bool undo, int n) {
  if (TGlyphEditForm* e = ActiveGlyphEditor()) {
    undo ? e->UndoSteps(n) : e->RedoSteps(n);
    UpdateMenuItems();
    return;
  }
  TMDIChild* w = ActiveFontWindow();
  if (!w || !w->Document()) return;
  // One repaint for all the steps, also when a step fails.
  w->LockRedraw();
  try {
    // The lock count must come back to its old value on every path. The catch unlocks and updates
    // the states before rethrowing, so a failing step still ends in one repaint.
    undo ? w->Document()->UndoSteps(n) : w->Document()->RedoSteps(n);
  } catch (...) {
    w->UnlockRedraw();
    UpdateMenuItems();
    throw;
  }
  w->UnlockRedraw();
  UpdateMenuItems();
}

void TCVLMainForm::UndoSteps(int n) { RunSteps(true, n); }
void TCVLMainForm::RedoSteps(int n) { RunSteps(false, n); }

void TCVLMainForm::EditSelectAllItemClick() {
  // A font window takes precedence over an editor. With neither active, nothing happens.
  if (TMDIChild* w = ActiveFontWindow()) w->SetAllSelected(true);
  else if (TGlyphEditForm* e = ActiveGlyphEditor()) e->SelectAll();
}

void TCVLMainForm::EditClearSelectionItemClick() {
  if (TMDIChild* w = ActiveFontWindow()) w->SetAllSelected(false);
  else if (TGlyphEditForm* e = ActiveGlyphEditor()) e->ClearSelection();
}

void TCVLMainForm::EditOptionsItemClick() {
  TCVLOptionsForm form(FStore, QCoreApplication::applicationFilePath(), this);
  // The dialog calls back to apply its undo limits to every open engine.
  form.UpdateAllUndoObjects = [this] { UpdateAllUndoObjects(); };
  // On OK every window is redrawn, for settings that change how cells are drawn.
  if (form.exec() == QDialog::Accepted) Refresh();
}

bool TCVLMainForm::ConfirmCloseGlyphEditors(TMDIChild& window) {
  std::vector<QMdiSubWindow*> editors;
  for (QMdiSubWindow* sub : SubWindows()) {
    int32_t n = WindowNumberOf(sub);
    // An editor is a window whose number is not a multiple of 100 but shares the font's hundred.
    // With font window 300, windows 301 and 302 count, while 400 and 401 do not.
    if (n % 100 != 0 && SameFont(n, window.WindowNumber())) editors.push_back(sub);
  }
  // The question is asked when such windows are listed or when the font window's EditorCount is
  // above 0. Only OK closes the listed editors and lets the operation go on.
  if (editors.empty() && window.EditorCount() <= 0) return true;
  TMsgAnswer a = DefaultPrompter().Message(TMsgKind::Information, CloseGlyphEditorsQuestion().toStdString(),
                                           TMsgButtons::OKCancel);
  if (a != TMsgAnswer::OK) return false;
  for (QMdiSubWindow* sub : editors) sub->close();
  return true;
}

void TCVLMainForm::UpdateAllUndoObjects() {
  const TCVLSettings& s = CVLSettings();
  for (TMDIChild* w : FontWindows()) {
    if (!w->FontData() || !w->FontData()->UndoEngine) continue;
    w->FontData()->UndoEngine->SetMaxCount(s.UndoOptionOverviewMaxCount);
    // Limits are set in kilobytes and passed on in bytes: 512 gives 524288. Engines of windows
    // without a font, and editors without a glyph, are skipped.
    w->FontData()->UndoEngine->SetMaxSize(int32_t(int64_t(s.UndoOptionOverviewMaxSize) * 1024));
  }
  for (TGlyphEditForm* e : GlyphEditors()) {
    if (!e->Model()) continue;
    e->UndoEngine().SetMaxCount(s.UndoOptionSimpleEditMaxCount);
    e->UndoEngine().SetMaxSize(int64_t(s.UndoOptionSimpleEditMaxSize) * 1024);
  }
}

// ---------------------------------------------------------------------------------------------
// Glyph

void TCVLMainForm::GlyphInsertItemClick() {
  TMDIChild* w = ActiveFontWindow();
  // Inserting needs a loaded font, and that font's editors must be closed first. The dialog
  // defaults to "after the last glyph" and a count of 1.
  if (!w || !w->FontLoaded() || !ConfirmCloseGlyphEditors(*w)) return;
  int position = TFormInsert::AfterLast, count = 1;
  if (!AskInsertGlyphs(w->SelectedCount(), position, count)) return;
  // The dialog's position is cast straight to TInsertMode, so both must list the positions in the
  // same order. States are updated only when something was inserted.
  if (w->InsertGlyphs(TInsertMode(position), count)) UpdateMenuItems();
}

void TCVLMainForm::GlyphDeleteItemClick() {
  // A font window deletes through the host's GlyphDelete, an active editor deletes its own
  // selection, and the states are updated either way.
  if (TMDIChild* w = ActiveFontWindow()) GlyphDelete(*w);
  else if (TGlyphEditForm* e = ActiveGlyphEditor()) e->DeleteSelection();
  UpdateMenuItems();
}

void TCVLMainForm::GlyphClearItemClick() {
  TMDIChild* w = ActiveFontWindow();
  // Clear needs a font window with a font; with an editor active, it does nothing.
  if (!w || !w->FontLoaded()) return;
  GlyphClear(*w);
}

// ---------------------------------------------------------------------------------------------
// Utilities

void TCVLMainForm::ReportUtility(TMDIChild& window, int count, const QString& none, const QString& some) {
  // A count below 1 shows the "none" text; otherwise the count fills the "some" text, so 3 gives
  // "Fixed 3 mappings". The window is redrawn because captions can show mappings and PostScript
  // names.
  Info(count <= 0 ? none : some.arg(count));
  window.Redraw();
  UpdateMenuItems();
}

void TCVLMainForm::UtilitiesFixMappingsItemClick() {
  TMDIChild* w = ActiveFontWindow();
  // Each utility needs its table: a font without a cmap, or without a post table, ignores the
  // command.
  if (!w || !w->FontData() || !w->FontData()->Table<TFTcmap>()) return;
  ReportUtility(*w, w->Document()->FixMappings(), tr("All mappings are valid."), tr("Fixed %1 mappings"));
}

void TCVLMainForm::UtilitiesFixPostscriptItemClick() {
  TMDIChild* w = ActiveFontWindow();
  if (!w || !w->FontData() || !w->FontData()->Table<TFTpost>()) return;
  ReportUtility(*w, w->Document()->FixPostscriptNames(), tr("All postscript names are valid."),
                tr("Removed %1 postscript names"));
}

void TCVLMainForm::UtilitiesAdjustMappingsItemClick() {
  TMDIChild* w = ActiveFontWindow();
  if (!w || !w->FontData() || !w->FontData()->Table<TFTcmap>()) return;
  // Unlike the fixes, adjusting reports no count; the window redraws to show the moved codes.
  w->Document()->AdjustMappings();
  w->Redraw();
  UpdateMenuItems();
}

// ---------------------------------------------------------------------------------------------
// View, Window, Help

void TCVLMainForm::Refresh() {
  for (TMDIChild* w : FontWindows()) {
    // The scroll range is recomputed before drawing, because settings can change cell sizes and so
    // the number of rows.
    w->UpdateScrollRange();
    w->Redraw();
  }
  for (QMdiSubWindow* sub : SubWindows()) {
    // Editors repaint. Any other non-font child gets a plain update, and font windows were already
    // drawn above.
    if (auto* e = qobject_cast<TGlyphEditForm*>(sub->widget())) e->Repaint();
    else if (!qobject_cast<TMDIChild*>(sub->widget())) sub->widget()->update();
  }
}

void TCVLMainForm::ViewRefreshItemClick() {
  Refresh();
  if (SamplesWindow) SamplesWindow->Reload();
}

void TCVLMainForm::ViewCaptionItemClick(int captionType) {
  // Stored at once, as the overview dialog does.
  CVLSettings().GlyphCaptionType = static_cast<uint8_t>(captionType);
  // The caption type is stored at once.
  FStore.WriteInteger(kSectionOverview, "GlyphCaptionType", captionType);
  UpdateViewChecks();
  Refresh();
}

void TCVLMainForm::ViewHexadecimalItemClick(bool hexadecimal) {
  CVLSettings().GlyphOffsetType = hexadecimal ? 1 : 0;
  // This key holds the offset type, under the overview section.
  FStore.WriteInteger(kSectionOverview, "GlytphOffsetType", hexadecimal ? 1 : 0);
  UpdateViewChecks();
  Refresh();
}

void TCVLMainForm::UpdateViewChecks() {
  ViewMenuBarItem->setChecked(MenuToolBar && MenuToolBar->isVisible());
  ViewDrawingBarItem->setChecked(DrawingToolBar && DrawingToolBar->isVisible());
  ViewTransformationItem->setChecked(TransformWindow && TransformWindow->isVisible());
  ViewSamplesBarItem->setChecked(SamplesWindow && SamplesWindow->isVisible());
  ViewStatusbarItem->setChecked(statusBar()->isVisible());
  const size_t caption = CVLSettings().GlyphCaptionType;
  // A caption type outside 0..5 leaves every caption entry unchecked.
  for (size_t i = 0; i < ViewCaptionItems.size(); ++i) ViewCaptionItems[i]->setChecked(i == caption);
  ViewHexadecimalItem->setChecked(CVLSettings().GlyphOffsetType == 1);
  if (ViewFlagUnhintedItem) ViewFlagUnhintedItem->setChecked(TMDIChild::FlagUnhintedGlyphs);
}

// Minimised windows are set in a row along the bottom edge. One that would pass the right edge
// starts again at x = 0. For example, in a 500 pixel wide viewport with 160 pixel icons, the x
// positions are 0, 160, 320, then 0 again on top of the first.
void TCVLMainForm::WindowArrangeIconsItemClick() {
  // Minimised windows in a row along the bottom of the area.
  int x = 0;
  for (QMdiSubWindow* sub : SubWindows()) {
    if (!sub->isMinimized()) continue;
    QSize s = sub->size();
    if (x + s.width() > FArea->viewport()->width()) x = 0;
    sub->move(x, FArea->viewport()->height() - s.height());
    x += s.width();
  }
}

void TCVLMainForm::WindowMinimizeAllItemClick() {
  for (QMdiSubWindow* sub : SubWindows()) sub->showMinimized();
}

void TCVLMainForm::UpdateWindowMenu() {
  // Only the separator and window entries added at the last opening are removed. The fixed
  // commands stay, and the old actions are deleted later rather than at once.
  for (QAction* a : FWindowListActions) {
    FWindowMenu->removeAction(a);
    a->deleteLater();
  }
  FWindowListActions.clear();
  auto list = SubWindows();
  if (list.isEmpty()) return;
  QAction* sep = FWindowMenu->addSeparator();
  FWindowListActions.push_back(sep);
  int i = 1;
  for (QMdiSubWindow* sub : list) {
    QString title = sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
    // "[*]" is the modified placeholder in a window title, removed here so it never shows
    // literally.
    title.remove("[*]");
    // Entries are numbered from 1 with a mnemonic, so "&1 Foo.ttf" is reached by the key 1.
    QAction* a = FWindowMenu->addAction(QString("&%1 %2").arg(i++).arg(title));
    a->setCheckable(true);
    a->setChecked(sub == FArea->activeSubWindow());
    // Each entry holds a raw subwindow pointer. It is safe to use only because the list is rebuilt
    // at every opening.
    connect(a, &QAction::triggered, this, [this, sub] { FArea->setActiveSubWindow(sub); });
    FWindowListActions.push_back(a);
  }
}

void TCVLMainForm::HelpAboutItemClick() {
  TAboutBox box(this);
  box.exec();
}

// ---------------------------------------------------------------------------------------------
// command states

void TCVLMainForm::ApplyUndoCaption(QAction* action, TUndoKind kind, bool can, const std::string& name) {
  // UndoCaption builds the caption and hint from the kind, whether the step is possible, and the
  // step name. The hint also serves as tooltip.
  TUndoCaption c = UndoCaption(kind, can, name);
  action->setText(QString::fromStdString(c.Caption));
  action->setStatusTip(QString::fromStdString(c.Hint));
  action->setToolTip(QString::fromStdString(c.Hint));
  action->setEnabled(can);
}

void TCVLMainForm::UpdateUndoCommands() {
  TkelUndoRedoRepeat* e = ActiveEngine();
  // With no engine, all three commands are disabled with empty names.
  ApplyUndoCaption(EditUndoItem, TUndoKind::Undo, e && e->CanUndo(), e ? e->UndoName() : "");
  ApplyUndoCaption(EditRedoItem, TUndoKind::Redo, e && e->CanRedo(), e ? e->RedoName() : "");
  ApplyUndoCaption(EditRepeatItem, TUndoKind::Repeat, e && e->CanRepeat(), e ? e->RepeatName() : "");
  // The drop-down buttons take the hints of their entries.
  UndoButton->setToolTip(EditUndoItem->toolTip());
  // The drop-down buttons were given fixed tooltips at creation; here they take the current step
  // hints instead.
  RedoButton->setToolTip(EditRedoItem->toolTip());
}

void TCVLMainForm::UpdateEditorCommands(TGlyphEditForm* editor) {
  // Without an active editor (or with one whose glyph is gone) the editor's commands, the zoom
  // field and the transformation window are disabled.
  const bool model = editor && editor->Model() != nullptr;
  // With no editor model, every editor command and the zoom field go off together.
  SetEnabled(FEditorCommands, model);
  ZoomField->setEnabled(model);
  if (!model) {
    // Nothing of the last editor stays on show: its transformation values and its mouse
    // position and selection texts belong to a window that is no longer active.
    ZoomField->clear();
    TransformTool->DisableAll();
    TransformTool->ResetFields();
    if (FMousePanel) FMousePanel->clear();
    if (FSelectionPanel) FSelectionPanel->clear();
    return;
  }
  const bool contourMode = editor->ContourMode();
  // Contour commands need a contour selection in contour mode, and point commands need a point
  // selection in point mode. New Contour needs only contour mode.
  const bool contours = contourMode && !editor->SelectedContours().Empty();
  const bool points = !contourMode && !editor->SelectedPoints().Empty();
  ContoursDeleteItem->setEnabled(contours);
  ContoursChangeDirectionItem->setEnabled(contours);
  ContoursNewItem->setEnabled(contourMode);
  for (QAction* a : {PointsAddItem, PointsDeleteItem, PointsOnCurveItem, PointsOffCurveItem}) a->setEnabled(points);
  ModeContourItem->setChecked(contourMode);
  ModePointItem->setChecked(!contourMode);
  // Signals are blocked while the buttons follow the editor, so setting a check does not run the
  // toggled handlers back on it. Without this, checking ZoomInButton would start the zoom tool.
  const auto show = [](QAction* a, bool on) {
    const QSignalBlocker block(a);
    a->setChecked(on);
  };
  show(ContourModeButton, contourMode);
  show(PointModeButton, !contourMode);
  show(ShowAllPointsButton, editor->ShowAllPoints());
  show(ShowOnCurveButton, !editor->ShowAllPoints());
  show(SnapButton, CVLSettings().SnapToGridlines);
  show(ZoomInButton, editor->ToolState() == TGlyphEditForm::tsZoomTool ||
                         editor->ToolState() == TGlyphEditForm::tsZoomDrag);
  // While the zoom field has focus it is left alone, so a value being typed is not overwritten.
  if (!ZoomField->hasFocus()) ShowZoom(editor->Zoom());
  editor->UpdateTransformWindow();
}

void TCVLMainForm::UpdateMenuItems() {
  // Once closeEvent has accepted, the windows and actions are going away, and nothing is updated.
  if (FClosing) return;
  const bool any = ChildCount() > 0;
  TMDIChild* active = ActiveFontWindow();
  SetEnabled(FFontCommands, any);
  bool modified = false;
  for (TMDIChild* w : FontWindows()) modified = modified || w->IsFontModified();
  // Save All needs at least one modified font. The loop stops asking windows once one is found
  // modified.
  FileSaveAllItem->setEnabled(any && modified);

  // The glyph commands need an active font window; an active glyph editor has its own.
  const bool fontWindow = active != nullptr;
  // The editor is looked up only when no font window is active. With a font window active, Cut,
  // Copy, Delete, Clear and Clear Selection are set by its UpdateSelectionCommands at the end.
  TGlyphEditForm* editor = fontWindow ? nullptr : ActiveGlyphEditor();
  // Paste depends on the clipboard's content for the kind of window active: a glyph selection for
  // a font window, the editor's paste format for an editor.
  EditPasteItem->setEnabled(fontWindow ? ClipboardHasGlyphSelection() : editor && ClipboardHasEditorPaste());
  GlyphInsertItem->setEnabled(fontWindow);
  GlyphDeleteItem->setEnabled(fontWindow);
  GlyphClearItem->setEnabled(fontWindow);
  FilePrintItem->setEnabled(fontWindow);
  if (!fontWindow) {
    EditCutItem->setEnabled(editor && editor->CanCutCopy());
    EditCopyItem->setEnabled(editor && editor->CanCutCopy());
  }
  UpdateUndoCommands();
  UpdateMappingCommands();
  UpdateEditorCommands(editor);
  // Copy, Cut, Delete, Clear and Clear Selection follow the selection.
  if (active) active->UpdateSelectionCommands();
}

void TCVLMainForm::SelectionChanged(TMDIChild& window, int selectedCount) {
  // Only the active font window changes the commands; selection changes in other windows are
  // ignored.
  if (&window != ActiveFontWindow()) return;
  const bool some = selectedCount > 0;
  for (QAction* a : {EditCopyItem, EditCutItem, GlyphDeleteItem, GlyphClearItem, EditClearSelectionItem})
    a->setEnabled(some);
}

// Activating a font window clears the editor commands, the zoom field, the transformation window
// and the editor's status panels.
void TCVLMainForm::FontWindowActivated(TMDIChild&) { UpdateEditorCommands(nullptr); }

void TCVLMainForm::FontModifiedChanged(TMDIChild&) { UpdateMenuItems(); }

void TCVLMainForm::AddRecentFile(const QString& path) {
  RecentFiles.Add(path.toStdString());
  RefreshRecentMenu();
}

void TCVLMainForm::ShowHint(const QString& hint) { statusBar()->showMessage(hint); }

void TCVLMainForm::RefreshRecentMenu() {
  // The list is refreshed before its entries are read.
  RecentFiles.Refresh();
  const auto& files = RecentFiles.Entries();
  for (size_t i = 0; i < RecentItems.size(); ++i) {
    QAction* a = RecentItems[i];
    a->setVisible(false);
    if (i < files.size()) {
      QString path = QString::fromStdString(files[i]);
      // Ampersands are doubled, so a path shows its "&" instead of turning it into a mnemonic.
      a->setText(QString(path).replace("&", "&&"));
      a->setStatusTip(path);
      a->setVisible(true);
    }
  }
  // The Reopen submenu is disabled while the list is empty.
  FReopenMenu->setEnabled(!files.empty());
}

void TCVLMainForm::ClipboardChanged() {
  // With neither kind of window active, Paste keeps whatever state it had.
  if (ActiveFontWindow()) EditPasteItem->setEnabled(ClipboardHasGlyphSelection());
  else if (ActiveGlyphEditor()) EditPasteItem->setEnabled(ClipboardHasEditorPaste());
}

void TCVLMainForm::ZoomFieldEnter() {
  bool ok = false;
  // Text that is no number goes back to the text it had at focus-in.
  double v = ZoomField->text().trimmed().toDouble(&ok);
  if (!ok) {
    ZoomField->setText(ZoomTextBackup);
    return;
  }
  // A number goes to the active editor, which reads the field's text itself. Focus moves to the
  // toolbar first.
  if (TGlyphEditForm* e = ActiveGlyphEditor()) {
    DrawingToolBar->setFocus();
    e->ZoomFieldEntered(ZoomField->text());
  } else {
    // Without an editor the number is only shown with two decimals: "150" becomes "150.00".
    ZoomField->setText(QString::number(v, 'f', 2));
    DrawingToolBar->setFocus();
  }
}

bool TCVLMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ZoomField) {
    // At most 20 characters are kept, the same as the field's maximum length.
    if (event->type() == QEvent::FocusIn) ZoomTextBackup = ZoomField->text().left(20);
    if (event->type() == QEvent::FocusOut) {
      bool ok = false;
      ZoomField->text().trimmed().toDouble(&ok);
      if (!ok) ZoomField->setText(ZoomTextBackup);
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// hand-over, drops, closing

uint32_t TCVLMainForm::ReceiveHandOver(uint32_t tag, const QString& name) {
  // Returns kHandOverTag when the name is queued and kHandOverBusy before ReadyForHandOver is set.
  // Any other tag is returned unchanged with nothing queued.
  if (tag != kHandOverTag) return tag;
  if (!ReadyForHandOver) return kHandOverBusy;
  // The answer goes back at once: the second start never waits for a message box of this
  // program. The file opens from the event loop, once no modal window is open.
  FPendingHandOvers << name;
  // The queued name opens from the event loop, and a second name arriving before then joins the
  // same queue.
  QTimer::singleShot(0, this, &TCVLMainForm::OpenPendingHandOvers);
  return kHandOverTag;
}

void TCVLMainForm::OpenPendingHandOvers() {
  // While a modal dialog or popup is open, nothing opens; the timer looks again in 100 ms.
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
    FHandOverTimer->start();  // look again in a moment
    return;
  }
  FHandOverTimer->stop();
  while (!FPendingHandOvers.isEmpty()) {
    // Each name is taken off the queue before it opens, so a file that throws is not tried again.
    // The window is restored, raised and activated even for an empty name.
    const QString name = FPendingHandOvers.takeFirst();
    try {
      if (!name.isEmpty()) OpenFontFile(name);
      if (isMinimized()) showNormal();
      raise();
      activateWindow();
    } catch (const std::exception&) {
      Info(tr("Nasty bug, ") + name);
    }
  }
}

void TCVLMainForm::dragEnterEvent(QDragEnterEvent* event) {
  // Any URL list is accepted on entry. The drop then keeps only local files that are not folders.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TCVLMainForm::dropEvent(QDropEvent* event) {
  QStringList files;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    QString path = url.toLocalFile();
    if (QFileInfo(path).isDir()) continue;
    files << path;
  }
  event->acceptProposedAction();
  // Each dropped file opens in its own Guarded call, one after another.
  for (const QString& f : files) Guarded([&] { OpenFontFile(f); });
}

void TCVLMainForm::closeEvent(QCloseEvent* event) {
  // Every font window is asked first; a cancelled save question keeps the program running
  // with every window that is still open.
  bool allClosed = false;
  Guarded([&] { allClosed = CloseAllFontWindows(); });
  // processEvents runs what the closes queued. Any child still listed after that, a glyph editor
  // included, keeps the program open.
  QApplication::processEvents();
  if (!allClosed || ChildCount() > 0) {
    event->ignore();
    UpdateMenuItems();
    return;
  }
  // From here on, UpdateMenuItems does nothing. The help window is closed, then the recent list,
  // the toolbar layout and the window position are stored.
  FClosing = true;
  CloseHelp();
  RecentFiles.Store(FStore);
  FStore.WriteString(kSectionToolbars, "State", saveState().toBase64().toStdString());
  StorePosition();
  event->accept();
}

// ---------------------------------------------------------------------------------------------
// glyph editors: opening, the commands routed to the active editor, and their states

TGlyphEditForm* TCVLMainForm::ActiveGlyphEditor() const { return qobject_cast<TGlyphEditForm*>(ActiveChild()); }

std::vector<TGlyphEditForm*> TCVLMainForm::GlyphEditors() const {
  std::vector<TGlyphEditForm*> list;
  for (QMdiSubWindow* sub : SubWindows())
    if (auto* e = qobject_cast<TGlyphEditForm*>(sub->widget())) list.push_back(e);
  return list;
}

bool TCVLMainForm::OpenGlyphEditor(TMDIChild& window, int glyphIndex) {
  // OpenGlyphEditorWindow makes the editor in this area for the given font window. The editor's
  // close queues a state update, as a font window's close does.
  TGlyphEditForm* editor = OpenGlyphEditorWindow(FArea, window, glyphIndex, this);
  if (editor) {
    connect(editor, &TGlyphEditForm::EditorClosed, this, [this] {
      QTimer::singleShot(0, this, [this] { UpdateMenuItems(); });
    });
  }
  UpdateMenuItems();
  return editor != nullptr;
}

// The zoom is kept in tenths of a percent: 1500 shows as "150.00".
void TCVLMainForm::ShowZoom(double zoom) { ZoomField->setText(QString::number(zoom / 10.0, 'f', 2)); }

void TCVLMainForm::ShowStatus(int panel, const QString& text) {
  // Panel 0 is the mouse position; any other number is the selection panel.
  if (QLabel* label = panel == 0 ? FMousePanel : FSelectionPanel) label->setText(text);
}

bool TCVLMainForm::BearingsShown() const { return Action("ShowBearingsButton")->isChecked(); }

void TCVLMainForm::ShowNewContourWindow(bool visible) { NewContourDock->setVisible(visible); }

void TCVLMainForm::ZoomToolEnded() {
  QAction* zoomIn = Action("ZoomInButton");
  // Signals are blocked so unchecking does not run the toggled handler, which would try to cancel
  // the tool again.
  const QSignalBlocker block(zoomIn);
  zoomIn->setChecked(false);
}

void TCVLMainForm::GlyphMadeEmpty() {
  // Every font window redraws, not only the editor's own.
  for (TMDIChild* w : FontWindows()) w->Redraw();
  UpdateMenuItems();
}

void TCVLMainForm::GlyphEditorActivated(TGlyphEditForm* editor) {
  editor->FormActivate();
  // Only one of the two point-display buttons is checked; the exclusive group unchecks the other.
  // Signals are blocked on both, so neither change reaches the editor.
  const QSignalBlocker blockAll(Action("ShowAllPointsButton"));
  const QSignalBlocker blockOn(Action("ShowOnCurveButton"));
  Action(editor->ShowAllPoints() ? "ShowAllPointsButton" : "ShowOnCurveButton")->setChecked(true);
}

void TCVLMainForm::ConnectGlyphEditorCommands() {
  // Connects an action by object name so that it runs f on the active editor inside Guarded and
  // then updates the states. With no editor active, only the update runs.
  auto onEditor = [this](const QString& action, auto f) {
    connect(Action(action), &QAction::triggered, this, [this, f] {
      Guarded([&] {
        if (TGlyphEditForm* e = ActiveGlyphEditor()) f(e);
        UpdateMenuItems();
      });
    });
  };
  onEditor("ModeContourItem", [](TGlyphEditForm* e) { e->SetContourMode(true); });
  onEditor("ModePointItem", [](TGlyphEditForm* e) { e->SetContourMode(false); });
  onEditor("ContourModeButton", [](TGlyphEditForm* e) { e->SetContourMode(true); });
  onEditor("PointModeButton", [](TGlyphEditForm* e) { e->SetContourMode(false); });
  onEditor("ContoursNewItem", [](TGlyphEditForm* e) { e->StartNewContour(); });
  onEditor("ContoursChangeDirectionItem", [](TGlyphEditForm* e) { e->ChangeDirection(); });
  onEditor("ContoursImportImageItem", [](TGlyphEditForm* e) { e->ImportImage(); });
  onEditor("PointsAddItem", [](TGlyphEditForm* e) { e->AddPoints(); });
  onEditor("PointsDeleteItem", [](TGlyphEditForm* e) { e->DeletePoints(); });
  onEditor("PointsOnCurveItem", [](TGlyphEditForm* e) { e->SetOnCurve(true); });
  onEditor("PointsOffCurveItem", [](TGlyphEditForm* e) { e->SetOnCurve(false); });
  onEditor("ZoomOutButton", [](TGlyphEditForm* e) { e->ZoomOut(); });
  onEditor("CenterGlyphButton", [](TGlyphEditForm* e) { e->Fit(); });
  onEditor("ShowAllPointsButton", [](TGlyphEditForm* e) { e->SetShowAllPoints(true); });
  onEditor("ShowOnCurveButton", [](TGlyphEditForm* e) { e->SetShowAllPoints(false); });
  // Bearings and Grid only repaint the editor. Their state stays in the button and in
  // GridDistance.
  onEditor("ShowBearingsButton", [](TGlyphEditForm* e) { e->Repaint(); });
  onEditor("ShowGridButton", [](TGlyphEditForm* e) { e->Repaint(); });
  // The zoom-in button stays down while the zoom tool waits for its click.
  connect(Action("ZoomInButton"), &QAction::toggled, this, [this](bool down) {
    Guarded([&] {
      TGlyphEditForm* e = ActiveGlyphEditor();
      if (!e) return;
      // Unchecking cancels only a zoom tool that is still waiting for its click; a zoom drag
      // already under way goes on.
      if (down) e->StartZoomTool();
      else if (e->ToolState() == TGlyphEditForm::tsZoomTool) e->CancelTool();
    });
  });

  // The tool windows' buttons go through onActive, which also gives the keyboard back to the
  // editor.
  connect(TransformTool, &TTransformToolWindow::ApplyPosition, this, [this] { onActive(&TGlyphEditForm::ApplyPosition); });
  connect(TransformTool, &TTransformToolWindow::ApplyRotation, this, [this] { onActive(&TGlyphEditForm::ApplyRotation); });
  connect(TransformTool, &TTransformToolWindow::ApplyScale, this, [this] { onActive(&TGlyphEditForm::ApplyScale); });
  connect(TransformTool, &TTransformToolWindow::ApplyMirror, this, [this] { onActive(&TGlyphEditForm::ApplyMirror); });
  connect(TransformTool, &TTransformToolWindow::ApplySize, this, [this] { onActive(&TGlyphEditForm::ApplySize); });
  connect(TransformTool, &TTransformToolWindow::ApplySkew, this, [this] { onActive(&TGlyphEditForm::ApplySkew); });
  connect(NewContourTool, &TNewContourToolWindow::ApplyClicked, this, [this] { onActive(&TGlyphEditForm::NewContourApply); });
  connect(NewContourTool, &TNewContourToolWindow::BackClicked, this, [this] { onActive(&TGlyphEditForm::NewContourBack); });
  connect(NewContourTool, &TNewContourToolWindow::CancelClicked, this, [this] { onActive(&TGlyphEditForm::NewContourCancel); });

  // The editor's two status panels: the mouse position in font units and the selection text.
  FMousePanel = new QLabel(statusBar());
  // The minimum widths keep the panels from jumping as their texts change length.
  FMousePanel->setObjectName("MousePositionPanel");
  FMousePanel->setMinimumWidth(90);
  FSelectionPanel = new QLabel(statusBar());
  FSelectionPanel->setObjectName("SelectionPanel");
  FSelectionPanel->setMinimumWidth(220);
  // Permanent widgets stay on the right and are not covered by showMessage, so glyph hints and the
  // editor's panels show together.
  statusBar()->addPermanentWidget(FMousePanel);
  statusBar()->addPermanentWidget(FSelectionPanel);
}

void TCVLMainForm::onActive(void (TGlyphEditForm::*f)()) {
  // The editor is held in a QPointer because the command may close it. Focus is then never given
  // to a deleted window, and a hidden editor does not get it either.
  QPointer<TGlyphEditForm> editor = ActiveGlyphEditor();
  Guarded([&] {
    if (editor) (editor->*f)();
    UpdateMenuItems();
  });
  // The tool windows' buttons act on the editor and hand the keyboard back to it, so its keys
  // (mode, point flags, Delete, arrows) work at once, without a click that could change the
  // selection.
  if (editor && editor->isVisible()) editor->setFocus(Qt::OtherFocusReason);
}

}  // namespace cvl
