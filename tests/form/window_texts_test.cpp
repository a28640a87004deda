// Both settings windows in Russian and in English: every text, hint and
// caption of each language from one table (Russian byte for byte as the
// windows always showed it, English in plain ASCII), nothing left out of
// the table, and the two languages alike in everything but their texts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "platform/CodePage.h"
#include "ui/form/WindowDescription.h"

namespace kestrava::testing {
namespace {

// Checks the Russian and English window descriptions against one table of rows, each keyed by
// window, control name and field. Shown picks the string a row names, either the window caption or
// a control's text or hint, from the description that Described returns. The first test compares
// each row in both languages and also compares the fixed list items. The second turns the table
// into a set and requires exactly the controls with a non-empty text or hint to be listed. The
// third walks the two languages' controls side by side by index and requires every property except
// the texts to match.
enum class Window { Settings, Connection };
// Caption belongs to the window itself, while Text and Hint belong to a named control.
enum class Field { Caption, Text, Hint };

struct TextRow {
  Window window;
  const char* control;  // empty for the window's caption
  Field field;
  const char* russian;  // UTF-8
  const char* english;
};

// One-letter aliases keep each table row on one line; only Text gets one because Caption and Hint
// rows are few.
constexpr Window S = Window::Settings;
constexpr Window C = Window::Connection;
constexpr Field T = Field::Text;

// Row order is free, because the coverage test compares the rows as a set. A hint may span lines,
// as edUINAnsv's does with an embedded "\r\n", which PlainAscii allows in the English column.
const TextRow kTexts[] = {
    {S, "", Field::Caption, "Kestrava Настройки", "Kestrava Settings"},
    {S, "btSetupProxy", T, "Настройки подключения", "Connection settings"},
    {S, "Label1", T, "UIN", "UIN"},
    {S, "Label2", T, "Pass", "Pass"},
    {S, "Label4", T, "UIN владельца бота", "Bot owner's UIN"},
    {S, "edUINAnsv", Field::Hint,
     "После установки чекбокса пропишите в эдите номер ICQ с которого (и на который) \r\n"
     "будут приходить сообщения",
     "After ticking the check box, enter here the ICQ number from which (and to which) \r\n"
     "the messages will come"},
    {S, "Label5", T, "Разрешить смену владельца", "Allow owner change"},
    {S, "Label3", T, "Пароль для смены владельца", "Owner-change password"},
    {S, "cbUsePacketMetod", T, "Использовать пакетную отправку", "Use packet sending"},
    {S, "gbMessages", T, "Отправлять сообщения:", "Send messages:"},
    {S, "cbMessStatDown", T, "Изменение статуса закачки", "Download state change"},
    {S, "cbBotOnline", T, "Бот ОнЛайн", "Bot online"},
    {S, "cbMessChangeUIN", T, "Смена владельца", "Owner change"},
    {S, "cbMessChangeUIN", Field::Hint, "Отправка сообщения старому владельцу что он уже не рулит",
     "A message tells the old owner that he is no longer in charge"},
    {S, "Label6", T, "Язык сообщений", "Message language"},
    {S, "cbLogFile", T, "Записывать все в лог-файл", "Write everything to the log file"},
    {S, "mmMessage", T, "Receiving message", "Receiving message"},
    {S, "Button1", T, "Connect", "Connect"},
    {S, "btCancel", T, "Отмена", "Cancel"},
    {S, "btSave", T, "Сохранить", "Save"},

    {C, "", Field::Caption, "Настройки подключения", "Connection settings"},
    {C, "Label2", T, "ICQ сервер авторизации", "ICQ login server"},
    {C, "Label1", T, "Порт", "Port"},
    {C, "edICQServ", T, "login.icq.com", "login.icq.com"},
    {C, "edICQPort", T, "5190", "5190"},
    {C, "cbUseProxy", T, "Использовать прокси", "Use a proxy"},
    {C, "Label4", T, "Тип прокси", "Proxy type"},
    {C, "combTypeProxi", T, "NONE", "NONE"},
    {C, "Label3", T, "Адрес прокси сервера", "Proxy server address"},
    {C, "Label7", T, "Порт", "Port"},
    {C, "cbProxyAuth", T, "Прокси - авторизация", "Proxy authorization"},
    {C, "Label5", T, "Логин", "Login"},
    {C, "Label6", T, "Пароль", "Password"},
    {C, "cbKeepAlive", T, "Поддерживать подключение", "Keep the connection alive"},
    {C, "btSave", T, "Сохранить", "Save"},
};

const WindowDescription& Described(Window window, Language language) {
  return window == Window::Settings ? SettingsWindowDescription(language)
                                    : ConnectionWindowDescription(language);
}

// The caption is checked first because caption rows carry an empty control name, which must not be
// looked up with Named.
const std::string& Shown(const WindowDescription& w, const TextRow& row) {
  if (row.field == Field::Caption) return w.caption;
  const ControlDescription& c = w.Named(row.control);
  return row.field == Field::Hint ? c.hint : c.text;
}

// Rejects any byte of 0x80 or above and every control character except CR and LF, so a tab fails
// but a two-line hint passes.
bool PlainAscii(const std::string& text) {
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x80 || (byte < 0x20 && ch != '\r' && ch != '\n')) return false;
  }
  return true;
}

