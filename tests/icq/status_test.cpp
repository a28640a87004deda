// Own status, keep-alive and the presence reports of contacts; frames the
// client must leave unanswered.
#include <gtest/gtest.h>

#include <cstdio>

#include "icq/client_fixture.h"
#include "platform/Diagnostics.h"

namespace kestrava::testing {
namespace {

class StatusTest : public ClientFixture {
 protected:
  // Writes the presence events to `events`: "status <UIN> <status>", "info
  // <UIN> <port> <internal> <external> <time> <idle> <ICQ version> <Miranda
  // version> <protocol> <capabilities>", "offline <UIN>".
  void WatchPresence(std::vector<std::string>& events) {
    client.OnStatusChange = [&events](TICQClient*, const std::string& uin, std::uint32_t status) {
      events.push_back("status " + uin + " " + std::to_string(status));
    };
    client.OnOnlineInfo = [&events](TICQClient*, const std::string& uin, const TOnlineInfo& i) {
      events.push_back("info " + uin + " " + std::to_string(i.Port) + " " + i.InternalIP + " " +
                       i.ExternalIP + " " + std::to_string(i.OnlineTime) + " " +
                       std::to_string(i.Idle) + " " + std::to_string(i.ICQVersion) + " " +
                       std::to_string(i.MirandaVersion) + " " + std::to_string(i.ProtoVer) + " " +
                       std::to_string(i.UserCaps));
    };
    client.OnUserOffline = [&events](TICQClient*, const std::string& uin) {
      events.push_back("offline " + uin);
    };
  }
  // The 37 bytes of a TLV 0x000C: `address`, `port`, kind 4, protocol 8,
  // cookie 0xCAFE, 8 bytes, versions 7 and 9, 6 bytes.
  static Bytes DcValue(std::initializer_list<std::uint8_t> address, std::uint32_t port) {
    return ByteWriter()
        .Raw(address)
        .Be32(port)
        .U8(4)
        .Be16(8)
        .Le32(0xCAFE)
        .Zeros(8)
        .Be32(7)
        .Be32(9)
        .Zeros(6)
        .Take();
  }

