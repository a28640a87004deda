/*
 * Writes one fixed set of sample values into the INI file through the store, key by key, ignoring
 * what each write returns.
 */
#include "ui/form/SampleSettings.h"

namespace kestrava {

void WriteSampleSettings(SettingsStore store) {
  ProfileFile& ini = store.Profile();
  ini.WriteInteger(ini::kSectionIcq, ini::kUIN, 612345789);
  // Passwords and the proxy login go through WriteSecret with their kinds, matching the ReadSecret
  // calls of the loaders.
  store.WriteSecret(ini::kSectionIcq, ini::kPass, SecretKind::IcqPassword, "botpass");
  ini.WriteString(ini::kSectionIcq, ini::kServer, kDefaultLoginServer);
  // The port is written as a number; LoadConnectionForm reads it back as the text "5190".
  ini.WriteInteger(ini::kSectionIcq, ini::kPort, 5190);
  ini.WriteBool(ini::kSectionIcq, ini::kKeepAlive, true);
  ini.WriteString(ini::kSectionControl, ini::kUINAnsv, "398765432");
  ini.WriteBool(ini::kSectionControl, ini::kOwnerChange, true);
  store.WriteSecret(ini::kSectionControl, ini::kPassChange, SecretKind::OwnerChangePassword,
                    "newowner");
  ini.WriteBool(ini::kSectionMessages, ini::kMessStatDown, true);
  ini.WriteBool(ini::kSectionMessages, ini::kBotOnline, true);
  ini.WriteBool(ini::kSectionMessages, ini::kToLogFile, true);
  ini.WriteBool(ini::kSectionProxy, ini::kUseProxy, true);
  // Index 3 is SOCKS5 in the connection window's proxy list.
  ini.WriteInteger(ini::kSectionProxy, ini::kProxyType, 3);
  ini.WriteString(ini::kSectionProxy, ini::kProxyServer, "proxy.example.net");
  ini.WriteInteger(ini::kSectionProxy, ini::kProxyPort, 1080);
  ini.WriteBool(ini::kSectionProxy, ini::kUseProxyAuth, true);
  store.WriteSecret(ini::kSectionProxy, ini::kProxyLogin, SecretKind::ProxyLogin, "proxyuser");
  store.WriteSecret(ini::kSectionProxy, ini::kProxyPass, SecretKind::ProxyPassword, "proxypass");
}

}  // namespace kestrava
