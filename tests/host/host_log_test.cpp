// The host's log keeps one message on one line and never shows the user
// name and password of an address, whatever the line carries.
#include "host/core/HostLog.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrava::host {
namespace {

TEST(HostLogText, CredentialsAreMaskedAndControlsEscaped) {
  const struct {
    const char* raw;
    const char* logged;
  } cases[] = {
      {"action AddingURL \"<url>http://alice:s3cret@files.lan/a.iso</url>\"",
       "action AddingURL \"<url>http://***@files.lan/a.iso</url>\""},
      {"ftp://bob@ftp.lan/x and https://u:p@ss@h.lan:8080/y?z=1",  // the last '@' ends the user
                                                                   // part
       "ftp://***@ftp.lan/x and https://***@h.lan:8080/y?z=1"},
      {"http://files.lan/get?mail=a@b.lan",
       "http://files.lan/get?mail=a@b.lan"},  // '@' after the path
      {"mailto:a@b.lan plain@text", "mailto:a@b.lan plain@text"},
      {"line one\r\n2026-01-01 00:00:00 kestrava-host: forged",
       "line one\\r\\n2026-01-01 00:00:00 kestrava-host: forged"},
      {"tab\there\x01\x7f", "tab\\there\\x01\\x7F"},
      {"Журнал", "Журнал"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SafeLogLine(QString::fromUtf8(c.raw)).toStdString(), c.logged) << c.raw;
  }
}

TEST(HostLogText, EveryLineGoesOutSafe) {
  std::vector<QString> lines;
  SetHostLogSinkForTesting([&](const QString& line) { lines.push_back(line); });
  HostLog(QStringLiteral("event x\nhttp://u:pw@h/ y"));
  SetHostLogSinkForTesting({});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], QStringLiteral("event x\\nhttp://***@h/ y"));
}

}  // namespace
}  // namespace kestrava::host
