/*
 * Gives a test both ends of a Linux pseudo-terminal: the code under test opens the slave by its
 * path, while the test plays the peer on the master. Both descriptors belong to the object.
 * HangUpPeer closes them early and sets them to -1, so the destructor doesn't close them again.
 */
#include "tests/tools/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

PtyPair::PtyPair() {
  char name[256] = {};
  // With slaveKeep_ held open, reads on the master don't fail with EIO while nobody else has the
  // slave open.
  if (openpty(&master_, &slaveKeep_, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    std::abort();
  }
  slavePath_ = name;
  // raw on both ends so every byte passes unchanged
  termios t{};
  tcgetattr(slaveKeep_, &t);
  cfmakeraw(&t);
  tcsetattr(slaveKeep_, TCSANOW, &t);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slaveKeep_, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
  if (master_ >= 0) close(master_);
  if (slaveKeep_ >= 0) close(slaveKeep_);
}

void PtyPair::PeerWrite(std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(master_, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        pollfd p{master_, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

std::string PtyPair::PeerRead(std::size_t count, int timeoutMs) {
  std::string out;
  char buf[65536];
  while (out.size() < count) {
    pollfd p{master_, POLLIN, 0};
    // The timeout starts anew for each wait, so bytes that trickle in can hold the call longer
    // than timeoutMs.
    if (poll(&p, 1, timeoutMs) <= 0) break;
    ssize_t n =
        read(master_, buf, sizeof buf < count - out.size() ? sizeof buf : count - out.size());
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

void PtyPair::HangUpPeer() {
  if (master_ >= 0) close(master_);
  master_ = -1;
  if (slaveKeep_ >= 0) close(slaveKeep_);
  slaveKeep_ = -1;
}

bool PtyPair::WaitSlaveInput(std::size_t count, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int queued = 0;
    // TIOCINQ counts the unread bytes without taking them, so the slave's reader still gets them.
    if (slaveKeep_ < 0 || ioctl(slaveKeep_, TIOCINQ, &queued) != 0) return false;
    if (static_cast<std::size_t>(queued) >= count) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}
