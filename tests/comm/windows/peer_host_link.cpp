/*
 * Plays the far end of a serial line by sending text commands over a blocking loopback socket. The
 * constructor connects and reads the greeting line. After that each command is one line sent
 * through Write and answered by one line, so a method must read its whole answer before the next
 * command goes out. ADD_FAILURE reports a problem without ending the test, so the caller carries
 * on with whatever the method returns.
 */
#include "tests/comm/windows/peer_host_link.h"

#include <gtest/gtest.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace {

class WinsockStart {
public:
  WinsockStart() {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};

}  // namespace

PeerHostLink::PeerHostLink(const char* portVariable) {
  // Winsock must be started before the first socket call; the function-local static does this
  // once, however many links are made.
  static const WinsockStart winsock;
  const char* port = std::getenv(portVariable);
  if (port == nullptr) {
    ADD_FAILURE() << portVariable << " is not set (tools/windows-check sets it)";
    return;
  }
  socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "no pty_peer_host on 127.0.0.1:" << port;
    return;
  }
  // Send writes its header and its payload separately; with Nagle's algorithm on, the second small
  // write could wait for the first to be acknowledged.
  const BOOL noDelay = TRUE;
  ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
  greeting_ = ReadLine();
  if (greeting_.empty() || greeting_.rfind("NONE", 0) == 0)
    ADD_FAILURE() << "pty_peer_host has no device for this test: " << greeting_;
}

PeerHostLink::~PeerHostLink() {
  if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
}

void PeerHostLink::Send(std::string_view bytes) {
  // The byte count goes first because the payload may itself contain newlines: "abc" goes out as
  // "SEND 3\n" followed by the three raw bytes.
  Write("SEND " + std::to_string(bytes.size()) + "\n");
  Write(bytes);
  if (ReadLine() != "OK") ADD_FAILURE() << "the peer could not send";
}

bool PeerHostLink::InputWaiting(std::size_t count, int timeoutMs) {
  Write("WAIT " + std::to_string(count) + " " + std::to_string(timeoutMs) + "\n");
  return ReadLine() == "1";
}

std::string PeerHostLink::Receive(std::size_t count, int timeoutMs) {
  Write("RECV " + std::to_string(count) + " " + std::to_string(timeoutMs) + "\n");
  // A line with the size comes before the raw bytes. An empty line, as after a closed connection,
  // parses as 0 and nothing more is read.
  const auto size = static_cast<std::size_t>(std::strtoull(ReadLine().c_str(), nullptr, 10));
  return ReadExactly(size);
}

LineSettings PeerHostLink::Line() {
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
  // The enumeration counts from four data bits, so 8 becomes 4, which is db8. Clamping first keeps
  // an odd answer such as 9 within the list.
  line.databits = static_cast<TVaDatabits>(std::clamp(bits, 4, 8) - 4);
  line.stopbits = stop == "2" ? sb2 : stop == "1.5" ? sb15 : sb1;
  line.parity = parity == "odd"     ? paOdd
                : parity == "even"  ? paEven
                : parity == "mark"  ? paMark
                : parity == "space" ? paSpace
                                    : paNone;
  return line;
}

void PeerHostLink::HangUp() {
  Write("HANGUP\n");
  ReadLine();
}

void PeerHostLink::Write(std::string_view data) {
  while (!data.empty()) {
    // send may take only part of the data, so the loop drops what was taken and offers the rest.
    const int sent = ::send(socket_, data.data(), static_cast<int>(data.size()), 0);
    if (sent <= 0) {
      ADD_FAILURE() << "pty_peer_host went away";
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string PeerHostLink::ReadExactly(std::size_t size) {
  std::string data(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    const int got = ::recv(socket_, data.data() + done, static_cast<int>(size - done), 0);
    if (got <= 0) {
      ADD_FAILURE() << "pty_peer_host went away";
      data.resize(done);
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return data;
}

// Reads one byte at a time so that nothing after the newline is consumed; Receive needs those
// bytes for ReadExactly. A closed connection ends the line early and yields what had arrived.
std::string PeerHostLink::ReadLine() {
  std::string line;
  char c = 0;
  while (::recv(socket_, &c, 1, 0) == 1 && c != '\n') line += c;
  return line;
}
