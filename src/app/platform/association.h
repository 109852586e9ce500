#pragma once
// The association of TrueType files with the program, at user level: a desktop entry in the
// user's applications folder and the default handler of font/ttf chosen with xdg-mime. The
// handler found before the first association is kept so that it can be given back:
// "PreviousTTFAssociation1" its desktop entry ("" for none), "PreviousTTFAssociation2" its open
// command ("\"/usr/bin/viewer\" \"%1\""), "PreviousTTFAssociation3" its icon.
#include <QString>
#include <QStringList>

#include "base/settingsstore.h"

namespace cvl {

inline constexpr const char* kDesktopEntryId = "corvalin.desktop";
// The MIME types of TrueType files.
QStringList TrueTypeMimeTypes();

// Associate(true) makes the program the default for TrueType files, first recording the
// present handler (once); Associate(false) gives the recorded handler back. programPath is
// the program's full path. False when a step failed (a message says which).
bool Associate(TSettingsStore& store, bool flag, const QString& programPath, QString* error = nullptr);

// The present default desktop entry of font/ttf ("" when none).
QString CurrentTrueTypeHandler();

// The second entry of the options dialog's association choice.
QString RestoreAssociationCaption(TSettingsStore& store, bool associated);

}  // namespace cvl
