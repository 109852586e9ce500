#pragma once
// A writable copy of a system font in a test's own folder, for tests that open and save it.
#include <QFile>
#include <QString>

#include <string>

#include "testsupport.h"

namespace cvltest {

// The copy's path, or an empty string when the font is not installed or cannot be copied.
inline QString CopySystemFont(const std::string& file, const QString& dir) {
  const std::string path = SystemFont(file);
  if (path.empty()) return {};
  const QString copy = dir + "/" + QString::fromStdString(file);
  QFile::remove(copy);
  if (!QFile::copy(QString::fromStdString(path), copy)) return {};
  QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  return copy;
}

}  // namespace cvltest
