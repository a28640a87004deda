// The two settings windows as single instances, and the hooks through which
// the bot reaches them.
//
// OpenSettingsWindow is what the plug-in's OpenSettings runs (through
// WindowHooks().OpenSettingsWindow, after it has set SettingsPlugin): it
// creates and shows the settings window unless one is open, and leaves an
// open one exactly as it is. OpenConnectionWindow creates and shows the
// connection window, or gives an open one the keyboard focus.
//
// A closed window is forgotten at once (so the next open makes a new one)
// and destroyed when control returns to the event loop. CloseSettingsWindows
// destroys every window at once, closed ones not yet destroyed included; the
// plug-in object runs it (CloseWindowsOf) before it goes away, so no window
// outlives the object and the library it points at.
//
// Without a QApplication (a host without widgets) no window is opened.
//
// The hooks are installed when the program starts (linking kestrava_windows
// is enough); InstallSettingsWindowHooks installs them again and may be
// called any number of times.
//
// Owner: the windows are owned here. Thread: the main thread only.
#pragma once

namespace kestrava {

class TfSettings;
class TfProxySet;

void OpenSettingsWindow();
void OpenConnectionWindow();

// The open windows, or null.
TfSettings* SettingsWindow();
TfProxySet* ConnectionWindow();

void CloseSettingsWindows();

void InstallSettingsWindowHooks();

// Called by the windows when they have closed.
void SettingsWindowClosed(TfSettings* window);
void ConnectionWindowClosed(TfProxySet* window);

}  // namespace kestrava
