// Shared by the form tests: an INI file's exact bytes, how a secret is
// stored, and filled-in values of both windows.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "platform/CodePage.h"
#include "settings/SettingsStore.h"
#include "ui/form/ConnectionForm.h"
#include "ui/form/SettingsForm.h"

namespace kestrava::testing {

// The file's bytes; empty when there is none.
inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// How a secret is stored, for values whose scrambled bytes a profile line
// holds as they are.
inline std::string Scrambled(std::string plain, SecretKind kind) {
  ScrambleValue(plain, ScrambleKey(kind), ScrambleDirection::Forward);
  return plain;
}

inline SettingsFormValues SomeSettings() {
  SettingsFormValues v;
  v.uin = "123456789";
  v.pass = "Secret";
  v.ownerUin = "424242";
  v.ownerChange = true;
  v.passChange = "Change";
  v.botOnline = true;
  v.messChangeUin = true;
  v.usePacketMetod = true;
  return v;
}

inline ConnectionFormValues SomeConnection() {
  ConnectionFormValues v;
  v.server = AnsiText("вход.example");
  v.port = "443";
  v.keepAlive = true;
  v.useProxy = true;
  v.proxyType = 3;
  v.proxyServer = "proxy.example";
  v.proxyPort = "1080";
  v.proxyAuth = true;
  v.proxyLogin = "User";
  v.proxyPass = "Word";
  return v;
}

}  // namespace kestrava::testing
