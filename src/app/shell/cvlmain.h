#pragma once
// The main window: the frame that holds every font window, its menus and toolbars, the file
// commands, the dispatch of each command to the window it concerns and the refresh of the
// command states.
//
// Every command is a QAction member of this window, created by one Create...Menu function per
// menu and enabled in one place, UpdateMenuItems. A new menu (the glyph editors' Mode, Contours
// and Points commands, for instance) adds its actions as members, creates them in its own
// Create...Menu function and sets their states in UpdateMenuItems.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "base/shellrules.h"
#include "editors/glyphedit.h"
#include "shell/commandguard.h"
#include "shell/cvlabout.h"
#include "shell/cvlchildwin.h"

class QAction;
class QActionGroup;
class QDockWidget;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMdiArea;
class QPrinter;
class QMdiSubWindow;
class QMenu;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace cvl {

class TFTfont;
class TAutohintForm;
class TFontInstallWizardForm;
class TSamplesWindow;
class TSettingsStore;
class TViewCurrentForm;
class TkelUndoRedoRepeat;

// The application's general error report: shows an unexpected error; the command it ended
// is over, the program goes on.

class TCVLMainForm : public QMainWindow, public TFontWindowHost, public TGlyphEditorHost {
  Q_OBJECT
public:
  // store: where the window keeps its position, toolbars and recent files.
  explicit TCVLMainForm(TSettingsStore& store, QWidget* parent = nullptr);
  ~TCVLMainForm() override;

  // ---- state
  bool ReadyForHandOver = false;
  bool FirstIdle = true;
  int32_t GridDistance = -50;
  QString ZoomTextBackup;
  TRecentFiles RecentFiles;
  QStringList CommandLine;  // the arguments after the program name
  bool TipAtStart = false;  // the program entry sets it: the tip of the day at the first idle moment

  // The frame of a first start (no stored position) on a screen with this available area:
  // 1000 x 720 where that fits, else the whole area, centred.
  static QRect FirstRunGeometry(const QRect& available);

  // Shows the main window as it was stored: maximised, or at its stored (or first-run) place.
  void ShowAsStored();
  bool StartsMaximized() const { return FStartMaximized; }

  // ---- windows
  QMdiArea* MDIArea() const { return FArea; }
  // The active child window's widget (a font window or a glyph editor), nullptr when none.
  QWidget* ActiveChild() const;
  // The font window whose number is the active window's number with its last two digits cleared.
  TMDIChild* FontWindowOf(QWidget* window) const;
  TMDIChild* ActiveFontWindow() const;   // the active child when it is a font window
  std::vector<TMDIChild*> FontWindows() const;
  int ChildCount() const;
  QList<QMdiSubWindow*> SubWindows() const;  // the open child windows
  // The open font window of a file (the same file under any path that leads to it).
  TMDIChild* FontWindowOfFile(const QString& path) const;

  // ---- file commands
  // Opens a font in a new font window, or activates the window that already shows it; the
  // window, or nullptr when the font did not load (a missing or unreadable file is reported).
  TMDIChild* OpenFontFile(const QString& path);
  TMDIChild* NewFont(int choice, const QString& templatePath);
  bool SaveWindow(TMDIChild& window);     // File > Save on a window
  bool SaveWindowAs(TMDIChild& window);   // File > Save As on a window
  // Asks every font window to close, one after the other; stops at the first that stays
  // open (its save question was cancelled). True when all closed.
  bool CloseAllFontWindows();
  // The backup name of a font file on opening ("" when none is needed).
  static QString BackupName(const QString& path);
  // Makes the ".~bk" copy when none exists; false when copying failed.
  static bool BackupOnOpen(const QString& path);
  // The Save As dialog on a proposed absolute file name: it opens in the name's folder with
  // the name selected, and adds ".ttf" to a name typed without extension.
  std::unique_ptr<QFileDialog> MakeSaveAsDialog(const QString& proposed);

