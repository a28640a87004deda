// Where the Windows plug-in keeps its INI and log: the probe of the DLL's
// folder, the user's roaming folder, the carry-over from beside the DLL and
// the one decision per process. A folder that refuses writing cannot be
// made under Wine as root, so the refusal comes through the probe's seam;
// the real probe runs on a folder that can be written.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/DataFolderDetail.h"
#include "platform/Files.h"
#include "support/peers.h"
#include "windows/data_folder_files.h"

namespace kestrava {
namespace {

using namespace data_folder_detail;
using testing::Bytes;
using testing::Folder;
using testing::TempDir;

constexpr const char* kIni = "Kestrava.INI";
constexpr const char* kLog = "Kestrava.log";

void Put(const std::string& path, const std::string& bytes) {
  ASSERT_EQ(ReplaceFileContent(path, bytes), "") << path;
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

Seams Refusing(const TempDir& user) {
  return {[](const std::string&) { return false; }, [&user] { return Folder(user); }};
}

class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(library.Path().empty() || user.Path().empty());
    ForgetDecision();
  }
  void TearDown() override { ForgetDecision(); }
  TempDir library;
  TempDir user;
};

TEST_F(DataFolder, TheRealProbeFindsAWritableFolderAndLeavesNothingThere) {
  Put(JoinPath(Folder(library), kIni), "[ICQ]\r\n");
  const std::set<std::string> before = Names(library.Path());
  EXPECT_TRUE(CanCreateFileIn(library.Path()));
  EXPECT_TRUE(CanCreateFileIn(Folder(library)));
  EXPECT_EQ(Names(library.Path()), before) << "the probe's file is removed";

  EXPECT_FALSE(CanCreateFileIn(""));
  EXPECT_FALSE(CanCreateFileIn(JoinPath(Folder(library), "missing\\")));
  EXPECT_FALSE(CanCreateFileIn(JoinPath(Folder(library), kIni))) << "a file is no folder";

  // The system's decision for a folder that can be written: the DLL's own,
  // nothing copied, nothing to tell.
  EXPECT_EQ(PlugInDataFolder(Folder(library)), Folder(library));
  EXPECT_EQ(Names(library.Path()), before);
  EXPECT_FALSE(TakeDataFolderMove(Folder(library)));
}

TEST_F(DataFolder, TheUsersFolderIsKestravaInTheRoamingApplicationData) {
  wchar_t appData[MAX_PATH] = {};
  ASSERT_GT(::GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH), 0u);
  const std::string folder = UserDataFolder();
  const std::u16string roaming(reinterpret_cast<const char16_t*>(appData));
  EXPECT_EQ(folder, JoinPath(Utf16ToUtf8(roaming), "Kestrava\\"));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(UserDataFolder(), folder) << "an existing folder is taken as it is";
}

