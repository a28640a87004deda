// The plug-in library's single export. The host finds it with dlsym, calls
// it once, and from then on talks to the object it hands back.
#include "plugin/ZERoriPlugIn.h"

extern "C" __attribute__((visibility("default"))) void RegisterPlugIn(kestrava::IHostedPlugIn** plugIn);

void RegisterPlugIn(kestrava::IHostedPlugIn** plugIn) { kestrava::CreatePlugIn(plugIn); }
