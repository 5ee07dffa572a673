// libFuzzer target: any bytes as a server's stream and the client's own steps, through the Telnet
// codec and the session. Nothing may crash, the queue for the server never passes its limit, data
// comes out only while open, the session always ends its open by the deadline, and no time that
// has run out (an answer's, a reply's) is left standing after a tick.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/telnet_session.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "telnet_session_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

// Each step: one byte says what happens, the next says how much (bytes from the server, the
// time that passes, how much the server takes).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace std::chrono_literals;
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  telnet::Session session;
  telnet::SessionTime now{};
  const telnet::SessionTime deadline = now + 5s;
  session.Start(telnet::LineValues{}, true, false, deadline);
  std::size_t at = 0;
  while (at + 2 <= input.size()) {
    const auto step = static_cast<std::uint8_t>(input[at]);
    const auto amount = static_cast<std::uint8_t>(input[at + 1]);
    at += 2;
    const bool wasOpen = session.IsOpen();
    std::string data;
    switch (step % 8) {
      case 0:
      case 1:
      case 2: {
        const std::string_view piece = input.substr(at, amount);
        at += piece.size();
        session.Receive(piece, now, data);
        break;
      }
      case 3:
        now += std::chrono::milliseconds(amount * 10);
        session.Tick(now);
        break;
      case 4: session.Sent(std::size_t{amount} * 64, now); break;
      case 5:
        session.SetLine({amount * 300U, static_cast<std::uint8_t>(5 + amount % 4),
                         static_cast<telnet::Parity>(1 + amount % 5),
                         static_cast<telnet::Stopsize>(1 + amount % 3)},
                        now);
        break;
      case 6:
        (void)session.SetModemLine(amount % 2 ? telnet::Control::DtrOn : telnet::Control::RtsOff,
                                   now);
        break;
      default:
        if (amount % 2)
          session.PurgeInput(now);
        else if (session.Outgoing().size() < std::size_t{64} * 1024)  // the adapter's room
          session.SendData(input.substr(at, amount));
        break;
    }
    Require(session.Outgoing().size() <= telnet::Session::kQueueLimit + 4096,
            "the queue for the server passed its limit");
    Require(data.empty() || wasOpen || session.IsOpen(), "data came out before the open");
    Require(!(session.Opening() && now >= deadline) || step % 8 != 3,
            "the open outlived its deadline");
    const auto next = session.NextDeadline();
    Require(step % 8 != 3 || !next || *next > now, "a time ran out and nothing came of it");
    (void)session.TakeFaults();
  }
  return 0;
}
