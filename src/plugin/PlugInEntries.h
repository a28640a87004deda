// The method table of the plug-in's IHostedPlugIn, and the process's list
// of live plug-in objects through which its entries find the object a call
// is for.
//
// Each entry is a stdcall function laid out as the host calls it (see
// plugin/DMPluginIntf.h). A text entry compares its two leading words with
// the live objects' interface addresses: the one that matches is the
// object, the other the result pointer, and the order is noted on the
// object. A call in which neither word (or both) is a live object answers
// nothing, touches neither word, and is logged once per process. The other
// entries take the object first; a pointer that is no live object gets
// E_POINTER (0 from AddRef and Release).
//
// Thread: the host's main thread; the list itself is locked, so objects may
// come and go on any thread.
#pragma once

#include "plugin/DMPluginIntf.h"

namespace kestrava {

class TZERoriPlugIn;

// The table every plug-in object's interface points to.
const IHostedPlugInTable& PlugInMethodTable();

// Called by the object's constructor and destructor.
void AddLivePlugIn(TZERoriPlugIn* plugIn);
void RemoveLivePlugIn(TZERoriPlugIn* plugIn);

}  // namespace kestrava
