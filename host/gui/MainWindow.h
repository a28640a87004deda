// The host's main window: the downloads (identifier, state, progress, size,
// address) refreshed every second from the engine's book, a field to add an
// address (with or without starting it), start and stop of the selected
// downloads, and a button that opens a plug-in's settings window.
//
// Owned by main() while the program runs with a display; closing it quits.
// Thread: the main thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace kestrava::host {

class HostApp;

class MainWindow : public QWidget {
 public:
  explicit MainWindow(HostApp& app, QWidget* parent = nullptr);

  // Rebuilds the list from the book (also run by the one-second timer).
  void Refresh();
  // The identifiers of the selected rows.
  std::vector<std::uint32_t> SelectedIds() const;

  // For tests: the widgets by role.
  QTableWidget* Table() const { return table_; }
  QLineEdit* AddressField() const { return address_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* AddStartButton() const { return addStart_; }
  QPushButton* StartButton() const { return start_; }
  QPushButton* StopButton() const { return stop_; }
  QPushButton* SettingsButton() const { return settings_; }
  QLabel* StatusLine() const { return status_; }

 private:
  void Add(bool start);

  HostApp& app_;
  QTableWidget* table_ = nullptr;
  QLineEdit* address_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* addStart_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QComboBox* pluginChoice_ = nullptr;
  QPushButton* settings_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* refresh_ = nullptr;
};

// "Downloading", "Paused", ... for a state digit.
QString StateName(int state);
// "1.5 MiB" style sizes; "?" for unknown (0).
QString SizeText(std::int64_t bytes);

}  // namespace kestrava::host
