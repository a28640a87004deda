// Fixture of the plug-in tests: the built libKestrava.so loaded for each
// test from a folder of its own (where its INI and log live) and unloaded
// for real after it (dlclose, as the host does), a fresh plug-in object per
// test attached to a FakeHost (both calling in the host's order,
// result-first unless a test chooses otherwise), and helpers for the INI, the log file and the
// scripted OSCAR server.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "settings/SettingsStore.h"
#include "support/fake_host.h"
#include "support/peers.h"

namespace kestrava::testing {

// The folder the library is loaded from (one per test process).
const std::string& LibraryFolder();

class PlugInTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The order in which this test's host lays out its text calls.
  virtual TextCallOrder HostOrder() const { return TextCallOrder::kResultFirst; }

  SettingsStore Ini() const { return SettingsStore::InFolder(LibraryFolder()); }
  std::string LogText() const;
  // PrepareUnload and the last Release, once.
  void Unload();

  PlugInLibrary library;
  FakeHost host;
  PlugInCaller plugIn;
};

// The same tests with a host of each order.
class PlugInOrdersTest : public PlugInTest, public ::testing::WithParamInterface<TextCallOrder> {
 protected:
  TextCallOrder HostOrder() const override { return GetParam(); }
};
inline constexpr TextCallOrder kBothOrders[] = {TextCallOrder::kResultFirst,
                                                TextCallOrder::kObjectFirst};
// Names the order in gtest's test names.
std::string OrderName(const ::testing::TestParamInfo<TextCallOrder>& order);

}  // namespace kestrava::testing
