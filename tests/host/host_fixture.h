// A whole host in the test process for the host's tests: temporary XDG,
// state, download and plug-in folders, a fake plug-in that journals its
// calls, the host's own file server, and short timer intervals.
//
// Thread: the test thread (the main thread).
#pragma once

#include "sim/FileServer.h"
#include "host/core/HostApp.h"

#include "support/peers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrava::host::testing {

inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return done();
}

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = kestrava::testing::FindPeerProgram("aria2c");
    if (!found) {
      if (kestrava::testing::PeersRequired()) FAIL() << "peer program 'aria2c' is missing";
      GTEST_SKIP() << "peer program 'aria2c' is not installed";
    }
    journal_ = dir_.File("journal.txt");
    setenv("KESTRAVA_FAKE_JOURNAL", journal_.c_str(), 1);
    QDir().mkpath(Path("plugins"));
    QDir().mkpath(Path("files"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_A_PATH), Path("plugins/liba.so")));
    QFile sample(Path("files/sample.bin"));
    ASSERT_TRUE(sample.open(QIODevice::WriteOnly));
    sample.write(QByteArray(100000, 'k'));
    sample.close();
    files_ = std::make_unique<FileServer>(dir_.File("files"));
    ASSERT_TRUE(files_->Start());
    config_.pluginsDir = Path("plugins");
    config_.stateDir = Path("state");
    config_.downloadDir = Path("dl");
    config_.aria2Path = QString::fromStdString(*found);
    config_.language = QStringLiteral("english");
    config_.headless = true;
    timings_.pollMs = 100;
    timings_.timer5Ms = 50;
    timings_.timer10Ms = 100;
    timings_.timer60Ms = 600;
    timings_.restartFirstMs = 100;
  }
  void TearDown() override {
    app_.reset();
    unsetenv("KESTRAVA_FAKE_JOURNAL");
  }
  bool StartHost() {
    app_ = std::make_unique<HostApp>(config_, timings_);
    QString error;
    const bool ok = app_->Start(&error);
    startError_ = error;
    return ok;
  }
  QString Path(const char* name) const { return QString::fromStdString(dir_.File(name)); }
  QString SampleUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/sample.bin").arg(files_->Port());
  }
  std::vector<std::string> Journal() const {
    std::ifstream in(journal_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (const auto& l : Journal()) n += l == line;
    return n;
  }
  bool Has(const std::string& line) const { return Count(line) > 0; }

  kestrava::testing::TempDir dir_;
  std::string journal_;
  std::unique_ptr<FileServer> files_;
  HostConfig config_;
  HostTimings timings_;
  std::unique_ptr<HostApp> app_;
  QString startError_;
};

}  // namespace kestrava::host::testing
