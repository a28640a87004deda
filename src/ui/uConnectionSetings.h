// TfProxySet: the connection settings window in Qt Widgets. It edits how
// the bot reaches ICQ: the login server and port, keep-alive, and an
// optional proxy with its kind, address, port and login. What it does is its
// presenter's (ConnectionWindowPresenter); this class is the window the
// presenter works on. Saving writes the INI file only; the plug-in takes the
// values at its next ReadSettings.
//
// Modeless, at most one at a time, without an owner window (SettingsWindows.h
// opens and tracks it). The window loads the file each time it is shown;
// closing it drops unsaved changes and destroys it.
//
// The controls, their texts, places and enable rules come from the window's
// description (ConnectionWindowDescription), which the Win32 window shares.
// They keep their design names and are public for the tests and the
// screenshot renderer; only the window changes them.
//
// Owner: the window registry (SettingsWindows.cpp). Thread: the main thread.
#pragma once

#include "ui/DescribedWindow.h"
#include "ui/presenter/ConnectionWindowPresenter.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrava {

class WindowRegistry;

class TfProxySet final : public DescribedWindow {
 public:
  // The window with its texts in `language`.
  TfProxySet(WindowRegistry& registry, Language language);

  ConnectionWindowPresenter& Presenter() override { return presenter_; }

  QLabel* Label2;
  QLabel* Label1;
  QLineEdit* edICQServ;
  QLineEdit* edICQPort;
  QCheckBox* cbUseProxy;
  QGroupBox* gbUseProxy;
  QLabel* Label4;
  QComboBox* combTypeProxi;
  QLabel* Label3;
  QLineEdit* edProxyAdr;
  QLabel* Label7;
  QLineEdit* edProxyPort;
  QCheckBox* cbProxyAuth;
  QLabel* Label5;
  QLineEdit* edProxyLogin;
  QLabel* Label6;
  QLineEdit* edProxyPass;
  QCheckBox* cbKeepAlive;
  QPushButton* btSave;

 private:
  void FindControls();

  ConnectionWindowPresenter presenter_;
};

}  // namespace kestrava
