// Host functions: name resolution, readability wait, local address, and
// dotted-decimal text.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>
#endif

#include <array>
#include <cstring>

#include "net/ICQSock.h"
#include "net/SocketIo.h"

namespace kestrava {

namespace {

// All IPv4 addresses `name` resolves to, in the resolver's order. getaddrinfo
// is thread-safe; every socket thread resolves on its own.
std::vector<std::uint32_t> LookUp(const std::string& name) {
  std::vector<std::uint32_t> result;
  net_os::StartNetworking();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // An empty name returns no addresses without calling getaddrinfo; on a failed lookup the list
  // stays null and freeaddrinfo is never reached.
  if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return result;
  for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    // Entries that are not IPv4 or carry no address are skipped, so the result may be shorter than
    // the resolver's list.
    if (ai->ai_family != AF_INET || ai->ai_addr == nullptr) continue;
    sockaddr_in sin{};
    // The address is copied out whole and s_addr is kept in network order, as ResolveHost and
    // LocalAddress return it.
    std::memcpy(&sin, ai->ai_addr, sizeof sin);
    result.push_back(sin.sin_addr.s_addr);
  }
  freeaddrinfo(list);
  return result;
}

}  // namespace

std::uint32_t ResolveHost(const std::string& Name) {
  in_addr addr{};
  net_os::StartNetworking();
  if (inet_pton(AF_INET, Name.c_str(), &addr) == 1) return addr.s_addr;
  const std::vector<std::uint32_t> found = LookUp(Name);
  return found.empty() ? INADDR_ALL_ONES : found.front();
}

bool WaitReadable(int handle, std::uint32_t microseconds) {
  return net_os::WaitReadable(handle, microseconds);
}

std::uint32_t LocalAddress() {
  std::array<char, 1024> name{};
  net_os::StartNetworking();
  // Passing one byte less than the zeroed array keeps a terminating zero even if the host name is
  // cut off.
  if (gethostname(name.data(), name.size() - 1) != 0) return INADDR_ALL_ONES;
  const std::vector<std::uint32_t> found = LookUp(name.data());
  // The last resolved address is taken here, while ResolveHost takes the first.
  return found.empty() ? INADDR_ALL_ONES : found.back();
}

std::string AddressToText(std::uint32_t Address) {
  in_addr addr{};
  addr.s_addr = Address;
  std::array<char, INET_ADDRSTRLEN> text{};
  // A conversion failure gives an empty string.
  if (inet_ntop(AF_INET, &addr, text.data(), text.size()) == nullptr) return {};
  return text.data();
}

}  // namespace kestrava