  // Names and bodies ("01,1E 00 06 ...") of the frames sent by `action`;
  // waits for `expected` of them (the server thread records them), then
  // gives a stray extra frame a moment to show.
  std::vector<std::string> FramesOf(const std::function<void()>& action, std::size_t expected) {
    const std::size_t from = SessionFrameCount();
    action();
    WaitFor([&] { return SessionFrameCount() >= from + expected; });
    Settle(60);
    std::vector<std::string> out;
    auto frames = server.FramesOf(OscarRole::Session);
    for (std::size_t i = from; i < frames.size(); ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%02X,%02X ", frames[i].Family(), frames[i].SubType());
      out.push_back(name + Hex(frames[i].SnacBody()));
    }
    return out;
  }
};

TEST_F(StatusTest, ChangeStatusSendsOnlyWhenTheClassChanges) {
  client.SetVisibleList({"77"});
  client.SetInvisibleList({"88"});
  SignOnAndWait(0);
  struct Step {
    std::uint32_t status;
    std::vector<std::string> frames;
  };
  const std::vector<Step> steps = {
      {0x11, {"01,1E 00 06 00 04 00 00 00 11"}},
      {0x11, {}},
      {0x10, {}},  // same class (occupied)
      {0x00, {"01,1E 00 06 00 04 00 00 00 00"}},
      {0x01, {"01,11 00 00 00 3c", "01,1E 00 06 00 04 00 00 00 01"}},
      {0x04, {"01,11 00 00 00 3c", "01,1E 00 06 00 04 00 00 00 04"}},  // not available
      {0x00, {"01,11 00 00 00 00", "01,1E 00 06 00 04 00 00 00 00"}},
      {0x100, {"09,05 02 37 37", "01,1E 00 06 00 04 00 00 01 00"}},
      {0x00, {"09,07 02 38 38", "01,1E 00 06 00 04 00 00 00 00"}},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(FramesOf([&] { client.ChangeStatus(s.status); }, s.frames.size()), s.frames)
        << std::hex << s.status;
  }
}

TEST_F(StatusTest, KeepAliveIsAnEmptyChannel5Frame) {
  SignOnAndWait();
  const std::size_t from = SessionFrameCount();
  const std::uint16_t seq = client.FlapSequence();
  client.KeepSessionAlive();
  auto frames = SessionFramesAfter(from, 1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(Hex(frames[0].Raw()), Hex(Flap(5, seq, {})));
}

TEST_F(StatusTest, PresenceReports) {
  std::vector<std::string> events;
  WatchPresence(events);
  SignOnAndWait();
  const Bytes dc = DcValue({192, 168, 1, 5}, 0x00001F90);
  // clang-format off
  const Bytes caps = ByteWriter()
                         .Raw({0x97, 0xB1, 0x27, 0x51, 0x24, 0x3C, 0x43, 0x34, 0xAD, 0x22, 0xD6, 0xAB, 0xF7, 0x3F, 0x14, 0x92})
                         .Raw({0x09, 0x46, 0x14, 0x49, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x55, 0x53, 0x54, 0x00, 0x00})
                         .Take();
  // clang-format on
  Deliver(OnlineSnac(
      "1001",
      {ByteWriter().TlvBe32(0x0006, 0x00020011).Take(), ByteWriter().TlvBe32(0x0003, 86400).Take(),
       ByteWriter().TlvBe16(0x0004, 5).Take(), ByteWriter().Tlv(0x000C, dc).Take(),
       ByteWriter().Tlv(0x000A, Bytes{10, 0, 0, 1}).Take(), ByteWriter().Tlv(0x000D, caps).Take(),
       ByteWriter().Tlv(0x0099, "skip").Take()}));
  Deliver(OnlineSnac("1002", {}));                                      // no TLVs: no event
  Deliver(OnlineSnac("1003", {ByteWriter().Tlv(0x0099, "x").Take()}));  // no status or addresses
  Deliver(OfflineSnac("1001"));
  ASSERT_TRUE(WaitFor([&] { return events.size() >= 5; }));
  Settle(50);
  EXPECT_EQ(
      events,
      (std::vector<std::string>{
          "status 1001 131089", "info 1001 8080 192.168.1.5 10.0.0.1 25570.000000 5 7 9 8 18",
          "status 1003 0", "info 1003 0 0.0.0.0 0.0.0.0 0.000000 0 0 0 0 0", "offline 1001"}));
  // Without a direct-connection manager nothing is registered and no warning comes.
  EXPECT_TRUE(log.size() == 1 && log[0] == "login signedOn=1");
}

// Each TLV of a presence report is read by its own length: what fits is
// taken, the rest stepped over, and the next TLV read in step whatever
// length a server sends. A TLV past the frame's end raises nothing.
TEST_F(StatusTest, PresenceTlvsAreReadByTheirOwnLengths) {
  std::vector<std::string> events;
  WatchPresence(events);
  SignOnAndWait();
  const Bytes dc = DcValue({10, 0, 0, 7}, 5000);
  auto tlv = [](std::uint16_t type, const Bytes& value) {
    return ByteWriter().Tlv(type, value).Take();
  };
  struct Case {
    const char* name;
    std::vector<Bytes> tlvs;
    std::string status, info;  // empty: no event
  };
  const std::vector<Case> cases = {
      {"status of 2 bytes",
       {tlv(0x0006, {0, 0x11}), tlv(0x000C, dc), ByteWriter().TlvBe32(0x0003, 86400).Take()},
       "0",
       "5000 10.0.0.7 0.0.0.0 25570.000000 0 7 9 8 0"},
      {"status and idle of 8 and 4 bytes",
       {tlv(0x0006, {0, 0, 0, 0x11, 0xFF, 0xFF, 0xFF, 0xFF}), tlv(0x0004, {0, 5, 0xFF, 0xFF}),
        tlv(0x0099, {})},
       "17",
       "0 0.0.0.0 0.0.0.0 0.000000 5 0 0 0 0"},
      {"direct-connection block of 41 bytes",
       {tlv(0x000C, ByteWriter().Raw(dc).Be32(0xFFFFFFFF).Take()), tlv(0x000A, {1, 2, 3, 4}),
        ByteWriter().TlvBe32(0x0006, 1).Take()},
       "1",
       "5000 10.0.0.7 1.2.3.4 0.000000 0 7 9 8 0"},
      {"direct-connection block of 11 bytes (to the protocol version)",
       {tlv(0x000C, Bytes(dc.begin(), dc.begin() + 11)), ByteWriter().TlvBe32(0x0006, 32).Take()},
       "32",
       "5000 10.0.0.7 0.0.0.0 0.000000 0 0 0 8 0"},
      {"direct-connection block of 7 bytes (the port cut short)",
       {tlv(0x000C, Bytes(dc.begin(), dc.begin() + 7)), ByteWriter().TlvBe32(0x0006, 2).Take()},
       "2",
       "0 10.0.0.7 0.0.0.0 0.000000 0 0 0 0 0"},
      {"a TLV past the frame's end",
       {ByteWriter().TlvBe32(0x0006, 1).Take(), ByteWriter().Be16(0x0003).Be16(200).Take()},
       "",
       ""},
  };
  for (const Case& c : cases) {
    events.clear();
    const std::size_t before = dumps.size();
    Deliver(OnlineSnac("1001", c.tlvs));
    ASSERT_TRUE(WaitFor([&] { return dumps.size() > before; }));
    const std::vector<std::string> expected =
        c.status.empty()
            ? std::vector<std::string>{}
            : std::vector<std::string>{"status 1001 " + c.status, "info 1001 " + c.info};
    EXPECT_EQ(events, expected) << c.name;
  }
}

TEST_F(StatusTest, FramesLeftUnanswered) {
  SignOnAndWait();
  const std::size_t from = SessionFrameCount();
  const std::size_t dumpsBefore = dumps.size();
  const int conn = SessionConn();
  server.SendSnac(conn, VersionsSnac());                                    // (01,18)
  server.SendSnac(conn, Snac(0x0001, 0x000F, Bytes(20, 1)));                // own information
  server.SendSnac(conn, Snac(0x0004, 0x0001, ByteWriter().Be16(4).Get()));  // error reply
  server.SendFrame(conn, 5, {});                                            // keep-alive
  server.SendFrame(conn, 3, Bytes{0, 1});                                   // FLAP error
  server.SendFrame(conn, 2, Bytes{0x00, 0x04});  // shorter than a SNAC header
  server.SendSnac(conn,
                  Snac(0x0004, 0x0007, ByteWriter().Zeros(8).Be16(3).Get()));  // message channel 3
  ASSERT_TRUE(WaitFor([&] { return dumps.size() >= dumpsBefore + 7; }));
  Settle(50);
  EXPECT_EQ(SessionFrameCount(), from);
  EXPECT_EQ(log, (std::vector<std::string>{"login signedOn=1"}));
  EXPECT_TRUE(client.SignedOn());
}

// Fields read past a frame's end are zeros; the frame is logged once as
// truncated, and a whole frame is not.
TEST_F(StatusTest, FramesReadPastTheirEndAreLoggedAsTruncated) {
  std::vector<std::string> lines;  // the client logs on the main thread
  const DiagnosticWriter previous =
      SetDiagnosticWriter([&lines](const std::string& line) { lines.push_back(line); });
  SignOnAndWait();
  const std::size_t dumpsBefore = dumps.size();
  const int conn = SessionConn();
  Deliver(OnlineSnac("1002", {}));
  Deliver(Snac(0x0003, 0x000B, Bytes{0x04, '1', '0', '0'}));  // the UIN is cut short
  server.SendFrame(conn, 2, Bytes{0x00, 0x04});               // shorter than a SNAC header
  EXPECT_TRUE(WaitFor([&] { return dumps.size() >= dumpsBefore + 3; }));
  Settle(50);
  SetDiagnosticWriter(previous);
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          "Kestrava: truncated frame: channel 2, SNAC(0003,000B), 14 bytes, read past its end",
          "Kestrava: truncated frame: channel 2, 2 bytes, read past its end"}));
  EXPECT_TRUE(client.SignedOn());
}

