// The two languages of the plug-in's windows and of the bot's replies, and
// how each is chosen.
//
// The host names its own language ("russian", "english", "ukrainian", ...):
// in its answer to the action "GetLanguage" and in the parameter of
// OpenSettings. Russian serves the hosts in Russian, Ukrainian and
// Belarusian (the names compared exactly, as the plug-in's description
// does) and a host that gives no name; English serves every other one.
//
// The bot's replies follow the INI key "ReplyLanguage" of [Messages] ("ru"
// or "en"); while the key is missing (or holds anything else) they follow
// the host's language.
//
// Thread: any; pure functions.
#pragma once

#include <optional>
#include <string_view>

namespace kestrava {

// The values double as the items of the settings window's reply-language
// list, in this order.
enum class Language { Russian = 0, English = 1 };

// The language for a host that names its language `hostLanguageName`.
Language LanguageForHost(std::string_view hostLanguageName);

// The language a "ReplyLanguage" value stands for: "ru" or "en" in any
// letter case; nothing for any other value (the host's language decides).
std::optional<Language> ReplyLanguageFromKey(std::string_view value);
// The value "ReplyLanguage" stores for `language`: "ru" or "en".
std::string_view ReplyLanguageKey(Language language);

}  // namespace kestrava
