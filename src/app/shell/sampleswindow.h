#pragma once
// The samples window: a tool window of the main window (docked at the left by default, or at
// the top, or floating) showing the glyphs of a small samples font as a grid of cells. A
// sample dragged into a glyph editor adds its contours to the glyph ("Drag Sample").
//
// The samples font is the file the setting "Samples Filename" names; when that file is
// missing or cannot be loaded, the samples font built into the program is used.
#include <QByteArray>
#include <QDockWidget>
#include <QImage>
#include <QPoint>
#include <memory>

class QMenu;
class QScrollBar;
class QAction;

namespace cvl {

class TFTfont;
class TSamplesPicture;

class TSamplesWindow : public QDockWidget {
  Q_OBJECT
public:
  explicit TSamplesWindow(QWidget* parent = nullptr);
  ~TSamplesWindow() override;

  // Loads the samples font (the file of the settings, else the built-in one) and draws.
  void Setup();
  // Releases the samples font and sets up again (View > Refresh).
  void Reload();

  // ---- state
  TFTfont* SamplesFont() const { return FSamplesFont.get(); }
  bool SamplesLoaded() const { return FSamplesLoaded; }
  // True when the built-in samples font is in use.
  bool UsingBuiltInSamples() const { return FBuiltIn; }
  int SampleCount() const;
  int SampleUnderMouse() const { return FSampleUnderMouse; }
  const QByteArray& SampleDragData() const { return FSampleDragData; }
  int Columns() const;
  int VisibleRows() const;
  QScrollBar* ScrollBar() const { return FScrollBar; }
  TSamplesPicture* Picture() const { return FPicture; }
  QMenu* ContextMenu() const { return FMenu; }
  // The picture as last drawn (device pixels).
  const QImage& Image() const { return FImage; }

  // ---- the algorithms, callable by the main window and tests
  // Sample index (0-based) under picture point p, -1 for none; also stored as
  // SampleUnderMouse.
  int Track(QPoint p);
  // Builds the drag block of SampleUnderMouse (empty for none, an empty or a composite
  // glyph); true when there is one.
  bool PrepareDrag();
  // The ContourBlock of sample index (0-based); empty when it is no simple glyph.
  QByteArray SampleBlock(int index) const;
  void Draw();
  void UpdateScrollRange();
  // Makes the picture a whole number of rows and columns (not across a dock's length).
  void Fit();
  // Context menu: rows and columns of the window.
  void SetRows(int n);
  void SetColumns(int n);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

private:
  friend class TSamplesPicture;
  Qt::DockWidgetArea DockArea() const;
  void UpdateMenu();
  void StartDrag();
  QSize ClientDelta() const;  // the window's size minus the picture's

  std::unique_ptr<TFTfont> FSamplesFont;
  bool FSamplesLoaded = false;
  bool FBuiltIn = false;
  int FSampleUnderMouse = -1;
  QByteArray FSampleDragData;
  TSamplesPicture* FPicture = nullptr;
  QScrollBar* FScrollBar = nullptr;
  QMenu* FMenu = nullptr;
  QMenu* FRowsMenu = nullptr;
  QMenu* FColumnsMenu = nullptr;
  QImage FImage;
  bool FFitting = false;
};

// The picture filling the samples window: paints the drawn cells, tracks the mouse and
// starts drags.
class TSamplesPicture : public QWidget {
  Q_OBJECT
public:
  explicit TSamplesPicture(TSamplesWindow* owner);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  TSamplesWindow* FOwner;
  QPoint FPressPoint;
  bool FPressed = false;
};

}  // namespace cvl
