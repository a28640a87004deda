// Messages: channels 1, 2 and 4 of SNAC(04,07), the acknowledgements both
// ways, offline messages with their deletion request, and SendText.
#include <gtest/gtest.h>

#include "icq/client_fixture.h"
#include "platform/CodePage.h"
#include "platform/Diagnostics.h"

namespace kestrava::testing {
namespace {

// Sets up a signed-on client whose events are each written to the log as one line of text, so that
// every test can compare the log with a list of expected lines.
class MessagesTest : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    // The handlers join their fields into one line with spaces and '|' separators, so the expected
    // strings below must follow these formats exactly.
    client.OnURLRecv = [this](TICQClient*, const std::string& d, const std::string& u,
                              const std::string& uin) {
      log.push_back("url " + uin + " " + d + "|" + u);
    };
    client.OnContactListRequest = [this](TICQClient*, const std::string& uin,
                                         const std::string& reason) {
      log.push_back("contacts? " + uin + " " + reason);
    };
    client.OnContactListRecv = [this](TICQClient*, const std::string& uin,
                                      std::vector<std::string> list) {
      std::string joined;
      for (const auto& l : list) joined += l + ";";
      log.push_back("contacts " + uin + " " + joined);
    };
    client.OnAutoMsgResponse = [this](TICQClient*, const std::string& uin, std::uint16_t id,
                                      std::uint8_t st, const std::string& m) {
      log.push_back("auto " + uin + " " + std::to_string(id) + " " + std::to_string(st) + " " + m);
    };
    client.OnAdvancedMsgAck = [this](TICQClient*, const std::string& uin, std::uint16_t id,
                                     std::uint8_t st, const std::string& m) {
      log.push_back("advack " + uin + " " + std::to_string(id) + " " + std::to_string(st) + " " +
                    m);
    };
    client.OnMsgAck = [this](TICQClient*, const std::string& uin, std::uint16_t id) {
      log.push_back("ack " + uin + " " + std::to_string(id));
    };
    client.OnOfflineMsgRecv = [this](TICQClient*, double when, const std::string& m,
                                     const std::string& uin) {
      log.push_back("offline " + uin + " " + std::to_string(when) + " " + m);
    };
    client.OnWPagerRecv = [this](TICQClient*, const std::string& n, const std::string& e,
                                 const std::string& ip, const std::string& m) {
      log.push_back("pager " + n + "|" + e + "|" + ip + "|" + m);
    };
    client.OnFTRequest = [this](TICQClient*, const TFTRequestRec& r) {
      log.push_back("ft " + std::to_string(r.UIN) + " " + r.Description + " " + r.FileName + " " +
                    std::to_string(r.FileSize) + " " + std::to_string(r.Port));
    };
    client.OnSMSReply = [this](TICQClient*, const std::string& src, const std::string& snd,
                               const std::string& t, const std::string& text) {
      log.push_back("sms " + src + "|" + snd + "|" + t + "|" + text);
    };
    // Signs on first, then clears the log and the dumps. A test then sees only the events and
    // frames its own deliveries cause, not the login's.
    SignOnAndWait();
    log.clear();
    dumps.clear();
  }

  // The number of frames the server recorded after `from`: waits for one
  // when one is expected (the server thread may still be reading it), and
  // gives a stray frame a moment to arrive when none is.
  std::size_t FramesSentAfter(std::size_t from, bool oneExpected) {
    if (oneExpected) WaitFor([&] { return SessionFrameCount() > from; });
    Settle(50);
    return SessionFrameCount() - from;
  }
};

// One channel-1 row: the character-set value carried in the frame, the raw text bytes, and the
// text expected after conversion.
struct CharsetCase {
  std::uint16_t charset;
  Bytes raw;
  std::string expected;  // Windows-1251 bytes
};

