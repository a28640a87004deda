// The client's frame handler fed arbitrary frames of every channel, signed
// on or still logging in. The link's transport is a stand-in that opens no
// socket and drops the frames the client answers with (a redirect reopens
// it); every event is set so every reader runs to its end.
#include <cstddef>
#include <cstdint>

#include "FuzzTarget.h"
#include "icq/client/ICQClient.h"
#include "platform/Diagnostics.h"

namespace {

// The session server's privacy rights, SNAC(09,03): the last reply of the
// start-up exchange, after which the client is signed on.
constexpr std::uint8_t kPrivacyRights[] = {0x2A, 0x02, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x09,
                                           0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Brings the client into the session state to start from, the way a server
// would: a login whose start-up exchange ends, or a sign-off.
void SetSignedOn(kestrava::TICQClient& c, bool on) {
  if (c.SignedOn() == on) return;
  if (!on) {
    c.SignOff();
    return;
  }
  c.SignOn(0, false);
  c.Link().ReceiveBytes(kPrivacyRights, sizeof kPrivacyRights);
}

kestrava::TICQClient& Client() {
  static kestrava::TICQClient* client = [] {
    // Nearly every input reads past a frame's end; its log lines would only
    // slow the search.
    kestrava::SetDiagnosticWriter([](const std::string&) {});
    auto* c = new kestrava::TICQClient();
    c->SetDisableDirectConnections(true);
    c->Link().SetTransport([](const std::uint8_t*, std::size_t) {});
    c->OnMessageRecv = [](kestrava::TICQClient*, const std::string&, const std::string&) {};
    c->OnURLRecv = [](kestrava::TICQClient*, const std::string&, const std::string&,
                      const std::string&) {};
    c->OnWPagerRecv = [](kestrava::TICQClient*, const std::string&, const std::string&,
                         const std::string&, const std::string&) {};
    c->OnOfflineMsgRecv = [](kestrava::TICQClient*, double, const std::string&,
                             const std::string&) {};
    c->OnOfflineURLRecv = [](kestrava::TICQClient*, double, const std::string&, const std::string&,
                             const std::string&) {};
    c->OnContactListRecv = [](kestrava::TICQClient*, const std::string&, std::vector<std::string>) {
    };
    c->OnContactListRequest = [](kestrava::TICQClient*, const std::string&, const std::string&) {};
    c->OnAutoMsgResponse = [](kestrava::TICQClient*, const std::string&, std::uint16_t,
                              std::uint8_t, const std::string&) {};
    c->OnAdvancedMsgAck = [](kestrava::TICQClient*, const std::string&, std::uint16_t, std::uint8_t,
                             const std::string&) {};
    c->OnMsgAck = [](kestrava::TICQClient*, const std::string&, std::uint16_t) {};
    c->OnSMSReply = [](kestrava::TICQClient*, const std::string&, const std::string&,
                       const std::string&, const std::string&) {};
    c->OnFTRequest = [](kestrava::TICQClient*, const kestrava::TFTRequestRec&) {};
    c->OnStatusChange = [](kestrava::TICQClient*, const std::string&, std::uint32_t) {};
    c->OnOnlineInfo = [](kestrava::TICQClient*, const std::string&, const kestrava::TOnlineInfo&) {
    };
    c->OnServerListRecv = [](kestrava::TICQClient*, std::vector<kestrava::TServerListEntry>) {};
    c->OnUserGeneralInfo = [](kestrava::TICQClient*, const std::string&,
                              const kestrava::TUserGeneralInfo&) {};
    c->OnUserWorkInfo = [](kestrava::TICQClient*, const std::string&,
                           const kestrava::TUserWorkInfo&) {};
    c->OnUserInfoMore = [](kestrava::TICQClient*, const std::string&,
                           const kestrava::TUserInfoMore&) {};
    c->OnUserInfoBackground = [](kestrava::TICQClient*, const std::string&,
                                 std::vector<std::string>, std::vector<std::string>) {};
    c->OnUserFound = [](kestrava::TICQClient*, const kestrava::TUserFoundInfo&) {};
    c->OnSMSAck = [](kestrava::TICQClient*, const std::string&, const std::string&,
                     const std::string&, bool) {};
    c->OnError = [](kestrava::TICQClient*, kestrava::TErrorType, const std::string&) {};
    c->OnAuthRequest = [](kestrava::TICQClient*, const std::string&, const std::string&) {};
    c->OnAuthResponse = [](kestrava::TICQClient*, const std::string&, bool, const std::string&) {};
    c->OnAddedYou = [](kestrava::TICQClient*, const std::string&) {};
    c->OnBuddyRefused = [](kestrava::TICQClient*, const std::string&) {};
    return c;
  }();
  return *client;
}

}  // namespace

// Input: a byte of flags (bit 0: signed on, bit 1: plain text conversion),
// then frames as [channel][length high][length low][data...].
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  kestrava::TICQClient& client = Client();
  client.SetConvertToPlaintext((data[0] & 2) != 0);
  std::size_t pos = 1;
  std::uint16_t seq = 0;
  while (pos + 3 <= size) {
    SetSignedOn(client, (data[0] & 1) != 0);
    const std::uint8_t channel = data[pos];
    std::size_t length = static_cast<std::size_t>(data[pos + 1] << 8 | data[pos + 2]) % 8193;
    pos += 3;
    if (length > size - pos) length = size - pos;
    std::uint8_t frame[6 + 8192];
    frame[0] = 0x2A;
    frame[1] = channel;
    frame[2] = static_cast<std::uint8_t>(seq >> 8);
    frame[3] = static_cast<std::uint8_t>(seq++);
    frame[4] = static_cast<std::uint8_t>(length >> 8);
    frame[5] = static_cast<std::uint8_t>(length);
    for (std::size_t i = 0; i < length; ++i) frame[6 + i] = data[pos + i];
    pos += length;
    client.Link().ReceiveBytes(frame, 6 + length);
  }
  return 0;
}
