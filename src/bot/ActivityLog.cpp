// The activity log: dated lines in memory, loaded from "Kestrava.log" at
// attach time and written back every minute and at unloading, bounded in
// lines and bytes; and the screen lines of the settings window. Every text
// is made log-safe first (LogText.h).
#include <cstdio>

#include "bot/LogText.h"
#include "bot/SettingsWindowPort.h"
#include "bot/ZERoriBot.h"
#include "platform/Clock.h"
#include "platform/Files.h"

namespace kestrava {

namespace {

constexpr std::string_view kLogFileName = "Kestrava.log";
// A log file larger than the log's bound is read from its tail only: the
// older part would be dropped at once anyway.
constexpr std::size_t kMaxLoadBytes = TZERoriBot::kLogMaxBytes;

std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// "dd.mm.yy hh:mm:ss - "
std::string LogStamp() {
  LocalDateTime t = LocalNow();
  return TwoDigits(t.day) + "." + TwoDigits(t.month) + "." + TwoDigits(t.year % 100) + " " +
         TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second) + " - ";
}

// "hh.nn.ss - "
std::string ScreenStamp() {
  LocalDateTime t = LocalNow();
  return TwoDigits(t.hour) + "." + TwoDigits(t.minute) + "." + TwoDigits(t.second) + " - ";
}

// The log file's text, or only its last `limit` bytes (then `fromTail`).
// Anything but a regular file (a folder, a pipe that would block) reads as
// no file.
std::string ReadLogFile(const std::string& path, std::size_t limit, bool& fromTail) {
  std::string text;
  if (ReadRegularFile(path, limit, true, text, fromTail) != FileReadResult::Ok) {
    fromTail = false;
    return {};
  }
  return text;
}

}  // namespace

std::string TZERoriBot::LogFilePath() const { return JoinPath(pluginFolder_, kLogFileName); }

void TZERoriBot::LoadLog() {
  activityLog_.clear();
  logLoaded_ = true;
  bool fromTail = false;
  const std::string text = ReadLogFile(LogFilePath(), kMaxLoadBytes, fromTail);

  std::size_t start = 0;
  if (fromTail) {
    // Skip the partial line the tail begins with.
    std::size_t eol = text.find_first_of("\r\n");
    start = eol == std::string::npos ? text.size() : eol;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  // A line ends at CR LF, CR or LF; a last line without an end still counts.
  std::size_t i = start;
  while (i < text.size()) {
    std::size_t eol = text.find_first_of("\r\n", i);
    if (eol == std::string::npos) {
      activityLog_.emplace_back(text, i);
      break;
    }
    activityLog_.emplace_back(text, i, eol - i);
    i = eol + 1;
    if (text[eol] == '\r' && i < text.size() && text[i] == '\n') ++i;
  }
  logBytes_ = 0;
  for (const std::string& line : activityLog_) logBytes_ += line.size() + 2;
  KeepLogWithinBounds();
}

void TZERoriBot::AddLogEntry(std::string_view text) {
  // One entry, one line: a CR or LF in the text (a peer's message, a list
  // reply) is written visibly, never as a line end of its own.
  std::string entry = LogStamp();
  entry += LogSafeText(text);
  logBytes_ += entry.size() + 2;
  activityLog_.push_back(std::move(entry));
  KeepLogWithinBounds();
}

void TZERoriBot::KeepLogWithinBounds() {
  if (logBytes_ <= kLogMaxBytes && activityLog_.size() <= kLogMaxLines) return;
  // Past a bound, the oldest entries go until the list is a sixteenth below
  // both bounds, so a flood trims once in a while rather than at every entry.
  std::size_t drop = 0;
  std::size_t bytes = logBytes_;
  const std::size_t lines = activityLog_.size();
  while (drop < lines && (bytes > kLogMaxBytes - kLogMaxBytes / 16 ||
                          lines - drop > kLogMaxLines - kLogMaxLines / 16)) {
    bytes -= activityLog_[drop].size() + 2;
    ++drop;
  }
  activityLog_.erase(activityLog_.begin(),
                     activityLog_.begin() + static_cast<std::ptrdiff_t>(drop));
  logBytes_ = bytes;
}

void TZERoriBot::SaveLog() {
  // Only the list loaded at attach time is written: before LoadLog or after
  // the tear-down released it, writing would replace the file with nothing.
  if (!logLoaded_) return;
  std::size_t length = 0;
  for (const std::string& line : activityLog_) length += line.size() + 2;
  if (length > kLogTrimThreshold) {
    std::size_t drop = std::min(kLogTrimLines, activityLog_.size());
    activityLog_.erase(activityLog_.begin(),
                       activityLog_.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  logBytes_ = 0;
  for (const std::string& line : activityLog_) logBytes_ += line.size() + 2;
  KeepLogWithinBounds();
  std::string text;
  text.reserve(logBytes_);
  for (const std::string& line : activityLog_) {
    text += line;
    text += "\r\n";
  }
  std::string failure = pluginFolder_.empty()
                            ? std::string("no plug-in folder")
                            : ReplaceFileContent(LogFilePath(), text, NewFileMode::OwnerOnly);
  if (!failure.empty()) {
    ReportLogWriteFailure(failure);
  } else if (logWriteFailing_) {
    logWriteFailing_ = false;
    ShowLine("Log file written again");
  }
}

void TZERoriBot::ReportLogWriteFailure(const std::string& reason) {
  // The entries stay in memory; the failure is reported once per run of
  // failures so a read-only folder does not fill the log with its own notes.
  if (logWriteFailing_) return;
  logWriteFailing_ = true;
  std::string text = "Log file cannot be written (" + LogFilePath() + "): " + reason;
  ShowLine(text);
  AddLogEntry(text);
}

void TZERoriBot::ReportUnsaved(std::string_view what, const SettingsStore& store) {
  const std::string note = std::string(what) + " could not be saved to " + store.Path() + ": " +
                           store.Profile().WriteFailure();
  ShowLine(note);
  AddLogEntry(note);
}

void TZERoriBot::ShowLine(std::string_view text) {
  if (!windows_ || !windows_->IsOpen()) return;
  std::string line = ScreenStamp();
  line += LogSafeText(text);
  windows_->AppendScreenLine(line);
}

}  // namespace kestrava
