#pragma once
// What every serial backend must do, as TVaComm sees it: one table of named rows
// (backend_contract.cpp), run against each backend through a peer, the other end of its line.
//
// A backend joins with a BackendPeer and one line in its own test file:
//   SERIVOX_BACKEND_CONTRACT(LinuxPty, [] { return std::make_unique<PtyPeer>(); });
// which gives the rows LinuxPty/BackendContract.Holds/<Row>. A row that needs what the peer cannot
// show or do is skipped with the peer's own reason ("a pseudo-terminal has no modem lines").
//
// The peer is whatever reaches the far end: the master side of a pseudo-terminal, the fake
// backend's device in memory, a pseudo-terminal behind a network server, or a helper process that
// holds the pseudo-terminal which a Windows port is mapped to, reached through a socket when the
// test program cannot make one itself. It needs no system type: bytes, LineSettings and booleans.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/comm/serial_backend.h"

// What a peer cannot show or do: each field empty when it can, else the reason a row that needs
// it is skipped.
struct PeerLimits {
  std::string lineReadBack;   // Line() tells the settings the device runs with
  std::string modemLines;     // the device has DTR and RTS, and ModemLines() tells them
  std::string noModemLines;   // the device has no modem lines (the connect goes on without them)
  std::string hangUp;         // HangUp() makes the device go away under an open port
  std::string boundedOutput;  // the device stops taking bytes while the peer does not receive
  std::string exclusive;      // a second backend on the same device is refused while one has it
  // the device counts line errors (a UART, a server that reports them); when it cannot, this says
  // why, and ErrorCounts() must be none rather than 0
  std::string errorCounts = "the device counts no line errors";
};

struct ModemLines {
  bool dtr = false;
  bool rts = false;
};

class BackendPeer {
public:
  virtual ~BackendPeer() = default;

  [[nodiscard]] virtual PeerLimits Limits() const = 0;
  // The name TVaComm is given for the device (a path, "tcp://127.0.0.1:port" ...).
  [[nodiscard]] virtual std::string Device() const = 0;
  // A name this backend serves that names no device.
  [[nodiscard]] virtual std::string MissingDevice() const = 0;
  // A new backend for the device: one per TVaComm (a second one for the refusal of a held device).
  [[nodiscard]] virtual std::unique_ptr<SerialBackend> MakeBackend() = 0;
  // Whether the device can run with settings; the contract expects every other to be refused.
  [[nodiscard]] virtual bool Has(const LineSettings& settings) const = 0;

  // Bytes arriving at the device, for TVaComm to read. On the test's thread.
  virtual void Send(std::string_view bytes) = 0;
  // True once at least count bytes have reached this end and wait there, at the device or in the
  // buffer of a read that the backend keeps in flight, not yet given to TVaComm (the event loop
  // does not run meanwhile); false after timeoutMs.
  [[nodiscard]] virtual bool InputWaiting(std::size_t count, int timeoutMs) = 0;
  // What the device put on the line: up to count bytes, waiting at most timeoutMs for them. May
  // run on a second thread while TVaComm waits in WriteText on the test's thread.
  [[nodiscard]] virtual std::string Receive(std::size_t count, int timeoutMs) = 0;
  // The settings the device runs with (needs lineReadBack).
  [[nodiscard]] virtual LineSettings Line() = 0;
  // DTR and RTS as the device has them (needs modemLines).
  [[nodiscard]] virtual ModemLines Modem() = 0;
  // The far end goes away: a pulled adapter, a closed master side, a dropped connection.
  virtual void HangUp() = 0;
};

using PeerMaker = std::function<std::unique_ptr<BackendPeer>()>;

class BackendContract;

// One row of the contract: its name and what it checks.
struct ContractRow {
  const char* name;
  void (*check)(BackendContract& test);
};

// The rows, in the order they run.
[[nodiscard]] const std::vector<ContractRow>& ContractRows();

class BackendContract : public ::testing::TestWithParam<std::tuple<PeerMaker, ContractRow>> {
public:
  BackendPeer& Peer() { return *peer_; }

protected:
  void SetUp() override { peer_ = std::get<0>(GetParam())(); }
  void TearDown() override { peer_.reset(); }

private:
  std::unique_ptr<BackendPeer> peer_;
};

// "OpenSetsTheLineAndCloseGivesItBack" ...
[[nodiscard]] std::string ContractRowName(
    const ::testing::TestParamInfo<std::tuple<PeerMaker, ContractRow>>& info);

#define SERIVOX_BACKEND_CONTRACT(backend, makePeer)                                   \
  INSTANTIATE_TEST_SUITE_P(backend, BackendContract,                                  \
                           ::testing::Combine(::testing::Values(PeerMaker(makePeer)), \
                                              ::testing::ValuesIn(ContractRows())),   \
                           ContractRowName)
