// TfSettings: the settings window in Qt Widgets. It edits the bot's own
// number and password, the owner, the owner-change password and the message
// switches in the INI file, shows the bot's online state and the screen
// lines, starts a login with the saved settings, and opens the connection
// window. What it does is its presenter's (SettingsWindowPresenter); this
// class is the window the presenter works on.
//
// Modeless, at most one at a time (SettingsWindows.h opens and tracks it).
// The window loads the INI file each time it is shown; closing it (close box
// or Cancel) drops unsaved changes and destroys it.
//
// The controls, their texts, places and enable rules come from the window's
// description (SettingsWindowDescription), which the Win32 window shares.
// They keep their design names and are public for the tests and the
// screenshot renderer; only the window changes them.
//
// Owner: the window registry (SettingsWindows.cpp). Thread: the main thread.
#pragma once

#include "ui/DescribedWindow.h"
#include "ui/presenter/SettingsWindowPresenter.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace kestrava {

class StatusPicture;
class WindowRegistry;

class TfSettings final : public DescribedWindow {
 public:
  // The window with its texts in `language`.
  TfSettings(WindowRegistry& registry, Language language);

  SettingsWindowPresenter& Presenter() override { return presenter_; }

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
  QLabel* Label6;
  QComboBox* combReplyLanguage;
  QCheckBox* cbLogFile;
  QPlainTextEdit* mmMessage;
  StatusPicture* imOnLine;
  StatusPicture* imOffLine;
  QPushButton* Button1;
  QPushButton* btCancel;
  QPushButton* btSave;
  // Cancel's close delay.
  QTimer* tmClose;

 private:
  void FindControls();

  SettingsWindowPresenter presenter_;
};

}  // namespace kestrava
