#pragma once
// The help window: the program's HTML help (help/index.html in the program folder) in a
// browser with a search field.
#include <QString>

class QWidget;

namespace cvl {

// Opens the help window at a topic anchor ("" = contents) and brings it to the front. It is a
// window of the main window: it stays above it and never keeps the program running alone.
void ShowHelp(const QString& topic = QString());
// Opens the help window with its search field focused and empty.
void ShowHelpSearch();
// Closes the help window when it is open (the main window closes it as the program ends).
void CloseHelp();
// The open help window, nullptr when there is none.
QWidget* HelpWindowIfOpen();
// The help file's path ("" when it is missing).
QString HelpFileName();

}  // namespace cvl
