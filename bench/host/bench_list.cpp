// How long the host takes to answer a full listing: "GetDownloadIDsList"
// with all states and then "GetDownloadInfoByID" for each of 300 downloads
// held by a real aria2 (what the bot's "list 9" asks of the host). Each
// iteration starts from a stale book, so it includes the poll of aria2.
//
//   build-rel/bench/host/host_list_bench
#include "host/aria2/Aria2Process.h"
#include "host/core/DownloadEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using namespace kestrava::host;

struct Setup {
  QTemporaryDir dir;
  std::unique_ptr<Aria2Process> process;
  Aria2Rpc rpc;
  DownloadBook book;
  std::unique_ptr<DownloadEngine> engine;
  std::int64_t now = 0;
};

Setup* TheSetup(int downloads) {
  static Setup* setup = [&] {
    auto* s = new Setup;
    s->process = std::make_unique<Aria2Process>(Aria2Paths{QStringLiteral("aria2c"),
                                                           s->dir.path() + QStringLiteral("/state"),
                                                           s->dir.path() + QStringLiteral("/dl")});
    QString error;
    if (!s->process->Start(&error)) {
      std::fprintf(stderr, "aria2: %s\n", qPrintable(error));
      std::exit(1);
    }
    s->rpc.SetEndpoint(QStringLiteral("127.0.0.1"), s->process->Port());
    s->rpc.SetSecret(s->process->Secret());
    EngineOptions options;
    options.downloadDir = s->dir.path() + QStringLiteral("/dl");
    s->engine = std::make_unique<DownloadEngine>(s->rpc, s->book, options, [s] { return s->now; });
    for (int i = 0; i < downloads; ++i) {
      AddRequest r;
      r.url = QStringLiteral("http://127.0.0.1:9/file-%1.bin").arg(i);
      r.start = false;
      s->engine->AddUrl(r);
    }
    return s;
  }();
  return setup;
}

void BM_ListAll(benchmark::State& state) {
  Setup* s = TheSetup(static_cast<int>(state.range(0)));
  std::size_t chars = 0;
  for (auto _ : state) {
    s->now += 1000;  // the book is stale: the listing polls aria2
    const QString ids = s->engine->PerformAction(QStringLiteral("GetDownloadIDsList"), QString());
    for (const QString& id : ids.split(u' ', Qt::SkipEmptyParts))
      chars += static_cast<std::size_t>(
          s->engine->PerformAction(QStringLiteral("GetDownloadInfoByID"), id).size());
  }
  benchmark::DoNotOptimize(chars);
  state.counters["downloads"] = static_cast<double>(s->book.Ids().size());
}
BENCHMARK(BM_ListAll)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