TEST_F(MessagesTest, Channel1DecodesEachCharacterSetAndSendsNothingBack) {
  // The UCS-2 row traces as "Hi ", then U+0430 to 0xE0, then the euro sign to 0x88, and the CJK
  // character, which has no Windows-1251 byte, becomes '?'.
  const std::vector<CharsetCase> cases = {
      {0x0000, FromText("list 2"), "list 2"},
      {0x0003, FromText("\xE0\xE1"), "\xE0\xE1"},
      // UCS-2BE: "Hi ", Cyrillic a (U+0430), the euro sign (no byte in 1251? it has 0x88), a CJK
      // sign.
      {0x0002, Bytes{0x00, 'H', 0x00, 'i', 0x00, ' ', 0x04, 0x30, 0x20, 0xAC, 0x4E, 0x2D},
       "Hi \xE0\x88?"},
      {0x0001, FromText("\xD0\xB0z"), "\xE0z"},  // other values: UTF-8
  };
  // Counted once before the loop, so the final check covers every case together: a channel-1
  // message is never acknowledged.
  const std::size_t framesBefore = SessionFrameCount();
  for (const auto& c : cases) {
    log.clear();
    DeliverAndSettle(IncomingPlainMessage("654321", c.raw, c.charset, 1, 2));
    EXPECT_EQ(log, (std::vector<std::string>{"msg 654321 " + c.expected}))
        << "charset " << c.charset;
  }
  // An empty text raises nothing.
  log.clear();
  DeliverAndSettle(IncomingPlainMessage("654321", {}, 0));
  EXPECT_TRUE(log.empty());
  // Gives a stray reply time to reach the server before the count is compared.
  Settle(50);
  EXPECT_EQ(SessionFrameCount(), framesBefore);
}

