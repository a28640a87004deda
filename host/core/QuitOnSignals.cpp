#include "host/core/QuitOnSignals.h"

#include <QCoreApplication>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace kestrava::host {

namespace {

int g_signalFds[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_signalFds[1], &byte, 1);
}

}  // namespace

// The handlers stay: a signal that comes later only writes its byte.
QuitOnSignals::~QuitOnSignals() = default;

bool QuitOnSignals::Install() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0) return false;
  notifier_ = std::make_unique<QSocketNotifier>(g_signalFds[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [] {
    char byte;
    [[maybe_unused]] ssize_t n = ::read(g_signalFds[0], &byte, 1);
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

}  // namespace kestrava::host
