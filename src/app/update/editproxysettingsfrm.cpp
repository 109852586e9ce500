/*
 * Edits the proxy and version-server fields of a TCVLSettings object held by reference. ShowValues
 * copies the settings into the controls at construction, and accept copies the controls back
 * before closing. The system button reads http_proxy, or HTTP_PROXY when that is unset or empty,
 * and writes the parsed host, port and use flag into the settings and controls at once, so Cancel
 * afterwards does not undo that part.
 */
#include "update/editproxysettingsfrm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstdlib>

#include "base/cvlsettings.h"

namespace cvl {

TEditProxySettingsForm::TEditProxySettingsForm(TCVLSettings& settings, QWidget* parent)
    : QDialog(parent), FSettings(settings) {
  setObjectName("EditProxySettingsForm");
  setWindowTitle(tr("Proxy Settings"));
  LoadSystemButton = new QPushButton(tr("Load proxy settings from the system"));
  LoadSystemButton->setObjectName("LoadSystemButton");
  LoadSystemButton->setToolTip(tr("Get settings from the http_proxy environment variable."));
  // Without auto-default this button would take Enter while it has focus; Enter stays with OK.
  LoadSystemButton->setAutoDefault(false);
  UseProxyCheck = new QCheckBox(tr("&Use Proxy Server"));
  UseProxyCheck->setObjectName("UseProxyCheck");
  ProxyServerEdit = new QLineEdit;
  ProxyServerEdit->setObjectName("ProxyServerEdit");
  ProxyServerEdit->setMaxLength(120);
  ProxyPortEdit = new QSpinBox;
  ProxyPortEdit->setObjectName("ProxyPortEdit");
  ProxyPortEdit->setRange(kMinProxyPort, kMaxProxyPort);
  VersionServerEdit = new QLineEdit;
  VersionServerEdit->setObjectName("VersionServerEdit");
  // Wide enough for the default server followed by "/cgi-bin/".
  VersionServerEdit->setMinimumWidth(VersionServerEdit->fontMetrics().horizontalAdvance(
      QString::fromLatin1(kDefaultVersionServer) + "/cgi-bin/"));
  VersionServerEdit->setToolTip(tr("The web server asked for the version information (http or https)."));

  auto* panel = new QFrame;
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Sunken);
  auto* form = new QFormLayout(panel);
  form->addRow(UseProxyCheck);
  form->addRow(tr("Proxy &Server:"), ProxyServerEdit);
  form->addRow(tr("Proxy &Port:"), ProxyPortEdit);
  auto* serverForm = new QFormLayout;
  serverForm->addRow(tr("&Information server:"), VersionServerEdit);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  OKButton = box->button(QDialogButtonBox::Ok);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  CancelButton = box->button(QDialogButtonBox::Cancel);
  CancelButton->setObjectName("CancelButton");
  connect(box, &QDialogButtonBox::accepted, this, &TEditProxySettingsForm::accept);
  connect(box, &QDialogButtonBox::rejected, this, &TEditProxySettingsForm::reject);
  connect(LoadSystemButton, &QPushButton::clicked, this, &TEditProxySettingsForm::LoadSystemProxyClick);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LoadSystemButton);
  layout->addWidget(panel);
  layout->addLayout(serverForm);
  layout->addWidget(box);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  ShowValues();
}

void TEditProxySettingsForm::ShowValues() {
  UseProxyCheck->setChecked(FSettings.ProxyUse);
  ProxyServerEdit->setText(QString::fromStdString(FSettings.ProxyServer));
  // A stored port outside 1..65535 shows as the nearest valid one; OK stores that.
  ProxyPortEdit->setValue(FSettings.ProxyPort);
  VersionServerEdit->setText(QString::fromStdString(FSettings.VersionServer));
}

void TEditProxySettingsForm::LoadSystemProxyClick() {
  const char* proxy = std::getenv("http_proxy");
  if (!proxy || !*proxy) proxy = std::getenv("HTTP_PROXY");
  // With neither variable set the text stays empty, and ProxyUse below becomes false.
  std::string text = proxy ? SystemProxyFromEnvironment(proxy) : std::string();
  TProxyAddress address = ParseProxyServerText(text);
  FSettings.ProxyServer = address.Host;
  FSettings.ProxyPort = address.Port;
  FSettings.ProxyUse = !text.empty();
  UseProxyCheck->setChecked(FSettings.ProxyUse);
  ProxyServerEdit->setText(QString::fromStdString(FSettings.ProxyServer));
  // The spin box clamps a parsed port to its range, so the shown value can differ from the one
  // just written into the settings until OK stores it.
  ProxyPortEdit->setValue(FSettings.ProxyPort);
}

void TEditProxySettingsForm::accept() {
  // Host and port are stored whether or not the proxy is switched on.
  FSettings.ProxyServer = ProxyServerEdit->text().trimmed().toStdString();
  FSettings.ProxyPort = ProxyPortEdit->value();
  FSettings.ProxyUse = UseProxyCheck->isChecked();
  QString server = VersionServerEdit->text().trimmed();
  while (server.endsWith('/')) server.chop(1);
  FSettings.VersionServer = server.isEmpty() ? std::string(kDefaultVersionServer) : server.toStdString();
  QDialog::accept();
}

}  // namespace cvl
