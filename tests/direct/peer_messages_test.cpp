// The client's reading of peer packets: what each kind of packet raises and
// what goes back to the peer. Packets are built and scrambled as a peer
// does; answers are unscrambled and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "direct/PeerMessages.h"
#include "toolkit/DcCrypt.h"
#include "toolkit/PacketBuffer.h"
#include "support/peer_client.h"

namespace kestrava::testing {
namespace {

constexpr std::uint32_t kUIN = 7654321;

void PutLe(PeerBytes& b, std::uint32_t v, int size) {
  for (int i = 0; i < size; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutText32(PeerBytes& b, std::string_view s) {
  PutLe(b, static_cast<std::uint32_t>(s.size()), 4);
  b.insert(b.end(), s.begin(), s.end());
}

// Body of a plug-in message (type 0x1A) after the header: 25 bytes before
// the name, the name, 19 bytes, then `tail`.
PeerBytes PluginBody(std::string_view name, const PeerBytes& tail) {
  PeerBytes b(25, 0);
  PutText32(b, name);
  b.insert(b.end(), 19, 0);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

struct Recorder {
  std::vector<std::string> events;
  std::vector<TTextForm> forms;  // of plain messages, as told before their event
  std::vector<PeerBytes> sent;   // unscrambled answers
  std::vector<bool> sentCheckOk;
  TPeerMessageSink sink;

  Recorder() {
    sink.AutoAwayMessage = "gone fishing";
    sink.MessageRecv = [this](const std::string& m, const std::string& u) {
      events.push_back("msg " + u + " " + m);
    };
    sink.MessageForm = [this](std::uint32_t uin, TTextForm form) {
      EXPECT_EQ(uin, kUIN);
      EXPECT_TRUE(events.empty()) << "the form is told before the message";
      forms.push_back(form);
    };
    sink.URLRecv = [this](const std::string& d, const std::string& url, const std::string& u) {
      events.push_back("url " + u + " " + d + " | " + url);
    };
    sink.ContactListRecv = [this](const std::string& u, std::vector<std::string> list) {
      std::string s = "contacts " + u;
      for (auto& l : list) s += " " + l;
      events.push_back(s);
    };
    sink.ContactListRequest = [this](const std::string& u, const std::string& r) {
      events.push_back("request " + u + " " + r);
    };
    sink.FTRequest = [this](const TPeerFileRequest& f) {
      events.push_back("file " + std::to_string(f.UIN) + " " + f.Description + " " + f.FileName +
                       " " + std::to_string(f.FileSize) + " port " + std::to_string(f.Port) +
                       " seq " + std::to_string(f.Seq));
    };
    sink.DirectPacketAck = [this](std::uint16_t id) {
      events.push_back("ack " + std::to_string(id));
    };
    sink.AckFileRequest = [this](std::uint32_t uin, std::uint16_t port, std::uint16_t seq) {
      events.push_back("file ack " + std::to_string(uin) + " port " + std::to_string(port) +
                       " seq " + std::to_string(seq));
    };
    sink.SendToPeer = [this](std::uint32_t uin, TPacketBuffer& p) {
      EXPECT_EQ(uin, kUIN);
      PeerBytes b(p.Data, p.Data + p.Cursor);
      sentCheckOk.push_back(DcDecrypt(b.data(), b.size(), 8));
      sent.push_back(b);
      return true;
    };
  }

  // Feeds a packet as the session lends it: a frame in a record whose bytes
  // past the frame hold leftovers of earlier traffic.
  void Feed(const PeerBytes& packet, std::uint32_t length = 0) {
    TPacketBuffer record;
    std::memset(record.Data, 0xAB, sizeof record.Data);
    const PeerBytes frame = Framed(packet);
    std::memcpy(record.Data, frame.data(), frame.size());
    record.Cursor = static_cast<std::uint16_t>(length ? length : frame.size());
    HandlePeerPacket(sink, kUIN, record, record.Cursor);
  }
};

// An unscrambled answer is, byte for byte, an acknowledgement (command
// 0x07DA, status 00 00) for `seq` and `type` followed by 00 00 and `tail`;
// only the four check bytes after the start byte are the scrambler's.
void ExpectAck(const PeerBytes& b, std::uint16_t seq, std::uint16_t type, const PeerBytes& tail) {
  ASSERT_GE(b.size(), 5u);
  PeerBytes expected{0x02, b[1], b[2], b[3], b[4], 0xDA, 0x07, 0x0E, 0x00};
  PutLe(expected, seq, 2);
  expected.insert(expected.end(), 12, 0);
  PutLe(expected, type, 2);
  expected.insert(expected.end(), {0x00, 0x00, 0x00, 0x00});
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(b, expected);
}

// What follows the header and 00 00 in an acknowledgement with an empty
// text: the empty text 01 00 00, the text colour and the background colour.
const PeerBytes kEmptyAckTail{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00};

struct DecodeCase {
  const char* name;
  std::uint16_t command;
  std::uint16_t type;
  PeerBytes body;
  std::vector<std::string> events;
  bool acked;
};

TEST(PeerMessages, EachPacketKindRaisesItsEventAndIsAnsweredAsAPeerExpects) {
  PeerBytes contacts, web, reason, file, fileAck;
  {
    const std::string list =
        "2\xFE"
        "111\xFE"
        "Ann\xFE"
        "222\xFE"
        "Bob\xFE";
    PutText32(contacts, list);
    PutText32(web,
              "Our site\xFE"
              "http://example.org/");
    PutText32(reason, "please");
    PutText32(file, "holiday photos");
    file.push_back(0x13);  // port 0x1388, big-endian
    file.push_back(0x88);
    PutLe(file, 0, 2);
    PutLe(file, 8, 2);  // name length with its zero
    for (char c : std::string("pic.jpg")) file.push_back(static_cast<std::uint8_t>(c));
    file.push_back(0);
    PutLe(file, 123456, 4);
    PutText32(fileAck, "ok");
    fileAck.push_back(0x13);  // the port the peer listens on, big-endian
    fileAck.push_back(0x89);
  }
  const DecodeCase cases[] = {
      {"plain message", 0x07EE, 0x0001, PlainMessageBody("list 2"), {"msg 7654321 list 2"}, true},
      {"empty plain message is only acknowledged", 0x07EE, 0x0001, PlainMessageBody(""), {}, true},
      {"contacts",
       0x07EE,
       0x001A,
       PluginBody("Contacts", contacts),
       {"contacts 7654321 111=Ann 222=Bob"},
       true},
      {"web page address",
       0x07EE,
       0x001A,
       PluginBody("Send Web Page Address (URL)", web),
       {"url 7654321 Our site | http://example.org/"},
       true},
      {"request for contacts",
       0x07EE,
       0x001A,
       PluginBody("Request For Contacts", reason),
       {"request 7654321 please"},
       true},
      {"file offer is not acknowledged",
       0x07EE,
       0x001A,
       PluginBody("File", file),
       {"file 7654321 holiday photos pic.jpg 123456 port 5000 seq 9"},
       false},
      {"unknown plug-in", 0x07EE, 0x001A, PluginBody("Greeting Card", {}), {}, true},
      {"other message type", 0x07EE, 0x0004, PlainMessageBody("x"), {}, true},
      {"acknowledgement from the peer", 0x07DA, 0x0001, PlainMessageBody(""), {"ack 9"}, false},
      {"acknowledgement of a file offer",
       0x07DA,
       0x001A,
       PluginBody("File", fileAck),
       {"file ack 7654321 port 5001 seq 9", "ack 9"},
       false},
      {"cancel", 0x07D0, 0x0001, PlainMessageBody(""), {}, false},
      {"unknown command", 0x0123, 0x0001, PlainMessageBody(""), {}, true},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    r.Feed(ScrambledMessage(c.command, c.type, 9, c.body));
    EXPECT_EQ(r.events, c.events);
    ASSERT_EQ(r.sent.size(), c.acked ? 1u : 0u);
    if (c.acked) {
      EXPECT_TRUE(r.sentCheckOk[0]) << "the acknowledgement must pass the peer's check";
      ExpectAck(r.sent[0], 9, 0x0001, kEmptyAckTail);
      EXPECT_EQ(r.sent[0].size(), 40u);
    }
  }
}

// A plain message whose colours are followed by the UTF-8 mark is read as
// UTF-8 (the peer reads Unicode); without it, or with another mark, its
// bytes are the text, in the peer's code page.
TEST(PeerMessages, PlainTextMarkedUtf8IsConvertedAndItsFormTold) {
  const std::string utf8 = "\xD1\x81\xD1\x82\xD0\xBE\xD0\xBF";  // "стоп"
  const std::string cp1251 = "\xF1\xF2\xEE\xEF";                // the same in Windows-1251
  auto marked = [](std::string_view text, std::string_view mark) {
    PeerBytes body = PlainMessageBody(text);
    PutText32(body, mark);
    return body;
  };
  PeerBytes cutMark = PlainMessageBody(utf8);
  PutLe(cutMark, 38, 4);  // a mark the packet ends inside
  const struct {
    const char* name;
    PeerBytes body;
    std::string text;
    TTextForm form;
  } cases[] = {
      {"marked UTF-8", marked(utf8, kUtf8TextMark), cp1251, TTextForm::Unicode},
      {"ASCII marked UTF-8", marked("list 2", kUtf8TextMark), "list 2", TTextForm::Unicode},
      {"code page", PlainMessageBody(cp1251), cp1251, TTextForm::CodePage},
      {"ASCII", PlainMessageBody("list 2"), "list 2", TTextForm::Ascii},
      {"the rich-text mark", marked(utf8, "{97B12751-243C-4334-AD22-D6ABF73F1492}"), utf8,
       TTextForm::CodePage},
      {"a mark cut off", cutMark, utf8, TTextForm::CodePage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    r.Feed(ScrambledMessage(0x07EE, 0x0001, 4, c.body));
    EXPECT_EQ(r.events, (std::vector<std::string>{"msg 7654321 " + c.text}));
    EXPECT_EQ(r.forms, (std::vector<TTextForm>{c.form}));
    ASSERT_EQ(r.sent.size(), 1u);
    ExpectAck(r.sent[0], 4, 0x0001, kEmptyAckTail);
  }
}

TEST(PeerMessages, RichTextIsFlattenedWhenAsked) {
  Recorder r;
  r.sink.ConvertToPlaintext = true;
  r.Feed(ScrambledMessage(0x07EE, 1, 3, PlainMessageBody("{\\rtf1\\ansi Hello\\par World}")));
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0], "msg 7654321 Hello\r\nWorld");
}

TEST(PeerMessages, AwayMessageRequestGetsTheAutoAwayTextOnly) {
  const std::string longText(300, 'z');  // the answer outgrows the scrambler's 255-byte cap
  const struct {
    std::uint16_t type;
    std::string text;
  } cases[] = {
      {0x03E8, "gone fishing"},
      {0x03E9, "gone fishing"},
      {0x03EA, "gone fishing"},
      {0x03EB, "gone fishing"},
      {0x03EC, "gone fishing"},
      {0xFFFF, "gone fishing"},
      {0x03E8, ""},
      {0x03E8, longText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    SCOPED_TRACE(c.text.size());
    Recorder r;
    r.sink.AutoAwayMessage = c.text;
    r.Feed(ScrambledMessage(0x07EE, c.type, 77, PlainMessageBody("")));
    EXPECT_TRUE(r.events.empty());
    ASSERT_EQ(r.sent.size(), 1u);
    EXPECT_TRUE(r.sentCheckOk[0]);
    // The header with the request's type, 00 00, then the text with its
    // length (counting the zero) and the zero; an empty text is 00 00.
    PeerBytes tail;
    if (c.text.empty()) {
      tail = {0x00, 0x00};
    } else {
      PutLe(tail, static_cast<std::uint32_t>(c.text.size() + 1), 2);
      tail.insert(tail.end(), c.text.begin(), c.text.end());
      tail.push_back(0);
    }
    ExpectAck(r.sent[0], 77, c.type, tail);
  }
}

TEST(PeerMessages, DamagedOrForeignPacketsAreIgnored) {
  PeerBytes good = ScrambledMessage(0x07EE, 1, 5, PlainMessageBody("stop all"));
  PeerBytes flipped = good;
  flipped[3] ^= 0x40;  // the check value no longer matches
  PeerBytes wrongStart = good;
  wrongStart[0] = 3;
  struct {
    const char* name;
    PeerBytes packet;
    std::uint32_t length;  // 0: the whole frame
  } cases[] = {
      {"check fails", flipped, 0},
      {"start byte is not 2", wrongStart, 0},
      {"only the kind byte (as any non-message frame is passed on)", good, 3},
      {"cut inside the header", good, 2 + 20},
      {"handshake acknowledgement", PeerBytes{1, 0, 0, 0}, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    r.Feed(c.packet, c.length);
    EXPECT_TRUE(r.events.empty());
    EXPECT_TRUE(r.sent.empty());
  }
}

TEST(PeerMessages, TextsEndWithThePacketNotWithWhatLiesBehindIt) {
  // Texts whose length fields claim far more bytes than the packet holds:
  // the text is what the packet has, without the leftovers (0xAB) in the
  // record behind the frame and without padding.
  PeerBytes plain;
  PutLe(plain, 0, 2);
  PutLe(plain, 4000, 2);
  for (char c : std::string("abc")) plain.push_back(static_cast<std::uint8_t>(c));
  PeerBytes reason;
  PutLe(reason, 100, 4);
  reason.push_back('p');
  reason.push_back('l');
  struct {
    const char* name;
    std::uint16_t type;
    PeerBytes body;
    std::string event;
  } cases[] = {
      {"plain message", 0x0001, plain, "msg 7654321 abc"},
      {"request for contacts", 0x001A, PluginBody("Request For Contacts", reason),
       "request 7654321 pl"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    r.Feed(ScrambledMessage(0x07EE, c.type, 1, c.body));
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0], c.event);
  }
}

}  // namespace
}  // namespace kestrava::testing
