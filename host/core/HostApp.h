// kestrava-host as a whole: aria2 (started as a child or reached at a
// configured address), the download engine and its book, the IDMInterface
// object, the loaded plug-ins, the host's timers ("dm_timer_5", "_10", "_60"
// and the following of aria2 that raises the download events: its WebSocket
// notices at once, each refreshing the one download it names, plus a poll
// every second while something downloads or while the notices do not
// arrive, once a minute otherwise), the restart of aria2 when it dies, and
// the orderly stop.
//
// Owned by main() (or a test). Thread: the main thread only; it needs a
// running Qt event loop for its timers.
#pragma once

#include "host/aria2/Aria2Notifier.h"
#include "host/aria2/Aria2Process.h"
#include "host/aria2/Aria2Rpc.h"
#include "host/core/DownloadBook.h"
#include "host/core/DownloadEngine.h"
#include "host/core/HostConfig.h"
#include "host/core/HostInterface.h"
#include "host/core/PluginSet.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace kestrava::host {

struct HostTimings {
  int pollMs = 1000;
  // While aria2's notices arrive and nothing is active: they announce every
  // change of state, so the poll only picks up downloads that other clients
  // add paused (aria2 announces no addition).
  int idlePollMs = 60000;
  int timer5Ms = 5000;
  int timer10Ms = 10000;
  int timer60Ms = 60000;
  int restartFirstMs = 1000;  // first wait before starting a dead aria2 again
  int restartMaxMs = 30000;
};

class HostApp {
 public:
  explicit HostApp(HostConfig config, HostTimings timings = {});
  ~HostApp();
  HostApp(const HostApp&) = delete;
  HostApp& operator=(const HostApp&) = delete;

  // Starts aria2 (or reaches it), loads the plug-ins, raises "plugin_start"
  // and starts the timers. On failure `error` says why; the caller exits
  // with a non-zero code.
  bool Start(QString* error);
  // "plugin_stop", PrepareUnload, release and unload of every plug-in, then
  // saves the download list and stops aria2. Safe to call twice.
  void Stop();

  DownloadEngine& Engine() { return *engine_; }
  PluginSet& Plugins() { return plugins_; }
  const HostConfig& Config() const { return config_; }
  // Hands queued download events to the plug-ins (and to the listener).
  void DeliverEvents();
  // Called after every delivered event and poll (the window refreshes on it).
  void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
  // Seen by tests: the events delivered so far, as "name|data".
  void SetEventTap(std::function<void(const QString&, const QString&)> tap) {
    tap_ = std::move(tap);
  }
  Aria2Process* Process() { return process_.get(); }
  // Whether aria2's notices arrive now.
  bool FollowingNotices() const { return notifier_.Live(); }
  // JSON-RPC requests sent to aria2 so far.
  std::uint64_t Aria2Requests() const { return rpc_.Requests(); }
  // Milliseconds between the host's polls of aria2 now.
  int PollIntervalMs() const { return poll_.interval(); }

 private:
  void OnAria2Died(const QString& why);
  void RestartAria2();
  void ScheduleDelivery();
  // The poll timer follows the engine: every pollMs while it must be polled,
  // once per idle interval while it rests.
  void UpdatePollRate();
  QString Perform(const QString& action, const QString& parameter);

  HostConfig config_;
  HostTimings timings_;
  std::unique_ptr<Aria2Process> process_;
  Aria2Rpc rpc_;
  Aria2Notifier notifier_;
  std::unique_ptr<DownloadBook> book_;
  std::unique_ptr<DownloadEngine> engine_;
  HostInterface* host_ = nullptr;
  PluginSet plugins_;
  QTimer poll_, timer5_, timer10_, timer60_, restart_;
  int restartDelayMs_ = 0;
  bool deliveryQueued_ = false;
  bool started_ = false;
  bool stopped_ = false;
  std::function<void()> onChange_;
  std::function<void(const QString&, const QString&)> tap_;
};

}  // namespace kestrava::host
