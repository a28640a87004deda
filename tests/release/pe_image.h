// A reader of the parts of a Windows PE image (DLL or EXE) that a release
// check needs: the machine field, the exported names and the version
// resource (VS_VERSIONINFO), read from the file's bytes with every offset
// checked, so a damaged or hostile file gives an error, never a crash.
//
// Thread: any.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::release {

inline constexpr std::uint16_t kMachineI386 = 0x014C;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;

struct VersionResource {
  std::array<std::uint16_t, 4> fileVersion{};     // FILEVERSION a,b,c,d
  std::array<std::uint16_t, 4> productVersion{};  // PRODUCTVERSION a,b,c,d
  std::uint32_t fileOs = 0;
  std::uint32_t fileType = 0;
  // StringFileInfo: table key ("040904B0", language and code page in hex)
  // -> value name -> text (UTF-8, without the terminating zero).
  std::map<std::string, std::map<std::string, std::string>> strings;
  // VarFileInfo\Translation: (language, code page) pairs.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
};

struct PeImage {
  std::uint16_t machine = 0;
  std::vector<std::string> exports;        // exported names, in table order
  std::optional<VersionResource> version;  // the first RT_VERSION resource
};

// Reads `bytes` as a PE image; on failure returns nothing and says why.
std::optional<PeImage> ReadPeImage(std::string_view bytes, std::string* why);

// Reads a whole file (empty and `why` set when it cannot be read).
std::string ReadWholeFile(const std::string& path, std::string* why);

// "1.6.0.93" from {1, 6, 0, 93}.
std::string DottedVersion(const std::array<std::uint16_t, 4>& parts);

// What a shipped Kestrava.dll must be: a DLL of `machine` that exports
// exactly RegisterPlugIn and carries the version resource of `version`, with
// `legal` as its copyright, in English and Russian. Returns the problems
// found (none: it is right).
std::vector<std::string> CheckPluginDll(const PeImage& image, std::uint16_t machine,
                                        const std::string& version, const std::string& legal);

}  // namespace kestrava::release
