// Replies of the information service, the server-stored list and its
// notices, and registration results: each reply's fields reach its event.
#include <gtest/gtest.h>

#include "icq/client_fixture.h"

namespace kestrava::testing {
namespace {

// Signing on in SetUp and then clearing both logs means each test sees only the entries caused by
// its own deliveries.
class ServicesTest : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    SignOnAndWait();
    log.clear();
    dumps.clear();
  }
  // Waits until dumps grows. Replies that raise no event can then be awaited as well, and each
  // delivery is handled before the next is sent.
  void DeliverAndWait(const Bytes& snac) {
    const std::size_t before = dumps.size();
    Deliver(snac);
    ASSERT_TRUE(WaitFor([&] { return dumps.size() > before; }));
  }
  // An information reply (type 0x07DA) with the given sub-type and body.
  static Bytes Info(std::uint16_t subType, const Bytes& body) {
    // The body after the sub-type starts with a status byte. Every success case below uses 10,
    // while 20, 50 or 11 give the failure paths.
    return MetaReply(kBotUin, 0x07DA, 7, ByteWriter().Le16(subType).Raw(body).Get());
  }
};

TEST_F(ServicesTest, UserInformationReplies) {
  client.OnUserGeneralInfo = [&](TICQClient*, const std::string& uin, const TUserGeneralInfo& g) {
    log.push_back("general [" + uin + "] " + g.NickName + "," + g.Email + "," + g.Zip + "," +
                  g.Country + "," + std::to_string(g.TimeZone) + "," +
                  (g.PublishEmail ? "1" : "0"));
  };
  client.OnUserInfoMore = [&](TICQClient*, const std::string&, const TUserInfoMore& m) {
    log.push_back("more " + std::to_string(m.Age) + "," + m.HomePage + "," +
                  std::to_string(m.BirthYear) + "," + m.Lang1 + "," + m.Lang2 + "," + m.Lang3);
  };
  client.OnUserInfoInterests = [&](TICQClient*, const std::string&, std::vector<std::string> list) {
    log.push_back("interests " + list.at(0) + ";" + list.at(1));
  };
  client.OnUserInfoBackground = [&](TICQClient*, const std::string&, std::vector<std::string> p,
                                    std::vector<std::string> a) {
    log.push_back("background " + std::to_string(p.size()) + " " + std::to_string(a.size()) + " " +
                  a.at(0));
  };
  client.OnUserInfoShort = [&](TICQClient*, const std::string&, const std::string& nick,
                               const std::string&, const std::string&, const std::string&,
                               bool found, bool auth) {
    log.push_back("short " + nick + " " + (found ? "1" : "0") + (auth ? "1" : "0"));
  };
  client.OnInfoChanged = [&](TICQClient*, TInfoType t, bool ok) {
    log.push_back("changed " + std::to_string(t) + (ok ? " ok" : " no"));
  };
  client.OnUserWorkInfo = [&](TICQClient*, const std::string& uin, const TUserWorkInfo& w) {
    log.push_back("work [" + uin + "] " + w.WCity + "," + w.WState + "," + w.WPhone + "," + w.WFax +
                  "," + w.WAddress + "," + w.WZip + "," + w.WCountry + "," + w.WCompany + "," +
                  w.WDepartment + "," + w.WPosition + "," + w.WOccupation + "," + w.WHomePage);
  };
  client.OnUserInfoAbout = [&](TICQClient*, const std::string& uin, const std::string& about) {
    log.push_back("about [" + uin + "] " + about);
  };
  client.OnUserInfoMoreEmails = [&](TICQClient*, const std::string&,
                                    std::vector<std::string> list) {
    std::string joined;
    for (const auto& e : list) joined += e + ";";
    log.push_back("emails " + joined);
  };

  // After status 10 come eleven strings, then LE16 7 as country (expected as Russia), byte 0xFA as
  // time zone (expected as 250) and 1 as the publish flag.
  ByteWriter general;
  general.U8(10);
  for (const char* f :
       {"nick", "first", "last", "a@b", "city", "state", "ph", "fax", "street", "cell", "zip"})
    general.Lnts(f);
  general.Le16(7).U8(0xFA).U8(1);
  DeliverAndWait(Info(0x00C8, general.Get()));
  // Status 20 alone raises nothing; the expected log has a single general line.
  DeliverAndWait(Info(0x00C8, Bytes{20}));  // failure: no event
  // Status, age 33, a byte, home page, birth year 1990, two bytes, then language codes 12, 255 and
  // 73. The expected line shows them as English, Unknown and an empty name.
  DeliverAndWait(Info(0x00DC, ByteWriter()
                                  .U8(10)
                                  .Le16(33)
                                  .U8(2)
                                  .Lnts("http://h")
                                  .Le16(1990)
                                  .U8(5)
                                  .U8(6)
                                  .U8(12)
                                  .U8(255)
                                  .U8(73)
                                  .Get()));
  // Two interests. Code 100 comes out as Art=oil, while code 151 gets an empty name, giving =x.
  DeliverAndWait(
      Info(0x00F0, ByteWriter().U8(10).U8(2).Le16(100).Lnts("oil").Le16(151).Lnts("x").Get()));
  // One past entry (399, p) and one affiliation (299, a); the log shows sizes 1 1 and the
  // affiliation as Other=a.
  DeliverAndWait(
      Info(0x00FA, ByteWriter().U8(10).U8(1).Le16(399).Lnts("p").U8(1).Le16(299).Lnts("a").Get()));
  // A code above 8190 abandons the reply.
  DeliverAndWait(
      Info(0x00FA, ByteWriter().U8(10).U8(2).Le16(300).Lnts("p").Le16(9000).Lnts("q").U8(0).Get()));
  // The expected line shows found and auth both set although the closing byte is 0.
  DeliverAndWait(
      Info(0x0104, ByteWriter().U8(10).Lnts("nk").Lnts("f").Lnts("l").Lnts("e").U8(0).Get()));
  // Status 50 still raises the short event, with empty fields and both flags clear ("short  00").
  DeliverAndWait(Info(0x0104, Bytes{50}));
  // Six strings, then LE16 1 as country (expected as USA), three strings, then LE16 5 as
  // occupation (expected as Computers), then the home page.
  ByteWriter work;
  work.U8(10);
  for (const char* f : {"wcity", "wstate", "wph", "wfax", "addr", "wzip"}) work.Lnts(f);
  work.Le16(1);
  for (const char* f : {"firm", "dept", "boss"}) work.Lnts(f);
  work.Le16(5).Lnts("http://w");
  DeliverAndWait(Info(0x00D2, work.Get()));
  DeliverAndWait(Info(0x00E6, ByteWriter().U8(10).Lnts("about me").Get()));
  // Status 20 drops the about text, so only one about line is logged.
  DeliverAndWait(Info(0x00E6, ByteWriter().U8(20).Lnts("not read").Get()));
  // A count of 2, then each address preceded by one byte.
  DeliverAndWait(Info(0x00EB, ByteWriter().U8(10).U8(2).U8(0).Lnts("x@y").U8(1).Lnts("z@w").Get()));
  // These three sub-types with status 10 log changed 0, 1 and 2 ok. Sub-type 0x00AA with status 11
  // logs changed 3 no.
  for (std::uint16_t sub : {0x0064, 0x0078, 0x0082}) DeliverAndWait(Info(sub, Bytes{10}));
  DeliverAndWait(Info(0x00AA, Bytes{11}));
  // The general, work and about events pass an empty number, hence the empty brackets.
  EXPECT_EQ(log,
            (std::vector<std::string>{
                "general [] nick,a@b,zip,Russia,250,1", "more 33,http://h,1990,English,Unknown,",
                "interests Art=oil;=x", "background 1 1 Other=a", "short nk 11", "short  00",
                "work [] wcity,wstate,wph,wfax,addr,wzip,USA,firm,dept,boss,Computers,"
                "http://w",
                "about [] about me", "emails x@y;z@w;", "changed 0 ok", "changed 1 ok",
                "changed 2 ok", "changed 3 no"}));
}

