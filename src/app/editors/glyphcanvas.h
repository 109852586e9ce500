#pragma once
// The widget of a glyph editor that holds its rulers and its drawing area: it paints the
// editor's cached pictures and overlay and hands mouse events to the editor.
#include <QWidget>

namespace cvl {

class TGlyphEditForm;

class TGlyphCanvas : public QWidget {
  Q_OBJECT
public:
  explicit TGlyphCanvas(TGlyphEditForm* owner);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // Samples dragged from the samples window.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  TGlyphEditForm* FOwner;
};

}  // namespace cvl
