// The saves of the two settings windows. Each writes its window's keys to
// the INI file in their fixed order, one key at a time. The first step that
// fails (a number field that is no whole 32-bit number, a file that cannot
// be written) stops the save there: the keys before it stay written, the
// keys after it keep their old values, and the outcome carries the text the
// window shows in its error box (caption kSaveErrorCaption).
//
// The connection window's proxy port is the one number that may be left
// empty (or blank: spaces only): its key is then skipped, keeping the value
// stored before or the reader's default, and the save goes on. Any other
// text that is no whole number fails as above, and so does an empty "Port".
//
// Every text field is stored up to its first CR, LF or zero byte (pasted
// text may carry line breaks, and an INI value holds one line), so a window
// only has to turn its controls' texts into Windows-1251.
//
// After a successful settings-window save the window has the bot re-read
// its settings; the save itself touches only the file.
//
// Thread: the main thread.
#pragma once

#include <string>
#include <string_view>

#include "settings/SettingsStore.h"
#include "ui/form/ConnectionForm.h"
#include "ui/form/SettingsForm.h"

namespace kestrava {

struct SaveOutcome {
  bool ok = true;
  std::string errorText;  // Windows-1251, for the error box
};

SaveOutcome SaveSettingsForm(SettingsStore store, const SettingsFormValues& values);
SaveOutcome SaveConnectionForm(SettingsStore store, const ConnectionFormValues& values);

// The caption of the error box of a failed save.
inline constexpr std::string_view kSaveErrorCaption = "Kestrava";

// A field's text as stored: up to the first CR, LF or zero byte.
std::string_view OneLine(std::string_view text);

}  // namespace kestrava
