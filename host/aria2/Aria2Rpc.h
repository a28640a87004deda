// aria2's JSON-RPC interface over HTTP: one call or a batch of calls
// (system.multicall), each given up after the time-out (2 s by default).
// The secret is sent as the "token:" argument and never logged.
//
// Owned by the DownloadEngine. Thread: the main thread only.
#pragma once

#include "host/aria2/HttpClient.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

namespace kestrava::host {

struct RpcReply {
  QJsonValue result;
  QString error;           // empty on success
  bool transport = false;  // the failure was on the way (aria2 unreachable, time-out)
  bool Ok() const { return error.isEmpty(); }
};

class Aria2Rpc {
 public:
  Aria2Rpc() = default;
  Aria2Rpc(const Aria2Rpc&) = delete;
  Aria2Rpc& operator=(const Aria2Rpc&) = delete;

  void SetEndpoint(const QString& host, std::uint16_t port);
  void SetSecret(const QString& secret) { secret_ = secret; }
  void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
  QString Endpoint() const;
  // Requests sent so far (a batch is one).
  std::uint64_t Requests() const { return nextId_ - 1; }

  // Calls `method` ("aria2.addUri", ...) with `params`; the token goes first.
  RpcReply Call(const QString& method, const QJsonArray& params = {});
  // Several calls in one request; one reply per call, in order.
  std::vector<RpcReply> MultiCall(const std::vector<std::pair<QString, QJsonArray>>& calls);

 private:
  QJsonArray WithToken(const QJsonArray& params) const;
  RpcReply Send(const QString& method, const QJsonArray& params);

  HttpClient http_;
  QString secret_;
  std::chrono::milliseconds timeout_{2000};
  std::uint64_t nextId_ = 1;
};

}  // namespace kestrava::host
