#pragma once
// Dialogs that fit the screen. A dialog laid out for a large screen can be taller or wider
// than the area a small or scaled screen offers (at a scale factor of 2 a 1920 x 1200 screen
// is 960 x 600 for the program), and then its OK and Cancel buttons lie beyond the edge. When
// such a dialog is shown, its tab pages, and if that is not enough its whole content above the
// button row, go into scroll areas, and the dialog is sized and placed within the screen.
#include <QObject>

class QDialog;

namespace cvl {

// Fits one dialog to the available area of its screen before it is shown for the first time
// (nothing changes when it fits).
void FitDialogToScreen(QDialog* dialog);

// Moves a shown dialog wholly onto the available area of its screen, frame included.
void KeepDialogOnScreen(QDialog* dialog);

// Fits every dialog of the application when it is first shown, while the filter lives.
class TDialogFitter : public QObject {
  Q_OBJECT
public:
  explicit TDialogFitter(QObject* parent = nullptr);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace cvl
