#pragma once
// A serial port on another machine, reached over TCP: "rfc2217://HOST:PORT" speaks Telnet with the
// Com Port Control Option (line settings, DTR and RTS, purges, checked against the server's
// answers; flow control with the open); "tcp://HOST:PORT" moves the bytes as they are, accepts
// line settings and modem lines without effect, and refuses any flow control.
//
// A thin adapter between a QTcpSocket's signals and the session (core/telnet_session.h), which
// keeps what was asked, which answer is awaited and until when. Nothing waits for the server on
// the owner's thread: the open ends later (StartOpen), within kConnectTimeoutMs whatever the
// server does; a line setting or modem line is sent at once, and a refusal, a wrong answer or no
// answer within kAnswerTimeoutMs comes later through the `failed` watcher. Only WaitWritable
// waits, for room in the socket, as a local port waits for its driver.
//
// "Written" means taken by the socket and drained from its send queue: OutputPending counts the
// bytes queued for the server and those the system has not yet had acknowledged by it.
#include <memory>
#include <string>

#include "platform/comm/serial_backend.h"

inline constexpr int kConnectTimeoutMs = 5000;
inline constexpr int kAnswerTimeoutMs = 1000;

// The backend for "rfc2217://" and "tcp://" names: which of the two it speaks, and where to, it
// takes from the name each open is given.
[[nodiscard]] std::unique_ptr<SerialBackend> MakeNetworkSerialBackend();
