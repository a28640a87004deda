// The BotClient the plug-in gives its bot: a TICQClient, with a
// direct-connection manager at each sign-on, its properties copied in at each
// SignOn and its four bot events relayed. This is where the bot meets the ICQ
// client and the direct connections; the bot itself knows only BotClient.
//
// Owner: the bot that the plug-in made it for. Thread: the main thread only.
#pragma once

#include <memory>

#include "bot/BotClient.h"

namespace kestrava {

// A new TICQClient behind the BotClient interface.
std::unique_ptr<BotClient> MakeICQClient();

}  // namespace kestrava
