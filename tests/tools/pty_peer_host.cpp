// The far end of a port under wine, on the Linux side, reached by a test program under wine
// through a server on 127.0.0.1. Two forms:
//
//   pty_peer_host COUNT PATHS_FILE PORT_FILE
// a pool of pseudo-terminals whose slave paths tools/windows-check maps to COM1, COM2, ... before
// wine starts: writes the slave paths one per line to PATHS_FILE, and each connection takes the
// next pty of the pool ("COMn\n" is its greeting);
//
//   pty_peer_host --ser2net PORT_FILE
// a port on another machine: each connection gets a ser2net of its own on a free 127.0.0.1 port,
// speaking RFC 2217, with a new pseudo-terminal as its device ("rfc2217://127.0.0.1:PORT\n" is
// its greeting).
//
// Either listens on a free 127.0.0.1 port, writes its number to PORT_FILE, then serves one
// connection at a time, which sends lines:
//   SEND n\n<n bytes>   bytes arrive at the port                       -> "OK\n"
//   WAIT count ms\n     true once count bytes wait in the port's input  -> "1\n" or "0\n"
//                       (for ser2net: unread at the client's end of its connection)
//   RECV count ms\n     what the port sent, up to count bytes           -> "n\n<n bytes>"
//   LINE\n              the line the port runs with                -> "baud bits stop parity\n"
//   HANGUP\n            the far end goes away (the master side closes, ser2net ends) -> "OK\n"
//   RETURN\n            ser2net listens again where it did, with a new pty    -> "OK\n" or "FAIL\n"
//   TRICKLE rate s\n    45-byte lines ("line 000001 ...\r\n") arrive at rate bytes a second,
//                       each at its own time, for s seconds          -> "n\n", the bytes sent
// Built with the host compiler, without Qt: g++ -I. pty_peer_host.cpp ser2net_server.cpp
// pty_pair.cpp (the test tools that start ser2net the way the Linux tests do).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/ser2net_server.h"

