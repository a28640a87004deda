// ProfileFile: reading and writing profile files on disk.
#include "platform/Profile.h"

#include <mutex>

#include "platform/Files.h"
#include "platform/ProfileText.h"

namespace kestrava {

namespace {

// Larger files are not ours: a read looks only at this much, a write
// refuses rather than cut the rest away.
constexpr std::size_t kMaxFileBytes = 16u << 20;

// Serialises read-modify-write cycles within the process.
std::mutex gWriteMutex;

}  // namespace

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  std::string content;
  bool truncated = false;
  // Any result other than Ok, such as a missing or unreadable file, gives the default. A longer
  // file is read only up to kMaxFileBytes, because `truncated` is not looked at here.
  if (ReadRegularFile(path_, kMaxFileBytes, false, content, truncated) != FileReadResult::Ok) {
    return std::string(defaultValue);
  }
  auto value = profile_detail::FindValue(profile_detail::SplitLines(content), section, key);
  return value ? std::move(*value) : std::string(defaultValue);
}

int ProfileFile::ReadInteger(std::string_view section, std::string_view key,
                             int defaultValue) const {
  // An empty default makes a missing key give empty text, which ParseInteger rejects, so the
  // caller's default comes back, as it does for text like "abc".
  const std::string text = ReadString(section, key, "");
  return profile_detail::ParseInteger(text).value_or(defaultValue);
}

bool ProfileFile::ReadBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
  // The default goes in as 1 or 0, so a missing key returns it unchanged; "2" reads as true and
  // "0x0" as false.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool ProfileFile::Refuse(std::string reason) {
  writeFailure_ = std::move(reason);
  return false;
}

bool ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  // Cleared first, so that a write that succeeds leaves WriteFailure empty.
  writeFailure_.clear();
  if (!profile_detail::CanStore(section, key, value))
    return Refuse("the text cannot be stored on a line of the file");
  if (path_.empty() || path_.find('\0') != std::string::npos) return Refuse("invalid path");
  // Held across the read, the edit and the replacement, so two writes in this process cannot lose
  // each other's change; other processes are not excluded.
  std::lock_guard lock(gWriteMutex);
  std::string content;
  bool truncated = false;
  const FileReadResult read = ReadRegularFile(path_, kMaxFileBytes, false, content, truncated);
  // Only Failed refuses. Any other result carries on with whatever content was read, so a missing
  // file is created.
  if (read == FileReadResult::Failed) return Refuse("it is not a file that can be read");
  // Writing back a cut-off read would drop the rest of the file.
  if (truncated) return Refuse("the file is larger than 16 MiB");

  auto lines = profile_detail::SplitLines(content);
  profile_detail::SetValue(lines, section, key, value);
  std::string updated = profile_detail::JoinLines(lines);
  // An unchanged file is not rewritten, but only when it was read as Ok.
  if (read == FileReadResult::Ok && updated == content) return true;
  std::string failure = ReplaceFileContent(path_, updated, NewFileMode::KeepExisting);
  // An empty failure text means the replacement succeeded; otherwise Refuse records the reason and
  // yields false.
  return failure.empty() || Refuse(std::move(failure));
}

bool ProfileFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool ProfileFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

}  // namespace kestrava
