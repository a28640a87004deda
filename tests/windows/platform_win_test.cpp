// The platform layer's Windows parts: files opened by wide paths in a folder
// with a Cyrillic name, the atomic replace, the module's own folder, the
// drive probe and the message-only window's hand-offs and timers.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/MainThread.h"
#include "platform/Profile.h"
#include "platform/OwnedThreads.h"
#include "platform/Volumes.h"
#include "platform/VolumesDetail.h"
#include "support/settle_threads.h"

namespace kestrava {
namespace {

// wchar_t is 16 bits on Windows, so the UTF-16 units are reused as they are and the length counts
// units, not characters.
std::wstring Wide(const std::string& utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  return std::wstring(reinterpret_cast<const wchar_t*>(units.data()), units.size());
}

// A fresh folder "Плагины <n>" under the temporary folder, removed after.
class CyrillicFolder : public ::testing::Test {
 protected:
  // GetTempPathW ends its result with a backslash, so the name is appended directly. The process
  // id keeps parallel runs apart. A folder left over with the same id is accepted.
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
    const std::u16string base(reinterpret_cast<const char16_t*>(temp));
    folder_ = Utf16ToUtf8(base) + "Плагины " + std::to_string(::GetCurrentProcessId());
    ASSERT_TRUE(::CreateDirectoryW(Wide(folder_).c_str(), nullptr) ||
                ::GetLastError() == ERROR_ALREADY_EXISTS);
  }
  // Only the four names the tests create are deleted, because RemoveDirectoryW fails on a folder
  // that is not empty.
  void TearDown() override {
    for (const char* name :
         {"Kestrava.INI", "Kestrava.INI.tmp", "Kestrava.log", "Kestrava.log.tmp"}) {
      ::DeleteFileW(Wide(JoinPath(folder_, name)).c_str());
    }
    ::RemoveDirectoryW(Wide(folder_).c_str());
  }
  std::string folder_;
};

TEST_F(CyrillicFolder, FilesAreWrittenReplacedAndReadByTheirWideNames) {
  const std::string path = JoinPath(folder_, "Kestrava.log");
  EXPECT_EQ(path, folder_ + "\\Kestrava.log");
  std::string content;
  bool truncated = false;
  EXPECT_EQ(ReadRegularFile(path, 1024, false, content, truncated), FileReadResult::Missing);

  // An empty string from ReplaceFileContent means success; any other text is its error.
  ASSERT_EQ(ReplaceFileContent(path, "first\r\n"), "");
  ASSERT_EQ(ReplaceFileContent(path, "second, longer\r\n"), "") << "an existing file is replaced";
  EXPECT_TRUE(FileExistsNotDir(path));
  EXPECT_FALSE(FileExistsNotDir(path + ".tmp")) << "no temporary file is left behind";
  EXPECT_FALSE(FileExistsNotDir(folder_)) << "a folder is not a file";

  EXPECT_EQ(ReadRegularFile(path, 1024, false, content, truncated), FileReadResult::Ok);
  EXPECT_EQ(content, "second, longer\r\n");
  EXPECT_FALSE(truncated);
  // The limit is 8 and the tail is wanted, so the 16-byte "second, longer\r\n" gives its last 8
  // bytes, "longer\r\n", and sets truncated.
  EXPECT_EQ(ReadRegularFile(path, 8, true, content, truncated), FileReadResult::Ok);
  EXPECT_EQ(content, "longer\r\n") << "the tail of a longer file";
  EXPECT_TRUE(truncated);
  EXPECT_EQ(ReadRegularFile(folder_, 1024, false, content, truncated), FileReadResult::Failed);
}

TEST_F(CyrillicFolder, ProfileFileKeepsItsValuesInACyrillicFolder) {
  ProfileFile ini(JoinPath(folder_, "Kestrava.INI"));
  EXPECT_EQ(ini.ReadString("ICQ", "UIN", "none"), "none");
  ASSERT_TRUE(ini.WriteString("ICQ", "UIN", "123456"));
  ASSERT_TRUE(ini.WriteInteger("Proxy", "ProxyPort", 1080));
  // A fresh ProfileFile on the same path proves the values reached the file. The lowercase section
  // and key show that lookups ignore case.
  EXPECT_EQ(ProfileFile(ini.Path()).ReadString("icq", "uin", ""), "123456");
  EXPECT_EQ(ProfileFile(ini.Path()).ReadInteger("Proxy", "ProxyPort", 0), 1080);
}

TEST(ModuleFolder, IsTheFolderOfTheProgramThatHoldsTheAddress) {
  // The address of ModuleFolderOf itself lies inside this test program, so the result is the
  // program's own folder.
  const std::string folder = ModuleFolderOf(reinterpret_cast<const void*>(&ModuleFolderOf));
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_TRUE(FileExistsNotDir(JoinPath(folder, "win_test_platform.exe")));
  EXPECT_EQ(ModuleFolderOf(nullptr), "");
}

TEST(Drives, OnlyLettersFromCAreListedAndTheSystemDriveIsAFixedDisk) {
  const auto volumes = ProbeVolumes(std::chrono::milliseconds(10000));
  bool sawC = false;
  for (const VolumeInfo& v : volumes) {
    ASSERT_EQ(v.root.size(), 3u);
    EXPECT_GE(v.root[0], 'C');
    EXPECT_LE(v.root[0], 'Z');
    EXPECT_EQ(v.root.substr(1), ":\\");
    if (v.root == "C:\\") {
      sawC = true;
      EXPECT_EQ(v.kind, VolumeKind::Hdd);
      EXPECT_GT(v.totalBytes, 0u);
      EXPECT_LE(v.freeBytes, v.totalBytes);
    }
  }
  EXPECT_TRUE(sawC);
}

// A drive that does not answer (its query blocks until the test lets it
// go): it is left out of the list, not asked again while its helper hangs,
// and does not hold the unload. Once it answers, its left helper drops its
// own reference on the module and its thread ends.
TEST(Drives, ADriveThatDoesNotAnswerIsLeftOutAndDoesNotHoldTheUnload) {
  // The shared_ptr keeps the event and counters alive for as long as the copied query is held,
  // including by a helper that is still blocked. The event is manual-reset, so once set it stays
  // set for every later wait.
  struct Dead {
    HANDLE answer = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> asked{0};
    std::atomic<DWORD> thread{0};
    ~Dead() { ::CloseHandle(answer); }
  };
  auto dead = std::make_shared<Dead>();
  // E: records its call and thread and then blocks until the event is set. Every other root
  // answers at once as a 4096-byte fixed disk.
  const volumes_detail::DriveQuery query = [dead](const std::string& root, VolumeInfo& info) {
    if (root == "E:\\") {
      ++dead->asked;
      dead->thread = ::GetCurrentThreadId();
      ::WaitForSingleObject(dead->answer, INFINITE);
      return false;
    }
    info.root = root;
    info.kind = VolumeKind::Hdd;
    info.totalBytes = 4096;
    return true;
  };
  // Bit n stands for letter 'A' + n: bit 2 (value 4) is C and bit 4 (value 16) is E.
  const std::uint32_t cAndE = (1u << 2) | (1u << 4);
  // Helpers of earlier tests (the real C: asked just before) end first: this
  // test counts its own.
  ASSERT_TRUE(testing::SettleHandedOverThreads());
  // Within each 2 s limit E: never answers, so only C: is listed. The second round must not start
  // another E: query while the first is still blocked.
  for (int round = 0; round < 2; ++round) {
    const auto volumes = volumes_detail::ProbeDrives(cAndE, std::chrono::milliseconds(2000), query);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].root, "C:\\");
  }
  // The helper may only reach the query after ProbeDrives has returned, so this waits up to 10 s
  // for the first ask.
  for (int waited = 0; dead->asked.load() == 0 && waited < 10000; waited += 10) ::Sleep(10);
  EXPECT_EQ(dead->asked.load(), 1) << "a hanging drive is not asked again";
  // The handle is opened now so that the thread's end can be awaited after the unload has let go
  // of it.
  HANDLE deadThread = ::OpenThread(SYNCHRONIZE, FALSE, dead->thread.load());
  ASSERT_NE(deadThread, nullptr);

  // The C: helpers have answered; they may still be on their way out.
  ASSERT_TRUE(testing::SettleHandedOverThreads(1));
  // The blocked E: helper cannot end within 300 ms. It is expected in the returned count and then
  // dropped from the handed-over count.
  EXPECT_EQ(FinishMainThreadWork(std::chrono::milliseconds(300)), 1u)
      << "the unload leaves the hanging probe";
  EXPECT_EQ(HandedOverThreadCount(), 0u);

  ::SetEvent(dead->answer);
  EXPECT_EQ(::WaitForSingleObject(deadThread, 10000), WAIT_OBJECT_0)
      << "the left probe ends once its drive answers";
  ::CloseHandle(deadThread);
  // The event stays set, so the new E: query returns false at once. E: is asked a second time and
  // is still left out.
  const auto volumes = volumes_detail::ProbeDrives(cAndE, std::chrono::milliseconds(10000), query);
  EXPECT_EQ(volumes.size(), 1u);
  EXPECT_EQ(dead->asked.load(), 2) << "the drive is asked again after its probe came back";
  FinishMainThreadWork();
}

