// The HTTP gateway's packets and request texts, byte for byte, and the body
// parser at its limits.
#include <gtest/gtest.h>

#include "icq/client/GatewayPackets.h"
#include "icq/client/ICQNet.h"
#include "sim/OscarPackets.h"

namespace kestrava::testing {
namespace {

// The length field counts the 12 header bytes after it plus the payload, so a 3-byte payload gives
// length 15 and a 17-byte packet.
Bytes GatewayPacket(std::uint16_t type, const Bytes& payload) {
  return ByteWriter()
      .Be16(payload.size() + 12)
      .Be16(0x0443)
      .Be16(type)
      .Be32(0)
      .Be32(1)
      .Raw(payload)
      .Take();
}

TEST(GatewayPackets, BodyParserStopsAtEveryBadLength) {
  struct Case {
    const char* name;
    Bytes body;
    std::vector<std::uint16_t> types;
  };
  const Bytes five = GatewayPacket(5, FromText("abc"));
  const Bytes seven = GatewayPacket(7, {});
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // "One trailing byte" cannot hold a 2-byte length. A bad length, too short or over 8192, ends
  // the parse, so the packet after it is never reported. "Runs past the body" claims 40 bytes
  // where only 20 follow.
  const std::vector<Case> cases = {
      {"two packets", join({five, seven}), {5, 7}},
      {"empty", {}, {}},
      {"one trailing byte", join({five, Bytes{0x00}}), {5}},
      {"length below 12", join({five, ByteWriter().Be16(11).Zeros(11).Take(), seven}), {5}},
      {"length above 8192", join({ByteWriter().Be16(8193).Zeros(8193).Take(), five}), {}},
      {"runs past the body", join({five, ByteWriter().Be16(40).Zeros(20).Take()}), {5}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint16_t> types;
    ParseGatewayBody(c.body.data(), c.body.size(),
                     [&](std::uint16_t type, const std::uint8_t*, std::size_t len) {
                       // The parser must never hand over a packet shorter than its 12-byte header.
                       EXPECT_GE(len, 12u);
                       types.push_back(type);
                       return true;
                     });
    EXPECT_EQ(types, c.types) << c.name;
  }
}

TEST(GatewayPackets, HelloReplyGivesSessionIdHostAndPort) {
  // clang-format off
  Bytes payload = ByteWriter()
                      .Raw({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10})
                      .Text16("gw.example:8080")
                      .Le16(443)
                      .Take();
  // clang-format on
  // The hello reply's id follows 6 skipped bytes (bytes 12-27 of the packet).
  auto hello = [](const Bytes& p) {
    // Here the length counts 10 header bytes (marker, type, six zeros) plus the payload.
    return ByteWriter().Be16(p.size() + 10).Be16(0x0443).Be16(2).Zeros(6).Raw(p).Take();
  };
  Bytes packet = hello(payload);
  // The decoder is given the packet minus its 2-byte length field.
  GatewaySession s = DecodeGatewayHello(packet.data() + 2, packet.size() - 2);
  // The 16 id bytes come back as lowercase hex, two digits per byte.
  EXPECT_EQ(s.id, "0123456789abcdeffedcba9876543210");
  EXPECT_EQ(s.host, "gw.example:8080");
  EXPECT_EQ(s.port, 443);
  // A hello cut short reads zeros and a shortened host, never past the packet.
  Bytes cut = hello(Bytes(payload.begin(), payload.begin() + 21));
  GatewaySession t = DecodeGatewayHello(cut.data() + 2, cut.size() - 2);
  EXPECT_EQ(t.host, "gw.");
  EXPECT_EQ(t.port, 0);
}

TEST(GatewayPackets, HeaderAndLoginData) {
  // The given size 21 plus 12 gives the length 0x21, followed by the marker, type 3, four zero
  // bytes and 00 00 00 01.
  EXPECT_EQ(Hex(FromText(GatewayHeader(3, 21))), "00 21 04 43 00 03 00 00 00 00 00 00 00 01");
  // A big-endian text length, here 9, then the host, then the port big-endian: 5190 is 0x1446. An
  // empty host leaves only the zero length and the port.
  EXPECT_EQ(Hex(FromText(GatewayLoginData("127.0.0.1", 5190))),
            "00 09 31 32 37 2e 30 2e 30 2e 31 14 46");
  EXPECT_EQ(Hex(FromText(GatewayLoginData("", 1))), "00 00 00 01");
}

TEST(GatewayPackets, RequestTexts) {
  // Size 0 and no authentication leave out both content-length and Proxy-Authorization.
  EXPECT_EQ(GatewayRequestText("GET", "http://http.proxy.icq.com/hello", "http.proxy.icq.com", 0,
                               false, "u", "p"),
            "GET http://http.proxy.icq.com/hello HTTP/1.0\r\n"
            "user-agent: Mozilla/4.08 [en] (WinNT; U ;Nav)\r\n"
            "cache-control: no-store, no-cache\r\n"
            "host: http.proxy.icq.com\r\n"
            "connection: close\r\n"
            "pragma: no-cache\r\n\r\n");
  // With a size and authentication on, content-length and Basic credentials built from the user
  // and password come right after user-agent.
  EXPECT_EQ(
      GatewayRequestText("POST", "http://gw/data?sid=ab&seq=2", "gw", 40, true, "user", "pass"),
      "POST http://gw/data?sid=ab&seq=2 HTTP/1.0\r\n"
      "user-agent: Mozilla/4.08 [en] (WinNT; U ;Nav)\r\n"
      "content-length: 40\r\n"
      "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n"
      "cache-control: no-store, no-cache\r\n"
      "host: gw\r\n"
      "connection: close\r\n"
      "pragma: no-cache\r\n\r\n");
}

// Frame `b` is split four bytes in, inside its FLAP header, so the link must keep the partial
// bytes across gateway packets before emitting the frame.
TEST(GatewayPackets, DataPacketsFeedReassemblyAndAFrameMaySpanTwoPackets) {
  TICQNet link;
  link.Settings.Proxy.Type = P_HTTP;
  std::vector<Bytes> frames;
  link.OnFrameReceived = [&](const TFlapHeader& h, const std::uint8_t* d) {
    frames.push_back(Flap(h.Channel, h.Seq, Bytes(d, d + h.Length)));
  };
  const Bytes a = Flap(2, 1, FromText("alpha"));
  const Bytes b = Flap(2, 2, FromText("beta"));
  Bytes body = GatewayPacket(5, Bytes(a.begin(), a.end()));
  const Bytes firstHalf = GatewayPacket(5, Bytes(b.begin(), b.begin() + 4));
  const Bytes secondHalf = GatewayPacket(5, Bytes(b.begin() + 4, b.end()));
  body.insert(body.end(), firstHalf.begin(), firstHalf.end());
  body.insert(body.end(), secondHalf.begin(), secondHalf.end());
  EXPECT_TRUE(link.HandleGatewayBody(body.data(), body.size()));
  EXPECT_EQ(frames, (std::vector<Bytes>{a, b}));
}

TEST(GatewayPackets, ClosePacketReportsTheProxyErrorAndFails) {
  TICQNet link;
  link.Settings.Proxy.Type = P_HTTP;
  std::vector<std::string> events;
  link.OnLinkError = [&](TICQNet*, TErrorType kind, const std::string& text) {
    events.push_back(std::to_string(kind) + " " + text);
  };
  link.OnLinkFailed = [&](TICQNet*) { events.push_back("failed"); };
  // An empty type-7 packet makes the link report error kind 3 first and then the failure.
  const Bytes body = GatewayPacket(7, {});
  link.HandleGatewayBody(body.data(), body.size());
  EXPECT_EQ(events,
            (std::vector<std::string>{
                "3 Could not initialize connection through HTTP proxy, please retry", "failed"}));
}

}  // namespace
}  // namespace kestrava::testing
