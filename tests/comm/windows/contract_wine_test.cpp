// The backend contract against the Windows backend under wine: each row's port is a COM port that
// tools/windows-check mapped to a pseudo-terminal of the pty pool (tests/tools/pty_peer_host.cpp),
// whose master side this peer works through 127.0.0.1 (SERIVOX_PEER_PORT names the port).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "tests/comm/backend_contract.h"

namespace {

class WinsockStart {
public:
  WinsockStart() {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};

class WinePtyPeer final : public BackendPeer {
public:
  WinePtyPeer() {
    static const WinsockStart winsock;
    const char* port = std::getenv("SERIVOX_PEER_PORT");
    if (port == nullptr) {
      ADD_FAILURE() << "SERIVOX_PEER_PORT is not set (tools/windows-check sets it)";
      return;
    }
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ADD_FAILURE() << "no pty pool on 127.0.0.1:" << port;
      return;
    }
    const BOOL noDelay = TRUE;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                 sizeof noDelay);
    device_ = ReadLine();
    if (device_.rfind("COM", 0) != 0) ADD_FAILURE() << "the pty pool is used up";
  }
  ~WinePtyPeer() override {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
  }
  WinePtyPeer(const WinePtyPeer&) = delete;
  WinePtyPeer& operator=(const WinePtyPeer&) = delete;

  PeerLimits Limits() const override {
    PeerLimits limits;
    limits.modemLines = "a pseudo-terminal has no modem lines";
    return limits;
  }
  std::string Device() const override { return device_; }
  std::string MissingDevice() const override { return "COM199"; }
  std::unique_ptr<SerialBackend> MakeBackend() override { return MakeSerialBackend(Device()); }
  // A pseudo-terminal forces 8 data bits and no parity; wine sets only the rates termios names
  // and 1.5 stop bits not at all.
  bool Has(const LineSettings& s) const override {
    const bool namedRate = s.baudrate != br14400 && s.baudrate != br56000 &&
                           s.baudrate != br128000 && s.baudrate != br256000;
    return namedRate && s.databits == db8 && s.parity == paNone && s.stopbits != sb15;
  }
  void Send(std::string_view bytes) override {
    Write("SEND " + std::to_string(bytes.size()) + "\n");
    Write(bytes);
    if (ReadLine() != "OK") ADD_FAILURE() << "the peer could not send";
  }
  bool InputWaiting(std::size_t count, int timeoutMs) override {
    Write("WAIT " + std::to_string(count) + " " + std::to_string(timeoutMs) + "\n");
    return ReadLine() == "1";
  }
  std::string Receive(std::size_t count, int timeoutMs) override {
    Write("RECV " + std::to_string(count) + " " + std::to_string(timeoutMs) + "\n");
    const std::size_t size =
        static_cast<std::size_t>(std::strtoull(ReadLine().c_str(), nullptr, 10));
    return ReadExactly(size);
  }
  LineSettings Line() override {
    Write("LINE\n");
    std::istringstream in(ReadLine());
    int baud = 0;
    int bits = 8;
    std::string stop;
    std::string parity;
    in >> baud >> bits >> stop >> parity;
    LineSettings line;
    for (int i = br110; i <= br256000; ++i)
      if (BaudrateValue(static_cast<TVaBaudrate>(i)) == baud)
        line.baudrate = static_cast<TVaBaudrate>(i);
    line.databits = static_cast<TVaDatabits>(std::clamp(bits, 4, 8) - 4);
    line.stopbits = stop == "2" ? sb2 : stop == "1.5" ? sb15 : sb1;
    line.parity = parity == "odd"     ? paOdd
                  : parity == "even"  ? paEven
                  : parity == "mark"  ? paMark
                  : parity == "space" ? paSpace
                                      : paNone;
    return line;
  }
  ModemLines Modem() override { return {}; }
  void HangUp() override {
    Write("HANGUP\n");
    ReadLine();
  }

private:
  void Write(std::string_view data) {
    while (!data.empty()) {
      const int sent = ::send(socket_, data.data(), static_cast<int>(data.size()), 0);
      if (sent <= 0) {
        ADD_FAILURE() << "the pty pool went away";
        return;
      }
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
  }
  std::string ReadExactly(std::size_t size) {
    std::string data(size, '\0');
    std::size_t done = 0;
    while (done < size) {
      const int got = ::recv(socket_, data.data() + done, static_cast<int>(size - done), 0);
      if (got <= 0) {
        ADD_FAILURE() << "the pty pool went away";
        data.resize(done);
        break;
      }
      done += static_cast<std::size_t>(got);
    }
    return data;
  }
  std::string ReadLine() {
    std::string line;
    char c = 0;
    while (::recv(socket_, &c, 1, 0) == 1 && c != '\n') line += c;
    return line;
  }

  SOCKET socket_ = INVALID_SOCKET;
  std::string device_;
};

}  // namespace

SERIVOX_BACKEND_CONTRACT(WindowsWinePty, [] { return std::make_unique<WinePtyPeer>(); });
