// "list 9" with a host of 300 downloads: from the owner's message to the
// last reply queued (9 sent through the client, the rest held: the held list
// keeps the newest 199 and logs each of the 92 it drops), with the log
// setting on so every sent reply is also logged.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

#include "plugin/HostPort.h"
#include "bot/ZERoriBot.h"
#include "support/fake_host.h"

namespace kestrava {
namespace {

class CountingClient final : public BotClient {
 public:
  std::size_t sent = 0;
  bool SignedOn() const override { return true; }
  std::string LastErrorText() const override { return {}; }
  void SignOn(std::uint32_t, bool) override {}
  void SignOff() override {}
  void SendText(std::uint32_t, const std::string& text) override { sent += text.size(); }
  void ChangeStatus(std::uint32_t) override {}
  void KeepSessionAlive() override {}
};

void BM_List9With300Downloads(benchmark::State& state) {
  testing::FakeHost host;
  HostPort hostPort(&host);
  for (int i = 1; i <= 300; ++i) {
    host.downloads.push_back(
        {std::to_string(1000 + i), 2 + i % 3,
         "http://mirror.example.net/pub/files/archive-" + std::to_string(i) + ".tar.xz",
         std::to_string(5368709120ll + i * 7919), std::to_string(1073741824ll * (i % 5)),
         std::to_string(i * 37), std::to_string(i * 113)});
  }
  QTemporaryDir folder;
  TZERoriBot bot;
  bot.SetClientFactory([] { return std::make_unique<CountingClient>(); });
  bot.SetPluginFolder(folder.path().toStdString() + "/");
  bot.Settings().Profile().WriteString("Control", "UINAnsv", "424242");
  bot.Settings().Profile().WriteBool("Messages", "toLogFile", true);
  bot.AttachToHost(&hostPort);
  const std::string message = "list 9";
  std::size_t held = 0;
  for (auto _ : state) {
    bot.HandleMessage(message, "424242");
    state.PauseTiming();
    held = bot.HeldReplies().size();
    // A new attach: nothing held, no replies counted, an empty log.
    bot.PrepareForUnload();
    std::remove(bot.LogFilePath().c_str());
    bot.AttachToHost(&hostPort);
    host.actions.clear();
    state.ResumeTiming();
  }
  state.counters["held"] = static_cast<double>(held);
  state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_List9With300Downloads)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrava

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
