// The backend contract against the fake device in memory.
#include <chrono>
#include <thread>

#include "tests/comm/backend_contract.h"
#include "tests/tools/fake_backend.h"

namespace {

// Runs the contract's rows on a device held in memory. The peer and the backends it makes share
// one FakeDevice, so what TVaComm does to the line shows up in the fields and calls that the peer
// reads.
class FakePeer final : public BackendPeer {
public:
  FakePeer() { device_->name = Device(); }

  PeerLimits Limits() const override {
    PeerLimits limits;
    limits.noModemLines = "this fake device has modem lines";
    return limits;
  }
  std::string Device() const override { return "fake3"; }
  std::string MissingDevice() const override { return "fake7"; }
  std::unique_ptr<SerialBackend> MakeBackend() override { return device_->MakeBackend(); }
  bool Has(const LineSettings& s) const override { return s.databits != db4 && s.stopbits != sb15; }
  void Send(std::string_view bytes) override { device_->Send(bytes); }
  // The timeout goes unused: the answer is what the device holds at the moment of the call.
  bool InputWaiting(std::size_t count, int) override { return device_->InputLeft() >= count; }
  // Polls every millisecond and asks only for what is missing: with count 5 and 3 bytes taken, the
  // next Take asks for 2. The deadline is looked at after a Take, so a timeout of 0 still gets one
  // try, and a late device gives a short string.
  std::string Receive(std::size_t count, int timeoutMs) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string got;
    while (got.size() < count) {
      got += device_->Take(count - got.size());
      if (got.size() >= count || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
  }
  LineSettings Line() override { return device_->line; }
  ModemLines Modem() override { return {device_->dtr, device_->rts}; }
  void HangUp() override { device_->HangUp(); }

private:
  std::shared_ptr<FakeDevice> device_ = std::make_shared<FakeDevice>();
};

}  // namespace

SERIVOX_BACKEND_CONTRACT(Fake, [] { return std::make_unique<FakePeer>(); });
