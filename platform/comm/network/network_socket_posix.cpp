// The network socket's system part on POSIX: errno values, the kernel's keep-alive and user
// time-out, poll, and on Linux the send queue's unacknowledged bytes.
#include "platform/comm/network/network_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#if defined(__linux__)
#include <linux/sockios.h>
#endif

#include <cerrno>

// Turns the network backend's faults into errno codes and makes its direct calls on the descriptor
// of Qt's socket, which stays open and owned by that socket. Nothing is kept between calls. A
// system call that fails here is not reported: a byte count falls back to 0, and a wait simply
// ends.
std::error_code NetworkError(NetworkFault fault) {
  int value = EIO;
  switch (fault) {
    case NetworkFault::Refused: value = ECONNREFUSED; break;
    // a name that does not resolve names no machine: the system's "no such device or address"
    case NetworkFault::NoSuchHost: value = ENXIO; break;
    case NetworkFault::Reset: value = ECONNRESET; break;
    case NetworkFault::TimedOut: value = ETIMEDOUT; break;
    case NetworkFault::Unreachable: value = ENETUNREACH; break;
    case NetworkFault::NoBuffers: value = ENOBUFS; break;
    case NetworkFault::NoAccess: value = EACCES; break;
    case NetworkFault::Failed: value = EIO; break;
    case NetworkFault::Invalid: value = EINVAL; break;
    case NetworkFault::NotOpen: value = EBADF; break;
    case NetworkFault::WouldBlock: value = EWOULDBLOCK; break;
    case NetworkFault::NoProtocol: value = EPROTONOSUPPORT; break;
    case NetworkFault::NotSupported: value = EOPNOTSUPP; break;
  }
  // The system category makes message() yield the system's own text for the errno value.
  return {value, std::system_category()};
}

void WatchForAFailingNetwork(qintptr descriptor) {
  const auto fd = static_cast<int>(descriptor);
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
  // An idle connection with a dead peer ends after about 15 + 3 * 5 = 30 seconds.
  const int idleSeconds = 15;
  const int intervalSeconds = 5;
  const int probes = 3;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#endif
#if defined(TCP_USER_TIMEOUT)
  // Keep-alive probes cover an idle connection; this limit covers sent data that stays
  // unacknowledged, at the same 30 seconds.
  const unsigned unacknowledgedMs = 30000;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledgedMs, sizeof unacknowledgedMs);
#endif
  static_cast<void>(fd);
}

// Returns nothing because waking proves nothing: an error or a signal also ends the poll, so
// WaitWritable checks room and its deadline again each round.
void PollWritable(qintptr descriptor, int timeoutMs) {
  pollfd entry{static_cast<int>(descriptor), POLLOUT, 0};
  (void)::poll(&entry, 1, timeoutMs);
}

std::size_t UnreadBytes(qintptr descriptor) {
  int unread = 0;
  if (descriptor < 0 || ::ioctl(static_cast<int>(descriptor), FIONREAD, &unread) != 0 || unread < 0)
    return 0;
  return static_cast<std::size_t>(unread);
}

// SIOCOUTQ counts bytes not yet sent as well as those sent but unacknowledged. OutputPending adds
// this to the backend's own queues, so with 0 here those alone decide whether the transmitter is
// empty.
std::size_t UnacknowledgedBytes(qintptr descriptor) {
#if defined(SIOCOUTQ)
  int unsent = 0;
  if (descriptor >= 0 && ::ioctl(static_cast<int>(descriptor), SIOCOUTQ, &unsent) == 0 &&
      unsent > 0)
    return static_cast<std::size_t>(unsent);
#else
  static_cast<void>(descriptor);
#endif
  return 0;
}
