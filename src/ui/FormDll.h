// TfSettings: the settings window. It edits the bot's own number and
// password, the owner, the owner-change password and the message switches
// in the INI file, shows the bot's online state and the screen lines, starts
// a login with the saved settings, and opens the connection window.
//
// Modeless, at most one at a time (SettingsWindows.h opens and tracks it).
// It works on the bot of the SettingsWindows that made it, read anew at each
// use. The window loads the INI file each time it is shown; closing it
// (close box or Cancel) drops unsaved changes and destroys it.
//
// The controls, their texts, places and enable rules come from the window's
// description (SettingsWindowDescription), which the Win32 window shares.
// They keep their design names and are public for the tests and the
// screenshot renderer; only the window changes them.
//
// Owner: the window registry (SettingsWindows.cpp). Thread: the main thread.
#pragma once

#include <QWidget>

#include "ui/form/WindowDescription.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace kestrava {

class SettingsWindows;
class StatusPicture;

class TfSettings final : public QWidget {
 public:
  explicit TfSettings(SettingsWindows& owner);

  static constexpr int kCloseDelayMs = kSettingsCloseDelayMs;

  QPushButton* btSetupProxy;
  QLabel* Label1;
  QLineEdit* edUIN;
  QLabel* Label2;
  QLineEdit* edPass;
  QLabel* Label4;
  QLineEdit* edUINAnsv;
  QLabel* Label5;
  QCheckBox* cbOwnerChange;
  QLabel* Label3;
  QLineEdit* edPassChange;
  QCheckBox* cbUsePacketMetod;
  QGroupBox* gbMessages;
  QCheckBox* cbMessStatDown;
  QCheckBox* cbBotOnline;
  QCheckBox* cbMessChangeUIN;
  QCheckBox* cbLogFile;
  QPlainTextEdit* mmMessage;
  StatusPicture* imOnLine;
  StatusPicture* imOffLine;
  QPushButton* Button1;
  QPushButton* btCancel;
  QPushButton* btSave;
  QTimer* tmClose;

  // Fills the controls from the INI file (window defaults for missing keys).
  void LoadSettingsWindow();
  // Writes the controls to the INI file in their fixed order, then has the
  // plug-in re-read its settings; a failed step stops it with a message box.
  void SaveSettingsWindow();
  // 1 shows the online picture, 0 the offline one; other values change nothing.
  void ShowConnectionState(int state);
  // Adds one screen line at the end of the message box.
  void AddScreenLine(const QString& line);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  SettingsWindows& owner_;
  void FindControls();
  void ConnectWithSavedSettings();
  void ShowPicturesForCurrentState();
};

}  // namespace kestrava