// A message whose text runs past the end of its frame is dropped whole on
// every channel: no event (the bot would take the zeros for its text), no
// acknowledgement, one log line for the frame. The same frame whole is
// delivered.
TEST_F(MessagesTest, MessagesCutShortByTheirFrameRaiseNothing) {
  Ch2Message advanced;
  advanced.fromUin = "654321";
  // The text is written as an Lnts at the end of the message, so cutting three bytes off the frame
  // lands inside it.
  advanced.tail = ByteWriter().Lnts("list 2").Get();
  struct Case {
    const char* name;
    Bytes whole;
    bool acknowledged;  // whole, the message is acknowledged
  };
  const std::vector<Case> cases = {
      {"channel 1", IncomingPlainMessage("654321", FromText("list 2")), false},
      {"channel 2", IncomingAdvancedMessage(advanced), true},
      {"channel 4", IncomingTypedMessage("654321", 0x0001, ByteWriter().Lnts("list 2").Get()),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    // Diagnostics go to `lines` for this case only. The old writer is put back after the whole
    // frame has also been delivered, so the check at the end proves the whole frame adds no line.
    const DiagnosticWriter previous =
        SetDiagnosticWriter([&lines](const std::string& line) { lines.push_back(line); });
    Bytes cut = c.whole;
    cut.resize(cut.size() - 3);  // "list 2" loses " 2" and its terminator or last byte
    log.clear();
    const std::size_t from = SessionFrameCount();
    DeliverAndSettle(cut);
    // No acknowledgement is expected from a cut frame, so this only settles and then counts.
    EXPECT_EQ(FramesSentAfter(from, false), 0u);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(lines.size(), 1u);
    // Every case expects the same text, so the channel named in it is the frame's channel, not the
    // message channel.
    EXPECT_NE(lines[0].find("truncated frame: channel 2, SNAC(0004,0007)"), std::string::npos)
        << lines[0];

    const std::size_t fromWhole = SessionFrameCount();
    DeliverAndSettle(c.whole);
    // Waits for the acknowledgement, so the next case counts only its own.
    EXPECT_EQ(FramesSentAfter(fromWhole, c.acknowledged), c.acknowledged ? 1u : 0u);
    SetDiagnosticWriter(previous);
    EXPECT_EQ(log, (std::vector<std::string>{"msg 654321 list 2"}));
    EXPECT_EQ(lines.size(), 1u);
  }
}

// The font table is dropped and \par becomes CRLF, which turns the RTF body into "Hello\r\nWorld".
TEST_F(MessagesTest, ConvertToPlaintextStripsRichText) {
  client.SetConvertToPlaintext(true);
  DeliverAndSettle(IncomingPlainMessage(
      "7", FromText("{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Arial;}}\\f0 Hello\\par World}")));
  EXPECT_EQ(log, (std::vector<std::string>{"msg 7 Hello\r\nWorld"}));
}

TEST_F(MessagesTest, Channel2PlainMessageIsAcknowledgedBeforeTheEvent) {
  Ch2Message m;
  m.fromUin = "654321";
  m.tail = ByteWriter().Lnts("status").Le32(0).Le32(0x00FFFFFF).Get();
  const std::size_t from = SessionFrameCount();
  std::size_t framesAtEvent = 0;
  // Replaces the fixture's handler so it can record how many dumps existed when the event fired.
  client.OnMessageRecv = [&](TICQClient*, const std::string& msg, const std::string& uin) {
    framesAtEvent = dumps.size();
    log.push_back("msg " + uin + " " + msg);
  };
  DeliverAndSettle(IncomingAdvancedMessage(m));
  auto frames = SessionFramesAfter(from, 1);
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_TRUE(frames[0].IsSnac(0x0004, 0x000B));
  // The dump of the acknowledgement came before the message event.
  ASSERT_GE(framesAtEvent, 2u);
  EXPECT_EQ(dumps[framesAtEvent - 1].substr(0, 4), "out ");
  EXPECT_EQ(log, (std::vector<std::string>{"msg 654321 status"}));
  const Bytes body = frames[0].SnacBody();
  ByteWriter expected;
  // The acknowledgement echoes both cookie halves, channel 2 and the sender's UIN. The block after
  // the 0x1B marker carries the message's own sequence number `m.seq`.
  expected.Be32(m.cookieHigh).Be32(m.cookieLow).Be16(2).Text8("654321").Be16(3);
  expected.U8(0x1B).Raw({0x00, 0x08}).Zeros(24).Be16(m.seq).Zeros(16).U8(0x01).U8(0x00);
  expected.Be32(0).Raw({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00});
  EXPECT_EQ(Hex(body), Hex(expected.Get()));
  // These are the SNAC header bytes: family 0004, subtype 000B, then flags and request id, all
  // zero.
  EXPECT_EQ(Hex(Bytes(frames[0].data.begin(), frames[0].data.begin() + 10)),
            "00 04 00 0b 00 00 00 00 00 00");
}

TEST_F(MessagesTest, Channel2AwayRequestsCarryTheAwayMessage) {
  // Run once with an away text and once with an empty one. Both must get a reply ending in four
  // zero bytes followed by the current away text as an Lnts.
  for (const std::string away : {"gone fishing", ""}) {
    client.SetAutoAwayMessage(away);
    Ch2Message m;
    m.fromUin = "42";
    m.type = 0xE8;
    m.flags = 0x03;
    // Type 0xE8 with flags 3 and TLV 0x000F is treated as a request to be answered. The next test
    // drops the TLV and gets a reported reply instead.
    m.withTlvF = true;
    m.tail = ByteWriter().Lnts("").Get();
    const std::size_t from = SessionFrameCount();
    DeliverAndSettle(IncomingAdvancedMessage(m));
    auto frames = SessionFramesAfter(from, 1);
    ASSERT_EQ(frames.size(), 1u);
    const Bytes body = frames[0].SnacBody();
    const Bytes tail = ByteWriter().Be32(0).Lnts(away).Get();
    ASSERT_GE(body.size(), tail.size());
    EXPECT_EQ(Hex(Bytes(body.end() - static_cast<long>(tail.size()), body.end())), Hex(tail))
        << away;
  }
  EXPECT_TRUE(log.empty());  // a request with TLV 0x000F raises no event
}

TEST_F(MessagesTest, Channel2AwayReplyWithoutTlvFIsReported) {
  Ch2Message m;
  m.fromUin = "42";
  m.type = 0xE8;
  m.flags = 0x03;
  // The id in the event is the upper half of cookieLow: 0x00070000 gives 7. The type 0xE8 is shown
  // as 232.
  m.cookieLow = 0x00070000;
  m.tail = ByteWriter().Lnts("back soon").Get();
  DeliverAndSettle(IncomingAdvancedMessage(m));
  EXPECT_EQ(log, (std::vector<std::string>{"auto 42 7 232 back soon"}));
}

TEST_F(MessagesTest, Channel2PlugInMessagesByName) {
  // A plug-in message is an empty text, 20 zero bytes and the plug-in's name as a Text32Le,
  // followed by bytes that depend on the plug-in.
  auto plugin = [](const std::string& name, const Bytes& after) {
    return ByteWriter().Lnts("").Zeros(20).Text32Le(name).Raw(after).Take();
  };
  struct Case {
    std::string name;
    Bytes after;
    std::string expected;
    bool acknowledged;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"Request For Contacts", ByteWriter().Zeros(19).Text32Le("please").Take(), "contacts? 99 please", true},
      {"Contacts", ByteWriter().Zeros(4).Text32Le("2\xFE" "111\xFE" "Ann\xFE" "222\xFE" "Bob\xFE").Take(),
       "contacts 99 111=Ann;222=Bob;", true},
      {AnsiText("Контакты"), ByteWriter().Zeros(4).Text32Le("1\xFE" "5\xFE" "Eve\xFE").Take(), "contacts 99 5=Eve;",
       true},
      {"Web Page Address (URL)", ByteWriter().Zeros(19).Text32Le("site\xFEhttp://x").Take(), "url 99 site|http://x",
       true},
      {"File Transfer", ByteWriter().Zeros(19).Text32Le("doc").Be16(4000).Be16(0).Text16("a.txt").Be32(77).Take(),
       "ft 99 doc a.txt 77 4000", false},
      {"Something Else", {}, "", true},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Contacts arrive as a count, then UIN and name pairs split by 0xFE, giving
    // "111=Ann;222=Bob;". The Cyrillic name is handled like "Contacts". An unknown name is
    // acknowledged but raises nothing. File transfer is never acknowledged.
    log.clear();
    Ch2Message m;
    m.fromUin = "99";
    m.type = 0x1A;
    m.tail = plugin(c.name, c.after);
    const std::size_t from = SessionFrameCount();
    DeliverAndSettle(IncomingAdvancedMessage(m));
    // Waits only when an acknowledgement is expected. Otherwise it settles, so a stray frame would
    // still be counted.
    EXPECT_EQ(FramesSentAfter(from, c.acknowledged), c.acknowledged ? 1u : 0u) << c.name;
    EXPECT_EQ(
        log, c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected})
        << c.name;
  }
}

