// Whole-process figures of the direct-connection listener under a flood of
// connections that never introduce themselves: the threads, descriptors and
// resident memory of this process (the listening side, a manager as the
// client owns it) while a child process opens the connections from many
// loopback addresses and keeps them open without a byte. The flood comes in
// rounds; between rounds the clock seam moves 30 s on and the manager's
// sweep runs, so the connections still waiting time out. Afterwards the
// owner's client, in the way widely used clients introduce themselves,
// still opens its session.
//
//   build/bench/direct/listener_flood_bench [--connections 1000] [--rounds 4]
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "direct/ICQDirect2.h"
#include "net/ICQSock.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "support/peer_client.h"

namespace {

using namespace kestrava;

struct Figures {
  long threads = 0;
  long descriptors = 0;
  long rssKiB = 0;
};

long StatusField(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(name);
  while (std::getline(in, line)) {
    if (line.compare(0, n, name) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
  }
  return -1;
}

long Descriptors() {
  long count = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(d)) count += e->d_name[0] != '.' ? 1 : 0;
    ::closedir(d);
  }
  return count - 1;  // the directory being read
}

Figures Sample() { return {StatusField("Threads:"), Descriptors(), StatusField("VmRSS:")}; }

void KeepMax(Figures& peak, const Figures& f) {
  peak.threads = std::max(peak.threads, f.threads);
  peak.descriptors = std::max(peak.descriptors, f.descriptors);
  peak.rssKiB = std::max(peak.rssKiB, f.rssKiB);
}

// The flooder (a child process, so its own sockets do not count here): for
// each byte read from `commands` it opens `perRound` connections to `port`,
// the i-th of all from 127.0.1.<i % 250 + 1>, says nothing, writes one byte to
// `done`, and closes them when the next command comes.
[[noreturn]] void Flooder(int commands, int done, std::uint16_t port, int perRound) {
  std::vector<int> open;
  char c = 0;
  int next = 0;
  while (::read(commands, &c, 1) == 1) {
    for (int fd : open) ::close(fd);
    open.clear();
    for (int i = 0; i < perRound; ++i, ++next) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      if (fd < 0) break;
      sockaddr_in from{};
      from.sin_family = AF_INET;
      from.sin_addr.s_addr = htonl(0x7F000100u | static_cast<std::uint32_t>(next % 250 + 1));
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(port);
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
          ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        continue;
      }
      open.push_back(fd);
    }
    if (::write(done, "d", 1) != 1) break;
  }
  for (int fd : open) ::close(fd);
  ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  int connections = 1000;
  int rounds = 4;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--connections") == 0) connections = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  const int perRound = connections / rounds;

  // The port first, the child before any thread exists.
  const std::uint16_t port = [] {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(probe);
    return ntohs(a.sin_port);
  }();
  int toChild[2];
  int fromChild[2];
  if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return 1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    Flooder(toChild[0], fromChild[1], port, perRound);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);

  QCoreApplication app(argc, argv);
  std::uint32_t tick = 1000;
  SetTickSourceForTesting([&tick] { return tick; });
  constexpr std::uint32_t kBot = 100011;
  constexpr std::uint32_t kOwner = 100012;
  constexpr std::uint32_t kBotCookie = 0x795E96F0;
  auto manager = std::make_unique<TDirectControl>(kBot, TPortRange{port, port});
  if (!manager->Listening()) {
    std::fprintf(stderr, "port %u is taken\n", port);
    return 1;
  }
  manager->SetOwnCookie(kBotCookie);
  manager->AddOrUpdatePeer(kOwner, 0, 0x0100007F, 0x0100007F, 42100);
  PumpMainThreadUntil([] { return false; }, 200);
  const Figures base = Sample();
  Figures peak = base;
  std::size_t peakWaiting = 0;
  std::vector<Figures> afterRound;
  const auto start = std::chrono::steady_clock::now();

  for (int r = 0; r < rounds; ++r) {
    if (::write(toChild[1], "r", 1) != 1) return 1;
    char c = 0;
    bool done = false;
    while (!done) {
      PumpMainThreadUntil(
          [&] {
            KeepMax(peak, Sample());
            peakWaiting = std::max(peakWaiting, manager->WaitingCount());
            return false;
          },
          5);
      pollfd p{fromChild[0], POLLIN, 0};
      done = ::poll(&p, 1, 0) == 1 && ::read(fromChild[0], &c, 1) == 1;
    }
    // Connections the kernel completed but the listener has not yet taken
    // come in first; then thirty seconds pass (on the seam) and the waiting
    // connections time out.
    PumpMainThreadUntil([] { return false; }, 500);
    tick += kDcIntroductionLimitMs + 1;
    manager->SweepIdle();
    PumpMainThreadUntil([] { return false; }, 100);
    afterRound.push_back(Sample());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(toChild[1]);
  ::waitpid(child, nullptr, 0);
  PumpMainThreadUntil([] { return false; }, 200);

  // The owner's client still gets in.
  testing::PeerClient owner;
  const testing::RealClient real{kOwner, 42100};
  std::string why;
  const bool opened =
      owner.Connect(manager->ListenPort()) && owner.Handshake(real.Init(kBot, kBotCookie), &why);
  const PeerEntry* entry = manager->FindPeer(kOwner);
  PumpMainThreadUntil([&] { return entry->Ready; }, 5000);
  const Figures end = Sample();

  std::printf("silent connections: %d in %d rounds of %d, from 250 loopback addresses\n",
              perRound * rounds, rounds, perRound);
  std::printf("flood took %.1f s (%.0f connections a second)\n", seconds,
              perRound * rounds / seconds);
  std::printf("waiting for their introduction at most: %zu (cap %zu)\n", peakWaiting,
              kDcMaxWaiting);
  std::printf("%-28s %8s %12s %10s\n", "", "threads", "descriptors", "RSS KiB");
  std::printf("%-28s %8ld %12ld %10ld\n", "before the flood", base.threads, base.descriptors,
              base.rssKiB);
  std::printf("%-28s %8ld %12ld %10ld\n", "peak during the flood", peak.threads, peak.descriptors,
              peak.rssKiB);
  for (std::size_t i = 0; i < afterRound.size(); ++i) {
    std::printf("after round %-16zu %8ld %12ld %10ld\n", i + 1, afterRound[i].threads,
                afterRound[i].descriptors, afterRound[i].rssKiB);
  }
  std::printf("%-28s %8ld %12ld %10ld\n", "owner's session open", end.threads, end.descriptors,
              end.rssKiB);
  std::printf("owner's session: %s%s\n", opened && entry->Ready ? "opened, Ready" : "FAILED ",
              opened ? "" : why.c_str());
  manager.reset();
  SetTickSourceForTesting(nullptr);
  return opened && entry->Ready ? 0 : 1;
}
