#pragma once
// A serial port on another machine, reached over TCP: "rfc2217://HOST:PORT" speaks Telnet with the
// Com Port Control Option (line settings, DTR and RTS, purges, checked against the server's
// answers); "tcp://HOST:PORT" moves the bytes as they are and accepts line settings and modem
// lines without effect.
//
// Everything runs on the owner's thread over a QTcpSocket's signals. Steps that need the server
// (the connect, the negotiation, an answer to a command) wait in a local event loop that leaves
// out user input: the window keeps painting and the user's clicks wait until the step is done.
// The connect and the negotiation together take at most kConnectTimeoutMs; a command's answer at
// most kAnswerTimeoutMs (no answer: the server refused it).
//
// "Written" means taken by the socket and drained from its send queue: OutputPending counts the
// bytes the socket holds and those the system has not yet had acknowledged by the server.
#include <memory>
#include <string>

#include "platform/comm/serial_backend.h"

inline constexpr int kConnectTimeoutMs = 5000;
inline constexpr int kAnswerTimeoutMs = 1000;

// The backend for "rfc2217://" and "tcp://" names: which of the two it speaks, and where to, it
// takes from the name each Open is given.
[[nodiscard]] std::unique_ptr<SerialBackend> MakeNetworkSerialBackend();
