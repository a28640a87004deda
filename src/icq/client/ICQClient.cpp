// TICQClient: construction, properties, the error relay, the link's
// callbacks, sign-on, sign-off and the login time-out.
#include "icq/client/ICQClient.h"

#include "icq/client/ClientInternal.h"
#include "toolkit/Builders.h"
#include "toolkit/ICQLang.h"
#include "net/ICQSock.h"
#include "platform/Clock.h"

namespace kestrava {

namespace {
constexpr const char* kDefaultLoginServer = "login.icq.com";
constexpr std::uint16_t kDefaultLoginPort = 5190;
}  // namespace

TICQClient::TICQClient(TDirectManagerFactory directFactory)
    : watchSilence_(!SystemGivesUpSilentPeers()),
      silence_([this] { SendBuilt(BuildOwnInfoRequest, flapSeq_); },
               [this](std::uint32_t seconds) { GiveUpSilentLink(seconds); }),
      directFactory_(std::move(directFactory)),
      in_(std::make_unique<InBuffer>()) {
  link_.OnLinkError = [this](TICQNet*, TErrorType kind, const std::string& text) {
    ReportError(kind, text);
  };
  link_.OnFrameReceived = [this](const TFlapHeader& header, const std::uint8_t* data) {
    silence_.Heard();
    HandleFrame(header, data);
  };
  link_.OnLinkClosed = [this](TICQNet*) { LinkClosed(); };
  link_.OnLinkFailed = [this](TICQNet*) { LinkFailed(); };
  link_.OnFrameDump = [this](TICQNet*, const std::uint8_t* buffer, bool incoming,
                             std::uint32_t length) {
    if (OnPktParse) OnPktParse(this, buffer, length, incoming);
  };

  if (connection_.Port == 0) connection_.Port = kDefaultLoginPort;
  if (connection_.Server.empty()) connection_.Server = kDefaultLoginServer;

  // Disabled before its handler is set, so it is never armed in between.
  timer_.SetEnabled(false);
  timer_.SetOnTimer([this] { TimedOut(); });

  // Below 0xAAAA, so the counter has room before it wraps.
  flapSeq_ = static_cast<std::uint16_t>(RandomBelow(0xAAAA));
}

TICQClient::~TICQClient() {
  ReleaseDirectManager();
  // Nothing of the link's destruction reaches the client.
  link_.OnLinkFailed = nullptr;
  link_.OnLinkClosed = nullptr;
  link_.OnLinkError = nullptr;
  link_.ReleaseSockets();
  timer_.SetOnTimer(nullptr);
}

void TICQClient::SetErrorLanguage(TICQLangType value) {
  errorLanguage_ = value;
  link_.ErrorLanguage = value;
}

void TICQClient::ReportError(TErrorType kind, const std::string& text, int code) {
  lastErrorText_ = text;
  lastErrorCode_ = code;
  if (OnError) OnError(this, kind, text);
}

void TICQClient::ReportErrorCode(TErrorType kind, int code) {
  ReportError(kind, ErrorText(errorLanguage_, code), code);
}

void TICQClient::LinkClosed() {
  timer_.SetEnabled(false);
  silence_.Stop();
  if (signedOn_) {
    signedOn_ = false;
    if (OnConnectionFailed) OnConnectionFailed(this);
  } else if (loggingIn_) {
    // The far end closed the connection before the login completed: the
    // login failed like any other, and whoever started it must learn so.
    loggingIn_ = false;
    if (OnConnectionFailed) OnConnectionFailed(this);
  }
}

void TICQClient::LinkFailed() {
  loggingIn_ = false;
  signedOn_ = false;
  timer_.SetEnabled(false);
  silence_.Stop();
  if (OnConnectionFailed) OnConnectionFailed(this);
}

void TICQClient::CopySettingsToLink() {
  link_.Settings = connection_;
  link_.ErrorLanguage = errorLanguage_;
}

void TICQClient::SendFrame(const std::uint8_t* data, std::size_t length) {
  link_.SendFrame(data, length);
}

void TICQClient::SignOn(std::uint32_t Status, bool ExtraStatusFlag) {
  ReleaseDirectManager();
  if (!disableDirect_) CreateDirectManager();

  metaSeq_ = 2;
  sessionCookie_.clear();
  atLoginServer_ = true;
  status_ = ExtraStatusFlag ? (Status | 0x00080000u) : Status;
  signedOn_ = false;
  loggingIn_ = true;
  silence_.Stop();

  CopySettingsToLink();

  timer_.SetInterval(static_cast<std::uint32_t>(connectionTimeout_) * timeoutUnitMs_);
  timer_.SetEnabled(false);
  if (connectionTimeout_ != 0) timer_.SetEnabled(true);

  link_.Open();
}

void TICQClient::SignOff() {
  loggingIn_ = false;  // its own failure is raised below
  timer_.SetEnabled(false);
  silence_.Stop();
  link_.Close();
  if (OnConnectionFailed) OnConnectionFailed(this);
}

void TICQClient::TimedOut() {
  if (!timer_.Enabled()) return;
  timer_.SetEnabled(false);
  loggingIn_ = false;  // its own failure is raised below
  link_.Close();
  ReportErrorCode(ERR_CONNTIMEOUT, 9);
  if (OnConnectionFailed) OnConnectionFailed(this);
}

void TICQClient::GiveUpSilentLink(std::uint32_t seconds) {
  if (!signedOn_) return;
  ReportError(ERR_CONNTIMEOUT, TICQNet::NoAnswerText(static_cast<int>(seconds)));
  link_.ReleaseSockets();
  LinkFailed();
}

}  // namespace kestrava
