/*
 * Start brings up the scripted server, adds the bot's and the owner's accounts, writes the bot's
 * settings into the plug-in's folder and then signs the owner on, pumping the main thread for up
 * to 10 s until the owner's client is signed on. Each message the owner receives is appended to
 * received. Stop signs the owner off before it stops the server.
 */
#include "plugin/owner_scene.h"

#include "platform/MainThread.h"
#include "settings/SettingsStore.h"

namespace kestrava::testing {

bool OwnerScene::Start(const std::string& folder, const std::vector<const char*>& messageSwitches) {
  OscarServerOptions options;
  options.autoMode = true;
  server.SetOptions(options);
  // A failed start returns at once, before any account is added or any setting is written.
  if (!server.Start()) return false;
  server.AddAccount(kBot, "bot-pw");
  server.AddAccount(kOwner, "owner-pw");

  SettingsStore ini = SettingsStore::InFolder(folder);
  ini.Profile().WriteInteger("ICQ", "UIN", static_cast<int>(kBot));
  ini.WriteSecret("ICQ", "Pass", SecretKind::IcqPassword, "bot-pw");
  ini.Profile().WriteString("ICQ", "Server", "127.0.0.1");
  ini.Profile().WriteInteger("ICQ", "Port", server.LoginPort());
  ini.Profile().WriteString("Control", "UINAnsv", std::to_string(kOwner));
  for (const char* key : messageSwitches) ini.Profile().WriteBool("Messages", key, true);

  owner.SetUIN(kOwner);
  owner.SetPassword("owner-pw");
  owner.SetICQServer("127.0.0.1");
  owner.SetICQPort(server.LoginPort());
  owner.SetDisableDirectConnections(true);
  owner.OnMessageRecv = [this](TICQClient*, const std::string& msg, const std::string&) {
    received.push_back(msg);
  };
  owner.SignOn(0, false);
  return PumpMainThreadUntil([this] { return owner.SignedOn(); }, 10000);
}

void OwnerScene::Stop() {
  owner.SignOff();
  server.Stop();
}

}  // namespace kestrava::testing