TEST_F(StatusTest, OversizedAndMalformedFramesEndTheSessionWithAProtocolError) {
  // The link drops its sockets on such a frame, so the session ends: the
  // error first, then the failure that carries its text.
  struct Case {
    const char* name;
    Bytes raw;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"announces 8193 data bytes", Bytes{0x2A, 0x02, 0x00, 0x01, 0x20, 0x01, 0x00},
       "Length of incoming packet exceeds maximum supported by protocol"},
      {"bad marker", Bytes{0x2B, 0x02, 0x00, 0x01, 0x00, 0x02, 0xAA, 0xBB},
       "Received malformed packet"},
  };
  for (const auto& c : cases) {
    SignOnAndWait();
    log.clear();
    const int conn = SessionConn();
    server.SendRaw(conn, c.raw);
    ASSERT_TRUE(WaitFor([&] { return log.size() >= 2; })) << c.name;
    Settle(50);
    EXPECT_EQ(log, (std::vector<std::string>{"error 4 " + c.error, "failed last=" + c.error}))
        << c.name;
    EXPECT_FALSE(client.SignedOn()) << c.name;
    EXPECT_TRUE(WaitFor([&] { return !server.IsOpen(conn); })) << c.name;  // sockets released
  }
}

TEST_F(StatusTest, DumpShowsEachIncomingFrameBeforeItsEventsAndEachAnswerBeforeItLeaves) {
  SignOnAndWait();
  dumps.clear();
  std::size_t dumpsAtEvent = 0;
  client.OnMessageRecv = [&](TICQClient*, const std::string&, const std::string&) {
    dumpsAtEvent = dumps.size();
  };
  const Bytes snac = IncomingPlainMessage("5", FromText("hi"));
  Deliver(snac);
  ASSERT_TRUE(WaitFor([&] { return dumpsAtEvent > 0; }));
  ASSERT_EQ(dumpsAtEvent, 1u);
  EXPECT_EQ(dumps[0].substr(0, 3), "in ");
  EXPECT_EQ(dumps[0].size(), std::string("in ").size() + Hex(Flap(2, 0, snac)).size());
}

}  // namespace
}  // namespace kestrava::testing
