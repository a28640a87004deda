/*
 * Picks one of the four build-time keys by secret kind and adds or subtracts it byte by byte,
 * wrapping modulo 256. The lengths of the keys are checked when the code is compiled.
 */
#include "settings/Scrambler.h"

#include <cstddef>

namespace kestrava {

namespace {

constexpr std::string_view kIcqPassKey = KESTRAVA_SCRAMBLE_KEY_ICQ_PASS;
constexpr std::string_view kOwnerPassKey = KESTRAVA_SCRAMBLE_KEY_OWNER_PASS;
constexpr std::string_view kProxyLoginKey = KESTRAVA_SCRAMBLE_KEY_PROXY_LOGIN;
constexpr std::string_view kProxyPassKey = KESTRAVA_SCRAMBLE_KEY_PROXY_PASS;

// A key built with any other length stops the build here, before it can change what stored values
// decode to.
static_assert(kIcqPassKey.size() == 19, "the ICQ password key has 19 characters");
static_assert(kOwnerPassKey.size() == 16, "the owner-change key has 16 characters");
static_assert(kProxyLoginKey.size() == 21, "the proxy login key has 21 characters");
static_assert(kProxyPassKey.size() == 21, "the proxy password key has 21 characters");

}  // namespace

std::string_view ScrambleKey(SecretKind kind) {
  switch (kind) {
    case SecretKind::IcqPassword: return kIcqPassKey;
    case SecretKind::OwnerChangePassword: return kOwnerPassKey;
    case SecretKind::ProxyLogin: return kProxyLoginKey;
    case SecretKind::ProxyPassword: return kProxyPassKey;
  }
  // Only a value outside the enum reaches this line; the empty key then leaves ScrambleValue's
  // input unchanged.
  return {};
}

void ScrambleValue(std::string& value, std::string_view key, ScrambleDirection direction) {
  if (key.empty()) return;
  const bool forward = direction == ScrambleDirection::Forward;
  for (std::size_t p = 0; p < value.size(); ++p) {
    auto v = static_cast<unsigned char>(value[p]);
    // Key index starts at 1: with a 16-byte key, value byte 0 pairs with key byte 1 and value byte
    // 15 with key byte 0. Forward adds and Reverse subtracts the same byte, so a round trip
    // returns the original, e.g. 0xF0 + 0x20 wraps to 0x10 and 0x10 - 0x20 wraps back to 0xF0.
    auto k = static_cast<unsigned char>(key[(p + 1) % key.size()]);
    value[p] = static_cast<char>(static_cast<unsigned char>(forward ? v + k : v - k));
  }
}

}  // namespace kestrava
