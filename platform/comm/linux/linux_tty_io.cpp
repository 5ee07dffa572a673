// The real TtyIo: plain POSIX calls on a tty descriptor.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/comm/linux/tty_io.h"

namespace {

// Holds no state and owns no descriptor: results pass back unchanged, with -1 and errno left for
// the caller to read, and only Open retries after a signal.
class LinuxTtyIo final : public TtyIo {
public:
  int Open(const std::string& path, int flags) override {
    int fd;
    // Opening a tty can block waiting for carrier, and a signal then ends it with EINTR; other
    // errors leave the loop at once.
    do {
      fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
  }
  int Flock(int fd, int operation) override { return ::flock(fd, operation); }
  int Ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
  ssize_t Read(int fd, void* buffer, size_t count) override { return ::read(fd, buffer, count); }
  // May take fewer bytes than count, so the caller has to go by the result.
  ssize_t Write(int fd, const void* buffer, size_t count) override {
    return ::write(fd, buffer, count);
  }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    return ::poll(fds, count, timeoutMs);
  }
  // Not repeated on EINTR: Linux has already released the number, which another thread may have
  // reused.
  int Close(int fd) override { return ::close(fd); }
};

}  // namespace

std::shared_ptr<TtyIo> MakeLinuxTtyIo() { return std::make_shared<LinuxTtyIo>(); }
