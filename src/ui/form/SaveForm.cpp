#include "ui/form/SaveForm.h"

#include <utility>

#include "platform/CodePage.h"
#include "ui/form/StrictInteger.h"

namespace kestrava {

namespace {

// The ordered writes of one save: each step writes one key at once, and
// after the first failure every later step does nothing.
class SaveSteps {
 public:
  explicit SaveSteps(SettingsStore store) : store_(std::move(store)) {}

  void Text(std::string_view section, std::string_view key, std::string_view field) {
    if (!outcome_.ok) return;
    Written(store_.Profile().WriteString(section, key, OneLine(field)));
  }
  // The field converted strictly to a 32-bit integer, written in decimal.
  void Integer(std::string_view section, std::string_view key, std::string_view field) {
    if (!outcome_.ok) return;
    const std::string_view text = OneLine(field);
    const auto value = StrictToInt32(text);
    if (!value) {
      Fail(InvalidIntegerText(text));
      return;
    }
    Written(store_.Profile().WriteInteger(section, key, *value));
  }
  // As Integer, except that a field left empty or holding only blanks
  // skips the key: the file keeps what it holds there (or the reader's
  // default), and the save goes on with the next key.
  void IntegerUnlessEmpty(std::string_view section, std::string_view key, std::string_view field) {
    if (!outcome_.ok) return;
    if (OneLine(field).find_first_not_of(' ') == std::string_view::npos) return;
    Integer(section, key, field);
  }
  void Bool(std::string_view section, std::string_view key, bool value) {
    if (!outcome_.ok) return;
    Written(store_.Profile().WriteBool(section, key, value));
  }
  void Int(std::string_view section, std::string_view key, int value) {
    if (!outcome_.ok) return;
    Written(store_.Profile().WriteInteger(section, key, value));
  }
  void Secret(std::string_view section, std::string_view key, SecretKind kind,
              std::string_view field) {
    if (!outcome_.ok) return;
    Written(store_.WriteSecret(section, key, kind, OneLine(field)));
  }

  SaveOutcome Outcome() && { return std::move(outcome_); }

 private:
  void Fail(std::string text) {
    outcome_.ok = false;
    outcome_.errorText = std::move(text);
  }
  void Written(bool ok) {
    // The file and the system's reason. The path is UTF-8 and the reason in
    // the system's ANSI code page; the box shows Windows-1251.
    if (!ok)
      Fail("Unable to write to " + Utf16ToCodePage(Utf8ToUtf16(store_.Path()), CodePage::Win1251) +
           ": " +
           Utf16ToCodePage(SystemAnsiToUtf16(store_.Profile().WriteFailure()), CodePage::Win1251));
  }

  SettingsStore store_;
  SaveOutcome outcome_;
};

}  // namespace

std::string_view OneLine(std::string_view text) {
  return text.substr(0, text.find_first_of(std::string_view("\r\n\0", 3)));
}

SaveOutcome SaveSettingsForm(SettingsStore store, const SettingsFormValues& v) {
  SaveSteps save(std::move(store));
  save.Integer(ini::kSectionIcq, ini::kUIN, v.uin);
  save.Secret(ini::kSectionIcq, ini::kPass, SecretKind::IcqPassword, v.pass);
  save.Text(ini::kSectionControl, ini::kUINAnsv, v.ownerUin);
  save.Bool(ini::kSectionControl, ini::kOwnerChange, v.ownerChange);
  save.Secret(ini::kSectionControl, ini::kPassChange, SecretKind::OwnerChangePassword,
              v.passChange);
  save.Bool(ini::kSectionMessages, ini::kMessChangeUIN, v.messChangeUin);
  save.Bool(ini::kSectionMessages, ini::kMessStatDown, v.messStatDown);
  save.Bool(ini::kSectionMessages, ini::kBotOnline, v.botOnline);
  save.Bool(ini::kSectionMessages, ini::kToLogFile, v.logFile);
  save.Bool(ini::kSectionMessages, ini::kUsePacketMetod, v.usePacketMetod);
  if (v.replyLanguage)
    save.Text(ini::kSectionMessages, ini::kReplyLanguage, ReplyLanguageKey(*v.replyLanguage));
  return std::move(save).Outcome();
}

SaveOutcome SaveConnectionForm(SettingsStore store, const ConnectionFormValues& v) {
  SaveSteps save(std::move(store));
  save.Text(ini::kSectionIcq, ini::kServer, v.server);
  save.Integer(ini::kSectionIcq, ini::kPort, v.port);
  save.Bool(ini::kSectionIcq, ini::kKeepAlive, v.keepAlive);
  save.Bool(ini::kSectionProxy, ini::kUseProxy, v.useProxy);
  save.Int(ini::kSectionProxy, ini::kProxyType, v.proxyType);
  save.Text(ini::kSectionProxy, ini::kProxyServer, v.proxyServer);
  // The window opens with an empty proxy port when none is stored, and a
  // user without a proxy has no port to type: that must not stop the save.
  save.IntegerUnlessEmpty(ini::kSectionProxy, ini::kProxyPort, v.proxyPort);
  save.Bool(ini::kSectionProxy, ini::kUseProxyAuth, v.proxyAuth);
  save.Secret(ini::kSectionProxy, ini::kProxyLogin, SecretKind::ProxyLogin, v.proxyLogin);
  save.Secret(ini::kSectionProxy, ini::kProxyPass, SecretKind::ProxyPassword, v.proxyPass);
  return std::move(save).Outcome();
}

}  // namespace kestrava
