// Diagnostics for failures that are caught and not passed on: a hand-off to
// the main thread or a timer tick whose handler threw must not unwind into
// the event loop, but what it threw is written down, not lost.
//
// The lines go to standard error unless a writer is installed (tests use one
// to see them). Thread: any; the writer is called under a lock, one line at
// a time.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kestrava {

// The text of the exception being handled: its what() for a
// std::exception, otherwise "unknown exception". Call it inside a catch block.
std::string CurrentExceptionText();

// Writes "Kestrava: <where> threw: <text>" for the exception being handled.
// Call it inside a catch block.
void LogCaughtFailure(std::string_view where);

// Writes "Kestrava: <text>".
void LogDiagnostic(std::string_view text);

// Replaces the writer of the lines (empty: standard error again); returns
// the previous one.
using DiagnosticWriter = std::function<void(const std::string& line)>;
DiagnosticWriter SetDiagnosticWriter(DiagnosticWriter writer);

}  // namespace kestrava
