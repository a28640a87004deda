// The settings the pictures of both settings windows show (the Qt renderer
// and the native windows' picture scene write the same ones): every field
// filled, the proxy and its login on.
//
// Thread: any.
#pragma once

#include "settings/SettingsStore.h"

namespace kestrava {

void WriteSampleSettings(SettingsStore store);

}  // namespace kestrava
