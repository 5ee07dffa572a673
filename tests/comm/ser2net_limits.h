#pragma once
// What a ser2net with a pseudo-terminal as its device can show and do, for the contract rows of
// the network backend against it, on Linux (tests/comm/network/) and under wine
// (tests/comm/windows/).
#include "tests/comm/backend_contract.h"

inline PeerLimits Ser2NetLimits() {
  PeerLimits limits;
  limits.lineReadBack =
      "the pseudo-terminal behind ser2net keeps 8 data bits and no parity whatever it is told";
  limits.modemLines = "the pseudo-terminal behind ser2net has no modem lines";
  limits.boundedOutput =
      "the network's buffers take megabytes before a server that does not send stops taking";
  limits.exclusive =
      "ser2net gives the port to the newest connection (kickolduser), so a reconnect never waits "
      "for the old one to end";
  return limits;
}

// ser2net answers every data size from 5 to 8, every parity and 1 or 2 stop bits; 4 data bits
// have no Com Port Control value, and 1.5 stop bits get no answer from it.
inline bool Ser2NetHas(const LineSettings& s) { return s.databits != db4 && s.stopbits != sb15; }

// A name the network backend serves that names no server.
inline constexpr const char* kMissingSer2Net = "rfc2217://127.0.0.1:0";
