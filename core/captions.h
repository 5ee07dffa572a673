#pragma once
// The captions that are states, and the time-out fields' fallback. A switch's state is its caption,
// compared exactly and case-sensitively; the setup file stores these texts as they stand.

inline constexpr const char* kDisconnected = "DISCONNECTED";  // connection switch
inline constexpr const char* kConnected = "CONNECTED";
inline constexpr const char* kNormal = "Normal";  // receive and transmit mode switches
inline constexpr const char* kInverz = "Inverz";
inline constexpr const char* kLineCleared = "-U";  // DTR and RTS switches
inline constexpr const char* kLineSet = "+U";
inline constexpr const char* kBusyOff = "Off";  // busy indicator
inline constexpr const char* kBusyOn = "On";

// What an invalid time-out field falls back to, as text and as value.
inline constexpr const char* kDefaultTimeoutText = "1000";
inline constexpr int kDefaultTimeout = 1000;
