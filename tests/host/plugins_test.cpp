// Loading plug-in libraries and the order of the host's calls, with fake
// plug-ins that journal every call to a file.
#include "host/core/HostInterface.h"
#include "host/core/PluginSet.h"

#include "support/peers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kestrava::host {
namespace {

using kestrava::testing::TempDir;

class PluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal_ = dir_.File("journal.txt");
    setenv("KESTRAVA_FAKE_JOURNAL", journal_.c_str(), 1);
    plugins_ = dir_.File("plugins");
    QDir().mkpath(QString::fromStdString(plugins_));
    host_ = HostInterface::Create([this](const QString& action, const QString& parameter) {
      actions_ << action + u'|' + parameter;
      return QStringLiteral("1 2 ");
    });
  }
  void TearDown() override {
    host_->Detach();
    host_->Release();
    unsetenv("KESTRAVA_FAKE_JOURNAL");
  }
  void Copy(const char* from, const std::string& name) {
    ASSERT_TRUE(
        QFile::copy(QString::fromLatin1(from), QString::fromStdString(plugins_ + "/" + name)));
  }
  std::vector<std::string> Journal() {
    std::ifstream in(journal_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  TempDir dir_;
  std::string journal_;
  std::string plugins_;
  HostInterface* host_ = nullptr;
  QStringList actions_;
};

TEST_F(PluginsTest, OneLifetimeInOrder) {
  Copy(FAKE_A_PATH, "liba.so");
  {
    PluginSet set;
    ASSERT_EQ(set.LoadFolder(QString::fromStdString(plugins_), host_->Interface(),
                             QStringLiteral("english"), QStringLiteral("5.7.2")),
              1);
    const PluginIdentity& id = set.Plugins().front().identity;
    EXPECT_EQ(id.identifier, QStringLiteral("{a}"));
    EXPECT_EQ(id.shortName, QStringLiteral("a"));
    EXPECT_EQ(id.description, QStringLiteral("a fake plug-in"));
    EXPECT_EQ(id.requiredHostVersion, QStringLiteral("5.0.2"));
    EXPECT_EQ(host_->References(), 2u);  // ours and the plug-in's
    set.Start();
    set.RaiseEvent(QStringLiteral("dm_timer_5"));
    set.RaiseEvent(QStringLiteral("dm_download_state"), QStringLiteral("17 2"));
    EXPECT_TRUE(set.OpenSettings(0));
    EXPECT_FALSE(set.OpenSettings(1));
    set.UnloadAll();
    set.UnloadAll();  // twice is harmless
  }
  EXPECT_EQ(host_->References(), 1u);
  const std::vector<std::string> expected = {
      "a RegisterPlugIn",
      "a IdentifierText",
      "a ShortName",
      "a VersionText",
      "a DescriptionFor english",
      "a MakerContact",
      "a MakerHomePage",
      "a LegalNotice",
      "a RequiredHostVersion",
      "a AttachHost",
      "a event plugin_start",
      "a reply [1 2 ]",
      "a event dm_timer_5",
      "a event dm_download_state 17 2",
      "a OpenSettings <language>english</language>",
      "a event plugin_stop",
      "a PrepareUnload",
      "a destroyed",
  };
  EXPECT_EQ(Journal(), expected);
  EXPECT_EQ(actions_, QStringList{QStringLiteral("GetDownloadIDsList|")});
}

TEST_F(PluginsTest, LibrariesThatCannotServeAreSkippedWithTheirReason) {
  Copy(FAKE_A_PATH, "liba.so");
  Copy(FAKE_A_PATH, "liba-copy.so");  // same identifier again
  Copy(FAKE_B_PATH, "libb.so.1");
  Copy(FAKE_NEWER_PATH, "libnewer.so");
  Copy(FAKE_NULL_PATH, "libnull.so");
  Copy(NO_EXPORT_PATH, "libnoexport.so");
  {
    QFile garbage(QString::fromStdString(plugins_ + "/libgarbage.so"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not a library");
    QFile text(QString::fromStdString(plugins_ + "/readme.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  }
  PluginSet set;
  EXPECT_EQ(set.LoadFolder(QString::fromStdString(plugins_), host_->Interface(),
                           QStringLiteral("russian"), QStringLiteral("5.7.2")),
            2);
  QStringList loaded;
  for (const auto& p : set.Plugins()) loaded << p.identity.shortName;
  EXPECT_EQ(loaded, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  std::map<std::string, std::string> reasons;
  for (const auto& s : set.Skipped())
    reasons[QFileInfo(s.path).fileName().toStdString()] = s.reason.toStdString();
  ASSERT_EQ(reasons.size(), 5u);
  EXPECT_NE(reasons["liba.so"].find("already loaded"), std::string::npos) << reasons["liba.so"];
  EXPECT_NE(reasons["libnewer.so"].find("99.1"), std::string::npos);
  EXPECT_NE(reasons["libnull.so"].find("no plug-in"), std::string::npos);
  EXPECT_NE(reasons["libnoexport.so"].find("RegisterPlugIn"), std::string::npos);
  EXPECT_FALSE(reasons["libgarbage.so"].empty());
  set.Start();
  set.UnloadAll();
  // The skipped copies were released without being attached; the two loaded
  // ones stop in reverse order.
  std::vector<std::string> tail;
  for (const auto& line : Journal()) {
    if (line.find("event plugin_stop") != std::string::npos ||
        line.find("PrepareUnload") != std::string::npos ||
        line.find("destroyed") != std::string::npos)
      tail.push_back(line);
  }
  EXPECT_EQ(tail, (std::vector<std::string>{"a destroyed", "newer destroyed", "b event plugin_stop",
                                            "b PrepareUnload", "b destroyed", "a event plugin_stop",
                                            "a PrepareUnload", "a destroyed"}));
  EXPECT_EQ(host_->References(), 1u);
}

TEST_F(PluginsTest, MissingFolderLoadsNothing) {
  PluginSet set;
  EXPECT_EQ(set.LoadFolder(QString::fromStdString(dir_.File("none")), host_->Interface(),
                           QStringLiteral("english"), QStringLiteral("5.7.2")),
            0);
  EXPECT_TRUE(set.Plugins().empty());
}

// The host's interface as a plug-in calls it: counted, and PerformAction
// with the result pointer first (as the Windows host takes it), answering
// through the handler.
TEST(HostInterfaceTest, CountedAndAnswersThroughTheHandler) {
  HostInterface* host = HostInterface::Create([](const QString& action, const QString& parameter) {
    return action == u"Echo" ? parameter : QString();
  });
  IDMInterface* face = host->Interface();
  void* object = nullptr;
  ASSERT_EQ(face->table->QueryInterface(face, &IID_IDMInterface, &object), S_OK);
  EXPECT_EQ(object, static_cast<void*>(face));
  EXPECT_EQ(face->table->QueryInterface(face, &IID_IHostedPlugIn, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(host->References(), 2u);
  face->table->Release(face);

  const auto perform = [&](BSTR action, BSTR parameter, BSTR* reply, TextCallOrder order) {
    CallForText(face->table->PerformAction, face, reply, order, action, parameter);
  };
  BSTR action = BstrFromQString(QStringLiteral("Echo"));
  BSTR parameter = BstrFromQString(QStringLiteral("Привет"));
  BSTR reply = nullptr;
  perform(action, parameter, &reply, TextCallOrder::kResultFirst);
  EXPECT_EQ(QStringFromBstr(reply), QStringLiteral("Привет"));
  SysFreeString(reply);
  reply = nullptr;
  // Null texts are empty; an empty answer is a null reply.
  perform(nullptr, nullptr, &reply, TextCallOrder::kResultFirst);
  EXPECT_EQ(reply, nullptr);
  // The words the other way round: neither is touched, and it is counted.
  perform(action, parameter, &reply, TextCallOrder::kObjectFirst);
  EXPECT_EQ(reply, nullptr);
  EXPECT_EQ(host->MisplacedCalls(), 1u);
  host->Detach();
  perform(action, parameter, &reply, TextCallOrder::kResultFirst);
  EXPECT_EQ(reply, nullptr);
  SysFreeString(action);
  SysFreeString(parameter);
  host->Release();
}

}  // namespace
}  // namespace kestrava::host
