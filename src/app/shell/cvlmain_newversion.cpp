// Help > New Version... of the main window.
#include <QStatusBar>
#include <ctime>

#include "base/cvlsettings.h"
#include "shell/cvlmain.h"
#include "update/newversionfrm.h"

namespace cvl {

// Stamps LatestVersion with today's local day number, both in the settings and in the live update
// section of the store, then runs the new version dialog modally, with its status text going to
// the main window's status bar.
void TCVLMainForm::HelpNewVersionItemClick() {
  TCVLSettings& settings = CVLSettings();
  settings.LatestVersion = DayNumber(LocalDayTime(std::time(nullptr)));
  FStore.WriteInteger(kSectionLiveUpdate, "LatestVersion", settings.LatestVersion);
  TNewVersionForm form(settings, [this](const QString& text) { statusBar()->showMessage(text); }, this);
  form.exec();
}

}  // namespace cvl
