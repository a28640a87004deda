// The bot's life: attaching to the host, the host's events, and the
// tear-down before unloading.
#include "bot/DownloadFormat.h"
#include "bot/SettingsWindowPort.h"
#include "bot/ZERoriBot.h"
#include "platform/CodePage.h"
#include "platform/Files.h"

namespace kestrava {

namespace {

// Room for held replies when none are held.
constexpr std::size_t kHeldRoomEmpty = 20;

// The host's language name in OpenSettings' parameter
// ("<language>NAME</language>"); false when the parameter has no such tag.
bool LanguageNameIn(std::string_view parameter, std::string_view& name) {
  constexpr std::string_view kOpen = "<language>";
  constexpr std::string_view kClose = "</language>";
  const std::size_t open = parameter.find(kOpen);
  if (open == std::string_view::npos) return false;
  const std::size_t from = open + kOpen.size();
  const std::size_t close = parameter.find(kClose, from);
  if (close == std::string_view::npos) return false;
  name = parameter.substr(from, close - from);
  return true;
}

// The log's line for files kept away from the plug-in's folder; the folders
// (UTF-8 paths) in the log's code page.
std::string DataFolderLine(const DataFolderMove& move) {
  std::string line = "Settings and log are kept in " + AnsiText(move.dataFolder) +
                     " because the plug-in's folder " + AnsiText(move.libraryFolder) +
                     " cannot be written";
  if (!move.carriedOver.empty()) {
    line += "; copied from there:";
    for (const std::string& name : move.carriedOver) line += " " + name;
  }
  return line;
}

}  // namespace

TZERoriBot::TZERoriBot(BotParts parts) : clientFactory_(std::move(parts.makeClient)) {
  if (parts.makeWindows) windows_ = parts.makeWindows(*this);
}

TZERoriBot::~TZERoriBot() {
  // A window must not outlive the object it edits.
  windows_.reset();
  client_.reset();
}

SettingsStore TZERoriBot::Settings() const { return SettingsStore::InFolder(pluginFolder_); }

void TZERoriBot::ReadSettings() { Settings().ReadSettings(settings_); }

void TZERoriBot::AttachToHost(BotHost* host, bool askLanguage) {
  host_ = host;
  if (askLanguage) LearnHostLanguage();
  ReadSettings();
  client_.reset();
  if (clientFactory_) client_ = clientFactory_();
  held_.clear();
  heldRoom_ = kHeldRoomEmpty;
  held_.reserve(heldRoom_);
  sentThisMinute_ = 0;
  LoadLog();
  // Once per process, whatever toLogFile says: the user looks for the files
  // beside the plug-in first.
  if (const auto move = TakeDataFolderMove(pluginFolder_)) AddLogEntry(DataFolderLine(*move));
}

void TZERoriBot::LearnHostLanguage() {
  // An empty answer (a host that does not know the action) means Russian.
  hostLanguage_ = LanguageForHost(PerformHostAction("GetLanguage", ""));
}

void TZERoriBot::OpenSettingsWindow(std::string_view parameter) {
  if (std::string_view name; LanguageNameIn(parameter, name)) hostLanguage_ = LanguageForHost(name);
  if (windows_) windows_->Open(hostLanguage_);
}

Language TZERoriBot::ReplyLanguage() const {
  return ReplyLanguageFromKey(settings_.ReplyLanguage).value_or(hostLanguage_);
}

void TZERoriBot::PrepareForUnload() {
  if (windows_) windows_->CloseAll();
  SignOffFor("plug-in unloading");
  client_.reset();
  held_ = {};
  heldRoom_ = 0;
  host_ = nullptr;
  LogUnloggedStrangers();
  SaveLog();
  activityLog_.clear();
  logBytes_ = 0;
  logLoaded_ = false;
}

void TZERoriBot::DropClient() { client_.reset(); }

void TZERoriBot::DispatchHostEvent(std::string_view eventType, std::string_view eventData) {
  if (eventType == "plugin_start") {
    ConnectBot();
  } else if (eventType == "plugin_stop") {
    SignOffFor("plug-in stopped");
  } else if (eventType == "dm_timer_5") {
    SendHeldGreeting();
    UpdateBusyStatus();
    SendToOwner(std::string());
  } else if (eventType == "dm_timer_10") {
    // Nothing happens every ten seconds.
  } else if (eventType == "dm_timer_60") {
    SendHeldGreeting();
    LogUnloggedStrangers();
    SaveLog();
    if (settings_.KeepAlive && sentThisMinute_ == 0 && LoggedIn()) client_->KeepSessionAlive();
    sentThisMinute_ = 0;
    if (!LoggedIn()) ConnectBot();
    SendToOwner(std::string());
  } else if (eventType == "dm_download_state") {
    if (settings_.MessStatDown) NotifyDownloadEvent(eventData, DownloadEventKind::StateChange);
  } else if (eventType == "dm_download_added") {
    if (settings_.MessStatDown) NotifyDownloadEvent(eventData, DownloadEventKind::Addition);
  }
}

}  // namespace kestrava
