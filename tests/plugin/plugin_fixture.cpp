#include "plugin_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestrava::testing {

const std::string& LibraryFolder() {
  static TempDir folder;
  return folder.Path();
}

void PlugInTest::SetUp() {
  std::filesystem::remove(Ini().Path());
  std::filesystem::remove(LibraryFolder() + "/Kestrava.log");
  const std::string error = library.Load(KESTRAVA_PLUGIN_LIBRARY, LibraryFolder());
  ASSERT_EQ(error, "") << "cannot load the plug-in library";
  plugIn = library.Register();
  ASSERT_NE(plugIn, nullptr);
}

void PlugInTest::TearDown() {
  Unload();
  // Unloaded for real, as the host does after the last Release.
  library.Unload();
}

void PlugInTest::Unload() {
  if (plugIn == nullptr) return;
  plugIn->PrepareUnload();
  EXPECT_EQ(plugIn->Release(), 0u);
  plugIn = nullptr;
}

std::string PlugInTest::LogText() const {
  std::ifstream in(LibraryFolder() + "/Kestrava.log", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kestrava::testing
