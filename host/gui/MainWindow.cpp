// The host's main window; see MainWindow.h.
#include "host/gui/MainWindow.h"

#include "host/core/ActionText.h"
#include "host/core/HostApp.h"
#include "host/core/HostVersion.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace kestrava::host {

QString StateName(int state) {
  switch (state) {
    case kStatePaused: return QStringLiteral("Paused");
    case kStateComplete: return QStringLiteral("Complete");
    case kStateActive: return QStringLiteral("Downloading");
    case kStateError: return QStringLiteral("Error");
    case kStateServerError: return QStringLiteral("Server error");
    case kStateWaiting: return QStringLiteral("Queued");
    default: return QStringLiteral("?");
  }
}

QString SizeText(std::int64_t bytes) {
  if (bytes <= 0) return QStringLiteral("?");
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024.0 && unit < 4) {
    value /= 1024.0;
    ++unit;
  }
  return unit == 0 ? QStringLiteral("%1 B").arg(bytes)
                   : QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(kUnits[unit]));
}

MainWindow::MainWindow(HostApp& app, QWidget* parent) : QWidget(parent), app_(app) {
  setWindowTitle(QStringLiteral("kestrava-host %1").arg(QLatin1String(kHostVersion)));
  resize(760, 420);
  auto* layout = new QVBoxLayout(this);

  table_ = new QTableWidget(0, 5, this);
  table_->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("State"),
                                     QStringLiteral("Progress"), QStringLiteral("Size"),
                                     QStringLiteral("Address")});
  table_->verticalHeader()->setVisible(false);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table_);

  auto* addRow = new QHBoxLayout;
  address_ = new QLineEdit(this);
  address_->setPlaceholderText(QStringLiteral("http://, https:// or ftp:// address"));
  add_ = new QPushButton(QStringLiteral("Add"), this);
  addStart_ = new QPushButton(QStringLiteral("Add and start"), this);
  addRow->addWidget(address_, 1);
  addRow->addWidget(add_);
  addRow->addWidget(addStart_);
  layout->addLayout(addRow);

  auto* actions = new QHBoxLayout;
  start_ = new QPushButton(QStringLiteral("Start"), this);
  stop_ = new QPushButton(QStringLiteral("Stop"), this);
  pluginChoice_ = new QComboBox(this);
  for (const auto& p : app_.Plugins().Plugins())
    pluginChoice_->addItem(p.identity.shortName.isEmpty() ? p.path : p.identity.shortName);
  settings_ = new QPushButton(QStringLiteral("Plug-in settings..."), this);
  settings_->setEnabled(pluginChoice_->count() > 0);
  pluginChoice_->setVisible(pluginChoice_->count() > 1);
  actions->addWidget(start_);
  actions->addWidget(stop_);
  actions->addStretch(1);
  actions->addWidget(pluginChoice_);
  actions->addWidget(settings_);
  layout->addLayout(actions);

  status_ = new QLabel(this);
  layout->addWidget(status_);

  QObject::connect(add_, &QPushButton::clicked, this, [this] { Add(false); });
  QObject::connect(addStart_, &QPushButton::clicked, this, [this] { Add(true); });
  QObject::connect(address_, &QLineEdit::returnPressed, this, [this] { Add(true); });
  QObject::connect(start_, &QPushButton::clicked, this, [this] {
    app_.Engine().StartIds(SelectedIds());
    app_.DeliverEvents();
    Refresh();
  });
  QObject::connect(stop_, &QPushButton::clicked, this, [this] {
    app_.Engine().StopIds(SelectedIds());
    app_.DeliverEvents();
    Refresh();
  });
  QObject::connect(settings_, &QPushButton::clicked, this, [this] {
    app_.Plugins().OpenSettings(
        static_cast<std::size_t>(std::max(0, pluginChoice_->currentIndex())));
  });

  refresh_ = new QTimer(this);
  refresh_->setInterval(1000);
  QObject::connect(refresh_, &QTimer::timeout, this, [this] { Refresh(); });
  refresh_->start();
  Refresh();
}

void MainWindow::Add(bool start) {
  const auto url = CheckedDownloadUrl(address_->text());
  if (!url) {
    status_->setText(QStringLiteral("Not an http, https or ftp address."));
    return;
  }
  AddRequest request;
  request.url = *url;
  request.start = start;
  QString error;
  const std::uint32_t id = app_.Engine().AddUrl(request, &error);
  if (id == 0) {
    status_->setText(QStringLiteral("aria2 did not take it: ") + error);
    return;
  }
  address_->clear();
  status_->setText(QStringLiteral("Added download %1.").arg(id));
  app_.DeliverEvents();
  Refresh();
}

std::vector<std::uint32_t> MainWindow::SelectedIds() const {
  std::set<std::uint32_t> ids;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows(0))
    ids.insert(table_->item(index.row(), 0)->text().toUInt());
  return {ids.begin(), ids.end()};
}

void MainWindow::Refresh() {
  const auto selected = SelectedIds();
  const auto& records = app_.Engine().Book().Records();
  table_->setRowCount(static_cast<int>(records.size()));
  int row = 0;
  for (const auto& [id, r] : records) {
    const QString progress =
        r.total > 0 ? QStringLiteral("%1%").arg(
                          static_cast<double>(r.completed) * 100.0 / static_cast<double>(r.total),
                          0, 'f', 1)
                    : QStringLiteral("-");
    const QString cells[] = {QString::number(id), StateName(r.state), progress, SizeText(r.total),
                             r.url};
    for (int c = 0; c < 5; ++c) {
      QTableWidgetItem* item = table_->item(row, c);
      if (!item) table_->setItem(row, c, item = new QTableWidgetItem);
      if (item->text() != cells[c]) item->setText(cells[c]);
    }
    ++row;
  }
  table_->clearSelection();
  for (int r = 0; r < table_->rowCount(); ++r) {
    for (std::uint32_t id : selected) {
      if (table_->item(r, 0)->text().toUInt() == id)
        table_->selectionModel()->select(table_->model()->index(r, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  if (!app_.Engine().Reachable()) status_->setText(QStringLiteral("aria2 does not answer."));
}

}  // namespace kestrava::host
