#pragma once
// The help window: the program's HTML help (help/index.html in the program folder) in a
// browser with a search field.
#include <QString>

namespace cvl {

// Opens (or raises) the help window at a topic anchor ("" = contents).
void ShowHelp(const QString& topic = QString());
// Opens the help window with its search field focused and empty.
void ShowHelpSearch();
// The help file's path ("" when it is missing).
QString HelpFileName();

}  // namespace cvl
