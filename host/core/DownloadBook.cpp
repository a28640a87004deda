// The book of downloads; see DownloadBook.h.
#include "host/core/DownloadBook.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <set>

namespace kestrava::host {

std::int64_t DownloadRecord::SecondsLeft() const {
  if (speed <= 0 || total <= completed) return 0;
  return (total - completed + speed - 1) / speed;
}

QString HostEvent::Name() const {
  return kind == Added ? QStringLiteral("dm_download_added") : QStringLiteral("dm_download_state");
}

QString HostEvent::Data() const {
  // An added event carries only the id, e.g. "7"; a state event carries the id and the digit, e.g.
  // "7 5".
  if (kind == Added) return QString::number(id);
  return QString::number(id) + u' ' + QString::number(state);
}

// True sends an aria2 error into kStateServerError instead of kStateError, so plug-ins can tell
// the two kinds of failure apart.
bool IsServerError(int errorCode, const QString& message) {
  switch (errorCode) {
    case 2:   // time-out
    case 3:   // resource not found
    case 4:   // too many "not found"
    case 6:   // network problem
    case 8:   // server cannot resume
    case 19:  // name resolution
    case 21:  // FTP command failed
    case 22:  // bad HTTP response
    case 23:  // too many redirects
    case 24:  // authorisation failed
    case 29:  // server overloaded or in maintenance
      return true;
    default: break;
  }
  // aria2 reports some connection failures with the unknown-error code.
  static const char* const kServerSide[] = {"Connection refused",
                                            "No route to host",
                                            "Network is unreachable",
                                            "timed out",
                                            "Connection reset",
                                            "Name or service not known",
                                            "Temporary failure in name resolution",
                                            "status=4",
                                            "status=5"};
  // Substring match in any case, so a message such as "Connection timed out" matches "timed out".
  for (const char* text : kServerSide) {
    if (message.contains(QLatin1String(text), Qt::CaseInsensitive)) return true;
  }
  return false;
}

// The nothing result for "removed" and any unknown text is what Take treats as removal from aria2.
std::optional<int> StateDigitOf(const EngineStatus& status) {
  const QString& s = status.status;
  if (s == u"active") return kStateActive;
  if (s == u"waiting") return kStateWaiting;
  if (s == u"paused") return kStatePaused;
  if (s == u"complete") return kStateComplete;
  if (s == u"error")
    return IsServerError(status.errorCode, status.errorMessage) ? kStateServerError : kStateError;
  return std::nullopt;
}

DownloadBook::DownloadBook(QString stateFile) : stateFile_(std::move(stateFile)) {}

// The book is reset before anything is read, so a missing, unreadable or malformed file always
// leaves an empty book with next identifier 1.
bool DownloadBook::Load(QString* error) {
  records_.clear();
  byGid_.clear();
  nextId_ = 1;
  if (stateFile_.isEmpty()) return true;
  QFile file(stateFile_);
  if (!file.exists()) return true;
  // Moving the file aside keeps it from being read again at the next start and keeps it for
  // inspection; an older ".bad" copy is removed first because QFile::rename does not replace an
  // existing file.
  auto fail = [&](const QString& why) {
    if (error) *error = stateFile_ + QStringLiteral(": ") + why;
    records_.clear();
    byGid_.clear();
    nextId_ = 1;
    QFile::remove(stateFile_ + QStringLiteral(".bad"));
    QFile::rename(stateFile_, stateFile_ + QStringLiteral(".bad"));
    return false;
  };
  if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
  // The size is checked before readAll, which would otherwise load the whole file into memory.
  if (file.size() > 64 * 1024 * 1024) return fail(QStringLiteral("too large"));
  QJsonParseError parseError{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
  if (parseError.error != QJsonParseError::NoError || !doc.isObject())
    return fail(QStringLiteral("not a state file"));
  const QJsonObject root = doc.object();
  // JSON numbers are doubles, so next_id and every id are range-checked as doubles before the cast
  // to uint32.
  const double next = root.value(QStringLiteral("next_id")).toDouble(1);
  std::uint32_t highest = 0;
  for (const QJsonValue& v : root.value(QStringLiteral("downloads")).toArray()) {
    const QJsonObject o = v.toObject();
    const double id = o.value(QStringLiteral("id")).toDouble(0);
    // Ids outside 1..4294967295 are skipped, and so is a repeated id: the first entry with that id
    // wins.
    if (id < 1 || id > 4294967295.0 || records_.count(static_cast<std::uint32_t>(id))) continue;
    DownloadRecord r;
    r.id = static_cast<std::uint32_t>(id);
    r.gid = o.value(QStringLiteral("gid")).toString();
    r.url = o.value(QStringLiteral("url")).toString();
    r.path = o.value(QStringLiteral("path")).toString();
    r.state = o.value(QStringLiteral("state")).toInt(kStateWaiting);
    if (r.state < 0 || r.state > 6) r.state = kStateWaiting;
    r.total = static_cast<std::int64_t>(o.value(QStringLiteral("total")).toDouble(0));
    r.completed = static_cast<std::int64_t>(o.value(QStringLiteral("completed")).toDouble(0));
    // The file keeps whole seconds, so active time below a second is lost on each save and load.
    r.activeMs = static_cast<std::int64_t>(o.value(QStringLiteral("seconds")).toDouble(0)) * 1000;
    // No record counts as known to aria2 until a poll or status query sees its GID again.
    r.live = false;
    // When two records share a GID, only the first keeps the GID mapping.
    if (!r.gid.isEmpty() && !byGid_.count(r.gid)) byGid_[r.gid] = r.id;
    highest = std::max(highest, r.id);
    records_[r.id] = r;
  }
  // Example: a saved next_id of 3 with a record 9 gives 10, so a loaded identifier is never handed
  // out again.
  nextId_ = next >= 1 && next <= 4294967295.0 ? static_cast<std::uint32_t>(next) : 1;
  if (nextId_ <= highest) nextId_ = highest + 1;
  dirty_ = progressDirty_ = false;
  return true;
}

bool DownloadBook::Save(QString* error) {
  // Without a state file, saving is a successful no-op that still clears the flags.
  if (stateFile_.isEmpty()) {
    dirty_ = progressDirty_ = false;
    return true;
  }
  QJsonArray list;
  for (const auto& [id, r] : records_) {
    QJsonObject o;
    o.insert(QStringLiteral("id"), static_cast<double>(id));
    o.insert(QStringLiteral("gid"), r.gid);
    o.insert(QStringLiteral("url"), r.url);
    o.insert(QStringLiteral("path"), r.path);
    o.insert(QStringLiteral("state"), r.state);
    o.insert(QStringLiteral("total"), static_cast<double>(r.total));
    o.insert(QStringLiteral("completed"), static_cast<double>(r.completed));
    o.insert(QStringLiteral("seconds"), static_cast<double>(r.SecondsActive()));
    list.append(o);
  }
  QJsonObject root;
  root.insert(QStringLiteral("next_id"), static_cast<double>(nextId_));
  root.insert(QStringLiteral("downloads"), list);
  // Addresses may carry a user name and password: the file is its owner's
  // only, from the moment it is written.
  constexpr auto kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  // QSaveFile writes a temporary file and renames it on commit, so a failed write leaves the
  // previous file untouched. Permissions are set on the temporary file before any content is
  // written.
  QSaveFile file(stateFile_);
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kPrivate) ||
      file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
    if (error) *error = stateFile_ + QStringLiteral(": ") + file.errorString();
    return false;
  }
  dirty_ = progressDirty_ = false;
  return true;
}

