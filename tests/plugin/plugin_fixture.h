// Fixture of the plug-in tests: the built libKestrava.so loaded once per
// test process from a folder of its own (where its INI and log live), a
// fresh plug-in object per test attached to a FakeHost, and helpers for the
// INI, the log file and the scripted OSCAR server.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "settings/SettingsStore.h"
#include "support/fake_host.h"
#include "support/peers.h"

namespace kestrava::testing {

// The process's loaded library (loaded on first use).
const PlugInLibrary& Library();

class PlugInTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  SettingsStore Ini() const { return SettingsStore::InFolder(Library().Folder()); }
  std::string LogText() const;
  // PrepareUnload and the last Release, once.
  void Unload();

  FakeHost host;
  IHostedPlugIn* plugIn = nullptr;
};

}  // namespace kestrava::testing
