#pragma once
// The test program's end of tests/tools/pty_peer_host.cpp, which runs on the Linux side of wine:
// one connection over 127.0.0.1 to the port that an environment variable names (tools/windows-check
// sets it), its greeting (the device this connection plays the far end of), and the commands that
// pty_peer_host serves.
#include <winsock2.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/comm/serial_backend.h"

class PeerHostLink {
public:
  // Connects to the pty_peer_host whose port the environment variable portVariable names; a test
  // failure when there is none, or when it has no device left.
  explicit PeerHostLink(const char* portVariable);
  ~PeerHostLink();
  PeerHostLink(const PeerHostLink&) = delete;
  PeerHostLink& operator=(const PeerHostLink&) = delete;

  // "COM3", "rfc2217://127.0.0.1:PORT": the device at the far end of this connection.
  [[nodiscard]] const std::string& Greeting() const { return greeting_; }

  void Send(std::string_view bytes);
  [[nodiscard]] bool InputWaiting(std::size_t count, int timeoutMs);
  [[nodiscard]] std::string Receive(std::size_t count, int timeoutMs);
  [[nodiscard]] LineSettings Line();
  void HangUp();

private:
  void Write(std::string_view data);
  std::string ReadExactly(std::size_t size);
  std::string ReadLine();

  SOCKET socket_ = INVALID_SOCKET;
  std::string greeting_;
};
