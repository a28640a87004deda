// The plug-in object's life: attaching to the host, the host's events, and
// the tear-down before unloading.
#include "bot/DownloadFormat.h"
#include "bot/SettingsWindowPort.h"
#include "bot/ZERoriBot.h"

namespace kestrava {

TZERoriBot::TZERoriBot(BotParts parts) : ClientFactory(std::move(parts.makeClient)) {
  if (parts.makeWindows) windows_ = parts.makeWindows(*this);
}

TZERoriBot::~TZERoriBot() {
  // A window must not outlive the object it edits.
  windows_.reset();
  Client.reset();
}

SettingsStore TZERoriBot::Settings() const { return SettingsStore::InFolder(PluginFolder); }

void TZERoriBot::ReadSettings() { Settings().ReadSettings(*this); }

void TZERoriBot::AttachToHost(BotHost* host) {
  Host = host;
  ReadSettings();
  Client.reset();
  if (ClientFactory) Client = ClientFactory();
  HeldMessages.assign(20, std::string());
  HeldCount = 0;
  SentThisMinute = 0;
  LoadLog();
}

void TZERoriBot::OpenSettingsWindow() {
  if (windows_) windows_->Open();
}

void TZERoriBot::PrepareForUnload() {
  if (windows_) windows_->CloseAll();
  SignOffFor("plug-in unloading");
  Client.reset();
  HeldMessages.clear();
  HeldCount = 0;
  Host = nullptr;
  LogUnloggedStrangers();
  SaveLog();
  ActivityLog.clear();
  logBytes_ = 0;
  logLoaded_ = false;
}

void TZERoriBot::DispatchHostEvent(std::string_view eventType, std::string_view eventData) {
  if (eventType == "plugin_start") {
    ConnectBot();
  } else if (eventType == "plugin_stop") {
    SignOffFor("plug-in stopped");
  } else if (eventType == "dm_timer_5") {
    UpdateBusyStatus();
    SendToOwner(std::string());
  } else if (eventType == "dm_timer_10") {
    // Nothing happens every ten seconds.
  } else if (eventType == "dm_timer_60") {
    LogUnloggedStrangers();
    SaveLog();
    if (KeepAlive && SentThisMinute == 0 && LoggedIn()) Client->KeepSessionAlive();
    SentThisMinute = 0;
    if (!LoggedIn()) ConnectBot();
    SendToOwner(std::string());
  } else if (eventType == "dm_download_state") {
    if (MessStatDown) NotifyDownloadEvent(eventData, DownloadEventKind::StateChange);
  } else if (eventType == "dm_download_added") {
    if (MessStatDown) NotifyDownloadEvent(eventData, DownloadEventKind::Addition);
  }
}

}  // namespace kestrava
