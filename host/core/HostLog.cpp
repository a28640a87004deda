// The host's log; see HostLog.h.
#include "host/core/HostLog.h"

#include <QDateTime>
#include <QRegularExpression>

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

QString SafeLogLine(const QString& line) {
  // The authority up to its last '@': the user information of the address.
  static const QRegularExpression credentials(
      QStringLiteral("([A-Za-z0-9+.\\-]+://)[^/?#<>\"'\\s]*@"));
  QString masked = line;
  masked.replace(credentials, QStringLiteral("\\1***@"));
  QString out;
  out.reserve(masked.size());
  for (const QChar c : masked) {
    const char16_t u = c.unicode();
    if (u >= 0x20 && u != 0x7F) {
      out += c;
    } else if (u == u'\r') {
      out += QStringLiteral("\\r");
    } else if (u == u'\n') {
      out += QStringLiteral("\\n");
    } else if (u == u'\t') {
      out += QStringLiteral("\\t");
    } else {
      out += QStringLiteral("\\x") +
             QStringLiteral("%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0')).toUpper();
    }
  }
  return out;
}

void HostLog(const QString& raw) {
  const QString line = SafeLogLine(raw);
  std::lock_guard<std::mutex> guard(LogLock());
  if (Sink()) {
    Sink()(line);
    return;
  }
  const QByteArray text =
      (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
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
