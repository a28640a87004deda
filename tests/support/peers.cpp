/*
 * Helpers for tests that run real programs: finding a program, picking loopback ports, waiting for
 * listeners, forking children into their own process groups, and temporary folders.
 * StartListeningPeer ties these together. It picks a port and calls the caller's start callback,
 * then reads the kernel's TCP table (TcpSockets) and /proc to check that the port's listener
 * belongs to the child's process group; otherwise it retries on another port. ChildProcess reaps
 * its child in Running and Stop, resetting pid_ to -1, which Start requires before it starts
 * again.
 */
#include "support/peers.h"

#include "support/tcp_table.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kestrava::testing {

std::optional<std::string> FindPeerProgram(const std::string& name) {
  std::string dirs;
  if (const char* path = std::getenv("PATH")) dirs = path;
  // PATH entries come before the fixed folders, so a program on PATH wins; the first executable
  // match is returned.
  dirs += ":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
  std::stringstream ss(dirs);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

bool PeersRequired() {
  const char* v = std::getenv("KESTRAVA_REQUIRE_PEERS");
  // Only the exact value "1" counts; any other value leaves peers optional.
  return v != nullptr && std::strcmp(v, "1") == 0;
}

std::uint16_t FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a port. Closing the socket afterwards releases it, so the number
  // is only a hint; 0 is returned when no socket could be bound.
  addr.sin_port = 0;
  std::uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    socklen_t len = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

bool WaitForListener(std::uint16_t port, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    // Each attempt uses a new socket that is closed at once; a refused attempt waits 20 ms before
    // the next one.
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

namespace {

// Socket inodes of the TCP sockets listening on `port` (any local address).
std::vector<std::string> ListeningInodes(std::uint16_t port) {
  std::vector<std::string> inodes;
  for (const TcpSocketRow& row : TcpSockets())
    if (row.state == "0A" && row.localPort == port) inodes.push_back(row.inode);
  return inodes;
}

// Whether one of these sockets is open in a process of the process group
// `group` (a child started by ChildProcess leads a group of its own, and
// some peers hand their socket to a process they start).
bool GroupHoldsSocket(pid_t group, const std::vector<std::string>& inodes) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const fs::directory_entry& proc : fs::directory_iterator("/proc", ec)) {
    const std::string name = proc.path().filename().string();
    // Only numeric entries of /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream statFile(proc.path() / "stat");
    std::string stat;
    std::getline(statFile, stat);
    // The command name in stat is in parentheses and may itself hold spaces or ')', so parsing
    // starts after the last ')': state, parent, then group. "123 (a b) S 1 123" gives group 123.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream after(stat.substr(close + 1));
    std::string state;
    long parent = 0;
    long pgrp = 0;
    after >> state >> parent >> pgrp;
    if (pgrp != group) continue;
    for (const fs::directory_entry& fd : fs::directory_iterator(proc.path() / "fd", ec)) {
      // An open socket's fd link reads "socket:[<inode>]", which is matched against the listening
      // inodes.
      const std::string target = fs::read_symlink(fd.path(), ec).string();
      for (const std::string& inode : inodes)
        if (target == "socket:[" + inode + "]") return true;
    }
  }
  return false;
}

}  // namespace

bool StartListeningPeer(ChildProcess& process, std::uint16_t& port,
                        const std::function<bool(std::uint16_t port)>& start,
                        std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Stops the previous attempt's program before a new port is tried.
    process.Stop();
    port = FreeLoopbackPort();
    // A failed port pick or a failed start gives up at once.
    if (port == 0 || !start(port)) return false;
    // Until it listens, it has ended, or the port turned out to be another's.
    bool ours = false;
    while (!ours && process.Running() && std::chrono::steady_clock::now() < deadline) {
      const std::vector<std::string> inodes = ListeningInodes(port);
      if (!inodes.empty()) {
        // The child's pid serves as the group id, since Start makes the child lead a group of its
        // own.
        ours = GroupHoldsSocket(process.Pid(), inodes);
        if (!ours) break;  // someone else listens there: another port
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    // If the program ended or the port was someone else's, the outer loop tries again with a new
    // port until the deadline.
    if (ours) return true;
  }
  process.Stop();
  return false;
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& logPath) {
  // pid_ above 0 means a child is still tracked, so a second Start is refused.
  if (argv.empty() || pid_ > 0) return false;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // In the child: a new process group, then stdout and stderr go to the log or /dev/null. execv
    // does no PATH search, so argv[0] must be a full path. An exec failure exits with 127, and
    // Start still returns true.
    setpgid(0, 0);
    int out = logPath.empty() ? open("/dev/null", O_WRONLY)
                              : open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
      close(out);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  pid_ = pid;
  return true;
}

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // WNOHANG polls without blocking; once the child has been reaped, pid_ is cleared so that the
  // child counts as gone.
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void ChildProcess::Stop() {
  if (pid_ <= 0) return;
  // Only the group leader is signalled. Stop waits up to 100 polls of 20 ms (about 2 s) for an
  // exit before sending SIGKILL and waiting for it.
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "kestrava-test-XXXXXX").string();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  // mkdtemp replaces the XXXXXX and creates the folder; on failure path_ stays empty.
  if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
}

TempDir::~TempDir() { Remove(); }

void TempDir::Remove() {
  if (path_.empty()) return;
  std::error_code ec;
  // Errors go into ec and are ignored. Clearing path_ makes later calls, and the destructor, do
  // nothing.
  std::filesystem::remove_all(path_, ec);
  path_.clear();
}

}  // namespace kestrava::testing