  // Dialog hooks (tests replace them): the open dialog and the save dialog (proposed name in,
  // chosen name out, empty = cancelled).
  std::function<QString()> AskOpenFileName;
  std::function<QString(const QString& proposed)> AskSaveAsFileName;
  // The new-font dialog: choice and template path; false when cancelled.
  std::function<bool(int& choice, QString& path)> AskNewFont;
  // The insert dialog: position and count for a number of selected glyphs; false when cancelled.
  std::function<bool(int selected, int& position, int& count)> AskInsertGlyphs;

  // ---- command states
  void UpdateMenuItems() override;
  void UpdateAllUndoObjects();
  bool ConfirmCloseGlyphEditors(TMDIChild& window) override;
  void RefreshRecentMenu();
  void Refresh();

  // ---- hand-over receiver: the answer tag for a record. The answer comes at once; the file
  // opens as soon as no modal dialog or message is open.
  uint32_t ReceiveHandOver(uint32_t tag, const QString& name);
  QStringList PendingHandOvers() const { return FPendingHandOvers; }

  // ---- the menu commands (named after their entries)
  void FileNewItemClick();
  void FileOpenFontFileItemClick();
  void ReopenFile(int index);
  void FileSaveItemClick();
  void FileSaveAsItemClick();
  void FileSaveAllItemClick();
  void FileCloseItemClick();
  void FileCloseAllItemClick();
  // ---- printing: File > Print... on the active font window
  void FilePrintItemClick();
  // ---- end of printing
  // ---- font test and install: Font > Test..., Font > Install..., File > Open > Installed Font...
  void FontTestItemClick();
  void FontInstallItemClick();
  void FileOpenInstalledItemClick();
  // Dialog hooks (tests replace them): the test window (unset: it is shown and stays open
  // beside the editor until closed), the install wizard (unset: the modal wizard; true when
  // it installed the font), the installed-fonts dialog (unset: the modal dialog; the chosen
  // file, "" when cancelled).
  std::function<void(TViewCurrentForm& form)> ShowTestWindow;
  std::function<bool(TFontInstallWizardForm& wizard)> RunInstallWizard;
  std::function<QString()> AskInstalledFont;
  // ---- end of font test and install

  // ---- autohint: Font > Autohint..., View > Flag Unhinted Glyphs
  void FontAutohintItemClick();
  void ViewFlagUnhintedItemClick(bool flag);
  // Dialog hook (tests replace it; unset means the modal dialog): true when the user chose OK.
  std::function<bool(TAutohintForm& form)> RunAutohintDialog;
  // ---- end of autohint
  void EditUndoItemClick();
  void EditRedoItemClick();
  void EditRepeatItemClick();
  void EditCutItemClick();
  void EditCopyItemClick();
  void EditPasteItemClick();
  void EditSelectAllItemClick();
  void EditClearSelectionItemClick();
  void EditOptionsItemClick();
  void GlyphInsertItemClick();
  void GlyphDeleteItemClick();
  void GlyphClearItemClick();
  // General > Cmap... and Platform... (cvlmain_mapping.cpp); enabled in UpdateMappingCommands.
  void GeneralCmapItemClick();
  void GeneralPlatformItemClick();
  void UpdateMappingCommands();
  void UtilitiesFixMappingsItemClick();
  void UtilitiesFixPostscriptItemClick();
  void UtilitiesAdjustMappingsItemClick();
  // ---- table dialogs: names, PostScript names, kerning, grayscale (cvlmain_tabledialogs.cpp)
  void GeneralNameItemClick();
  void GeneralPostItemClick();
  void GeneralKerningItemClick();
  void GeneralGrayscaleItemClick();
  void GeneralMenuAboutToShow();  // Post and Kerning need a font with glyphs
  // ---- end of table dialogs
  void ViewCaptionItemClick(int captionType);
  void ViewHexadecimalItemClick(bool hexadecimal);
  void ViewRefreshItemClick();
  void WindowArrangeIconsItemClick();
  void WindowMinimizeAllItemClick();
  void HelpAboutItemClick();
  // Help > New Version...: stores today as "LatestVersion" and opens the version check.
  void HelpNewVersionItemClick();
  // ---- the header, metrics and small dialogs (cvlmain_tabledialogs.cpp)
  void GeneralHeaderItemClick();
  void GeneralMetricsItemClick();
  void FontInfoItemClick();
  void FontMonospacedItemClick();
  void ViewGridOptionsItemClick();
  void ViewOverviewItemClick();
  void HelpTipItemClick();
  void ShowStartupTip();  // the tip of the day at start, without blocking
  // n steps of the Undo (Redo) drop-down list.
  void UndoSteps(int n);
  void RedoSteps(int n);
  // The names the Undo (Redo) drop-down lists for the active window, newest first.
  QStringList UndoDropDownNames();
  QStringList RedoDropDownNames();