TEST_F(ServicesTest, SearchSmsAndAccountReplies) {
  client.OnUserFound = [&](TICQClient*, const TUserFoundInfo& f) {
    log.push_back("found " + f.UIN + " " + f.NickName + " " + std::to_string(f.Status) + " " +
                  std::to_string(f.Age) + " " + (f.SearchComplete ? "last" : "more") + " " +
                  (f.Authorize ? "a" : "-"));
  };
  client.OnUserNotFound = [&](TICQClient*) { log.push_back("notfound"); };
  client.OnSMSAck = [&](TICQClient*, const std::string& s, const std::string& n,
                        const std::string& id, bool d) {
    log.push_back("smsack " + s + " " + n + " " + id + " " + (d ? "yes" : "no"));
  };
  client.OnSMSRefused = [&](TICQClient*) { log.push_back("smsrefused"); };
  client.OnUnregisterOk = [&](TICQClient*) { log.push_back("unregistered"); };
  client.OnUnregisterBadPassword = [&](TICQClient*) { log.push_back("unregister bad password"); };
  client.OnAuthorizationChangedOk = [&](TICQClient*) { log.push_back("auth changed"); };

  // Status 10, LE16 0, number 4242, four strings, a zero byte, LE16 1 as status, a byte and 30 as
  // age. The zero byte is reported as authorize set.
  auto found = [](std::uint16_t sub) {
    return Info(sub, ByteWriter()
                         .U8(10)
                         .Le16(0)
                         .Le32(4242)
                         .Lnts("nick")
                         .Lnts("f")
                         .Lnts("l")
                         .Lnts("e")
                         .U8(0)
                         .Le16(1)
                         .U8(2)
                         .U8(30)
                         .Get());
  };
  // Sub-type 0x01A4 marks more results to come and 0x01AE the last one.
  DeliverAndWait(found(0x01A4));
  DeliverAndWait(found(0x01AE));
  // A failure status on a search reply raises the not-found event instead.
  DeliverAndWait(Info(0x01A4, Bytes{50}));
  // Sub-type 0x0366 carries only a number; the event has empty or zero fields and is marked last.
  DeliverAndWait(Info(0x0366, ByteWriter().U8(10).Le32(99).Get()));
  const std::string xml =
      "<source>ICQ</source><deliverable>Yes</deliverable><network>Net</network>"
      "<message_id>m1</message_id>";
  // Twelve zero bytes, the LE16 length, then the XML, from which source, network, message id and
  // deliverable (Yes gives yes) are taken.
  DeliverAndWait(Info(0x0096, ByteWriter().U8(10).Zeros(12).Le16(xml.size()).Raw(xml).Get()));
  // Empty bodies: 0x0001 is logged as SMS refused and 0x00A0 as an authorization change.
  DeliverAndWait(Info(0x0001, {}));
  DeliverAndWait(Info(0x00A0, {}));
  DeliverAndWait(Info(0x00B4, Bytes{20}));
  // Counted before the success reply, so the frame sent in answer to it is the only one collected
  // after.
  const std::size_t from = SessionFrameCount();
  DeliverAndWait(Info(0x00B4, Bytes{10}));
  auto frames = SessionFramesAfter(from, 1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].channel, 1);  // the empty sign-on frame after unregistering
  EXPECT_TRUE(frames[0].data.empty());
  EXPECT_EQ(log, (std::vector<std::string>{
                     "found 4242 nick 1 30 more a", "found 4242 nick 1 30 last a", "notfound",
                     "found 99  0 0 last -", "smsack ICQ Net m1 yes", "smsrefused", "auth changed",
                     "unregister bad password", "unregistered"}));
}

