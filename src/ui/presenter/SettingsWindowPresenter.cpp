#include "ui/presenter/SettingsWindowPresenter.h"

#include "bot/ZERoriBot.h"
#include "ui/form/SaveForm.h"
#include "ui/form/SettingsForm.h"
#include "ui/form/WindowDescription.h"
#include "ui/presenter/WindowRegistry.h"

namespace kestrava {

SettingsWindowPresenter::SettingsWindowPresenter(FormView& view, WindowRegistry& registry)
    : view_(view), registry_(registry) {}

void SettingsWindowPresenter::Shown() {
  LoadSettingsWindow();
  ShowConnectionState(registry_.Bot().ConnectionState() == BotConnection::Online ? 1 : 0);
}

void SettingsWindowPresenter::Clicked(std::string_view control) {
  if (control == "btSetupProxy") {
    registry_.OpenConnection();
  } else if (control == "btSave") {
    SaveSettingsWindow();
  } else if (control == "btCancel") {
    Cancel();
  } else if (control == "Button1" || control == "imOnLine" || control == "imOffLine") {
    ConnectWithSavedSettings();
  }
}

void SettingsWindowPresenter::LoadSettingsWindow() {
  TZERoriBot& bot = registry_.Bot();
  const SettingsFormValues values = LoadSettingsForm(bot.Settings());
  ShowFormValues(view_, SettingsFormFields(), values);
  // Without a stored language the list shows the one the replies follow.
  view_.Select(kReplyLanguageList,
               static_cast<int>(values.replyLanguage.value_or(bot.HostLanguage())));
}

void SettingsWindowPresenter::SaveSettingsWindow() {
  SettingsFormValues values;
  ReadFormValues(view_, SettingsFormFields(), values);
  TZERoriBot& bot = registry_.Bot();
  // The key is written once it holds a language, or once another language
  // than the host's is chosen; until then the replies keep following the
  // host's language, and a save of an unchanged window changes nothing.
  const Language chosen = view_.Selected(kReplyLanguageList) == static_cast<int>(Language::English)
                              ? Language::English
                              : Language::Russian;
  if (StoredReplyLanguage(bot.Settings()) || chosen != bot.HostLanguage())
    values.replyLanguage = chosen;
  const SaveOutcome outcome = SaveSettingsForm(bot.Settings(), values);
  if (!outcome.ok) {
    // Nothing runs after the box: the window may be gone once it returns.
    view_.ShowSaveError(outcome.errorText);
    return;
  }
  bot.ReadSettings();
}

void SettingsWindowPresenter::ConnectWithSavedSettings() {
  TZERoriBot& bot = registry_.Bot();
  bot.ReadSettings();
  bot.ConnectBot();
}

void SettingsWindowPresenter::Cancel() {
  if (!closing_) closing_ = view_.StartCloseDelay(kSettingsCloseDelayMs);
}

void SettingsWindowPresenter::CloseDelayElapsed() {
  view_.Close();  // destroys the window and this presenter
}

void SettingsWindowPresenter::Closed() { registry_.SettingsWindowClosed(this); }

void SettingsWindowPresenter::ShowConnectionState(int state) {
  if (state != 0 && state != 1) return;
  view_.SetVisible("imOnLine", state == 1);
  view_.SetVisible("imOffLine", state == 0);
}

void SettingsWindowPresenter::AddScreenLine(const std::string& line) {
  view_.AppendLine("mmMessage", line);
}

}  // namespace kestrava
