// File existence, the folder of a loaded module, and path joining.
#include "platform/Files.h"

#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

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

std::string JoinPath(std::string_view folder, std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (folder.empty()) return std::string(name);
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  std::string out(folder);
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

}  // namespace kestrava
