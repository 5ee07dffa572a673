/*
 * Runs a caller's script against one loopback connection on a background thread, and supplies the
 * Telnet pieces such a script is built from. The constructor listens before it starts the thread,
 * so a client may connect as soon as it returns. The destructor sets one stop flag, which the
 * sending, waiting and reading helpers poll so that the thread can be joined.
 */
#include "tests/tools/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

ScriptedServer::ScriptedServer(Script script, int receiveBuffer) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // set on the listener, the accepted socket has it from the start (and a window to match)
  if (receiveBuffer > 0)
    (void)::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  (void)::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
  (void)::listen(listener_, 1);
  (void)::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  // Started last, since the thread uses the listener. The script has to return once stop is set,
  // or the destructor's join waits for good.
  thread_ = std::thread([this, script = std::move(script)] {
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    script(fd, stop_);
    ::close(fd);
  });
}

// The flag ends a running script; the shutdown wakes a thread still blocked in accept. The
// listener is closed after the join, so the thread never accepts on a reused descriptor number.
ScriptedServer::~ScriptedServer() {
  stop_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
}

std::string ScriptedServer::Device() const {
  return "rfc2217://127.0.0.1:" + std::to_string(port_);
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out.push_back(static_cast<char>(v));
  return out;
}

const std::string kAgree =
    Bytes({255, 253, 0, 255, 251, 0, 255, 253, 3, 255, 251, 3, 255, 253, 44});
const std::string kSignatureRequest = Bytes({255, 250, 44, 100, 255, 240});

void SendAll(int fd, std::string_view bytes, const std::atomic<bool>& stop) {
  while (!bytes.empty() && !stop) {
    // Does not block, so a client that never reads cannot hide stop from the loop; one that has
    // gone gives an error, not a SIGPIPE.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (errno == EAGAIN) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      return;
    }
  }
}

void Hold(const std::atomic<bool>& stop) {
  while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool RequestReader::Next(Request& request, const std::atomic<bool>& stop) {
  for (;;) {
    // IAC SB 44 code value... IAC SE, a doubled IAC in the value standing for one
    for (std::size_t at = pending_.find("\xff\xfa\x2c"); at != std::string::npos;
         at = pending_.find("\xff\xfa\x2c", at + 1)) {
      std::string body;
      for (std::size_t i = at + 3; i + 1 < pending_.size(); ++i) {
        if (pending_[i] == '\xff') {
          if (pending_[i + 1] == '\xf0') {
            if (body.empty()) break;
            request.code = static_cast<unsigned char>(body[0]);
            request.value = body.substr(1);
            // Drops the command and whatever stood before it; later bytes stay for the next call.
            pending_.erase(0, i + 2);
            return true;
          }
          ++i;
        }
        body.push_back(pending_[i]);
      }
      break;  // not whole yet
    }
    if (stop) return false;
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

// Code 1 with the value FF goes back as FF FA 2C 65 FF FF FF F0: 101 is hex 65, and the value's FF
// is doubled.
std::string AnswerAsGiven(const RequestReader::Request& request) {
  std::string answer = Bytes({255, 250, 44, request.code + 100});
  for (const char c : request.value) {
    answer += c;
    if (c == '\xff') answer += c;
  }
  return answer + Bytes({255, 240});
}

bool ServeTheOpen(int fd, RequestReader& reader, const std::atomic<bool>& stop) {
  SendAll(fd, kAgree, stop);
  RequestReader::Request request;
  while (reader.Next(request, stop)) {
    SendAll(fd, AnswerAsGiven(request), stop);
    if (request.code == 12) return true;  // the open ends with its purge
  }
  return false;
}
