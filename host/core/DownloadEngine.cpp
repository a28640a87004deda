// Queries, polling and events of the download engine; see DownloadEngine.h.
// The actions that change downloads are in DownloadActions.cpp.
#include "host/core/DownloadEngine.h"

#include "host/core/HostLog.h"

#include <QJsonObject>
#include <QProcess>

#include <chrono>
#include <map>
#include <set>

namespace kestrava::host {
namespace {

// A poll younger than this answers queries without asking aria2 again, so a
// listing of hundreds of downloads costs one request, not hundreds.
constexpr std::int64_t kFreshMs = 300;
// After aria2 failed to answer, polls wait this long before trying again.
constexpr std::int64_t kPollBackoffMs = 5000;
// Progress-only changes are written at most once per interval unless a save is forced; structural
// and state changes are written at once.
constexpr std::int64_t kProgressSaveMs = 10000;

// steady_clock, so changes to the wall clock cannot stretch or shorten waits and intervals.
std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Accepts a value sent as a number or as decimal text, since aria2 reports these numbers as text.
// A missing or non-numeric value gives 0.
std::int64_t Number(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isDouble()) return static_cast<std::int64_t>(v.toDouble());
  return v.toString().toLongLong();
}

}  // namespace

// "files" is asked for only with withFiles, since it alone carries the address and the local path
// that StatusFromJson reads.
QJsonArray StatusKeys(bool withFiles) {
  QJsonArray keys{QStringLiteral("gid"),           QStringLiteral("status"),
                  QStringLiteral("totalLength"),   QStringLiteral("completedLength"),
                  QStringLiteral("downloadSpeed"), QStringLiteral("errorCode"),
                  QStringLiteral("errorMessage")};
  if (withFiles) keys.append(QStringLiteral("files"));
  return keys;
}

// The path and address come from the first file and its first address only.
EngineStatus StatusFromJson(const QJsonObject& o) {
  EngineStatus s;
  s.gid = o.value(QStringLiteral("gid")).toString();
  s.status = o.value(QStringLiteral("status")).toString();
  s.total = Number(o, "totalLength");
  s.completed = Number(o, "completedLength");
  s.speed = Number(o, "downloadSpeed");
  s.errorCode = static_cast<int>(Number(o, "errorCode"));
  s.errorMessage = o.value(QStringLiteral("errorMessage")).toString();
  const QJsonArray files = o.value(QStringLiteral("files")).toArray();
  if (!files.isEmpty()) {
    const QJsonObject first = files.first().toObject();
    s.path = first.value(QStringLiteral("path")).toString();
    const QJsonArray uris = first.value(QStringLiteral("uris")).toArray();
    if (!uris.isEmpty()) s.url = uris.first().toObject().value(QStringLiteral("uri")).toString();
  }
  return s;
}

DownloadEngine::DownloadEngine(Aria2Rpc& rpc, DownloadBook& book, EngineOptions options,
                               Clock clock)
    : rpc_(rpc), book_(book), options_(std::move(options)), clock_(std::move(clock)) {
  // A null clock falls back to SteadyMs. lastSaveMs_ starts at now, so the first progress-only
  // save waits a full interval.
  if (!clock_) clock_ = SteadyMs;
  runner_ = [](const QString& command) {
    // splitCommand honours quotes: "\"C:/My Tools/off.exe\" -s" gives the program "C:/My
    // Tools/off.exe" and one argument "-s".
    QStringList parts = QProcess::splitCommand(command);
    if (parts.isEmpty()) return false;
    const QString program = parts.takeFirst();
    return QProcess::startDetached(program, parts);
  };
  lastSaveMs_ = Now();
}

void DownloadEngine::Queue(std::vector<HostEvent> events) {
  for (auto& e : events) events_.push_back(e);
}

std::vector<HostEvent> DownloadEngine::TakeEvents() {
  std::vector<HostEvent> out;
  out.swap(events_);
  return out;
}

// A transport failure is logged only when aria2 was reachable before, so a silent aria2 is logged
// once until it answers again; each one also blocks unforced polls for 5000 ms. Refusals are
// logged every time.
void DownloadEngine::NoteFailure(const RpcReply& reply, const QString& what) {
  if (reply.transport) {
    if (reachable_)
      HostLog(QStringLiteral("aria2 does not answer (%1): %2").arg(what, reply.error));
    reachable_ = false;
    pollBlockedUntilMs_ = Now() + kPollBackoffMs;
  } else {
    HostLog(QStringLiteral("aria2 refused %1: %2").arg(what, reply.error));
  }
}

