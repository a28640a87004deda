// The download book: identifiers, state digits, events and the state file.
#include "host/core/DownloadBook.h"

#include "support/peers.h"

#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace kestrava::host {
namespace {

using kestrava::testing::TempDir;

EngineStatus S(const char* gid, const char* status, std::int64_t total = 0, std::int64_t done = 0,
               std::int64_t speed = 0, int code = 0, const char* message = "") {
  EngineStatus s;
  s.gid = QLatin1String(gid);
  s.status = QLatin1String(status);
  s.total = total;
  s.completed = done;
  s.speed = speed;
  s.errorCode = code;
  s.errorMessage = QLatin1String(message);
  s.url = QStringLiteral("http://h/") + s.gid;
  return s;
}

// Turns each event into "name|data" so a whole sequence can be compared in one assertion; for
// example, the added event for identifier 1 becomes "dm_download_added|1".
std::vector<std::string> Texts(const std::vector<HostEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back((e.Name() + u'|' + e.Data()).toStdString());
  return out;
}

// Errors split into digit 5 or 4 by code and message together. Code 1 gives 5 when the message
// reports a refused connection and 4 for any other message. Removed and unknown statuses give no
// digit at all.
TEST(StateDigits, AriaStatusesAndErrorKinds) {
  struct Case {
    const char* status;
    int code;
    const char* message;
    std::optional<int> digit;
  };
  const Case cases[] = {
      {"active", 0, "", 3},
      {"waiting", 0, "", 6},
      {"paused", 0, "", 0},
      {"complete", 0, "", 2},
      {"removed", 0, "", std::nullopt},
      {"bogus", 0, "", std::nullopt},
      {"error", 3, "Resource not found", 5},
      {"error", 19, "Name resolution failed", 5},
      {"error", 22, "", 5},
      {"error", 24, "", 5},
      {"error", 1, "Failed to establish connection, cause: Connection refused", 5},
      {"error", 9, "Not enough disk space", 4},
      {"error", 16, "Failed to open the file", 4},
      {"error", 1, "something else", 4},
  };
  for (const Case& c : cases) {
    // Code and message reach StateDigitOf only through the status built by S; the failure output
    // names the status and code of the failing row.
    EngineStatus s = S("g", c.status, 0, 0, 0, c.code, c.message);
    EXPECT_EQ(StateDigitOf(s), c.digit) << c.status << " " << c.code;
  }
}

TEST(DownloadBook, NewDownloadsGetIdentifiersAndChangesRaiseEvents) {
  DownloadBook book;
  // The first reading at time 0 hands out identifiers in input order and raises only added events,
  // never a state event for the starting digit.
  EXPECT_EQ(Texts(book.Apply({S("g1", "waiting"), S("g2", "paused")}, 0)),
            (std::vector<std::string>{"dm_download_added|1", "dm_download_added|2"}));
  // No change, no event; a change gives one event with the new digit.
  EXPECT_TRUE(book.Apply({S("g1", "waiting"), S("g2", "paused")}, 1000).empty());
  // Only g1 changed (waiting 6 to active 3), so exactly one event is raised; g2, still paused,
  // stays silent.
  EXPECT_EQ(Texts(book.Apply({S("g1", "active", 100, 10, 10), S("g2", "paused")}, 2000)),
            (std::vector<std::string>{"dm_download_state|1 3"}));
  // Both change in one reading: g1 to digit 2, and g2 to error code 3, which the table maps to 5.
  // The events follow input order.
  EXPECT_EQ(Texts(book.Apply({S("g1", "complete", 100, 100), S("g2", "error", 0, 0, 0, 3)}, 7000)),
            (std::vector<std::string>{"dm_download_state|1 2", "dm_download_state|2 5"}));
  // Time counts only while active: 2000..7000 ms.
  EXPECT_EQ(book.Find(1)->SecondsActive(), 5);
  // g2 went from paused straight to error without ever being active, so it has no active time.
  EXPECT_EQ(book.Find(2)->SecondsActive(), 0);
  // With no argument, every listed identifier is returned in ascending order.
  EXPECT_EQ(book.Ids(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(book.Ids(kStateComplete), (std::vector<std::uint32_t>{1}));
  // A request for download errors also lists server errors.
  EXPECT_EQ(book.Ids(kStateError), (std::vector<std::uint32_t>{2}));
  EXPECT_TRUE(book.Ids(kStateActive).empty());
}

TEST(DownloadBook, RemovedDownloadsAreNotListedAndIdentifiersAreNotReused) {
  DownloadBook book;
  // Hands out identifiers 1, 2 and 3 at time 0.
  book.Apply({S("g1", "paused"), S("g2", "active"), S("g3", "complete")}, 0);
  // g1 removed explicitly, g2 vanished while active; g3 finished and is
  // forgotten by aria2 (as after a restart) but stays listed.
  EXPECT_TRUE(book.Apply({S("g1", "removed")}, 10).empty());
  // Of the three, only g3 survives. g1 carried "removed", and g2 was missing from the reading
  // while active; neither drop raises an event.
  EXPECT_EQ(book.Ids(), (std::vector<std::uint32_t>{3}));
  // g3 is kept, but not live, because aria2 no longer reports it.
  EXPECT_FALSE(book.Find(3)->live);
  // The next new gid gets 4, not a freed number.
  EXPECT_EQ(Texts(book.Apply({S("g4", "waiting")}, 20)),
            (std::vector<std::string>{"dm_download_added|4"}));
}

TEST(DownloadBook, OneDownloadAria2ForgotGoesAloneUnlessItEnded) {
  DownloadBook book;
  book.Apply(
      {S("g1", "paused"), S("g2", "active"), S("g3", "complete"), S("g4", "error", 0, 0, 0, 1)}, 0);
  // Gone is called per gid; an unknown gid is ignored and adds nothing.
  for (const char* gid : {"g1", "g3", "g4", "unknown"}) book.Gone(QLatin1String(gid));
  // The paused g1 is dropped. The finished g3 and the failed g4 stay listed, and g2, which was not
  // named, keeps its place.
  EXPECT_EQ(book.Ids(), (std::vector<std::uint32_t>{2, 3, 4}));
  EXPECT_TRUE(book.Find(2)->live);
  EXPECT_FALSE(book.Find(3)->live);
  EXPECT_FALSE(book.Find(4)->live);
}

TEST(DownloadBook, DownloadOverBeforeItIsFirstSeenStillReportsItsEnd) {
  DownloadBook book;
  // For a gid never seen, ApplyOne raises the added event and then the state event, so the end is
  // not lost.
  EXPECT_EQ(Texts(book.ApplyOne(S("g1", "complete", 100, 100), 0)),
            (std::vector<std::string>{"dm_download_added|1", "dm_download_state|1 2"}));
  // g1 is already known and unchanged, so it stays silent; the new g2 with error code 9 gets digit
  // 4 and raises both events.
  EXPECT_EQ(Texts(book.Apply({S("g1", "complete", 100, 100), S("g2", "error", 0, 0, 0, 9)}, 10)),
            (std::vector<std::string>{"dm_download_added|2", "dm_download_state|2 4"}));
  // Repeating the same reading raises nothing.
  EXPECT_TRUE(
      book.Apply({S("g1", "complete", 100, 100), S("g2", "error", 0, 0, 0, 9)}, 20).empty());
}

TEST(DownloadBook, SecondsLeftFromSpeed) {
  // The remaining bytes are divided by speed and rounded up: (1000−400)/100 = 6, and 600/7 = 85.7
  // becomes 86. A speed of 0 gives 0.
  DownloadRecord r;
  r.total = 1000;
  r.completed = 400;
  r.speed = 100;
  EXPECT_EQ(r.SecondsLeft(), 6);
  r.speed = 0;
  EXPECT_EQ(r.SecondsLeft(), 0);
  r.speed = 7;
  EXPECT_EQ(r.SecondsLeft(), 86);  // rounded up
}

TEST(DownloadBook, StateFileKeepsIdentifiersAcrossRestarts) {
  TempDir dir;
  const QString file = QString::fromStdString(dir.File("downloads.json"));
  {
    DownloadBook book(file);
    // Load succeeds on a file that does not exist yet, leaving the book empty.
    ASSERT_TRUE(book.Load());
    book.Apply({S("g1", "complete", 50, 50), S("g2", "paused", 100, 20), S("g3", "active")}, 0);
    // g3 is missing while active, so it is dropped before the save.
    book.Apply({S("g1", "complete", 50, 50), S("g2", "paused", 100, 20)}, 10);  // g3 removed
    ASSERT_TRUE(book.Save());
  }
  DownloadBook book(file);
  ASSERT_TRUE(book.Load());
  EXPECT_EQ(book.Ids(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(book.Find(1)->state, kStateComplete);
  EXPECT_EQ(book.Find(2)->url, QStringLiteral("http://h/g2"));
  // aria2 brings back g2 from its session, not g1; a new one gets 4, not 3.
  EXPECT_EQ(Texts(book.Apply({S("g2", "paused", 100, 20), S("g9", "waiting")}, 0)),
            (std::vector<std::string>{"dm_download_added|4"}));
  EXPECT_EQ(book.Ids(), (std::vector<std::uint32_t>{1, 2, 4}));
}

// Addresses in the book may carry a user name and password.
TEST(DownloadBook, StateFileIsReadableByItsOwnerOnly) {
  TempDir dir;
  const QString file = QString::fromStdString(dir.File("downloads.json"));
  {
    QFile older(file);  // left by an earlier version, readable by all
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("{\"next_id\":1,\"downloads\":[]}");
  }
  // Group and other read bits are set first, so the test shows that Save narrows existing
  // permissions rather than just creating a new file.
  ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther));
  DownloadBook book(file);
  ASSERT_TRUE(book.Load());
  book.Apply({S("g1", "paused", 100, 20)}, 0);
  ASSERT_TRUE(book.Save());
  struct stat st {};
  ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &st), 0);
  // Only the owner's read and write bits may remain after Save, whatever mode the file had before.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DownloadBook, DamagedStateFileIsSetAsideNotTrusted) {
  TempDir dir;
  const QString file = QString::fromStdString(dir.File("downloads.json"));
  // The four inputs are broken JSON, a JSON array, raw control bytes, and a parsable object with a
  // negative counter and bad entries. Each input is judged by whichever outcome Load reports.
  for (const QByteArray& junk :
       {QByteArray("{not json"), QByteArray("[1,2]"), QByteArray("\0\1\2", 3),
        QByteArray(R"({"next_id":-5,"downloads":[{"id":"x"},{"id":7,"state":99}]})")}) {
    {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(junk);
    }
    DownloadBook book(file);
    QString error;
    const bool ok = book.Load(&error);
    if (ok) {
      // Parsable but odd: only sane entries survive.
      EXPECT_EQ(book.Ids(), (std::vector<std::uint32_t>{7}));
      // The out-of-range state 99 is replaced by the waiting digit.
      EXPECT_EQ(book.Find(7)->state, kStateWaiting);
      // The counter becomes one past the largest kept identifier (7 + 1 = 8); the saved −5 is not
      // used.
      EXPECT_EQ(book.NextId(), 8u);
    } else {
      EXPECT_FALSE(error.isEmpty());
      EXPECT_TRUE(book.Ids().empty());
      // A file that fails to load is renamed with ".bad" and the book starts empty.
      EXPECT_TRUE(QFile::exists(file + QStringLiteral(".bad")));
    }
  }
}

TEST(DownloadBook, RebindKeepsTheIdentifierForANewAttempt) {
  DownloadBook book;
  book.Apply({S("g1", "error", 0, 0, 0, 3)}, 0);
  // Rebind moves identifier 1 from the failed gid g1 to the new gid g7.
  book.Rebind(1, QStringLiteral("g7"));
  // The new gid reports under identifier 1. Going from error (5) to active (3) raises one state
  // event and no added event.
  EXPECT_EQ(Texts(book.ApplyOne(S("g7", "active"), 10)),
            (std::vector<std::string>{"dm_download_state|1 3"}));
  EXPECT_EQ(book.FindByGid(QStringLiteral("g1")), nullptr);
  EXPECT_EQ(book.FindByGid(QStringLiteral("g7"))->id, 1u);
}

}  // namespace
}  // namespace kestrava::host
