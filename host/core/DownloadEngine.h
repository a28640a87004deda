// The host's download engine: carries out every IDMInterface action on aria2
// and follows aria2 to raise the host's download events.
//
// Actions return when aria2 has done them (each RPC gives up after 2 s).
// Events found by an action, a notice or a poll are queued in order; the
// caller takes them (TakeEvents) and hands them to the plug-ins after the
// action has returned, so a plug-in is never re-entered from inside its own
// call.
//
// The list queries ("GetDownloadIDsList", "GetDownloadInfoByID") are answered
// from the book. While aria2's notices arrive (SetNoticesLive), the book is
// kept current by them, by the actions and by the owner's polls, and a query
// asks aria2 nothing: a download's state is as fresh as aria2's notice, its
// progress as fresh as the last poll (every second while anything is
// active). Without the notices a query first reads aria2 (at most one read
// per 300 ms), as every change may have gone unseen.
//
// Owned by HostApp (or a test). Thread: the main thread only.
#pragma once

#include "host/core/ActionText.h"
#include "host/aria2/Aria2Rpc.h"
#include "host/core/DownloadBook.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace kestrava::host {

struct EngineOptions {
  QString downloadDir;
  QString limitMedium = QStringLiteral("500K");
  QString limitLow = QStringLiteral("100K");
  QString limitAdjustable = QStringLiteral("1M");
  QString shutdownCommand;  // empty: "ShutDown" is only logged
  // While aria2's notices arrive and nothing is active, unforced polls ask
  // aria2 only this often: then nothing changes unannounced but additions
  // of paused downloads by other clients, and every request through this
  // engine refreshes what it changed at once.
  std::int64_t idlePollMs = 60000;
};

// Speed modes of "ChangeSpeed".
enum SpeedMode : int {
  kSpeedMax = 0,
  kSpeedMedium = 1,
  kSpeedLow = 2,
  kSpeedAuto = 3,
  kSpeedAdjustable = 4
};

class DownloadEngine {
 public:
  using Clock = std::function<std::int64_t()>;  // monotonic milliseconds
  // Runs the shutdown command; returns false when it could not be started.
  using CommandRunner = std::function<bool(const QString& command)>;

  DownloadEngine(Aria2Rpc& rpc, DownloadBook& book, EngineOptions options, Clock clock = {});

  // One action with its parameter (the texts of IDMInterface.PerformAction).
  QString PerformAction(const QString& action, const QString& parameter);

  // Reads every download's status from aria2 into the book; false when aria2
  // could not be asked. After a failure on the way, polls are skipped for a
  // few seconds (unless `force`) so a hung aria2 cannot hold the main thread
  // every second. While nothing downloads, a poll asks aria2 first for its
  // counts only, reading the statuses when they changed (with no download
  // active, every change of state changes a count); while the notices also
  // arrive, an unforced poll asks only once per idle interval.
  bool Poll(bool force = false);
  // Whether aria2's notices arrive now. While they do, unforced polls with
  // nothing active ask aria2 only once per idle interval, and queries are
  // answered from the book alone.
  void SetNoticesLive(bool live) { noticesLive_ = live; }
  // A notice from aria2 about the download `gid`: reads that one download's
  // status (one request) and queues its events. Other downloads are left
  // as they are.
  void Notice(const QString& gid);
  // True while notices arrive and nothing is active: the owner's polls may
  // rest until the idle interval is over.
  bool Resting() const;
  // Events gathered since the last call, oldest first.
  std::vector<HostEvent> TakeEvents();
  bool HasEvents() const { return !events_.empty(); }

  // Saves the book when it changed (progress-only changes every 10 s unless
  // `force`).
  void SaveBook(bool force = false);
  // Applies the speed mode again (after aria2 was restarted).
  void ReapplySettings();

  const DownloadBook& Book() const { return book_; }
  int SpeedMode() const { return speedMode_; }
  bool Reachable() const { return reachable_; }
  void SetCommandRunner(CommandRunner runner) { runner_ = std::move(runner); }

  // The actions, also used by the host's window.
  std::uint32_t AddUrl(const AddRequest& request, QString* error = nullptr);
  void StartIds(const std::vector<std::uint32_t>& ids);
  void StopIds(const std::vector<std::uint32_t>& ids);
  void StartAll();
  void StopAll();
  bool ChangeSpeed(int mode);
  void ShutDown();

 private:
  QString IdsList(const QString& parameter);
  QString InfoById(const QString& parameter);
  // Refreshes one download when the book is older than the freshness window.
  void RefreshOne(std::uint32_t id);
  bool RefreshGid(const QString& gid);
  // Restarts a stopped download under the same identifier.
  void Restart(const DownloadRecord& record);
  void NoteFailure(const RpcReply& reply, const QString& what);
  std::int64_t Now() const { return clock_(); }
  void Queue(std::vector<HostEvent> events);
  // Next poll reads every status (after an action changed something).
  void Invalidate() { lastStat_.clear(); }

  Aria2Rpc& rpc_;
  DownloadBook& book_;
  EngineOptions options_;
  Clock clock_;
  CommandRunner runner_;
  std::vector<HostEvent> events_;
  std::int64_t lastPollMs_ = -1'000'000;
  std::int64_t lastSaveMs_ = 0;
  std::int64_t pollBlockedUntilMs_ = -1;
  QString lastStat_;  // aria2's counts at the last full poll, when none was active
  int speedMode_ = kSpeedMax;
  bool reachable_ = true;
  bool noticesLive_ = false;
};

// The status keys the engine asks aria2 for.
QJsonArray StatusKeys(bool withFiles);
// One aria2 status object as the book takes it.
EngineStatus StatusFromJson(const QJsonObject& o);

}  // namespace kestrava::host
