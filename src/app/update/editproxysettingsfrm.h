#pragma once
// "Proxy Settings": the proxy the version check goes through, and the web server it asks.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace cvl {

struct TCVLSettings;

class TEditProxySettingsForm : public QDialog {
  Q_OBJECT
public:
  // Fills the controls from the in-memory settings; OK writes them back (Accept()).
  TEditProxySettingsForm(TCVLSettings& settings, QWidget* parent = nullptr);

  QPushButton* LoadSystemButton = nullptr;
  QCheckBox* UseProxyCheck = nullptr;
  QLineEdit* ProxyServerEdit = nullptr;
  QSpinBox* ProxyPortEdit = nullptr;
  QLineEdit* VersionServerEdit = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

  // The system's proxy: the http_proxy (or HTTP_PROXY) variable, cut down to host and port.
  // It is taken into memory at once, whether the dialog then closes with OK or Cancel.
  void LoadSystemProxyClick();
  void accept() override;

private:
  void ShowValues();
  TCVLSettings& FSettings;
};

// The lowest and highest port a proxy can listen on.
inline constexpr int kMinProxyPort = 1;
inline constexpr int kMaxProxyPort = 65535;

}  // namespace cvl