void DownloadBook::Take(const EngineStatus& status, std::int64_t nowMs,
                        std::vector<HostEvent>& events) {
  const auto digit = StateDigitOf(status);
  auto known = byGid_.find(status.gid);
  // A "removed" or unknown status forgets a known record whatever its state, unlike Apply and
  // Gone, which keep finished and failed ones.
  if (!digit) {
    // Removed from aria2: no longer listed.
    if (known != byGid_.end()) Forget(known->second);
    return;
  }
  DownloadRecord* r = nullptr;
  if (known == byGid_.end()) {
    DownloadRecord fresh;
    // New GIDs get the next identifier in order; identifiers are not reused within a run.
    fresh.id = nextId_++;
    fresh.gid = status.gid;
    fresh.state = *digit;
    byGid_[status.gid] = fresh.id;
    r = &(records_[fresh.id] = fresh);
    events.push_back({HostEvent::Added, r->id, r->state});
    // A short download can be over before it is first seen; its end is still
    // news, or a finished download would never be reported.
    if (*digit == kStateComplete || *digit == kStateError || *digit == kStateServerError)
      events.push_back({HostEvent::StateChanged, r->id, r->state});
    dirty_ = true;
  } else {
    r = &records_[known->second];
    // Active time accrues only between two sightings that both found the download active. Example:
    // active at 1000 ms and seen again at 4000 ms adds 3000 ms. Time before the first sighting
    // (seenMs -1) and a clock that did not advance add nothing.
    if (r->state == kStateActive && r->seenMs >= 0 && nowMs > r->seenMs) {
      r->activeMs += nowMs - r->seenMs;
      progressDirty_ = true;
    }
    if (r->state != *digit) {
      r->state = *digit;
      events.push_back({HostEvent::StateChanged, r->id, r->state});
      dirty_ = true;
    }
  }
  r->seenMs = nowMs;
  r->live = true;
  // Only a non-empty address replaces the stored one, because polls ask for addresses only for
  // downloads that lack one.
  if (!status.url.isEmpty() && r->url != status.url) {
    r->url = status.url;
    dirty_ = true;
  }
  if (!status.path.isEmpty()) r->path = status.path;
  // Progress alone sets only progressDirty_, which the engine saves on a slower schedule than
  // dirty_.
  if (r->total != status.total || r->completed != status.completed) progressDirty_ = true;
  r->total = status.total;
  r->completed = status.completed;
  // A speed is kept only while active, so SecondsLeft gives 0 for every other state.
  r->speed = *digit == kStateActive ? status.speed : 0;
}

