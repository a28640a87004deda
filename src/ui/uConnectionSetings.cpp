/*
 * Builds the Qt connection settings window from the connection window description it shares with
 * the Win32 window, then ties each public control pointer to the control of the same design name.
 * The base builds the controls before presenter_ is made and before FindControls runs, so every
 * lookup finds a control that already exists.
 */
#include "ui/uConnectionSetings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kestrava {

TfProxySet::TfProxySet(WindowRegistry& registry, Language language)
    : DescribedWindow(ConnectionWindowDescription(language)), presenter_(*this, registry) {
  // Runs last, after the base constructor and presenter_ (members are made in declaration order),
  // so the pointers are set only once construction is otherwise complete.
  FindControls();
}

// Each string must match a control name in ConnectionWindowDescription exactly.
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

}  // namespace kestrava