TEST_F(ServicesTest, ServerStoredListAndNotices) {
  std::vector<TServerListEntry> entries;
  client.OnServerListRecv = [&](TICQClient*, std::vector<TServerListEntry> list) {
    entries = std::move(list);
  };
  client.OnSSLChangeResponse = [&](TICQClient*, std::uint16_t code) {
    log.push_back("ssl " + std::to_string(code));
  };
  client.OnAuthRequest = [&](TICQClient*, const std::string& u, const std::string& r) {
    log.push_back("authreq " + u + " " + r);
  };
  client.OnAuthResponse = [&](TICQClient*, const std::string& u, bool g, const std::string& r) {
    log.push_back("authresp " + u + (g ? " yes " : " no ") + r);
  };
  client.OnAddedYou = [&](TICQClient*, const std::string& u) { log.push_back("added " + u); };
  client.OnNewUINRegistered = [&](TICQClient*, const std::string& u) {
    log.push_back("registered " + u);
  };
  client.OnNewUINRefused = [&](TICQClient*) { log.push_back("refused"); };

  ByteWriter items;
  // A group: group id 5, item id 0, type 1, no data. Its Number is the group id, 5.
  items.Text16("Friends").Be16(5).Be16(0).Be16(1).Be16(0);
  // The two-byte UTF-8 sequence at the name's start comes out as the single byte 0xC0. TLV 0x0066
  // marks the contact as not authorized and 0x013A gives SecondText.
  const Bytes contactData =
      ByteWriter().Tlv(0x0131, "\xD0\x90nna").Tlv(0x0066, "").Tlv(0x013A, "note").Take();
  items.Text16("654321").Be16(5).Be16(9).Be16(0).Be16(contactData.size()).Raw(contactData);
  // Type 4 is left out of the entries, so four items yield three.
  items.Text16("dropped").Be16(5).Be16(10).Be16(4).Be16(0);
  // An item whose TLV lengths run past its data length ends its TLV loop.
  items.Text16("777").Be16(5).Be16(11).Be16(0).Be16(3).Tlv(0x0131, "x");
  // An empty TLV 0x0006, four zero bytes and a BE16 count of 4 come before the items.
  DeliverAndWait(
      Snac(0x0013, 0x0006, ByteWriter().Tlv(0x0006, "").Zeros(4).Be16(4).Raw(items.Get()).Get()));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Number, 5u);
  EXPECT_EQ(entries[0].Name, "Friends");
  EXPECT_EQ(entries[0].ItemType, 1);
  EXPECT_EQ(entries[1].Number, 654321u);
  EXPECT_EQ(entries[1].Name, "\xC0nna");
  EXPECT_EQ(entries[1].SecondText, "note");
  EXPECT_FALSE(entries[1].Authorized);
  EXPECT_EQ(entries[1].ItemId, 9);
  EXPECT_EQ(entries[2].Number, 777u);
  // The item with short data still keeps its number and the name from its TLV.
  EXPECT_EQ(entries[2].Name, "x");

  // A contact's number is its name read as a decimal UIN; any other name gives 0.
  const std::vector<std::pair<std::string, std::uint32_t>> names = {{"4294967295", 4294967295u},
                                                                    {"12abc", 0},
                                                                    {"0x10", 0},
                                                                    {"$10", 0},
                                                                    {"-5", 0},
                                                                    {" 42", 0},
                                                                    {"4294967296", 0}};
  ByteWriter named;
  // Each one is a contact item (type 0) with no data, so its Number comes only from its name.
  // "4294967295" is the largest value kept; one more gives 0.
  for (const auto& n : names) named.Text16(n.first).Be16(0).Be16(1).Be16(0).Be16(0);
  DeliverAndWait(
      Snac(0x0013, 0x0006,
           ByteWriter().Tlv(0x0006, "").Zeros(4).Be16(names.size()).Raw(named.Get()).Get()));
  ASSERT_EQ(entries.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(entries[i].Number, names[i].second) << names[i].first;

  // Codes 3 and 7 follow the TLV; the log shows them as ssl 3 and ssl 10.
  DeliverAndWait(Snac(0x0013, 0x000E, ByteWriter().Be16(0).Tlv(0x0001, "").Be16(0x0003).Get()));
  DeliverAndWait(Snac(0x0013, 0x000E, ByteWriter().Be16(0).Tlv(0x0001, "").Be16(0x0007).Get()));
  // Eight zero bytes, number 11, then a reason whose two UTF-8 bytes come out as one byte, 0xEF.
  DeliverAndWait(Snac(0x0013, 0x0019, ByteWriter().Zeros(8).Text8("11").Text16("\xD0\xBF").Get()));
  // The byte after the number is the grant flag: 1 logs yes, 0 logs no.
  DeliverAndWait(Snac(0x0013, 0x001B,
                      ByteWriter().Be16(0).Tlv(0x0001, "").Text8("12").U8(1).Text16("ok").Get()));
  DeliverAndWait(Snac(0x0013, 0x001B,
                      ByteWriter().Be16(0).Tlv(0x0001, "").Text8("15").U8(0).Text16("no").Get()));
  DeliverAndWait(Snac(0x0013, 0x001C, ByteWriter().Be16(0).Tlv(0x0001, "").Text8("13").Get()));
  // With TLV 0x0002 in place of 0x0001 nothing is logged, so only added 13 appears.
  DeliverAndWait(Snac(0x0013, 0x001C, ByteWriter().Be16(0).Tlv(0x0002, "").Text8("14").Get()));
  // BE16 1, 44 zero bytes, then the new number as LE32. The empty SNAC(17,01) that follows raises
  // the refusal.
  DeliverAndWait(Snac(0x0017, 0x0005, ByteWriter().Be16(1).Zeros(44).Le32(3000001).Get()));
  DeliverAndWait(Snac(0x0017, 0x0001, {}));
  EXPECT_EQ(log, (std::vector<std::string>{"ssl 3", "ssl 10", "authreq 11 \xEF",
                                           "authresp 12 yes ok", "authresp 15 no no", "added 13",
                                           "registered 3000001", "refused"}));

  // Without a handler the list is simply dropped.
  client.OnServerListRecv = nullptr;
  // DeliverAndWait still returns because dumps grows, showing the list is handled without a
  // handler set.
  DeliverAndWait(
      Snac(0x0013, 0x0006, ByteWriter().Tlv(0x0006, "").Zeros(4).Be16(4).Raw(items.Get()).Get()));
}

