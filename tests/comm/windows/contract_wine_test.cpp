// The backend contract under wine, each row's far end on the Linux side, served by
// tests/tools/pty_peer_host.cpp over 127.0.0.1:
// - the Windows backend: each row's port is a COM port that tools/windows-check mapped to a
//   pseudo-terminal of the pty pool (SERIVOX_PEER_PORT names the pool's port);
// - the network backend: each row's device is "rfc2217://127.0.0.1:PORT", a ser2net of its own
//   with a pseudo-terminal as its device (SERIVOX_SER2NET_PEER_PORT), as in the Linux row
//   Rfc2217Ser2Net.
#include "tests/comm/backend_contract.h"
#include "tests/comm/ser2net_limits.h"
#include "tests/comm/windows/peer_host_link.h"

namespace {

// A peer that pty_peer_host plays: the device is the one its greeting names.
class HostedPeer : public BackendPeer {
public:
  HostedPeer(const char* portVariable, const char* prefix) : link_(portVariable) {
    if (!link_.Greeting().empty() && link_.Greeting().rfind(prefix, 0) != 0)
      ADD_FAILURE() << "pty_peer_host named no " << prefix << " device: " << link_.Greeting();
  }

  std::string Device() const override { return link_.Greeting(); }
  std::unique_ptr<SerialBackend> MakeBackend() override { return MakeSerialBackend(Device()); }
  void Send(std::string_view bytes) override { link_.Send(bytes); }
  bool InputWaiting(std::size_t count, int timeoutMs) override {
    return link_.InputWaiting(count, timeoutMs);
  }
  std::string Receive(std::size_t count, int timeoutMs) override {
    return link_.Receive(count, timeoutMs);
  }
  LineSettings Line() override { return link_.Line(); }
  ModemLines Modem() override { return {}; }
  void HangUp() override { link_.HangUp(); }

private:
  PeerHostLink link_;
};

class WinePtyPeer final : public HostedPeer {
public:
  WinePtyPeer() : HostedPeer("SERIVOX_PEER_PORT", "COM") {}

  PeerLimits Limits() const override {
    PeerLimits limits;
    limits.modemLines = "a pseudo-terminal has no modem lines";
    return limits;
  }
  std::string MissingDevice() const override { return "COM199"; }
  // A pseudo-terminal forces 8 data bits and no parity; wine sets only the rates termios names
  // and 1.5 stop bits not at all.
  bool Has(const LineSettings& s) const override {
    const bool namedRate = s.baudrate != br14400 && s.baudrate != br56000 &&
                           s.baudrate != br128000 && s.baudrate != br256000;
    return namedRate && s.databits == db8 && s.parity == paNone && s.stopbits != sb15;
  }
};

class WineSer2NetPeer final : public HostedPeer {
public:
  WineSer2NetPeer() : HostedPeer("SERIVOX_SER2NET_PEER_PORT", "rfc2217://") {}

  PeerLimits Limits() const override { return Ser2NetLimits(); }
  std::string MissingDevice() const override { return kMissingSer2Net; }
  bool Has(const LineSettings& s) const override { return Ser2NetHas(s); }
};

}  // namespace

SERIVOX_BACKEND_CONTRACT(WindowsWinePty, [] { return std::make_unique<WinePtyPeer>(); });
SERIVOX_BACKEND_CONTRACT(Rfc2217WineSer2Net, [] { return std::make_unique<WineSer2NetPeer>(); });
