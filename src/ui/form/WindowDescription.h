// The two settings windows described once, as data: every control's kind,
// design name, place and size, text, font, hint, the rules that enable it and
// what it starts as. The Qt windows (src/ui) and the native Win32 windows
// (src/ui/win) are both built from these tables, so the two cannot drift.
//
// Places are pixels of a 96 dpi screen relative to the control's parent (the
// window's client area, or the group box it lies in); font sizes are points.
// The list order is the creation order, and so the tab order of the controls
// that take the focus (edits, check boxes, buttons, the drop-down list).
//
// Each window is described in Russian and in English (Language.h says
// which serves which host): the same controls, places, sizes and fonts, only
// the texts differ, and the source keeps both forms of each text side by
// side. Texts are the plug-in's own Windows-1251 bytes (the source keeps
// them as UTF-8; they are converted once, on first use); English is plain
// ASCII. Each toolkit turns them into its own Unicode text, so Cyrillic
// shows whatever the system's code page.
//
// Thread: any after first use; first use on the main thread. No Qt, no Win32.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/Language.h"

namespace kestrava {

enum class FontFace {
  MsSansSerif,    // the windows' base font
  Arial,          // labels and check boxes (bold, Cyrillic)
  TimesNewRoman,  // the message switches' group (bold, Cyrillic)
};

struct FontChoice {
  FontFace face = FontFace::MsSansSerif;
  int points = 8;
  bool bold = false;
};

enum class ControlKind {
  Button,
  Label,
  Edit,  // one-line edit field
  CheckBox,
  GroupBox,
  Memo,      // multi-line text box
  Picture,   // a status picture (PictureKind says which)
  ComboBox,  // drop-down list with an edit field
};

enum class PictureKind { None, Online, Offline };

// What a control starts as, and how it behaves.
enum ControlFlag : std::uint32_t {
  kNoFlags = 0,
  kDigitsOnly = 1u << 0,  // typed characters other than 0-9 and backspace are dropped
  kPassword = 1u << 1,    // shows one "*" for each character
  kDisabledAtFirst = 1u << 2,
  kHiddenAtFirst = 1u << 3,
  kBothScrollBars = 1u << 4,  // a memo with both scroll bars always shown, no wrapping
  kOnParentEdge = 1u << 5,  // a check box drawn over the top edge of the group box after it, opaque
  kClearedWhenDisabled = 1u << 6,  // its enable rule also empties it when it turns off
  kListOnly = 1u << 7,             // a combo box without an edit field: only its items
};

struct ControlRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct ControlDescription {
  std::string_view name;  // design name, e.g. "edUIN"
  ControlKind kind = ControlKind::Label;
  std::string_view parent;  // the group box it lies in; empty for the client area
  ControlRect rect;         // relative to the parent
  std::string text;         // Windows-1251; a memo's first line, a combo box's edit text
  FontChoice font;          // the control's font (the window's base font where none is named)
  std::string hint;         // Windows-1251 tooltip; empty for none
  std::uint32_t flags = kNoFlags;
  std::string_view enabledBy;  // the check box whose tick enables it; empty for none
  PictureKind picture = PictureKind::None;
  std::vector<std::string> items;  // a combo box's list items (Windows-1251)

  bool Has(ControlFlag flag) const { return (flags & flag) != 0; }
  // True for the kinds that take the keyboard focus by Tab.
  bool TakesFocus() const;
};

struct WindowDescription {
  std::string_view name;  // design name of the window, e.g. "fSettings"
  std::string caption;    // Windows-1251
  int clientWidth = 0;
  int clientHeight = 0;
  FontChoice baseFont;
  std::vector<ControlDescription> controls;

  // The control of that design name, or null.
  const ControlDescription* Find(std::string_view controlName) const;
  // The control of that design name, which must exist: a name the window
  // does not have is a programming error, and the process stops with a
  // message that names it (UnknownControl). Both toolkits' windows look
  // their controls up through this.
  const ControlDescription& Named(std::string_view controlName) const;
};

// Stops the process with "no control <name> in <window>" on the standard
// error: a window and the code driving it disagree on a control's name.
[[noreturn]] void UnknownControl(std::string_view windowName, std::string_view controlName);

// The settings window (TfSettings) and the connection window (TfProxySet),
// in Russian unless another language is asked for.
const WindowDescription& SettingsWindowDescription(Language language = Language::Russian);
const WindowDescription& ConnectionWindowDescription(Language language = Language::Russian);

// The settings window's Cancel delay before it closes.
inline constexpr int kSettingsCloseDelayMs = 150;

// The proxy kinds in list order; "ProxyType" stores the index.
inline constexpr int kProxyKindCount = 5;
// The list item shown for a stored index the list does not have: the bot
// connects through an HTTPS proxy for any such index.
inline constexpr int kUnknownProxyTypeItem = 2;

// The settings window's list of reply languages (its items are the
// Language values in order).
inline constexpr std::string_view kReplyLanguageList = "combReplyLanguage";

}  // namespace kestrava
