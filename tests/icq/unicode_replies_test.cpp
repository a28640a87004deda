// Messages in the form their recipient reads: SendText writes UCS-2
// (character set 2) to a contact whose client announced the Unicode-messages
// capability or wrote in Unicode, and the old Windows-1251 bytes (character
// set 0) to any other; long UCS-2 texts go as several messages that fit.
#include <gtest/gtest.h>

#include "icq/client_fixture.h"
#include "platform/CodePage.h"
#include "support/oscar_captures.h"
#include "toolkit/MessageText.h"

namespace kestrava::testing {
namespace {

const std::string kEmptyList = AnsiText("Список пуст");  // the bot's "the list is empty"

// The character set and text of a message send (04,06).
struct SentMessage {
  std::uint16_t charset = 0xFFFF;
  std::string text;
};
SentMessage ReadSent(const OscarFrame& f) {
  const std::optional<MessageSend> m = ReadMessageSend(f);
  return m ? SentMessage{m->charset, ToText(m->text)} : SentMessage{};
}

// The message send's bytes with the random half of its cookie zeroed.
Bytes WithoutCookie(Bytes snac) {
  for (std::size_t i = 14; i < 18 && i < snac.size(); ++i) snac[i] = 0;
  return snac;
}

Bytes Capabilities(std::initializer_list<std::uint8_t> fifth) {
  Bytes caps = FromHex("09 46 13 49 4C 7F 11 D1 82 22 44 45 53 54 00 00");
  caps.insert(caps.end(), fifth);
  return caps;
}
const Bytes kWithUnicode = Capabilities(
    {0x09, 0x46, 0x13, 0x4E, 0x4C, 0x7F, 0x11, 0xD1, 0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0, 0});
const Bytes kWithoutUnicode = Capabilities({});

// A client signed on to the scripted server as the bot's is, with one
// contact on its list; what it learns stays with it.
class Sender {
 public:
  Sender(OscarServer& server, const std::string& contact) : server_(server) {
    client.SetICQServer("127.0.0.1");
    client.SetICQPort(server.LoginPort());
    client.SetUIN(kBotUin);
    client.SetPassword(kBotPassword);
    client.SetDisableDirectConnections(true);
    client.SetContactList({contact});
    client.OnPktParse = [this](TICQClient*, const std::uint8_t*, std::uint32_t, bool incoming) {
      if (incoming) ++seen_;
    };
    client.SignOn(0, false);
    EXPECT_TRUE(WaitFor([this] { return client.SignedOn(); })) << "no login";
    conn_ = server.LastConnection(OscarRole::Session);
  }
  ~Sender() {
    client.OnPktParse = nullptr;
    client.SignOff();
  }
  // A SNAC from the server, read by the client (and whatever it causes).
  void Deliver(const Bytes& snac) {
    const std::size_t before = seen_;
    ASSERT_TRUE(server_.SendSnac(conn_, snac));
    ASSERT_TRUE(WaitFor([&] { return seen_ > before; }));
  }
  // Sends `text` to `uin`; the `count` message sends the server recorded.
  std::vector<OscarFrame> Send(std::uint32_t uin, const std::string& text, std::size_t count = 1) {
    const std::size_t from = Sends().size();
    client.SendText(uin, text);
    WaitFor([&] { return Sends().size() >= from + count; });
    const auto all = Sends();
    return std::vector<OscarFrame>(all.begin() + static_cast<long>(from), all.end());
  }
  TICQClient client;

 private:
  std::vector<OscarFrame> Sends() const {
    std::vector<OscarFrame> out;
    for (const OscarFrame& f : server_.FramesOf(OscarRole::Session))
      if (f.conn == conn_ && f.IsSnac(0x0004, 0x0006)) out.push_back(f);
    return out;
  }

