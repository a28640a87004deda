#include "ui/form/WindowDescription.h"

#include <cstdio>
#include <cstdlib>

#include "platform/CodePage.h"
#include "settings/SettingsStore.h"

namespace kestrava {

namespace {

std::string Ansi(std::u8string_view utf8) {
  return AnsiText(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

constexpr FontChoice kBase{FontFace::MsSansSerif, 8, false};
constexpr FontChoice kEditFont{FontFace::MsSansSerif, 10, false};
constexpr FontChoice kBoldArial9{FontFace::Arial, 9, true};
constexpr FontChoice kBoldArial10{FontFace::Arial, 10, true};
constexpr FontChoice kBoldTimes10{FontFace::TimesNewRoman, 10, true};

ControlDescription Control(std::string_view name, ControlKind kind, ControlRect rect,
                           std::u8string_view text, FontChoice font,
                           std::uint32_t flags = kNoFlags) {
  ControlDescription c;
  c.name = name;
  c.kind = kind;
  c.rect = rect;
  c.text = Ansi(text);
  c.font = font;
  c.flags = flags;
  return c;
}

ControlDescription In(std::string_view parent, ControlDescription c) {
  c.parent = parent;
  return c;
}

ControlDescription EnabledBy(std::string_view box, ControlDescription c) {
  c.enabledBy = box;
  return c;
}

ControlDescription WithHint(std::u8string_view hint, ControlDescription c) {
  c.hint = Ansi(hint);
  return c;
}

ControlDescription Picture(std::string_view name, ControlRect rect, PictureKind kind) {
  ControlDescription c = Control(name, ControlKind::Picture, rect, u8"", kBase, kHiddenAtFirst);
  c.picture = kind;
  return c;
}

// The settings window's labels are bold Arial of 10 pt, those of the
// designed height 15 of 9 pt.
ControlDescription SettingsLabel(std::string_view name, ControlRect rect, std::u8string_view text,
                                 std::uint32_t flags = kNoFlags) {
  return Control(name, ControlKind::Label, rect, text,
                 rect.height <= 15 ? kBoldArial9 : kBoldArial10, flags);
}

WindowDescription BuildSettingsWindow() {
  using K = ControlKind;
  WindowDescription w;
  w.name = "fSettings";
  w.caption = Ansi(u8"Kestrava Настройки");
  w.clientWidth = 358;
  w.clientHeight = 415;
  w.baseFont = kBase;
  w.controls = {
      Control("btSetupProxy", K::Button, {7, 3, 341, 21}, u8"Настройки подключения", kBase),
      SettingsLabel("Label1", {2, 30, 22, 16}, u8"UIN"),
      Control("edUIN", K::Edit, {27, 29, 126, 24}, u8"", kBase, kDigitsOnly),
      SettingsLabel("Label2", {162, 30, 29, 15}, u8"Pass"),
      Control("edPass", K::Edit, {208, 29, 145, 28}, u8"", kBase, kPassword),
      SettingsLabel("Label4", {2, 62, 132, 16}, u8"UIN владельца бота"),
      WithHint(
          u8"После установки чекбокса пропишите в эдите номер ICQ с которого (и на который) \r\n"
          u8"будут приходить сообщения",
          Control("edUINAnsv", K::Edit, {208, 62, 145, 24}, u8"", kBase, kDigitsOnly)),
      SettingsLabel("Label5", {2, 89, 191, 16}, u8"Разрешить смену владельца"),
      Control("cbOwnerChange", K::CheckBox, {208, 87, 17, 21}, u8"", kBoldArial10),
      EnabledBy("cbOwnerChange", SettingsLabel("Label3", {2, 113, 200, 16},
                                               u8"Пароль для смены владельца", kDisabledAtFirst)),
      EnabledBy("cbOwnerChange", Control("edPassChange", K::Edit, {208, 109, 145, 28}, u8"", kBase,
                                         kPassword | kDisabledAtFirst)),
      Control("cbUsePacketMetod", K::CheckBox, {2, 138, 255, 17},
              u8"Использовать пакетную отправку", kBoldArial10),
      // The group's caption keeps the window's base font.
      Control("gbMessages", K::GroupBox, {8, 155, 345, 78}, u8"Отправлять сообщения:", kBase),
      In("gbMessages", Control("cbMessStatDown", K::CheckBox, {4, 12, 173, 25},
                               u8"Изменение статуса закачки", kBoldTimes10)),
      In("gbMessages",
         Control("cbBotOnline", K::CheckBox, {4, 32, 93, 25}, u8"Бот ОнЛайн", kBoldTimes10)),
      In("gbMessages", WithHint(u8"Отправка сообщения старому владельцу что он уже не рулит",
                                Control("cbMessChangeUIN", K::CheckBox, {4, 54, 125, 20},
                                        u8"Смена владельца", kBoldTimes10))),
      Control("cbLogFile", K::CheckBox, {12, 234, 213, 20}, u8"Записывать все в лог-файл",
              kBoldArial10),
      Control("mmMessage", K::Memo, {8, 255, 345, 127}, u8"Receiving message", kBase,
              kBothScrollBars),
      Picture("imOnLine", {8, 390, 17, 17}, PictureKind::Online),
      Picture("imOffLine", {8, 390, 17, 17}, PictureKind::Offline),
      Control("Button1", K::Button, {32, 385, 75, 25}, u8"Connect", kBase),
      Control("btCancel", K::Button, {184, 385, 75, 25}, u8"Отмена", kBase),
      Control("btSave", K::Button, {280, 385, 75, 25}, u8"Сохранить", kBase),
  };
  return w;
}

WindowDescription BuildConnectionWindow() {
  using K = ControlKind;
  const std::string_view group = "gbUseProxy";
  WindowDescription w;
  w.name = "fProxySet";
  w.caption = Ansi(u8"Настройки подключения");
  w.clientWidth = 245;
  w.clientHeight = 339;
  w.baseFont = kBase;
  ControlDescription server = Control("edICQServ", K::Edit, {1, 17, 168, 24}, u8"", kEditFont);
  server.text = std::string(kDefaultLoginServer);
  ControlDescription port = Control("edICQPort", K::Edit, {185, 17, 56, 24}, u8"", kEditFont);
  port.text = std::string(kWindowDefaultPort);
  ControlDescription kinds =
      In(group, Control("combTypeProxi", K::ComboBox, {2, 25, 145, 21}, u8"NONE", kEditFont));
  kinds.items = {"NONE", "HTTP", "HTTPS", "SOCKS5", "SOCKS4"};
  w.controls = {
      Control("Label2", K::Label, {2, 1, 142, 15}, u8"ICQ сервер авторизации", kBoldArial9),
      Control("Label1", K::Label, {186, 1, 28, 15}, u8"Порт", kBoldArial9),
      server,
      port,
      // Over the group's top edge, outside the group, so disabling the group
      // never disables the box that enables it again.
      Control("cbUseProxy", K::CheckBox, {2, 46, 150, 14}, u8"Использовать прокси", kBoldArial9,
              kOnParentEdge),
      EnabledBy("cbUseProxy", Control("gbUseProxy", K::GroupBox, {0, 49, 241, 234}, u8"", kBase)),
      In(group, Control("Label4", K::Label, {2, 11, 65, 15}, u8"Тип прокси", kBoldArial9)),
      kinds,
      In(group,
         Control("Label3", K::Label, {2, 47, 133, 15}, u8"Адрес прокси сервера", kBoldArial9)),
      In(group, Control("edProxyAdr", K::Edit, {2, 62, 168, 24}, u8"", kEditFont)),
      In(group, Control("Label7", K::Label, {2, 87, 28, 15}, u8"Порт", kBoldArial9)),
      In(group, Control("edProxyPort", K::Edit, {2, 102, 90, 24}, u8"", kEditFont)),
      In(group, Control("cbProxyAuth", K::CheckBox, {2, 129, 148, 17}, u8"Прокси - авторизация",
                        kBoldArial9)),
      In(group, Control("Label5", K::Label, {2, 143, 34, 15}, u8"Логин", kBoldArial9)),
      In(group,
         EnabledBy("cbProxyAuth", Control("edProxyLogin", K::Edit, {2, 161, 168, 24}, u8"",
                                          kEditFont, kDisabledAtFirst | kClearedWhenDisabled))),
      In(group, Control("Label6", K::Label, {2, 188, 45, 15}, u8"Пароль", kBoldArial9)),
      In(group, EnabledBy("cbProxyAuth",
                          Control("edProxyPass", K::Edit, {2, 205, 168, 24}, u8"", kEditFont,
                                  kPassword | kDisabledAtFirst | kClearedWhenDisabled))),
      Control("cbKeepAlive", K::CheckBox, {1, 283, 200, 17}, u8"Поддерживать подключение",
              kBoldArial9),
      Control("btSave", K::Button, {142, 298, 97, 33}, u8"Сохранить", kBase),
  };
  return w;
}

}  // namespace

bool ControlDescription::TakesFocus() const {
  switch (kind) {
    case ControlKind::Button:
    case ControlKind::Edit:
    case ControlKind::CheckBox:
    case ControlKind::Memo:
    case ControlKind::ComboBox: return true;
    case ControlKind::Label:
    case ControlKind::GroupBox:
    case ControlKind::Picture: return false;
  }
  return false;
}

const ControlDescription* WindowDescription::Find(std::string_view controlName) const {
  for (const ControlDescription& c : controls) {
    if (c.name == controlName) return &c;
  }
  return nullptr;
}

const ControlDescription& WindowDescription::Named(std::string_view controlName) const {
  const ControlDescription* control = Find(controlName);
  if (control == nullptr) UnknownControl(name, controlName);
  return *control;
}

void UnknownControl(std::string_view windowName, std::string_view controlName) {
  std::fprintf(stderr, "no control %.*s in %.*s\n", static_cast<int>(controlName.size()),
               controlName.data(), static_cast<int>(windowName.size()), windowName.data());
  std::fflush(stderr);
  std::abort();
}

const WindowDescription& SettingsWindowDescription() {
  static const WindowDescription window = BuildSettingsWindow();
  return window;
}

const WindowDescription& ConnectionWindowDescription() {
  static const WindowDescription window = BuildConnectionWindow();
  return window;
}

}  // namespace kestrava