namespace {

// aria2's counts, as one comparable text; empty when something is active.
QString IdleCounts(const QJsonObject& stat) {
  // Gives "waiting/stopped/stoppedTotal", e.g. "2/5/5". An active engine gives empty text, which
  // never matches a stored value, so it always gets a full poll.
  if (Number(stat, "numActive") != 0) return {};
  return QStringLiteral("%1/%2/%3")
      .arg(Number(stat, "numWaiting"))
      .arg(Number(stat, "numStopped"))
      .arg(Number(stat, "numStoppedTotal"));
}

}  // namespace

// Returns false when aria2 was not asked because of the back-off, or a query failed; true when the
// book is current or deliberately left as it is.
bool DownloadEngine::Poll(bool force) {
  const std::int64_t now = Now();
  if (!force && now < pollBlockedUntilMs_) return false;
  // While resting, unforced polls come at most once per idlePollMs and report success without
  // asking aria2.
  if (!force && Resting() && now - lastPollMs_ < options_.idlePollMs) return true;
  // Cheap path: one global stat query. Counts equal to the last full poll's mean nothing changed,
  // so the lists are not fetched. lastStat_ is empty after a failed poll or one that found
  // activity.
  if (!lastStat_.isEmpty()) {
    const RpcReply stat = rpc_.Call(QStringLiteral("aria2.getGlobalStat"));
    // A refused stat query falls through to a full poll; only a transport failure ends the poll
    // here.
    if (stat.transport) {
      NoteFailure(stat, QStringLiteral("a status query"));
      return false;
    }
    if (stat.Ok() && IdleCounts(stat.result.toObject()) == lastStat_) {
      lastPollMs_ = now;
      return true;
    }
  }
  const QJsonArray keys = StatusKeys(false);
  auto replies = rpc_.MultiCall({
      {QStringLiteral("aria2.tellActive"), QJsonArray{keys}},
      {QStringLiteral("aria2.tellWaiting"), QJsonArray{0, 1000000, keys}},
      {QStringLiteral("aria2.tellStopped"), QJsonArray{0, 1000000, keys}},
      {QStringLiteral("aria2.getGlobalStat"), QJsonArray{}},
  });
  // Cleared before the replies are checked, so a failed poll forces a full poll next time.
  lastStat_.clear();
  for (const RpcReply& r : replies) {
    if (!r.Ok()) {
      NoteFailure(r, QStringLiteral("a status query"));
      return false;
    }
  }
  if (!reachable_) HostLog(QStringLiteral("aria2 answers again"));
  reachable_ = true;
  pollBlockedUntilMs_ = -1;
  // The stat reply comes last and is removed, leaving only the three lists.
  const QString counts = IdleCounts(replies.back().result.toObject());
  replies.pop_back();
  std::vector<EngineStatus> all;
  std::vector<QString> unknown;
  for (const RpcReply& r : replies) {
    for (const QJsonValue& v : r.result.toArray()) {
      all.push_back(StatusFromJson(v.toObject()));
      const DownloadRecord* known = book_.FindByGid(all.back().gid);
      // Downloads the book lacks, or knows without an address, are asked for again with their
      // files.
      if (!known || known->url.isEmpty()) unknown.push_back(all.back().gid);
    }
  }
  // Addresses and file names only for downloads the book does not know yet.
  if (!unknown.empty()) {
    std::vector<std::pair<QString, QJsonArray>> calls;
    for (const QString& gid : unknown)
      calls.push_back({QStringLiteral("aria2.tellStatus"), QJsonArray{gid, StatusKeys(true)}});
    const auto details = rpc_.MultiCall(calls);
    std::map<QString, EngineStatus> byGid;
    for (const RpcReply& d : details) {
      if (d.Ok()) {
        EngineStatus s = StatusFromJson(d.result.toObject());
        byGid[s.gid] = s;
      }
    }
    for (EngineStatus& s : all) {
      // A detailed status replaces the short one whole; one whose detail query failed keeps its
      // short status.
      if (auto it = byGid.find(s.gid); it != byGid.end()) s = it->second;
    }
  }
  Queue(book_.Apply(all, now));
  lastPollMs_ = now;
  lastStat_ = counts;
  SaveBook();
  return true;
}

// True when the status was read and applied. A "not found" refusal drops the download from the
// book unless it finished or failed.
bool DownloadEngine::RefreshGid(const QString& gid) {
  Invalidate();
  const RpcReply r =
      rpc_.Call(QStringLiteral("aria2.tellStatus"), QJsonArray{gid, StatusKeys(true)});
  if (!r.Ok()) {
    if (r.transport) NoteFailure(r, QStringLiteral("a status query"));
    // "GID ... is not found": removed before it started, so aria2 keeps no
    // result of it.
    else if (r.error.contains(QLatin1String("not found"))) book_.Gone(gid);
    return false;
  }
  Queue(book_.ApplyOne(StatusFromJson(r.result.toObject()), Now()));
  return true;
}

