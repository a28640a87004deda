/*
 * Builds and drives the child controls of one native window from its WindowDescription. Create
 * walks the description in order, makes each control through MakeControl with identifier
 * kFirstControlId plus its index, and records an Entry of description, handle and own enabled
 * flag. Later calls name controls by design name: Find maps a name to its Entry, and ById maps a
 * WM_COMMAND identifier back to a description. Check-box changes set ownEnabled flags through
 * ApplyRuleOf, and RefreshEnabled combines each flag with its group's to set the real enabled
 * state. Loaded pictures are kept here until the destructor.
 */
#include "ui/win/FormControls.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "ui/win/ControlIds.h"
#include "ui/win/ResourceIds.h"
#include "ui/win/WinText.h"

namespace kestrava::win {

namespace {

// The edit's previous window procedure is stored as a property of that edit, so each filtered edit
// forwards to its own.
constexpr wchar_t kOldProcProperty[] = L"KestravaDigitsOldProc";

bool IsDigitOrControl(WPARAM ch) {
  // Control characters are keys, not text: backspace, and Ctrl+C, Ctrl+V,
  // Ctrl+X, Ctrl+A, whose edit commands arrive as WM_CHAR too.
  return (ch >= L'0' && ch <= L'9') || ch < 0x20 || ch == 0x7F;
}

// The window procedure of a digits-only edit: drops other typed characters.
LRESULT CALLBACK DigitsOnlyProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  // Read before any branch, so the WM_NCDESTROY path, which removes the property, can still
  // forward that last message to the previous procedure.
  const auto old = reinterpret_cast<WNDPROC>(::GetPropW(edit, kOldProcProperty));
  if (message == WM_CHAR && !IsDigitOrControl(wParam)) return 0;
  // The edit's last message: the subclass undoes itself, so neither the property nor this
  // procedure outlives the window.
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    ::RemovePropW(edit, kOldProcProperty);
  }
  return ::CallWindowProcW(old, edit, message, wParam, lParam);
}

// The current procedure is saved before DigitsOnlyProc is installed, because the new procedure
// reads the saved one on every message.
void FilterDigits(HWND edit) {
  const LONG_PTR old = ::GetWindowLongPtrW(edit, GWLP_WNDPROC);
  ::SetPropW(edit, kOldProcProperty, reinterpret_cast<HANDLE>(old));
  ::SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DigitsOnlyProc));
}

// Width the text takes in the font.
int TextWidth(HWND control, HFONT font, const std::wstring& text) {
  // With no device context the width is 0, so the caller never grows the control.
  HDC dc = ::GetDC(control);
  if (dc == nullptr) return 0;
  // The previous font is put back before the context is released.
  HGDIOBJ before = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, before);
  ::ReleaseDC(control, dc);
  return size.cx;
}

// The 32-bit picture with alpha from the resources, blended onto the
// dialog colour (a static control draws a bitmap opaquely).
HBITMAP LoadBlendedBitmap(HINSTANCE module, int id) {
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(2) /* RT_BITMAP */);
  if (found == nullptr) return nullptr;
  HGLOBAL loaded = ::LoadResource(module, found);
  const auto* bytes = static_cast<const std::uint8_t*>(::LockResource(loaded));
  const DWORD size = ::SizeofResource(module, found);
  // The header is read only after the resource is known to hold one; every other read waits for
  // the checks below.
  if (bytes == nullptr || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER header;
  std::copy_n(bytes, sizeof header, reinterpret_cast<std::uint8_t*>(&header));
  const int width = header.biWidth;
  // A negative height marks a top-down picture; the sign stays in the copied header, so the new
  // section keeps the same row order and only the pixel count uses the absolute value.
  const int height = header.biHeight > 0 ? header.biHeight : -header.biHeight;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Only uncompressed 32-bit pictures up to 256 by 256 are taken, and the resource must hold its
  // stated header plus 4 bytes per pixel, so the blend loop never reads past it: 16 by 16 with a
  // 40-byte header needs at least 40 + 1024 bytes.
  if (header.biBitCount != 32 || header.biCompression != BI_RGB || width <= 0 || height <= 0 ||
      width > 256 || height > 256 || size < header.biSize + pixels * 4) {
    return nullptr;
  }
  // Pixels start after the header's own stated size, which may exceed BITMAPINFOHEADER.
  const std::uint8_t* source = bytes + header.biSize;

  BITMAPINFO info{};
  info.bmiHeader = header;
  // The section gets a plain header; a biSizeImage of 0 lets the system work out the size of an
  // uncompressed picture.
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biSizeImage = 0;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) return bitmap;
  // The dialog colour is read once, when the picture loads.
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  // In the B, G, R order of the pixel bytes.
  const int back[3] = {GetBValue(face), GetGValue(face), GetRValue(face)};
  auto* target = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < pixels; ++i) {
    const int alpha = source[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      // Blends onto the face colour, rounding to nearest: a channel of 200 at alpha 128 over a
      // face channel of 240 gives (25600 + 30480 + 127) / 255 = 220.
      target[i * 4 + c] = static_cast<std::uint8_t>(
          (source[i * 4 + c] * alpha + back[c] * (255 - alpha) + 127) / 255);
    }
    target[i * 4 + 3] = 0;
  }
  return bitmap;
}

}  // namespace

