#pragma once
// The main window: the frame that holds every font window, its menus and toolbars, the file
// commands, the dispatch of each command to the window it concerns and the refresh of the
// command states.
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "base/shellrules.h"
#include "editors/glyphedit.h"
#include "shell/cvlabout.h"
#include "shell/cvlchildwin.h"

class QAction;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace cvl {

class TFTfont;
class TSettingsStore;
class TkelUndoRedoRepeat;

// The application's general error report: shows an unexpected error; the command it ended
// is over, the program goes on.
void ShowGeneralErrorReport(const std::exception& error);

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

  // ---- file commands
  // Opens a font in a new font window; the window, or nullptr when the font did not load.
  TMDIChild* OpenFontFile(const QString& path);
  TMDIChild* NewFont(int choice, const QString& templatePath);
  bool SaveWindow(TMDIChild& window);     // File > Save on a window
  bool SaveWindowAs(TMDIChild& window);   // File > Save As on a window
  // The backup name of a font file on opening ("" when none is needed).
  static QString BackupName(const QString& path);
  // Makes the ".~bk" copy when none exists; false when copying failed.
  static bool BackupOnOpen(const QString& path);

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

  // ---- hand-over receiver: the answer tag for a record
  uint32_t ReceiveHandOver(uint32_t tag, const QString& name);

  // ---- the menu commands (named after their entries)
  void FileNewItemClick();
  void FileOpenFontFileItemClick();
  void ReopenFile(int index);
  void FileSaveItemClick();
  void FileSaveAsItemClick();
  void FileSaveAllItemClick();
  void FileCloseItemClick();
  void FileCloseAllItemClick();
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
  void UtilitiesFixMappingsItemClick();
  void UtilitiesFixPostscriptItemClick();
  void UtilitiesAdjustMappingsItemClick();
  void ViewRefreshItemClick();
  void WindowArrangeIconsItemClick();
  void WindowMinimizeAllItemClick();
  void HelpAboutItemClick();
  // n steps of the Undo (Redo) drop-down list.
  void UndoSteps(int n);
  void RedoSteps(int n);
  // The names the Undo (Redo) drop-down lists for the active window, newest first.
  QStringList UndoDropDownNames();
  QStringList RedoDropDownNames();

  // ---- TFontWindowHost
  void EditCut(TMDIChild& window) override;
  void EditCopy(TMDIChild& window) override;
  void EditPaste(TMDIChild& window) override;
  void GlyphDelete(TMDIChild& window) override;
  void GlyphClear(TMDIChild& window) override;
  void EditUndo(TMDIChild& window) override;
  void EditRedo(TMDIChild& window) override;
  void SelectionChanged(TMDIChild& window, int selectedCount) override;
  void FontWindowActivated(TMDIChild& window) override;
  void AddRecentFile(const QString& path) override;
  void ShowHint(const QString& hint) override;
  void ReportError(const std::exception& error) override;

  // ---- actions, for the toolbars and the tests
  QAction* Action(const QString& objectName) const;  // by object name ("FileSaveItem")
  QMenu* Menu(const QString& objectName) const;       // "FileMenu", "UtilitiesMenu", ...
  std::vector<QAction*> RecentItems;
  QToolButton* UndoButton = nullptr;
  QToolButton* RedoButton = nullptr;
  QLineEdit* ZoomField = nullptr;
  QToolBar* MenuToolBar = nullptr;
  QToolBar* DrawingToolBar = nullptr;
  QDockWidget* TransformWindow = nullptr;
  QTabWidget* TransformPages = nullptr;
  QDockWidget* NewContourDock = nullptr;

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

  // Runs a command; an unexpected error ends it with the general error report.
  template <typename F>
  void Guarded(F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      ReportError(e);
    }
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

private:
  QAction* MakeAction(QMenu* menu, const QString& name, const QString& caption, const QString& hint,
                      const QKeySequence& shortcut = {}, bool available = true);
  void CreateMenus();
  void CreateToolBars();
  void CreateTransformWindow();
  // The glyph editors' commands: Mode, Contours and Points menus, the drawing toolbar and the
  // tool windows, routed to the active editor; their states in UpdateMenuItems.
  void ConnectGlyphEditorCommands();
  void UpdateGlyphEditorCommands(TGlyphEditForm* editor);
  void GlyphEditorActivated(TGlyphEditForm* editor);
  void onActive(void (TGlyphEditForm::*f)());  // runs an editor command on the active editor
  void RestorePosition();
  void StorePosition();
  void FormShowFirstIdle();
  TMDIChild* CreateFontWindow(const QString& fileName, std::unique_ptr<TFTfont> font);
  TkelUndoRedoRepeat* ActiveEngine() const;
  void ApplyUndoCaption(QAction* action, TUndoKind kind, bool can, const std::string& name);
  void ClipboardChanged();
  void UpdateWindowMenu();
  void ZoomFieldEnter();
  void GeneralMenuPopup();
  void ViewMenuPopup();
  void RunSteps(bool undo, int n);

  TSettingsStore& FStore;
  QMdiArea* FArea = nullptr;
  QMenu* FReopenMenu = nullptr;
  QMenu* FWindowMenu = nullptr;
  std::vector<QAction*> FWindowListActions;
  QMenu* FUndoList = nullptr;
  QMenu* FRedoList = nullptr;
  QAction* FUtilitiesMenuAction = nullptr;
  bool FClosing = false;
  QLabel* FMousePanel = nullptr;   // the glyph editor's mouse position
  QLabel* FSelectionPanel = nullptr;  // the glyph editor's selection text
};

}  // namespace cvl