// What one decision does for the files found in both folders.
TEST_F(DataFolder, TheUsersFolderTakesTheFilesBesideTheDllOnlyWhenItHasNoIni) {
  struct Case {
    const char* name;
    bool canWrite;
    bool userFolder;  // the system names a folder of the user's
    const char* libraryIni;
    const char* libraryLog;
    const char* userIni;
    const char* userLog;
    bool inUserFolder;
    std::vector<std::string> carried;
  };
  const Case cases[] = {
      {"writable DLL folder", true, true, "admin", "old log", nullptr, nullptr, false, {}},
      {"first use", false, true, "admin", "old log", nullptr, nullptr, true, {kIni, kLog}},
      {"INI without a log", false, true, "admin", nullptr, nullptr, nullptr, true, {kIni}},
      {"the user's log stays", false, true, "admin", "old log", nullptr, "mine", true, {kIni}},
      {"the user's INI stays", false, true, "admin", "old log", "mine", nullptr, true, {}},
      {"a log alone is not carried", false, true, nullptr, "old log", nullptr, nullptr, true, {}},
      {"nothing beside the DLL", false, true, nullptr, nullptr, nullptr, nullptr, true, {}},
      {"no folder of the user's", false, false, "admin", "old log", nullptr, nullptr, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir lib, usr;
    const auto put = [](const TempDir& dir, const char* name, const char* bytes) {
      if (bytes != nullptr) Put(JoinPath(Folder(dir), name), bytes);
    };
    put(lib, kIni, c.libraryIni);
    put(lib, kLog, c.libraryLog);
    put(usr, kIni, c.userIni);
    put(usr, kLog, c.userLog);
    const Seams seams{[&](const std::string& folder) {
                        EXPECT_EQ(folder, Folder(lib));
                        return c.canWrite;
                      },
                      [&] { return c.userFolder ? Folder(usr) : std::string(); }};

    const Decision d = Decide(Folder(lib), seams);
    EXPECT_EQ(d.folder, c.inUserFolder ? Folder(usr) : Folder(lib));
    EXPECT_EQ(d.BesideLibrary(), !c.inUserFolder);
    EXPECT_EQ(d.carriedOver, c.carried);
    // The user's files: their own, else the copies; the DLL's untouched.
    const auto expect = [](const char* own, const char* carried, bool copied) {
      return std::string(own ? own : copied && carried ? carried : "(none)");
    };
    const auto copied = [&](const char* name) {
      return std::find(c.carried.begin(), c.carried.end(), name) != c.carried.end();
    };
    EXPECT_EQ(Bytes(JoinPath(Folder(usr), kIni)), expect(c.userIni, c.libraryIni, copied(kIni)));
    EXPECT_EQ(Bytes(JoinPath(Folder(usr), kLog)), expect(c.userLog, c.libraryLog, copied(kLog)));
    EXPECT_EQ(Bytes(JoinPath(Folder(lib), kIni)), expect(c.libraryIni, nullptr, false));
    EXPECT_EQ(Bytes(JoinPath(Folder(lib), kLog)), expect(c.libraryLog, nullptr, false));
    std::set<std::string> userNames;
    if (c.userIni || copied(kIni)) userNames.insert(kIni);
    if (c.userLog || copied(kLog)) userNames.insert(kLog);
    EXPECT_EQ(Names(usr.Path()), userNames) << "no staged copy is left";
  }
}

TEST_F(DataFolder, TheCarryOverHappensOnceAndMakesWritableCopies) {
  const std::string adminIni = JoinPath(Folder(library), kIni);
  Put(adminIni, "[ICQ]\r\nServer=admin.example\r\n");
  Put(JoinPath(Folder(library), kLog), "old log\r\n");
  // An administrator's files are often read-only; the user's copies must
  // not be, or no save could replace them.
  ASSERT_TRUE(
      ::SetFileAttributesW(std::filesystem::path(adminIni).c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string userIni = JoinPath(Folder(user), kIni);

  Decision first = Decide(Folder(library), Refusing(user));
  EXPECT_EQ(first.carriedOver, (std::vector<std::string>{kIni, kLog}));
  EXPECT_EQ(Bytes(userIni), "[ICQ]\r\nServer=admin.example\r\n");
  EXPECT_EQ(::GetFileAttributesW(std::filesystem::path(userIni).c_str()) & FILE_ATTRIBUTE_READONLY,
            0u);
  Put(userIni, "[ICQ]\r\nServer=mine.example\r\n");  // the user's own save

  // The administrator changes the INI beside the DLL: a later start reads
  // the user's INI still, and copies nothing.
  ASSERT_TRUE(::SetFileAttributesW(std::filesystem::path(adminIni).c_str(), FILE_ATTRIBUTE_NORMAL));
  Put(adminIni, "[ICQ]\r\nServer=later.example\r\n");
  const Decision later = Decide(Folder(library), Refusing(user));
  EXPECT_EQ(later.folder, Folder(user));
  EXPECT_TRUE(later.carriedOver.empty());
  EXPECT_EQ(Bytes(userIni), "[ICQ]\r\nServer=mine.example\r\n");
  EXPECT_EQ(Bytes(adminIni), "[ICQ]\r\nServer=later.example\r\n");
  EXPECT_EQ(Bytes(JoinPath(Folder(user), kLog)), "old log\r\n");
}

TEST_F(DataFolder, OneDecisionServesTheWholeProcessAndItsMoveIsToldOnce) {
  Put(JoinPath(Folder(library), kIni), "[ICQ]\r\n");
  EXPECT_EQ(DecideOnce(Folder(library), Refusing(user)), Folder(user));
  // Later calls keep the first answer, whatever the folder would say now.
  const Seams writable{[](const std::string&) { return true; }, [] { return std::string(); }};
  EXPECT_EQ(DecideOnce(Folder(library), writable), Folder(user));
  EXPECT_EQ(PlugInDataFolder(Folder(library)), Folder(user));

  EXPECT_FALSE(TakeDataFolderMove(Folder(library))) << "not the chosen folder";
  const auto move = TakeDataFolderMove(Folder(user));
  ASSERT_TRUE(move);
  EXPECT_EQ(move->libraryFolder, Folder(library));
  EXPECT_EQ(move->dataFolder, Folder(user));
  EXPECT_EQ(move->carriedOver, std::vector<std::string>{kIni});
  EXPECT_FALSE(TakeDataFolderMove(Folder(user))) << "told once";

  // A new process decides again; beside the DLL there is nothing to tell.
  ForgetDecision();
  EXPECT_EQ(DecideOnce(Folder(library), writable), Folder(library));
  EXPECT_FALSE(TakeDataFolderMove(Folder(library)));
}

}  // namespace
}  // namespace kestrava
