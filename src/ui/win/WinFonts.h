// WindowFonts: the fonts of one native window, made by CreateFontW from the
// faces the window description names, with fall-backs where a face is
// missing: MS Sans Serif -> Microsoft Sans Serif -> Tahoma, Arial and Times
// New Roman, then faces of the same metrics (Liberation, DejaVu). A face
// counts as present only when it has Cyrillic letters, and every font asks
// for the Cyrillic character set, so the Russian texts show on any system.
// Sizes are points of a 96 dpi screen, like the windows' pixel layout.
//
// Owner: one window's control set; the fonts are deleted with it, after its
// controls. Thread: the main thread.
#pragma once

#include <windows.h>

#include <map>
#include <tuple>

#include "ui/form/WindowDescription.h"

namespace kestrava::win {

class WindowFonts {
 public:
  WindowFonts() = default;
  ~WindowFonts();
  WindowFonts(const WindowFonts&) = delete;
  WindowFonts& operator=(const WindowFonts&) = delete;

  // The font of that description, made on first use; null if none can be made.
  HFONT Get(const FontChoice& wanted);

 private:
  std::map<std::tuple<int, int, bool>, HFONT> fonts_;
};

// The face name chosen for a face: the first candidate this system has with
// Cyrillic letters, else the named face itself (left to the font mapper).
const wchar_t* FaceNameFor(FontFace face);

}  // namespace kestrava::win