// With the SNAC flag 0x8000 a block (BE16 length, TLVs) follows the header
// of the authorization notices; it is stepped over by its length, whatever
// it holds. A block that runs past the frame raises nothing.
TEST_F(ServicesTest, NoticesAfterTheBlockTheirFlagsAnnounce) {
  client.OnAuthRequest = [&](TICQClient*, const std::string& u, const std::string& r) {
    log.push_back("authreq " + u + " " + r);
  };
  client.OnAuthResponse = [&](TICQClient*, const std::string& u, bool g, const std::string& r) {
    log.push_back("authresp " + u + (g ? " yes " : " no ") + r);
  };
  client.OnAddedYou = [&](TICQClient*, const std::string& u) { log.push_back("added " + u); };
  // The block is a BE16 length followed by the given TLVs, and the SNAC carries flag 0x8000 so the
  // client expects it.
  auto flagged = [](std::uint16_t subType, const Bytes& tlvs, const Bytes& body) {
    const Bytes block = ByteWriter().Be16(tlvs.size()).Raw(tlvs).Take();
    return Snac(0x0013, subType, ByteWriter().Raw(block).Raw(body).Get(), 0x8000);
  };
  const Bytes one = ByteWriter().TlvBe16(0x0001, 0x0002).Take();  // as a real server sends it
  // A second TLV shows the block is skipped by its length and not by reading one TLV.
  const Bytes two = ByteWriter().TlvBe16(0x0001, 0x0002).Tlv(0x0002, "abcdef").Take();
  // Number, reason and a trailing BE16 0.
  const Bytes request = ByteWriter().Text8("11").Text16("why").Be16(0).Take();
  const Bytes reply = ByteWriter().Text8("12").U8(1).Text16("ok").Take();
  const Bytes added = ByteWriter().Text8("13").Take();
  // One notice with its expected log line, so every layout runs through the same loop.
  struct Case {
    const char* name;
    Bytes snac;
    std::string expected;  // empty: no event
  };
  const std::vector<Case> cases = {
      {"request, one TLV", flagged(0x0019, one, request), "authreq 11 why"},
      {"request, two TLVs", flagged(0x0019, two, request), "authreq 11 why"},
      {"request, empty block", flagged(0x0019, {}, request), "authreq 11 why"},
      {"reply, one TLV", flagged(0x001B, one, reply), "authresp 12 yes ok"},
      {"reply, two TLVs", flagged(0x001B, two, reply), "authresp 12 yes ok"},
      {"added, one TLV", flagged(0x001C, one, added), "added 13"},
      {"added, two TLVs", flagged(0x001C, two, added), "added 13"},
      {"added, block past the frame",
       Snac(0x0013, 0x001C, ByteWriter().Be16(40).Raw(one).Raw(added).Get(), 0x8000), ""},
      // SNAC(13,19) as a real server sent it (the reason's 149 bytes cut to "Hi").
      {"a real server's request",
       FromHex("00130019800000000000000600010002000206313030303131000248690000"),
       "authreq 100011 Hi"},
  };
  // The log is cleared per case, so each case's result is compared alone.
  for (const Case& c : cases) {
    log.clear();
    DeliverAndWait(c.snac);
    EXPECT_EQ(
        log, c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected})
        << c.name;
  }
}

}  // namespace
}  // namespace kestrava::testing
