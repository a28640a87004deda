// The host's main window on the offscreen platform: adding an address,
// starting and stopping the selected download, refusing a bad address, and
// the button that opens the plug-in's settings.
#include "host/gui/MainWindow.h"

#include "host_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>

namespace kestrava::host {
namespace {

using testing::HostFixture;
using testing::WaitUntil;

using WindowTest = HostFixture;

// A missing item reads as an empty string, so the waits below can poll before the row is filled
// in.
QString Cell(const MainWindow& w, int row, int column) {
  const QTableWidgetItem* item = w.Table()->item(row, column);
  return item ? item->text() : QString();
}

TEST_F(WindowTest, AddStartStopAndSettings) {
  files_->SetRateLimit(20000);  // slow enough to stop it while it runs
  ASSERT_TRUE(StartHost()) << startError_.toStdString();
  MainWindow window(*app_);
  window.show();

  // A file: address is refused: no row is added and the status line says why.
  QTest::keyClicks(window.AddressField(), QStringLiteral("file:///etc/passwd"));
  QTest::mouseClick(window.AddButton(), Qt::LeftButton);
  EXPECT_EQ(window.Table()->rowCount(), 0);
  EXPECT_TRUE(window.StatusLine()->text().contains(QLatin1String("Not an http")));

  window.AddressField()->clear();
  QTest::keyClicks(window.AddressField(), SampleUrl());
  QTest::mouseClick(window.AddButton(), Qt::LeftButton);
  ASSERT_EQ(window.Table()->rowCount(), 1);
  EXPECT_EQ(Cell(window, 0, 0), QStringLiteral("1"));
  EXPECT_EQ(Cell(window, 0, 1), QStringLiteral("Paused"));
  EXPECT_EQ(Cell(window, 0, 4), SampleUrl());
  EXPECT_TRUE(window.AddressField()->text().isEmpty());
  EXPECT_TRUE(Has("a event dm_download_added 1"));

  window.Table()->selectRow(0);
  QTest::mouseClick(window.StartButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return Cell(window, 0, 1) == u"Downloading"; }));
  // Sizes show with one decimal (1536 bytes reads 1.5 KiB below), so 97.7 KiB is a size of about
  // 100 000 bytes.
  ASSERT_TRUE(WaitUntil([&] { return Cell(window, 0, 3) == u"97.7 KiB"; }));
  // Stop acts on the selected row, so row 0 is selected again right before the click.
  window.Table()->selectRow(0);
  QTest::mouseClick(window.StopButton(), Qt::LeftButton);
  // The state reads Paused straight after the click, with no wait, and column 2 holds a
  // percentage.
  EXPECT_EQ(Cell(window, 0, 1), QStringLiteral("Paused"));
  EXPECT_TRUE(Cell(window, 0, 2).endsWith(u'%'));

  ASSERT_TRUE(window.SettingsButton()->isEnabled());
  QTest::mouseClick(window.SettingsButton(), Qt::LeftButton);
  // The plug-in is told the host's language.
  const auto journal = Journal();
  // The prefix is 25 characters and "</language>" is 11, so a length above 36 requires a non-empty
  // language between them.
  EXPECT_TRUE(std::any_of(journal.begin(), journal.end(), [](const std::string& line) {
    return line.rfind("a OpenSettings <language>", 0) == 0 && line.size() > 36 &&
           line.substr(line.size() - 11) == "</language>";
  }));
}

// A state with no name, such as 1, and a size of 0 both show "?". 5368709120 is 5 × 2^30, so it
// reads 5.0 GiB.
TEST(WindowTexts, StatesAndSizes) {
  EXPECT_EQ(StateName(kStateServerError), QStringLiteral("Server error"));
  EXPECT_EQ(StateName(1), QStringLiteral("?"));
  EXPECT_EQ(SizeText(0), QStringLiteral("?"));
  EXPECT_EQ(SizeText(512), QStringLiteral("512 B"));
  EXPECT_EQ(SizeText(1536), QStringLiteral("1.5 KiB"));
  EXPECT_EQ(SizeText(5368709120), QStringLiteral("5.0 GiB"));
}

}  // namespace
}  // namespace kestrava::host