FormControls::FormControls(const WindowDescription& description) : description_(description) {}

FormControls::~FormControls() {
  // Each picture PictureFor loaded is kept until here; the static controls showing them are gone
  // with the window by then.
  for (HBITMAP picture : pictures_) ::DeleteObject(picture);
}

bool FormControls::Create(HWND window, HINSTANCE module) {
  // The entry index must match the identifier offset: the control at index 3 gets identifier 103,
  // and ById(103) finds entry 3.
  entries_.clear();
  for (std::size_t i = 0; i < description_.controls.size(); ++i) {
    const ControlDescription& c = description_.controls[i];
    HWND handle = MakeControl(window, module, c, kFirstControlId + static_cast<int>(i));
    // Controls already made stay children of the window and are destroyed with it.
    if (handle == nullptr) return false;
    // The own flag starts from kDisabledAtFirst; the group's state is combined only in
    // RefreshEnabled.
    entries_.push_back({&c, handle, !c.Has(kDisabledAtFirst)});
    if (!c.hint.empty()) AddHint(window, handle, c.hint);
  }
  // Group boxes lie below every other control, which clip them: a group's
  // frame never paints over its controls, nor over a check box on its edge.
  for (const Entry& e : entries_) {
    if (e.description->kind == ControlKind::GroupBox) {
      ::SetWindowPos(e.handle, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
  // Applies the initial states, including a disabled group's to the controls inside it.
  RefreshEnabled();
  return true;
}

HWND FormControls::MakeControl(HWND window, HINSTANCE module, const ControlDescription& c, int id) {
  int left = c.rect.left;
  int top = c.rect.top;
  // A control in a group box is still a child of the window, so its place becomes window-relative:
  // (10, 20) in a group at (8, 40) lands at (18, 60). A parent name the description lacks leaves
  // the place as given.
  if (!c.parent.empty()) {
    if (const ControlDescription* group = description_.Find(c.parent)) {
      left += group->rect.left;
      top += group->rect.top;
    }
  }
  int width = c.rect.width;
  int height = c.rect.height;
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  // A control hidden at first can be shown later with SetVisible.
  if (!c.Has(kHiddenAtFirst)) style |= WS_VISIBLE;
  DWORD exStyle = 0;
  // Labels and pictures keep this class, since their cases set no other.
  const wchar_t* className = L"STATIC";
  std::wstring text = Wide(c.text);
  switch (c.kind) {
    case ControlKind::Button:
      className = L"BUTTON";
      style |= BS_PUSHBUTTON | WS_TABSTOP;
      break;
    case ControlKind::Label: style |= SS_LEFT | SS_NOPREFIX; break;
    case ControlKind::Edit:
      className = L"EDIT";
      exStyle |= WS_EX_CLIENTEDGE;
      style |= ES_AUTOHSCROLL | ES_LEFT | WS_TABSTOP;
      if (c.Has(kPassword)) style |= ES_PASSWORD;
      break;
    case ControlKind::CheckBox:
      className = L"BUTTON";
      style |= BS_AUTOCHECKBOX | WS_TABSTOP;
      break;
    case ControlKind::GroupBox:
      className = L"BUTTON";
      style |= BS_GROUPBOX;
      break;
    case ControlKind::Memo:
      className = L"EDIT";
      exStyle |= WS_EX_CLIENTEDGE;
      style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN | WS_TABSTOP;
      if (c.Has(kBothScrollBars)) style |= WS_VSCROLL | WS_HSCROLL;
      break;
    case ControlKind::Picture:
      style |= SS_BITMAP | SS_NOTIFY;
      // A picture has no text, so SetWindowTextW at the end is skipped for it.
      text.clear();
      break;
    // With a closed height of 21 and 4 items the window is made 21 × 6 = 126 high.
    case ControlKind::ComboBox:
      className = L"COMBOBOX";
      // kListOnly gives a list the user cannot type into; otherwise the box also takes typed text.
      style |= (c.Has(kListOnly) ? CBS_DROPDOWNLIST : CBS_DROPDOWN | CBS_AUTOHSCROLL) | WS_VSCROLL |
               WS_TABSTOP;
      // The height given is the closed box's; the list drops below it.
      height = c.rect.height * (static_cast<int>(c.items.size()) + 2);
      break;
  }
  // Made without text; the text is set at the end, after the font and any growth.
  HWND control =
      ::CreateWindowExW(exStyle, className, nullptr, style, left, top, width, height, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module, nullptr);
  if (control == nullptr) return nullptr;
  // A null font leaves the class's default font and skips the growth below.
  HFONT font = fonts_.Get(c.font);
  if (font != nullptr) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  switch (c.kind) {
    case ControlKind::Label:
    case ControlKind::CheckBox: {
      // A stand-in font may be wider than the designed one: the control
      // grows to its text rather than clip it.
      if (text.empty() || font == nullptr) break;
      // A check box needs room for its box as well: with a check mark 13 wide and text 90 wide, it
      // needs 109.
      const int box = c.kind == ControlKind::CheckBox ? ::GetSystemMetrics(SM_CXMENUCHECK) + 6 : 0;
      const int needed = TextWidth(control, font, text) + box;
      // Only grows, keeping its left edge and height.
      if (needed > width)
        ::SetWindowPos(control, nullptr, 0, 0, needed, height, SWP_NOMOVE | SWP_NOZORDER);
      break;
    }
    case ControlKind::Edit:
      if (c.Has(kPassword)) ::SendMessageW(control, EM_SETPASSWORDCHAR, L'*', 0);
      if (c.Has(kDigitsOnly)) FilterDigits(control);
      break;
    // A limit of 0 lifts the edit's default text limit, so a long log keeps taking lines.
    case ControlKind::Memo: ::SendMessageW(control, EM_SETLIMITTEXT, 0, 0); break;
    case ControlKind::ComboBox:
      // Items keep the description's order (no CBS_SORT), so an index from Selected matches the
      // item's place in c.items.
      for (const std::string& item : c.items) {
        const std::wstring wide = Wide(item);
        ::SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
      }
      break;
    case ControlKind::Picture:
      // If the picture cannot be loaded, the control stays empty.
      if (HBITMAP picture = PictureFor(module, c.picture)) {
        ::SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
      }
      break;
    case ControlKind::Button:
    case ControlKind::GroupBox: break;
  }
  if (!text.empty()) ::SetWindowTextW(control, text.c_str());
  return control;
}

void FormControls::AddHint(HWND window, HWND control, const std::string& hint) {
  // One tooltip serves every hint of the window; it is made on the first hint, and if that fails
  // the hint is dropped and the next hint tries again.
  if (tooltip_ == nullptr) {
    tooltip_ =
        ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                          WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, nullptr, nullptr);
    if (tooltip_ == nullptr) return;
    // A width limit makes the tooltip honour the hint's line break.
    ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 800);
  }
  std::wstring text = Wide(hint);
  TTTOOLINFOW tool{};
  // The size every version of the common controls accepts.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // The tool is the control itself, and the tooltip subclasses it to see its mouse messages, so
  // nothing here forwards them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = text.data();
  ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Each call loads a new copy; any kind other than Online gets the offline picture.
HBITMAP FormControls::PictureFor(HINSTANCE module, PictureKind kind) {
  const int id = kind == PictureKind::Online ? KESTRAVA_IDB_ONLINE : KESTRAVA_IDB_OFFLINE;
  HBITMAP picture = LoadBlendedBitmap(module, id);
  if (picture != nullptr) pictures_.push_back(picture);
  return picture;
}

const FormControls::Entry& FormControls::Find(std::string_view name) const {
  // The match is by address, because each entry points at the description's own element that Named
  // returns.
  const ControlDescription& c = description_.Named(name);
  for (const Entry& e : entries_) {
    if (e.description == &c) return e;
  }
  // Named but not made: the window's controls are not created yet.
  UnknownControl(description_.name, name);
}

FormControls::Entry& FormControls::Find(std::string_view name) {
  // The cast only removes the const this call added, since *this is not const here.
  return const_cast<Entry&>(std::as_const(*this).Find(name));
}

const ControlDescription* FormControls::ById(int id) const {
  // Identifiers below kFirstControlId or past the last entry give null.
  const int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(entries_.size())) return nullptr;
  return entries_[static_cast<std::size_t>(index)].description;
}

std::string FormControls::Text(std::string_view name) const {
  return OneLineAnsi(TextOf(Find(name).handle));
}

void FormControls::SetText(std::string_view name, std::string_view ansi1251) {
  ::SetWindowTextW(Find(name).handle, Wide(ansi1251).c_str());
}

bool FormControls::Checked(std::string_view name) const {
  return ::SendMessageW(Find(name).handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void FormControls::SetChecked(std::string_view name, bool checked) {
  const Entry& e = Find(name);
  // The rule runs only on a change, so setting a box to its current value clears no text.
  if (Checked(name) == checked) return;
  ::SendMessageW(e.handle, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  ApplyRuleOf(name);
}

void FormControls::ApplyRuleOf(std::string_view box) {
  const bool on = Checked(box);
  for (Entry& e : entries_) {
    // Only controls whose rule names this box; a group box among them carries its contents with it
    // through RefreshEnabled.
    if (e.description->enabledBy != box) continue;
    e.ownEnabled = on;
    // Text is cleared only on turning off; ticking the box again does not bring it back.
    if (!on && e.description->Has(kClearedWhenDisabled)) ::SetWindowTextW(e.handle, L"");
  }
  RefreshEnabled();
}

void FormControls::RefreshEnabled() {
  for (const Entry& e : entries_) {
    bool enabled = e.ownEnabled;
    // Only the group's own flag counts, not whether the group's own rule or parent disables it.
    if (!e.description->parent.empty()) enabled = enabled && Find(e.description->parent).ownEnabled;
    if ((::IsWindowEnabled(e.handle) != FALSE) != enabled)
      ::EnableWindow(e.handle, enabled ? TRUE : FALSE);
  }
}

void FormControls::SetVisible(std::string_view name, bool visible) {
  ::ShowWindow(Find(name).handle, visible ? SW_SHOWNA : SW_HIDE);
}

int FormControls::Selected(std::string_view name) const {
  return static_cast<int>(::SendMessageW(Find(name).handle, CB_GETCURSEL, 0, 0));
}

// An index of -1 clears the selection.
void FormControls::Select(std::string_view name, int index) {
  ::SendMessageW(Find(name).handle, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void FormControls::AppendLine(std::string_view name, std::string_view ansi1251) {
  HWND memo = Find(name).handle;
  // Each line is preceded by a CR LF pair, so the text does not end with a line break.
  const std::wstring line = L"\r\n" + Wide(ansi1251);
  // Selecting the empty range at the end and replacing it appends without rewriting the whole
  // text.
  const LRESULT end = ::SendMessageW(memo, WM_GETTEXTLENGTH, 0, 0);
  ::SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(end), end);
  ::SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
}

}  // namespace kestrava::win
