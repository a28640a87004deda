/*
 * Reads the connection window's values from the INI file, using the window's defaults where a key
 * is missing. It also maps the proxy list's typed text or selection to the index that gets saved.
 * The list items come from the connection window's description, so the index counts positions in
 * its combTypeProxi list.
 */
#include "ui/form/ConnectionForm.h"

#include <cstddef>

#include "ui/form/WindowDescription.h"

namespace kestrava {

namespace {

// Blanks as the list's edit field trims them: space, tab, line breaks,
// vertical tab, form feed and the no-break space (0xA0 in Windows-1251).
bool IsBlank(char c) {
  switch (static_cast<unsigned char>(c)) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    // 0xA0 is compared as an unsigned byte, which is why the switch casts c first.
    case 0xA0: return true;
    default: return false;
  }
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The list items are ASCII, so only ASCII letters need folding.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

const std::vector<std::string>& ProxyKinds() {
  // Find finds combTypeProxi here because BuildConnectionWindow adds it, and the description is
  // kept in a static, so the returned reference stays valid.
  return ConnectionWindowDescription().Find("combTypeProxi")->items;
}

}  // namespace

ConnectionFormValues LoadConnectionForm(const SettingsStore& store) {
  const ProfileFile& ini = store.Profile();
  ConnectionFormValues v;
  v.server = ini.ReadString(ini::kSectionIcq, ini::kServer, kDefaultLoginServer);
  v.port = ini.ReadString(ini::kSectionIcq, ini::kPort, kWindowDefaultPort);
  v.keepAlive = ini.ReadBool(ini::kSectionIcq, ini::kKeepAlive, false);
  v.useProxy = ini.ReadBool(ini::kSectionProxy, ini::kUseProxy, false);
  const int kind = ini.ReadInteger(ini::kSectionProxy, ini::kProxyType, 0);
  // A stored number outside 0 to kProxyKindCount - 1, such as -1, shows as kUnknownProxyTypeItem
  // instead of a list position.
  v.proxyType = kind >= 0 && kind < kProxyKindCount ? kind : kUnknownProxyTypeItem;
  v.proxyServer = ini.ReadString(ini::kSectionProxy, ini::kProxyServer, "");
  v.proxyPort = ini.ReadString(ini::kSectionProxy, ini::kProxyPort, kWindowDefaultProxyPort);
  v.proxyAuth = ini.ReadBool(ini::kSectionProxy, ini::kUseProxyAuth, false);
  // Login and password go through ReadSecret with their own kinds, not through ReadString.
  v.proxyLogin = store.ReadSecret(ini::kSectionProxy, ini::kProxyLogin, SecretKind::ProxyLogin);
  v.proxyPass = store.ReadSecret(ini::kSectionProxy, ini::kProxyPass, SecretKind::ProxyPassword);
  return v;
}

int ProxyTypeIndex(std::string_view typedText, int selectedIndex) {
  // Example: typed " socks5 " trims to "socks5" and matches item 3; typed "SOCKS" matches nothing,
  // so a selected item 2 is kept, and with no selection (-1) the result is 0.
  const std::string_view typed = Trimmed(typedText);
  const std::vector<std::string>& kinds = ProxyKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (EqualIgnoringCase(typed, kinds[i])) return static_cast<int>(i);
  }
  return selectedIndex >= 0 && selectedIndex < static_cast<int>(kinds.size()) ? selectedIndex : 0;
}

}  // namespace kestrava
