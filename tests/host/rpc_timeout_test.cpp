// An aria2 that accepts the connection but never answers (hung, stopped by a
// debugger): every RPC gives up after its time-out instead of holding the
// main thread, and the engine stops polling it for a while.
#include "host/aria2/Aria2Rpc.h"
#include "host/core/DownloadEngine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

namespace kestrava::host {
namespace {

// A listener whose connections complete in the kernel and are never read.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  std::uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TEST(RpcTimeout, SilentAria2GivesUpAfterTheTimeout) {
  SilentServer silent;
  Aria2Rpc rpc;
  rpc.SetEndpoint(QStringLiteral("127.0.0.1"), silent.Port());
  rpc.SetTimeout(std::chrono::milliseconds(300));
  auto start = std::chrono::steady_clock::now();
  const RpcReply reply = rpc.Call(QStringLiteral("aria2.getVersion"));
  EXPECT_FALSE(reply.Ok());
  EXPECT_TRUE(reply.transport);
  EXPECT_GE(Seconds(start), 0.25);
  EXPECT_LT(Seconds(start), 10.0);  // generous: the point is that it returns

  // The engine answers from its book and stops asking for a while.
  DownloadBook book;
  DownloadEngine engine(rpc, book, EngineOptions{});
  EXPECT_FALSE(engine.Poll());
  EXPECT_FALSE(engine.Reachable());
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(engine.Poll());  // skipped: no new wait
  EXPECT_LT(Seconds(start), 0.2);
  EXPECT_EQ(engine.PerformAction(QStringLiteral("GetDownloadInfoByID"), QStringLiteral("1")),
            QString());
}

TEST(RpcTimeout, DefaultTimeoutIsTwoSeconds) {
  SilentServer silent;
  Aria2Rpc rpc;
  rpc.SetEndpoint(QStringLiteral("127.0.0.1"), silent.Port());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(rpc.Call(QStringLiteral("aria2.getVersion")).transport);
  EXPECT_GE(Seconds(start), 1.9);
  EXPECT_LT(Seconds(start), 10.0);
}

TEST(RpcTimeout, NothingListeningFailsAtOnce) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);  // the port is now closed
  Aria2Rpc rpc;
  rpc.SetEndpoint(QStringLiteral("127.0.0.1"), ntohs(addr.sin_port));
  const RpcReply reply = rpc.Call(QStringLiteral("aria2.getVersion"));
  EXPECT_TRUE(reply.transport);
  EXPECT_TRUE(reply.error.contains(QLatin1String("refused"), Qt::CaseInsensitive))
      << reply.error.toStdString();
}

}  // namespace
}  // namespace kestrava::host
