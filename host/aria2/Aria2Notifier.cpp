// Following aria2's WebSocket notifications; see Aria2Notifier.h.
#include "host/aria2/Aria2Notifier.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpSocket>

namespace kestrava::host {
namespace {

// The response to the upgrade request is short; anything longer is not aria2.
constexpr qsizetype kMaxHandshake = 8192;
// One timer covers both the TCP connect and the upgrade reply. It is started in Connect and
// stopped once upgraded or dropped; if it fires, Lost schedules a retry.
constexpr int kHandshakeTimeoutMs = 5000;

}  // namespace

// Both timers are single-shot. The retry timer reconnects once; the handshake timer gives up on
// one attempt.
Aria2Notifier::Aria2Notifier(int retryMs) : retryMs_(retryMs) {
  retry_.setSingleShot(true);
  QObject::connect(&retry_, &QTimer::timeout, [this] { Connect(); });
  handshakeTimeout_.setSingleShot(true);
  QObject::connect(&handshakeTimeout_, &QTimer::timeout, [this] { Lost(); });
}

// Stopping first means no timer or socket signal can reach this object after it is gone.
Aria2Notifier::~Aria2Notifier() { Stop(); }

// Stop comes first so a socket to an earlier host or port is dropped before the new attempt.
void Aria2Notifier::Start(const QString& host, std::uint16_t port) {
  Stop();
  host_ = host;
  port_ = port;
  running_ = true;
  Connect();
}

// running_ is cleared before the socket is dropped so that nothing started by the drop schedules a
// retry.
void Aria2Notifier::Stop() {
  running_ = false;
  retry_.stop();
  DropSocket();
}

void Aria2Notifier::DropSocket() {
  handshakeTimeout_.stop();
  // Signals are disconnected before abort so the abort's own disconnected or error signal cannot
  // re-enter Lost.
  if (socket_) {
    socket_->disconnect();
    socket_->abort();
    // Possibly inside one of the socket's own signals: deleted later.
    socket_.release()->deleteLater();
  }
  SetLive(false);
}

void Aria2Notifier::Connect() {
  if (!running_) return;
  // Every attempt starts with an empty header, a fresh frame reader and a new key, so nothing from
  // the previous connection leaks in.
  upgraded_ = false;
  head_.clear();
  reader_ = std::make_unique<WebSocketReader>();
  key_ = NewWebSocketKey();
  socket_ = std::make_unique<QTcpSocket>();
  QTcpSocket* s = socket_.get();
  QObject::connect(s, &QTcpSocket::connected, [this] { OnConnected(); });
  QObject::connect(s, &QTcpSocket::readyRead, [this] { OnReadyRead(); });
  QObject::connect(s, &QTcpSocket::disconnected, [this] { Lost(); });
  QObject::connect(s, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) { Lost(); });
  handshakeTimeout_.start(kHandshakeTimeoutMs);
  s->connectToHost(host_, port_);
}

void Aria2Notifier::OnConnected() {
  if (socket_) socket_->write(WebSocketRequest(host_, port_, "/jsonrpc", key_));
}

void Aria2Notifier::OnReadyRead() {
  if (!socket_) return;
  QByteArray bytes = socket_->readAll();
  // Until upgraded, bytes collect in head_ until the blank line that ends the HTTP reply.
  if (!upgraded_) {
    head_.append(bytes);
    const qsizetype end = head_.indexOf("\r\n\r\n");
    if (end < 0) {
      if (head_.size() > kMaxHandshake) Lost();
      return;
    }
    if (!WebSocketHandshakeAccepted(head_.left(end), key_)) {
      Lost();
      return;
    }
    upgraded_ = true;
    handshakeTimeout_.stop();
    // Anything after the blank line is already frame data. If the first frame arrives in the same
    // read as the header, it is fed to the reader here.
    bytes = head_.mid(end + 4);
    head_.clear();
    SetLive(true);
  }
  for (const WsEvent& e : reader_->Feed(bytes)) {
    switch (e.kind) {
      case WsEvent::Message: {
        // Bad JSON yields an empty object, so its method is empty and the notice is skipped.
        const QJsonObject o = QJsonDocument::fromJson(e.data).object();
        const QString method = o.value(QStringLiteral("method")).toString();
        // {"method":"aria2.onDownloadStart","params":[{"gid":"..."}]}
        const QString gid = o.value(QStringLiteral("params"))
                                .toArray()
                                .at(0)
                                .toObject()
                                .value(QStringLiteral("gid"))
                                .toString();
        if (!method.isEmpty() && onNotice) onNotice(method, gid);
        // The handler may have stopped this notifier.
        if (!socket_) return;
        break;
      }
      // The pong carries the ping's payload back unchanged.
      case WsEvent::Ping: Send(WsOpcode::Pong, e.data); break;
      case WsEvent::Close:
      // Return at once: Lost has dropped the socket, and any later events belong to a dead
      // connection.
      case WsEvent::Failure: Lost(); return;
    }
  }
}

void Aria2Notifier::Send(WsOpcode opcode, const QByteArray& payload) {
  if (socket_)
    socket_->write(WebSocketClientFrame(opcode, payload, QRandomGenerator::global()->generate()));
}

void Aria2Notifier::Lost() {
  DropSocket();
  // A retry follows only while running, so a loss during or after Stop does not reconnect.
  if (running_) retry_.start(retryMs_);
}

void Aria2Notifier::SetLive(bool live) {
  // Repeated calls with the same value stay silent, so onLiveChanged fires only on a real change.
  if (live_ == live) return;
  live_ = live;
  if (onLiveChanged) onLiveChanged(live);
}

}  // namespace kestrava::host
