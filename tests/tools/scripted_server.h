#pragma once
// A server of the test's own on 127.0.0.1 for ports on other machines: one connection, served by
// a script on a thread of its own with the accepted socket, so it can do what no real server does
// (flood requests and never read, never answer, close in the middle of a change). Helpers speak
// just enough Telnet and Com Port Control to let an open succeed.
#include <atomic>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>

class ScriptedServer {
public:
  using Script = std::function<void(int fd, const std::atomic<bool>& stop)>;
  // receiveBuffer: the accepted socket's receive buffer in bytes; 0: the system's.
  explicit ScriptedServer(Script script, int receiveBuffer = 0);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  [[nodiscard]] int Port() const { return port_; }
  // "rfc2217://127.0.0.1:PORT"
  [[nodiscard]] std::string Device() const;

private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string Bytes(std::initializer_list<int> values);

// The server's yes to everything the client asks at start.
extern const std::string kAgree;
// A request for the client's signature: each one needs an answer.
extern const std::string kSignatureRequest;

// Sends all of bytes unless the client has gone or stop is set.
void SendAll(int fd, std::string_view bytes, const std::atomic<bool>& stop);
// Waits until stop is set.
void Hold(const std::atomic<bool>& stop);

// The Com Port Control commands that come from the client, one at a time.
class RequestReader {
public:
  struct Request {
    int code = 0;
    std::string value;
  };
  explicit RequestReader(int fd) : fd_(fd) {}
  // The next command; false once the client has gone or stop is set.
  bool Next(Request& request, const std::atomic<bool>& stop);

private:
  int fd_;
  std::string pending_;
};

// The server's answer to a command that takes it as given: the code plus 100, the same value.
std::string AnswerAsGiven(const RequestReader::Request& request);

// Agrees to Com Port Control and answers every command as given until the open's purge has been
// answered: the client is then open. False when the client went first.
bool ServeTheOpen(int fd, RequestReader& reader, const std::atomic<bool>& stop);
