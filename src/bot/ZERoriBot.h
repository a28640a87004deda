// TZERoriBot: the remote-control bot. It holds its settings as read from the
// INI file, the ICQ client, the reply queue and the activity log, and runs
// the bot's routines on them: bringing the client online and keeping it
// there, reading the owner's commands, carrying them out through its host,
// pacing the replies, notifications, the log and the disk report. Its state
// is its own; the plug-in object (plugin/TZERoriPlugIn) has a bot, hands it
// the host's port and passes the host's calls on. Each group of routines
// lives in a source of its own: ConnectionManager, CommandInterpreter,
// DownloadCommands, ReplyQueue, Notifications, ActivityLog, DiskReport,
// Lifecycle.
//
// All 8-bit texts are Windows-1251. The routines read numbers leniently and
// never fail on what a peer or the host sends.
//
// Owner: the plug-in object (or a test). Thread: the host's main thread
// only; no locks.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bot/BotClient.h"
#include "bot/BotHost.h"
#include "bot/BotTexts.h"
#include "bot/OwnerAuthorization.h"
#include "bot/OwnerChangeGuard.h"
#include "bot/SettingsWindowPort.h"
#include "settings/Language.h"
#include "settings/SettingsStore.h"

namespace kestrava {

struct DownloadInfo;

enum class DownloadEventKind { StateChange, Addition };

// Whether the bot's client is logged in, as the settings window's status
// pictures show it: offline from the start of a login and after a failure,
// online once a login completed.
enum class BotConnection { Offline, Online };

// What a bot is built with: the maker of its ICQ client (the plug-in binds it
// to TICQClient) and the maker of its settings windows (the plug-in gives the
// Qt windows on Linux, the native Win32 windows on Windows; a bot made
// without them, as in the bot's unit tests, has none).
struct BotParts {
  std::function<std::unique_ptr<BotClient>()> makeClient;
  SettingsWindowFactory makeWindows;
};

class TZERoriBot {
 public:
  explicit TZERoriBot(BotParts parts = {});
  ~TZERoriBot();
  TZERoriBot(const TZERoriBot&) = delete;
  TZERoriBot& operator=(const TZERoriBot&) = delete;

  // --- limits ---
  static constexpr std::size_t kMaxDownloadIds = 301;
  static constexpr int kRepliesAtOnce = 9;
  static constexpr std::size_t kPacketLength = 2000;
  static constexpr std::size_t kMaxHeld = 199;
  static constexpr std::size_t kMaxPendingPackets = 50;
  static constexpr int kTooOftenWaitMinutes = 14;
  static constexpr std::size_t kLogTrimThreshold = 204800;
  static constexpr std::size_t kLogTrimLines = 51;
  // Hard bounds of the activity log, in memory and in the file, kept at
  // every entry whatever the message rate: the oldest entries go first.
  static constexpr std::size_t kLogMaxBytes = 1024 * 1024;  // lines with their CR LF
  static constexpr std::size_t kLogMaxLines = 10000;
  // Strangers' messages: at most this many characters of each, and this
  // many messages a minute, are logged; the rest are counted.
  static constexpr std::size_t kStrangerLogChars = 200;
  static constexpr int kStrangerLogsPerMinute = 20;

  // --- where it lives and what it is made with ---
  // Folder of the INI and log files (with a trailing separator); the plug-in
  // sets the one PlugInDataFolder chose for its library (platform/Files.h),
  // and every reader and writer of the two files goes through it.
  const std::string& PluginFolder() const { return pluginFolder_; }
  void SetPluginFolder(std::string folder) { pluginFolder_ = std::move(folder); }
  // Makes the ICQ client in AttachToHost (BotParts::makeClient; tests may
  // replace it before attaching).
  void SetClientFactory(std::function<std::unique_ptr<BotClient>()> factory) {
    clientFactory_ = std::move(factory);
  }

