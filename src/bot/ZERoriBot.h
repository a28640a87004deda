// TZERoriBot: the bot half of the plug-in object. It holds the plug-in's
// fields (the settings read from the INI file, the ICQ client, the reply
// queue, the activity log) and the bot's routines that work on them; the
// plug-in object TZERoriPlugIn (plugin/) derives from it, adds the host's
// interface and reaches the bot's host through the port BotHost. Each group of routines lives in a
// source of its own: ConnectionManager, CommandInterpreter, DownloadCommands, ReplyQueue,
// Notifications, ActivityLog, DiskReport, Lifecycle.
//
// All 8-bit texts are Windows-1251. The routines read numbers leniently and
// never fail on what a peer or the host sends.
//
// Owner: the plug-in object is owned by the host through its counted
// reference. Thread: the host's main thread only; no locks.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bot/BotClient.h"
#include "bot/BotHost.h"
#include "bot/OwnerChangeGuard.h"
#include "bot/SettingsWindowPort.h"
#include "settings/SettingsStore.h"

namespace kestrava {

struct DownloadInfo;

enum class DownloadEventKind { StateChange, Addition };

// What a bot is built with: the maker of its ICQ client (the plug-in library
// binds it to TICQClient) and the maker of its settings windows (the plug-in
// gives the Qt windows on Linux, the native Win32 windows on Windows; a bot
// made without them, as in the bot's unit tests, has none).
struct BotParts {
  std::function<std::unique_ptr<BotClient>()> makeClient;
  SettingsWindowFactory makeWindows;
};

class TZERoriBot : public BotSettings {
 public:
  explicit TZERoriBot(BotParts parts = {});
  ~TZERoriBot();
  TZERoriBot(const TZERoriBot&) = delete;
  TZERoriBot& operator=(const TZERoriBot&) = delete;

  // --- limits ---
  static constexpr int kMaxDownloadIds = 301;
  static constexpr int kRepliesAtOnce = 9;
  static constexpr std::size_t kPacketLength = 2000;
  static constexpr int kMaxHeld = 199;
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

  // --- fields of the plug-in object ---
  BotHost* Host = nullptr;            // the host's port, AttachHost..PrepareUnload
  std::unique_ptr<BotClient> Client;  // AttachHost..PrepareUnload
  std::string PacketBuffer;
  std::int32_t ConnectionState = 0;  // 0 offline, 1 online
  std::array<std::string, kMaxDownloadIds> DownloadIds;
  std::vector<std::string> HeldMessages;  // slots 1..HeldCount; slot 0 unused
  std::int32_t HeldCount = 0;
  std::int32_t SentThisMinute = 0;
  std::int32_t ReconnectCountdown = 0;
  std::vector<std::string> ActivityLog;  // oldest first
  // Packets that were due while the client was not logged in; sent, oldest
  // first, by the next flush that finds it logged in.
  std::deque<std::string> PendingPackets;
  // The throttle on owner-change passwords (its clock can be replaced in tests).
  OwnerChangeGuard OwnerChangeLimit;

  // Folder of the INI and log files (with a trailing '/'); the plug-in fills
  // it with the library's own folder when it is empty at attach time.
  std::string PluginFolder;
  // Makes the ICQ client in AttachToHost (BotParts::makeClient; tests may
  // replace it before attaching).
  std::function<std::unique_ptr<BotClient>()> ClientFactory;

  // --- lifecycle (Lifecycle.cpp); the host's interface calls these ---
  // Steps of AttachHost after the checks of the interface layer.
  void AttachToHost(BotHost* host);
  void PrepareForUnload();
  void DispatchHostEvent(std::string_view eventType, std::string_view eventData);
  // The host's OpenSettings: opens the settings window, if the bot has windows.
  void OpenSettingsWindow();
  // The bot's windows; null when it was built without them.
  SettingsWindowPort* Windows() const { return windows_.get(); }

  // --- settings ---
  SettingsStore Settings() const;
  void ReadSettings();

  // --- connection manager (ConnectionManager.cpp) ---
  void ConnectBot();
  void HandleLogin();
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

  // Drops the oldest entries until the list is within its bounds.
  void KeepLogWithinBounds();
  // Signs the client off for `why`, logging one line for it (see
  // HandleConnectionFailed).
  void SignOffFor(std::string_view why);

  bool logWriteFailing_ = false;
  // Sum of the list's line lengths plus CR LF each, kept by the log's routines.
  std::size_t logBytes_ = 0;
  int strangersLoggedThisMinute_ = 0;
  int strangersUnlogged_ = 0;
  // Set while the bot signs its client off: the failure events that follow
  // are the sign-off's, and one line says why.
  bool signingOff_ = false;
  // A login was started and no failure has ended it since.
  bool clientActive_ = false;
  // ActivityLog holds the loaded log: from LoadLog to the tear-down.
  bool logLoaded_ = false;
  // Last, so that the windows go first when the bot is destroyed.
  std::unique_ptr<SettingsWindowPort> windows_;
};

}  // namespace kestrava
