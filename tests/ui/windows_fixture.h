// Fixture of the Qt settings windows' tests: a plug-in object whose INI file
// lives in a temporary folder and whose ICQ client is a stand-in that records
// the logins it is asked for; helpers that open the windows as the plug-in's
// OpenSettings does, type and click like a user, answer message boxes and
// read the INI file's bytes.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "bot/ZERoriBot.h"
#include "platform/CodePage.h"
#include "ui/FormDll.h"
#include "ui/SettingsWindows.h"
#include "ui/uConnectionSetings.h"
#include "presenter/stand_in_client.h"
#include "support/peers.h"

namespace kestrava::testing {

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.Path().empty());
    MakePlugin();
  }
  // A new plug-in object in place of the fixture's one.
  void MakePlugin() {
    bot = std::make_unique<TZERoriBot>(BotParts{{}, MakeSettingsWindows});
    bot->SetPluginFolder(dir.Path() + "/");
    bot->SetClientFactory([this] {
      auto c = std::make_unique<StandInClient>();
      client = c.get();
      return std::unique_ptr<BotClient>(std::move(c));
    });
    bot->AttachToHost(nullptr);  // reads the (still missing) INI file, makes the client
  }
  void TearDown() override { CloseSettingsWindows(); }

  // The fixture bot's windows; null once the bot is gone.
  SettingsWindows* Windows() const {
    return bot ? static_cast<SettingsWindows*>(bot->Windows()) : nullptr;
  }
  TfSettings* SettingsWindow() const { return Windows() ? Windows()->SettingsWindow() : nullptr; }
  TfProxySet* ConnectionWindow() const {
    return Windows() ? Windows()->ConnectionWindow() : nullptr;
  }
  void CloseSettingsWindows() {
    if (Windows()) Windows()->CloseAll();
  }

  // What the plug-in's OpenSettings does.
  TfSettings* OpenSettings() {
    bot->OpenSettingsWindow();
    return SettingsWindow();
  }
  // The settings window's "connection settings" button.
  TfProxySet* OpenConnection() {
    TfSettings* w = SettingsWindow() ? SettingsWindow() : OpenSettings();
    Click(w->btSetupProxy);
    return ConnectionWindow();
  }

  SettingsStore Store() const { return bot->Settings(); }
  std::string IniPath() const { return Store().Path(); }
  // The INI file's bytes; empty when there is none.
  std::string Ini() const {
    std::ifstream in(IniPath(), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  void WriteIni(const std::string& bytes) const {
    std::ofstream out(IniPath(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // How a secret value is stored (for values whose scrambled bytes a
  // profile line holds as they are).
  static std::string Scrambled(std::string_view utf8, SecretKind kind) {
    std::string value = AnsiText(utf8);
    ScrambleValue(value, ScrambleKey(kind), ScrambleDirection::Forward);
    return value;
  }

  // Types `text` key by key (letters outside ASCII too, as a Cyrillic
  // keyboard layout would).
  static void Type(QWidget* edit, const QString& text) {
    for (const QChar c : text) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(edit, c.toLatin1());
      } else {
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
  }
  static void Retype(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    Type(edit, text);
  }
  static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  // A click on the box's square, which toggles it whatever its text.
  static void Click(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(7, box->height() / 2));
  }

  // Runs `action`; a message box that opens meanwhile is read and answered
  // with `answer` (by default its OK button). The box's text, if one opened.
  static std::optional<QString> WithMessageBox(
      const std::function<void()>& action,
      const std::function<void(QMessageBox*)>& answer = [](QMessageBox* box) {
        box->button(QMessageBox::Ok)->click();
      }) {
    std::optional<QString> seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (seen) return;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr || !box->isVisible()) continue;
        seen = box->text();
        answer(box);
        return;
      }
    });
    poll.start();
    action();
    poll.stop();
    return seen;
  }

  // Runs the deferred deletions of closed windows.
  static void DeleteClosedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  TempDir dir;
  std::unique_ptr<TZERoriBot> bot;
  StandInClient* client = nullptr;
};

}  // namespace kestrava::testing
