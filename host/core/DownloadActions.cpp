// The download engine's actions that change downloads: add, start, stop,
// speed and shut-down; see DownloadEngine.h.
#include "host/core/DownloadEngine.h"

#include "host/core/HostLog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QThread>

namespace kestrava::host {
namespace {

// How long a stop waits for aria2 to report the downloads paused.
constexpr int kStopSettleMs = 1500;

// True for the three end states (complete, error, server error); StopIds skips records in these
// because aria2 has nothing left to pause.
bool Stopped(int state) {
  return state == kStateComplete || state == kStateError || state == kStateServerError;
}

}  // namespace

// Returns the new download's book identifier, or 0 on any failure with `error` filled when given.
// 0 can never be a real identifier because the book numbers from 1. The download reaches aria2
// paused unless request.start is set.
std::uint32_t DownloadEngine::AddUrl(const AddRequest& request, QString* error) {
  Invalidate();
  QJsonObject options;
  // aria2 takes option values as text, so the pause flag is the string "true" or "false", not a
  // JSON boolean.
  options.insert(QStringLiteral("pause"),
                 request.start ? QStringLiteral("false") : QStringLiteral("true"));
  QString dir = options_.downloadDir;
  // cleanPath folds separators and dot segments, e.g. "/dl" + "/" + "music/../video" becomes
  // "/dl/video".
  if (!request.subFolder.isEmpty()) dir = QDir::cleanPath(dir + u'/' + request.subFolder);
  if (!dir.isEmpty()) options.insert(QStringLiteral("dir"), dir);
  if (!request.fileName.isEmpty()) options.insert(QStringLiteral("out"), request.fileName);
  if (!request.referer.isEmpty()) options.insert(QStringLiteral("referer"), request.referer);
  if (!request.user.isEmpty() || !request.password.isEmpty()) {
    // Any address beginning with "ftp" in any case gets the FTP credential options, every other
    // address the HTTP ones. Both are sent when either one is non-empty, so a missing partner goes
    // as an empty string.
    const bool ftp = request.url.startsWith(QLatin1String("ftp"), Qt::CaseInsensitive);
    options.insert(ftp ? QStringLiteral("ftp-user") : QStringLiteral("http-user"), request.user);
    options.insert(ftp ? QStringLiteral("ftp-passwd") : QStringLiteral("http-passwd"),
                   request.password);
  }
  const RpcReply reply =
      rpc_.Call(QStringLiteral("aria2.addUri"), QJsonArray{QJsonArray{request.url}, options});
  // Only transport failures go through NoteFailure, which also delays polling; an error that aria2
  // itself returns reaches the caller through `error` alone.
  if (!reply.Ok()) {
    if (error) *error = reply.error;
    if (reply.transport) NoteFailure(reply, QStringLiteral("adding a download"));
    return 0;
  }
  const QString gid = reply.result.toString();
  // Reading the status puts the download into the book, which is what assigns its identifier;
  // without it FindByGid below finds nothing.
  if (!RefreshGid(gid)) {
    // aria2 took it; the next poll gives it its identifier.
    if (error) *error = QStringLiteral("added, but its status could not be read");
    return 0;
  }
  const DownloadRecord* r = book_.FindByGid(gid);
  SaveBook();
  return r ? r->id : 0;
}

// Gives a failed download a new aria2 attempt and moves its identifier onto the new GID, so
// plug-ins keep the same id. The id, old GID and live flag are read up front because Rebind
// changes the record.
void DownloadEngine::Restart(const DownloadRecord& record) {
  const std::uint32_t id = record.id;
  const QString oldGid = record.gid;
  const bool wasLive = record.live;
  QJsonObject options;
  options.insert(QStringLiteral("pause"), QStringLiteral("false"));
  if (!record.path.isEmpty()) {
    // Same file, so aria2 continues where the failed attempt stopped.
    const QFileInfo file(record.path);
    options.insert(QStringLiteral("dir"), file.absolutePath());
    options.insert(QStringLiteral("out"), file.fileName());
  } else if (!options_.downloadDir.isEmpty()) {
    options.insert(QStringLiteral("dir"), options_.downloadDir);
  }
  const RpcReply reply =
      rpc_.Call(QStringLiteral("aria2.addUri"), QJsonArray{QJsonArray{record.url}, options});
  if (!reply.Ok()) {
    // On failure the record stays bound to its old GID, still in its error state.
    NoteFailure(reply, QStringLiteral("restarting download %1").arg(id));
    return;
  }
  book_.Rebind(id, reply.result.toString());
  // Rebind has already unmapped the old GID. If the old result stayed in aria2's stopped list, the
  // next poll would take it as an unknown GID and raise a second download with a new identifier.
  if (wasLive) rpc_.Call(QStringLiteral("aria2.removeDownloadResult"), QJsonArray{oldGid});
  RefreshGid(reply.result.toString());
}

void DownloadEngine::StartIds(const std::vector<std::uint32_t>& ids) {
  Invalidate();
  for (std::uint32_t id : ids) {
    const DownloadRecord* r = book_.Find(id);
    if (!r) continue;
    if (r->state == kStatePaused && r->live) {
      const QString gid = r->gid;
      const RpcReply reply = rpc_.Call(QStringLiteral("aria2.unpause"), QJsonArray{gid});
      if (!reply.Ok()) NoteFailure(reply, QStringLiteral("starting download %1").arg(id));
      // Refreshed even after a failed unpause, so the book shows whatever state aria2 really has.
      RefreshGid(gid);
    } else if ((r->state == kStateError || r->state == kStateServerError) && !r->url.isEmpty()) {
      // Restart changes the book while it reads the record, so it gets a copy rather than a
      // reference into the book.
      const DownloadRecord copy = *r;
      Restart(copy);
    }
  }
  SaveBook();
}

void DownloadEngine::StopIds(const std::vector<std::uint32_t>& ids) {
  Invalidate();
  std::vector<QString> pausing;
  for (std::uint32_t id : ids) {
    const DownloadRecord* r = book_.Find(id);
    // Unknown ids, GIDs aria2 no longer knows, finished or failed downloads and already paused
    // ones are skipped; waiting downloads are paused too.
    if (!r || !r->live || Stopped(r->state) || r->state == kStatePaused) continue;
    const RpcReply reply = rpc_.Call(QStringLiteral("aria2.forcePause"), QJsonArray{r->gid});
    if (!reply.Ok()) {
      NoteFailure(reply, QStringLiteral("stopping download %1").arg(id));
      continue;
    }
    pausing.push_back(r->gid);
  }
  // aria2 pauses an active download on its next turn: wait for it briefly so
  // the action returns when the downloads are paused.
  const std::int64_t until = Now() + kStopSettleMs;
  while (!pausing.empty()) {
    std::vector<QString> still;
    for (const QString& gid : pausing) {
      // A GID whose status cannot be read is dropped from the wait rather than retried.
      if (!RefreshGid(gid)) continue;
      const DownloadRecord* r = book_.FindByGid(gid);
      // Only a download that still reads as active is waited for again; paused or any other state
      // ends its wait.
      if (r && r->state == kStateActive) still.push_back(gid);
    }
    pausing.swap(still);
    if (pausing.empty() || Now() >= until) break;
    QThread::msleep(20);
  }
  SaveBook();
}

void DownloadEngine::StartAll() {
  Invalidate();
  // Poll(true) ignores the back-off and the idle interval, so the new states and their events
  // arrive at once.
  const RpcReply reply = rpc_.Call(QStringLiteral("aria2.unpauseAll"));
  if (!reply.Ok()) NoteFailure(reply, QStringLiteral("starting all downloads"));
  Poll(true);
}

void DownloadEngine::StopAll() {
  Invalidate();
  // On failure nothing changed in aria2, so there is nothing to wait for.
  const RpcReply reply = rpc_.Call(QStringLiteral("aria2.forcePauseAll"));
  if (!reply.Ok()) {
    NoteFailure(reply, QStringLiteral("stopping all downloads"));
    return;
  }
  const std::int64_t until = Now() + kStopSettleMs;
  while (Poll(true) && !book_.Ids(kStateActive).empty() && Now() < until) QThread::msleep(20);
}

// Returns false, without contacting aria2 and without changing speedMode_, for an unknown mode or
// a refused change. Max and Auto both send "0", aria2's value for no limit; the other modes send
// their configured limit texts unchanged.
bool DownloadEngine::ChangeSpeed(int mode) {
  QString limit;
  switch (mode) {
    case kSpeedMax:
    case kSpeedAuto: limit = QStringLiteral("0"); break;
    case kSpeedMedium: limit = options_.limitMedium; break;
    case kSpeedLow: limit = options_.limitLow; break;
    case kSpeedAdjustable: limit = options_.limitAdjustable; break;
    default: return false;
  }
  const RpcReply reply =
      rpc_.Call(QStringLiteral("aria2.changeGlobalOption"),
                QJsonArray{QJsonObject{{QStringLiteral("max-overall-download-limit"), limit}}});
  if (!reply.Ok()) {
    NoteFailure(reply, QStringLiteral("changing the speed"));
    return false;
  }
  // Recorded only after aria2 accepted it, so ReapplySettings repeats the last accepted mode.
  speedMode_ = mode;
  HostLog(QStringLiteral("speed mode %1: limit %2").arg(mode).arg(limit));
  return true;
}

void DownloadEngine::ReapplySettings() {
  Invalidate();
  // Max needs no call here.
  if (speedMode_ != kSpeedMax) ChangeSpeed(speedMode_);
}

// Only logs when no command is configured. Otherwise runner_ starts the command detached, without
// waiting for it, and a start failure is only logged.
void DownloadEngine::ShutDown() {
  if (options_.shutdownCommand.isEmpty()) {
    HostLog(
        QStringLiteral("a plug-in asked to shut the computer down; no shutdown command is "
                       "configured, so nothing happens"));
    return;
  }
  HostLog(
      QStringLiteral("a plug-in asked to shut the computer down: running the shutdown command"));
  // runner_ fails when the command text splits into nothing or the program cannot be started.
  if (!runner_ || !runner_(options_.shutdownCommand))
    HostLog(QStringLiteral("the shutdown command could not be started"));
}

}  // namespace kestrava::host
