#pragma once
// A real ser2net for tests and benchmarks: started on 127.0.0.1 on a free port with a
// pseudo-terminal as its serial device, the test holding the pseudo-terminal's other end. It
// reaches nothing outside this machine and opens no real device: ser2net gets a configuration file
// of its own (never the system's, which names ttyS0) and takes no UUCP lock.
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "tests/tools/pty_pair.h"

class Ser2NetServer {
public:
  enum class Accepter { Rfc2217, RawTcp };

  // Running() says whether it listens; Error() why not. port: where it listens (a server that
  // comes back where another was); 0: a free port.
  explicit Ser2NetServer(Accepter accepter = Accepter::Rfc2217, int port = 0);
  ~Ser2NetServer();
  Ser2NetServer(const Ser2NetServer&) = delete;
  Ser2NetServer& operator=(const Ser2NetServer&) = delete;

  [[nodiscard]] bool Running() const { return pid_ > 0; }
  [[nodiscard]] const std::string& Error() const { return error_; }
  [[nodiscard]] int Port() const { return port_; }
  // "rfc2217://127.0.0.1:PORT" or "tcp://127.0.0.1:PORT".
  [[nodiscard]] std::string Device() const;
  PtyPair& Pty() { return pty_; }

  // The bytes that wait unread at the client's end of a connection to the server: the kernel's
  // count, so a test knows they have arrived without running the event loop.
  [[nodiscard]] std::size_t ClientUnread() const;
  // Waits (without the event loop) until at least count bytes wait there; false after timeoutMs.
  [[nodiscard]] bool WaitClientUnread(std::size_t count, int timeoutMs) const;

  // Ends ser2net: every connection it had is closed by the server.
  void Stop();

  // Whether ser2net is there to run.
  [[nodiscard]] static bool Installed();

  // A TCP port on 127.0.0.1 where nothing listens (it was free a moment ago).
  [[nodiscard]] static int FreePort();

private:
  PtyPair pty_;
  Accepter accepter_;
  std::string folder_;
  std::string error_;
  int port_ = 0;
  pid_t pid_ = -1;
};
