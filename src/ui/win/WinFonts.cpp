#include "ui/win/WinFonts.h"

#include <cwchar>

namespace kestrava::win {

namespace {

// The named face, the faces Windows itself falls back to, then faces of the
// same metrics that other systems (Wine among them) carry.
constexpr const wchar_t* kSansSerif[] = {
    L"MS Sans Serif", L"Microsoft Sans Serif",  L"Tahoma",      L"Liberation Sans",
    L"Arimo",         L"DejaVu Sans Condensed", L"DejaVu Sans", nullptr};
constexpr const wchar_t* kArial[] = {
    L"Arial", L"Liberation Sans", L"Arimo", L"DejaVu Sans Condensed", L"DejaVu Sans", nullptr};
constexpr const wchar_t* kTimes[] = {L"Times New Roman",        L"Liberation Serif", L"Tinos",
                                     L"DejaVu Serif Condensed", L"DejaVu Serif",     nullptr};

// The named face, the faces Windows itself falls back to, then faces of the
// same metrics that other systems (Wine among them) carry; null-terminated.
const wchar_t* const* CandidatesFor(FontFace face) {
  switch (face) {
    case FontFace::MsSansSerif: return kSansSerif;
    case FontFace::Arial: return kArial;
    case FontFace::TimesNewRoman: return kTimes;
  }
  return kSansSerif;
}

int CALLBACK NoteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

bool HasCyrillicFace(HDC dc, const wchar_t* name) {
  LOGFONTW wanted{};
  wanted.lfCharSet = RUSSIAN_CHARSET;
  std::wcsncpy(wanted.lfFaceName, name, LF_FACESIZE - 1);
  bool found = false;
  ::EnumFontFamiliesExW(dc, &wanted, &NoteFound, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

const wchar_t* ChooseFace(FontFace face) {
  const wchar_t* const* candidates = CandidatesFor(face);
  HDC dc = ::GetDC(nullptr);
  const wchar_t* chosen = candidates[0];
  if (dc != nullptr) {
    for (const wchar_t* const* name = candidates; *name != nullptr; ++name) {
      if (HasCyrillicFace(dc, *name)) {
        chosen = *name;
        break;
      }
    }
    ::ReleaseDC(nullptr, dc);
  }
  return chosen;
}

}  // namespace

const wchar_t* FaceNameFor(FontFace face) {
  // Asked once per face: the installed fonts do not change while a window is open.
  static const wchar_t* chosen[3] = {};
  const int index = static_cast<int>(face);
  if (chosen[index] == nullptr) chosen[index] = ChooseFace(face);
  return chosen[index];
}

WindowFonts::~WindowFonts() {
  for (const auto& [key, font] : fonts_) ::DeleteObject(font);
}

HFONT WindowFonts::Get(const FontChoice& wanted) {
  const auto key = std::make_tuple(static_cast<int>(wanted.face), wanted.points, wanted.bold);
  if (const auto found = fonts_.find(key); found != fonts_.end()) return found->second;
  // Points of a 96 dpi screen: the layout is in pixels of that screen.
  const int height = -::MulDiv(wanted.points, 96, 72);
  HFONT font =
      ::CreateFontW(height, 0, 0, 0, wanted.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                    RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    (wanted.face == FontFace::TimesNewRoman ? FF_ROMAN : FF_SWISS) | VARIABLE_PITCH,
                    FaceNameFor(wanted.face));
  if (font != nullptr) fonts_.emplace(key, font);
  return font;
}

}  // namespace kestrava::win
