// The backend contract against this system's own backend over a real pseudo-terminal.
#include <filesystem>

#include "platform/comm/linux/termios2.h"
#include "tests/comm/backend_contract.h"
#include "tests/tools/pty_pair.h"

namespace {

// Runs the contract over a real pseudo-terminal: TVaComm opens the slave by its path, while the
// peer sends, receives and hangs up through the PtyPair. To check the line settings, the peer
// reads the slave's termios2 state and FromTermios turns it back into LineSettings.
LineSettings FromTermios(const termios2& state) {
  LineSettings line;
  // Compares the plain number in c_ospeed with each table entry; a speed that is not in the table
  // leaves baudrate at its default.
  for (int i = br110; i <= br256000; ++i)
    if (static_cast<speed_t>(BaudrateValue(static_cast<TVaBaudrate>(i))) == state.c_ospeed)
      line.baudrate = static_cast<TVaBaudrate>(i);
  switch (state.c_cflag & CSIZE) {
    case CS5: line.databits = db5; break;
    case CS6: line.databits = db6; break;
    case CS7: line.databits = db7; break;
    default: line.databits = db8; break;
  }
  line.stopbits = (state.c_cflag & CSTOPB) ? sb2 : sb1;
  // PARENB comes first, since the other two flags mean nothing without it. CMSPAR then turns odd
  // and even into mark and space: PARENB, CMSPAR and PARODD together give paMark.
  if (!(state.c_cflag & PARENB))
    line.parity = paNone;
  else if (state.c_cflag & CMSPAR)
    line.parity = (state.c_cflag & PARODD) ? paMark : paSpace;
  else
    line.parity = (state.c_cflag & PARODD) ? paOdd : paEven;
  return line;
}

class PtyPeer final : public BackendPeer {
public:
  PeerLimits Limits() const override {
    PeerLimits limits;
    limits.modemLines = "a pseudo-terminal has no modem lines";
    return limits;
  }
  std::string Device() const override { return pty_.SlavePath(); }
  std::string MissingDevice() const override {
    return (std::filesystem::temp_directory_path() / "serivox-no-such-tty7").string();
  }
  std::unique_ptr<SerialBackend> MakeBackend() override { return MakeSerialBackend(Device()); }
  // a pseudo-terminal forces 8 data bits and drops parity; Linux has no 1.5 stop bits
  bool Has(const LineSettings& s) const override {
    return s.databits == db8 && s.parity == paNone && s.stopbits != sb15;
  }
  void Send(std::string_view bytes) override { pty_.PeerWrite(bytes); }
  bool InputWaiting(std::size_t count, int timeoutMs) override {
    return pty_.WaitSlaveInput(count, timeoutMs);
  }
  std::string Receive(std::size_t count, int timeoutMs) override {
    return pty_.PeerRead(count, timeoutMs);
  }
  LineSettings Line() override {
    termios2 state{};
    // A failed call marks the row as failed but goes on with the zeroed state, which reads as 5
    // data bits, 1 stop bit and no parity.
    if (ioctl(pty_.SlaveFd(), TCGETS2, &state) != 0) ADD_FAILURE() << "TCGETS2 on the slave failed";
    return FromTermios(state);
  }
  ModemLines Modem() override { return {}; }
  void HangUp() override { pty_.HangUpPeer(); }

private:
  PtyPair pty_;
};

}  // namespace

SERIVOX_BACKEND_CONTRACT(LinuxPty, [] { return std::make_unique<PtyPeer>(); });
