// Host functions: name resolution, readability wait, local address, and
// dotted-decimal text.
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "net/ICQSock.h"

namespace kestrava {

namespace {

// All IPv4 addresses `name` resolves to, in the resolver's order. getaddrinfo
// is thread-safe; every socket thread resolves on its own.
std::vector<std::uint32_t> LookUp(const std::string& name) {
  std::vector<std::uint32_t> result;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return result;
  for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET || ai->ai_addr == nullptr) continue;
    sockaddr_in sin{};
    std::memcpy(&sin, ai->ai_addr, sizeof sin);
    result.push_back(sin.sin_addr.s_addr);
  }
  freeaddrinfo(list);
  return result;
}

}  // namespace

std::uint32_t ResolveHost(const std::string& Name) {
  in_addr addr{};
  if (inet_pton(AF_INET, Name.c_str(), &addr) == 1) return addr.s_addr;
  const std::vector<std::uint32_t> found = LookUp(Name);
  return found.empty() ? INADDR_ALL_ONES : found.front();
}

bool WaitReadable(int handle, std::uint32_t microseconds) {
  if (handle < 0) return false;
  pollfd pfd{handle, POLLIN, 0};
  timespec limit{};
  limit.tv_sec = static_cast<time_t>(microseconds / 1000000u);
  limit.tv_nsec = static_cast<long>(microseconds % 1000000u) * 1000L;
  int rc = 0;
  do {
    rc = ppoll(&pfd, 1, &limit, nullptr);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

std::uint32_t LocalAddress() {
  std::array<char, 1024> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) return INADDR_ALL_ONES;
  const std::vector<std::uint32_t> found = LookUp(name.data());
  return found.empty() ? INADDR_ALL_ONES : found.back();
}

std::string AddressToText(std::uint32_t Address) {
  in_addr addr{};
  addr.s_addr = Address;
  std::array<char, INET_ADDRSTRLEN> text{};
  if (inet_ntop(AF_INET, &addr, text.data(), text.size()) == nullptr) return {};
  return text.data();
}

}  // namespace kestrava
