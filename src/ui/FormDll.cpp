#include "ui/FormDll.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "bot/ZERoriBot.h"
#include "ui/DescribedWindow.h"
#include "ui/SaveErrorBox.h"
#include "ui/SettingsWindows.h"
#include "ui/StatusPicture.h"
#include "ui/WindowText.h"
#include "ui/form/SaveForm.h"

namespace kestrava {

TfSettings::TfSettings(SettingsWindows& owner) : owner_(owner) {
  BuildDescribedWindow(this, SettingsWindowDescription());
  FindControls();

  tmClose = new QTimer(this);
  tmClose->setInterval(kCloseDelayMs);
  tmClose->setSingleShot(true);
  // A precise timer never fires early, so the window stays the full delay.
  tmClose->setTimerType(Qt::PreciseTimer);

  QObject::connect(btSetupProxy, &QPushButton::clicked, this, [this] { owner_.OpenConnection(); });
  QObject::connect(btSave, &QPushButton::clicked, this, [this] { SaveSettingsWindow(); });
  // A second click while the delay runs does not start it again: the window
  // closes 150 ms after the first.
  QObject::connect(btCancel, &QPushButton::clicked, this, [this] {
    if (!tmClose->isActive()) tmClose->start();
  });
  QObject::connect(tmClose, &QTimer::timeout, this, [this] { close(); });
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { ConnectWithSavedSettings(); });
  imOnLine->OnClick = [this] { ConnectWithSavedSettings(); };
  imOffLine->OnClick = [this] { ConnectWithSavedSettings(); };
}

void TfSettings::FindControls() {
  DescribedControl(this, "btSetupProxy", btSetupProxy);
  DescribedControl(this, "Label1", Label1);
  DescribedControl(this, "edUIN", edUIN);
  DescribedControl(this, "Label2", Label2);
  DescribedControl(this, "edPass", edPass);
  DescribedControl(this, "Label4", Label4);
  DescribedControl(this, "edUINAnsv", edUINAnsv);
  DescribedControl(this, "Label5", Label5);
  DescribedControl(this, "cbOwnerChange", cbOwnerChange);
  DescribedControl(this, "Label3", Label3);
  DescribedControl(this, "edPassChange", edPassChange);
  DescribedControl(this, "cbUsePacketMetod", cbUsePacketMetod);
  DescribedControl(this, "gbMessages", gbMessages);
  DescribedControl(this, "cbMessStatDown", cbMessStatDown);
  DescribedControl(this, "cbBotOnline", cbBotOnline);
  DescribedControl(this, "cbMessChangeUIN", cbMessChangeUIN);
  DescribedControl(this, "cbLogFile", cbLogFile);
  DescribedControl(this, "mmMessage", mmMessage);
  DescribedControl(this, "imOnLine", imOnLine);
  DescribedControl(this, "imOffLine", imOffLine);
  DescribedControl(this, "Button1", Button1);
  DescribedControl(this, "btCancel", btCancel);
  DescribedControl(this, "btSave", btSave);
}

void TfSettings::LoadSettingsWindow() {
  ShowFormValues(this, SettingsFormFields(), LoadSettingsForm(owner_.Bot().Settings()));
}

void TfSettings::SaveSettingsWindow() {
  SettingsFormValues v;
  ReadFormValues(this, SettingsFormFields(), v);
  const SaveOutcome outcome = SaveSettingsForm(owner_.Bot().Settings(), v);
  if (!outcome.ok) {
    // Nothing runs after the box: the window may be gone once it returns.
    ShowSaveError(this, outcome.errorText);
    return;
  }
  owner_.Bot().ReadSettings();
}

void TfSettings::ConnectWithSavedSettings() {
  TZERoriBot& plugin = owner_.Bot();
  plugin.ReadSettings();
  plugin.ConnectBot();
}

void TfSettings::ShowConnectionState(int state) {
  if (state != 0 && state != 1) return;
  imOnLine->setVisible(state == 1);
  imOffLine->setVisible(state == 0);
}

void TfSettings::ShowPicturesForCurrentState() {
  const bool online = owner_.Bot().ConnectionState() == BotConnection::Online;
  imOnLine->setVisible(online);
  imOffLine->setVisible(!online);
}

void TfSettings::AddScreenLine(const QString& line) { mmMessage->appendPlainText(line); }

void TfSettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window restored from the task bar is not shown anew.
  if (event->spontaneous()) return;
  LoadSettingsWindow();
  ShowPicturesForCurrentState();
}

void TfSettings::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!event->isAccepted()) return;
  tmClose->stop();
  owner_.SettingsWindowClosed(this);
}

}  // namespace kestrava
