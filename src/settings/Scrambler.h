// The scrambler of the four secret settings (ICQ password, owner-change
// password, proxy login, proxy password).
//
// ScrambleValue adds (forward) or subtracts (reverse) the bytes of a key to
// the bytes of a value, modulo 256, pairing value position p with key index
// (p + 1) mod key length. It hides the secrets from casual reading of the INI
// file only; it is not encryption. The keys are build settings
// (KESTRAVA_SCRAMBLE_KEY_* in src/settings/CMakeLists.txt).
//
// Thread: any; pure functions over constant data.
#pragma once

#include <string>
#include <string_view>

namespace kestrava {

enum class ScrambleDirection { Forward, Reverse };

// Which secret a value is; each has its own key.
enum class SecretKind { IcqPassword, OwnerChangePassword, ProxyLogin, ProxyPassword };

// The key of one secret (19, 16, 21 and 21 printable ASCII characters).
std::string_view ScrambleKey(SecretKind kind);

// Scrambles `value` in place; an empty key leaves it unchanged.
void ScrambleValue(std::string& value, std::string_view key, ScrambleDirection direction);

}  // namespace kestrava
