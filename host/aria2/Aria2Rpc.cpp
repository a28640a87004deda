// JSON-RPC calls to aria2; see Aria2Rpc.h.
#include "host/aria2/Aria2Rpc.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kestrava::host {
namespace {

// An "error" member wins even when "result" is also present, so such a reply is a failure. A
// missing or non-string message falls back to "aria2 error", and the next check catches an empty
// message string. `transport` stays false here, which separates a refusal by aria2 from an
// unreachable server.
RpcReply FromResponseObject(const QJsonObject& o) {
  RpcReply reply;
  if (o.contains(QStringLiteral("error"))) {
    const QJsonObject e = o.value(QStringLiteral("error")).toObject();
    reply.error = e.value(QStringLiteral("message")).toString(QStringLiteral("aria2 error"));
    if (reply.error.isEmpty()) reply.error = QStringLiteral("aria2 error");
    return reply;
  }
  if (!o.contains(QStringLiteral("result"))) {
    reply.error = QStringLiteral("aria2 sent no result");
    return reply;
  }
  reply.result = o.value(QStringLiteral("result"));
  return reply;
}

}  // namespace

void Aria2Rpc::SetEndpoint(const QString& host, std::uint16_t port) {
  http_.SetServer(host.toStdString(), port);
}

QString Aria2Rpc::Endpoint() const {
  return QString::fromStdString(http_.Host()) + u':' + QString::number(http_.Port());
}

QJsonArray Aria2Rpc::WithToken(const QJsonArray& params) const {
  QJsonArray out;
  if (!secret_.isEmpty()) out.append(QStringLiteral("token:") + secret_);
  for (const auto& p : params) out.append(p);
  return out;
}

RpcReply Aria2Rpc::Send(const QString& method, const QJsonArray& params) {
  QJsonObject request;
  request.insert(QStringLiteral("jsonrpc"), QStringLiteral("2.0"));
  // Each request, single or batch, takes the next id as a string, and Requests() counts these ids.
  // The id in the reply is never compared with it.
  request.insert(QStringLiteral("id"), QString::number(nextId_++));
  request.insert(QStringLiteral("method"), method);
  request.insert(QStringLiteral("params"), params);
  const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
  const HttpResponse response =
      http_.Post("/jsonrpc", "application/json", body.toStdString(), timeout_);
  RpcReply reply;
  // Only a failed HTTP exchange sets `transport`. An HTTP answer that is not a JSON-RPC reply is
  // reported below with `transport` false.
  if (!response.Ok()) {
    reply.error = QString::fromStdString(response.error);
    reply.transport = true;
    return reply;
  }
  QJsonParseError parseError{};
  // fromRawData wraps response.body without copying it. `response` lives until the parse is done.
  const QJsonDocument doc = QJsonDocument::fromJson(
      QByteArray::fromRawData(response.body.data(), static_cast<qsizetype>(response.body.size())),
      &parseError);
  if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
    // The HTTP status is kept for diagnosis. For example, an HTML error page with status 401 gives
    // "... (HTTP 401)".
    reply.error = QStringLiteral("aria2 sent no JSON-RPC reply (HTTP %1)").arg(response.status);
    return reply;
  }
  return FromResponseObject(doc.object());
}

RpcReply Aria2Rpc::Call(const QString& method, const QJsonArray& params) {
  return Send(method, WithToken(params));
}

std::vector<RpcReply> Aria2Rpc::MultiCall(
    const std::vector<std::pair<QString, QJsonArray>>& calls) {
  QJsonArray list;
  for (const auto& [method, params] : calls) {
    QJsonObject call;
    call.insert(QStringLiteral("methodName"), method);
    call.insert(QStringLiteral("params"), WithToken(params));
    list.append(call);
  }
  // The batch goes through Send, not Call, so its outer params are only the list. Each entry
  // already carries its own token.
  const RpcReply whole = Send(QStringLiteral("system.multicall"), QJsonArray{list});
  std::vector<RpcReply> out(calls.size());
  // A failed batch copies the same reply into every slot, so the result always has one entry per
  // call.
  if (!whole.Ok()) {
    for (auto& r : out) r = whole;
    return out;
  }
  const QJsonArray results = whole.result.toArray();
  for (std::size_t i = 0; i < out.size(); ++i) {
    const QJsonValue v = i < static_cast<std::size_t>(results.size())
                             ? results.at(static_cast<qsizetype>(i))
                             : QJsonValue();
    // aria2 wraps each successful result in a one-element array, so [["abc"]] yields "abc" for
    // call 0. A failed entry is an error object, which is wrapped as {"error": v} so
    // FromResponseObject can read its message.
    if (v.isArray() && !v.toArray().isEmpty()) {
      out[i].result = v.toArray().first();
    } else if (v.isObject()) {
      out[i] = FromResponseObject(QJsonObject{{QStringLiteral("error"), v}});
      if (out[i].error == u"aria2 error")
        out[i].error = v.toObject().value(QStringLiteral("message")).toString(out[i].error);
    } else {
      // This case takes entries missing because aria2 returned fewer results than calls, empty
      // arrays, and values of any other type.
      out[i].error = QStringLiteral("aria2 sent no result");
    }
  }
  return out;
}

}  // namespace kestrava::host