  // ---- TFontWindowHost (the font window's own defaults carry out Cut, Copy, Paste, Delete,
  // Clear, Undo and Redo; the main window adds the menu refresh and the editor question)
  void SelectionChanged(TMDIChild& window, int selectedCount) override;
  void FontWindowActivated(TMDIChild& window) override;
  void FontModifiedChanged(TMDIChild& window) override;
  void AddRecentFile(const QString& path) override;
  void ShowHint(const QString& hint) override;

  // Looks an action up by its object name ("FileSaveItem"); for tests and scripts, the program
  // itself uses the members below.
  QAction* Action(const QString& objectName) const;
  QMenu* Menu(const QString& objectName) const;       // "FileMenu", "UtilitiesMenu", ...

  // ---- actions, by menu
  QAction* FileNewItem = nullptr;
  QAction* FileOpenInstalledItem = nullptr;
  QAction* FileOpenFontFileItem = nullptr;
  QAction* FileSaveItem = nullptr;
  QAction* FileSaveAsItem = nullptr;
  QAction* FileSaveAllItem = nullptr;
  QAction* FileCloseItem = nullptr;
  QAction* FileCloseAllItem = nullptr;
  QAction* FilePrintItem = nullptr;
  QAction* FileExitItem = nullptr;
  std::vector<QAction*> RecentItems;

  QAction* EditUndoItem = nullptr;
  QAction* EditRedoItem = nullptr;
  QAction* EditRepeatItem = nullptr;
  QAction* EditCutItem = nullptr;
  QAction* EditCopyItem = nullptr;
  QAction* EditPasteItem = nullptr;
  QAction* EditSelectAllItem = nullptr;
  QAction* EditClearSelectionItem = nullptr;
  QAction* EditOptionsItem = nullptr;

  QAction* FontTestItem = nullptr;
  QAction* FontInstallItem = nullptr;
  QAction* FontMonospacedItem = nullptr;
  QAction* FontInfoItem = nullptr;
  QAction* FontAutohintItem = nullptr;
  QAction* ViewFlagUnhintedItem = nullptr;

  QAction* GeneralHeaderItem = nullptr;
  QAction* GeneralMetricsItem = nullptr;
  QAction* GeneralPlatformItem = nullptr;
  QAction* GeneralNameItem = nullptr;
  QAction* GeneralPostItem = nullptr;
  QAction* GeneralCmapItem = nullptr;
  QAction* GeneralKerningItem = nullptr;
  QAction* GeneralGrayscaleItem = nullptr;

  QAction* GlyphInsertItem = nullptr;
  QAction* GlyphDeleteItem = nullptr;
  QAction* GlyphClearItem = nullptr;

