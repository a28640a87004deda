// kestrava-check-dll: checks a shipped Kestrava.dll from its PE image (see
// CheckPluginDll) and prints what it found.
// Usage: kestrava-check-dll DLL x86|x64 VERSION LEGAL-NOTICE
// Exit codes: 0 right, 1 wrong, 2 bad usage or an unreadable file.
#include <cstdio>
#include <string>

#include "release/pe_image.h"

int main(int argc, char** argv) {
  using namespace kestrava::release;
  const std::string arch = argc == 5 ? argv[2] : "";
  if (arch != "x86" && arch != "x64") {
    std::fprintf(stderr, "usage: %s DLL x86|x64 VERSION LEGAL-NOTICE\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  std::string why;
  const std::string bytes = ReadWholeFile(path, &why);
  const auto image = bytes.empty() ? std::nullopt : ReadPeImage(bytes, &why);
  if (!image) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), why.empty() ? "empty file" : why.c_str());
    return 2;
  }
  const auto problems =
      CheckPluginDll(*image, arch == "x86" ? kMachineI386 : kMachineAmd64, argv[3], argv[4]);
  for (const std::string& p : problems) std::printf("FAIL: %s: %s\n", path.c_str(), p.c_str());
  if (!problems.empty()) return 1;
  std::printf("%s: %s, exports RegisterPlugIn, version %s\n", path.c_str(), arch.c_str(), argv[3]);
  for (const auto& [table, values] : image->version->strings) {
    const auto description = values.find("FileDescription");
    if (description != values.end())
      std::printf("  %s FileDescription: %s\n", table.c_str(), description->second.c_str());
  }
  return 0;
}
