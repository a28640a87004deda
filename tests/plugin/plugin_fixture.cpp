#include "plugin_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestrava::testing {

const PlugInLibrary& Library() {
  static TempDir folder;
  static PlugInLibrary library;
  static const bool loaded = [] {
    std::string error = library.Load(KESTRAVA_PLUGIN_LIBRARY, folder.Path());
    if (!error.empty()) ADD_FAILURE() << "cannot load the plug-in library: " << error;
    return error.empty();
  }();
  (void)loaded;
  return library;
}

void PlugInTest::SetUp() {
  std::filesystem::remove(Ini().Path());
  std::filesystem::remove(Library().Folder() + "/Kestrava.log");
  plugIn = Library().Register();
  ASSERT_NE(plugIn, nullptr);
}

void PlugInTest::TearDown() { Unload(); }

void PlugInTest::Unload() {
  if (plugIn == nullptr) return;
  plugIn->PrepareUnload();
  EXPECT_EQ(plugIn->Release(), 0u);
  plugIn = nullptr;
}

std::string PlugInTest::LogText() const {
  std::ifstream in(Library().Folder() + "/Kestrava.log", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kestrava::testing
