// Caught failures written down: to standard error, or to the writer a test
// installed.
#include "platform/Diagnostics.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

namespace kestrava {

namespace {

struct Sink {
  std::mutex mutex;
  DiagnosticWriter writer;
};

Sink& TheSink() {
  // Never destroyed: a failure may be logged while the process ends. Built in
  // static storage rather than on the heap, so that a plug-in library that is
  // unloaded takes it along instead of leaving it behind at every unload.
  alignas(Sink) static unsigned char storage[sizeof(Sink)];
  static Sink* sink = new (storage) Sink;
  return *sink;
}

}  // namespace

std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

void LogCaughtFailure(std::string_view where) {
  std::string text(where);
  text += " threw: ";
  text += CurrentExceptionText();
  LogDiagnostic(text);
}

void LogDiagnostic(std::string_view text) {
  std::string line = "Kestrava: ";
  line.append(text);
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  if (sink.writer) {
    try {
      sink.writer(line);
    } catch (...) {
      // The writer's own failure has nowhere left to go.
    }
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

DiagnosticWriter SetDiagnosticWriter(DiagnosticWriter writer) {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  return std::exchange(sink.writer, std::move(writer));
}

}  // namespace kestrava