  OscarServer& server_;
  int conn_ = 0;
  std::size_t seen_ = 0;
};

using UnicodeReplies = ClientFixture;

// The owners of the captured sessions, their frames replayed to a client
// that has the owner on its contact list as the bot does; then the bot's
// "the list is empty" to the owner, byte for byte.
TEST_F(UnicodeReplies, TheCapturedOwnersGetTheFormTheirClientsRead) {
  std::string error;
  // The owner's message send as the client must build it in UCS-2: the
  // text's eleven characters, two bytes each.
  const Bytes ucs2ToRealClient = FromHex(
      "00 04 00 06 00 00 00 00 00 00  00 00 00 00 00 00 00 00  00 01  06 31 30 30 30 31 32"
      "00 02 00 23  05 01 00 01 01  01 01 00 1A  00 02 00 00"
      "04 21 04 3F 04 38 04 41 04 3E 04 3A 00 20 04 3F 04 43 04 41 04 42  00 06 00 00");
  struct Case {
    const char* name;
    const char* file;
    int conn;  // the bot's session in the capture
    std::uint32_t owner;
    bool unicode;
  } cases[] = {
      // The real console client's presence lists the capability.
      {"presence of the real client", "server-a-owner-asks.txt", 4, 100012, true},
      // The server refused the owner's presence; the user-info block before
      // the real client's own messages lists its capabilities.
      {"messages of the real client", "server-a-authorization.txt", 4, 100012, true},
      // A client whose presence does not list it, and whose messages came as
      // ASCII: the bot's captured answer, unchanged.
      {"owner without the capability", "server-b-session.txt", 2, 200002, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Capture capture = ReadCapture(OscarCapturesFolder() + "/" + c.file, &error);
    ASSERT_EQ(error, "");
    Sender bot(server, std::to_string(c.owner));
    for (const CapturedFrame& f : capture.frames) {
      const bool presenceOrMessage = f.payload.size() > 4 && f.payload[0] == 0x00 &&
                                     (f.payload[1] == 0x03 || f.payload[1] == 0x04) &&
                                     f.payload[2] == 0x00 &&
                                     (f.payload[3] == 0x0B || f.payload[3] == 0x07);
      if (f.FromServer() && f.conn == c.conn && f.channel == 2 && presenceOrMessage)
        bot.Deliver(f.payload);
    }
    EXPECT_EQ(bot.client.ReadsUnicode(c.owner), c.unicode);
    const auto sent = bot.Send(c.owner, kEmptyList);
    ASSERT_EQ(sent.size(), 1u);
    Bytes expected = ucs2ToRealClient;
    if (!c.unicode) {
      // The bot's own answer in that capture.
      expected.clear();
      for (const CapturedFrame& f : capture.frames) {
        if (f.direction == "C>S" && f.conn == c.conn && f.channel == 2 && f.payload.size() > 4 &&
            f.payload[1] == 0x04 && f.payload[3] == 0x06 &&
            ToText(f.payload).find(kEmptyList) != std::string::npos)
          expected = f.payload;
      }
      ASSERT_FALSE(expected.empty());
    }
    EXPECT_EQ(Hex(WithoutCookie(sent[0].data)), Hex(WithoutCookie(expected)));
  }
}

// What the client learns of a contact, in order, and the form of the next
// message to it.
TEST_F(UnicodeReplies, TheLatestCapabilitiesAndTheFormOfTheContactsMessagesDecide) {
  const std::string owner = "424242";
  const Bytes ascii = FromText("help");
  const Bytes ucs2 = FromHex("00 68 00 65 00 6C 00 70");  // "help"
  const Bytes cp1251 = FromText(AnsiText("стоп"));
  auto presence = [&](const Bytes& caps) {
    return PresenceSnac(owner, 0, DcInfoTlv(0x7F000001, 42100, 0), caps);
  };
  // Channel 1, the sender's block without a capability list.
  auto plain = [](const std::string& from, const Bytes& text, std::uint16_t charset) {
    return IncomingPlainMessage(from, text, charset, 1, 2, EmptyUserInfoBlock());
  };
  Ch2Message utf8;
  utf8.fromUin = owner;
  utf8.senderInfo = EmptyUserInfoBlock();
  utf8.tail = ByteWriter()
                  .Lnts("\xD1\x81\xD1\x82\xD0\xBE\xD0\xBF")  // "стоп" in UTF-8
                  .Le32(0)
                  .Le32(0x00FFFFFF)
                  .Text32Le(kUtf8TextMark)
                  .Take();
  struct Case {
    const char* name;
    std::vector<Bytes> events;
    std::string to;
    std::uint16_t charset;
  } cases[] = {
      {"nothing known", {}, owner, 0},
      {"presence lists the capability", {presence(kWithUnicode)}, owner, 2},
      {"a later presence without it",
       {presence(kWithUnicode), presence(kWithoutUnicode)},
       owner,
       0},
      {"the sender's block of a message lists it",
       {IncomingPlainMessage(owner, ascii, 0, 1, 2, UserInfoBlock())},
       owner,
       2},
      {"a message in UCS-2", {plain(owner, ucs2, 2)}, owner, 2},
      {"a presence without it, then UCS-2",
       {presence(kWithoutUnicode), plain(owner, ucs2, 2)},
       owner,
       2},
      {"UCS-2, then ASCII as character set 0",
       {plain(owner, ucs2, 2), plain(owner, ascii, 0)},
       owner,
       2},
      {"UCS-2, then code-page text", {plain(owner, ucs2, 2), plain(owner, cp1251, 0)}, owner, 0},
      {"code-page text alone", {plain(owner, cp1251, 0)}, owner, 0},
      {"UTF-8 marked so on channel 2", {IncomingAdvancedMessage(utf8)}, owner, 2},
      // Strangers: only the latest one is remembered, and the owner stays.
      {"the latest stranger", {plain("111", ucs2, 2)}, "111", 2},
      {"an earlier stranger", {plain("111", ucs2, 2), plain("222", ucs2, 2)}, "111", 0},
      {"the owner among strangers",
       {presence(kWithUnicode), plain("111", ucs2, 2), plain("222", ucs2, 2)},
       owner,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sender bot(server, owner);
    for (const Bytes& snac : c.events) bot.Deliver(snac);
    const auto sent = bot.Send(TextToNumber(c.to), kEmptyList);
    ASSERT_EQ(sent.size(), 1u);
    const SentMessage m = ReadSent(sent[0]);
    EXPECT_EQ(m.charset, c.charset);
    EXPECT_EQ(m.text, c.charset == 2 ? AnsiToUcs2Be(kEmptyList) : kEmptyList);
  }
}

// A plain message on channel 2 marked UTF-8 after its colours is read as
// UTF-8; without the mark, or with another one, its bytes are the text.
TEST_F(UnicodeReplies, Channel2PlainTextMarkedUtf8IsConverted) {
  const std::string utf8 = "\xD1\x81\xD1\x82\xD0\xBE\xD0\xBF";  // "стоп"
  struct Case {
    const char* name;
    Bytes tail;  // after the text and its colours
    std::string expected;
  } cases[] = {
      {"marked UTF-8", ByteWriter().Text32Le(kUtf8TextMark).Take(), AnsiText("стоп")},
      {"marked in lower case with a closing zero",
       ByteWriter().Text32Le(std::string("{0946134e-4c7f-11d1-8222-444553540000}\0", 39)).Take(),
       AnsiText("стоп")},
      {"no mark", {}, utf8},
      {"the rich-text mark", ByteWriter().Text32Le("{97B12751-243C-4334-AD22-D6ABF73F1492}").Take(),
       utf8},
      {"a mark cut off by the frame's end", ByteWriter().Le32(38).Raw("{0946134E").Take(), utf8},
  };
  SignOnAndWait();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ch2Message m;
    m.fromUin = "654321";
    m.tail = ByteWriter().Lnts(utf8).Le32(0).Le32(0x00FFFFFF).Raw(c.tail).Take();
    log.clear();
    DeliverAndSettle(IncomingAdvancedMessage(m));
    EXPECT_EQ(log, (std::vector<std::string>{"msg 654321 " + c.expected}));
  }
}

// A UCS-2 text longer than one message goes as several, each a whole
// message the server takes: at most 8,000 bytes with the longest UIN, an
// even number of text bytes, cut after a line where one ends in the second
// half of the piece; joined they are the text.
TEST_F(UnicodeReplies, LongUcs2TextsGoAsSeveralMessagesThatFit) {
  const std::uint32_t owner = 4000000000u;  // ten digits: the longest message header
  Sender bot(server, std::to_string(owner));
  bot.Deliver(
      PresenceSnac(std::to_string(owner), 0, DcInfoTlv(0x7F000001, 42100, 0), kWithUnicode));
  std::string lines;
  for (int i = 0; lines.size() < 9000; ++i)
    lines += AnsiText("ID=") + std::to_string(1000 + i) + AnsiText("  Закачано\r\r");
  const std::string unbroken(8000, '\xE6');  // "ж"
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::size_t> pieceLengths;  // characters; 0: only checked to fit
  } cases[] = {
      {"lines", lines, {0, 0, 0}},
      {"one line", unbroken, {3950, 3950, 100}},
      {"exactly one message", std::string(kUcs2CharsPerMessage, '\xE6'), {3950}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sent = bot.Send(owner, c.text, c.pieceLengths.size());
    ASSERT_EQ(sent.size(), c.pieceLengths.size());
    std::string joined;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_LE(sent[i].data.size(), 8000u);
      const SentMessage m = ReadSent(sent[i]);
      EXPECT_EQ(m.charset, 2);
      ASSERT_EQ(m.text.size() % 2, 0u);
      const std::string piece = Utf16ToCodePage(Ucs2BeToUtf16(m.text), CodePage::Win1251);
      EXPECT_LE(piece.size(), kUcs2CharsPerMessage);
      if (c.pieceLengths[i] != 0) {
        EXPECT_EQ(piece.size(), c.pieceLengths[i]);
      }
      if (c.text == lines && i + 1 < sent.size()) {
        EXPECT_EQ(piece.substr(piece.size() - 2), "\r\r") << "cut after a whole line";
        EXPECT_GT(piece.size(), kUcs2CharsPerMessage / 2);
      }
      joined += piece;
    }
    EXPECT_EQ(joined, c.text);
  }
}

}  // namespace
}  // namespace kestrava::testing