namespace {

struct Pty {
  int master = -1;
  int slave = -1;  // held open so the line state the port set stays readable
  std::string path;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool Reply(int fd, const std::string& text) { return WriteAll(fd, text.data(), text.size()); }

// One line from the connection, without its '\n'; false when it closed.
bool ReadLine(int fd, std::string& line) {
  line.clear();
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    line += c;
  }
}

bool ReadExactly(int fd, std::string& out, std::size_t count) {
  out.resize(count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, out.data() + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int BaudOf(speed_t speed) {
  static const struct {
    speed_t code;
    int baud;
  } kRates[] = {{B110, 110},       {B300, 300},       {B600, 600},       {B1200, 1200},
                {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},
                {B38400, 38400},   {B57600, 57600},   {B115200, 115200}, {B230400, 230400},
                {B460800, 460800}, {B500000, 500000}, {B921600, 921600}};
  for (const auto& rate : kRates)
    if (rate.code == speed) return rate.baud;
  return 0;
}

std::string LineOf(int slave) {
  termios t{};
  if (::tcgetattr(slave, &t) != 0) return "0 0 0 none\n";
  int bits = 8;
  switch (t.c_cflag & CSIZE) {
    case CS5: bits = 5; break;
    case CS6: bits = 6; break;
    case CS7: bits = 7; break;
    default: bits = 8; break;
  }
  const char* stop = (t.c_cflag & CSTOPB) != 0 ? (bits == 5 ? "1.5" : "2") : "1";
  const char* parity = "none";
  if ((t.c_cflag & PARENB) != 0) {
    const bool odd = (t.c_cflag & PARODD) != 0;
    if ((t.c_cflag & CMSPAR) != 0)
      parity = odd ? "mark" : "space";
    else
      parity = odd ? "odd" : "even";
  }
  return std::to_string(BaudOf(cfgetospeed(&t))) + " " + std::to_string(bits) + " " + stop + " " +
         parity + "\n";
}

// What a connection acts on: a pty of the pool, or a ser2net with its pty.
class FarEnd {
public:
  virtual ~FarEnd() = default;
  virtual bool Send(const std::string& data) = 0;
  virtual bool InputWaiting(long count, long ms) = 0;
  virtual std::string Receive(long count, long ms) = 0;
  virtual std::string Line() = 0;
  virtual void HangUp() = 0;
  // The far end comes back after a hang-up, where it was; false where it cannot.
  virtual bool Return() { return false; }
};

class PoolPty final : public FarEnd {
public:
  explicit PoolPty(Pty& pty) : pty_(pty) {}
  bool Send(const std::string& data) override {
    lastSend_ = NowMs();
    return pty_.master >= 0 && WriteAll(pty_.master, data.data(), data.size());
  }
  // The bytes have reached the program's end: waiting at the slave, or taken by the read that the
  // Windows backend keeps in flight. A pty cannot tell those taken from those not yet passed on,
  // but it passes every byte written to its master on within its flip-buffer push (well under
  // kPushMs): after that they are at the slave or read.
  bool InputWaiting(long count, long ms) override {
    constexpr long long kPushMs = 50;
    const long long end = NowMs() + ms;
    for (;;) {
      int waiting = 0;
      if (::ioctl(pty_.slave, FIONREAD, &waiting) != 0) return false;
      if (waiting >= count || NowMs() - lastSend_ >= kPushMs) return true;
      if (NowMs() >= end) return false;
      ::usleep(2000);
    }
  }
  std::string Receive(long count, long ms) override {
    std::string got;
    const long long end = NowMs() + ms;
    std::vector<char> chunk(65536);
    while (pty_.master >= 0 && static_cast<long>(got.size()) < count) {
      const long long left = end - NowMs();
      if (left <= 0) break;
      pollfd p{pty_.master, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      const std::size_t want = std::min(chunk.size(), static_cast<std::size_t>(count) - got.size());
      const ssize_t n = ::read(pty_.master, chunk.data(), want);
      if (n <= 0) break;
      got.append(chunk.data(), static_cast<std::size_t>(n));
    }
    return got;
  }
  std::string Line() override { return LineOf(pty_.slave); }
  void HangUp() override {
    if (pty_.master >= 0) ::close(pty_.master);
    pty_.master = -1;
  }

private:
  Pty& pty_;
  long long lastSend_ = 0;
};

class Ser2NetEnd final : public FarEnd {
public:
  bool Running() const { return server_->Running(); }
  std::string Device() const { return server_->Device(); }
  const std::string& Error() const { return server_->Error(); }
  bool Send(const std::string& data) override {
    server_->Pty().PeerWrite(data);
    return true;
  }
  bool InputWaiting(long count, long ms) override {
    return server_->WaitClientUnread(static_cast<std::size_t>(count), static_cast<int>(ms));
  }
  std::string Receive(long count, long ms) override {
    return server_->Pty().PeerRead(static_cast<std::size_t>(count), static_cast<int>(ms));
  }
  std::string Line() override { return LineOf(server_->Pty().SlaveFd()); }
  void HangUp() override { server_->Stop(); }
  bool Return() override {
    const int port = server_->Port();
    server_.reset();
    server_ = std::make_unique<Ser2NetServer>(Ser2NetServer::Accepter::Rfc2217, port);
    return server_->Running();
  }

private:
  std::unique_ptr<Ser2NetServer> server_ = std::make_unique<Ser2NetServer>();
};

// A slow device: 45-byte lines at rate bytes a second for seconds, each line sent at its own
// time (not in bursts). The bytes sent.
long Trickle(FarEnd& end, long rate, long seconds) {
  constexpr long kLine = 45;
  if (rate <= 0 || seconds <= 0) return 0;
  const long lines = rate * seconds / kLine;
  const auto start = std::chrono::steady_clock::now();
  long sent = 0;
  for (long i = 0; i < lines; ++i) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(i * kLine * 1000000 / rate));
    char line[kLine + 1];
    std::snprintf(line, sizeof line, "line %06ld abcdefghijklmnopqrstuvwxyz01234\r\n", i);
    if (!end.Send(std::string(line, kLine))) break;
    sent += kLine;
  }
  return sent;
}

void Serve(int client, FarEnd& end) {
  std::string line;
  std::string data;
  while (ReadLine(client, line)) {
    char command[16] = {};
    long a = 0;
    long b = 0;
    std::sscanf(line.c_str(), "%15s %ld %ld", command, &a, &b);
    const std::string name = command;
    if (name == "SEND") {
      if (!ReadExactly(client, data, static_cast<std::size_t>(a))) return;
      Reply(client, end.Send(data) ? "OK\n" : "FAIL\n");
    } else if (name == "WAIT") {
      Reply(client, end.InputWaiting(a, b) ? "1\n" : "0\n");
    } else if (name == "RECV") {
      const std::string got = end.Receive(a, b);
      Reply(client, std::to_string(got.size()) + "\n");
      WriteAll(client, got.data(), got.size());
    } else if (name == "LINE") {
      Reply(client, end.Line());
    } else if (name == "HANGUP") {
      end.HangUp();
      Reply(client, "OK\n");
    } else if (name == "RETURN") {
      Reply(client, end.Return() ? "OK\n" : "FAIL\n");
    } else if (name == "TRICKLE") {
      Reply(client, std::to_string(Trickle(end, a, b)) + "\n");
    } else {
      Reply(client, "FAIL\n");
    }
  }
}

// Listens on a free 127.0.0.1 port and writes its number to portFile; -1 on failure.
int Listen(const char* portFile) {
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(server, 4) != 0 ||
      ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return -1;
  FILE* out = std::fopen(portFile, "w");
  if (out == nullptr) return -1;
  std::fprintf(out, "%d\n", ntohs(address.sin_port));
  std::fclose(out);
  return server;
}

int Accept(int server) {
  for (;;) {
    const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return client;
  }
}

// Each connection its own ser2net, ended with the connection.
int ServeSer2Net(const char* portFile) {
  const int server = Listen(portFile);
  if (server < 0) return 1;
  for (;;) {
    const int client = Accept(server);
    {
      Ser2NetEnd end;
      if (end.Running()) {
        Reply(client, end.Device() + "\n");
        Serve(client, end);
      } else {
        Reply(client, "NONE " + end.Error() + "\n");
      }
    }
    ::close(client);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--ser2net") == 0) return ServeSer2Net(argv[2]);
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: pty_peer_host COUNT PATHS_FILE PORT_FILE\n"
                 "       pty_peer_host --ser2net PORT_FILE\n");
    return 2;
  }
  const int count = std::atoi(argv[1]);
  std::vector<Pty> pool(static_cast<std::size_t>(count));
  std::string paths;
  for (Pty& pty : pool) {
    pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) return 1;
    pty.path = ::ptsname(pty.master);
    pty.slave = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.slave < 0) return 1;
    termios t{};
    ::tcgetattr(pty.slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(pty.slave, TCSANOW, &t);
    paths += pty.path + "\n";
  }
  FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) return 1;
  std::fputs(paths.c_str(), out);
  std::fclose(out);

  const int server = Listen(argv[3]);
  if (server < 0) return 1;
  std::size_t next = 0;
  for (;;) {
    const int client = Accept(server);
    if (next >= pool.size()) {
      Reply(client, "NONE\n");
      ::close(client);
      continue;
    }
    Pty& pty = pool[next];
    Reply(client, "COM" + std::to_string(next + 1) + "\n");
    ++next;
    PoolPty end(pty);
    Serve(client, end);
    ::close(client);
  }
}