TEST_F(MessagesTest, Channel2OtherMessageTypes) {
  struct Case {
    std::uint8_t type;
    std::uint8_t flags;
    Bytes tail;
    std::string expected;
    bool acknowledged;
  };
  // The old file request carries no port, so the event shows port 0.
  const std::vector<Case> cases = {
      // URL: the whole rest after the first separator.
      {0x04, 0, ByteWriter().Lnts("d\xFEhttp://u\xFEv").Take(), "url 99 d|http://u\xFEv", true},
      // File request, old form: description, 4 bytes, file name, size; no acknowledgement.
      {0x03, 0, ByteWriter().Lnts("desc").Zeros(4).Lnts("f.bin").Le32(1234).Take(),
       "ft 99 desc f.bin 1234 0", false},
      {0x01, 0, ByteWriter().Lnts("").Take(), "", true},  // empty text: acknowledged, no event
      {0xE8, 0, ByteWriter().Lnts("not away").Take(), "", true},    // away type without flags 3
      {0x0D, 0, ByteWriter().Lnts("other type").Take(), "", true},  // no event for other types
  };
  for (const auto& c : cases) {
    log.clear();
    Ch2Message m;
    m.fromUin = "99";
    m.type = c.type;
    m.flags = c.flags;
    m.tail = c.tail;
    const std::size_t from = SessionFrameCount();
    DeliverAndSettle(IncomingAdvancedMessage(m));
    EXPECT_EQ(FramesSentAfter(from, c.acknowledged), c.acknowledged ? 1u : 0u)
        << std::hex << int{c.type};
    EXPECT_EQ(
        log, c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected})
        << std::hex << int{c.type};
  }
}

// A marker other than 0x1B ends decoding before any acknowledgement is sent, so neither an event
// nor a frame appears.
TEST_F(MessagesTest, Channel2WrongRequestKindOrMarkerIsDroppedWithoutAcknowledgement) {
  // A marker byte other than 0x1B ends the decoding silently.
  Bytes snac =
      IncomingAdvancedMessage(Ch2Message{"5", 1, 2, 3, 1, 0, false, ByteWriter().Lnts("x").Take()});
  // Find the 0x1B marker after TLV 0x2711 and change it.
  for (std::size_t i = 0; i + 5 < snac.size(); ++i)
    if (snac[i] == 0x27 && snac[i + 1] == 0x11) {
      // The marker is the first value byte of TLV 0x2711: two bytes of type and two of length come
      // before it.
      snac[i + 4] = 0x1C;
      break;
    }
  const std::size_t from = SessionFrameCount();
  DeliverAndSettle(snac);
  // Without this pause a late acknowledgement could arrive after the frame count has been
  // compared.
  Settle(50);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(SessionFrameCount(), from);
}

