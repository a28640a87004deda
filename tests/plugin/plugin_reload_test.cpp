// One process loads the built library, brings the bot online against the
// scripted OSCAR server, has one owner's message answered, unloads it in the
// host's order (plugin_stop, PrepareUnload, the last Release, dlclose without
// RTLD_NODELETE) and loads it again, twenty times. After every unload no
// thread of the plug-in may be left: the process has exactly the threads it
// had before the load.
#include <dirent.h>
#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "icq/client/ICQClient.h"
#include "platform/CodePage.h"
#include "platform/MainThread.h"
#include "plugin/owner_scene.h"
#include "support/fake_host.h"
#include "support/peers.h"

namespace kestrava::testing {
namespace {

constexpr std::uint32_t kBot = OwnerScene::kBot;
constexpr int kWaitMs = 10000;

std::size_t ThreadCount() {
  std::size_t n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') ++n;
    }
    closedir(d);
  }
  return n;
}

// Whether the process is back to `expected` threads within a bound. The
// count read from /proc may still list a thread for a moment after it was
// joined, so it is read again until it agrees (the main thread is not
// pumped meanwhile: nothing but the unload itself may have ended them).
bool ThreadCountReturnsTo(std::size_t expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (ThreadCount() != expected) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(PlugInReload, TwentyLoadsEachOnlineAnsweringAndLeavingNoThreadBehind) {
  TempDir folder;
  const std::string library = folder.File("libKestrava.so");
  std::filesystem::copy_file(KESTRAVA_PLUGIN_LIBRARY, library);
  OwnerScene scene;
  ASSERT_TRUE(scene.Start(folder.Path(), {"BotOnline"}));
  TICQClient& owner = scene.owner;
  std::vector<std::string>& received = scene.received;
  PumpMainThreadUntil([] { return false; }, 200);  // the owner's session settles

  const std::size_t before = ThreadCount();
  for (int round = 1; round <= 20; ++round) {
    SCOPED_TRACE("load " + std::to_string(round));
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto registerPlugIn =
        reinterpret_cast<RegisterPlugInFunc>(dlsym(handle, kRegisterPlugInSymbol));
    ASSERT_NE(registerPlugIn, nullptr);
    IHostedPlugIn* object = nullptr;
    registerPlugIn(&object);
    ASSERT_NE(object, nullptr);
    const PlugInCaller plugIn(object);

    FakeHost host;
    received.clear();
    ASSERT_EQ(plugIn.AttachHost(host.Interface()), S_OK);
    SendEvent(plugIn, "plugin_start");
    ASSERT_TRUE(PumpMainThreadUntil([&] { return !received.empty(); }, kWaitMs)) << "no greeting";
    EXPECT_EQ(received[0], AnsiText("ZA-Dod Включен"));
    owner.SendText(kBot, "help");
    ASSERT_TRUE(PumpMainThreadUntil([&] { return received.size() >= 2; }, kWaitMs))
        << "help not answered";
    EXPECT_EQ(received[1].rfind(AnsiText("Поддерживаемые команды  (LIST,"), 0), 0u);
    EXPECT_GT(ThreadCount(), before) << "the count sees the plug-in's threads";

    SendEvent(plugIn, "plugin_stop");
    plugIn.PrepareUnload();
    EXPECT_EQ(plugIn.Release(), 0u);
    // Once the last Release has returned nothing of the plug-in runs.
    EXPECT_TRUE(ThreadCountReturnsTo(before))
        << ThreadCount() << " threads, " << before
        << " before the load: a thread of the plug-in outlived its unload";
    EXPECT_EQ(dlclose(handle), 0);
    EXPECT_EQ(dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the library stayed loaded";
    // The owner's client sees the bot go offline before the next round.
    PumpMainThreadUntil([] { return false; }, 50);
    if (HasFatalFailure() || HasFailure()) break;
  }
  // Unloads in the middle of the login, while socket threads are connecting.
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE("unload during login " + std::to_string(round));
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto registerPlugIn =
        reinterpret_cast<RegisterPlugInFunc>(dlsym(handle, kRegisterPlugInSymbol));
    IHostedPlugIn* object = nullptr;
    registerPlugIn(&object);
    ASSERT_NE(object, nullptr);
    const PlugInCaller plugIn(object);
    FakeHost host;
    ASSERT_EQ(plugIn.AttachHost(host.Interface()), S_OK);
    SendEvent(plugIn, "plugin_start");
    PumpMainThreadUntil([] { return false; }, round * 3);
    plugIn.PrepareUnload();
    EXPECT_EQ(plugIn.Release(), 0u);
    EXPECT_TRUE(ThreadCountReturnsTo(before))
        << ThreadCount() << " threads, " << before
        << " before the load: a thread of the plug-in outlived its unload";
    EXPECT_EQ(dlclose(handle), 0);
  }
  scene.Stop();
}

}  // namespace
}  // namespace kestrava::testing
