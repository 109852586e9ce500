#pragma once
// The About box: product, version, legal notice, the operating system and the memory.
#include <QDialog>

class QLabel;

namespace cvl {

// The program's name and version as the About box and the caption show them.
inline constexpr const char* kProductName = "Corvalin";
inline constexpr const char* kProductVersion = "2.2";
inline constexpr const char* kFileVersion = "2.2.0";
inline constexpr const char* kCompanyName = "Brantel";
inline constexpr const char* kLegalCopyright = "Copyright (C) Brantel.";

class TAboutBox : public QDialog {
  Q_OBJECT
public:
  explicit TAboutBox(QWidget* parent = nullptr);
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* Copyright = nullptr;
  QLabel* OSVersion = nullptr;
  QLabel* PhysMem = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QLabel* FIcon = nullptr;
};

// "Version 2.2 (build 2.2.0)"
QString AboutVersionText();
// The total physical memory as "16,318,244 KB".
QString PhysicalMemoryText(unsigned long long kilobytes);
unsigned long long PhysicalMemoryKB();

}  // namespace cvl
