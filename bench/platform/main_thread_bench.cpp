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

#include <atomic>
#include <thread>

#include "platform/main_thread.h"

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

// For comparison: the cost of the same call where no thread switch happens.
void BM_RunOnMainThread_OnMainThread(benchmark::State& state) {
  int counter = 0;
  for (auto _ : state) {
    bool ok = false;
    kestrava::RunOnMainThread([&] {
      // Measured from inside the main thread: a direct call each time.
      for (int i = 0; i < 1000; ++i) kestrava::RunOnMainThread([&counter] { ++counter; });
      ok = true;
    });
    if (!ok) state.SkipWithError("hand-off refused");
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_RunOnMainThread_OnMainThread)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::thread worker([&app] {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  worker.join();
  return 0;
}
