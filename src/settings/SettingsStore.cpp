/*
 * Reads and writes the plug-in's INI settings through one ProfileFile and passes the four secret
 * values through the scrambler on the way in and out. WriteSecret stores the scrambled bytes in
 * one of three forms: as they are, in double quotes, or as hex under both the key and its "_hex"
 * companion. NeedsHexForm and NeedsQuotes choose the form. ReadSecret undoes the hex form before
 * unscrambling, and ReadSettings fills a BotSettings from all four sections.
 */
#include "settings/SettingsStore.h"

#include <utility>

#include "platform/Files.h"

namespace kestrava {

namespace {

// These are the blanks the profile reader trims from either end of a value; a scrambled byte like
// these at an edge would be lost without quotes.
bool IsTrimmedByReader(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool IsQuote(char c) { return c == '"' || c == '\''; }

// A zero byte ends a profile value and CR or LF end its line.
bool NeedsHexForm(std::string_view scrambled) {
  for (char c : scrambled) {
    if (c == '\0' || c == '\r' || c == '\n') return true;
  }
  return false;
}

// The reader trims blanks and strips one pair of surrounding quotes; a value
// that would lose bytes that way is wrapped in double quotes, which every
// reader of the format strips again.
bool NeedsQuotes(std::string_view scrambled) {
  // An empty value has no ends to lose. Example: scrambled bytes "'ab" begin with a quote, so they
  // are written inside double quotes; the reader strips that outer pair and returns "'ab".
  if (scrambled.empty()) return false;
  char first = scrambled.front();
  char last = scrambled.back();
  return IsTrimmedByReader(first) || IsTrimmedByReader(last) || IsQuote(first) || IsQuote(last);
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes two uppercase digits per byte, high nibble first: byte 0x0A gives "0A", so 3 bytes give 6
// characters.
std::string ToHex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 0x0F]);
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An odd length or any non-hex character fails and leaves `out` untouched, so the caller keeps the
// text as read.
bool FromHex(std::string_view hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]);
    int lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<char>((hi << 4) | lo));
  }
  out = std::move(bytes);
  return true;
}

// The companion key of "Pass" is "Pass_hex".
std::string HexKey(std::string_view key) {
  std::string k(key);
  k += ini::kHexSuffix;
  return k;
}

}  // namespace

SettingsStore::SettingsStore(std::string iniPath) : profile_(std::move(iniPath)) {}

SettingsStore SettingsStore::InFolder(std::string_view folder) {
  return SettingsStore(JoinPath(folder, ini::kFileName));
}

std::string SettingsStore::ReadSecret(std::string_view section, std::string_view key,
                                      SecretKind kind) const {
  std::string stored = profile_.ReadString(section, key, "");
  std::string hex = profile_.ReadString(section, HexKey(key), "");
  std::string decoded;
  // The hex form is taken only when the companion is nonempty, equals the main value and decodes.
  // For example, Pass = "0D41" with Pass_hex = "0D41" becomes the bytes 0x0D 0x41 before
  // unscrambling. Otherwise the main value is unscrambled as read.
  if (!hex.empty() && hex == stored && FromHex(hex, decoded)) stored = std::move(decoded);
  // A missing key reads as empty and stays empty after unscrambling.
  ScrambleValue(stored, ScrambleKey(kind), ScrambleDirection::Reverse);
  return stored;
}

bool SettingsStore::WriteSecret(std::string_view section, std::string_view key, SecretKind kind,
                                std::string_view plain) {
  std::string scrambled(plain);
  ScrambleValue(scrambled, ScrambleKey(kind), ScrambleDirection::Forward);
  const std::string hexKey = HexKey(key);
  // Both keys receive the same hex text, which is the equality ReadSecret tests for.
  if (NeedsHexForm(scrambled)) {
    std::string hex = ToHex(scrambled);
    // If the companion write fails, the main key is not written and false is returned.
    return profile_.WriteString(section, hexKey, hex) && profile_.WriteString(section, key, hex);
  }
  std::string line = NeedsQuotes(scrambled) ? "\"" + scrambled + "\"" : scrambled;
  if (!profile_.WriteString(section, key, line)) return false;
  // A companion left from an earlier hex form must not pair with a later value.
  if (!profile_.ReadString(section, hexKey, "").empty()) {
    // Clearing is enough, because ReadSecret never takes an empty companion as the hex form.
    return profile_.WriteString(section, hexKey, "");
  }
  return true;
}

// The owner's number is stored as given, unscrambled, under [Control] UINAnsv.
bool SettingsStore::WriteOwner(std::string_view uinText) {
  return profile_.WriteString(ini::kSectionControl, ini::kUINAnsv, uinText);
}

bool SettingsStore::WritePacketMode(bool on) {
  return profile_.WriteBool(ini::kSectionMessages, ini::kUsePacketMetod, on);
}

// Each missing key takes the reader's default, so a file without [ICQ] gives Server
// "login.icq.com" and Port 5190. The four secrets go through ReadSecret, and each reads as empty
// when its key is missing.
void SettingsStore::ReadSettings(BotSettings& out) const {
  const ProfileFile& p = profile_;
  out.UIN = p.ReadInteger(ini::kSectionIcq, ini::kUIN, 0);
  out.Pass = ReadSecret(ini::kSectionIcq, ini::kPass, SecretKind::IcqPassword);
  out.Server = p.ReadString(ini::kSectionIcq, ini::kServer, kDefaultLoginServer);
  out.Port = p.ReadInteger(ini::kSectionIcq, ini::kPort, kDefaultIcqPort);
  out.KeepAlive = p.ReadBool(ini::kSectionIcq, ini::kKeepAlive, false);

  out.UINAnsv = p.ReadString(ini::kSectionControl, ini::kUINAnsv, kDefaultOwner);
  out.OwnerChange = p.ReadBool(ini::kSectionControl, ini::kOwnerChange, false);
  out.PassChange =
      ReadSecret(ini::kSectionControl, ini::kPassChange, SecretKind::OwnerChangePassword);

  out.MessStatDown = p.ReadBool(ini::kSectionMessages, ini::kMessStatDown, false);
  out.BotOnline = p.ReadBool(ini::kSectionMessages, ini::kBotOnline, false);
  out.MessChangeUIN = p.ReadBool(ini::kSectionMessages, ini::kMessChangeUIN, false);
  out.toLogFile = p.ReadBool(ini::kSectionMessages, ini::kToLogFile, false);
  out.UsePacketMetod = p.ReadBool(ini::kSectionMessages, ini::kUsePacketMetod, false);
  out.ReplyLanguage = p.ReadString(ini::kSectionMessages, ini::kReplyLanguage, "");

  out.UseProxy = p.ReadBool(ini::kSectionProxy, ini::kUseProxy, false);
  out.ProxyType = p.ReadInteger(ini::kSectionProxy, ini::kProxyType, 0);
  out.ProxyServer = p.ReadString(ini::kSectionProxy, ini::kProxyServer, "");
  out.ProxyPort = p.ReadInteger(ini::kSectionProxy, ini::kProxyPort, kDefaultProxyPort);
  out.UseProxyAuth = p.ReadBool(ini::kSectionProxy, ini::kUseProxyAuth, false);
  out.ProxyLogin = ReadSecret(ini::kSectionProxy, ini::kProxyLogin, SecretKind::ProxyLogin);
  out.ProxyPass = ReadSecret(ini::kSectionProxy, ini::kProxyPass, SecretKind::ProxyPassword);
}

}  // namespace kestrava
