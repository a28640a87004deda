// What every text goes through before it reaches the activity log or a
// screen line: credentials in addresses masked and control characters
// written visibly, so one entry stays one line and a peer's CR LF cannot
// forge entries.
//
// Thread: any; pure functions.
#pragma once

#include <string>
#include <string_view>

namespace kestrava {

// Control characters (0x00-0x1F, 0x7F) written as \r, \n, \t or \xHH; every
// other byte unchanged (the texts are Windows-1251).
std::string EscapeControls(std::string_view text);

// The user name and password of every address "scheme://user:password@host"
// in `text` replaced by "***" ("scheme://***@host"); the rest unchanged.
std::string MaskAddressCredentials(std::string_view text);

// Both of the above: the form in which a text is logged or shown.
std::string LogSafeText(std::string_view text);

}  // namespace kestrava