TEST_F(MessagesTest, Channel4TypedMessages) {
  struct Case {
    std::uint16_t type;
    std::string text;
    std::string expected;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {0x0001, "typed", "msg 31337 typed"},
      {0x0004, "desc\xFEhttp://a\xFE" "b", "url 31337 desc|http://a\xFE" "b"},
      {0x0104, "desc\xFEhttp://a", ""},  // URL with flags 1: no event
      {0x000D, "Ann\xFE\xFE\xFE" "ann@x\xFE" "IP: 1.2.3.4\r\nhello", "pager Ann|ann@x|1.2.3.4|hello"},
      {0x0001, "", ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    log.clear();
    // For the pager row, the fields split on 0xFE into the name, two empty fields, the e-mail and
    // a tail. The "IP: " line of the tail gives the address, and the text after CRLF gives the
    // message.
    DeliverAndSettle(IncomingTypedMessage("31337", c.type, ByteWriter().Lnts(c.text).Get()));
    EXPECT_EQ(
        log, c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected})
        << std::hex << c.type;
  }
}

// The sender's user-info block is stepped over by its TLV count and their
// lengths, whatever it holds; other message TLVs before TLV 0x0005 by their
// lengths. A block or TLV that runs past the frame raises nothing.
TEST_F(MessagesTest, Channel4StepsOverTheSendersBlockAndOtherTlvsByTheirLengths) {
  // The message TLV's value is a little-endian 31337, type 1 and the text "found" as an Lnts. Type
  // 1 shows as a "msg" event when it is found.
  const Bytes message = ByteWriter().Le32(31337).Le16(0x0001).Lnts("found").Take();
  const Bytes messageTlv = ByteWriter().Tlv(0x0005, message).Take();
  auto typed = [](const Bytes& afterUin) {
    // Builds SNAC(04,07) with cookie 1/2, channel 4 and sender "31337", followed by whatever
    // user-info block and TLVs a case supplies.
    return Snac(0x0004, 0x0007,
                ByteWriter().Be32(1).Be32(2).Be16(4).Text8("31337").Raw(afterUin).Get());
  };
  // A block of `n` TLVs whose values hold the bytes 00 05 a scan would stop at.
  auto block = [](int n) {
    ByteWriter w;
    w.Be16(0).Be16(n);
    // A reader that searched for the bytes 00 05 instead of stepping by lengths would stop inside
    // these values and misread them.
    for (int i = 0; i < n; ++i) w.Tlv(0x0006, Bytes{0x00, 0x05, 0x00, 0x05});
    return w.Take();
  };
  // Concatenates the parts in the order given, with nothing between them.
  auto join = [](std::initializer_list<Bytes> parts) {
    ByteWriter w;
    for (const Bytes& p : parts) w.Raw(p);
    return w.Take();
  };
  Bytes warned = block(1);
  // Byte 1 is the low byte of the first Be16, the warning level in the layout block() builds, so
  // the level becomes 200.
  warned[1] = 200;
  // A realistic block whose count claims one TLV more than the frame holds.
  Bytes overlong = UserInfoBlock();
  // Byte 3 is the low byte of the TLV count in that same layout, so the count becomes one higher
  // than the block holds.
  overlong[3] = static_cast<std::uint8_t>(overlong[3] + 1);
  struct Case {
    const char* name;
    Bytes afterUin;
    bool found;
  };
  // The "TLV length past the frame" case declares one TLV of type 3 that claims 400 bytes, which
  // runs over the message TLV and the end of the frame.
  const std::vector<Case> cases = {
      {"empty block", join({EmptyUserInfoBlock(), messageTlv}), true},
      {"a real client's six TLVs", join({UserInfoBlock(), messageTlv}), true},
      {"the server's four TLVs", join({ServerUserInfoBlock(), messageTlv}), true},
      {"nine TLVs", join({block(9), messageTlv}), true},
      {"another message TLV first",
       join({block(2), ByteWriter().Tlv(0x0006, Bytes{0, 5}).Take(), messageTlv}), true},
      {"warning level 200 (20.0%)", join({warned, messageTlv}), true},
      {"no message TLV", join({UserInfoBlock(), ByteWriter().Tlv(0x0006, "").Take()}), false},
      {"block count past the frame", join({overlong, messageTlv}), false},
      {"TLV length past the frame",
       join({ByteWriter().Be16(0).Be16(1).Be16(0x0003).Be16(400).Take(), messageTlv}), false},
      // A lone 05 byte where the warning level stands is no layout a server
      // sends: it is read as a warning level and finds no message TLV.
      {"a lone 05 byte and 40 bytes", ByteWriter().U8(5).Zeros(40).Raw(message).Take(), false},
  };
  for (const auto& c : cases) {
    log.clear();
    DeliverAndSettle(typed(c.afterUin));
    EXPECT_EQ(log,
              c.found ? std::vector<std::string>{"msg 31337 found"} : std::vector<std::string>{})
        << c.name;
  }
}

