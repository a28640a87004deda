// ProfileFile: reading and writing profile files on disk.
#include "platform/profile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/profile_text.h"

namespace kestrava {

namespace {

// Larger files are not ours: a read looks only at this much, a write
// refuses rather than cut the rest away.
constexpr std::size_t kMaxFileBytes = 16u << 20;

// Serialises read-modify-write cycles within the process.
std::mutex gWriteMutex;

enum class ReadResult { Ok, Missing, Failed };

// Reads a regular file; `truncated` tells whether it was longer than the
// limit. Never blocks on a FIFO or device (O_NONBLOCK, regular files only).
ReadResult ReadWholeFile(const std::string& path, std::string& content, bool& truncated,
                         struct stat& st) {
  content.clear();
  truncated = false;
  if (path.empty() || path.find('\0') != std::string::npos) return ReadResult::Failed;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  ReadResult result = ReadResult::Ok;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result = ReadResult::Failed;
  } else {
    char buf[65536];
    for (;;) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        result = ReadResult::Failed;
        break;
      }
      if (n == 0) break;
      const std::size_t room = kMaxFileBytes - content.size();
      if (static_cast<std::size_t>(n) > room) {
        content.append(buf, room);
        truncated = true;
        break;
      }
      content.append(buf, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  return result;
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A temporary file of ours for `name`: "." + name + "." and the six letters
// or digits that mkostemp puts in.
bool IsTemporaryOf(std::string_view entry, std::string_view name) {
  if (entry.size() != name.size() + 8 || entry[0] != '.' || entry.substr(1, name.size()) != name ||
      entry[name.size() + 1] != '.')
    return false;
  for (char c : entry.substr(name.size() + 2)) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

// A process killed during a save leaves its temporary file behind; the next
// save removes those of ours: regular files of this user, named as ours, not
// changed for a minute (a save in progress elsewhere is younger).
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
  constexpr std::time_t kStaleSeconds = 60;
  const std::string dirPath = folder.empty() ? std::string(".") : folder;
  struct CloseDir {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> dir(opendir(dirPath.c_str()));
  if (!dir) return;
  const std::time_t now = std::time(nullptr);
  while (const dirent* e = readdir(dir.get())) {
    if (!IsTemporaryOf(e->d_name, name)) continue;
    struct stat st {};
    if (fstatat(dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || now - st.st_mtime < kStaleSeconds) continue;
    unlinkat(dirfd(dir.get()), e->d_name, 0);
  }
}

// Replaces `target` with `content` through a temporary file in the same
// folder, so readers see the old or the new file, never a part. `mode` is
// the mode to give it (0600 for a new file).
bool ReplaceFile(const std::string& target, const std::string& content, mode_t mode) {
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  RemoveStaleTemporaries(folder, name);
  std::string temp = folder + "." + name + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

// The file a write goes to: a symbolic link's target, so the link stays.
std::optional<std::string> WriteTarget(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;  // a dangling link: do not replace it
  return std::string(resolved.get());
}

}  // namespace

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  std::string content;
  bool truncated = false;
  struct stat st {};
  if (ReadWholeFile(path_, content, truncated, st) != ReadResult::Ok) {
    return std::string(defaultValue);
  }
  auto value = profile_detail::FindValue(profile_detail::SplitLines(content), section, key);
  return value ? std::move(*value) : std::string(defaultValue);
}

int ProfileFile::ReadInteger(std::string_view section, std::string_view key,
                             int defaultValue) const {
  const std::string text = ReadString(section, key, "");
  return profile_detail::ParseInteger(text).value_or(defaultValue);
}

bool ProfileFile::ReadBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  if (!profile_detail::CanStore(section, key, value)) return false;
  if (path_.empty() || path_.find('\0') != std::string::npos) return false;
  std::lock_guard lock(gWriteMutex);
  const auto target = WriteTarget(path_);
  if (!target) return false;

  std::string content;
  bool truncated = false;
  struct stat st {};
  const ReadResult read = ReadWholeFile(*target, content, truncated, st);
  if (read == ReadResult::Failed || truncated) return false;
  const mode_t mode = read == ReadResult::Ok ? (st.st_mode & 07777) : 0600;

  auto lines = profile_detail::SplitLines(content);
  profile_detail::SetValue(lines, section, key, value);
  std::string updated = profile_detail::JoinLines(lines);
  if (read == ReadResult::Ok && updated == content) return true;
  return ReplaceFile(*target, updated, mode);
}

bool ProfileFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool ProfileFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

}  // namespace kestrava
