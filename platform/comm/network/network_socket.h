#pragma once
// What the network backend needs of the system beneath Qt's socket, one file per system
// (network_socket_posix.cpp, network_socket_windows.cpp): its failures as the system's own error
// numbers, with the system's own texts; the keep-alive that notices a network that failed without
// a word; a wait for room to send; and the bytes the system still holds for the server.
#include <QtGlobal>

#include <cstddef>
#include <system_error>

// Why the network backend failed, as the system names it.
enum class NetworkFault {
  Refused,       // nothing listens at the address
  NoSuchHost,    // the name resolves to no machine
  Reset,         // the server ended the connection
  TimedOut,      // no answer in time
  Unreachable,   // no route to the network
  NoBuffers,     // the system or the server has no room
  NoAccess,      // the system does not allow the connection
  Failed,        // any other failure of the connection
  Invalid,       // a name or setting that cannot be used
  NotOpen,       // no connection
  WouldBlock,    // the connection is being made
  NoProtocol,    // the server does not speak the protocol
  NotSupported,  // the server cannot do what was asked
};
[[nodiscard]] std::error_code NetworkError(NetworkFault fault);

// A network that fails without a word (a cable pulled at the far end) ends the connection on the
// connected socket within about half a minute, idle or sending, instead of the system's hours.
void WatchForAFailingNetwork(qintptr descriptor);

// Waits up to timeoutMs for the system to take more bytes on the socket.
void PollWritable(qintptr descriptor, int timeoutMs);

// The bytes the system has received on the socket that nobody has read yet.
[[nodiscard]] std::size_t UnreadBytes(qintptr descriptor);

// The bytes the system holds that the server has not acknowledged yet; 0 where it cannot tell.
[[nodiscard]] std::size_t UnacknowledgedBytes(qintptr descriptor);
