// QuitOnSignals: SIGINT and SIGTERM end the Qt event loop, so the program
// stops in order (plug-ins stopped and unloaded, aria2 ended) rather than
// dying in the middle; SIGPIPE is ignored. The handler only writes a byte
// to a socket pair, and the loop reads it and quits.
//
// Owned by main(), one per process, made after the application object.
// Thread: the main thread.
#pragma once

#include <QSocketNotifier>

#include <memory>

namespace kestrava::host {

class QuitOnSignals {
 public:
  QuitOnSignals() = default;
  ~QuitOnSignals();
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

  // Installs the handlers; false when the socket pair cannot be made.
  bool Install();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kestrava::host
