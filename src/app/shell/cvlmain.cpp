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
#include <QGridLayout>
#include <QLabel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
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
#include "font/fonttable_cmap.h"
#include "font/fonttable_font.h"
#include "font/fonttable_post.h"
#include "platform/programpaths.h"
#include "platform/qtprompter.h"
#include "shell/cvlabout.h"
#include "shell/cvlhelp.h"
#include "shell/cvloptionsfrm.h"
#include "undo/kelundoredorepeat.h"

namespace cvl {

void ShowGeneralErrorReport(const std::exception& error) {
  QString text = QString::fromUtf8(error.what());
  if (text.isEmpty()) text = "An unexpected error occurred.";
  DefaultPrompter().Message(TMsgKind::Error, text.toStdString(), TMsgButtons::OK);
}

namespace {

void Info(const std::string& text) { DefaultPrompter().Message(TMsgKind::Information, text, TMsgButtons::OK); }

QIcon StdIcon(QStyle::StandardPixmap p) { return QApplication::style()->standardIcon(p); }

// Commands whose windows are not part of the program yet: present, never enabled.
constexpr const char* kUnavailable = "Unavailable";

bool Available(QAction* a) { return !a->property(kUnavailable).toBool(); }

void SetEnabled(QAction* a, bool on) {
  if (a) a->setEnabled(on && Available(a));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// creation

TCVLMainForm::TCVLMainForm(TSettingsStore& store, QWidget* parent) : QMainWindow(parent), FStore(store) {
  setObjectName("CVLMainForm");
  AskOpenFileName = [this] {
    return QFileDialog::getOpenFileName(this, "Open", QString(), "Font files (*.ttf);;All files (*.*)");
  };
  AskSaveAsFileName = [this](const QString& proposed) {
    QFileDialog dialog(this, "Save As", proposed, "Font files (*.ttf)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
  };
  AskNewFont = [this](int& choice, QString& path) {
    TNewTrueTypeFontForm form(this);
    connect(&form, &TNewTrueTypeFontForm::HelpRequested, this, [] { ShowHelp("new"); });
    if (form.exec() != QDialog::Accepted) return false;
    choice = form.Choice();
    path = form.TemplatePath();
    return true;
  };
  AskInsertGlyphs = [this](int selected, int& position, int& count) {
    TFormInsert form(selected, this);
    connect(&form, &TFormInsert::HelpRequested, this, [] { ShowHelp("insert"); });
    if (form.exec() != QDialog::Accepted) return false;
    position = form.Position();
    count = form.Count();
    return true;
  };

  FArea = new QMdiArea(this);
  FArea->setObjectName("MDIArea");
  FArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(FArea);

  CreateMenus();
  CreateToolBars();
  CreateTransformWindow();

  // 1., 2.
  TransformPages->setCurrentIndex(0);
  ReadyForHandOver = false;
  FirstIdle = true;
  // 3.
  setWindowTitle(QString(kProductName) + " " + kProductVersion);
  // 4. Paste follows the clipboard.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TCVLMainForm::ClipboardChanged);
  // 5. Hints go to the status bar (status tips), the active window drives the command states.
  statusBar()->setObjectName("StatusBar");
  statusBar()->setMinimumWidth(400);
  connect(FArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
    if (sub) {
      if (auto* w = qobject_cast<TMDIChild*>(sub->widget())) w->FormActivate();
      if (auto* e = qobject_cast<TGlyphEditForm*>(sub->widget())) GlyphEditorActivated(e);
    }
    UpdateMenuItems();
  });
  // 6.
  GridDistance = -50;
  // 7., 8.
  RecentFiles.Load(FStore);
  RefreshRecentMenu();
  // 9. Window position (maximising allowed), 10. toolbar layout.
  RestorePosition();
  std::string state;
  if (FStore.ReadString(kSectionToolbars, "State", state))
    restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
  // 12. Files dropped from the desktop.
  setAcceptDrops(true);
  // 13.
  FUtilitiesMenuAction->setVisible(CVLSettings().ShowUtilities);

  UpdateMenuItems();
  QTimer::singleShot(0, this, &TCVLMainForm::FormShowFirstIdle);
}

TCVLMainForm::~TCVLMainForm() = default;

QAction* TCVLMainForm::MakeAction(QMenu* menu, const QString& name, const QString& caption, const QString& hint,
                                  const QKeySequence& shortcut, bool available) {
  auto* a = new QAction(caption, this);
  a->setObjectName(name);
  QString longHint = hint;
  if (!available) longHint += " (not available in this version)";
  a->setStatusTip(longHint);
  a->setToolTip(hint);
  if (!shortcut.isEmpty()) a->setShortcut(shortcut);
  if (!available) {
    a->setProperty(kUnavailable, true);
    a->setEnabled(false);
  }
  if (menu) menu->addAction(a);
  return a;
}

QAction* TCVLMainForm::Action(const QString& objectName) const { return findChild<QAction*>(objectName); }
QMenu* TCVLMainForm::Menu(const QString& objectName) const { return findChild<QMenu*>(objectName); }

void TCVLMainForm::CreateMenus() {
  auto menu = [this](const QString& name, const QString& caption) {
    QMenu* m = menuBar()->addMenu(caption);
    m->setObjectName(name);
    return m;
  };
  auto run = [this](QAction* a, void (TCVLMainForm::*f)()) {
    connect(a, &QAction::triggered, this, [this, f] {
      Guarded([&] { (this->*f)(); });
    });
  };

  // File
  QMenu* file = menu("FileMenu", "&File");
  run(MakeAction(file, "FileNewItem", "&New...", "Create a new file...", QKeySequence("Ctrl+N")),
      &TCVLMainForm::FileNewItemClick);
  QMenu* open = file->addMenu("&Open");
  open->setObjectName("FileOpenMenu");
  MakeAction(open, "FileOpenInstalledItem", "&Installed Font...", "Open an installed font...",
             QKeySequence("Ctrl+O"), false);
  run(MakeAction(open, "FileOpenFontFileItem", "&Font File...", "Open an existing font file..."),
      &TCVLMainForm::FileOpenFontFileItemClick);
  FReopenMenu = file->addMenu("&Reopen");
  FReopenMenu->setObjectName("FileReopenMenu");
  for (int i = 0; i < int(TRecentFiles::kMaxEntries); ++i) {
    auto* a = new QAction(this);
    a->setObjectName("RecentItem" + QString::number(i));
    a->setVisible(false);
    connect(a, &QAction::triggered, this, [this, i] { Guarded([&] { ReopenFile(i); }); });
    FReopenMenu->addAction(a);
    RecentItems.push_back(a);
  }
  run(MakeAction(file, "FileSaveItem", "&Save", "Save current font file", QKeySequence("Ctrl+S")),
      &TCVLMainForm::FileSaveItemClick);
  run(MakeAction(file, "FileSaveAsItem", "Save &As...", "Save current font file under a new name"),
      &TCVLMainForm::FileSaveAsItemClick);
  run(MakeAction(file, "FileSaveAllItem", "Sa&ve All", "Save all font files"), &TCVLMainForm::FileSaveAllItemClick);
  run(MakeAction(file, "FileCloseItem", "&Close", "Close current font file"), &TCVLMainForm::FileCloseItemClick);
  run(MakeAction(file, "FileCloseAllItem", "C&lose All", "Close all font files"),
      &TCVLMainForm::FileCloseAllItemClick);
  file->addSeparator();
  MakeAction(file, "FilePrintItem", "&Print...", "Print glyphs...", QKeySequence("Ctrl+P"), false);
  file->addSeparator();
  connect(MakeAction(file, "FileExitItem", "E&xit", "Exit the program"), &QAction::triggered, this,
          &QWidget::close);

  // Edit
  QMenu* edit = menu("EditMenu", "&Edit");
  run(MakeAction(edit, "EditUndoItem", "&Undo", "Can't Undo", QKeySequence("Ctrl+Z")),
      &TCVLMainForm::EditUndoItemClick);
  run(MakeAction(edit, "EditRedoItem", "&Redo", "Can't Redo", QKeySequence("Ctrl+Y")),
      &TCVLMainForm::EditRedoItemClick);
  run(MakeAction(edit, "EditRepeatItem", "Repea&t", "Can't Repeat", QKeySequence("Ctrl+R")),
      &TCVLMainForm::EditRepeatItemClick);
  edit->addSeparator();
  run(MakeAction(edit, "EditCutItem", "Cu&t", "Cut to clipboard", QKeySequence("Ctrl+X")),
      &TCVLMainForm::EditCutItemClick);
  run(MakeAction(edit, "EditCopyItem", "&Copy", "Copy to clipboard", QKeySequence("Ctrl+C")),
      &TCVLMainForm::EditCopyItemClick);
  run(MakeAction(edit, "EditPasteItem", "&Paste", "Paste from clipboard", QKeySequence("Ctrl+V")),
      &TCVLMainForm::EditPasteItemClick);
  edit->addSeparator();
  run(MakeAction(edit, "EditSelectAllItem", "Select &All", "Select all glyphs", QKeySequence("Ctrl+A")),
      &TCVLMainForm::EditSelectAllItemClick);
  run(MakeAction(edit, "EditClearSelectionItem", "Clear &Selection", "Clear the selection"),
      &TCVLMainForm::EditClearSelectionItemClick);
  edit->addSeparator();
  run(MakeAction(edit, "EditOptionsItem", "&Options...", "Change the preferences"),
      &TCVLMainForm::EditOptionsItemClick);

  // Font
  QMenu* font = menu("FontMenu", "Fon&t");
  MakeAction(font, "FontTestItem", "&Test...", "Test current font", {}, false);
  MakeAction(font, "FontInstallItem", "&Install...", "Install current font", {}, false);
  font->addSeparator();
  MakeAction(font, "FontMonospacedItem", "&Monospaced...", "Give all glyphs one width", {}, false);
  MakeAction(font, "FontInfoItem", "&Info...", "Font information", {}, false);

  // General: the table dialogs
  QMenu* general = menu("GeneralMenu", "Ge&neral");
  MakeAction(general, "GeneralHeaderItem", "&Header..", "Edit the font header", {}, false);
  MakeAction(general, "GeneralMetricsItem", "&Metrics...", "Edit the font metrics", {}, false);
  MakeAction(general, "GeneralPlatformItem", "&Platform...", "Edit the platforms", {}, false);
  MakeAction(general, "GeneralNameItem", "&Name...", "Edit the naming table", {}, false);
  MakeAction(general, "GeneralPostItem", "P&ost...", "Edit the PostScript names", {}, false);
  MakeAction(general, "GeneralCmapItem", "&Cmap...", "Edit the character mapping", {}, false);
  MakeAction(general, "GeneralKerningItem", "&Kerning...", "Edit the kerning pairs", {}, false);
  MakeAction(general, "GeneralGrayscaleItem", "&Grayscale...", "Edit the grayscale ranges", {}, false);
  connect(general, &QMenu::aboutToShow, this, &TCVLMainForm::GeneralMenuPopup);

  // Glyph
  QMenu* glyph = menu("GlyphMenu", "&Glyph");
  run(MakeAction(glyph, "GlyphInsertItem", "&Insert...", "Insert empty glyphs"), &TCVLMainForm::GlyphInsertItemClick);
  run(MakeAction(glyph, "GlyphDeleteItem", "&Delete", "Delete the selected glyphs"),
      &TCVLMainForm::GlyphDeleteItemClick);
  run(MakeAction(glyph, "GlyphClearItem", "&Clear", "Clear the selected glyphs"), &TCVLMainForm::GlyphClearItemClick);

  // Mode, Contours, Points: the simple-glyph editor's commands
  QMenu* mode = menu("ModeMenu", "&Mode");
  MakeAction(mode, "ModeContourItem", "&Contour", "Contour Mode")->setCheckable(true);
  MakeAction(mode, "ModePointItem", "&Point", "Point Mode")->setCheckable(true);
  QMenu* contours = menu("ContoursMenu", "&Contours");
  MakeAction(contours, "ContoursNewItem", "&New...", "Draw a new contour");
  MakeAction(contours, "ContoursChangeDirectionItem", "&Change Direction", "Change the direction of the contours");
  MakeAction(contours, "ContoursImportImageItem", "&Import Image...", "Trace an image into contours", {}, false);
  run(MakeAction(contours, "ContoursDeleteItem", "&Delete", "Delete the selection"),
      &TCVLMainForm::GlyphDeleteItemClick);
  QMenu* points = menu("PointsMenu", "&Points");
  MakeAction(points, "PointsAddItem", "&Add", "Add Points between selected Points");
  MakeAction(points, "PointsDeleteItem", "&Delete", "Delete the selected points");
  MakeAction(points, "PointsOnCurveItem", "&On Curve", "Put the selected points on the curve");
  MakeAction(points, "PointsOffCurveItem", "O&ff Curve", "Take the selected points off the curve");

  // View
  QMenu* view = menu("ViewMenu", "&View");
  QMenu* bars = view->addMenu("&Toolbars");
  bars->setObjectName("ViewToolbarsMenu");
  auto toggle = [&](const QString& name, const QString& caption, bool available = true) {
    QAction* a = MakeAction(bars, name, caption, "Show or hide " + QString(caption).remove('&'), {}, available);
    a->setCheckable(true);
    return a;
  };
  toggle("ViewMenuBarItem", "&Menu");
  toggle("ViewDrawingBarItem", "&Drawing");
  toggle("ViewSamplesBarItem", "&Samples", false);
  toggle("ViewTransformationItem", "&Transformation");
  toggle("ViewStatusbarItem", "Statusbar");
  connect(view, &QMenu::aboutToShow, this, &TCVLMainForm::ViewMenuPopup);
  connect(bars, &QMenu::aboutToShow, this, &TCVLMainForm::ViewMenuPopup);
  MakeAction(view, "ViewOverviewItem", "&Overview...", "Captions of the glyph cells", {}, false);
  MakeAction(view, "ViewGridOptionsItem", "&Grid Options...", "Grid of the glyph editors", {}, false);
  run(MakeAction(view, "ViewRefreshItem", "&Refresh", "Repaint all windows", QKeySequence(Qt::Key_F5)),
      &TCVLMainForm::ViewRefreshItemClick);

  // Utilities
  QMenu* utilities = menu("UtilitiesMenu", "&Utilities");
  FUtilitiesMenuAction = utilities->menuAction();
  run(MakeAction(utilities, "UtilitiesFixMappingsItem", "Fix &Mappings", "Remove mappings to missing glyphs"),
      &TCVLMainForm::UtilitiesFixMappingsItemClick);
  run(MakeAction(utilities, "UtilitiesFixPostscriptItem", "Fix &Postscript", "Remove surplus PostScript names"),
      &TCVLMainForm::UtilitiesFixPostscriptItemClick);
  run(MakeAction(utilities, "UtilitiesAdjustMappingsItem", "&Adjust Mappings...",
                 "Move the character codes down by 256"),
      &TCVLMainForm::UtilitiesAdjustMappingsItemClick);

  // Window
  FWindowMenu = menu("WindowMenu", "&Window");
  connect(MakeAction(FWindowMenu, "WindowCascadeItem", "&Cascade", "Cascade the windows"), &QAction::triggered,
          FArea, &QMdiArea::cascadeSubWindows);
  connect(MakeAction(FWindowMenu, "WindowTileItem", "&Tile", "Tile the windows"), &QAction::triggered, FArea,
          &QMdiArea::tileSubWindows);
  run(MakeAction(FWindowMenu, "WindowArrangeIconsItem", "&Arrange Icons", "Arrange the minimised windows"),
      &TCVLMainForm::WindowArrangeIconsItemClick);
  run(MakeAction(FWindowMenu, "WindowMinimizeAllItem", "&Minimize All", "Minimise all windows"),
      &TCVLMainForm::WindowMinimizeAllItemClick);
  connect(FWindowMenu, &QMenu::aboutToShow, this, &TCVLMainForm::UpdateWindowMenu);

  // Help
  QMenu* help = menu("HelpMenu", "&Help");
  MakeAction(help, "HelpTipItem", "&Tip of the Day...", "Show the tip of the day", {}, false);
  help->addSeparator();
  connect(MakeAction(help, "HelpContentsItem", "&Contents", "Help contents"), &QAction::triggered, this,
          [] { ShowHelp(); });
  connect(MakeAction(help, "HelpSearchItem", "&Search for Help On", "Search the help"), &QAction::triggered, this,
          [] { ShowHelpSearch(); });
  MakeAction(help, "HelpNewVersionItem", "&New Version...", "Look for a new version", {}, false);
  help->addSeparator();
  run(MakeAction(help, "HelpAboutItem", "&About CVL...", "About the program"), &TCVLMainForm::HelpAboutItemClick);

  // The undo and redo drop-down lists.
  FUndoList = new QMenu(this);
  FUndoList->setObjectName("UndoDropDown");
  FRedoList = new QMenu(this);
  FRedoList->setObjectName("RedoDropDown");
  auto fill = [this](QMenu* list, bool undo) {
    list->clear();
    QStringList names = undo ? UndoDropDownNames() : RedoDropDownNames();
    for (int i = 0; i < names.size(); ++i) {
      QAction* a = list->addAction((undo ? "Undo " : "Redo ") + names[i]);
      connect(a, &QAction::triggered, this, [this, undo, i] {
        Guarded([&] { undo ? UndoSteps(i + 1) : RedoSteps(i + 1); });
      });
    }
  };
  connect(FUndoList, &QMenu::aboutToShow, this, [=, this] { Guarded([&] { fill(FUndoList, true); }); });
  connect(FRedoList, &QMenu::aboutToShow, this, [=, this] { Guarded([&] { fill(FRedoList, false); }); });
}

void TCVLMainForm::CreateToolBars() {
  MenuToolBar = addToolBar("Menu");
  MenuToolBar->setObjectName("MenuToolBar");
  auto button = [this](const QString& action, QStyle::StandardPixmap icon, const QString& hint) {
    QAction* a = Action(action);
    if (icon != QStyle::SP_CustomBase) a->setIcon(StdIcon(icon));
    MenuToolBar->addAction(a);
    if (QWidget* w = MenuToolBar->widgetForAction(a)) w->setToolTip(hint);
    return a;
  };
  button("FileNewItem", QStyle::SP_FileIcon, "Create a new file...");
  button("FileOpenInstalledItem", QStyle::SP_DriveHDIcon, "Open an installed font...");
  button("FileOpenFontFileItem", QStyle::SP_DialogOpenButton, "Open an existing font file...");
  button("FileCloseItem", QStyle::SP_DialogCloseButton, "Close current font file");
  button("FileSaveItem", QStyle::SP_DialogSaveButton, "Save current font file");
  button("FileSaveAllItem", QStyle::SP_DriveFDIcon, "Save all font files");
  MenuToolBar->addSeparator();
  button("FilePrintItem", QStyle::SP_FileDialogDetailedView, "Print glyphs...");
  MenuToolBar->addSeparator();
  button("EditCutItem", QStyle::SP_CustomBase, "Cut to clipboard");
  button("EditCopyItem", QStyle::SP_CustomBase, "Copy to clipboard");
  button("EditPasteItem", QStyle::SP_CustomBase, "Paste from clipboard");
  MenuToolBar->addSeparator();
  auto dropDown = [this](const QString& name, const QString& action, QMenu* list, QStyle::StandardPixmap icon,
                         const QString& hint) {
    auto* b = new QToolButton(MenuToolBar);
    b->setObjectName(name);
    b->setDefaultAction(Action(action));
    b->setIcon(StdIcon(icon));
    b->setMenu(list);
    b->setPopupMode(QToolButton::MenuButtonPopup);
    b->setToolTip(hint);
    MenuToolBar->addWidget(b);
    return b;
  };
  UndoButton = dropDown("UndoButton", "EditUndoItem", FUndoList, QStyle::SP_ArrowBack, "undo...");
  RedoButton = dropDown("RedoButton", "EditRedoItem", FRedoList, QStyle::SP_ArrowForward, "redo...");
  button("EditRepeatItem", QStyle::SP_BrowserReload, "repeat...");
  MenuToolBar->addSeparator();
  button("FontTestItem", QStyle::SP_MediaPlay, "Test current font");
  button("FontInstallItem", QStyle::SP_ComputerIcon, "Install current font");
  button("ViewRefreshItem", QStyle::SP_BrowserReload, "Repaint all windows");

  // The drawing toolbar: its commands are the glyph editors'; the main window forwards them
  // to an active editor and they stay disabled while none is open.
  DrawingToolBar = addToolBar("Drawing");
  DrawingToolBar->setObjectName("DrawingToolBar");
  auto tool = [this](const QString& name, const QString& caption, const QString& hint, bool checkable,
                     bool checked = false) {
    QAction* a = MakeAction(nullptr, name, caption, hint);
    a->setCheckable(checkable);
    a->setChecked(checked);
    a->setProperty("DrawingTool", true);
    DrawingToolBar->addAction(a);
    return a;
  };
  tool("ZoomInButton", "Zoom +", "Zoom in", true);
  tool("ZoomOutButton", "Zoom -", "Zoom out", false);
  DrawingToolBar->addSeparator();
  ZoomField = new QLineEdit(DrawingToolBar);
  ZoomField->setObjectName("ZoomField");
  ZoomField->setMaxLength(20);
  ZoomField->setFixedWidth(70);
  ZoomField->setToolTip("Current zooming factor in percentage");
  ZoomField->setStatusTip("Current zooming factor in percentage");
  ZoomField->installEventFilter(this);
  connect(ZoomField, &QLineEdit::returnPressed, this, &TCVLMainForm::ZoomFieldEnter);
  DrawingToolBar->addWidget(ZoomField);
  DrawingToolBar->addSeparator();
  tool("CenterGlyphButton", "Center", "Center Glyph", false);
  QAction* grid = tool("ShowGridButton", "Grid", "Show Grid", true, GridDistance > 0);
  connect(grid, &QAction::toggled, this, [this](bool on) {
    GridDistance = on ? std::abs(GridDistance) : -std::abs(GridDistance);
  });
  QAction* snap = tool("SnapButton", "Snap", "Snap to userdefined gridlines", true, CVLSettings().SnapToGridlines);
  connect(snap, &QAction::toggled, this, [](bool on) { CVLSettings().SnapToGridlines = on; });
  tool("ShowBearingsButton", "Bearings", "Show bearings", true, true);
  DrawingToolBar->addSeparator();
  auto* modes = new QActionGroup(this);
  modes->addAction(tool("ContourModeButton", "Contours", "Contour Mode", true, true));
  modes->addAction(tool("PointModeButton", "Points", "Point Mode", true));
  DrawingToolBar->addSeparator();
  auto* shows = new QActionGroup(this);
  shows->addAction(tool("ShowAllPointsButton", "All points", "Show All Points", true, true));
  shows->addAction(tool("ShowOnCurveButton", "On curve", "Show on curve Points", true));

  // The context menu of both toolbar docks: the View > Toolbars entries.
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    ViewMenuPopup();
    if (QMenu* bars = Menu("ViewToolbarsMenu")) bars->exec(mapToGlobal(pos));
  });

