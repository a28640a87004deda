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
#include "ui/DigitsOnlyKeyFilter.h"
#include "ui/SaveSteps.h"
#include "ui/SettingsWindows.h"
#include "ui/StatusPicture.h"
#include "ui/WindowStyle.h"
#include "ui/WindowText.h"

namespace kestrava {

namespace {

const QString kOwnerHint = QStringLiteral(
    "После установки чекбокса пропишите в эдите номер ICQ с которого (и на который) \r\n"
    "будут приходить сообщения");
const QString kOwnerChangeMessageHint =
    QStringLiteral("Отправка сообщения старому владельцу что он уже не рулит");

// Labels are 10 pt, except those of the designed height 15, which are 9 pt.
QLabel* NewLabel(QWidget* parent, const QString& text, int left, int top, int width, int height) {
  auto* label = new QLabel(text, parent);
  label->setFont(WindowFont(FontFace::Arial, height <= 15 ? 9 : 10, true));
  PlaceLabel(label, left, top, width, height);
  return label;
}

QCheckBox* NewCheckBox(QWidget* parent, const QString& text, FontFace face, int left, int top,
                       int width, int height) {
  auto* box = new QCheckBox(text, parent);
  box->setFont(WindowFont(face, 10, true));
  PlaceCheckBox(box, left, top, width, height);
  return box;
}

QLineEdit* NewEdit(QWidget* parent, int left, int top, int width, int height) {
  auto* edit = new QLineEdit(parent);
  Place(edit, left, top, width, height);
  return edit;
}

QPushButton* NewButton(QWidget* parent, const QString& text, int left, int top, int width,
                       int height) {
  auto* button = new QPushButton(text, parent);
  button->setAutoDefault(false);
  Place(button, left, top, width, height);
  return button;
}

}  // namespace

TfSettings::TfSettings(SettingsWindows& owner) : owner_(owner) {
  MakeFixedDialog(this, QStringLiteral("Kestrava Настройки"), kClientWidth, kClientHeight);
  BuildControls();
}

void TfSettings::BuildControls() {
  btSetupProxy = NewButton(this, QStringLiteral("Настройки подключения"), 7, 3, 341, 21);
  Label1 = NewLabel(this, QStringLiteral("UIN"), 2, 30, 22, 16);
  edUIN = NewEdit(this, 27, 29, 126, 24);
  edUIN->installEventFilter(new DigitsOnlyKeyFilter(edUIN));
  Label2 = NewLabel(this, QStringLiteral("Pass"), 162, 30, 29, 15);
  edPass = NewEdit(this, 208, 29, 145, 28);
  ShowStars(edPass);
  Label4 = NewLabel(this, QStringLiteral("UIN владельца бота"), 2, 62, 132, 16);
  edUINAnsv = NewEdit(this, 208, 62, 145, 24);
  edUINAnsv->installEventFilter(new DigitsOnlyKeyFilter(edUINAnsv));
  edUINAnsv->setToolTip(kOwnerHint);
  Label5 = NewLabel(this, QStringLiteral("Разрешить смену владельца"), 2, 89, 191, 16);
  cbOwnerChange = NewCheckBox(this, QString(), FontFace::Arial, 208, 87, 17, 21);
  Label3 = NewLabel(this, QStringLiteral("Пароль для смены владельца"), 2, 113, 200, 16);
  Label3->setEnabled(false);
  edPassChange = NewEdit(this, 208, 109, 145, 28);
  ShowStars(edPassChange);
  edPassChange->setEnabled(false);
  cbUsePacketMetod = NewCheckBox(this, QStringLiteral("Использовать пакетную отправку"),
                                 FontFace::Arial, 2, 138, 255, 17);

  // The group's caption keeps the window's base font; its three boxes are
  // bold Times New Roman.
  gbMessages = new QGroupBox(QStringLiteral("Отправлять сообщения:"), this);
  Place(gbMessages, 8, 155, 345, 78);
  cbMessStatDown = NewCheckBox(gbMessages, QStringLiteral("Изменение статуса закачки"),
                               FontFace::TimesNewRoman, 4, 12, 173, 25);
  cbBotOnline =
      NewCheckBox(gbMessages, QStringLiteral("Бот ОнЛайн"), FontFace::TimesNewRoman, 4, 32, 93, 25);
  cbMessChangeUIN = NewCheckBox(gbMessages, QStringLiteral("Смена владельца"),
                                FontFace::TimesNewRoman, 4, 54, 125, 20);
  cbMessChangeUIN->setToolTip(kOwnerChangeMessageHint);

  cbLogFile = NewCheckBox(this, QStringLiteral("Записывать все в лог-файл"), FontFace::Arial, 12,
                          234, 213, 20);
  mmMessage = new QPlainTextEdit(this);
  mmMessage->setLineWrapMode(QPlainTextEdit::NoWrap);
  mmMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmMessage->setPlainText(QStringLiteral("Receiving message"));
  Place(mmMessage, 8, 255, 345, 127);

  imOnLine = new StatusPicture(OnlinePicture(), this);
  Place(imOnLine, 8, 390, 17, 17);
  imOnLine->hide();
  imOffLine = new StatusPicture(OfflinePicture(), this);
  Place(imOffLine, 8, 390, 17, 17);
  imOffLine->hide();
  Button1 = NewButton(this, QStringLiteral("Connect"), 32, 385, 75, 25);
  btCancel = NewButton(this, QStringLiteral("Отмена"), 184, 385, 75, 25);
  btSave = NewButton(this, QStringLiteral("Сохранить"), 280, 385, 75, 25);

  tmClose = new QTimer(this);
  tmClose->setInterval(kCloseDelayMs);
  tmClose->setSingleShot(true);
  // A precise timer never fires early, so the window stays the full delay.
  tmClose->setTimerType(Qt::PreciseTimer);

  QObject::connect(btSetupProxy, &QPushButton::clicked, this, [this] { owner_.OpenConnection(); });
  QObject::connect(cbOwnerChange, &QCheckBox::toggled, this, [this] { ApplyOwnerChangeRule(); });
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

void TfSettings::ApplyOwnerChangeRule() {
  const bool on = cbOwnerChange->isChecked();
  Label3->setEnabled(on);
  edPassChange->setEnabled(on);
}

void TfSettings::LoadSettingsWindow() {
  const SettingsStore store = owner_.Bot().Settings();
  const ProfileFile& ini = store.Profile();
  edUIN->setText(FromAnsi(ini.ReadString(ini::kSectionIcq, ini::kUIN, kWindowDefaultUIN)));
  edPass->setText(FromAnsi(store.ReadSecret(ini::kSectionIcq, ini::kPass, SecretKind::IcqPassword)));
  edUINAnsv->setText(
      FromAnsi(ini.ReadString(ini::kSectionControl, ini::kUINAnsv, kWindowDefaultOwner)));
  cbOwnerChange->setChecked(ini.ReadBool(ini::kSectionControl, ini::kOwnerChange, false));
  edPassChange->setText(FromAnsi(
      store.ReadSecret(ini::kSectionControl, ini::kPassChange, SecretKind::OwnerChangePassword)));
  cbMessStatDown->setChecked(ini.ReadBool(ini::kSectionMessages, ini::kMessStatDown, false));
  cbBotOnline->setChecked(ini.ReadBool(ini::kSectionMessages, ini::kBotOnline, false));
  cbMessChangeUIN->setChecked(ini.ReadBool(ini::kSectionMessages, ini::kMessChangeUIN, false));
  cbLogFile->setChecked(ini.ReadBool(ini::kSectionMessages, ini::kToLogFile, false));
  cbUsePacketMetod->setChecked(ini.ReadBool(ini::kSectionMessages, ini::kUsePacketMetod, false));
}

void TfSettings::SaveSettingsWindow() {
  SaveSteps save(owner_.Bot().Settings());
  save.Integer(ini::kSectionIcq, ini::kUIN, edUIN->text());
  save.Secret(ini::kSectionIcq, ini::kPass, SecretKind::IcqPassword, edPass->text());
  save.Text(ini::kSectionControl, ini::kUINAnsv, edUINAnsv->text());
  save.Bool(ini::kSectionControl, ini::kOwnerChange, cbOwnerChange->isChecked());
  save.Secret(ini::kSectionControl, ini::kPassChange, SecretKind::OwnerChangePassword,
              edPassChange->text());
  save.Bool(ini::kSectionMessages, ini::kMessChangeUIN, cbMessChangeUIN->isChecked());
  save.Bool(ini::kSectionMessages, ini::kMessStatDown, cbMessStatDown->isChecked());
  save.Bool(ini::kSectionMessages, ini::kBotOnline, cbBotOnline->isChecked());
  save.Bool(ini::kSectionMessages, ini::kToLogFile, cbLogFile->isChecked());
  save.Bool(ini::kSectionMessages, ini::kUsePacketMetod, cbUsePacketMetod->isChecked());
  if (save.Failed()) {
    // Nothing runs after the box: the window may be gone once it returns.
    ShowSaveError(this, save.ErrorText());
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
  const bool online = owner_.Bot().ConnectionState == 1;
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
