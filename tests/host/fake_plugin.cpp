// A plug-in library for the host's tests: it exports RegisterPlugIn and
// appends every call it gets, one line each, to the file named by the
// environment variable KESTRAVA_FAKE_JOURNAL ("<tag> <call> [data]"), so the
// test can check what arrived, in which order, after the library is gone.
//
// Variants by compile definition: FAKE_TAG (the journal tag and identifier),
// FAKE_REQUIRED_HOST (RequiredHostVersion), FAKE_NULL_PLUGIN (RegisterPlugIn
// gives null). On "plugin_start" it asks the host for the download list, to
// show that IDMInterface answers from inside an event.
//
// Its text methods take either order of the object and the result pointer,
// as the real plug-in does, and journal an object-first call as
// "<call> object-first", so a test sees which order the host used. It asks
// the host result-first.
#include "plugin/DMPluginIntf.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

class FakePlugIn;
std::vector<FakePlugIn*>& Live() {
  static std::vector<FakePlugIn*> live;
  return live;
}

class FakePlugIn {
 public:
  FakePlugIn() { Live().push_back(this); }
  IHostedPlugIn* Interface() { return &face_; }

 private:
  ~FakePlugIn() { Live().erase(std::find(Live().begin(), Live().end(), this)); }

  static FakePlugIn* Find(const void* word) {
    for (FakePlugIn* p : Live())
      if (p->Interface() == word) return p;
    return nullptr;
  }
  // The object and the result pointer of a text call, journalled with its order.
  static FakePlugIn* Resolve(void* first, void* second, const std::string& call, BSTR** result) {
    const auto resolved =
        ResolveTextCall(first, second, [](void* word) { return Find(word) != nullptr; });
    if (!resolved) {
      Journal(call + " named no object");
      return nullptr;
    }
    Journal(call + (resolved->order == TextCallOrder::kObjectFirst ? " object-first" : ""));
    *result = resolved->result;
    return Find(resolved->object);
  }
  static void Answer(BSTR* result, const std::string& text) {
    if (result == nullptr) return;
    SysFreeString(*result);
    *result = text.empty() ? nullptr : Wide(text);
  }
  // A text method without parameters answering `text`.
  template <const char* kCall, const char* kText>
  static void KESTRAVA_STDCALL Text(void* first, void* second) {
    BSTR* result = nullptr;
    if (Resolve(first, second, kCall, &result)) Answer(result, kText);
  }

  static HRESULT KESTRAVA_STDCALL QueryInterface(void* self, const GUID* iid, void** object) {
    if (!object) return E_POINTER;
    if (*iid == IID_IUnknown || *iid == IID_IHostedPlugIn) {
      *object = self;
      AddRef(self);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG KESTRAVA_STDCALL AddRef(void* self) { return ++Find(self)->refs_; }
  static ULONG KESTRAVA_STDCALL Release(void* self) {
    FakePlugIn* p = Find(self);
    const ULONG left = --p->refs_;
    if (left == 0) {
      Journal("destroyed");
      delete p;
    }
    return left;
  }
  static void KESTRAVA_STDCALL DescriptionFor(void* first, void* second, BSTR language) {
    BSTR* result = nullptr;
    if (Resolve(first, second, "DescriptionFor " + Narrow(language), &result))
      Answer(result, "a fake plug-in");
  }
  static HRESULT KESTRAVA_STDCALL AttachHost(void* self, IDMInterface* host) {
    Journal("AttachHost");
    FakePlugIn* p = Find(self);
    p->host_ = host;
    if (host) host->table->AddRef(host);
    return S_OK;
  }
  static HRESULT KESTRAVA_STDCALL OpenSettings(void*, BSTR parameter) {
    Journal("OpenSettings " + Narrow(parameter));
    return S_OK;
  }
  static HRESULT KESTRAVA_STDCALL PrepareUnload(void* self) {
    Journal("PrepareUnload");
    FakePlugIn* p = Find(self);
    if (p->host_) p->host_->table->Release(p->host_);
    p->host_ = nullptr;
    return S_OK;
  }
  static void KESTRAVA_STDCALL HandleHostEvent(void* first, void* second, BSTR type, BSTR data) {
    const std::string name = Narrow(type);
    BSTR* result = nullptr;
    FakePlugIn* p = Resolve(
        first, second, "event " + name + (SysStringLen(data) ? " " + Narrow(data) : std::string()),
        &result);
    if (p == nullptr) return;
    if (name == "plugin_start" && p->host_) {
      BSTR action = Wide("GetDownloadIDsList");
      BSTR parameter = Wide("");
      BSTR reply = nullptr;
      CallForText(p->host_->table->PerformAction, p->host_, &reply, TextCallOrder::kResultFirst,
                  action, parameter);
      Journal("reply [" + Narrow(reply) + "]");
      SysFreeString(reply);
      SysFreeString(action);
      SysFreeString(parameter);
    }
    Answer(result, "");
  }

  static constexpr char kIdentifierText[] = "IdentifierText";
  static constexpr char kIdentifier[] = "{" FAKE_TAG "}";
  static constexpr char kShortName[] = "ShortName";
  static constexpr char kTag[] = FAKE_TAG;
  static constexpr char kVersionText[] = "VersionText";
  static constexpr char kVersion[] = "1.0";
  static constexpr char kMakerContact[] = "MakerContact";
  static constexpr char kContact[] = "nobody@example.org";
  static constexpr char kMakerHomePage[] = "MakerHomePage";
  static constexpr char kHomePage[] = "https://example.org";
  static constexpr char kLegalNotice[] = "LegalNotice";
  static constexpr char kNotice[] = "none";
  static constexpr char kRequiredHostVersion[] = "RequiredHostVersion";
  static constexpr char kRequired[] = FAKE_REQUIRED_HOST;

  static constexpr IHostedPlugInTable kTable = {&QueryInterface,
                                                &AddRef,
                                                &Release,
                                                &Text<kIdentifierText, kIdentifier>,
                                                &Text<kShortName, kTag>,
                                                &Text<kVersionText, kVersion>,
                                                &DescriptionFor,
                                                &Text<kMakerContact, kContact>,
                                                &Text<kMakerHomePage, kHomePage>,
                                                &Text<kLegalNotice, kNotice>,
                                                &Text<kRequiredHostVersion, kRequired>,
                                                &AttachHost,
                                                &OpenSettings,
                                                &PrepareUnload,
                                                &HandleHostEvent};

  IHostedPlugIn face_{&kTable};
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
  *plugIn = (new FakePlugIn())->Interface();
#endif
}
