// The BotClient of the plug-in library: a TICQClient with its properties
// copied in at each SignOn and its four bot events relayed.
//
// Owner: the plug-in object. Thread: the main thread only.
#pragma once

#include <memory>

#include "bot/BotClient.h"

namespace kestrava {

// A new TICQClient behind the BotClient interface.
std::unique_ptr<BotClient> MakeICQClient();

}  // namespace kestrava
