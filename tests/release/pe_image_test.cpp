// The shipped Windows DLLs read back from their PE images: each is a DLL of
// its own architecture exporting RegisterPlugIn alone, with the project's
// version resource in English and Russian; and damaged images are refused
// without a crash.
#include <filesystem>

#include "release/pe_image.h"
#include "support/peers.h"

namespace kestrava::release {
namespace {

std::string ShippedDll(const std::string& arch) {
  return std::string(KESTRAVA_DIST_WINDOWS) + "/" + arch + "/Kestrava.dll";
}

// The DLL's bytes, or a skip (a failure where every part must be there) when
// the Windows build has not been made.
std::string DllBytes(const std::string& arch) {
  const std::string path = ShippedDll(arch);
  if (!std::filesystem::exists(path)) return {};
  std::string why;
  std::string bytes = ReadWholeFile(path, &why);
  EXPECT_TRUE(why.empty()) << why;
  return bytes;
}

TEST(ShippedDll, EachCarriesItsMachineExportAndVersionResource) {
  struct Case {
    const char* arch;
    std::uint16_t machine;
    const char* bits;
  };
  for (const Case& c : {Case{"x86", kMachineI386, "32"}, Case{"x64", kMachineAmd64, "64"}}) {
    SCOPED_TRACE(c.arch);
    const std::string bytes = DllBytes(c.arch);
    if (bytes.empty()) GTEST_SKIP() << "no " << ShippedDll(c.arch) << " (scripts/build-windows.sh)";
    std::string why;
    const auto image = ReadPeImage(bytes, &why);
    ASSERT_TRUE(image) << why;
    EXPECT_EQ(CheckPluginDll(*image, c.machine, KESTRAVA_VERSION, KESTRAVA_LEGAL),
              std::vector<std::string>{});
    // The English and Russian descriptions tell the two builds apart.
    ASSERT_TRUE(image->version);
    const auto& strings = image->version->strings;
    ASSERT_TRUE(strings.count("040904B0") && strings.count("041904B0"));
    EXPECT_EQ(strings.at("040904B0").at("FileDescription"),
              std::string("Kestrava: ICQ remote control for ") + c.bits + "-bit download managers");
    EXPECT_EQ(strings.at("041904B0").at("FileDescription"),
              std::string("Kestrava: управление закачками через ICQ для ") + c.bits +
                  "-разрядных менеджеров загрузок");
    // The same DLL checked as the other architecture is wrong.
    const auto wrong =
        CheckPluginDll(*image, c.machine == kMachineI386 ? kMachineAmd64 : kMachineI386,
                       KESTRAVA_VERSION, KESTRAVA_LEGAL);
    EXPECT_FALSE(wrong.empty());
    EXPECT_FALSE(CheckPluginDll(*image, c.machine, "0.0.0.1", KESTRAVA_LEGAL).empty());
  }
}

TEST(PeReader, DamagedImagesAreRefusedNotCrashedOn) {
  // Hand-made heads of files.
  std::string noPe = "MZ";
  noPe.resize(0x40, '\0');
  noPe[0x3C] = '\x7F';  // e_lfanew past the end
  std::string farOff = noPe;
  farOff[0x3F] = '\x7F';  // e_lfanew near 2 GiB
  for (const std::string& bytes : {std::string(), std::string("MZ"), noPe, farOff,
                                   std::string("PE\0\0", 4), std::string(4096, '\xFF')}) {
    std::string why;
    EXPECT_FALSE(ReadPeImage(bytes, &why));
    EXPECT_FALSE(why.empty());
  }
  // A real DLL cut short at many points, and with bytes of its headers and
  // resource tree overwritten: an answer or a refusal each time, never a crash.
  const std::string dll = DllBytes("x64");
  if (dll.empty()) GTEST_SKIP() << "no " << ShippedDll("x64") << " (scripts/build-windows.sh)";
  for (std::size_t cut = 0; cut < dll.size(); cut += 1 + cut / 8) {
    std::string why;
    (void)ReadPeImage(std::string_view(dll).substr(0, cut), &why);
  }
  // The headers, and the version resource from its first block on.
  const std::string key("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0", 20);
  const std::size_t version = dll.find(key);
  ASSERT_NE(version, std::string::npos);
  std::vector<std::size_t> places;
  for (std::size_t at = 0; at < std::min<std::size_t>(dll.size(), 1024); ++at) places.push_back(at);
  for (std::size_t at = version - 6; at < std::min(dll.size(), version + 1024); ++at)
    places.push_back(at);
  for (std::size_t at : places) {
    for (char value : {'\x00', '\x7F', '\xFF'}) {
      std::string damaged = dll;
      damaged[at] = value;
      std::string why;
      (void)ReadPeImage(damaged, &why);
    }
  }
  std::string why;
  EXPECT_TRUE(ReadPeImage(dll, &why)) << why;
}

}  // namespace
}  // namespace kestrava::release