  // --- lifecycle (Lifecycle.cpp); the host's interface calls these ---
  // Steps of AttachHost after the checks of the interface layer: the host's
  // port (kept until PrepareForUnload), the host's language (unless
  // `askLanguage` is false: the interface layer asks later, through
  // LearnHostLanguage), the settings, the client, the log.
  void AttachToHost(BotHost* host, bool askLanguage = true);
  // Asks the attached host for its language ("GetLanguage"; an empty answer
  // means Russian).
  void LearnHostLanguage();
  void PrepareForUnload();
  // Drops the client at once (its sockets and timers with it), without
  // signing off or logging: the plug-in is released without an unload.
  void DropClient();
  void DispatchHostEvent(std::string_view eventType, std::string_view eventData);
  // The host's OpenSettings with its parameter (8-bit): opens the settings
  // window, if the bot has windows, in the language of the host's name in
  // "<language>NAME</language>" (which becomes the host's language from
  // then on), or without that tag in the host's language as known.
  void OpenSettingsWindow(std::string_view parameter = {});
  // The bot's windows; null when it was built without them.
  SettingsWindowPort* Windows() const { return windows_.get(); }

  // --- settings ---
  // The INI file beside the plug-in.
  SettingsStore Settings() const;
  // The settings as ReadSettings last read them.
  const BotSettings& CurrentSettings() const { return settings_; }
  void ReadSettings();

  // --- languages ---
  // The host's language: from its answer to "GetLanguage" in AttachToHost
  // and from each OpenSettings that names it; Russian until then.
  Language HostLanguage() const { return hostLanguage_; }
  // The language of the texts to the owner: "ReplyLanguage" as last read,
  // else the host's language.
  Language ReplyLanguage() const;
  // A text to the owner in the owner's language.
  const std::string& ReplyText(texts::Phrase phrase) const {
    return texts::Text(phrase, ReplyLanguage());
  }

  // --- state, as the windows and the tests see it ---
  BotConnection ConnectionState() const { return connectionState_; }
  // The ICQ client, AttachToHost..PrepareForUnload; null outside.
  BotClient* Client() const { return client_.get(); }
  // Replies sent by the normal mode since the last minute tick.
  std::int32_t SentThisMinute() const { return sentThisMinute_; }
  // Minute ticks still to wait before the next login attempt.
  std::int32_t ReconnectCountdown() const { return reconnectCountdown_; }
  // Replies held back by the rate limit, oldest first.
  const std::vector<std::string>& HeldReplies() const { return held_; }
  // Room kept for held replies: 20, 50, 100 or 200 by the fill level.
  std::size_t HeldRoom() const { return heldRoom_; }
  // Text gathered for the next packet (packet mode).
  const std::string& PacketBuffer() const { return packetBuffer_; }
  // Packets that were due while the client was not logged in.
  std::size_t PendingPacketCount() const { return pendingPackets_.size(); }
  // The activity log in memory, oldest first.
  const std::vector<std::string>& ActivityLog() const { return activityLog_; }
  // The throttle on owner-change passwords (its clock can be replaced).
  OwnerChangeGuard& OwnerChangeLimit() { return ownerChangeLimit_; }

  // --- connection manager (ConnectionManager.cpp) ---
  void ConnectBot();
  void HandleLogin();
  // The owner's presence was reported, or the owner wrote: the client now
  // knows which form of text the owner's client reads.
  void OwnerSeen();
  // Sends the greeting that HandleLogin held back, if it still waits.
  void SendHeldGreeting();
  void HandleConnectionFailed();
  void HandleClientError(TErrorType errorType, int errorCode, const std::string& errorMsg);
  void RefreshStatusPictures();

  // --- command interpreter (CommandInterpreter.cpp) ---
  void HandleMessage(const std::string& msg, const std::string& senderUin);
  void ChangeOwner(const std::string& password, const std::string& senderUin);
  // The minute's summary of strangers' messages left out of the log; starts
  // the next minute's count. Called on every minute tick and at unloading.
  void LogUnloggedStrangers();