TEST_F(MessagesTest, Channel4SmsReply) {
  const std::string xml =
      "<sms_message><source>ICQ</source><sender>+100</sender><text>\xD0\xB0!</text><time>noon</time></sms_message>";
  // The SMS data follows 20 zero bytes: the name "ICQSMS", 7 zero bytes, then the XML prefixed by
  // its little-endian length.
  Bytes extra = ByteWriter().Zeros(20).Text32Le("ICQSMS").Zeros(7).Le32(xml.size()).Raw(xml).Take();
  DeliverAndSettle(IncomingTypedMessage("1002", 0x001A, ByteWriter().Lnts("ignored").Get(), extra));
  // The Lnts text "ignored" is not reported. The fields come from the XML in the order source,
  // sender, time, text, and the UTF-8 "\xD0\xB0" becomes 0xE0.
  EXPECT_EQ(log, (std::vector<std::string>{"sms ICQ|+100|noon|\xE0!"}));
}

TEST_F(MessagesTest, AcknowledgementsOfSentMessages) {
  // A server acknowledgement reports the low cookie half as the id: 0x00001234 gives 4660, for UIN
  // 777.
  DeliverAndSettle(
      Snac(0x0004, 0x000C, ByteWriter().Be32(0).Be32(0x00001234).Be16(1).Text8("777").Get()));
  // Peer acknowledgement: accept status 4 with a text, status 0 without, 1 ignored.
  auto peerAck = [](std::uint8_t type, std::uint8_t accept, const std::string& text) {
    ByteWriter b;
    // The cookie's second half starts with 0x0042, so the id becomes 66, just as 0x00070000 gave
    // 7. The accept status sits after the type and a zero byte.
    b.Be32(0)
        .Be16(0x0042)
        .Be16(0)
        .Be16(2)
        .Text8("888")
        .Be16(3)
        .Zeros(45)
        .U8(type)
        .U8(0)
        .U8(accept)
        .Zeros(3);
    b.Lnts(text);
    return Snac(0x0004, 0x000B, b.Get());
  };
  DeliverAndSettle(peerAck(0x01, 4, "I am away"));
  DeliverAndSettle(peerAck(0x01, 0, "not read"));
  DeliverAndSettle(peerAck(0x01, 1, "ignored"));
  DeliverAndSettle(peerAck(0xE8, 9, "auto text"));
  // Status 4 keeps the text. Status 0 is reported with an empty text, so "not read" is dropped.
  // Status 1 raises nothing. Type 0xE8 becomes an auto response regardless of the status of 9.
  EXPECT_EQ(log, (std::vector<std::string>{"ack 777 4660", "advack 888 66 4 I am away",
                                           "advack 888 66 0 ", "auto 888 66 232 auto text"}));
}

