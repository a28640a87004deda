// What the host benchmarks share: running the Qt event loop until a
// condition holds, and reading a process's CPU time from /proc.
//
// Thread: the benchmark's main thread.
#pragma once

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>
#include <functional>

namespace kestrava::bench {

// Processes events until `done` holds or `timeoutMs` has passed.
inline bool Pump(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return done();
}

// utime + stime of a process in seconds; -1 when it cannot be read.
inline double CpuSeconds(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = f.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  // After the name: state is field 3, utime 14, stime 15 (1-based overall).
  return (fields.value(11).toDouble() + fields.value(12).toDouble()) /
         static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace kestrava::bench
