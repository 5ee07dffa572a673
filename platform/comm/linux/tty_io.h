#pragma once
// The system calls under the Linux serial backend. LinuxTtyIo is the real one; tests use fakes
// that record modem lines, refuse settings and return chosen errors. Every call returns what the
// POSIX call returns and leaves errno set on failure.
#include <poll.h>
#include <sys/types.h>

#include <memory>
#include <string>

class TtyIo {
public:
  virtual ~TtyIo() = default;
  virtual int Open(const std::string& path, int flags) = 0;
  virtual int Flock(int fd, int operation) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual ssize_t Read(int fd, void* buffer, size_t count) = 0;
  virtual ssize_t Write(int fd, const void* buffer, size_t count) = 0;
  virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
  virtual int Close(int fd) = 0;
};

std::shared_ptr<TtyIo> MakeLinuxTtyIo();
