// The far end of the Windows port under wine, on the Linux side: a pool of pseudo-terminals whose
// slave paths tools/windows-check maps to COM1, COM2, ... before wine starts, and a server on
// 127.0.0.1 through which a test program under wine plays the peer of one of them.
//
//   pty_peer_host COUNT PATHS_FILE PORT_FILE
// writes the slave paths one per line to PATHS_FILE, listens on a free 127.0.0.1 port and writes
// its number to PORT_FILE, then serves one connection at a time. Each connection takes the next
// pty of the pool ("COMn\n" is its greeting) and sends lines:
//   SEND n\n<n bytes>   bytes arrive at the port                       -> "OK\n"
//   WAIT count ms\n     true once count bytes wait in the port's input  -> "1\n" or "0\n"
//   RECV count ms\n     what the port sent, up to count bytes           -> "n\n<n bytes>"
//   LINE\n              the line the port runs with                     -> "baud bits stop
//   parity\n" HANGUP\n            the far end goes away (the master side closes)  -> "OK\n"
// Plain POSIX, built with the host compiler: no Qt, no project headers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

void Serve(int client, Pty& pty) {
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
      const bool ok = pty.master >= 0 && WriteAll(pty.master, data.data(), data.size());
      Reply(client, ok ? "OK\n" : "FAIL\n");
    } else if (name == "WAIT") {
      const long long end = NowMs() + b;
      bool ok = false;
      for (;;) {
        int waiting = 0;
        if (::ioctl(pty.slave, FIONREAD, &waiting) == 0 && waiting >= a) {
          ok = true;
          break;
        }
        if (NowMs() >= end) break;
        ::usleep(2000);
      }
      Reply(client, ok ? "1\n" : "0\n");
    } else if (name == "RECV") {
      std::string got;
      const long long end = NowMs() + b;
      std::vector<char> chunk(65536);
      while (pty.master >= 0 && static_cast<long>(got.size()) < a) {
        const long long left = end - NowMs();
        if (left <= 0) break;
        pollfd p{pty.master, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        const std::size_t want = std::min(chunk.size(), static_cast<std::size_t>(a) - got.size());
        const ssize_t n = ::read(pty.master, chunk.data(), want);
        if (n <= 0) break;
        got.append(chunk.data(), static_cast<std::size_t>(n));
      }
      Reply(client, std::to_string(got.size()) + "\n");
      WriteAll(client, got.data(), got.size());
    } else if (name == "LINE") {
      Reply(client, LineOf(pty.slave));
    } else if (name == "HANGUP") {
      if (pty.master >= 0) ::close(pty.master);
      pty.master = -1;
      Reply(client, "OK\n");
    } else {
      Reply(client, "FAIL\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pty_peer_host COUNT PATHS_FILE PORT_FILE\n");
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

  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(server, 4) != 0 ||
      ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return 1;
  out = std::fopen(argv[3], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%d\n", ntohs(address.sin_port));
  std::fclose(out);

  std::size_t next = 0;
  for (;;) {
    const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (next >= pool.size()) {
      Reply(client, "NONE\n");
      ::close(client);
      continue;
    }
    Pty& pty = pool[next];
    Reply(client, "COM" + std::to_string(next + 1) + "\n");
    ++next;
    Serve(client, pty);
    ::close(client);
  }
}
