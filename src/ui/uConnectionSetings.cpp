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
#include "ui/SaveSteps.h"
#include "ui/SettingsWindows.h"
#include "ui/WindowStyle.h"
#include "ui/WindowText.h"

namespace kestrava {

namespace {

// The proxy kinds in list order; "ProxyType" stores the index.
const QStringList kProxyKinds = {QStringLiteral("NONE"), QStringLiteral("HTTP"),
                                 QStringLiteral("HTTPS"), QStringLiteral("SOCKS5"),
                                 QStringLiteral("SOCKS4")};

QLabel* NewLabel(QWidget* parent, const QString& text, int left, int top, int width, int height) {
  auto* label = new QLabel(text, parent);
  label->setFont(WindowFont(FontFace::Arial, 9, true));
  PlaceLabel(label, left, top, width, height);
  return label;
}

QCheckBox* NewCheckBox(QWidget* parent, const QString& text, int left, int top, int width,
                       int height) {
  auto* box = new QCheckBox(text, parent);
  box->setFont(WindowFont(FontFace::Arial, 9, true));
  PlaceCheckBox(box, left, top, width, height);
  return box;
}

QLineEdit* NewEdit(QWidget* parent, int left, int top, int width, int height) {
  auto* edit = new QLineEdit(parent);
  edit->setFont(WindowFont(FontFace::MsSansSerif, 10, false));
  Place(edit, left, top, width, height);
  return edit;
}

}  // namespace

TfProxySet::TfProxySet(SettingsWindows& owner) : owner_(owner) {
  MakeFixedDialog(this, QStringLiteral("Настройки подключения"), kClientWidth, kClientHeight);
  BuildControls();
}

void TfProxySet::BuildControls() {
  Label2 = NewLabel(this, QStringLiteral("ICQ сервер авторизации"), 2, 1, 142, 15);
  Label1 = NewLabel(this, QStringLiteral("Порт"), 186, 1, 28, 15);
  edICQServ = NewEdit(this, 1, 17, 168, 24);
  edICQServ->setText(FromAnsi(kDefaultLoginServer));
  edICQPort = NewEdit(this, 185, 17, 56, 24);
  edICQPort->setText(FromAnsi(kWindowDefaultPort));

  gbUseProxy = new QGroupBox(this);
  Place(gbUseProxy, 0, 49, 241, 234);
  // On the group's top edge, above the group and outside it, so disabling the
  // group never disables the box that enables it again.
  cbUseProxy = NewCheckBox(this, QStringLiteral("Использовать прокси"), 2, 46, 150, 14);
  cbUseProxy->setAutoFillBackground(true);
  cbUseProxy->raise();

  Label4 = NewLabel(gbUseProxy, QStringLiteral("Тип прокси"), 2, 11, 65, 15);
  combTypeProxi = new QComboBox(gbUseProxy);
  combTypeProxi->setEditable(true);
  combTypeProxi->setInsertPolicy(QComboBox::NoInsert);
  combTypeProxi->addItems(kProxyKinds);
  combTypeProxi->setCurrentIndex(0);
  combTypeProxi->setFont(WindowFont(FontFace::MsSansSerif, 10, false));
  Place(combTypeProxi, 2, 25, 145, 21);
  Label3 = NewLabel(gbUseProxy, QStringLiteral("Адрес прокси сервера"), 2, 47, 133, 15);
  edProxyAdr = NewEdit(gbUseProxy, 2, 62, 168, 24);
  Label7 = NewLabel(gbUseProxy, QStringLiteral("Порт"), 2, 87, 28, 15);
  edProxyPort = NewEdit(gbUseProxy, 2, 102, 90, 24);
  cbProxyAuth = NewCheckBox(gbUseProxy, QStringLiteral("Прокси - авторизация"), 2, 129, 148, 17);
  Label5 = NewLabel(gbUseProxy, QStringLiteral("Логин"), 2, 143, 34, 15);
  edProxyLogin = NewEdit(gbUseProxy, 2, 161, 168, 24);
  edProxyLogin->setEnabled(false);
  Label6 = NewLabel(gbUseProxy, QStringLiteral("Пароль"), 2, 188, 45, 15);
  edProxyPass = NewEdit(gbUseProxy, 2, 205, 168, 24);
  ShowStars(edProxyPass);
  edProxyPass->setEnabled(false);

  cbKeepAlive = NewCheckBox(this, QStringLiteral("Поддерживать подключение"), 1, 283, 200, 17);
  btSave = new QPushButton(QStringLiteral("Сохранить"), this);
  btSave->setAutoDefault(false);
  Place(btSave, 142, 298, 97, 33);

  // The rules follow every change of the boxes, by the user or by loading.
  QObject::connect(cbUseProxy, &QCheckBox::toggled, this, [this] { ApplyUseProxyRule(); });
  QObject::connect(cbProxyAuth, &QCheckBox::toggled, this, [this] { ApplyProxyAuthRule(); });
  QObject::connect(btSave, &QPushButton::clicked, this, [this] { SaveConnectionWindow(); });
}

void TfProxySet::ApplyUseProxyRule() { gbUseProxy->setEnabled(cbUseProxy->isChecked()); }

void TfProxySet::ApplyProxyAuthRule() {
  const bool on = cbProxyAuth->isChecked();
  edProxyLogin->setEnabled(on);
  edProxyPass->setEnabled(on);
  if (!on) {
    edProxyLogin->clear();
    edProxyPass->clear();
  }
}

void TfProxySet::LoadConnectionWindow() {
  const SettingsStore store = owner_.Bot().Settings();
  const ProfileFile& ini = store.Profile();
  edICQServ->setText(FromAnsi(ini.ReadString(ini::kSectionIcq, ini::kServer, kDefaultLoginServer)));
  edICQPort->setText(FromAnsi(ini.ReadString(ini::kSectionIcq, ini::kPort, kWindowDefaultPort)));
  cbKeepAlive->setChecked(ini.ReadBool(ini::kSectionIcq, ini::kKeepAlive, false));
  cbUseProxy->setChecked(ini.ReadBool(ini::kSectionProxy, ini::kUseProxy, false));
  int kind = ini.ReadInteger(ini::kSectionProxy, ini::kProxyType, 0);
  if (kind < 0 || kind >= combTypeProxi->count()) kind = kUnknownProxyTypeItem;
  combTypeProxi->setCurrentIndex(kind);
  combTypeProxi->setEditText(combTypeProxi->itemText(kind));
  edProxyAdr->setText(FromAnsi(ini.ReadString(ini::kSectionProxy, ini::kProxyServer, "")));
  edProxyPort->setText(
      FromAnsi(ini.ReadString(ini::kSectionProxy, ini::kProxyPort, kWindowDefaultProxyPort)));
  cbProxyAuth->setChecked(ini.ReadBool(ini::kSectionProxy, ini::kUseProxyAuth, false));
  edProxyLogin->setText(
      FromAnsi(store.ReadSecret(ini::kSectionProxy, ini::kProxyLogin, SecretKind::ProxyLogin)));
  edProxyPass->setText(
      FromAnsi(store.ReadSecret(ini::kSectionProxy, ini::kProxyPass, SecretKind::ProxyPassword)));
}

int TfProxySet::ProxyTypeIndex() const {
  const int typed = combTypeProxi->findText(combTypeProxi->currentText().trimmed(), Qt::MatchFixedString);
  if (typed >= 0) return typed;
  const int selected = combTypeProxi->currentIndex();
  return selected >= 0 ? selected : 0;
}

void TfProxySet::SaveConnectionWindow() {
  SaveSteps save(owner_.Bot().Settings());
  save.Text(ini::kSectionIcq, ini::kServer, edICQServ->text());
  save.Integer(ini::kSectionIcq, ini::kPort, edICQPort->text());
  save.Bool(ini::kSectionIcq, ini::kKeepAlive, cbKeepAlive->isChecked());
  save.Bool(ini::kSectionProxy, ini::kUseProxy, cbUseProxy->isChecked());
  save.Int(ini::kSectionProxy, ini::kProxyType, ProxyTypeIndex());
  save.Text(ini::kSectionProxy, ini::kProxyServer, edProxyAdr->text());
  save.Integer(ini::kSectionProxy, ini::kProxyPort, edProxyPort->text());
  save.Bool(ini::kSectionProxy, ini::kUseProxyAuth, cbProxyAuth->isChecked());
  save.Secret(ini::kSectionProxy, ini::kProxyLogin, SecretKind::ProxyLogin, edProxyLogin->text());
  save.Secret(ini::kSectionProxy, ini::kProxyPass, SecretKind::ProxyPassword, edProxyPass->text());
  // Nothing runs after the box: the window may be gone once it returns.
  if (save.Failed()) ShowSaveError(this, save.ErrorText());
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
