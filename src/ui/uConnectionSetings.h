// TfProxySet: the connection settings window. It edits how the bot reaches
// ICQ: the login server and port, keep-alive, and an optional proxy with its
// kind, address, port and login. Saving writes the INI file only; the plug-in
// takes the values at its next ReadSettings.
//
// Modeless, at most one at a time, without an owner window (SettingsWindows.h
// opens and tracks it). It reaches the INI file through the bot of the
// SettingsWindows that made it, read anew at each use. The window loads the
// file each time it is shown; closing it drops unsaved changes and destroys it.
//
// The controls, their texts, places and enable rules come from the window's
// description (ConnectionWindowDescription), which the Win32 window shares.
// They keep their design names and are public for the tests and the
// screenshot renderer; only the window changes them.
//
// Owner: the window registry (SettingsWindows.cpp). Thread: the main thread.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrava {

class SettingsWindows;

class TfProxySet final : public QWidget {
 public:
  explicit TfProxySet(SettingsWindows& owner);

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

  // Fills the controls from the INI file (window defaults for missing keys).
  void LoadConnectionWindow();
  // Writes the controls to the INI file in their fixed order; a failed step
  // stops it with a message box, leaving the keys after it unchanged.
  void SaveConnectionWindow();
  // The list index saved as "ProxyType" (see ProxyTypeIndex in
  // ui/form/ConnectionForm.h) for the list as it is now.
  int ProxyTypeIndex() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  SettingsWindows& owner_;
  void FindControls();
};

}  // namespace kestrava
