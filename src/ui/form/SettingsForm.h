// What the settings window (TfSettings) shows and saves, as plain values,
// and how they are read from the INI file. The Qt and the Win32 windows fill
// their controls from LoadSettingsForm and hand their controls' state to
// SaveSettingsForm (SaveForm.h).
//
// Texts are Windows-1251 bytes. Thread: the main thread (it reads the file).
#pragma once

#include <optional>
#include <string>

#include "settings/Language.h"
#include "settings/SettingsStore.h"

namespace kestrava {

struct SettingsFormValues {
  std::string uin;         // edUIN
  std::string pass;        // edPass, unscrambled
  std::string ownerUin;    // edUINAnsv
  std::string passChange;  // edPassChange, unscrambled
  bool ownerChange = false, messStatDown = false, botOnline = false, messChangeUin = false,
       logFile = false, usePacketMetod = false;
  // "ReplyLanguage": none while the key is missing (or holds no language),
  // and then none is written either: the replies follow the host's language.
  std::optional<Language> replyLanguage;

  bool operator==(const SettingsFormValues&) const = default;
};

// The values the window shows for the INI file as it is now; a missing key
// gives the window's default (empty numbers, switches off, secrets empty).
SettingsFormValues LoadSettingsForm(const SettingsStore& store);

// The language "ReplyLanguage" holds now; none when it holds none.
std::optional<Language> StoredReplyLanguage(const SettingsStore& store);

}  // namespace kestrava
