// A plug-in library for the host's tests: it exports RegisterPlugIn and
// appends every call it gets, one line each, to the file named by the
// environment variable KESTRAVA_FAKE_JOURNAL ("<tag> <call> [data]"), so the
// test can check what arrived, in which order, after the library is gone.
//
// Variants by compile definition: FAKE_TAG (the journal tag and identifier),
// FAKE_REQUIRED_HOST (RequiredHostVersion), FAKE_NULL_PLUGIN (RegisterPlugIn
// gives null). On "plugin_start" it asks the host for the download list, to
// show that IDMInterface answers from inside an event.
#include "plugin/DMPluginIntf.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef FAKE_TAG
#define FAKE_TAG "fake"
#endif
#ifndef FAKE_REQUIRED_HOST
#define FAKE_REQUIRED_HOST "5.0.2"
#endif

namespace {

using namespace kestrava;

std::string Narrow(BSTR text) {
  std::string out;
  for (std::uint32_t i = 0; i < SysStringLen(text); ++i)
    out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return out;
}

BSTR Wide(const std::string& text) {
  std::u16string w(text.begin(), text.end());
  return BstrFromU16(w);
}

void Journal(const std::string& line) {
  const char* path = std::getenv("KESTRAVA_FAKE_JOURNAL");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %s\n", FAKE_TAG, line.c_str());
    std::fclose(f);
  }
}

class FakePlugIn final : public IHostedPlugIn {
 public:
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IHostedPlugIn) {
      *object = static_cast<IHostedPlugIn*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      Journal("destroyed");
      delete this;
    }
    return left;
  }
  HRESULT IdentifierText(BSTR* r) override { return Answer("IdentifierText", "{" FAKE_TAG "}", r); }
  HRESULT ShortName(BSTR* r) override { return Answer("ShortName", FAKE_TAG, r); }
  HRESULT VersionText(BSTR* r) override { return Answer("VersionText", "1.0", r); }
  HRESULT DescriptionFor(BSTR language, BSTR* r) override {
    return Answer("DescriptionFor " + Narrow(language), "a fake plug-in", r);
  }
  HRESULT MakerContact(BSTR* r) override { return Answer("MakerContact", "nobody@example.org", r); }
  HRESULT MakerHomePage(BSTR* r) override {
    return Answer("MakerHomePage", "https://example.org", r);
  }
  HRESULT LegalNotice(BSTR* r) override { return Answer("LegalNotice", "none", r); }
  HRESULT RequiredHostVersion(BSTR* r) override {
    return Answer("RequiredHostVersion", FAKE_REQUIRED_HOST, r);
  }
  HRESULT AttachHost(IDMInterface* host) override {
    Journal("AttachHost");
    host_ = host;
    if (host_) host_->AddRef();
    return S_OK;
  }
  HRESULT OpenSettings(BSTR) override {
    Journal("OpenSettings");
    return S_OK;
  }
  HRESULT PrepareUnload() override {
    Journal("PrepareUnload");
    if (host_) host_->Release();
    host_ = nullptr;
    return S_OK;
  }
  HRESULT HandleHostEvent(BSTR type, BSTR data, BSTR* result) override {
    const std::string name = Narrow(type);
    Journal("event " + name + (SysStringLen(data) ? " " + Narrow(data) : std::string()));
    if (name == "plugin_start" && host_) {
      BSTR action = Wide("GetDownloadIDsList");
      BSTR parameter = Wide("");
      BSTR reply = nullptr;
      const HRESULT hr = host_->PerformAction(action, parameter, &reply);
      Journal("reply " + std::to_string(hr) + " [" + Narrow(reply) + "]");
      SysFreeString(reply);
      SysFreeString(action);
      SysFreeString(parameter);
    }
    if (result) *result = nullptr;
    return S_OK;
  }

 private:
  ~FakePlugIn() = default;
  HRESULT Answer(const std::string& call, const std::string& text, BSTR* r) {
    Journal(call);
    if (r) *r = Wide(text);
    return S_OK;
  }
  std::atomic<ULONG> refs_{1};
  IDMInterface* host_ = nullptr;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void RegisterPlugIn(
    kestrava::IHostedPlugIn** plugIn);
extern "C" void RegisterPlugIn(kestrava::IHostedPlugIn** plugIn) {
  Journal("RegisterPlugIn");
#ifdef FAKE_NULL_PLUGIN
  *plugIn = nullptr;
#else
  *plugIn = new FakePlugIn();
#endif
}
