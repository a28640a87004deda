// Time until a burst of replies has fully left a client paced by the
// server's rate classes: a TICQClient signs on to the scripted OSCAR server
// in limiter mode (classic message class: window 20, clear 5100, alert 5000,
// limit 4000, disconnect 3000, max 6000), hands it N messages at once, and
// the time is taken from the first SendText until the server has accepted
// the last one. The server's drops and closes are reported too (both must
// be 0).
//
//   bench_icq_rate_burst [N ...] [--speedup K]
//
// --speedup K runs the server's and the client's level clock K times faster
// than real time and reports the times scaled back (default 1: real time).
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "icq/client/ICQClient.h"
#include "icq/client/RatePacer.h"
#include "platform/MainThread.h"
#include "sim/OscarServer.h"

namespace {

std::uint32_t g_speedUp = 1;

std::uint32_t LevelClock() {
  static const auto start = std::chrono::steady_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  return static_cast<std::uint32_t>(ms) * g_speedUp;
}

int RunBurst(int count) {
  using namespace kestrava;
  using namespace kestrava::testing;
  OscarServer server;
  OscarServerOptions options;
  options.rateLimiter = true;
  options.rateClock = LevelClock;
  server.SetOptions(options);
  if (!server.Start()) return 1;
  TICQClient client;
  client.SetICQServer("127.0.0.1");
  client.SetICQPort(server.LoginPort());
  client.SetUIN(123456);
  client.SetPassword("password");
  client.SetDisableDirectConnections(true);
  client.SignOn(0, false);
  auto messages = [&] {
    std::size_t n = 0;
    for (const OscarFrame& f : server.FramesOf(OscarRole::Session))
      n += f.IsSnac(0x0004, 0x0006) ? 1 : 0;
    return n;
  };
  if (!PumpMainThreadUntil([&] { return client.SignedOn(); }, 20000)) return 1;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) client.SendText(42, "reply " + std::to_string(i));
  const bool all =
      PumpMainThreadUntil([&] { return messages() >= static_cast<std::size_t>(count); },
                          static_cast<int>(600000 / g_speedUp));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * g_speedUp;
  std::printf("burst %3d: %s after %7.2f s (level time), dropped %zu, closed %zu\n", count,
              all ? "all left" : "INCOMPLETE", seconds, server.DroppedFrames().size(),
              server.RateClosedConnections().size());
  client.SignOff();
  server.Stop();
  return all ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--speedup" && i + 1 < argc)
      g_speedUp = static_cast<std::uint32_t>(std::atoi(argv[++i]));
    else counts.push_back(std::atoi(arg.c_str()));
  }
  if (g_speedUp == 0) g_speedUp = 1;
  if (counts.empty()) counts = {9, 30};
  kestrava::TRatePacer::SetClockForTesting(
      g_speedUp == 1 ? std::function<std::uint32_t()>() : LevelClock, g_speedUp);
  int rc = 0;
  for (int count : counts) rc |= RunBurst(count);
  return rc;
}
