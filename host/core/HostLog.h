// The host's own log: one line per message, with the local time, on standard
// error (which the systemd journal collects when the host runs as a service).
// Tests may redirect it. Secrets are never passed here, and every line is
// made safe on the way in: the user name and password of any address
// ("scheme://user:password@host") are masked, and control characters are
// written visibly, so one message stays one line whatever a peer sent.
//
// Thread: any (lines are written whole under a lock).
#pragma once

#include <QString>

#include <functional>

namespace kestrava::host {

void HostLog(const QString& line);
// The line as HostLog writes it: credentials masked, controls escaped
// (\r, \n, \t, \xHH).
QString SafeLogLine(const QString& line);
// Replaces the sink (empty restores standard error). For tests.
void SetHostLogSinkForTesting(std::function<void(const QString&)> sink);

}  // namespace kestrava::host
