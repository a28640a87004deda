/*
 * Holds the two constant tables that tie control design names to members of the form values,
 * returned as spans over static arrays so callers walk them without copying.
 */
#include "ui/form/FormFields.h"

#include <array>

namespace kestrava {

namespace {

using S = SettingsFormValues;
using C = ConnectionFormValues;

// Each entry sets exactly one of the two member pointers, and a window tells an edit field from a
// check box by which one is non-null; replyLanguage has no entry.
constexpr std::array<FormField<S>, 10> kSettingsFields = {{
    {"edUIN", &S::uin, nullptr},
    {"edPass", &S::pass, nullptr},
    {"edUINAnsv", &S::ownerUin, nullptr},
    {"cbOwnerChange", nullptr, &S::ownerChange},
    {"edPassChange", &S::passChange, nullptr},
    {"cbMessStatDown", nullptr, &S::messStatDown},
    {"cbBotOnline", nullptr, &S::botOnline},
    {"cbMessChangeUIN", nullptr, &S::messChangeUin},
    {"cbLogFile", nullptr, &S::logFile},
    {"cbUsePacketMetod", nullptr, &S::usePacketMetod},
}};

constexpr std::array<FormField<C>, 9> kConnectionFields = {{
    {"edICQServ", &C::server, nullptr},
    {"edICQPort", &C::port, nullptr},
    {"cbKeepAlive", nullptr, &C::keepAlive},
    {"cbUseProxy", nullptr, &C::useProxy},
    {"edProxyAdr", &C::proxyServer, nullptr},
    {"edProxyPort", &C::proxyPort, nullptr},
    {"cbProxyAuth", nullptr, &C::proxyAuth},
    {"edProxyLogin", &C::proxyLogin, nullptr},
    {"edProxyPass", &C::proxyPass, nullptr},
}};

}  // namespace

std::span<const FormField<SettingsFormValues>> SettingsFormFields() { return kSettingsFields; }
std::span<const FormField<ConnectionFormValues>> ConnectionFormFields() {
  return kConnectionFields;
}

}  // namespace kestrava