// The trace uses the control name and the English text so that a failure prints readable ASCII.
TEST(WindowTexts, EveryTextInRussianAndInEnglish) {
  for (const TextRow& row : kTexts) {
    SCOPED_TRACE(std::string(row.control) + " " + row.english);
    // The Russian column is written in UTF-8, so it goes through AnsiText before being compared
    // with the description's bytes.
    EXPECT_EQ(Shown(Described(row.window, Language::Russian), row), AnsiText(row.russian));
    const std::string& english = Shown(Described(row.window, Language::English), row);
    EXPECT_EQ(english, row.english);
    EXPECT_TRUE(PlainAscii(english));
  }
  // The lists keep their items in both languages: the proxy kinds, and each
  // reply language named in itself.
  for (Language language : {Language::Russian, Language::English}) {
    // List items are not translated: the proxy kinds read the same in both languages.
    EXPECT_EQ(ConnectionWindowDescription(language).Named("combTypeProxi").items,
              (std::vector<std::string>{"NONE", "HTTP", "HTTPS", "SOCKS5", "SOCKS4"}));
    // The reply-language list has no row in the table; its two items stay the same whichever
    // language the window is in.
    EXPECT_EQ(SettingsWindowDescription(language).Named(kReplyLanguageList).items,
              (std::vector<std::string>{AnsiText("Русский"), "English"}));
  }
}

// The check runs both ways: a listed row whose control has an empty text or hint fails, and so
// does a non-empty one that is not listed. Window captions are not covered here, since only
// controls are walked.
TEST(WindowTexts, TheTableHoldsEveryTextOfBothWindows) {
  std::set<std::tuple<Window, std::string, Field>> listed;
  for (const TextRow& row : kTexts) listed.insert({row.window, row.control, row.field});
  for (Window window : {Window::Settings, Window::Connection}) {
    for (Language language : {Language::Russian, Language::English}) {
      for (const ControlDescription& c : Described(window, language).controls) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(listed.contains({window, std::string(c.name), Field::Text}), !c.text.empty());
        EXPECT_EQ(listed.contains({window, std::string(c.name), Field::Hint}), !c.hint.empty());
      }
    }
  }
}

TEST(WindowTexts, TheLanguagesDifferInTheirTextsOnly) {
  for (Window window : {Window::Settings, Window::Connection}) {
    const WindowDescription& ru = Described(window, Language::Russian);
    const WindowDescription& en = Described(window, Language::English);
    SCOPED_TRACE(std::string(ru.name));
    EXPECT_EQ(en.name, ru.name);
    EXPECT_EQ(en.clientWidth, ru.clientWidth);
    EXPECT_EQ(en.clientHeight, ru.clientHeight);
    EXPECT_EQ(std::tie(en.baseFont.face, en.baseFont.points, en.baseFont.bold),
              std::tie(ru.baseFont.face, ru.baseFont.points, ru.baseFont.bold));
    // Asserted first so that the index loop below cannot read past the shorter list.
    ASSERT_EQ(en.controls.size(), ru.controls.size());
    // Controls are paired by position, so both languages must also keep their controls in the same
    // order.
    for (std::size_t i = 0; i < ru.controls.size(); ++i) {
      const ControlDescription& r = ru.controls[i];
      const ControlDescription& e = en.controls[i];
      SCOPED_TRACE(std::string(r.name));
      EXPECT_EQ(e.name, r.name);
      EXPECT_EQ(e.kind, r.kind);
      EXPECT_EQ(e.parent, r.parent);
      EXPECT_EQ(std::tie(e.rect.left, e.rect.top, e.rect.width, e.rect.height),
                std::tie(r.rect.left, r.rect.top, r.rect.width, r.rect.height));
      EXPECT_EQ(std::tie(e.font.face, e.font.points, e.font.bold),
                std::tie(r.font.face, r.font.points, r.font.bold));
      // Everything except text and hint is compared, so a change to layout, flags or items must be
      // made in both languages.
      EXPECT_EQ(e.flags, r.flags);
      EXPECT_EQ(e.enabledBy, r.enabledBy);
      EXPECT_EQ(e.picture, r.picture);
      EXPECT_EQ(e.items, r.items);
    }
  }
}

}  // namespace
}  // namespace kestrava::testing
