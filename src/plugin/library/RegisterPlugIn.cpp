// The plug-in library's single export. The host finds it with dlsym (on
// Windows GetProcAddress), calls it once, and from then on talks to the
// object it hands back. On Windows the export table comes from Kestrava.def.
#include "plugin/ZERoriPlugIn.h"

#ifdef _WIN32
#define KESTRAVA_EXPORT
#else
#define KESTRAVA_EXPORT __attribute__((visibility("default")))
#endif

extern "C" KESTRAVA_EXPORT void KESTRAVA_STDCALL RegisterPlugIn(kestrava::IHostedPlugIn** plugIn);

void KESTRAVA_STDCALL RegisterPlugIn(kestrava::IHostedPlugIn** plugIn) {
  kestrava::CreatePlugIn(plugIn);
}
