// A host program without a Qt application object: loads the plug-in library
// from argv[2] (a folder) and attaches. Exit code 0 when AttachHost refused
// cleanly, 1 when it claimed success, 2 when the library did not load.
#include <cstdio>

#include "support/fake_host.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  kestrava::testing::PlugInLibrary library;
  std::string error = library.Load(argv[1], argv[2]);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  kestrava::testing::FakeHost host;
  const kestrava::PlugInCaller plugIn = library.Register();
  if (!plugIn) return 2;
  kestrava::HRESULT hr = plugIn.AttachHost(host.Interface());
  kestrava::testing::SendEvent(plugIn, "plugin_start");
  kestrava::testing::SendEvent(plugIn, "dm_timer_60");
  plugIn.PrepareUnload();
  plugIn.Release();
  return kestrava::Failed(hr) && host.References() == 0 ? 0 : 1;
}
