// The texts of PerformAction: adding addresses (and refusing unsafe ones),
// the information and list replies, identifier lists, byte ranges of the
// file server and host version comparison.
#include "host/core/ActionText.h"
#include "sim/FileServer.h"
#include "host/core/PluginSet.h"

#include <gtest/gtest.h>

namespace kestrava::host {
namespace {

// Shows how ParseAddingUrl normalises the url tag: surrounding spaces are trimmed, the scheme is
// lowercased, and start is false when no start tag is given, as in the ftps case. The hidden tag
// has no effect on the result.
TEST(AddingUrl, AcceptsWebAndFtpAddressesWithTheirTags) {
  struct Case {
    const char16_t* parameter;
    const char16_t* url;
    bool start;
  };
  const Case cases[] = {
      {u"<url>http://example.org/a.zip</url><start>0</start><hidden>1</hidden>",
       u"http://example.org/a.zip", false},
      {u"<url>  https://example.org/a.zip </url><start>1</start><hidden>1</hidden>",
       u"https://example.org/a.zip", true},
      {u"<url>FTP://files.example.org/pub/x.iso</url><start>1</start><hidden>1</hidden>",
       u"ftp://files.example.org/pub/x.iso", true},
      {u"<url>ftps://h/x</url>", u"ftps://h/x", false},
      // Non-ASCII paths go to aria2 percent-encoded.
      {u"<url>http://h/файл.txt</url><start>1</start>", u"http://h/%D1%84%D0%B0%D0%B9%D0%BB.txt",
       true},
  };
  for (const Case& c : cases) {
    const auto r = ParseAddingUrl(QString::fromUtf16(c.parameter));
    // ASSERT ends the test at the first refused case, and prints its parameter along with the
    // parser's error text.
    ASSERT_TRUE(r.request) << QString::fromUtf16(c.parameter).toStdString() << ": "
                           << r.error.toStdString();
    EXPECT_EQ(r.request->url, QString::fromUtf16(c.url));
    EXPECT_EQ(r.request->start, c.start);
  }
}

// Each extra tag maps to its own field; savepath becomes subFolder, and the password keeps its
// inner space while the url loses its trailing one.
TEST(AddingUrl, OwnerTagsAfterTheAddress) {
  // The bot passes the owner's extra tags between </url> and <start>.
  const auto r = ParseAddingUrl(
      QStringLiteral("<url>http://h/a </url><referer>http://h/</referer><filename>b.bin</filename>"
                     "<savepath>music/new</savepath><user>me</user><password>p w</password>"
                     "<start>1</start><hidden>1</hidden>"));
  ASSERT_TRUE(r.request) << r.error.toStdString();
  EXPECT_EQ(r.request->url, QStringLiteral("http://h/a"));
  EXPECT_EQ(r.request->referer, QStringLiteral("http://h/"));
  EXPECT_EQ(r.request->fileName, QStringLiteral("b.bin"));
  EXPECT_EQ(r.request->subFolder, QStringLiteral("music/new"));
  EXPECT_EQ(r.request->user, QStringLiteral("me"));
  EXPECT_EQ(r.request->password, QStringLiteral("p w"));
  EXPECT_TRUE(r.request->start);
}

// Every refusal must leave request empty and come with a non-empty error. The list covers non-web
// schemes, a missing host, spaces and line breaks inside the url, an option-like value, and file
// names or save paths that are absolute or climb with "..".
TEST(AddingUrl, RefusesWhatIsNotAWebAddressOrLeavesTheDownloadFolder) {
  const char16_t* refused[] = {
      u"",
      u"<url></url><start>1</start>",
      u"no tags at all",
      u"<url>file:///etc/passwd</url><start>1</start>",
      u"<url>javascript:alert(1)</url>",
      u"<url>http:///nohost</url>",
      u"<url>http://h/a b</url>",
      u"<url>http://h/a\nb</url>",
      u"<url>--dir=/tmp</url>",
      u"<url>magnet:?xt=urn:btih:abc</url>",
      u"<url>http://h/a</url><filename>../../.bashrc</filename>",
      u"<url>http://h/a</url><filename>..</filename>",
      u"<url>http://h/a</url><savepath>/etc</savepath>",
      u"<url>http://h/a</url><savepath>a/../../b</savepath>",
      u"<url>http://h/a</url><user>a\nb</user>",
  };
  for (const char16_t* p : refused) {
    const auto r = ParseAddingUrl(QString::fromUtf16(p));
    EXPECT_FALSE(r.request) << QString::fromUtf16(p).toStdString();
    EXPECT_FALSE(r.error.isEmpty());
  }
}

// "<state>" is 7 characters long, so index 7 is the state digit. "<state>3</state><url>" adds up
// to 7+1+8+5=21 characters, so the url starts at index 21. A size above 4 GiB shows it is not cut
// to 32 bits.
TEST(InfoReply, StateDigitIsTheEighthCharacterAndTheAddressStartsAtTheTwentySecond) {
  InfoFields info;
  info.state = 3;
  info.url = QStringLiteral("http://h/x");
  info.size = 5368709120;  // above 4 GiB
  info.downloaded = 1048576;
  info.seconds = 65;
  info.secondsLeft = 3725;
  const QString reply = FormatInfoReply(info);
  EXPECT_EQ(reply, QStringLiteral("<state>3</state><url>http://h/x</url><size>5368709120</size>"
                                  "<downloadedsize>1048576</downloadedsize><time>65</time>"
                                  "<timeleft>3725</timeleft>"));
  EXPECT_EQ(reply.at(7), u'3');
  EXPECT_TRUE(reply.mid(21).startsWith(info.url));
}

// FormatIdList puts a space after every id, including the last. ParseIdList splits on whitespace,
// commas and semicolons, and keeps only tokens that are whole numbers from 1 to the uint32
// maximum. That drops "abc", "-1", "0", "6x" and 99999999999.
TEST(IdLists, FormatAndParse) {
  EXPECT_EQ(FormatIdList({}), QString());
  EXPECT_EQ(FormatIdList({3, 7, 12}), QStringLiteral("3 7 12 "));
  struct Case {
    const char* text;
    std::vector<std::uint32_t> ids;
  };
  const Case cases[] = {
      {"3 7 12", {3, 7, 12}},
      {"  3,7;12  ", {3, 7, 12}},
      {"3\t7", {3, 7}},
      {"abc 5 -1 0 99999999999 6x", {5}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseIdList(QString::fromLatin1(c.text)), c.ids) << c.text;
}

// For a size of 1000, "bytes=-100" means the last 100 bytes, 900 to 999. An end past the file is
// cut to size-1. A start at or past the size fails, as does any range on an empty file, a
// multi-range header or a different unit. Spaces around the parts are allowed.
TEST(ByteRanges, SingleRangesAgainstTheFileSize) {
  struct Case {
    const char* header;
    std::uint64_t size;
    bool ok;
    std::uint64_t first, last;
  };
  const Case cases[] = {
      {"bytes=0-99", 1000, true, 0, 99},    {"bytes=100-", 1000, true, 100, 999},
      {"bytes=-100", 1000, true, 900, 999}, {"bytes=900-5000", 1000, true, 900, 999},
      {"bytes=-5000", 1000, true, 0, 999},  {"bytes = 5 - 6", 1000, true, 5, 6},
      {"bytes=1000-", 1000, false, 0, 0},   {"bytes=5-4", 1000, false, 0, 0},
      {"bytes=0-1,5-6", 1000, false, 0, 0}, {"items=0-1", 1000, false, 0, 0},
      {"bytes=-0", 1000, false, 0, 0},      {"bytes=x-1", 1000, false, 0, 0},
      {"bytes=0-", 0, false, 0, 0},         {"bytes=99999999999999999999-", 10, false, 0, 0},
  };
  for (const Case& c : cases) {
    std::uint64_t first = 0, last = 0;
    EXPECT_EQ(ParseByteRange(c.header, c.size, first, last), c.ok) << c.header;
    if (c.ok) {
      EXPECT_EQ(first, c.first) << c.header;
      EXPECT_EQ(last, c.last) << c.header;
    }
  }
}

// Missing parts count as zero, so "5" equals "5.0.0"; text after the digits of a part is ignored,
// so "5.0b" equals "5.0". Parts compare as numbers, so 10 is above 2.
TEST(Versions, CompareNumerically) {
  EXPECT_EQ(CompareVersions(QStringLiteral("5.0.2"), QStringLiteral("5.0.2")), 0);
  EXPECT_LT(CompareVersions(QStringLiteral("5.0.2"), QStringLiteral("5.10")), 0);
  EXPECT_GT(CompareVersions(QStringLiteral("99.1"), QStringLiteral("5.7.2")), 0);
  EXPECT_EQ(CompareVersions(QStringLiteral("5"), QStringLiteral("5.0.0")), 0);
  EXPECT_EQ(CompareVersions(QStringLiteral("5.0b"), QStringLiteral("5.0")), 0);
  EXPECT_EQ(CompareVersions(QString(), QString()), 0);
}

}  // namespace
}  // namespace kestrava::host
