// What the connection window (TfProxySet) shows and saves, as plain values,
// how they are read from the INI file, and which proxy kind the drop-down
// list stands for. The Qt and the Win32 windows share these.
//
// Texts are Windows-1251 bytes. Thread: the main thread (loading reads the
// file); ProxyTypeIndex is pure.
#pragma once

#include <string>
#include <string_view>

#include "settings/SettingsStore.h"

namespace kestrava {

struct ConnectionFormValues {
  std::string server, port;  // the port as text ("5190" when missing)
  bool keepAlive = false, useProxy = false;
  int proxyType = 0;  // list index 0..4; a stored value outside -> kUnknownProxyTypeItem
  std::string proxyServer, proxyPort;
  bool proxyAuth = false;
  std::string proxyLogin, proxyPass;  // unscrambled

  bool operator==(const ConnectionFormValues&) const = default;
};

// The values the window shows for the INI file as it is now, with the
// window's defaults for missing keys.
ConnectionFormValues LoadConnectionForm(const SettingsStore& store);

// The index saved as "ProxyType": the list item whose text equals the text
// typed into the list's edit field (blanks around it ignored, any letter
// case), else the selected item, else 0.
int ProxyTypeIndex(std::string_view typedText, int selectedIndex);

}  // namespace kestrava
