// Files and paths on Linux: existence, the folder of a loaded module, path
// joining, and reading and atomically replacing whole files.
#include "platform/Files.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

namespace {

// A path as a C string; empty when it holds a zero byte (no such file).
bool ToCPath(std::string_view path, std::string& out) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  out.assign(path);
  return true;
}

std::string CanonicalPath(const char* path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path, nullptr), &free);
  return resolved ? std::string(resolved.get()) : std::string();
}

std::string FolderOf(const std::string& file) {
  const auto slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  return file.substr(0, slash + 1);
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
  std::string target = CanonicalPath(path.c_str());
  if (target.empty()) return std::nullopt;  // a dangling link: do not replace it
  return target;
}

}  // namespace

bool FileExistsNotDir(std::string_view path) {
  std::string cpath;
  if (!ToCPath(path, cpath)) return false;
  struct stat st {};
  return stat(cpath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ModuleFolderOf(const void* addressInside) {
  Dl_info info{};
  link_map* map = nullptr;
  if (addressInside == nullptr ||
      dladdr1(addressInside, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
    return {};
  }
  std::string file;
  if (map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') {
    // A shared library: the loader keeps the name it was opened by.
    file = CanonicalPath(map->l_name);
    if (file.empty() && map->l_name[0] == '/') file = map->l_name;
  } else {
    // The main program has no name of its own in the loader's list.
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) file.assign(buf, static_cast<std::size_t>(n));
  }
  return FolderOf(file);
}

namespace {

// $XDG_DATA_HOME when absolute, else the home folder's .local/share.
std::string UserDataHome() {
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  std::string home;
  if (const char* h = getenv("HOME"); h != nullptr && h[0] == '/') {
    home = h;
  } else {
    passwd entry{};
    passwd* found = nullptr;
    std::string buffer(16384, '\0');
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
      home = found->pw_dir;
  }
  return home.empty() ? std::string() : JoinPath(home, ".local/share");
}

// Creates `folder` and the folders above it that are missing (mode 0700, as
// XDG asks of the data home).
bool MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos || slash + 1 == folder.size()) break;
  }
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string PlugInDataFolder(const std::string& libraryFolder) {
  std::string cpath;
  if (!ToCPath(libraryFolder, cpath)) return libraryFolder;
  const bool system = cpath.rfind("/usr/", 0) == 0;
  if (!system && (access(cpath.c_str(), W_OK) == 0 || errno == ENOENT || errno == ENOTDIR))
    return libraryFolder;
  const std::string data = UserDataHome();
  if (data.empty()) return libraryFolder;
  const std::string folder = JoinPath(data, "kestrava/");
  MakeFolders(folder);
  return folder;
}

// The user's data folder is chosen by where the library is installed, which
// the user did: nothing to tell.
std::optional<DataFolderMove> TakeDataFolderMove(std::string_view /*dataFolder*/) {
  return std::nullopt;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (folder.empty()) return std::string(name);
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  std::string out(folder);
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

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