  // --- download queries and commands (DownloadCommands.cpp) ---
  void ListDownloads(int code);
  DownloadInfo ReadDownloadInfo(const std::string& identifier);
  void AddUrl(std::string_view text, bool start);
  void SetSpeed(int code);
  // PerformAction with 8-bit texts; the empty text when there is no host or
  // the host fails.
  std::string PerformHostAction(std::string_view action, std::string_view parameter);

  // --- reply queue (ReplyQueue.cpp) ---
  void SendToOwner(const std::string& text);
  void SetPacketMode(bool on);
  void UpdateBusyStatus();

  // --- notifications (Notifications.cpp) ---
  void NotifyDownloadEvent(std::string_view data, DownloadEventKind kind);

  // --- activity log (ActivityLog.cpp) ---
  void LoadLog();
  void AddLogEntry(std::string_view text);
  void SaveLog();
  void ShowLine(std::string_view text);
  std::string LogFilePath() const;

  // --- disk report (DiskReport.cpp) ---
  void DiskSpaceReport();

 private:
  bool LoggedIn() const;
  std::uint32_t OwnerNumber() const;
  void SendNow(const std::string& text);
  void HoldReply(const std::string& text);
  void FollowHeldRoom();
  void SendPacket();
  void SendPendingPackets();
  void RunCommand(const std::string& msg);
  // The help text, straight to the owner (not paced).
  void SendHelp();
  void ReportLogWriteFailure(const std::string& reason);
  // Shows and logs that `what` (a setting the bot changed in memory) could
  // not be written to `store`'s file, and why.
  void ReportUnsaved(std::string_view what, const SettingsStore& store);

  // Drops the oldest entries until the list is within its bounds.
  void KeepLogWithinBounds();
  // Signs the client off for `why`, logging one line for it (see
  // HandleConnectionFailed).
  void SignOffFor(std::string_view why);
  // Joins the client's authorization events to ownerAuth_ and its actions to
  // the client and the log (OwnerAuthorizationWiring.cpp).
  void ConnectOwnerAuthorization(BotClient& client);

  BotSettings settings_;
  std::string pluginFolder_;
  std::function<std::unique_ptr<BotClient>()> clientFactory_;
  BotHost* host_ = nullptr;  // AttachToHost..PrepareForUnload
  std::unique_ptr<BotClient> client_;
  BotConnection connectionState_ = BotConnection::Offline;
  std::int32_t reconnectCountdown_ = 0;
  Language hostLanguage_ = Language::Russian;

  std::string packetBuffer_;
  std::vector<std::string> held_;  // oldest first, at most kMaxHeld
  std::size_t heldRoom_ = 0;
  std::int32_t sentThisMinute_ = 0;
  // Packets that were due while the client was not logged in; sent, oldest
  // first, by the next flush that finds it logged in.
  std::deque<std::string> pendingPackets_;

  OwnerChangeGuard ownerChangeLimit_;
  // Authorization with the owner: asks, re-announces and grants (OwnerAuthorization.h).
  OwnerAuthorization ownerAuth_;
  int strangersLoggedThisMinute_ = 0;
  int strangersUnlogged_ = 0;

  std::vector<std::string> activityLog_;  // oldest first
  bool logWriteFailing_ = false;
  // Sum of the list's line lengths plus CR LF each, kept by the log's routines.
  std::size_t logBytes_ = 0;
  // activityLog_ holds the loaded log: from LoadLog to the tear-down.
  bool logLoaded_ = false;

  // Set while the bot signs its client off: the failure events that follow
  // are the sign-off's, and one line says why.
  bool signingOff_ = false;
  // The client gave an online session up because the server stopped
  // answering: the failure that follows is logged whatever toLogFile says.
  bool sessionGivenUp_ = false;
  // A login was started and no failure has ended it since.
  bool clientActive_ = false;
  // The owner's presence or a message of the owner's came since the login
  // started; until then a greeting that is not plain ASCII is held back
  // (greetingHeld_), so that it goes in the form the owner's client reads.
  bool ownerSeenThisLogin_ = false;
  bool greetingHeld_ = false;
  // Last, so that the windows go first when the bot is destroyed.
  std::unique_ptr<SettingsWindowPort> windows_;
};

}  // namespace kestrava
