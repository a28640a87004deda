// File existence, the folder of a loaded module, and path joining.
#include "platform/Files.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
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
