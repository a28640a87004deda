// Reading and atomically replacing whole files on Linux.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>

#include "platform/files.h"

namespace kestrava {

namespace {

// Rejects an empty path and one with a zero byte inside, since the C calls below would read it
// only up to that byte.
bool ToCPath(std::string_view path, std::string& out) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  out.assign(path);
  return true;
}

// Loops because write may take fewer bytes than offered; an EINTR is retried, and any other error
// returns false with errno still set.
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
  // A missing path, or one that is not a link, is written as given, so a new file is created
  // there.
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
  // Reading from the tail seeks to the last `limit` bytes by the stat size: a 100-byte file with
  // limit 30 is read from offset 70.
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
    // Content never exceeds `limit`, so this never underflows; the cap also holds when the file
    // grows after fstat.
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

std::string ReplaceFileContent(std::string_view path, std::string_view content, NewFileMode mode) {
  std::string cpath;
  if (!ToCPath(path, cpath)) return "invalid path";
  const auto target = WriteTarget(cpath);
  if (!target) return "dangling symbolic link";
  // New files get 0600; KeepExisting copies the permission bits of an existing target instead.
  mode_t fileMode = 0600;
  struct stat st {};
  if (mode == NewFileMode::KeepExisting && stat(target->c_str(), &st) == 0) {
    fileMode = st.st_mode & 07777;
  }
  const auto slash = target->rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target->substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? *target : target->substr(slash + 1);
  // The temporary file sits beside the target so that rename stays on one file system and replaces
  // it in one step: "/a/b.ini" gives "/a/.b.ini.XXXXXX".
  std::string temp = folder + "." + name + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  bool ok = fchmod(fd, fileMode) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
  // errno is taken now, before close can overwrite it.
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
    // EIO stands in when the failing step left no error number; the temporary file is removed
    // either way.
    return std::strerror(err != 0 ? err : EIO);
  }
  // An empty string means the file was replaced.
  return {};
}

}  // namespace kestrava
