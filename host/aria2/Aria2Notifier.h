// Follows aria2's notifications over its WebSocket (the RPC port, path
// /jsonrpc): aria2 announces every download that starts, pauses, stops,
// completes or fails, whichever client caused it. Each notice calls
// `onNotice` with aria2's method name ("aria2.onDownloadComplete", ...) and
// the GID of the download it names (empty when it names none).
// A lost or refused connection is tried again every `retryMs`; `Live()`
// says whether notices arrive now, so the owner can poll often while they
// do not.
//
// Owned by HostApp. Thread: the main thread only (needs its Qt event loop).
#pragma once

#include "host/aria2/WebSocketFrames.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class QTcpSocket;

namespace kestrava::host {

class Aria2Notifier {
 public:
  explicit Aria2Notifier(int retryMs = 2000);
  ~Aria2Notifier();
  Aria2Notifier(const Aria2Notifier&) = delete;
  Aria2Notifier& operator=(const Aria2Notifier&) = delete;

  // Connects to aria2 at host:port (again, after a Stop or for a new port).
  void Start(const QString& host, std::uint16_t port);
  void Stop();
  bool Live() const { return live_; }

  std::function<void(const QString& method, const QString& gid)> onNotice;
  std::function<void(bool live)> onLiveChanged;

 private:
  void Connect();
  void OnConnected();
  void OnReadyRead();
  void Lost();
  void DropSocket();
  void SetLive(bool live);
  void Send(WsOpcode opcode, const QByteArray& payload);

  QString host_;
  std::uint16_t port_ = 0;
  int retryMs_;
  bool running_ = false;
  bool live_ = false;
  bool upgraded_ = false;
  std::unique_ptr<QTcpSocket> socket_;
  QTimer retry_;
  QTimer handshakeTimeout_;
  QByteArray key_;
  QByteArray head_;
  std::unique_ptr<WebSocketReader> reader_;
};

}  // namespace kestrava::host
