// Caught failures written down: to standard error, or to the writer a test
// installed.
#include "platform/Diagnostics.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <utility>

namespace kestrava {

namespace {

struct Sink {
  std::mutex mutex;
  DiagnosticWriter writer;
};

Sink& TheSink() {
  // Never destroyed: a failure may be logged while the process ends.
  static auto* sink = new Sink;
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
