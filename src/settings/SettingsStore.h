// The settings store: the INI file "Kestrava.INI" beside the plug-in library,
// its sections and keys, both sets of defaults (the plug-in's reader and the
// settings windows), and the four secret values stored scrambled.
//
// Every call opens the file anew through the platform profile layer, so the
// plug-in and the two settings windows see each other's writes at once.
//
// Secret values are written so that every value reads back unchanged: the
// scrambled bytes are written as they are when a profile line holds them
// unchanged; quoted when they begin or end with a blank or a quote (the
// reader strips one pair of quotes, as every reader of this format does); and
// as hexadecimal text, repeated under the companion key "<key>_hex", when they
// hold a zero byte, CR or LF, which no profile line can carry. The hex form is
// only taken when both keys hold the same text, so a value written the plain
// way later (by any other writer of the file) reads as before.
//
// Owner: whoever needs the file; a SettingsStore is a small value (a path).
// Thread: any, but the plug-in uses it on the main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Profile.h"
#include "settings/Scrambler.h"

namespace kestrava {

// Sections and keys of the INI file.
namespace ini {
inline constexpr std::string_view kSectionIcq = "ICQ";
inline constexpr std::string_view kSectionControl = "Control";
inline constexpr std::string_view kSectionMessages = "Messages";
inline constexpr std::string_view kSectionProxy = "Proxy";

inline constexpr std::string_view kUIN = "UIN";
inline constexpr std::string_view kPass = "Pass";
inline constexpr std::string_view kServer = "Server";
inline constexpr std::string_view kPort = "Port";
inline constexpr std::string_view kKeepAlive = "KeepAlive";
inline constexpr std::string_view kUINAnsv = "UINAnsv";
inline constexpr std::string_view kOwnerChange = "OwnerChange";
inline constexpr std::string_view kPassChange = "PassChange";
inline constexpr std::string_view kMessStatDown = "MessStatDown";
inline constexpr std::string_view kBotOnline = "BotOnline";
inline constexpr std::string_view kMessChangeUIN = "MessChangeUIN";
inline constexpr std::string_view kToLogFile = "toLogFile";
inline constexpr std::string_view kUsePacketMetod = "UsePacketMetod";
// "ru" or "en"; missing: the replies follow the host's language (Language.h).
inline constexpr std::string_view kReplyLanguage = "ReplyLanguage";
inline constexpr std::string_view kUseProxy = "UseProxy";
inline constexpr std::string_view kProxyType = "ProxyType";
inline constexpr std::string_view kProxyServer = "ProxyServer";
inline constexpr std::string_view kProxyPort = "ProxyPort";
inline constexpr std::string_view kUseProxyAuth = "UseProxyAuth";
inline constexpr std::string_view kProxyLogin = "ProxyLogin";
inline constexpr std::string_view kProxyPass = "ProxyPass";

inline constexpr std::string_view kFileName = "Kestrava.INI";
inline constexpr std::string_view kHexSuffix = "_hex";
}  // namespace ini

// Defaults of the plug-in's reader (ReadSettings).
inline constexpr std::string_view kDefaultLoginServer = "login.icq.com";
inline constexpr int kDefaultIcqPort = 5190;
inline constexpr int kDefaultProxyPort = 80;
inline constexpr std::string_view kDefaultOwner = "0";

// Defaults the settings windows show for a missing key, where they differ
// from the reader's: "UIN", "UINAnsv" and "ProxyPort" empty, "Port" "5190".
inline constexpr std::string_view kWindowDefaultUIN = "";
inline constexpr std::string_view kWindowDefaultOwner = "";
inline constexpr std::string_view kWindowDefaultPort = "5190";
inline constexpr std::string_view kWindowDefaultProxyPort = "";

// The settings as the plug-in holds them, field names as the INI keys.
// A new value has every field zero, empty or false.
struct BotSettings {
  std::int32_t UIN = 0;
  std::string Pass;        // unscrambled
  std::string UINAnsv;     // the owner's number as text
  std::string PassChange;  // unscrambled
  std::string Server;
  std::string ProxyServer;
  std::string ProxyLogin;     // unscrambled
  std::string ProxyPass;      // unscrambled
  std::string ReplyLanguage;  // as stored; empty when missing (see Language.h)
  std::int32_t Port = 0;
  std::int32_t ProxyPort = 0;
  std::int32_t ProxyType = 0;
  bool UseProxy = false;
  bool UseProxyAuth = false;
  bool MessStatDown = false;
  bool BotOnline = false;
  bool MessChangeUIN = false;
  bool OwnerChange = false;
  bool UsePacketMetod = false;
  bool KeepAlive = false;
  bool toLogFile = false;
};

class SettingsStore {
 public:
  explicit SettingsStore(std::string iniPath);

  // "Kestrava.INI" in `folder`.
  static SettingsStore InFolder(std::string_view folder);

  const std::string& Path() const { return profile_.Path(); }
  ProfileFile& Profile() { return profile_; }
  const ProfileFile& Profile() const { return profile_; }

  // Reads every key into `out` with the reader's defaults, secrets
  // unscrambled.
  void ReadSettings(BotSettings& out) const;

  // A secret value, unscrambled with its kind's key; empty when missing.
  std::string ReadSecret(std::string_view section, std::string_view key, SecretKind kind) const;
  // Scrambles `plain` with its kind's key and writes it so that it reads back
  // unchanged. False when the file cannot be written.
  bool WriteSecret(std::string_view section, std::string_view key, SecretKind kind,
                   std::string_view plain);

  // The two keys the bot itself writes.
  bool WriteOwner(std::string_view uinText);
  bool WritePacketMode(bool on);

 private:
  ProfileFile profile_;
};

}  // namespace kestrava