  QAction* ModeContourItem = nullptr;
  QAction* ModePointItem = nullptr;
  QAction* ContoursNewItem = nullptr;
  QAction* ContoursChangeDirectionItem = nullptr;
  QAction* ContoursImportImageItem = nullptr;
  QAction* ContoursDeleteItem = nullptr;
  QAction* PointsAddItem = nullptr;
  QAction* PointsDeleteItem = nullptr;
  QAction* PointsOnCurveItem = nullptr;
  QAction* PointsOffCurveItem = nullptr;

  QAction* ViewMenuBarItem = nullptr;
  QAction* ViewDrawingBarItem = nullptr;
  QAction* ViewSamplesBarItem = nullptr;
  QAction* ViewTransformationItem = nullptr;
  QAction* ViewStatusbarItem = nullptr;
  std::vector<QAction*> ViewCaptionItems;  // by GlyphCaptionType 0..5
  QAction* ViewHexadecimalItem = nullptr;
  QAction* ViewOverviewItem = nullptr;
  QAction* ViewGridOptionsItem = nullptr;
  QAction* ViewRefreshItem = nullptr;

  QAction* UtilitiesFixMappingsItem = nullptr;
  QAction* UtilitiesFixPostscriptItem = nullptr;
  QAction* UtilitiesAdjustMappingsItem = nullptr;

  QAction* WindowCascadeItem = nullptr;
  QAction* WindowTileItem = nullptr;
  QAction* WindowArrangeIconsItem = nullptr;
  QAction* WindowMinimizeAllItem = nullptr;

  QAction* HelpTipItem = nullptr;
  QAction* HelpContentsItem = nullptr;
  QAction* HelpSearchItem = nullptr;
  QAction* HelpNewVersionItem = nullptr;
  QAction* HelpAboutItem = nullptr;

  // The drawing toolbar's commands (the glyph editors').
  QAction* ZoomInButton = nullptr;
  QAction* ZoomOutButton = nullptr;
  QAction* CenterGlyphButton = nullptr;
  QAction* ShowGridButton = nullptr;
  QAction* SnapButton = nullptr;
  QAction* ShowBearingsButton = nullptr;
  QAction* ContourModeButton = nullptr;
  QAction* PointModeButton = nullptr;
  QAction* ShowAllPointsButton = nullptr;
  QAction* ShowOnCurveButton = nullptr;

  QToolButton* UndoButton = nullptr;
  QToolButton* RedoButton = nullptr;
  QLineEdit* ZoomField = nullptr;
  QToolBar* MenuToolBar = nullptr;
  QToolBar* DrawingToolBar = nullptr;
  QDockWidget* TransformWindow = nullptr;
  QTabWidget* TransformPages = nullptr;
  QDockWidget* NewContourDock = nullptr;
  TSamplesWindow* SamplesWindow = nullptr;

  // ---- glyph editors: the active one, and the editor's side of the main window
  TGlyphEditForm* ActiveGlyphEditor() const;
  std::vector<TGlyphEditForm*> GlyphEditors() const;
  TTransformToolWindow* TransformTool = nullptr;
  TNewContourToolWindow* NewContourTool = nullptr;
  bool CanOpenGlyphEditors() const override { return true; }
  bool OpenGlyphEditor(TMDIChild& window, int glyphIndex) override;
  void ShowZoom(double zoom) override;
  void ShowStatus(int panel, const QString& text) override;
  int32_t EditorGridDistance() const override { return GridDistance; }
  bool BearingsShown() const override;
  TTransformToolWindow* TransformToolWindow() const override { return TransformTool; }
  TNewContourToolWindow* NewContourToolWindow() const override { return NewContourTool; }
  void ShowNewContourWindow(bool visible) override;
  void ZoomToolEnded() override;
  void GlyphMadeEmpty() override;