TEST_F(MessagesTest, SendTextSendsExactlyOneMessageFrame) {
  const std::size_t from = SessionFrameCount();
  client.SendText(654321, "hello");
  auto frames = SessionFramesAfter(from, 1);
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_TRUE(frames[0].IsSnac(0x0004, 0x0006));
  const Bytes body = frames[0].SnacBody();
  EXPECT_EQ(Hex(Bytes(body.begin(), body.begin() + 4)), "00 00 00 00");
  // Skips the eight cookie bytes. The rest must be channel 1, the UIN, TLV 2 holding TLV 0x0501
  // and TLV 0x0101 (four zero bytes before the text), then an empty TLV 6.
  const std::string tail = ToText(Bytes(body.begin() + 8, body.end()));
  EXPECT_EQ(Hex(FromText(tail)),
            Hex(ByteWriter()
                    .Be16(1)
                    .Text8("654321")
                    .Tlv(0x0002, ByteWriter()
                                     .Tlv(0x0501, Bytes{1})
                                     .Tlv(0x0101, ByteWriter().Be32(0).Raw("hello").Get())
                                     .Get())
                    .Be16(6)
                    .Be16(0)
                    .Get()));
  // Once signed off, SendText must send nothing, and the frame count confirms it.
  client.SignOff();
  const std::size_t after = SessionFrameCount();
  client.SendText(654321, "ignored");
  Settle(50);
  EXPECT_EQ(SessionFrameCount(), after);
}

TEST_F(MessagesTest, OfflineMessagesThenTheirDeletion) {
  DeliverAndSettle(MetaReply(kBotUin, 0x0041, 2,
                             OfflineMessageBody(555, 2024, 2, 29, 13, 30, 0x0001, "stored")));
  // Invalid date fields: the message still arrives, with the zero date-time.
  DeliverAndSettle(MetaReply(kBotUin, 0x0041, 2,
                             OfflineMessageBody(556, 2023, 2, 29, 10, 0, 0x0001, "bad date")));
  DeliverAndSettle(MetaReply(kBotUin, 0x0041, 2,
                             OfflineMessageBody(557, 2024, 13, 1, 10, 0, 0x0001, "bad month")));
  // Set only here, before the first offline URL is delivered. The plain messages above use the
  // fixture's message handler.
  client.OnOfflineURLRecv = [this](TICQClient*, double when, const std::string& d,
                                   const std::string& u, const std::string& uin) {
    log.push_back("offline url " + uin + " " + std::to_string(when) + " " + d + "|" + u);
  };
  DeliverAndSettle(MetaReply(kBotUin, 0x0041, 2,
                             OfflineMessageBody(558, 2000, 1, 1, 0, 0, 0x0004, "d\xFEu\xFEv")));
  DeliverAndSettle(MetaReply(kBotUin, 0x0041, 2,
                             OfflineMessageBody(559, 2000, 1, 1, 0, 0, 0x000D,
                                                "Bo\xFE\xFE\xFE"
                                                "b@x\xFEIP: 5.6.7.8\r\nhi")));
  // Type 0x0101 carries flags and raises nothing, and the empty text after it raises nothing
  // either. Neither appears in the log.
  DeliverAndSettle(
      MetaReply(kBotUin, 0x0041, 2, OfflineMessageBody(560, 2000, 1, 1, 0, 0, 0x0101, "flagged")));
  DeliverAndSettle(
      MetaReply(kBotUin, 0x0041, 2, OfflineMessageBody(561, 2000, 1, 1, 0, 0, 0x0001, "")));
  // 2024-02-29 is day 45351; 13:30 is 0.5625 of a day; 2000-01-01 is day 36526.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "offline 555 45351.562500 stored", "offline 556 0.000000 bad date",
                     "offline 557 0.000000 bad month", "offline url 558 36526.000000 d|u\xFEv",
                     "pager Bo|b@x|5.6.7.8|hi"}));
  const std::size_t from = SessionFrameCount();
  // Reply 0x0042 ends the offline messages and makes the client send exactly one deletion request,
  // SNAC(15,02).
  DeliverAndSettle(MetaReply(kBotUin, 0x0042, 2, {}));
  auto frames = SessionFramesAfter(from, 1);
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_TRUE(frames[0].IsSnac(0x0015, 0x0002));
  EXPECT_EQ(Hex(Bytes(frames[0].data.begin() + 6, frames[0].data.begin() + 10)),
            "00 01 00 02");  // request id
  // The TLV value starts with Le16(8), which is the length of the bytes after it: 4 for the UIN
  // plus 2 plus 2.
  EXPECT_EQ(Hex(frames[0].SnacBody()),
            Hex(ByteWriter()
                    .Tlv(0x0001, ByteWriter().Le16(8).Le32(kBotUin).Le16(0x3E).Le16(2).Get())
                    .Get()));
}

}  // namespace
}  // namespace kestrava::testing
