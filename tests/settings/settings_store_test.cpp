// The settings store against real INI files in a temporary folder: defaults,
// values written by hand the plain way, and secrets that must survive any
// byte the scrambling produces.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "settings/SettingsStore.h"
#include "support/peers.h"

namespace kestrava {
namespace {

using testing::TempDir;

// Binary mode keeps the CR LF pairs exactly as written; the unnamed stream is flushed and closed
// at the end of the statement.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Gives the forward-scrambled bytes that another writer of the format stores raw as the key's
// value.
std::string Scrambled(std::string plain, SecretKind kind) {
  ScrambleValue(plain, ScrambleKey(kind), ScrambleDirection::Forward);
  return plain;
}

TEST(SettingsStore, MissingFileGivesTheReaderDefaults) {
  TempDir dir;
  BotSettings s;
  s.toLogFile = true;  // every field is overwritten
  s.Pass = "stale";
  // With no INI file in the empty folder, every field must come from the reader's defaults.
  SettingsStore::InFolder(dir.Path()).ReadSettings(s);
  EXPECT_EQ(s.UIN, 0);
  EXPECT_EQ(s.UINAnsv, "0");
  EXPECT_EQ(s.Port, 5190);
  EXPECT_EQ(s.ProxyPort, 80);
  EXPECT_EQ(s.ProxyType, 0);
  EXPECT_EQ(s.Server, "login.icq.com");
  for (const std::string* text :
       {&s.Pass, &s.PassChange, &s.ProxyServer, &s.ProxyLogin, &s.ProxyPass})
    EXPECT_EQ(*text, "");
  for (bool flag : {s.UseProxy, s.UseProxyAuth, s.MessStatDown, s.BotOnline, s.MessChangeUIN,
                    s.OwnerChange, s.UsePacketMetod, s.KeepAlive, s.toLogFile})
    EXPECT_FALSE(flag);
}

TEST(SettingsStore, ReadsAFileWrittenThePlainWay) {
  TempDir dir;
  // As another writer of the format leaves it: raw scrambled bytes, CR LF,
  // mixed letter case in keys, hex integers.
  std::string file = "[ICQ]\r\nuin=$1F\r\nPass=" + Scrambled("icq-pw", SecretKind::IcqPassword) +
                     "\r\nServer=  oscar.example.net  \r\nPort=0x1446\r\nKeepAlive=1\r\n"
                     "[Control]\r\nUINAnsv=\"123456\"\r\nOwnerChange=2\r\nPassChange=" +
                     Scrambled("Owner!", SecretKind::OwnerChangePassword) +
                     "\r\n[Messages]\r\nMessStatDown=1\r\nBotOnline=1\r\nMessChangeUIN=1\r\n"
                     "toLogFile=1\r\nUsePacketMetod=0\r\n[Proxy]\r\nUseProxy=1\r\nProxyType=7\r\n"
                     "ProxyServer=proxy.lan\r\nProxyPort=abc\r\nUseProxyAuth=1\r\nProxyLogin=" +
                     Scrambled("alice", SecretKind::ProxyLogin) +
                     "\r\nProxyPass=" + Scrambled("pa55", SecretKind::ProxyPassword) + "\r\n";
  SettingsStore store = SettingsStore::InFolder(dir.Path());
  // The file goes to the store's own path, so ReadSettings finds it.
  WriteFile(store.Path(), file);
  BotSettings s;
  store.ReadSettings(s);
  // "$1F" is read as hex: 0x1F = 31.
  EXPECT_EQ(s.UIN, 31);
  EXPECT_EQ(s.Pass, "icq-pw");
  // Spaces around the value are trimmed.
  EXPECT_EQ(s.Server, "oscar.example.net");
  // 0x1446 = 4096 + 1024 + 64 + 6 = 5190, which is also the default.
  EXPECT_EQ(s.Port, 5190);
  EXPECT_TRUE(s.KeepAlive);
  // The surrounding double quotes are stripped.
  EXPECT_EQ(s.UINAnsv, "123456");
  // OwnerChange=2 reads as true, so any nonzero value counts, not only 1.
  EXPECT_TRUE(s.OwnerChange);
  EXPECT_EQ(s.PassChange, "Owner!");
  EXPECT_TRUE(s.MessStatDown && s.BotOnline && s.MessChangeUIN && s.toLogFile);
  EXPECT_FALSE(s.UsePacketMetod);
  EXPECT_TRUE(s.UseProxy);
  // ProxyType 7 is kept as written, with no clamping to a known range.
  EXPECT_EQ(s.ProxyType, 7);
  EXPECT_EQ(s.ProxyServer, "proxy.lan");
  EXPECT_EQ(s.ProxyPort, 80) << "a non-number gives the default";
  EXPECT_TRUE(s.UseProxyAuth);
  EXPECT_EQ(s.ProxyLogin, "alice");
  EXPECT_EQ(s.ProxyPass, "pa55");
}

// Values whose scrambled bytes a profile line cannot hold as they are.
std::vector<std::string> HostileSecrets(SecretKind kind) {
  // Values with leading or trailing blanks, quotes and a tab, which a plain profile line could
  // change.
  std::vector<std::string> values = {"", "plain", " lead", "trail ", "\"q\"", "'q'", "a\"", "x\ty"};
  std::string_view key = ScrambleKey(kind);
  // Values that scramble to each problem byte at the first, a middle and the
  // last position.
  for (char bad : {'\0', '\r', '\n', ' ', '\t', '"', '\'', ';', '=', '['}) {
    // Positions 0, 3 and 6 are the first, a middle and the last of the seven characters of
    // "pass123".
    for (std::size_t pos : {0u, 3u, 6u}) {
      std::string v = "pass123";
      // Subtracting the key byte that Forward pairs with this position (index pos + 1, wrapping)
      // makes the scrambled byte exactly `bad`. For example, position 6 of a 19-byte key pairs
      // with key[7].
      v[pos] = static_cast<char>(static_cast<unsigned char>(bad) -
                                 static_cast<unsigned char>(key[(pos + 1) % key.size()]));
      values.push_back(v);
    }
  }
  std::string all;
  // Bytes 1 to 255; this is the last value, which the test below reads back with back().
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  values.push_back(all);
  return values;
}

TEST(SettingsStore, EverySecretReadsBackUnchanged) {
  TempDir dir;
  SettingsStore store = SettingsStore::InFolder(dir.Path());
  struct Key {
    std::string_view section, key;
    SecretKind kind;
  };
  const Key keys[] = {{ini::kSectionIcq, ini::kPass, SecretKind::IcqPassword},
                      {ini::kSectionControl, ini::kPassChange, SecretKind::OwnerChangePassword},
                      {ini::kSectionProxy, ini::kProxyLogin, SecretKind::ProxyLogin},
                      {ini::kSectionProxy, ini::kProxyPass, SecretKind::ProxyPassword}};
  for (const Key& k : keys) {
    for (const std::string& value : HostileSecrets(k.kind)) {
      // Each value overwrites the last one at the same key; ASSERT stops at the first write that
      // fails.
      ASSERT_TRUE(store.WriteSecret(k.section, k.key, k.kind, value));
      EXPECT_EQ(store.ReadSecret(k.section, k.key, k.kind), value)
          << k.key << " value of " << value.size() << " bytes";
    }
  }
  // Neighbouring keys were not disturbed by the rewrites.
  ASSERT_TRUE(store.WriteSecret(ini::kSectionIcq, ini::kPass, SecretKind::IcqPassword, "final"));
  BotSettings s;
  store.ReadSettings(s);
  EXPECT_EQ(s.Pass, "final");
  // The ProxyLogin writes end with the all-bytes value, and all the ProxyPass rewrites in the same
  // section follow them, so this shows those rewrites left ProxyLogin intact.
  EXPECT_EQ(s.ProxyLogin, HostileSecrets(SecretKind::ProxyLogin).back());
}

TEST(SettingsStore, PlainValueWrittenOverTheHexFormReadsAsWritten) {
  TempDir dir;
  SettingsStore store = SettingsStore::InFolder(dir.Path());
  std::string needsHex = "ab";
  // Position 1 pairs with key[2], so the scrambled second byte becomes '\n'. No profile line can
  // hold that, so the store must use its hex form.
  needsHex[1] = static_cast<char>('\n' - ScrambleKey(SecretKind::IcqPassword)[2]);
  ASSERT_TRUE(store.WriteSecret(ini::kSectionIcq, ini::kPass, SecretKind::IcqPassword, needsHex));
  ASSERT_EQ(store.ReadSecret(ini::kSectionIcq, ini::kPass, SecretKind::IcqPassword), needsHex);
  // Another writer stores a new password the plain way and knows nothing of
  // the companion key.
  ASSERT_TRUE(store.Profile().WriteString(ini::kSectionIcq, ini::kPass,
                                          Scrambled("newpass", SecretKind::IcqPassword)));
  // Only Pass was rewritten, so any earlier Pass_hex is still there; the expected text means a
  // stale companion must not override a newer plain value.
  EXPECT_EQ(store.ReadSecret(ini::kSectionIcq, ini::kPass, SecretKind::IcqPassword), "newpass");
  // And our own plain write clears the companion.
  ASSERT_TRUE(store.WriteSecret(ini::kSectionIcq, ini::kPass, SecretKind::IcqPassword, "third"));
  // The expected result is an empty text rather than the default "none", so the companion is left
  // present with an empty value, not removed.
  EXPECT_EQ(store.Profile().ReadString(ini::kSectionIcq, "Pass_hex", "none"), "");
}

TEST(SettingsStore, BotWritesOwnerAndPacketModeAndCreatesTheFileForItsOwnerOnly) {
  TempDir dir;
  SettingsStore store = SettingsStore::InFolder(dir.Path());
  ASSERT_TRUE(store.WriteOwner("987654"));
  // These two writes create the file, since the folder starts empty.
  ASSERT_TRUE(store.WritePacketMode(true));
  BotSettings s;
  store.ReadSettings(s);
  EXPECT_EQ(s.UINAnsv, "987654");
  EXPECT_TRUE(s.UsePacketMetod);
  struct stat st {};
  ASSERT_EQ(stat(store.Path().c_str(), &st), 0);
  // No group or other permission bits may be set on the file the store created.
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

}  // namespace
}  // namespace kestrava
