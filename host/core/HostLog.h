// The host's own log: one line per message, with the local time, on standard
// error (which the systemd journal collects when the host runs as a service).
// Tests may redirect it. Secrets are never passed here.
//
// Thread: any (lines are written whole under a lock).
#pragma once

#include <QString>

#include <functional>

namespace kestrava::host {

void HostLog(const QString& line);
// Replaces the sink (empty restores standard error). For tests.
void SetHostLogSinkForTesting(std::function<void(const QString&)> sink);

}  // namespace kestrava::host
