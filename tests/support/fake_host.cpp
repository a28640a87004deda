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

std::string Ansi(BSTR text) { return Utf16ToCodePage(BstrToU16(text), CodePage::Win1251); }

}  // namespace

HRESULT FakeHost::QueryInterface(const GUID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDMInterface) {
    *object = static_cast<IDMInterface*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG FakeHost::AddRef() { return ++refs_; }

ULONG FakeHost::Release() { return refs_ == 0 ? 0 : --refs_; }

HRESULT FakeHost::PerformAction(BSTR action, BSTR parameter, BSTR* reply) {
  if (reply == nullptr) return E_POINTER;
  HostAction a{Ansi(action), Ansi(parameter)};
  actions.push_back(a);
  std::string answer;
  if (auto it = scripted.find({a.action, a.parameter}); it != scripted.end()) {
    answer = it->second;
  } else if (a.action == "GetDownloadIDsList") {
    answer = IdsReply(a.parameter);
  } else if (a.action == "GetDownloadInfoByID") {
    for (const FakeDownload& d : downloads) {
      if (d.id == a.parameter) answer = InfoReply(d);
    }
  }
  *reply = answer.empty() ? nullptr : BstrFromU16(CodePageToUtf16(answer, CodePage::Win1251));
  return S_OK;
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

std::string FakeHost::IdsReply(std::string_view state) const {
  std::string ids;
  for (const FakeDownload& d : downloads) {
    if (state.empty() || std::to_string(d.state) == state) ids += d.id + " ";
  }
  return ids;
}

PlugInLibrary::~PlugInLibrary() { Unload(); }

void PlugInLibrary::Unload() {
  register_ = nullptr;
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
  if (register_ == nullptr) return "no RegisterPlugIn export";
  folder_ = folder;
  return {};
}

IHostedPlugIn* PlugInLibrary::Register() const {
  IHostedPlugIn* plugIn = nullptr;
  if (register_ != nullptr) register_(&plugIn);
  return plugIn;
}

std::u16string CallText(IHostedPlugIn* plugIn,
                        HRESULT (KESTRAVA_STDCALL IHostedPlugIn::*op)(BSTR*)) {
  BSTR result = nullptr;
  HRESULT hr = (plugIn->*op)(&result);
  std::u16string text = Succeeded(hr) ? BstrToU16(result) : u"<failed>";
  SysFreeString(result);
  return text;
}

std::u16string SendEvent(IHostedPlugIn* plugIn, std::string_view eventType,
                         std::string_view eventData) {
  BSTR type = BstrFromU16(Utf8ToUtf16(eventType));
  BSTR data = BstrFromU16(Utf8ToUtf16(eventData));
  BSTR result = nullptr;
  HRESULT hr = plugIn->HandleHostEvent(type, data, &result);
  SysFreeString(type);
  SysFreeString(data);
  std::u16string text = Succeeded(hr) ? BstrToU16(result) : u"<failed>";
  SysFreeString(result);
  return text;
}

}  // namespace kestrava::testing
