// The main window's samples window: created docked at the left, shown and hidden by
// View > Toolbars > Samples (whose check mark is set when the menu opens).
#include <QAction>

#include "shell/cvlmain.h"
#include "shell/sampleswindow.h"

namespace cvl {

void TCVLMainForm::CreateSamplesWindow() {
  SamplesWindow = new TSamplesWindow(this);
  addDockWidget(Qt::LeftDockWidgetArea, SamplesWindow);
  connect(ViewSamplesBarItem, &QAction::triggered, SamplesWindow, &QWidget::setVisible);
  SamplesWindow->Setup();
}

}  // namespace cvl
