// One process loads the built library, brings the bot online against the
// scripted OSCAR server, has one owner's message answered, unloads it in the
// host's order (plugin_stop, PrepareUnload, the last Release, dlclose without
// RTLD_NODELETE) and loads it again, twenty times. After every unload no
// thread of the plug-in may be left: the process has exactly the threads it
// had before the load.
#include <dirent.h>
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "icq/client/ICQClient.h"
#include "platform/CodePage.h"
#include "platform/MainThread.h"
#include "settings/SettingsStore.h"
#include "support/fake_host.h"
#include "sim/OscarServer.h"
#include "support/peers.h"

namespace kestrava::testing {
namespace {

constexpr std::uint32_t kBot = 100001;
constexpr std::uint32_t kOwner = 200002;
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

TEST(PlugInReload, TwentyLoadsEachOnlineAnsweringAndLeavingNoThreadBehind) {
  OscarServer server;
  OscarServerOptions options;
  options.autoMode = true;
  server.SetOptions(options);
  ASSERT_TRUE(server.Start());
  server.AddAccount(kBot, "bot-pw");
  server.AddAccount(kOwner, "owner-pw");

  TempDir folder;
  const std::string library = folder.File("libKestrava.so");
  std::filesystem::copy_file(KESTRAVA_PLUGIN_LIBRARY, library);
  SettingsStore ini = SettingsStore::InFolder(folder.Path());
  ini.Profile().WriteInteger("ICQ", "UIN", static_cast<int>(kBot));
  ini.WriteSecret("ICQ", "Pass", SecretKind::IcqPassword, "bot-pw");
  ini.Profile().WriteString("ICQ", "Server", "127.0.0.1");
  ini.Profile().WriteInteger("ICQ", "Port", server.LoginPort());
  ini.Profile().WriteString("Control", "UINAnsv", std::to_string(kOwner));
  ini.Profile().WriteBool("Messages", "BotOnline", true);

  TICQClient owner;
  std::vector<std::string> received;
  owner.SetUIN(kOwner);
  owner.SetPassword("owner-pw");
  owner.SetICQServer("127.0.0.1");
  owner.SetICQPort(server.LoginPort());
  owner.SetDisableDirectConnections(true);
  owner.OnMessageRecv = [&](TICQClient*, const std::string& msg, const std::string&) {
    received.push_back(msg);
  };
  owner.SignOn(0, false);
  ASSERT_TRUE(PumpMainThreadUntil([&] { return owner.SignedOn(); }, kWaitMs));
  PumpMainThreadUntil([] { return false; }, 200);  // the owner's session settles

  const std::size_t before = ThreadCount();
  for (int round = 1; round <= 20; ++round) {
    SCOPED_TRACE("load " + std::to_string(round));
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto registerPlugIn =
        reinterpret_cast<RegisterPlugInFunc>(dlsym(handle, kRegisterPlugInSymbol));
    ASSERT_NE(registerPlugIn, nullptr);
    IHostedPlugIn* plugIn = nullptr;
    registerPlugIn(&plugIn);
    ASSERT_NE(plugIn, nullptr);

    FakeHost host;
    received.clear();
    ASSERT_EQ(plugIn->AttachHost(&host), S_OK);
    SendEvent(plugIn, "plugin_start");
    ASSERT_TRUE(PumpMainThreadUntil([&] { return !received.empty(); }, kWaitMs)) << "no greeting";
    EXPECT_EQ(received[0], AnsiText("ZA-Dod Включен"));
    owner.SendText(kBot, "help");
    ASSERT_TRUE(PumpMainThreadUntil([&] { return received.size() >= 2; }, kWaitMs))
        << "help not answered";
    EXPECT_EQ(received[1].rfind(AnsiText("Поддерживаемые команды  (LIST,"), 0), 0u);
    EXPECT_GT(ThreadCount(), before) << "the count sees the plug-in's threads";

    SendEvent(plugIn, "plugin_stop");
    plugIn->PrepareUnload();
    EXPECT_EQ(plugIn->Release(), 0u);
    // Right when the last Release has returned: nothing of the plug-in runs.
    EXPECT_EQ(ThreadCount(), before) << "a thread of the plug-in outlived its unload";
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
    IHostedPlugIn* plugIn = nullptr;
    registerPlugIn(&plugIn);
    ASSERT_NE(plugIn, nullptr);
    FakeHost host;
    ASSERT_EQ(plugIn->AttachHost(&host), S_OK);
    SendEvent(plugIn, "plugin_start");
    PumpMainThreadUntil([] { return false; }, round * 3);
    plugIn->PrepareUnload();
    EXPECT_EQ(plugIn->Release(), 0u);
    EXPECT_EQ(ThreadCount(), before) << "a thread of the plug-in outlived its unload";
    EXPECT_EQ(dlclose(handle), 0);
  }
  owner.SignOff();
  server.Stop();
}

}  // namespace
}  // namespace kestrava::testing
