/*
 * Records each action the plug-in asks of the fake host and answers it. A scripted reply comes
 * first, then the two download queries answered from `downloads`, and anything else gets an empty
 * answer. Texts cross the interface as UTF-16 BSTRs and are held as Windows-1251 bytes.
 * PlugInLibrary loads a copy of the plug-in library and keeps the RegisterPlugIn pointer that
 * Register calls. Unload or the destructor drops both that pointer and the handle.
 */
#include "support/fake_host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <filesystem>

#include "platform/CodePage.h"

namespace kestrava::testing {

namespace {

// Converts a BSTR to UTF-16 and then to Windows-1251 bytes, the form in which actions are recorded
// and scripted.
std::string Ansi(BSTR text) { return Utf16ToCodePage(BstrToU16(text), CodePage::Win1251); }

}  // namespace

// Only counts references; the object is never deleted here.
ULONG FakeHost::AddRef() { return ++refs_; }

// An extra Release at zero returns 0 instead of wrapping the unsigned count.
ULONG FakeHost::Release() { return refs_ == 0 ? 0 : --refs_; }

std::u16string FakeHost::PerformAction(BSTR action, BSTR parameter) {
  HostAction a{Ansi(action), Ansi(parameter)};
  // The action is recorded before it is answered, so even unanswered actions appear in `actions`.
  actions.push_back(a);
  std::string answer;
  // A scripted reply wins even for the two queries, so a test can override the table.
  if (auto it = scripted.find({a.action, a.parameter}); it != scripted.end()) {
    answer = it->second;
  } else if (a.action == "GetDownloadIDsList") {
    answer = IdsReply(a.parameter);
  } else if (a.action == "GetDownloadInfoByID") {
    // With no break, the last download carrying a duplicate id wins; an unknown id gives an empty
    // answer.
    for (const FakeDownload& d : downloads) {
      if (d.id == a.parameter) answer = InfoReply(d);
    }
  }
  return CodePageToUtf16(answer, CodePage::Win1251);
}

std::vector<HostAction> FakeHost::ActionsNamed(std::string_view action) const {
  std::vector<HostAction> out;
  for (const HostAction& a : actions) {
    if (a.action == action) out.push_back(a);
  }
  return out;
}

std::vector<HostAction> FakeHost::Commands() const {
  std::vector<HostAction> out;
  for (const HostAction& a : actions) {
    if (a.action != "GetDownloadIDsList" && a.action != "GetDownloadInfoByID") out.push_back(a);
  }
  return out;
}

std::string FakeHost::InfoReply(const FakeDownload& d) {
  return "<state>" + std::to_string(d.state) + "</state><url>" + d.url + "</url><size>" + d.size +
         "</size><downloadedsize>" + d.downloaded + "</downloadedsize><time>" + d.time +
         "</time><timeleft>" + d.timeLeft + "</timeleft>";
}

// Each id is followed by a space, the last one included: ids "1" and "2" give "1 2 ". A nonempty
// state must equal the decimal text of the download's state, so "3" matches state 3.
std::string FakeHost::IdsReply(std::string_view state) const {
  std::string ids;
  for (const FakeDownload& d : downloads) {
    if (state.empty() || std::to_string(d.state) == state) ids += d.id + " ";
  }
  return ids;
}

PlugInLibrary::~PlugInLibrary() { Unload(); }

void PlugInLibrary::Unload() {
  // Cleared before the handle check, so Register after Unload yields a null plug-in.
  register_ = nullptr;
  // Nothing is loaded, so repeated Unload calls and the destructor do nothing more.
  if (handle_ == nullptr) return;
#ifdef _WIN32
  FreeLibrary(static_cast<HMODULE>(handle_));
#else
  dlclose(handle_);
#endif
  handle_ = nullptr;
}

std::string PlugInLibrary::Load(const std::string& libraryPath, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Any earlier library is unloaded first, so one object holds at most one handle.
  Unload();
  fs::path copy = fs::path(folder) / fs::path(libraryPath).filename();
  fs::copy_file(libraryPath, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) return "cannot copy " + libraryPath + ": " + ec.message();
#ifdef _WIN32
  HMODULE module = LoadLibraryW(copy.wstring().c_str());
  if (module == nullptr) return "LoadLibraryW failed: " + std::to_string(GetLastError());
  handle_ = module;
  register_ = reinterpret_cast<RegisterPlugInFunc>(
      reinterpret_cast<void*>(GetProcAddress(module, kRegisterPlugInSymbol)));
#else
  handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) return dlerror();
  register_ = reinterpret_cast<RegisterPlugInFunc>(dlsym(handle_, kRegisterPlugInSymbol));
#endif
  // The handle stays set here and is released later by Unload or the destructor; folder_ keeps its
  // earlier value.
  if (register_ == nullptr) return "no RegisterPlugIn export";
  folder_ = folder;
  return {};
}

PlugInCaller PlugInLibrary::Register(TextCallOrder order) const {
  IHostedPlugIn* plugIn = nullptr;
  // Without an export, plugIn stays null and the caller wraps null.
  if (register_ != nullptr) register_(&plugIn);
  return PlugInCaller(plugIn, order);
}

std::u16string SendEvent(const PlugInCaller& plugIn, std::string_view eventType,
                         std::string_view eventData) {
  const UniqueBstr type(BstrFromU16(Utf8ToUtf16(eventType)));
  const UniqueBstr data(BstrFromU16(Utf8ToUtf16(eventData)));
  UniqueBstr result;
  // The result BSTR is filled through its out slot and read back as UTF-16.
  plugIn.HandleHostEvent(type.Get(), data.Get(), result.Out());
  return BstrToU16(result.Get());
}

}  // namespace kestrava::testing
