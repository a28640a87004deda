// File existence, the module folder and path joining.
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/peers.h"

namespace kestrava {
namespace {

TEST(FilesTest, FileExistsNotDir) {
  testing::TempDir dir;
  const std::string file = dir.File("a.ini");
  std::ofstream(file) << "x";
  // The dangling link points at a name that is never created, so following it finds nothing, while
  // the other link leads to a regular file and counts.
  ASSERT_EQ(symlink(file.c_str(), dir.File("link").c_str()), 0);
  ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dir.File("dangling").c_str()), 0);
  EXPECT_TRUE(FileExistsNotDir(file));
  EXPECT_TRUE(FileExistsNotDir(dir.File("link")));
  EXPECT_FALSE(FileExistsNotDir(dir.File("dangling")));
  EXPECT_FALSE(FileExistsNotDir(dir.Path()));
  EXPECT_FALSE(FileExistsNotDir(dir.File("missing")));
  EXPECT_FALSE(FileExistsNotDir(""));
  // The path carries a zero byte after a real file's name; it must be refused whole rather than
  // cut at that byte, where it would name an existing file.
  EXPECT_FALSE(FileExistsNotDir(file + std::string("\0x", 2)));
  EXPECT_TRUE(FileExistsNotDir("/dev/null"));  // exists and is not a folder
}

TEST(FilesTest, ModuleFolderOfThisProgram) {
  char exe[4096];
  // readlink adds no terminating zero byte, so the returned length n sizes the string, and one
  // byte of the buffer is held back.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string expected(exe, static_cast<std::size_t>(n));
  // Cutting after the last slash keeps the slash, e.g. /build/tests/files_test becomes
  // /build/tests/, the form ModuleFolderOf must return.
  expected.erase(expected.rfind('/') + 1);
  // A static variable's address lies inside the test program itself, so its module is the
  // executable.
  static int anchor = 0;
  EXPECT_EQ(ModuleFolderOf(&anchor), expected);
  EXPECT_EQ(ModuleFolderOf(nullptr), "");
}

TEST(FilesTest, ModuleFolderOfASharedLibrary) {
  // printf lives in the C library, which is not in the program's folder.
  const std::string folder = ModuleFolderOf(reinterpret_cast<const void*>(&printf));
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
  EXPECT_NE(folder.find("lib"), std::string::npos) << folder;
}

TEST(FilesTest, JoinPathPutsExactlyOneSlash) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  };
  const Case cases[] = {
      {"/opt/dm/Plugins", "kestrava.ini", "/opt/dm/Plugins/kestrava.ini"},
      {"/opt/dm/Plugins/", "kestrava.ini", "/opt/dm/Plugins/kestrava.ini"},
      {"/opt/dm/Plugins//", "/kestrava.ini", "/opt/dm/Plugins/kestrava.ini"},
      {"/", "etc", "/etc"},
      {"rel", "x", "rel/x"},
      {"", "x", "x"},
  };
  // The cases show that extra slashes at the folder's end and at the name's start collapse into
  // one, and an empty folder gives the name unchanged.
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // old_ stays empty when the variable was unset, so the destructor can tell unset from set to
  // empty; a null value unsets the variable for the test.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(FilesTest, PlugInDataFolderLeavesTheSystemForTheUsersDataFolder) {
  testing::TempDir dir;
  const std::string data = dir.File("data");
  const std::string home = dir.File("home");
  // The own folder exists and is writable, so PlugInDataFolder keeps it as given.
  ASSERT_EQ(mkdir(dir.File("own").c_str(), 0755), 0);
  struct Case {
    std::string library;
    const char* xdgDataHome;
    std::string expected;
  };
  const Case cases[] = {
      // Installed in the system: the user's XDG data folder, made on the way.
      {"/usr/lib/x86_64-linux-gnu/kestrava/plugins/", data.c_str(), data + "/kestrava/"},
      {"/usr/local/share/kestrava/plugins/", data.c_str(), data + "/kestrava/"},
      // XDG_DATA_HOME unset or relative (invalid): ~/.local/share.
      {"/usr/lib/kestrava/plugins/", nullptr, home + "/.local/share/kestrava/"},
      {"/usr/lib/kestrava/plugins/", "relative/data", home + "/.local/share/kestrava/"},
      // A folder of the user's own, or one that is missing: unchanged.
      {dir.File("own") + "/", data.c_str(), dir.File("own") + "/"},
      {dir.File("missing") + "/", data.c_str(), dir.File("missing") + "/"},
      {"/usrlocal/missing/", data.c_str(), "/usrlocal/missing/"},
      {"", data.c_str(), ""},
  };
  ScopedEnv homeEnv("HOME", home.c_str());
  for (const Case& c : cases) {
    // XDG_DATA_HOME is set for each case and restored at the end of each iteration, while HOME
    // stays fixed for the whole loop.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
    EXPECT_EQ(PlugInDataFolder(c.library), c.expected) << c.library;
    // Whenever the folder was redirected, the new one must already exist as a directory with mode
    // 0700, so PlugInDataFolder creates it privately.
    if (c.expected != c.library) {
      struct stat st {};
      ASSERT_EQ(stat(c.expected.c_str(), &st), 0) << c.expected;
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
  }
}

TEST(FilesTest, PlugInDataFolderOfAFolderTheUserCannotWrite) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes to any folder";
  testing::TempDir dir;
  const std::string shared = dir.File("shared");
  // Mode 0555 makes the folder unwritable for a user other than root, which sends the data to the
  // XDG folder instead.
  ASSERT_EQ(mkdir(shared.c_str(), 0555), 0);
  ScopedEnv xdg("XDG_DATA_HOME", dir.File("data").c_str());
  EXPECT_EQ(PlugInDataFolder(shared + "/"), dir.File("data") + "/kestrava/");
  chmod(shared.c_str(), 0755);
}

}  // namespace
}  // namespace kestrava
