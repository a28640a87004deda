// The client's reading of peer packets: what each kind of packet raises and
// what goes back to the peer. Packets are built and scrambled as a peer
// does; answers are unscrambled and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "direct/PeerMessages.h"
#include "icq/toolkit/DcCrypt.h"
#include "icq/toolkit/PacketBuffer.h"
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
  std::vector<PeerBytes> sent;  // unscrambled answers
  std::vector<bool> sentCheckOk;
  TPeerMessageSink sink;

  Recorder() {
    sink.AutoAwayMessage = "gone fishing";
    sink.MessageRecv = [this](const std::string& m, const std::string& u) {
      events.push_back("msg " + u + " " + m);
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
    sink.DirectPacketAck = [this](std::uint16_t id) { events.push_back("ack " + std::to_string(id)); };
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

std::uint16_t Le16(const PeerBytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// An answer is an acknowledgement (command 0x07DA) for `seq` and `type`.
void ExpectAck(const PeerBytes& b, std::uint16_t seq, std::uint16_t type) {
  ASSERT_GE(b.size(), 29u);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(Le16(b, 5), 0x07DA);
  EXPECT_EQ(Le16(b, 9), seq);
  EXPECT_EQ(Le16(b, 23), type);
}

struct DecodeCase {
  const char* name;
  std::uint16_t command;
  std::uint16_t type;
  PeerBytes body;
  std::vector<std::string> events;
  bool acked;
};

TEST(PeerMessages, EachPacketKindRaisesItsEventAndIsAnsweredAsAPeerExpects) {
  PeerBytes contacts, web, reason, file, rtf;
  {
    const std::string list = "2\xFE" "111\xFE" "Ann\xFE" "222\xFE" "Bob\xFE";
    PutText32(contacts, list);
    PutText32(web, "Our site\xFE" "http://example.org/");
    PutText32(reason, "please");
    PutText32(file, "holiday photos");
    file.push_back(0x13);  // port 0x1388, big-endian
    file.push_back(0x88);
    PutLe(file, 0, 2);
    PutLe(file, 8, 2);  // name length with its zero
    for (char c : std::string("pic.jpg")) file.push_back(static_cast<std::uint8_t>(c));
    file.push_back(0);
    PutLe(file, 123456, 4);
  }
  const DecodeCase cases[] = {
      {"plain message", 0x07EE, 0x0001, PlainMessageBody("list 2"), {"msg 7654321 list 2"}, true},
      {"empty plain message is only acknowledged", 0x07EE, 0x0001, PlainMessageBody(""), {}, true},
      {"contacts", 0x07EE, 0x001A, PluginBody("Contacts", contacts),
       {"contacts 7654321 111=Ann 222=Bob"}, true},
      {"web page address", 0x07EE, 0x001A, PluginBody("Send Web Page Address (URL)", web),
       {"url 7654321 Our site | http://example.org/"}, true},
      {"request for contacts", 0x07EE, 0x001A, PluginBody("Request For Contacts", reason),
       {"request 7654321 please"}, true},
      {"file offer is not acknowledged", 0x07EE, 0x001A, PluginBody("File", file),
       {"file 7654321 holiday photos pic.jpg 123456 port 5000 seq 9"}, false},
      {"unknown plug-in", 0x07EE, 0x001A, PluginBody("Greeting Card", {}), {}, true},
      {"other message type", 0x07EE, 0x0004, PlainMessageBody("x"), {}, true},
      {"acknowledgement from the peer", 0x07DA, 0x0001, PlainMessageBody(""), {"ack 9"}, false},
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
      ExpectAck(r.sent[0], 9, 0x0001);
      EXPECT_EQ(r.sent[0].size(), 40u);
    }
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
  for (std::uint16_t type : {0x03E8, 0x03E9, 0x03EA, 0x03EB, 0x03EC, 0xFFFF}) {
    SCOPED_TRACE(type);
    Recorder r;
    r.Feed(ScrambledMessage(0x07EE, type, 77, PlainMessageBody("")));
    EXPECT_TRUE(r.events.empty());
    ASSERT_EQ(r.sent.size(), 1u);
    EXPECT_TRUE(r.sentCheckOk[0]);
    ExpectAck(r.sent[0], 77, type);
    // 27-byte header, 00 00, then the text as TextLEZ.
    const PeerBytes& b = r.sent[0];
    ASSERT_EQ(b.size(), 27u + 2 + 2 + 12 + 1);
    EXPECT_EQ(Le16(b, 29), 13);
    EXPECT_EQ(std::string(b.begin() + 31, b.begin() + 43), "gone fishing");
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

TEST(PeerMessages, TextsEndWithThePacketNotWithLeftoversBehindIt) {
  // A plain message whose text claims far more bytes than the packet holds:
  // the bytes past the frame (0xAB leftovers) must not appear in the text.
  PeerBytes body;
  PutLe(body, 0, 2);
  PutLe(body, 4000, 2);
  for (char c : std::string("abc")) body.push_back(static_cast<std::uint8_t>(c));
  Recorder r;
  r.Feed(ScrambledMessage(0x07EE, 1, 1, body));
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0].find('\xAB'), std::string::npos);
  EXPECT_EQ(r.events[0].substr(0, 15), "msg 7654321 abc");
}

}  // namespace
}  // namespace kestrava::testing
