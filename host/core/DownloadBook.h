// The host's book of downloads: decimal identifiers for aria2's downloads,
// their last known state, size, progress and time, the events a change in
// them raises, and the small state file that keeps identifiers stable across
// restarts (aria2's own session file keeps the GIDs of unfinished downloads;
// this book keeps which identifier each GID has and remembers finished and
// failed downloads that aria2 forgets when it restarts).
//
// Owned by the DownloadEngine. Thread: the main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace kestrava::host {

// The host's state digits, as plug-ins read them.
enum HostState : int {
  kStatePaused = 0,
  kStateComplete = 2,
  kStateActive = 3,
  kStateError = 4,
  kStateServerError = 5,
  kStateWaiting = 6,
};

// aria2's view of one download, as one status query returns it.
struct EngineStatus {
  QString gid;
  QString status;          // "active", "waiting", "paused", "complete", "error", "removed"
  std::int64_t total = 0;  // bytes, 0 when not yet known
  std::int64_t completed = 0;
  std::int64_t speed = 0;  // bytes per second
  int errorCode = 0;
  QString errorMessage;
  QString url;   // first address; may be empty when not asked for
  QString path;  // local file, may be empty
};

struct DownloadRecord {
  std::uint32_t id = 0;
  QString gid;
  QString url;
  QString path;
  int state = kStateWaiting;
  std::int64_t total = 0;
  std::int64_t completed = 0;
  std::int64_t speed = 0;
  std::int64_t activeMs = 0;  // time spent in the active state
  bool live = true;           // aria2 currently knows the GID
  std::int64_t seenMs = -1;   // when the status was last taken (not saved)
  std::int64_t SecondsActive() const { return activeMs / 1000; }
  std::int64_t SecondsLeft() const;
};

struct HostEvent {
  enum Kind { Added, StateChanged } kind = Added;
  std::uint32_t id = 0;
  int state = 0;
  // "dm_download_added" / "dm_download_state" and their data texts.
  QString Name() const;
  QString Data() const;
};

// Maps aria2's status (and for errors its code and message) to a state digit;
// nothing for "removed" and unknown texts.
std::optional<int> StateDigitOf(const EngineStatus& status);
// True for failures on the server's side or on the way to it: HTTP and FTP
// errors, refused or unreachable hosts, name resolution, time-outs.
bool IsServerError(int errorCode, const QString& message);

class DownloadBook {
 public:
  // `stateFile` empty: nothing is loaded or saved.
  explicit DownloadBook(QString stateFile = {});

  // Reads the state file. A missing file is an empty book; an unreadable or
  // malformed one is reported in `error`, left in place under a ".bad" name
  // and the book starts empty.
  bool Load(QString* error = nullptr);
  // Writes the state file atomically (temporary file and rename). Clears the
  // dirty flags on success.
  bool Save(QString* error = nullptr);
  // Structural or state changes not yet saved; progress-only changes.
  bool Dirty() const { return dirty_; }
  bool ProgressDirty() const { return progressDirty_; }

  // A complete poll: every download aria2 knows. Downloads aria2 no longer
  // knows are dropped, except finished and failed ones (aria2 forgets those
  // on restart). Returns the events in the order they happened.
  std::vector<HostEvent> Apply(const std::vector<EngineStatus>& all, std::int64_t nowMs);
  // One download's fresh status (after an action on it).
  std::vector<HostEvent> ApplyOne(const EngineStatus& status, std::int64_t nowMs);
  // aria2 no longer knows `gid`: its download is dropped unless it finished
  // or failed (aria2 forgets those on restart; the book keeps them).
  void Gone(const QString& gid);
  // Binds a stopped download's identifier to the GID of its new attempt.
  void Rebind(std::uint32_t id, const QString& gid);
  void Forget(std::uint32_t id);

  const DownloadRecord* Find(std::uint32_t id) const;
  const DownloadRecord* FindByGid(const QString& gid) const;
  // Identifiers in ascending order, all or those in `state` (state 4 also
  // takes in server errors, 5).
  std::vector<std::uint32_t> Ids(std::optional<int> state = std::nullopt) const;
  const std::map<std::uint32_t, DownloadRecord>& Records() const { return records_; }
  std::uint32_t NextId() const { return nextId_; }

 private:
  // Updates or creates the record of one status; appends its events.
  void Take(const EngineStatus& status, std::int64_t nowMs, std::vector<HostEvent>& events);
  // Marks a record aria2 no longer knows; true when it is to be dropped.
  static bool Unseen(DownloadRecord& r);

  QString stateFile_;
  std::map<std::uint32_t, DownloadRecord> records_;
  std::map<QString, std::uint32_t> byGid_;
  std::uint32_t nextId_ = 1;
  bool dirty_ = false;
  bool progressDirty_ = false;
};

}  // namespace kestrava::host
