/*
 * Makes the settings window from its shared description in the chosen language and binds each
 * public control pointer to the widget of that design name. The base constructor builds the
 * widgets before FindControls runs. A missing name, or a widget of another class than the
 * pointer's, ends the process. The presenter is made after the base, which only calls Presenter()
 * from handlers that run later.
 */
#include "ui/FormDll.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/StatusPicture.h"

namespace kestrava {

TfSettings::TfSettings(WindowRegistry& registry, Language language)
    : DescribedWindow(SettingsWindowDescription(language)), presenter_(*this, registry) {
  FindControls();
  // tmClose is the base's close-delay timer, not a timer of its own.
  tmClose = CloseDelayTimer();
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
  DescribedControl(this, "Label6", Label6);
  DescribedControl(this, kReplyLanguageList, combReplyLanguage);
  DescribedControl(this, "cbLogFile", cbLogFile);
  DescribedControl(this, "mmMessage", mmMessage);
  DescribedControl(this, "imOnLine", imOnLine);
  DescribedControl(this, "imOffLine", imOffLine);
  DescribedControl(this, "Button1", Button1);
  DescribedControl(this, "btCancel", btCancel);
  DescribedControl(this, "btSave", btSave);
}

}  // namespace kestrava
