// Files on Windows: every file is opened by its wide name (folders with
// Cyrillic names are common), paths are kept as UTF-8 texts in between.
#include <windows.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/win/WidePath.h"

namespace kestrava {

namespace win_path {

// An embedded zero byte is rejected because the wide name reaches the system as a zero-terminated
// string and would be cut short there. The UTF-16 units are copied as wchar_t, which is 16 bits on
// Windows.
bool ToWide(std::string_view path, std::wstring& out) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  const std::u16string units = Utf8ToUtf16(path);
  out.assign(reinterpret_cast<const wchar_t*>(units.data()), units.size());
  return true;
}

std::string FromWide(const wchar_t* text, std::size_t length) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

std::string ErrorReason(DWORD code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, which is freed with LocalFree below; n counts the characters
  // written, without the terminating zero.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer != nullptr) {
    std::wstring_view message(buffer, n);
    // Trailing line ends, spaces and full stops are trimmed, so a message that ends in a full stop
    // and a line end loses both.
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L' ' || message.back() == L'.')) {
      message.remove_suffix(1);
    }
    // The reason is given in the system ANSI code page, unlike paths, which stay UTF-8.
    text = Utf16ToSystemAnsi(
        std::u16string_view(reinterpret_cast<const char16_t*>(message.data()), message.size()));
  }
  if (buffer != nullptr) ::LocalFree(buffer);
  // An unknown code or a failed conversion gives text such as "error 1234" for code 1234.
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

}  // namespace win_path

namespace {

using win_path::ErrorReason;
using win_path::FromWide;
using win_path::ToWide;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Closes a handle when it goes out of scope.
struct HandleCloser {
  HANDLE h;
  ~HandleCloser() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) ::CloseHandle(h);
  }
};

bool WriteAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    // WriteFile takes a DWORD count, so at most 1 GiB goes in each call. A call that writes
    // nothing counts as a failure, so the loop cannot spin.
    const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(h, data.data(), chunk, &written, nullptr) || written == 0) return false;
    data.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool FileExistsNotDir(std::string_view path) {
  std::wstring wide;
  if (!ToWide(path, wide)) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ModuleFolderOf(const void* addressInside) {
  if (addressInside == nullptr) return {};
  HMODULE module = nullptr;
  // The handle is looked up from an address inside the module without taking a reference, so
  // nothing needs freeing.
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(addressInside), &module)) {
    return {};
  }
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    // A result that fills the whole buffer means the name was cut. The buffer doubles from
    // MAX_PATH until the name fits, giving up at 32768 units. The folder is returned with its
    // trailing separator.
    if (n < name.size()) {
      std::wstring_view file(name.data(), n);
      const auto slash = file.find_last_of(L"\\/");
      if (slash == std::wstring_view::npos) return {};
      return FromWide(file.data(), slash + 1);
    }
    if (name.size() >= 32768) return {};
    name.resize(name.size() * 2);
  }
}

// Leading separators of name are dropped, and doubled separators at the end of folder collapse to
// one. So "C:\data\\" and "\x.ini" give "C:\data\x.ini". An empty folder gives name alone.
std::string JoinPath(std::string_view folder, std::string_view name) {
  while (!name.empty() && IsSeparator(name.front())) name.remove_prefix(1);
  if (folder.empty()) return std::string(name);
  while (folder.size() > 1 && IsSeparator(folder.back()) &&
         IsSeparator(folder[folder.size() - 2])) {
    folder.remove_suffix(1);
  }
  std::string out(folder);
  if (!IsSeparator(out.back())) out.push_back('\\');
  out.append(name);
  return out;
}

// Other processes may keep writing to or deleting the file while it is read. A file or path that
// is not found gives Missing; any other open failure gives Failed.
FileReadResult ReadRegularFile(std::string_view path, std::size_t limit, bool fromTail,
                               std::string& content, bool& truncated) {
  content.clear();
  truncated = false;
  std::wstring wide;
  if (!ToWide(path, wide)) return FileReadResult::Failed;
  HandleCloser file{::CreateFileW(wide.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? FileReadResult::Missing
                                                                      : FileReadResult::Failed;
  }
  // A disk file only: a pipe or a device is no file of ours.
  if (::GetFileType(file.h) != FILE_TYPE_DISK) return FileReadResult::Failed;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.h, &size) || size.QuadPart < 0) return FileReadResult::Failed;
  const auto total = static_cast<unsigned long long>(size.QuadPart);
  // With fromTail, only the last limit bytes are kept: a 250-byte file with a limit of 100 is read
  // from offset 150.
  if (fromTail && total > limit) {
    truncated = true;
    LARGE_INTEGER offset{};
    offset.QuadPart = static_cast<LONGLONG>(total - limit);
    if (!::SetFilePointerEx(file.h, offset, nullptr, FILE_BEGIN)) return FileReadResult::Failed;
  }
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.h, buf, sizeof buf, &got, nullptr)) return FileReadResult::Failed;
    if (got == 0) break;
    // content never grows past limit, so room cannot wrap. A file read past limit, or one that
    // grows while being read, is cut at limit with truncated set.
    const std::size_t room = limit - content.size();
    if (got > room) {
      content.append(buf, room);
      truncated = true;
      break;
    }
    content.append(buf, got);
  }
  return FileReadResult::Ok;
}

// Returns an empty string on success, otherwise the reason. The new content is flushed to disk
// before the rename replaces the target, so the target holds either its old content or all of the
// new. mode is ignored.
std::string ReplaceFileContent(std::string_view path, std::string_view content,
                               NewFileMode /*mode*/) {
  std::wstring target;
  if (!ToWide(path, target)) return "invalid path";
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return ErrorReason(ERROR_ACCESS_DENIED);
  }
  // The temporary file sits beside the target, so the move is a rename on
  // one volume.
  const std::wstring temp = target + L".tmp";
  {
    // CREATE_ALWAYS overwrites any .tmp file left behind by a failed save.
    HandleCloser file{::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE) return ErrorReason(::GetLastError());
    if (!WriteAll(file.h, content) || !::FlushFileBuffers(file.h)) {
      // The error is read before CloseHandle can change it. The handle is then marked invalid so
      // that HandleCloser does not close it a second time.
      const DWORD err = ::GetLastError();
      ::CloseHandle(file.h);
      file.h = INVALID_HANDLE_VALUE;
      ::DeleteFileW(temp.c_str());
      return ErrorReason(err);
    }
  }
  if (!::MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD err = ::GetLastError();
    ::DeleteFileW(temp.c_str());
    return ErrorReason(err);
  }
  return {};
}

}  // namespace kestrava
