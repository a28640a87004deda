// Starts aria2c as a child process with its JSON-RPC interface on
// 127.0.0.1 (a free port; when something else takes it before aria2 binds
// it, aria2 is started again on another), a random secret written only to a 0600
// configuration file (never to the command line), a session file that keeps
// unfinished downloads across restarts, and --stop-with-process so that it
// never outlives the host. Notices when it dies.
//
// Owned by HostApp (or a test). Thread: the main thread only.
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace kestrava::host {

struct Aria2Paths {
  QString program;   // "aria2c" or a path
  QString stateDir;  // session, conf and output files live here
  QString downloadDir;
};

class Aria2Process {
 public:
  explicit Aria2Process(Aria2Paths paths);
  ~Aria2Process();
  Aria2Process(const Aria2Process&) = delete;
  Aria2Process& operator=(const Aria2Process&) = delete;

  // The full path of the program, or empty when it cannot be found.
  static QString FindProgram(const QString& program);

  // Starts aria2c and waits (at most `readyTimeoutMs`) until its RPC answers.
  // On failure `error` says why (with the end of aria2's own output).
  bool Start(QString* error, int readyTimeoutMs = 10000);
  // Stops the child: SIGTERM, then SIGKILL after `graceMs`.
  void Stop(int graceMs = 3000);
  bool Running() const;

  std::uint16_t Port() const { return port_; }
  const QString& Secret() const { return secret_; }
  const QString& SessionFile() const { return sessionFile_; }
  qint64 Pid() const;

  // Called (on the main thread) when the child ends without Stop.
  void SetOnDied(std::function<void(const QString& why)> onDied) { onDied_ = std::move(onDied); }
  // Replaces the choice of the RPC port (PickFreeLoopbackPort), so a test
  // can hand aria2 a port that is already taken.
  void SetPortPickerForTesting(std::function<std::uint16_t()> pick) { pickPort_ = std::move(pick); }

 private:
  bool StartOnce(QString* error, int readyTimeoutMs);
  QString OutputTail() const;

  Aria2Paths paths_;
  QString secret_;
  QString sessionFile_;
  QString confFile_;
  QString outputFile_;
  std::uint16_t port_ = 0;
  std::unique_ptr<QProcess> process_;
  bool stopping_ = false;
  std::function<void(const QString&)> onDied_;
  std::function<std::uint16_t()> pickPort_;
};

// A random secret of 32 hexadecimal digits from the system's generator.
QString RandomSecret();
// A TCP port on 127.0.0.1 that was free a moment ago.
std::uint16_t PickFreeLoopbackPort();

}  // namespace kestrava::host
