// kestrava-fault-server: the scripted OSCAR server as a program of its own,
// for the fault suite (scripts/fault-suite.sh), which starts it inside a
// network namespace and reads what it prints. Not installed.
//
//   kestrava-fault-server --bind ADDR [--login-port N] [--session-port N]
//                         [--account UIN:PASSWORD]... [--silent]
//
// Auto mode with the given accounts: it accepts their logins, plays the
// session start-up and relays messages. Ports 0 (the default) let the
// system choose; a restart passes the ports of the first run again.
// --silent plays a login server that accepts connections and never answers
// (not even the hello); each connection is held until the client drops it.
//
// Lines on stdout, each flushed, times in milliseconds since the epoch:
//   listening login=PORT session=PORT
//   ready UIN TIME conn=ID        a client of UIN sent its client-ready
//   accept TIME open=N            (--silent) a connection was accepted; N of
//                                 the accepted ones are still open
// SIGTERM or SIGINT stops it: every connection is closed (a clean close, as
// a server that restarts does) and it exits with 0. Exit 2 for bad
// arguments, 1 when the ports cannot be bound.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/LoopbackListen.h"
#include "sim/OscarServer.h"

namespace {

using kestrava::testing::OscarFrame;
using kestrava::testing::OscarRole;
using kestrava::testing::OscarServer;
using kestrava::testing::OscarServerOptions;

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct Arguments {
  std::string bind;
  std::uint16_t loginPort = 0;
  std::uint16_t sessionPort = 0;
  std::vector<std::pair<std::uint32_t, std::string>> accounts;
  bool silent = false;
};

bool ParsePort(const char* text, std::uint16_t& port) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

bool Parse(int argc, char** argv, Arguments& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--silent") {
      out.silent = true;
    } else if (arg == "--bind" && hasValue) {
      out.bind = argv[++i];
    } else if (arg == "--login-port" && hasValue) {
      if (!ParsePort(argv[++i], out.loginPort)) return false;
    } else if (arg == "--session-port" && hasValue) {
      if (!ParsePort(argv[++i], out.sessionPort)) return false;
    } else if (arg == "--account" && hasValue) {
      const std::string account = argv[++i];
      const std::size_t colon = account.find(':');
      if (colon == std::string::npos || colon == 0) return false;
      out.accounts.emplace_back(
          static_cast<std::uint32_t>(std::strtoul(account.substr(0, colon).c_str(), nullptr, 10)),
          account.substr(colon + 1));
    } else {
      return false;
    }
  }
  return !out.bind.empty();
}

// Blocks SIGTERM and SIGINT in this thread and every thread started after
// it, and waits for one of them.
void BlockStopSignals(sigset_t& set) {
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int RunScripted(const Arguments& args, const sigset_t& stopSignals) {
  OscarServer server;
  OscarServerOptions options;
  options.autoMode = true;
  server.SetOptions(options);
  for (const auto& [uin, password] : args.accounts) server.AddAccount(uin, password);
  server.OnFrame = [&args](OscarServer& s, const OscarFrame& f) {
    if (f.role != OscarRole::Session || !f.IsSnac(0x0001, 0x0002)) return;
    for (const auto& account : args.accounts) {
      if (s.ConnectionOf(account.first) == f.conn) {
        std::printf("ready %u %lld conn=%d\n", account.first, NowMs(), f.conn);
        std::fflush(stdout);
      }
    }
  };
  if (!server.StartOn(args.bind, args.loginPort, args.sessionPort)) {
    std::fprintf(stderr, "kestrava-fault-server: cannot listen on %s\n", args.bind.c_str());
    return 1;
  }
  std::printf("listening login=%u session=%u\n", server.LoginPort(), server.SessionPort());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.Stop();
  return 0;
}

// A login server that accepts and never answers: every accepted connection
// is held open, read and ignored, until the client closes it.
int RunSilent(const Arguments& args, const sigset_t& stopSignals) {
  std::uint16_t port = 0;
  const int listener =
      kestrava::testing::ListenOnAddress(args.bind.c_str(), args.loginPort, port, 16);
  if (listener < 0) {
    std::fprintf(stderr, "kestrava-fault-server: cannot listen on %s\n", args.bind.c_str());
    return 1;
  }
  std::printf("listening login=%u session=0\n", port);
  std::fflush(stdout);
  std::atomic<bool> stop{false};
  std::thread loop([&] {
    std::vector<int> held;
    while (!stop) {
      std::vector<pollfd> fds{{listener, POLLIN, 0}};
      for (int fd : held) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
      std::vector<int> still;
      for (std::size_t i = 1; i < fds.size(); ++i) {
        char buf[4096];
        if (fds[i].revents != 0 && ::recv(fds[i].fd, buf, sizeof buf, 0) <= 0) {
          ::close(fds[i].fd);
        } else {
          still.push_back(fds[i].fd);
        }
      }
      held.swap(still);
      if (fds[0].revents & POLLIN) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          held.push_back(fd);
          std::printf("accept %lld open=%zu\n", NowMs(), held.size());
          std::fflush(stdout);
        }
      }
    }
    for (int fd : held) ::close(fd);
  });
  int signal = 0;
  sigwait(&stopSignals, &signal);
  stop = true;
  loop.join();
  ::close(listener);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!Parse(argc, argv, args)) {
    std::fprintf(stderr,
                 "usage: kestrava-fault-server --bind ADDR [--login-port N] [--session-port N] "
                 "[--account UIN:PASSWORD]... [--silent]\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t stopSignals;
  BlockStopSignals(stopSignals);
  return args.silent ? RunSilent(args, stopSignals) : RunScripted(args, stopSignals);
}