  // Runs a command; an error that ends it is reported in words (RunGuarded).
  template <typename F>
  void Guarded(F&& f) {
    RunGuarded(std::forward<F>(f));
  }

signals:
  // A font was opened (the test hook that ends the program after opening listens).
  void FontOpened(const QString& path);
  // The first idle moment's work is done (the command-line font is open, or failed to open).
  void FirstIdleDone();

protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The context menu of the toolbars and docks: the View > Toolbars entries.
  QMenu* createPopupMenu() override;

private:
  // A menu command: caption, hint, standard shortcut. `handler` runs guarded; an action
  // without handler is connected by the code that owns it (the glyph editor's commands).
  QAction* MakeAction(QMenu* menu, const QString& name, const QString& caption, const QString& hint,
                      const QList<QKeySequence>& shortcuts = {}, void (TCVLMainForm::*handler)() = nullptr);
  QMenu* AddMenu(const QString& name, const QString& caption);
  void CreateMenus();
  void CreateFileMenu();
  void CreateEditMenu();
  void CreateFontAndGeneralMenus();
  void CreateGlyphEditorMenus();
  void CreateViewMenu();
  void CreateUtilitiesWindowHelpMenus();
  void CreateUndoLists();
  void CreateToolBars();
  void CreateMenuToolBar();
  void CreateDrawingToolBar();
  void CreateTransformWindow();
  void CreateSamplesWindow();  // cvlmain_samples.cpp
  // The glyph editors' commands: Mode, Contours and Points menus, the drawing toolbar and the
  // tool windows, routed to the active editor; their states in UpdateMenuItems.
  void ConnectGlyphEditorCommands();
  void GlyphEditorActivated(TGlyphEditForm* editor);
  void onActive(void (TGlyphEditForm::*f)());  // runs an editor command on the active editor
  void RestorePosition();
  void StorePosition();
  void FormShowFirstIdle();
  TMDIChild* CreateFontWindow(const QString& fileName, std::unique_ptr<TFTfont> font);
  void PlaceFontWindow(QMdiSubWindow* sub, TMDIChild* child);
  bool ReportUnreadable(const QString& path);  // true when the file cannot be read (reported)
  TkelUndoRedoRepeat* ActiveEngine() const;
  void ApplyUndoCaption(QAction* action, TUndoKind kind, bool can, const std::string& name);
  void UpdateUndoCommands();
  void UpdateEditorCommands(TGlyphEditForm* editor);
  void UpdateViewChecks();
  void ClipboardChanged();
  void UpdateWindowMenu();
  void ZoomFieldEnter();
  void RunSteps(bool undo, int n);
  void OpenPendingHandOvers();
  // Runs a font window command of the host on the active font window (nothing without one).
  void OnActiveFontWindow(void (TFontWindowHost::*command)(TMDIChild&));
  // Runs a command on the active glyph editor, else on the active font window.
  void OnActiveWindow(void (TFontWindowHost::*fontCommand)(TMDIChild&), void (TGlyphEditForm::*editorCommand)());
  void ReportUtility(TMDIChild& window, int count, const QString& none, const QString& some);

  TSettingsStore& FStore;
  // The printer chosen in the print dialog, kept for the next print command.
  std::unique_ptr<QPrinter> FPrinter;
  QMdiArea* FArea = nullptr;
  QMenu* FReopenMenu = nullptr;
  QMenu* FWindowMenu = nullptr;
  QMenu* FToolbarsMenu = nullptr;
  std::vector<QAction*> FWindowListActions;
  std::vector<QAction*> FFontCommands;  // enabled whenever a child window is open
  std::vector<QAction*> FEditorCommands;  // the glyph editors' commands
  QMenu* FUndoList = nullptr;
  QMenu* FRedoList = nullptr;
  QAction* FUtilitiesMenuAction = nullptr;
  QStringList FPendingHandOvers;
  QTimer* FHandOverTimer = nullptr;
  bool FClosing = false;
  bool FStartMaximized = false;
  QLabel* FMousePanel = nullptr;   // the glyph editor's mouse position
  QLabel* FSelectionPanel = nullptr;  // the glyph editor's selection text
};

}  // namespace cvl
