// The frames two real OSCAR servers sent (tests/data/oscar-captures), each
// connection's replayed in order through a client's link and frame handler:
// the client logs in on them as it did against the server, reads every frame
// within its length, and raises the events the captured sessions show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "icq/client/ICQClient.h"
#include "platform/Diagnostics.h"
#include "support/oscar_captures.h"

namespace kestrava::testing {
namespace {

// A text as an event shows it: printable ASCII as it is, other bytes as
// \xNN; a long text by its length only.
std::string Shown(const std::string& text) {
  if (text.size() > 24) return "[" + std::to_string(text.size()) + " bytes]";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

// A client without a server: what it sends goes nowhere, what a capture's
// server sent comes in through its link, and its events are written down.
class ReplayClient {
 public:
  ReplayClient() {
    client.SetUIN(100011);
    client.SetPassword("pw");
    client.SetDisableDirectConnections(true);
    client.Link().SetTransport([](const std::uint8_t*, std::size_t) {});
    client.OnMessageRecv = [this](TICQClient*, const std::string& m, const std::string& u) {
      events.push_back("msg " + u + " " + Shown(m));
    };
    client.OnOfflineMsgRecv = [this](TICQClient*, double, const std::string& m,
                                     const std::string& u) {
      events.push_back("offline msg " + u + " " + Shown(m));
    };
    client.OnAuthRequest = [this](TICQClient*, const std::string& u, const std::string& r) {
      events.push_back("authreq " + u + " " + Shown(r));
    };
    client.OnAuthResponse = [this](TICQClient*, const std::string& u, bool g,
                                   const std::string& r) {
      events.push_back("authresp " + u + (g ? " yes " : " no ") + Shown(r));
    };
    client.OnAddedYou = [this](TICQClient*, const std::string& u) {
      events.push_back("added " + u);
    };
    client.OnBuddyRefused = [this](TICQClient*, const std::string& u) {
      events.push_back("refused " + u);
    };
    client.OnStatusChange = [this](TICQClient*, const std::string& u, std::uint32_t s) {
      events.push_back("status " + u + " " + std::to_string(s));
    };
    client.OnOnlineInfo = [this](TICQClient*, const std::string& u, const TOnlineInfo& i) {
      events.push_back("info " + u + " " + i.InternalIP + ":" + std::to_string(i.Port) + " " +
                       i.ExternalIP + " caps " + std::to_string(i.UserCaps));
    };
    client.OnUserOffline = [this](TICQClient*, const std::string& u) {
      events.push_back("offline " + u);
    };
    client.OnMsgAck = [this](TICQClient*, const std::string& u, std::uint16_t) {
      events.push_back("ack " + u);
    };
    client.OnAdvancedMsgAck = [this](TICQClient*, const std::string& u, std::uint16_t,
                                     std::uint8_t st, const std::string&) {
      events.push_back("advack " + u + " " + std::to_string(st));
    };
    client.OnLogin = [this](TICQClient*) { events.push_back("login"); };
    client.OnError = [this](TICQClient*, TErrorType, const std::string& e) {
      events.push_back("error " + e);
    };
    client.SignOn(0, false);
  }
  void Receive(const CapturedFrame& f) {
    const Bytes flap = Flap(f.channel, seq_++, f.payload);
    client.Link().ReceiveBytes(flap.data(), flap.size());
  }

  TICQClient client;
  std::vector<std::string> events;

 private:
  std::uint16_t seq_ = 0x1000;
};

// The events of each connection's replay, "<file> <connection>" -> events.
std::map<std::string, std::vector<std::string>> ReplayAll(std::vector<std::string>& truncated) {
  std::string error;
  const std::vector<Capture> captures = ReadCaptures(OscarCapturesFolder(), &error);
  EXPECT_EQ(error, "");
  std::map<std::string, std::vector<std::string>> out;
  const DiagnosticWriter previous =
      SetDiagnosticWriter([&truncated](const std::string& line) { truncated.push_back(line); });
  for (const Capture& capture : captures) {
    for (int conn : ConnectionsOf(capture)) {
      ReplayClient replay;
      for (const CapturedFrame& f : capture.frames)
        if (f.conn == conn && f.FromServer()) replay.Receive(f);
      if (!replay.events.empty()) out[capture.name + " " + std::to_string(conn)] = replay.events;
    }
  }
  SetDiagnosticWriter(previous);
  return out;
}

TEST(CaptureReplay, EveryCapturedServerFrameIsReadWithinItsLengthAndRaisesItsEvents) {
  std::vector<std::string> truncated;
  const auto events = ReplayAll(truncated);
  // The one frame read past its end: the empty sign-off that ends the real
  // client's login connection (it logs in with family 0x17, which this
  // client does not speak, so it takes that frame for its login reply).
  EXPECT_EQ(truncated, (std::vector<std::string>{
                           "Kestrava: truncated frame: channel 4, 0 bytes, read past its end"}));
  const std::vector<std::string> presenceOfTheBot = {
      "status 100011 0", "info 100011 0.0.0.0:0 0.0.0.0 caps 15",
      "status 100011 0", "info 100011 0.0.0.0:0 0.0.0.0 caps 15",
      "status 100011 0", "info 100011 127.0.0.1:3000 0.0.0.0 caps 15"};
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const std::string zaDod = R"(ZA-Dod \xC2\xEA\xEB\xFE\xF7\xE5\xED)";
  const std::map<std::string, std::vector<std::string>> expected = {
      // The owner's session: the bot's notices stored while it was offline,
      // the bot's presence (the placeholder block first), its request
      // through SNAC(13,19), its answer to help.
      {"server-a-authorization.txt 2",
       join({{"login", "offline msg 100011 " + zaDod, "offline msg 100011 " + zaDod,
              "offline msg 100011 " + zaDod},
             presenceOfTheBot,
             {"msg 100011 " + zaDod, "authreq 100011 [149 bytes]", "ack 100011", "advack 100011 0",
              "msg 100011 [1272 bytes]", "offline 100011"}})},
      // The bot's session: refused, granted twice (as the owner's client
      // sent it and as the server restated it), then help as a type-2
      // message.
      {"server-a-authorization.txt 4",
       {"login", "refused 100012", R"(authresp 100012 yes \x03)", "authresp 100012 yes ",
        "msg 100012 help"}},
      {"server-a-owner-asks.txt 1", {"error Received malformed login packet"}},
      {"server-a-owner-asks.txt 2",
       join({{"login"},
             presenceOfTheBot,
             {"msg 100011 " + zaDod, "status 100011 0",
              "info 100011 127.0.0.1:3000 0.0.0.0 caps 15", "offline 100011"}})},
      // The bot's session: the owner's presence, its request as sent and
      // as restated, its "you were added", and the server's grant.
      {"server-a-owner-asks.txt 4",
       {"login", "status 100012 0", "info 100012 127.0.0.1:42100 0.0.0.0 caps 5", "status 100012 0",
        "info 100012 127.0.0.1:42100 0.0.0.0 caps 5", "authreq 100012 please",
        "authreq 100012 ?please", "added 100012", "authresp 100012 yes "}},
      // The second server: the owner's presence (TLV 0x000A after 0x000C)
      // and messages on channel 1; the bot's answers on the owner's side.
      {"server-b-session.txt 2",
       {"login", "status 200002 65536", "info 200002 0.0.0.0:0 127.0.0.1 caps 4", "msg 200002 help",
        "msg 200002 list 9", "offline 200002"}},
      {"server-b-session.txt 4",
       {"login", "ack 200001", "ack 200001", "msg 200001 [1317 bytes]",
        R"(msg 200001 \xD1\xEF\xE8\xF1\xEE\xEA \xEF\xF3\xF1\xF2)"}},
  };
  EXPECT_EQ(events, expected);
}

}  // namespace
}  // namespace kestrava::testing