// The worker's call runs only while the main thread pumps, so it pumps until the worker reports
// that it is done, up to 10 s.
TEST(MessageWindow, AWorkerHandsOffThroughTheWindowAndTimersTickOnTheMainThread) {
  ASSERT_TRUE(IsMainThread());
  const DWORD mainId = ::GetCurrentThreadId();
  std::atomic<DWORD> ranOn{0};
  std::atomic<bool> workerDone{false};
  std::thread worker([&] {
    EXPECT_TRUE(RunOnMainThread([&] { ranOn = ::GetCurrentThreadId(); }));
    workerDone = true;
  });
  EXPECT_TRUE(PumpMainThreadUntil([&] { return workerDone.load(); }, 10000));
  worker.join();
  EXPECT_EQ(ranOn.load(), mainId);

  int ticks = 0;
  DWORD tickedOn = 0;
  MainThreadTimer timer;
  // With a 20 ms interval, three ticks should arrive well within the 10 s limit.
  timer.SetInterval(20);
  timer.SetOnTimer([&] {
    ++ticks;
    tickedOn = ::GetCurrentThreadId();
  });
  EXPECT_TRUE(PumpMainThreadUntil([&] { return ticks >= 3; }, 10000));
  EXPECT_EQ(tickedOn, mainId);
  timer.SetEnabled(false);
  const int stoppedAt = ticks;
  // The condition never becomes true, so this pumps for the full 100 ms, about five intervals, and
  // any tick from a timer still running would show.
  PumpMainThreadUntil([] { return false; }, 100);
  EXPECT_EQ(ticks, stoppedAt) << "a disabled timer does not tick";
}

}  // namespace
}  // namespace kestrava
