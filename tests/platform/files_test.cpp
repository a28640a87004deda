// File existence, the module folder and path joining.
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "support/peers.h"

namespace kestrava {
namespace {

TEST(FilesTest, FileExistsNotDir) {
  testing::TempDir dir;
  const std::string file = dir.File("a.ini");
  std::ofstream(file) << "x";
  ASSERT_EQ(symlink(file.c_str(), dir.File("link").c_str()), 0);
  ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dir.File("dangling").c_str()), 0);
  EXPECT_TRUE(FileExistsNotDir(file));
  EXPECT_TRUE(FileExistsNotDir(dir.File("link")));
  EXPECT_FALSE(FileExistsNotDir(dir.File("dangling")));
  EXPECT_FALSE(FileExistsNotDir(dir.Path()));
  EXPECT_FALSE(FileExistsNotDir(dir.File("missing")));
  EXPECT_FALSE(FileExistsNotDir(""));
  EXPECT_FALSE(FileExistsNotDir(file + std::string("\0x", 2)));
  EXPECT_TRUE(FileExistsNotDir("/dev/null"));  // exists and is not a folder
}

TEST(FilesTest, ModuleFolderOfThisProgram) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string expected(exe, static_cast<std::size_t>(n));
  expected.erase(expected.rfind('/') + 1);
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
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder;
}

}  // namespace
}  // namespace kestrava
