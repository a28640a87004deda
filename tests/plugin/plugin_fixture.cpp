/*
 * Gives each plug-in test a fresh start: SetUp deletes the INI and log left in the shared library
 * folder, loads the library there and registers a plug-in object in the host's order. TearDown
 * releases that object, checks the host's counters, then unloads the library.
 */
#include "plugin_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestrava::testing {

const std::string& LibraryFolder() {
  // Static, so the folder is made once and every test in the process shares it.
  static TempDir folder;
  return folder.Path();
}

void PlugInTest::SetUp() {
  std::filesystem::remove(Ini().Path());
  std::filesystem::remove(LibraryFolder() + "/Kestrava.log");
  const std::string error = library.Load(KESTRAVA_PLUGIN_LIBRARY, LibraryFolder());
  ASSERT_EQ(error, "") << "cannot load the plug-in library";
  host.SetOrder(HostOrder());
  plugIn = library.Register(HostOrder());
  ASSERT_TRUE(plugIn);
}

void PlugInTest::TearDown() {
  // Runs before the checks, so calls made while unloading are counted too.
  Unload();
  EXPECT_EQ(host.MisplacedCalls(), 0u) << "the plug-in called the host in the other order";
  EXPECT_EQ(host.UnclearedResultVariables(), 0u)
      << "the plug-in asked the host with a result variable that was not null";
  // Unloaded for real, as the host does after the last Release.
  library.Unload();
}

void PlugInTest::Unload() {
  if (!plugIn) return;
  plugIn.PrepareUnload();
  // The count must reach zero here: the fixture holds the last reference.
  EXPECT_EQ(plugIn.Release(), 0u);
  plugIn = {};
}

std::string PlugInTest::LogText() const {
  // Binary, so the "\r\n" line ends that tests search for stay as written.
  std::ifstream in(LibraryFolder() + "/Kestrava.log", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string OrderName(const ::testing::TestParamInfo<TextCallOrder>& order) {
  return order.param == TextCallOrder::kResultFirst ? "ResultFirst" : "ObjectFirst";
}

}  // namespace kestrava::testing