bool DownloadEngine::Resting() const {
  // Resting needs noticesLive_ and no record in the active state.
  if (!noticesLive_) return false;
  for (const auto& [id, r] : book_.Records())
    if (r.state == kStateActive) return false;
  return true;
}

void DownloadEngine::Notice(const QString& gid) {
  if (gid.isEmpty()) return;
  RefreshGid(gid);
  SaveBook();
}

void DownloadEngine::RefreshOne(std::uint32_t id) {
  // Skipped when the last full poll is younger than 300 ms, and for unknown identifiers or GIDs
  // aria2 no longer knows.
  if (Now() - lastPollMs_ < kFreshMs) return;
  const DownloadRecord* r = book_.Find(id);
  if (!r || !r->live) return;
  RefreshGid(r->gid);
}

void DownloadEngine::SaveBook(bool force) {
  const std::int64_t now = Now();
  // Structural changes are saved at once; progress only when forced or 10000 ms after the last
  // save. A failed save still resets the timer, so it is retried no sooner.
  if (book_.Dirty() || (book_.ProgressDirty() && (force || now - lastSaveMs_ >= kProgressSaveMs))) {
    QString error;
    if (!book_.Save(&error)) HostLog(QStringLiteral("cannot save the download list: ") + error);
    lastSaveMs_ = now;
  }
}

QString DownloadEngine::IdsList(const QString& parameter) {
  // An empty parameter lists every identifier; text that is not a digit from 0 to 6 gives empty
  // text.
  const QString p = parameter.trimmed();
  std::optional<int> state;
  if (!p.isEmpty()) {
    bool ok = false;
    const int digit = p.toInt(&ok);
    if (!ok || digit < 0 || digit > 6) return {};
    state = digit;
  }
  // Without live notices, a poll older than 300 ms is refreshed first.
  if (!noticesLive_ && Now() - lastPollMs_ >= kFreshMs) Poll(true);
  return FormatIdList(book_.Ids(state));
}

QString DownloadEngine::InfoById(const QString& parameter) {
  bool ok = false;
  // A parameter that is not an unsigned number, or an unknown identifier, gives empty text.
  const uint id = parameter.trimmed().toUInt(&ok);
  if (!ok) return {};
  if (!noticesLive_) RefreshOne(id);
  const DownloadRecord* r = book_.Find(id);
  if (!r) return {};
  InfoFields info;
  info.state = r->state;
  info.url = r->url;
  info.size = r->total;
  info.downloaded = r->completed;
  info.seconds = r->SecondsActive();
  info.secondsLeft = r->SecondsLeft();
  return FormatInfoReply(info);
}

// Only the id list, the info and the add actions return text; every other action returns empty
// text. Logged names and parameters are cut to 40 and 20 characters.
QString DownloadEngine::PerformAction(const QString& action, const QString& parameter) {
  if (action == u"GetDownloadIDsList") return IdsList(parameter);
  if (action == u"GetDownloadInfoByID") return InfoById(parameter);
  if (action == u"AddingURL") {
    const AddParseResult parsed = ParseAddingUrl(parameter);
    if (!parsed.request) {
      HostLog(QStringLiteral("refused to add a download: ") + parsed.error);
      return {};
    }
    QString error;
    const std::uint32_t id = AddUrl(*parsed.request, &error);
    if (id == 0) HostLog(QStringLiteral("cannot add a download: ") + error);
    // The new identifier as decimal text, or empty text when the add failed.
    return id ? QString::number(id) : QString();
  }
  if (action == u"StartDownloads") {
    StartIds(ParseIdList(parameter));
    return {};
  }
  if (action == u"StopDownloads") {
    StopIds(ParseIdList(parameter));
    return {};
  }
  if (action == u"StartAll") {
    StartAll();
    return {};
  }
  if (action == u"StopAll") {
    StopAll();
    return {};
  }
  if (action == u"ChangeSpeed") {
    bool ok = false;
    const int mode = parameter.trimmed().toInt(&ok);
    if (!ok || !ChangeSpeed(mode))
      HostLog(QStringLiteral("ignored speed mode \"%1\"").arg(parameter.left(20)));
    return {};
  }
  if (action == u"ShutDown") {
    ShutDown();
    return {};
  }
  HostLog(QStringLiteral("unknown action \"%1\"").arg(action.left(40)));
  return {};
}

}  // namespace kestrava::host
