// The main-thread hand-off round trip: a worker calls RunOnMainThread while
// the main thread sits in its event loop, as a socket thread does for each
// notification. Also the same hand-off through a HandOffGate, and the direct
// call on the main thread itself.
//
// The benchmark functions run on a worker thread; main() keeps the Qt event
// loop running on the main thread until they are done.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <thread>

#include "platform/MainThread.h"

namespace {

void BM_RunOnMainThread_FromWorker(benchmark::State& state) {
  int counter = 0;
  for (auto _ : state) {
    if (!kestrava::RunOnMainThread([&counter] { ++counter; })) {
      state.SkipWithError("hand-off refused");
      break;
    }
  }
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_RunOnMainThread_FromWorker)->UseRealTime();

void BM_HandOffGate_FromWorker(benchmark::State& state) {
  kestrava::HandOffGate gate;
  int counter = 0;
  for (auto _ : state) {
    if (!gate.Run([&counter] { ++counter; })) {
      state.SkipWithError("hand-off refused");
      break;
    }
  }
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_HandOffGate_FromWorker)->UseRealTime();

// For comparison: the same call made on the main thread itself, a direct
// call. Timed by hand inside one hand-off per batch of 1000 calls (the time
// shown is per batch; items/s per call), so the hand-off that gets us onto
// the main thread is not counted.
void BM_RunOnMainThread_OnMainThread(benchmark::State& state) {
  constexpr int kBatch = 1000;
  int counter = 0;
  for (auto _ : state) {
    std::chrono::steady_clock::duration spent{};
    kestrava::RunOnMainThread([&] {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kBatch; ++i) kestrava::RunOnMainThread([&counter] { ++counter; });
      spent = std::chrono::steady_clock::now() - start;
    });
    state.SetIterationTime(std::chrono::duration<double>(spent).count());
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_RunOnMainThread_OnMainThread)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::thread worker([&app] {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QMetaObject::invokeMethod(
        &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  worker.join();
  return 0;
}
