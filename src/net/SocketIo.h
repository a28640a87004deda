// Private to the transport: the descriptors of one socket thread and the
// rule that keeps them safe to close.
//
// The socket descriptor is used by the socket thread only inside a "use"
// (BeginUse/EndUse); the owner closes it only when no use is in progress,
// after shutting it down and waking the thread, so a blocked call returns
// at once and a descriptor number is never closed under a thread that still
// uses it. The wake-up descriptor (an eventfd) lives as long as the object.
//
// Thread: the owner's thread and the socket thread, as stated per member.
#pragma once

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kestrava::net_detail {

class SocketIo {
 public:
  SocketIo() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~SocketIo() {
    Close();
    if (wake_ >= 0) ::close(wake_);
  }
  SocketIo(const SocketIo&) = delete;
  SocketIo& operator=(const SocketIo&) = delete;

  // Owner: hands a descriptor to the object (before the thread starts).
  void Set(int fd) {
    std::lock_guard lock(mutex_);
    fd_ = fd;
  }
  // Thread: the descriptor for one use, or -1 when it is closed or `stop`
  // holds. Every successful BeginUse is paired with EndUse.
  template <typename Stop>
  int BeginUse(Stop stop) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || stop()) return -1;
    inUse_ = true;
    return fd_;
  }
  void EndUse() {
    std::lock_guard lock(mutex_);
    inUse_ = false;
    idle_.notify_all();
  }
  // Any thread: shuts the connection down (a blocked send or receive
  // returns) and wakes a thread sleeping in poll.
  void Interrupt() {
    {
      std::lock_guard lock(mutex_);
      if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }
    Wake();
  }
  // Any thread: wakes a thread sleeping in poll (SendData, stop requests).
  void Wake() const {
    if (wake_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  }
  // Thread: resets the wake-up counter after a wake.
  void DrainWake() const {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
  }
  int WakeFd() const { return wake_; }
  // Owner or thread: waits until no use is in progress, then closes the
  // descriptor. The caller has made any use end (Interrupt) first.
  void Close() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !inUse_; });
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int fd_ = -1;
  bool inUse_ = false;
  int wake_ = -1;
};

}  // namespace kestrava::net_detail
