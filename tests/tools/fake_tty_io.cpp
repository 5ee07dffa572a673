/*
 * Answers the system calls of a Linux tty from memory, so that a test can choose results and errno
 * values. The line state, modem bits and input live in the object, and only Close looks at the
 * descriptor it is handed. The eventfd is real: Feed and Open make it readable, and a Read that
 * finds the input dry makes it quiet again. Injected errors are checked ahead of the work they
 * replace.
 */
#include "tests/tools/fake_tty_io.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

FakeTtyIo::FakeTtyIo() {
  state.c_cflag = CS8 | CREAD | B9600;
  state.c_ispeed = state.c_ospeed = 9600;
  state.c_lflag = ICANON | ECHO;  // a tty starts cooked
}

FakeTtyIo::~FakeTtyIo() {
  if (fd_ >= 0) ::close(fd_);
}

// An eventfd is readable while its counter isn't zero. A write adds 1 and a read sets it to 0, so
// one read quiets it after many Feeds; EFD_NONBLOCK makes a read at 0 fail instead of block.
void FakeTtyIo::Signal(bool readable) {
  if (fd_ < 0) return;
  std::uint64_t value = 0;
  if (readable) {
    value = 1;
    (void)::write(fd_, &value, sizeof value);
  } else {
    (void)::read(fd_, &value, sizeof value);
  }
}

void FakeTtyIo::Feed(std::string_view bytes) {
  input_.append(bytes);
  Signal(true);
}

int FakeTtyIo::Open(const std::string& path, int) {
  openedPath = path;
  if (openError != 0) {
    errno = openError;
    return -1;
  }
  if (fd_ >= 0) {
    errno = EBUSY;
    return -1;
  }
  fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ++openFds;
  // Input fed before the open raised no signal, as there was no descriptor yet.
  if (endlessInput || InputLeft() > 0) Signal(true);
  return fd_;
}

int FakeTtyIo::Flock(int, int) {
  if (flockError != 0) {
    errno = flockError;
    return -1;
  }
  return 0;
}

int FakeTtyIo::Ioctl(int, unsigned long request, void* arg) {
  if (auto it = ioctlErrors.find(request); it != ioctlErrors.end() && it->second != 0) {
    errno = it->second;
    return -1;
  }
  switch (request) {
    case TCGETS2: std::memcpy(arg, &state, sizeof state); return 0;
    case TCSETS2:
      std::memcpy(&state, arg, sizeof state);
      // Changes the stored copy only, so the next TCGETS2 reads back other settings than the
      // caller asked for.
      if (alterOnSet) alterOnSet(state);
      ++setCount;
      return 0;
    case TIOCMBIS:
    case TIOCMBIC:
    case TIOCMGET:
      if (!hasModemLines) {
        errno = ENOTTY;
        return -1;
      }
      if (request == TIOCMBIS) modemBits |= *static_cast<int*>(arg);
      if (request == TIOCMBIC) modemBits &= ~*static_cast<int*>(arg);
      if (request == TIOCMGET) *static_cast<int*>(arg) = modemBits;
      return 0;
    case TCFLSH: {
      // TCFLSH passes its argument by value in the pointer, so it is cast and never dereferenced.
      const int which = static_cast<int>(reinterpret_cast<std::intptr_t>(arg));
      flushes.push_back(which);
      if (which == TCIFLUSH || which == TCIOFLUSH) {
        input_.clear();
        inputPos_ = 0;
      }
      return 0;
    }
    case TIOCOUTQ: *static_cast<int*>(arg) = outQueue; return 0;
    case TIOCSERGETLSR:
      if (!hasLineStatus) {
        errno = ENOTTY;
        return -1;
      }
      *static_cast<unsigned*>(arg) = lineStatus;
      return 0;
    case TIOCGICOUNT:
      if (!errorCounts) {
        errno = ENOTTY;  // as a pseudo-terminal answers
        return -1;
      }
      std::memcpy(arg, &*errorCounts, sizeof *errorCounts);
      return 0;
    case TIOCEXCL:
    case TIOCNXCL: return 0;
    default: errno = ENOTTY; return -1;
  }
}

ssize_t FakeTtyIo::Read(int, void* buffer, size_t count) {
  if (readError != 0) {
    errno = readError;
    return -1;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  if (endlessInput) {
    for (size_t i = 0; i < count; ++i) out[i] = endlessNext_++;
    return static_cast<ssize_t>(count);
  }
  // Returns before Signal(false), so a descriptor that was readable stays so and its notifier
  // keeps firing.
  if (InputLeft() == 0 && errorWhenDry != 0) {
    errno = errorWhenDry;
    return -1;
  }
  if (InputLeft() == 0) {
    Signal(false);
    // as a tty: with VMIN 0 a read returns 0 at once, otherwise a non-blocking one fails
    if (state.c_cc[VMIN] == 0) return 0;
    errno = EAGAIN;
    return -1;
  }
  const size_t n = std::min(count, InputLeft());
  std::memcpy(out, input_.data() + inputPos_, n);
  inputPos_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t FakeTtyIo::Write(int, const void* buffer, size_t count) {
  if (writeError != 0) {
    errno = writeError;
    return -1;
  }
  const size_t n = std::min(count, writeRoom);
  if (n == 0) {
    errno = EAGAIN;
    return -1;
  }
  written.append(static_cast<const char*>(buffer), n);
  // The largest size_t means no limit and is never used up. With writeRoom 5, a write of 8 takes 5
  // and the next fails with EAGAIN.
  if (writeRoom != static_cast<size_t>(-1)) writeRoom -= n;
  return static_cast<ssize_t>(n);
}

int FakeTtyIo::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
  if (pollError != 0) {
    errno = pollError;
    return -1;
  }
  int ready = 0;
  for (nfds_t i = 0; i < count; ++i) {
    short events = pollExtraEvents;
    if ((fds[i].events & POLLIN) && (endlessInput || InputLeft() > 0)) events |= POLLIN;
    if ((fds[i].events & POLLOUT) && writeRoom > 0) events |= POLLOUT;
    fds[i].revents = events;
    if (events) ++ready;
  }
  if (ready == 0 && timeoutMs > 0) ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);
  return ready;
}

int FakeTtyIo::Close(int fd) {
  // Other descriptors are let pass with success, so openFds goes down only for the eventfd handed
  // out by Open.
  if (fd == fd_) {
    ::close(fd_);
    fd_ = -1;
    --openFds;
  }
  return 0;
}