  auto bindToggle = [this](const QString& action, QWidget* bar) {
    connect(Action(action), &QAction::triggered, bar, [bar](bool on) { bar->setVisible(on); });
  };
  bindToggle("ViewMenuBarItem", MenuToolBar);
  bindToggle("ViewDrawingBarItem", DrawingToolBar);
  bindToggle("ViewStatusbarItem", statusBar());
}

void TCVLMainForm::CreateTransformWindow() {
  TransformWindow = new QDockWidget(tr("Transform"), this);
  TransformWindow->setObjectName("TransformWindow");
  TransformTool = new TTransformToolWindow(TransformWindow);
  TransformPages = TransformTool->Pages();
  TransformWindow->setWidget(TransformTool);
  addDockWidget(Qt::LeftDockWidgetArea, TransformWindow);
  connect(Action("ViewTransformationItem"), &QAction::triggered, TransformWindow, &QWidget::setVisible);

  NewContourDock = new QDockWidget(tr("New Contour"), this);
  NewContourDock->setObjectName("NewContourWindow");
  NewContourTool = new TNewContourToolWindow(NewContourDock);
  NewContourDock->setWidget(NewContourTool);
  addDockWidget(Qt::LeftDockWidgetArea, NewContourDock);
  NewContourDock->hide();
  ConnectGlyphEditorCommands();
}

void TCVLMainForm::RestorePosition() {
  std::string text;
  if (!FStore.ReadString(kSectionMainWindow, "Position", text)) {
    resize(1000, 720);
    return;
  }
  TWindowPosition p = ParseWindowPosition(text);
  if (p.Maximized) {
    setWindowState(windowState() | Qt::WindowMaximized);
    return;
  }
  QRect g = geometry();
  if (p.Left) g.moveLeft(*p.Left);
  if (p.Top) g.moveTop(*p.Top);
  if (p.Width) g.setWidth(std::max(200, *p.Width));
  if (p.Height) g.setHeight(std::max(150, *p.Height));
  move(g.topLeft());
  resize(g.size());
}

void TCVLMainForm::StorePosition() {
  QRect g = isMaximized() ? normalGeometry() : QRect(pos(), size());
  FStore.WriteString(kSectionMainWindow, "Position",
                     FormatWindowPosition(isVisible(), isMaximized(), g.left(), g.top(), g.width(), g.height()));
}

void TCVLMainForm::FormShowFirstIdle() {
  if (!FirstIdle) return;
  FirstIdle = false;
  if (!CommandLine.isEmpty()) Guarded([&] { OpenFontFile(CommandLine.first()); });
  QApplication::processEvents();
  // The tip of the day is not part of this version; "ShowOnStartup" is kept for it.
  emit FirstIdleDone();
}

// ---------------------------------------------------------------------------------------------
// windows

QWidget* TCVLMainForm::ActiveChild() const {
  QMdiSubWindow* sub = FArea->activeSubWindow();
  if (!sub) sub = FArea->currentSubWindow();
  return sub ? sub->widget() : nullptr;
}

TMDIChild* TCVLMainForm::FontWindowOf(QWidget* window) const {
  if (!window) return nullptr;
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
  for (QMdiSubWindow* sub : FArea->subWindowList())
    if (!sub->isHidden() && sub->widget()) list << sub;
  return list;
}

TMDIChild* TCVLMainForm::CreateFontWindow(const QString& fileName, std::unique_ptr<TFTfont> font) {
  auto* child = new TMDIChild(nullptr, this);
  child->SetWindowNumber(NextWindowNumber(FArea));
  child->SetFileName(fileName);
  QMdiSubWindow* sub = FArea->addSubWindow(child);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  SetWindowNumberOf(sub, child->WindowNumber());
  connect(child, &TMDIChild::FontWindowClosed, this, [this] {
    QTimer::singleShot(0, this, [this] { UpdateMenuItems(); });
  });
  sub->resize(std::min(FArea->width() * 3 / 4, 760), std::min(FArea->height() * 3 / 4, 560));
  sub->show();
  FArea->setActiveSubWindow(sub);
  child->AttachFont(std::move(font));
  UpdateMenuItems();
  child->FormResize();
  return child;
}

// ---------------------------------------------------------------------------------------------
// file commands

QString TCVLMainForm::BackupName(const QString& path) {
  QFileInfo fi(path);
  QString base = fi.completeBaseName().isEmpty() ? fi.fileName() : fi.completeBaseName();
  if (fi.suffix().isEmpty()) base = fi.fileName();
  QString name = base + ".~bk";
  // A font in a system fonts folder is backed up in the program's own folder.
  if (IsInSystemFontsFolder(path)) return UserDataFolder() + name;
  return fi.absolutePath() + "/" + name;
}

bool TCVLMainForm::BackupOnOpen(const QString& path) {
  QString backup = BackupName(path);
  if (QFileInfo::exists(backup)) return true;  // the first opening's copy is kept
  QDir().mkpath(QFileInfo(backup).absolutePath());
  return QFile::copy(path, backup);
}

TMDIChild* TCVLMainForm::OpenFontFile(const QString& path) {
  std::string p = path.toStdString();
  try {
    RecentFiles.Remove(p);
    RefreshRecentMenu();
  } catch (const std::exception&) {
    Info("RemoveFileFromMostRecentClosedFiles" + p);
  }
  auto font = std::make_unique<TFTfont>();
  if (!font->LoadFromFile(p)) return nullptr;
  if (CVLSettings().BackupOriginal) {
    bool backedUp = false;
    try {
      backedUp = BackupOnOpen(path);
    } catch (const std::exception&) {
    }
    if (!backedUp) Info("Could not backup " + p);
  }
  TMDIChild* child = nullptr;
  try {
    child = CreateFontWindow(QFileInfo(path).absoluteFilePath(), std::move(font));
  } catch (const std::exception&) {
    Info("CreateMDIChild(" + p);
    return nullptr;
  }
  emit FontOpened(child->FileName());
  return child;
}

TMDIChild* TCVLMainForm::NewFont(int choice, const QString& templatePath) {
  std::unique_ptr<TFTfont> font = MakeNewFont(choice, templatePath);
  if (!font) return nullptr;
  font->Untitled = true;
  return CreateFontWindow("Noname.ttf", std::move(font));
}

bool TCVLMainForm::SaveWindow(TMDIChild& window) {
  if (!window.FontData()) return false;
  bool saved = window.SaveFont();  // clears Modified only on success
  UpdateMenuItems();
  return saved;
}

bool TCVLMainForm::SaveWindowAs(TMDIChild& window) {
  TFTfont* font = window.FontData();
  if (!font) return false;
  QString oldName = window.FileName();
  QString proposed = oldName;
  if (IsInSystemFontsFolder(oldName)) proposed = UserFontsFolder() + QFileInfo(oldName).fileName();
  QString chosen;
  while (true) {
    chosen = AskSaveAsFileName(proposed);
    if (chosen.isEmpty()) return false;
    if (IsInSystemFontsFolder(chosen) && chosen.compare(oldName, Qt::CaseInsensitive) != 0) {
      TMsgAnswer a = DefaultPrompter().Message(
          TMsgKind::Warning, "Saving fonts in the system fonts folder could confuse your system. Continue anyway?",
          TMsgButtons::YesNoCancel);
      if (a == TMsgAnswer::Cancel) return false;
      if (a == TMsgAnswer::No) {
        proposed = chosen;
        continue;
      }
    }
    break;
  }
  if (QFileInfo(chosen).suffix().isEmpty()) chosen += ".ttf";
  // The window takes the new name only when the font was written there: a failed save
  // leaves the window showing the file the font still belongs to.
  bool wasUntitled = font->Untitled;
  font->Untitled = false;
  bool saved = false;
  try {
    saved = font->SaveToFile(chosen.toStdString());
  } catch (...) {
    font->Untitled = wasUntitled;
    UpdateMenuItems();
    throw;
  }
  if (saved) {
    font->Modified = false;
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
  int choice = 1;
  QString path;
  if (!AskNewFont(choice, path)) return;
  NewFont(choice, path);
}

void TCVLMainForm::FileOpenFontFileItemClick() {
  QString name = AskOpenFileName();
  if (name.isEmpty()) return;
  if (!QFileInfo(name).isFile()) {
    DefaultPrompter().Message(TMsgKind::Error, "File not found: " + name.toStdString(), TMsgButtons::OK);
    return;
  }
  OpenFontFile(name);
}

void TCVLMainForm::ReopenFile(int index) {
  if (index < 0 || index >= int(RecentFiles.Entries().size())) return;
  std::string path = RecentFiles.Entries()[size_t(index)];
  if (QFileInfo(QString::fromStdString(path)).isFile()) {
    OpenFontFile(QString::fromStdString(path));
  } else {
    DefaultPrompter().Message(TMsgKind::Error, "File not found: " + path, TMsgButtons::OK);
    RecentFiles.Remove(path);
    RefreshRecentMenu();
  }
}

void TCVLMainForm::FileSaveItemClick() {
  if (TMDIChild* w = FontWindowOf(ActiveChild())) SaveWindow(*w);
}

void TCVLMainForm::FileSaveAsItemClick() {
  if (TMDIChild* w = FontWindowOf(ActiveChild())) SaveWindowAs(*w);
}

void TCVLMainForm::FileSaveAllItemClick() {
  for (TMDIChild* w : FontWindows())
    if (w->FontData()) Guarded([&] { w->SaveFont(); });
  UpdateMenuItems();
}

void TCVLMainForm::FileCloseItemClick() {
  if (TMDIChild* w = FontWindowOf(ActiveChild())) {
    for (QMdiSubWindow* sub : SubWindows())
      if (sub->widget() == w) sub->close();
  }
  UpdateMenuItems();
}

void TCVLMainForm::FileCloseAllItemClick() {
  std::vector<QMdiSubWindow*> windows;
  for (QMdiSubWindow* sub : SubWindows())
    if (qobject_cast<TMDIChild*>(sub->widget()) && windows.size() < 100) windows.push_back(sub);
  for (QMdiSubWindow* sub : windows) sub->close();
  UpdateMenuItems();
}

// ---------------------------------------------------------------------------------------------
// Edit

TkelUndoRedoRepeat* TCVLMainForm::ActiveEngine() const {
  if (TGlyphEditForm* e = ActiveGlyphEditor()) return e->Model() ? &e->UndoEngine() : nullptr;
  TMDIChild* w = ActiveFontWindow();
  if (!w || !w->FontLoaded() || !w->FontData()) return nullptr;
  return w->FontData()->UndoEngine.get();
}

void TCVLMainForm::EditUndo(TMDIChild& w) {
  if (w.FontData()) w.FontData()->Modified = true;
  if (ConfirmCloseGlyphEditors(w)) w.UndoStep();
  UpdateMenuItems();
}

void TCVLMainForm::EditRedo(TMDIChild& w) {
  if (w.FontData()) w.FontData()->Modified = true;
  if (ConfirmCloseGlyphEditors(w)) w.RedoStep();
  UpdateMenuItems();
}

void TCVLMainForm::EditUndoItemClick() {
  if (TMDIChild* w = ActiveFontWindow()) EditUndo(*w);
  else if (TGlyphEditForm* e = ActiveGlyphEditor()) e->Undo();
  UpdateMenuItems();
}

void TCVLMainForm::EditRedoItemClick() {
  if (TMDIChild* w = ActiveFontWindow()) EditRedo(*w);
  else if (TGlyphEditForm* e = ActiveGlyphEditor()) e->Redo();
  UpdateMenuItems();
}

void TCVLMainForm::EditRepeatItemClick() {
  if (TGlyphEditForm* e = ActiveGlyphEditor()) e->Repeat();
  if (TMDIChild* w = ActiveFontWindow()) {
    if (w->FontData()) w->FontData()->Modified = true;
    if (ConfirmCloseGlyphEditors(*w)) w->RepeatStep();
  }
  UpdateMenuItems();
}

QStringList TCVLMainForm::UndoDropDownNames() {
  QStringList names;
  if (TGlyphEditForm* e = ActiveGlyphEditor()) {
    if (e->Model())
      for (const std::string& n : e->UndoEngine().UndoList()) names << QString::fromStdString(n);
    return names;
  }
  TMDIChild* w = ActiveFontWindow();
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
  if (!w || !w->FontData()) return;
  TkelUndoRedoRepeat& engine = *w->FontData()->UndoEngine;
  w->LockRedraw();
  try {
    for (int i = 0; i < n; ++i) undo ? engine.Undo() : engine.Redo();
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

void TCVLMainForm::EditCut(TMDIChild& w) {
  if (ConfirmCloseGlyphEditors(w)) w.CutGlyphs();
  UpdateMenuItems();
}

void TCVLMainForm::EditCopy(TMDIChild& w) {
  w.CopyGlyphs();
  UpdateMenuItems();
}

void TCVLMainForm::EditPaste(TMDIChild& w) {
  if (ConfirmCloseGlyphEditors(w)) w.PasteGlyphs();
  UpdateMenuItems();
}

void TCVLMainForm::GlyphDelete(TMDIChild& w) {
  if (ConfirmCloseGlyphEditors(w)) w.DeleteSelected();
}

void TCVLMainForm::GlyphClear(TMDIChild& w) {
  if (ConfirmCloseGlyphEditors(w)) w.ClearSelected();
  UpdateMenuItems();
}

void TCVLMainForm::EditCutItemClick() {
  if (TMDIChild* w = ActiveFontWindow()) EditCut(*w);
  else if (TGlyphEditForm* e = ActiveGlyphEditor()) e->Cut();
  UpdateMenuItems();
}

void TCVLMainForm::EditCopyItemClick() {
  if (TMDIChild* w = ActiveFontWindow()) EditCopy(*w);
  else if (TGlyphEditForm* e = ActiveGlyphEditor()) e->Copy();
  UpdateMenuItems();
}

void TCVLMainForm::EditPasteItemClick() {
  if (TMDIChild* w = ActiveFontWindow()) EditPaste(*w);
  else if (TGlyphEditForm* e = ActiveGlyphEditor()) e->Paste();
  UpdateMenuItems();
}

void TCVLMainForm::EditSelectAllItemClick() {
  if (TMDIChild* w = ActiveFontWindow()) w->SetAllSelected(true);
  else if (TGlyphEditForm* e = ActiveGlyphEditor()) e->SelectAll();
}

void TCVLMainForm::EditClearSelectionItemClick() {
  if (TMDIChild* w = ActiveFontWindow()) w->SetAllSelected(false);
  else if (TGlyphEditForm* e = ActiveGlyphEditor()) e->ClearSelection();
}

void TCVLMainForm::EditOptionsItemClick() {
  TCVLOptionsForm form(FStore, QCoreApplication::applicationFilePath(), this);
  form.UpdateAllUndoObjects = [this] { UpdateAllUndoObjects(); };
  if (form.exec() == QDialog::Accepted) Refresh();
}

bool TCVLMainForm::ConfirmCloseGlyphEditors(TMDIChild& window) {
  std::vector<QMdiSubWindow*> editors;
  for (QMdiSubWindow* sub : SubWindows()) {
    int32_t n = WindowNumberOf(sub);
    if (n % 100 != 0 && SameFont(n, window.WindowNumber())) editors.push_back(sub);
  }
  if (editors.empty() && window.EditorCount() <= 0) return true;
  TMsgAnswer a = DefaultPrompter().Message(
      TMsgKind::Information,
      "Can't perform this operation when \"Glyph Edit Windows\" are open.\n\rDo you want to close these Windows?",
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
  if (!w || !w->FontLoaded() || !ConfirmCloseGlyphEditors(*w)) return;
  int position = TFormInsert::AfterLast, count = 1;
  if (!AskInsertGlyphs(w->SelectedCount(), position, count)) return;
  if (w->InsertGlyphs(position, count)) UpdateMenuItems();
}

void TCVLMainForm::GlyphDeleteItemClick() {
  if (TMDIChild* w = ActiveFontWindow()) GlyphDelete(*w);
  else if (TGlyphEditForm* e = ActiveGlyphEditor()) e->DeleteSelection();
  UpdateMenuItems();
}

void TCVLMainForm::GlyphClearItemClick() {
  TMDIChild* w = ActiveFontWindow();
  if (!w || !w->FontLoaded()) return;
  GlyphClear(*w);
}

// ---------------------------------------------------------------------------------------------
// Utilities

void TCVLMainForm::UtilitiesFixMappingsItemClick() {
  TMDIChild* w = ActiveFontWindow();
  if (!w || !w->FontData() || !w->FontData()->Cmap()) return;
  TFTfont& font = *w->FontData();
  int n = font.Cmap()->FixMappings(font.GlyphCount());
  if (n <= 0) {
    Info("All mappings are valid.");
  } else {
    font.Modified = true;
    Info("Fixed " + std::to_string(n) + " mappings");
  }
  w->Redraw();
  UpdateMenuItems();
}

void TCVLMainForm::UtilitiesFixPostscriptItemClick() {
  TMDIChild* w = ActiveFontWindow();
  if (!w || !w->FontData() || !w->FontData()->Post()) return;
  TFTfont& font = *w->FontData();
  int n = font.Post()->FixGlyphNames(font.GlyphCount());
  if (n <= 0) {
    Info("All postscript names are valid.");
  } else {
    font.Modified = true;
    Info("Removed " + std::to_string(n) + " postscript names");
  }
  w->Redraw();
  UpdateMenuItems();
}

void TCVLMainForm::UtilitiesAdjustMappingsItemClick() {
  TMDIChild* w = ActiveFontWindow();
  if (!w || !w->FontData() || !w->FontData()->Cmap()) return;
  w->FontData()->Cmap()->ShiftCodes(-256);
  w->Redraw();
  UpdateMenuItems();
}

// ---------------------------------------------------------------------------------------------
// View, Window, Help

void TCVLMainForm::Refresh() {
  for (TMDIChild* w : FontWindows()) {
    w->UpdateScrollRange();
    w->Redraw();
  }
  for (QMdiSubWindow* sub : SubWindows()) {
    if (auto* e = qobject_cast<TGlyphEditForm*>(sub->widget())) e->Repaint();
    else if (!qobject_cast<TMDIChild*>(sub->widget())) sub->widget()->update();
  }
}

void TCVLMainForm::ViewRefreshItemClick() { Refresh(); }

void TCVLMainForm::ViewMenuPopup() {
  Action("ViewMenuBarItem")->setChecked(MenuToolBar->isVisible());
  Action("ViewDrawingBarItem")->setChecked(DrawingToolBar->isVisible());
  Action("ViewTransformationItem")->setChecked(TransformWindow->isVisible());
  Action("ViewStatusbarItem")->setChecked(statusBar()->isVisible());
}

void TCVLMainForm::GeneralMenuPopup() {
  TMDIChild* w = FontWindowOf(ActiveChild());
  bool glyphs = w && w->FontData() && w->FontData()->GlyphCount() > 0;
  for (const char* name : {"GeneralPostItem", "GeneralCmapItem", "GeneralKerningItem"})
    SetEnabled(Action(name), glyphs && ChildCount() > 0);
}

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
    QAction* a = FWindowMenu->addAction(QString("&%1 %2").arg(i++).arg(title));
    a->setCheckable(true);
    a->setChecked(sub == FArea->activeSubWindow());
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
  TUndoCaption c = UndoCaption(kind, can, name);
  action->setText(QString::fromStdString(c.Caption));
  action->setStatusTip(QString::fromStdString(c.Hint));
  action->setToolTip(QString::fromStdString(c.Hint));
  SetEnabled(action, can);
}

void TCVLMainForm::UpdateMenuItems() {
  if (FClosing) return;
  const int c = ChildCount();
  const bool any = c > 0;
  // 1.
  for (const char* name :
       {"FileCloseItem", "FileCloseAllItem", "FileSaveItem", "FileSaveAsItem", "FileSaveAllItem", "FilePrintItem",
        "FontTestItem", "FontInstallItem", "FontMonospacedItem", "FontInfoItem", "GeneralHeaderItem",
        "GeneralMetricsItem", "GeneralPlatformItem", "GeneralNameItem", "GeneralPostItem", "GeneralCmapItem",
        "GeneralKerningItem", "GeneralGrayscaleItem", "UtilitiesFixMappingsItem", "UtilitiesFixPostscriptItem",
        "UtilitiesAdjustMappingsItem", "GlyphInsertItem", "GlyphDeleteItem", "GlyphClearItem", "EditSelectAllItem",
        "EditClearSelectionItem", "ContoursDeleteItem", "ViewRefreshItem", "WindowCascadeItem", "WindowTileItem",
        "WindowArrangeIconsItem", "WindowMinimizeAllItem"})
    SetEnabled(Action(name), any);
  SetEnabled(Action("ContoursNewItem"), false);
  SetEnabled(Action("ModeContourItem"), false);
  SetEnabled(Action("ModePointItem"), false);

  QAction* undo = Action("EditUndoItem");
  QAction* redo = Action("EditRedoItem");
  QAction* repeat = Action("EditRepeatItem");
  const char* editorCommands[] = {"ContoursNewItem", "ContoursChangeDirectionItem", "ContoursImportImageItem",
                                  "PointsAddItem",   "PointsDeleteItem",            "PointsOnCurveItem",
                                  "PointsOffCurveItem", "ModeContourItem",          "ModePointItem"};
  auto disableDrawing = [&] {
    for (const char* name : editorCommands) SetEnabled(Action(name), false);
    for (QAction* a : DrawingToolBar->actions())
      if (a->property("DrawingTool").toBool()) a->setEnabled(false);
    ZoomField->setEnabled(false);
    ZoomField->clear();
  };

  if (any) {
    // 2.1
    bool modified = false;
    for (TMDIChild* w : FontWindows())
      if (w->FontData() && w->FontData()->Modified) modified = true;
    SetEnabled(Action("FileSaveAllItem"), modified);
    TMDIChild* active = ActiveFontWindow();
    if (active) {
      // 2.2
      SetEnabled(Action("EditPasteItem"), ClipboardHasGlyphSelection());
      if (TkelUndoRedoRepeat* e = ActiveEngine()) {
        ApplyUndoCaption(undo, TUndoKind::Undo, e->CanUndo(), e->UndoName());
        ApplyUndoCaption(redo, TUndoKind::Redo, e->CanRedo(), e->RedoName());
        ApplyUndoCaption(repeat, TUndoKind::Repeat, e->CanRepeat(), e->RepeatName());
      } else {
        ApplyUndoCaption(undo, TUndoKind::Undo, false, "");
        ApplyUndoCaption(redo, TUndoKind::Redo, false, "");
        ApplyUndoCaption(repeat, TUndoKind::Repeat, false, "");
      }
      SetEnabled(Action("GlyphInsertItem"), true);
      SetEnabled(Action("GlyphDeleteItem"), true);
      SetEnabled(Action("GlyphClearItem"), true);
      disableDrawing();
      active->UpdateSelectionCommands();
    } else if (TGlyphEditForm* editor = ActiveGlyphEditor()) {
      // 2.3
      UpdateGlyphEditorCommands(editor);
    } else {
      // Any other window: no font commands.
      SetEnabled(Action("EditPasteItem"), false);
      ApplyUndoCaption(undo, TUndoKind::Undo, false, "");
      ApplyUndoCaption(redo, TUndoKind::Redo, false, "");
      ApplyUndoCaption(repeat, TUndoKind::Repeat, false, "");
      SetEnabled(Action("GlyphInsertItem"), false);
      SetEnabled(Action("GlyphDeleteItem"), false);
      SetEnabled(Action("GlyphClearItem"), false);
      SetEnabled(Action("EditCutItem"), false);
      SetEnabled(Action("EditCopyItem"), false);
      disableDrawing();
    }
  } else {
    // 3.
    for (const char* name : {"EditCutItem", "EditCopyItem", "EditPasteItem"}) SetEnabled(Action(name), false);
    ApplyUndoCaption(undo, TUndoKind::Undo, false, "");
    ApplyUndoCaption(redo, TUndoKind::Redo, false, "");
    ApplyUndoCaption(repeat, TUndoKind::Repeat, false, "");
    disableDrawing();
  }
  if (TGlyphEditForm* editor = ActiveGlyphEditor()) editor->UpdateTransformWindow();
  else TransformTool->DisableAll();
  // 4. The toolbar buttons follow their actions; the drop-down buttons take their hints.
  UndoButton->setToolTip(undo->toolTip());
  RedoButton->setToolTip(redo->toolTip());
}

void TCVLMainForm::SelectionChanged(TMDIChild& window, int selectedCount) {
  if (&window != ActiveFontWindow()) return;
  bool some = selectedCount > 0;
  for (const char* name :
       {"EditCopyItem", "EditCutItem", "GlyphDeleteItem", "GlyphClearItem", "EditClearSelectionItem"})
    SetEnabled(Action(name), some);
}

void TCVLMainForm::FontWindowActivated(TMDIChild&) { TransformTool->DisableAll(); }

void TCVLMainForm::AddRecentFile(const QString& path) {
  RecentFiles.Add(path.toStdString());
  RefreshRecentMenu();
}

void TCVLMainForm::ShowHint(const QString& hint) { statusBar()->showMessage(hint); }

void TCVLMainForm::ReportError(const std::exception& error) { ShowGeneralErrorReport(error); }

void TCVLMainForm::RefreshRecentMenu() {
  RecentFiles.Refresh();
  const auto& files = RecentFiles.Entries();
  for (size_t i = 0; i < RecentItems.size(); ++i) {
    QAction* a = RecentItems[i];
    a->setVisible(false);
    if (i < files.size()) {
      QString path = QString::fromStdString(files[i]);
      a->setText(QString(path).replace("&", "&&"));
      a->setStatusTip(path);
      a->setVisible(true);
    }
  }
  FReopenMenu->setEnabled(!files.empty());
}

void TCVLMainForm::ClipboardChanged() {
  if (ActiveFontWindow()) SetEnabled(Action("EditPasteItem"), ClipboardHasGlyphSelection());
  else if (ActiveGlyphEditor()) SetEnabled(Action("EditPasteItem"), ClipboardHasGlyphContours());
}

void TCVLMainForm::ZoomFieldEnter() {
  bool ok = false;
  double v = ZoomField->text().trimmed().toDouble(&ok);
  if (!ok) {
    ZoomField->setText(ZoomTextBackup);
    return;
  }
  if (TGlyphEditForm* e = ActiveGlyphEditor()) {
    DrawingToolBar->setFocus();
    e->ZoomFieldEntered(ZoomField->text());
  } else {
    ZoomField->setText(QString::number(v, 'f', 2));
    DrawingToolBar->setFocus();
  }
}

bool TCVLMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ZoomField) {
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
  if (tag != kHandOverTag) return tag;
  if (!ReadyForHandOver) return kHandOverBusy;
  try {
    if (!name.isEmpty()) OpenFontFile(name);
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
  } catch (const std::exception&) {
    Info("Nasty bug, " + name.toStdString());
  }
  return kHandOverTag;
}

void TCVLMainForm::dragEnterEvent(QDragEnterEvent* event) {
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
  for (const QString& f : files) Guarded([&] { OpenFontFile(f); });
}

void TCVLMainForm::closeEvent(QCloseEvent* event) {
  Guarded([&] { FileCloseAllItemClick(); });
  QApplication::processEvents();
  if (ChildCount() > 0) {
    event->ignore();
    return;
  }
  FClosing = true;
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
  TGlyphEditForm* editor = OpenGlyphEditorWindow(FArea, window, glyphIndex, this);
  if (editor) {
    connect(editor, &TGlyphEditForm::EditorClosed, this, [this] {
      QTimer::singleShot(0, this, [this] { UpdateMenuItems(); });
    });
  }
  UpdateMenuItems();
  return editor != nullptr;
}

void TCVLMainForm::ShowZoom(double zoom) { ZoomField->setText(QString::number(zoom / 10.0, 'f', 2)); }

void TCVLMainForm::ShowStatus(int panel, const QString& text) {
  if (QLabel* label = panel == 0 ? FMousePanel : FSelectionPanel) label->setText(text);
}

bool TCVLMainForm::BearingsShown() const { return Action("ShowBearingsButton")->isChecked(); }

void TCVLMainForm::ShowNewContourWindow(bool visible) { NewContourDock->setVisible(visible); }

void TCVLMainForm::ZoomToolEnded() {
  QAction* zoomIn = Action("ZoomInButton");
  const QSignalBlocker block(zoomIn);
  zoomIn->setChecked(false);
}

void TCVLMainForm::GlyphMadeEmpty() {
  for (TMDIChild* w : FontWindows()) w->Redraw();
  UpdateMenuItems();
}

void TCVLMainForm::GlyphEditorActivated(TGlyphEditForm* editor) {
  editor->FormActivate();
  const QSignalBlocker blockAll(Action("ShowAllPointsButton"));
  const QSignalBlocker blockOn(Action("ShowOnCurveButton"));
  Action(editor->ShowAllPoints() ? "ShowAllPointsButton" : "ShowOnCurveButton")->setChecked(true);
}

void TCVLMainForm::ConnectGlyphEditorCommands() {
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
  onEditor("PointsAddItem", [](TGlyphEditForm* e) { e->AddPoints(); });
  onEditor("PointsDeleteItem", [](TGlyphEditForm* e) { e->DeletePoints(); });
  onEditor("PointsOnCurveItem", [](TGlyphEditForm* e) { e->SetOnCurve(true); });
  onEditor("PointsOffCurveItem", [](TGlyphEditForm* e) { e->SetOnCurve(false); });
  onEditor("ZoomOutButton", [](TGlyphEditForm* e) { e->ZoomOut(); });
  onEditor("CenterGlyphButton", [](TGlyphEditForm* e) { e->Fit(); });
  onEditor("ShowAllPointsButton", [](TGlyphEditForm* e) { e->SetShowAllPoints(true); });
  onEditor("ShowOnCurveButton", [](TGlyphEditForm* e) { e->SetShowAllPoints(false); });
  onEditor("ShowBearingsButton", [](TGlyphEditForm* e) { e->Repaint(); });
  onEditor("ShowGridButton", [](TGlyphEditForm* e) { e->Repaint(); });
  // The zoom-in button stays down while the zoom tool waits for its click.
  connect(Action("ZoomInButton"), &QAction::toggled, this, [this](bool down) {
    Guarded([&] {
      TGlyphEditForm* e = ActiveGlyphEditor();
      if (!e) return;
      if (down) e->StartZoomTool();
      else if (e->ToolState() == TGlyphEditForm::tsZoomTool) e->CancelTool();
    });
  });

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
  FMousePanel->setObjectName("MousePositionPanel");
  FMousePanel->setMinimumWidth(90);
  FSelectionPanel = new QLabel(statusBar());
  FSelectionPanel->setObjectName("SelectionPanel");
  FSelectionPanel->setMinimumWidth(220);
  statusBar()->addPermanentWidget(FMousePanel);
  statusBar()->addPermanentWidget(FSelectionPanel);
}

void TCVLMainForm::onActive(void (TGlyphEditForm::*f)()) {
  Guarded([&] {
    if (TGlyphEditForm* e = ActiveGlyphEditor()) (e->*f)();
    UpdateMenuItems();
  });
}

void TCVLMainForm::UpdateGlyphEditorCommands(TGlyphEditForm* editor) {
  SetEnabled(Action("EditPasteItem"), ClipboardHasGlyphContours());
  SetEnabled(Action("GlyphInsertItem"), false);
  SetEnabled(Action("GlyphDeleteItem"), false);
  SetEnabled(Action("GlyphClearItem"), false);
  const bool model = editor->Model() != nullptr;
  const bool contourMode = editor->ContourMode();
  const bool contours = model && contourMode && !editor->SelectedContours().Empty();
  const bool points = model && !contourMode && !editor->SelectedPoints().Empty();
  SetEnabled(Action("EditCutItem"), editor->CanCutCopy());
  SetEnabled(Action("EditCopyItem"), editor->CanCutCopy());
  SetEnabled(Action("ContoursDeleteItem"), contours);
  SetEnabled(Action("ContoursChangeDirectionItem"), contours);
  SetEnabled(Action("ContoursNewItem"), model && contourMode);
  SetEnabled(Action("ContoursImportImageItem"), model && contourMode);
  for (const char* name : {"PointsAddItem", "PointsDeleteItem", "PointsOnCurveItem", "PointsOffCurveItem"})
    SetEnabled(Action(name), points);
  SetEnabled(Action("ModeContourItem"), model);
  SetEnabled(Action("ModePointItem"), model);
  Action("ModeContourItem")->setChecked(contourMode);
  Action("ModePointItem")->setChecked(!contourMode);
  for (QAction* a : DrawingToolBar->actions())
    if (a->property("DrawingTool").toBool()) a->setEnabled(model);
  auto show = [this](const char* name, bool on) {
    QAction* a = Action(name);
    const QSignalBlocker block(a);
    a->setChecked(on);
  };
  show("ContourModeButton", contourMode);
  show("PointModeButton", !contourMode);
  show("ShowAllPointsButton", editor->ShowAllPoints());
  show("ShowOnCurveButton", !editor->ShowAllPoints());
  show("SnapButton", CVLSettings().SnapToGridlines);
  show("ZoomInButton", editor->ToolState() == TGlyphEditForm::tsZoomTool ||
                           editor->ToolState() == TGlyphEditForm::tsZoomDrag);
  ZoomField->setEnabled(model);
  if (!ZoomField->hasFocus()) ShowZoom(editor->Zoom());
  if (TkelUndoRedoRepeat* e = model ? &editor->UndoEngine() : nullptr) {
    ApplyUndoCaption(Action("EditUndoItem"), TUndoKind::Undo, e->CanUndo(), e->UndoName());
    ApplyUndoCaption(Action("EditRedoItem"), TUndoKind::Redo, e->CanRedo(), e->RedoName());
    ApplyUndoCaption(Action("EditRepeatItem"), TUndoKind::Repeat, e->CanRepeat(), e->RepeatName());
  } else {
    ApplyUndoCaption(Action("EditUndoItem"), TUndoKind::Undo, false, "");
    ApplyUndoCaption(Action("EditRedoItem"), TUndoKind::Redo, false, "");
    ApplyUndoCaption(Action("EditRepeatItem"), TUndoKind::Repeat, false, "");
  }
}

}  // namespace cvl
