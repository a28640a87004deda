// Reading and atomically replacing whole files on Linux.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Files.h"

namespace kestrava {

namespace {

bool ToCPath(std::string_view path, std::string& out) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  out.assign(path);
  return true;
}

bool WriteAll(int fd, std::string_view data) {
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

// The file a write goes to: a symbolic link's target, so the link stays.
std::optional<std::string> WriteTarget(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;  // a dangling link: do not replace it
  return std::string(resolved.get());
}

}  // namespace

FileReadResult ReadRegularFile(std::string_view path, std::size_t limit, bool fromTail,
                               std::string& content, bool& truncated) {
  content.clear();
  truncated = false;
  std::string cpath;
  if (!ToCPath(path, cpath)) return FileReadResult::Failed;
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = open(cpath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? FileReadResult::Missing : FileReadResult::Failed;
  FileReadResult result = FileReadResult::Ok;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return FileReadResult::Failed;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  if (fromTail && size > limit) {
    truncated = true;
    if (lseek(fd, static_cast<off_t>(size - limit), SEEK_SET) < 0) {
      close(fd);
      return FileReadResult::Failed;
    }
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      result = FileReadResult::Failed;
      break;
    }
    if (n == 0) break;
    const std::size_t room = limit - content.size();
    if (static_cast<std::size_t>(n) > room) {
      content.append(buf, room);
      truncated = true;
      break;
    }
    content.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return result;
}

namespace {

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
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || now - st.st_mtime < kStaleSeconds)
      continue;
    unlinkat(dirfd(dir.get()), e->d_name, 0);
  }
}

}  // namespace

std::string ReplaceFileContent(std::string_view path, std::string_view content, NewFileMode mode) {
  std::string cpath;
  if (!ToCPath(path, cpath)) return "invalid path";
  const auto target = WriteTarget(cpath);
  if (!target) return "dangling symbolic link";
  mode_t fileMode = 0600;
  struct stat st {};
  if (mode == NewFileMode::KeepExisting && stat(target->c_str(), &st) == 0) {
    fileMode = st.st_mode & 07777;
  }
  const auto slash = target->rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target->substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? *target : target->substr(slash + 1);
  RemoveStaleTemporaries(folder, name);
  std::string temp = folder + "." + name + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  bool ok = fchmod(fd, fileMode) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
  int err = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(temp.c_str(), target->c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    return std::strerror(err != 0 ? err : EIO);
  }
  return {};
}

}  // namespace kestrava