std::vector<HostEvent> DownloadBook::Apply(const std::vector<EngineStatus>& all,
                                           std::int64_t nowMs) {
  std::vector<HostEvent> events;
  std::set<QString> seen;
  for (const EngineStatus& s : all) {
    // A GID listed twice in one poll is taken once, from its first listing.
    if (!seen.insert(s.gid).second) continue;
    Take(s, nowMs, events);
  }
  std::vector<std::uint32_t> gone;
  // Records missing from the poll are dropped unless finished or failed; Unseen keeps those but
  // marks them not live with no speed.
  for (auto& [id, r] : records_) {
    if (!seen.count(r.gid) && Unseen(r)) gone.push_back(id);
  }
  for (std::uint32_t id : gone) Forget(id);
  return events;
}

bool DownloadBook::Unseen(DownloadRecord& r) {
  if (r.state == kStateComplete || r.state == kStateError || r.state == kStateServerError) {
    r.live = false;
    r.speed = 0;
    return false;
  }
  return true;
}

void DownloadBook::Gone(const QString& gid) {
  auto it = byGid_.find(gid);
  if (it == byGid_.end()) return;
  auto r = records_.find(it->second);
  if (r != records_.end() && Unseen(r->second)) Forget(r->first);
}

std::vector<HostEvent> DownloadBook::ApplyOne(const EngineStatus& status, std::int64_t nowMs) {
  std::vector<HostEvent> events;
  Take(status, nowMs, events);
  return events;
}

// Any other record that holds the new GID is erased, so the new attempt maps to this identifier
// only. No event is raised for either record.
void DownloadBook::Rebind(std::uint32_t id, const QString& gid) {
  auto it = records_.find(id);
  if (it == records_.end()) return;
  byGid_.erase(it->second.gid);
  if (auto other = byGid_.find(gid); other != byGid_.end() && other->second != id)
    records_.erase(other->second);
  it->second.gid = gid;
  it->second.live = true;
  byGid_[gid] = id;
  dirty_ = true;
}

void DownloadBook::Forget(std::uint32_t id) {
  auto it = records_.find(id);
  if (it == records_.end()) return;
  // The GID mapping is erased only when it points at this record, so another record sharing the
  // GID keeps its mapping.
  if (auto g = byGid_.find(it->second.gid); g != byGid_.end() && g->second == id) byGid_.erase(g);
  records_.erase(it);
  dirty_ = true;
}

const DownloadRecord* DownloadBook::Find(std::uint32_t id) const {
  auto it = records_.find(id);
  return it == records_.end() ? nullptr : &it->second;
}

const DownloadRecord* DownloadBook::FindByGid(const QString& gid) const {
  auto it = byGid_.find(gid);
  return it == byGid_.end() ? nullptr : Find(it->second);
}

// Ascending because std::map orders its keys. Asking for state 4 also returns state 5 records.
std::vector<std::uint32_t> DownloadBook::Ids(std::optional<int> state) const {
  std::vector<std::uint32_t> ids;
  ids.reserve(records_.size());
  for (const auto& [id, r] : records_) {
    if (!state || r.state == *state || (*state == kStateError && r.state == kStateServerError))
      ids.push_back(id);
  }
  return ids;
}

}  // namespace kestrava::host
