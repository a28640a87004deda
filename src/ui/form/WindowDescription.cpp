/*
 * Builds, once per language, the fixed descriptions of the settings window and the connection
 * window. Each control gets a name, kind, rectangle in design pixels, text, font, flags, parent
 * group and enabling check box. A Builder picks the Russian or English text of each Words pair and
 * passes it through AnsiText; In and EnabledBy set the parent and the enabling box on a finished
 * description. The two accessor functions keep each language's description in a function-local
 * static, so callers get references that last for the whole run. Lookups by name go through Find,
 * or through Named, which ends the program on an unknown name.
 */
#include "ui/form/WindowDescription.h"

#include <cstdio>
#include <cstdlib>

#include "platform/CodePage.h"
#include "settings/SettingsStore.h"

namespace kestrava {

namespace {

// char8_t data does not convert to std::string_view by itself, so the same bytes are reinterpreted
// as char before AnsiText gets them.
std::string Ansi(std::u8string_view utf8) {
  return AnsiText(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

// The fonts the descriptions choose from, as face, size in points and boldness. kBase is each
// window's base font and also the font of buttons, group captions and pictures.
constexpr FontChoice kBase{FontFace::MsSansSerif, 8, false};
constexpr FontChoice kEditFont{FontFace::MsSansSerif, 10, false};
constexpr FontChoice kBoldArial9{FontFace::Arial, 9, true};
constexpr FontChoice kBoldArial10{FontFace::Arial, 10, true};
constexpr FontChoice kBoldTimes10{FontFace::TimesNewRoman, 10, true};

// A text of a window in both languages; one text alone is the same in both.
struct Words {
  // Implicit, so that a text the same in both languages is written once.
  constexpr Words(const char8_t* both) : russian(both), english(both) {}
  // Two texts; a Words built from one pointer stores that one text as both, so u8"UIN" shows in
  // either language.
  constexpr Words(std::u8string_view inRussian, std::u8string_view inEnglish)
      : russian(inRussian), english(inEnglish) {}
  // Views only: every Words in this file points at a string literal, which outlives it.
  std::u8string_view russian;
  std::u8string_view english;
};

// Makes the controls of a window in one language.
class Builder {
 public:
  explicit Builder(Language language) : language_(language) {}

  // English picks the English text; any other language gets the Russian one.
  std::string Text(const Words& words) const {
    return Ansi(language_ == Language::English ? words.english : words.russian);
  }

  // Fills only name, kind, rect, text, font and flags. Parent, enabling box, hint, items and
  // picture keep their defaults until In, EnabledBy, WithHint or the caller sets them.
  ControlDescription Control(std::string_view name, ControlKind kind, ControlRect rect,
                             const Words& text, FontChoice font,
                             std::uint32_t flags = kNoFlags) const {
    ControlDescription c;
    c.name = name;
    c.kind = kind;
    c.rect = rect;
    c.text = Text(text);
    c.font = font;
    c.flags = flags;
    return c;
  }

  // Takes the control by value and returns it with the hint added, so it wraps a Control call in
  // place.
  ControlDescription WithHint(const Words& hint, ControlDescription c) const {
    c.hint = Text(hint);
    return c;
  }

  ControlDescription Picture(std::string_view name, ControlRect rect, PictureKind kind) const {
    // A picture has no text and starts hidden; the settings window puts both of its pictures on
    // the same 17 x 17 square.
    ControlDescription c = Control(name, ControlKind::Picture, rect, u8"", kBase, kHiddenAtFirst);
    c.picture = kind;
    return c;
  }

  // The settings window's labels are bold Arial of 10 pt, those of the
  // designed height 15 of 9 pt.
  ControlDescription SettingsLabel(std::string_view name, ControlRect rect, const Words& text,
                                   std::uint32_t flags = kNoFlags) const {
    // Example: Label2 {162, 30, 29, 15} is 15 high and gets kBoldArial9; Label1, 16 high, gets
    // kBoldArial10.
    return Control(name, ControlKind::Label, rect, text,
                   rect.height <= 15 ? kBoldArial9 : kBoldArial10, flags);
  }

 private:
  Language language_;
};

// Puts the control inside the named group box, whose corner its own coordinates then count from;
// for example, combTypeProxi sits at (2, 25) within gbUseProxy.
ControlDescription In(std::string_view parent, ControlDescription c) {
  c.parent = parent;
  return c;
}

// Records the check box the control depends on, such as cbOwnerChange for edPassChange. In and
// EnabledBy can be nested in either order, since each sets a different field.
ControlDescription EnabledBy(std::string_view box, ControlDescription c) {
  c.enabledBy = box;
  return c;
}

WindowDescription BuildSettingsWindow(Language language) {
  using K = ControlKind;
  const Builder b(language);
  WindowDescription w;
  w.name = "fSettings";
  // The caption takes the window's language like any other Words; the client area is 358 x 415
  // design pixels.
  w.caption = b.Text({u8"Kestrava Настройки", u8"Kestrava Settings"});
  w.clientWidth = 358;
  w.clientHeight = 415;
  w.baseFont = kBase;
  // Each language is named in itself, whatever the window's language.
  ControlDescription replyLanguages =
      In("gbMessages",
         b.Control(kReplyLanguageList, K::ComboBox, {180, 54, 157, 21}, u8"", kBase, kListOnly));
  // Control takes no items, so they are set on the finished description; index 0 is Russian and
  // index 1 is English.
  replyLanguages.items = {b.Text(u8"Русский"), b.Text(u8"English")};
  w.controls = {
      b.Control("btSetupProxy", K::Button, {7, 3, 341, 21},
                {u8"Настройки подключения", u8"Connection settings"}, kBase),
      b.SettingsLabel("Label1", {2, 30, 22, 16}, u8"UIN"),
      b.Control("edUIN", K::Edit, {27, 29, 126, 24}, u8"", kBase, kDigitsOnly),
      b.SettingsLabel("Label2", {162, 30, 29, 15}, u8"Pass"),
      b.Control("edPass", K::Edit, {208, 29, 145, 28}, u8"", kBase, kPassword),
      b.SettingsLabel("Label4", {2, 62, 132, 16}, {u8"UIN владельца бота", u8"Bot owner's UIN"}),
      b.WithHint(
          {u8"После установки чекбокса пропишите в эдите номер ICQ с которого (и на который) \r\n"
           u8"будут приходить сообщения",
           u8"After ticking the check box, enter here the ICQ number from which (and to which) \r\n"
           u8"the messages will come"},
          b.Control("edUINAnsv", K::Edit, {208, 62, 145, 24}, u8"", kBase, kDigitsOnly)),
      b.SettingsLabel("Label5", {2, 89, 191, 16},
                      {u8"Разрешить смену владельца", u8"Allow owner change"}),
      b.Control("cbOwnerChange", K::CheckBox, {208, 87, 17, 21}, u8"", kBoldArial10),
      EnabledBy("cbOwnerChange",
                b.SettingsLabel("Label3", {2, 113, 200, 16},
                                {u8"Пароль для смены владельца", u8"Owner-change password"},
                                kDisabledAtFirst)),
      EnabledBy("cbOwnerChange", b.Control("edPassChange", K::Edit, {208, 109, 145, 28}, u8"",
                                           kBase, kPassword | kDisabledAtFirst)),
      b.Control("cbUsePacketMetod", K::CheckBox, {2, 138, 255, 17},
                {u8"Использовать пакетную отправку", u8"Use packet sending"}, kBoldArial10),
      // The group's caption keeps the window's base font.
      b.Control("gbMessages", K::GroupBox, {8, 155, 345, 78},
                {u8"Отправлять сообщения:", u8"Send messages:"}, kBase),
      In("gbMessages",
         b.Control("cbMessStatDown", K::CheckBox, {4, 12, 173, 25},
                   {u8"Изменение статуса закачки", u8"Download state change"}, kBoldTimes10)),
      In("gbMessages", b.Control("cbBotOnline", K::CheckBox, {4, 32, 93, 25},
                                 {u8"Бот ОнЛайн", u8"Bot online"}, kBoldTimes10)),
      In("gbMessages",
         b.WithHint({u8"Отправка сообщения старому владельцу что он уже не рулит",
                     u8"A message tells the old owner that he is no longer in charge"},
                    b.Control("cbMessChangeUIN", K::CheckBox, {4, 54, 125, 20},
                              {u8"Смена владельца", u8"Owner change"}, kBoldTimes10))),
      // The language of the bot's messages, right of the two shorter boxes (the first
      // one's text may grow wider where a stand-in font is wider).
      In("gbMessages",
         b.SettingsLabel("Label6", {180, 37, 157, 16}, {u8"Язык сообщений", u8"Message language"})),
      replyLanguages,
      b.Control("cbLogFile", K::CheckBox, {12, 234, 213, 20},
                {u8"Записывать все в лог-файл", u8"Write everything to the log file"},
                kBoldArial10),
      b.Control("mmMessage", K::Memo, {8, 255, 345, 127}, u8"Receiving message", kBase,
                kBothScrollBars),
      b.Picture("imOnLine", {8, 390, 17, 17}, PictureKind::Online),
      b.Picture("imOffLine", {8, 390, 17, 17}, PictureKind::Offline),
      b.Control("Button1", K::Button, {32, 385, 75, 25}, u8"Connect", kBase),
      b.Control("btCancel", K::Button, {184, 385, 75, 25}, {u8"Отмена", u8"Cancel"}, kBase),
      b.Control("btSave", K::Button, {280, 385, 75, 25}, {u8"Сохранить", u8"Save"}, kBase),
  };
  return w;
}

WindowDescription BuildConnectionWindow(Language language) {
  using K = ControlKind;
  const Builder b(language);
  const std::string_view group = "gbUseProxy";
  WindowDescription w;
  w.name = "fProxySet";
  w.caption = b.Text({u8"Настройки подключения", u8"Connection settings"});
  w.clientWidth = 245;
  w.clientHeight = 339;
  w.baseFont = kBase;
  ControlDescription server = b.Control("edICQServ", K::Edit, {1, 17, 168, 24}, u8"", kEditFont);
  // The edit starts with the same default server that LoadConnectionForm uses for a missing key,
  // assigned after Control rather than through Words and Text.
  server.text = std::string(kDefaultLoginServer);
  ControlDescription port = b.Control("edICQPort", K::Edit, {185, 17, 56, 24}, u8"", kEditFont);
  port.text = std::string(kWindowDefaultPort);
  ControlDescription kinds =
      In(group, b.Control("combTypeProxi", K::ComboBox, {2, 25, 145, 21}, u8"NONE", kEditFont));
  // The kinds are the same ASCII words in both languages. Their positions are the ProxyType
  // numbers, so NONE is 0 and SOCKS5 is 3, and ProxyTypeIndex matches typed text against them.
  kinds.items = {"NONE", "HTTP", "HTTPS", "SOCKS5", "SOCKS4"};
  const Words portWord{u8"Порт", u8"Port"};
  // Each name appears once in this list, so Find and Named locate each control without ambiguity.
  w.controls = {
      b.Control("Label2", K::Label, {2, 1, 142, 15},
                {u8"ICQ сервер авторизации", u8"ICQ login server"}, kBoldArial9),
      b.Control("Label1", K::Label, {186, 1, 28, 15}, portWord, kBoldArial9),
      server,
      port,
      // Over the group's top edge, outside the group, so disabling the group
      // never disables the box that enables it again.
      b.Control("cbUseProxy", K::CheckBox, {2, 46, 150, 14},
                {u8"Использовать прокси", u8"Use a proxy"}, kBoldArial9, kOnParentEdge),
      EnabledBy("cbUseProxy", b.Control("gbUseProxy", K::GroupBox, {0, 49, 241, 234}, u8"", kBase)),
      In(group, b.Control("Label4", K::Label, {2, 11, 65, 15}, {u8"Тип прокси", u8"Proxy type"},
                          kBoldArial9)),
      kinds,
      In(group, b.Control("Label3", K::Label, {2, 47, 133, 15},
                          {u8"Адрес прокси сервера", u8"Proxy server address"}, kBoldArial9)),
      In(group, b.Control("edProxyAdr", K::Edit, {2, 62, 168, 24}, u8"", kEditFont)),
      In(group, b.Control("Label7", K::Label, {2, 87, 28, 15}, portWord, kBoldArial9)),
      In(group, b.Control("edProxyPort", K::Edit, {2, 102, 90, 24}, u8"", kEditFont)),
      In(group, b.Control("cbProxyAuth", K::CheckBox, {2, 129, 148, 17},
                          {u8"Прокси - авторизация", u8"Proxy authorization"}, kBoldArial9)),
      In(group,
         b.Control("Label5", K::Label, {2, 143, 34, 15}, {u8"Логин", u8"Login"}, kBoldArial9)),
      In(group,
         EnabledBy("cbProxyAuth", b.Control("edProxyLogin", K::Edit, {2, 161, 168, 24}, u8"",
                                            kEditFont, kDisabledAtFirst | kClearedWhenDisabled))),
      In(group,
         b.Control("Label6", K::Label, {2, 188, 45, 15}, {u8"Пароль", u8"Password"}, kBoldArial9)),
      In(group, EnabledBy("cbProxyAuth",
                          b.Control("edProxyPass", K::Edit, {2, 205, 168, 24}, u8"", kEditFont,
                                    kPassword | kDisabledAtFirst | kClearedWhenDisabled))),
      b.Control("cbKeepAlive", K::CheckBox, {1, 283, 200, 17},
                {u8"Поддерживать подключение", u8"Keep the connection alive"}, kBoldArial9),
      b.Control("btSave", K::Button, {142, 298, 97, 33}, {u8"Сохранить", u8"Save"}, kBase),
  };
  return w;
}

}  // namespace

// Buttons, edits, check boxes, memos and combo boxes take focus; labels, group boxes and pictures
// do not.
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
  // Reached only for a kind value outside the listed enumerators.
  return false;
}

// Searches in list order, so the first control with that name wins; nullptr means there is none.
const ControlDescription* WindowDescription::Find(std::string_view controlName) const {
  for (const ControlDescription& c : controls) {
    if (c.name == controlName) return &c;
  }
  return nullptr;
}

const ControlDescription& WindowDescription::Named(std::string_view controlName) const {
  const ControlDescription* control = Find(controlName);
  // UnknownControl aborts, so the dereference below is reached only when a control was found.
  if (control == nullptr) UnknownControl(name, controlName);
  return *control;
}

// Prints both names to stderr and flushes it, so the message is out before abort, which need not
// flush open streams.
void UnknownControl(std::string_view windowName, std::string_view controlName) {
  std::fprintf(stderr, "no control %.*s in %.*s\n", static_cast<int>(controlName.size()),
               controlName.data(), static_cast<int>(windowName.size()), windowName.data());
  std::fflush(stderr);
  std::abort();
}

const WindowDescription& SettingsWindowDescription(Language language) {
  // Both languages are built on the first call, under C++'s thread-safe initialization of local
  // statics, and the references stay valid until the program ends.
  static const WindowDescription russian = BuildSettingsWindow(Language::Russian);
  static const WindowDescription english = BuildSettingsWindow(Language::English);
  return language == Language::English ? english : russian;
}

// Works as the settings accessor above; ProxyKinds in ConnectionForm.cpp reads its combTypeProxi
// items from here.
const WindowDescription& ConnectionWindowDescription(Language language) {
  static const WindowDescription russian = BuildConnectionWindow(Language::Russian);
  static const WindowDescription english = BuildConnectionWindow(Language::English);
  return language == Language::English ? english : russian;
}

}  // namespace kestrava
