/*
 * Keeps one shared hooks object, and treats an empty open-check as a closed window.
 */
#include "bot/SettingsWindowHooks.h"

namespace kestrava {

TZERoriBot* SettingsPlugin = nullptr;

SettingsWindowHooks& WindowHooks() {
  static SettingsWindowHooks hooks;
  return hooks;
}

bool SettingsWindowIsOpen() {
  const auto& isOpen = WindowHooks().SettingsWindowOpen;
  return isOpen && isOpen();
}

}  // namespace kestrava
