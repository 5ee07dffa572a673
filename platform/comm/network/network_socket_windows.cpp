// The network socket's system part on Windows: Winsock's error numbers with Windows' own texts,
// the keep-alive values, WSAPoll, and the bytes in flight that TCP_INFO counts.
// TCP_INFO_v0 and SIO_TCP_INFO are declared for Windows 10 1703 and later; older systems refuse
// the call, and the count is 0 there.
#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000003  // NTDDI_WIN10_RS2
#endif
#include <winsock2.h>
// after winsock2.h
#include <mstcpip.h>
#include <ws2tcpip.h>

#include "platform/comm/network/network_socket.h"
#include "platform/os/windows/windows_error.h"

namespace {
// IPPROTO_TCP options of Windows 10 1703 and later that the compiler's headers may lack; a system
// without them refuses them, and the keep-alive values alone act
constexpr int kTcpMaxRetransmitSeconds = 5;  // TCP_MAXRT
constexpr int kTcpKeepAliveProbes = 16;      // TCP_KEEPCNT
}  // namespace

std::error_code NetworkError(NetworkFault fault) {
  unsigned long value = ERROR_IO_DEVICE;
  switch (fault) {
    case NetworkFault::Refused: value = WSAECONNREFUSED; break;
    case NetworkFault::NoSuchHost: value = WSAHOST_NOT_FOUND; break;
    case NetworkFault::Reset: value = WSAECONNRESET; break;
    case NetworkFault::TimedOut: value = WSAETIMEDOUT; break;
    case NetworkFault::Unreachable: value = WSAENETUNREACH; break;
    case NetworkFault::NoBuffers: value = WSAENOBUFS; break;
    case NetworkFault::NoAccess: value = WSAEACCES; break;
    case NetworkFault::Failed: value = ERROR_IO_DEVICE; break;
    case NetworkFault::Invalid: value = ERROR_INVALID_PARAMETER; break;
    case NetworkFault::NotOpen: value = ERROR_INVALID_HANDLE; break;
    case NetworkFault::WouldBlock: value = WSAEWOULDBLOCK; break;
    case NetworkFault::NoProtocol: value = WSAEPROTONOSUPPORT; break;
    case NetworkFault::NotSupported: value = ERROR_NOT_SUPPORTED; break;
  }
  return WindowsError(value);
}

void WatchForAFailingNetwork(qintptr descriptor) {
  const auto socket = static_cast<SOCKET>(descriptor);
  // the first probe after 15 s of silence, then one each 5 s
  tcp_keepalive values{1, 15000, 5000};
  DWORD returned = 0;
  (void)::WSAIoctl(socket, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned,
                   nullptr, nullptr);
  // three probes unanswered, or bytes unacknowledged for 30 s, end it
  const DWORD probes = 3;
  (void)::setsockopt(socket, IPPROTO_TCP, kTcpKeepAliveProbes,
                     reinterpret_cast<const char*>(&probes), sizeof probes);
  const DWORD unacknowledgedSeconds = 30;
  (void)::setsockopt(socket, IPPROTO_TCP, kTcpMaxRetransmitSeconds,
                     reinterpret_cast<const char*>(&unacknowledgedSeconds),
                     sizeof unacknowledgedSeconds);
}

void PollWritable(qintptr descriptor, int timeoutMs) {
  WSAPOLLFD entry{static_cast<SOCKET>(descriptor), POLLWRNORM, 0};
  (void)::WSAPoll(&entry, 1, timeoutMs);
}

std::size_t UnreadBytes(qintptr descriptor) {
  u_long unread = 0;
  if (::ioctlsocket(static_cast<SOCKET>(descriptor), FIONREAD, &unread) != 0) return 0;
  return unread;
}

std::size_t UnacknowledgedBytes(qintptr descriptor) {
  DWORD version = 0;
  TCP_INFO_v0 info{};
  DWORD returned = 0;
  if (::WSAIoctl(static_cast<SOCKET>(descriptor), SIO_TCP_INFO, &version, sizeof version, &info,
                 sizeof info, &returned, nullptr, nullptr) != 0)
    return 0;
  return info.BytesInFlight;
}
