// TSocketHolder: owns one socket (or any other TThread) and lets it go with
// Release() when the holder is reset, reassigned or destroyed. Release is the
// one safe way to be rid of a socket, also from inside one of its own events
// (the object goes away after the event has returned), so a holder may be
// reset anywhere on the main thread. It never deletes the socket itself.
//
// Move-only; a moved-from holder is empty. The socket type only needs to be
// complete where a holder is reset or destroyed, so a header may hold one of
// a type it only declares.
//
// Owner: whoever holds it. Thread: the main thread, like the socket.
#pragma once

#include <utility>

namespace kestrava {

template <class T>
class TSocketHolder {
 public:
  TSocketHolder() = default;
  explicit TSocketHolder(T* socket) : socket_(socket) {}
  ~TSocketHolder() { reset(); }
  TSocketHolder(TSocketHolder&& other) noexcept : socket_(std::exchange(other.socket_, nullptr)) {}
  TSocketHolder& operator=(TSocketHolder&& other) noexcept {
    if (this != &other) {
      reset();
      socket_ = std::exchange(other.socket_, nullptr);
    }
    return *this;
  }
  TSocketHolder(const TSocketHolder&) = delete;
  TSocketHolder& operator=(const TSocketHolder&) = delete;

  T* get() const { return socket_; }
  T* operator->() const { return socket_; }
  explicit operator bool() const { return socket_ != nullptr; }

  // Empties the holder first, then releases the socket: whatever the socket
  // still reports meanwhile finds the holder empty.
  void reset() {
    if (T* socket = std::exchange(socket_, nullptr)) socket->Release();
  }

 private:
  T* socket_ = nullptr;
};

}  // namespace kestrava
