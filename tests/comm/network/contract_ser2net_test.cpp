// The backend contract against the RFC 2217 backend: TVaComm on "rfc2217://127.0.0.1:PORT", a
// real ser2net there, and a pseudo-terminal as ser2net's device with the test at its other end.
#include "platform/comm/linux/termios2.h"
#include "platform/comm/network/network_backend.h"
#include "tests/comm/backend_contract.h"
#include "tests/comm/ser2net_limits.h"
#include "tests/tools/ser2net_server.h"

namespace {

// Adapts a running ser2net to the peer that the shared backend contract expects: data goes through
// the server's pseudo-terminal, line settings are read back from its slave side, and a hang-up is
// made by stopping the server. The factory at the end builds a new peer on each call, with a
// server of its own that lives as long as the peer.
class Ser2NetPeer final : public BackendPeer {
public:
  Ser2NetPeer() {
    if (!server_.Running()) ADD_FAILURE() << server_.Error();
  }

  PeerLimits Limits() const override { return Ser2NetLimits(); }
  std::string Device() const override { return server_.Device(); }
  std::string MissingDevice() const override { return kMissingSer2Net; }
  std::unique_ptr<SerialBackend> MakeBackend() override { return MakeSerialBackend(Device()); }
  bool Has(const LineSettings& s) const override { return Ser2NetHas(s); }
  void Send(std::string_view bytes) override { server_.Pty().PeerWrite(bytes); }
  bool InputWaiting(std::size_t count, int timeoutMs) override {
    return server_.WaitClientUnread(count, timeoutMs);
  }
  std::string Receive(std::size_t count, int timeoutMs) override {
    return server_.Pty().PeerRead(count, timeoutMs);
  }
  LineSettings Line() override {
    termios2 state{};
    if (ioctl(server_.Pty().SlaveFd(), TCGETS2, &state) != 0) ADD_FAILURE() << "TCGETS2 failed";
    LineSettings line;
    // Looks the rate up by its number: a c_ospeed of 9600 selects the enumerator whose
    // BaudrateValue is 9600. Without a match, line.baudrate keeps its initial value.
    for (int i = br110; i <= br256000; ++i)
      if (static_cast<speed_t>(BaudrateValue(static_cast<TVaBaudrate>(i))) == state.c_ospeed)
        line.baudrate = static_cast<TVaBaudrate>(i);
    line.stopbits = (state.c_cflag & CSTOPB) ? sb2 : sb1;
    return line;
  }
  ModemLines Modem() override { return {}; }
  void HangUp() override { server_.Stop(); }

private:
  Ser2NetServer server_;
};

}  // namespace

SERIVOX_BACKEND_CONTRACT(Rfc2217Ser2Net, [] { return std::make_unique<Ser2NetPeer>(); });
