// The host's log; see HostLog.h.
#include "host/core/HostLog.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>

namespace kestrava::host {
namespace {

std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}

std::function<void(const QString&)>& Sink() {
  static std::function<void(const QString&)> sink;
  return sink;
}

}  // namespace

void HostLog(const QString& line) {
  std::lock_guard<std::mutex> guard(LogLock());
  if (Sink()) {
    Sink()(line);
    return;
  }
  const QByteArray text = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                           QStringLiteral(" kestrava-host: ") + line + u'\n')
                              .toUtf8();
  std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
  std::fflush(stderr);
}

void SetHostLogSinkForTesting(std::function<void(const QString&)> sink) {
  std::lock_guard<std::mutex> guard(LogLock());
  Sink() = std::move(sink);
}

}  // namespace kestrava::host
