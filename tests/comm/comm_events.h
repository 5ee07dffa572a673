#pragma once
// Records what a TVaComm reports, in order, for the serial component's tests.
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "platform/comm/tvacomm.h"

// The message that action raised, or "(nothing raised)".
inline std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const EVaCommError& error) {
    return error.what();
  }
  return "(nothing raised)";
}

struct CommEvents {
  // readAll: the OnRxChar handler reads until ReadChar reports no byte, as the receive window does.
  explicit CommEvents(TVaComm& comm, bool readAll = true) {
    comm.OnRxChar = [this, &comm, readAll](QObject* sender, int count) {
      senderOk = senderOk && sender == &comm;
      log.push_back("rx" + std::to_string(count));
      char byte = 0;
      while (readAll && comm.ReadChar(byte)) received += byte;
    };
    comm.OnTxEmpty = [this, &comm](QObject* sender) {
      senderOk = senderOk && sender == &comm;
      log.push_back("txempty");
    };
    comm.OnHangUp = [this, &comm](QObject* sender, const std::string& message) {
      senderOk = senderOk && sender == &comm;
      log.push_back("hangup");
      hangUps.push_back(message);
    };
  }

  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& entry : log) n += entry == what;
    return n;
  }
  int RxCount() const {
    int n = 0;
    for (const auto& entry : log) n += entry.rfind("rx", 0) == 0;
    return n;
  }

  std::vector<std::string> log;
  std::string received;
  std::vector<std::string> hangUps;
  bool senderOk = true;
};

// Runs the event loop until pred holds; false after timeoutMs.
template <typename Pred>
[[nodiscard]] bool WaitFor(Pred pred, int timeoutMs = 5000) {
  return QTest::qWaitFor(pred, timeoutMs);
}

// Runs the event loop for ms to show that nothing more arrives.
inline void RunEvents(int ms = 100) { QTest::qWait(ms); }
