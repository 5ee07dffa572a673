/*
 * Starts a real ser2net on a loopback port with a pseudo-terminal as its device, and ends it
 * again. The constructor writes a configuration into a folder of its own, forks, and takes the
 * start as done once the kernel's socket table shows the port listening; a failure leaves its text
 * in error_. The same table later tells how much the client has yet to read. pid_ is positive
 * while there is a process for Stop to end.
 */
#include "tests/tools/ser2net_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kSer2Net = "/usr/sbin/ser2net";

// Whether something listens on 127.0.0.1:port, read from the kernel's table rather than by
// connecting: a connection would make ser2net open the device.
bool Listening(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

}  // namespace

// Binds to port 0 so that the kernel picks, then gives the port up again: the number is likely
// free, not reserved. 0 on failure.
int Ser2NetServer::FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool Ser2NetServer::Installed() { return ::access(kSer2Net, X_OK) == 0; }

Ser2NetServer::Ser2NetServer(Accepter accepter, int port) : accepter_(accepter) {
  if (!Installed()) {
    error_ = "ser2net is not installed: tools/install-deps ser2net";
    return;
  }
  char folder[] = "/tmp/serivox-ser2net-XXXXXX";
  if (!::mkdtemp(folder)) {
    error_ = "no folder for ser2net's configuration";
    return;
  }
  folder_ = folder;
  // A port taken by another test between FreePort and ser2net's bind is tried again.
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    // A port given by the caller is kept for all five attempts; otherwise each attempt picks a new
    // one.
    port_ = port != 0 ? port : FreePort();
    const std::string config = folder_ + "/ser2net.yaml";
    {
      std::ofstream out(config, std::ios::trunc);
      // local: no modem-line waits; nobreak: the line is not touched at open; chardelay off: bytes
      // go on as they come.
      out << "connection: &serivox\n"
          << "  accepter: " << (accepter_ == Accepter::Rfc2217 ? "telnet(rfc2217),tcp," : "tcp,")
          << "127.0.0.1," << port_ << "\n"
          << "  connector: serialdev," << pty_.SlavePath() << ",9600n81,local,nobreak\n"
          << "  options:\n"
          << "    kickolduser: true\n"
          << "    chardelay: false\n";
    }
    // Both paths are built before the fork: in the child of a threaded program, allocating a
    // string could hang on a lock another thread held.
    const std::string log = folder_ + "/ser2net.log";
    const pid_t pid = ::fork();
    if (pid == 0) {
#if defined(__linux__)
      // ser2net ends with the process that started it, however that ends
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
      const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (logFd >= 0) {
        ::dup2(logFd, 1);
        ::dup2(logFd, 2);
      }
      // nothing of the test's: its pseudo-terminal masters least of all
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
      ::execl(kSer2Net, kSer2Net, "-n", "-u", "-c", config.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool listening = false;
    while (!listening && std::chrono::steady_clock::now() < deadline) {
      // A ser2net that has already ended, as when its port was taken, cuts the wait short.
      if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
      listening = Listening(port_);
      if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (listening) {
      pid_ = pid;
    } else {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  if (pid_ < 0) error_ = "ser2net did not listen; its log is in " + folder_;
}

// ser2net is stopped before its files go, and both files go before the folder, since rmdir removes
// only an empty one.
Ser2NetServer::~Ser2NetServer() {
  Stop();
  if (folder_.empty()) return;
  std::remove((folder_ + "/ser2net.yaml").c_str());
  std::remove((folder_ + "/ser2net.log").c_str());
  ::rmdir(folder_.c_str());
}

std::string Ser2NetServer::Device() const {
  return std::string(accepter_ == Accepter::Rfc2217 ? "rfc2217" : "tcp") +
         "://127.0.0.1:" + std::to_string(port_);
}

// Asks with SIGTERM, and kills after five seconds. The process is reaped either way, and pid_
// becomes -1 so that a second call, such as the destructor's, does nothing.
void Ser2NetServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (::waitpid(pid_, nullptr, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
}

// Finds the client's end of the connection by its remote address, in state 01 (established). The
// queues field is "send:receive" in hex, so "00000000:0000002D" gives 45. Without a connection the
// result is 0.
std::size_t Ser2NetServer::ClientUnread() const {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char remote[32];
  std::snprintf(remote, sizeof remote, "0100007F:%04X", port_);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, rem, state, queues;
    fields >> slot >> local >> rem >> state >> queues;
    if (rem == remote && state == "01")
      return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
  }
  return 0;
}

bool Ser2NetServer::WaitClientUnread(std::size_t count, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (ClientUnread() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
