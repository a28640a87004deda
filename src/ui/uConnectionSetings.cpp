#include "ui/uConnectionSetings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "bot/ZERoriBot.h"
#include "ui/DescribedWindow.h"
#include "ui/SaveErrorBox.h"
#include "ui/SettingsWindows.h"
#include "ui/WindowText.h"
#include "ui/form/SaveForm.h"

namespace kestrava {

TfProxySet::TfProxySet(SettingsWindows& owner) : owner_(owner) {
  BuildDescribedWindow(this, ConnectionWindowDescription());
  FindControls();
  QObject::connect(btSave, &QPushButton::clicked, this, [this] { SaveConnectionWindow(); });
}

void TfProxySet::FindControls() {
  DescribedControl(this, "Label2", Label2);
  DescribedControl(this, "Label1", Label1);
  DescribedControl(this, "edICQServ", edICQServ);
  DescribedControl(this, "edICQPort", edICQPort);
  DescribedControl(this, "cbUseProxy", cbUseProxy);
  DescribedControl(this, "gbUseProxy", gbUseProxy);
  DescribedControl(this, "Label4", Label4);
  DescribedControl(this, "combTypeProxi", combTypeProxi);
  DescribedControl(this, "Label3", Label3);
  DescribedControl(this, "edProxyAdr", edProxyAdr);
  DescribedControl(this, "Label7", Label7);
  DescribedControl(this, "edProxyPort", edProxyPort);
  DescribedControl(this, "cbProxyAuth", cbProxyAuth);
  DescribedControl(this, "Label5", Label5);
  DescribedControl(this, "edProxyLogin", edProxyLogin);
  DescribedControl(this, "Label6", Label6);
  DescribedControl(this, "edProxyPass", edProxyPass);
  DescribedControl(this, "cbKeepAlive", cbKeepAlive);
  DescribedControl(this, "btSave", btSave);
}

void TfProxySet::LoadConnectionWindow() {
  const ConnectionFormValues v = LoadConnectionForm(owner_.Bot().Settings());
  ShowFormValues(this, ConnectionFormFields(), v);
  combTypeProxi->setCurrentIndex(v.proxyType);
  combTypeProxi->setEditText(combTypeProxi->itemText(v.proxyType));
}

int TfProxySet::ProxyTypeIndex() const {
  return kestrava::ProxyTypeIndex(ToAnsi(combTypeProxi->currentText()),
                                  combTypeProxi->currentIndex());
}

void TfProxySet::SaveConnectionWindow() {
  ConnectionFormValues v;
  ReadFormValues(this, ConnectionFormFields(), v);
  v.proxyType = ProxyTypeIndex();
  const SaveOutcome outcome = SaveConnectionForm(owner_.Bot().Settings(), v);
  // Nothing runs after the box: the window may be gone once it returns.
  if (!outcome.ok) ShowSaveError(this, outcome.errorText);
}

void TfProxySet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  LoadConnectionWindow();
}

void TfProxySet::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!event->isAccepted()) return;
  owner_.ConnectionWindowClosed(this);
}

}  // namespace kestrava
