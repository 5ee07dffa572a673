#pragma once
// One connection to a serial port on another machine over Telnet with the Com Port Control Option,
// as a value: what was asked of the server, which answer is awaited and until when, what the line
// runs with, and whether received bytes are data or go with a purge. It reads no clock and owns no
// socket: the caller gives it the time with every call, feeds it the received bytes and sends what
// it has queued, so every rule (and every hostile server) is tested on strings.
//
// An open is the negotiation, the line as the server has it, then the line, DTR and RTS as asked
// and both queues purged: it ends, ready or failed, by one deadline whatever the server does.
// Once open, a line setting or a modem line is sent at once and its answer checked when it comes
// (or when its time is up): a refusal is a fault taken later, and the line goes back to what it
// was. Flow control is asked for once, at the open: a server that answers another value refuses
// it; under hardware flow control RTS is the server's and never sent. Bytes for the server wait in
// one queue that never grows past kQueueLimit: a server that does not take them is a fault of its
// own, and so is one that takes no byte for kReplyTime while a reply to it waits.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/telnet_com_port.h"

namespace telnet {

using SessionClock = std::chrono::steady_clock;
using SessionTime = SessionClock::time_point;

// The line as the Com Port Control Option carries it.
struct LineValues {
  std::uint32_t baudrate = 9600;
  std::uint8_t datasize = 8;
  Parity parity = Parity::None;
  Stopsize stopsize = Stopsize::One;
  // NoFlowControl, XonXoffFlowControl or HardwareFlowControl; set at the open only
  Control flow = Control::NoFlowControl;
};

// What went wrong, and with what.
struct SessionFault {
  enum class Kind : std::uint8_t {
    NoComPort,        // the server refused the Com Port Control Option
    TimedOut,         // the open did not end by its deadline
    LineRefused,      // a line setting was refused, changed or not answered in time
    ModemRefused,     // DTR or RTS was refused or not answered in time
    NotTaking,        // the server takes no bytes: the queue for it is full
    NotTakingInTime,  // a reply waited kReplyTime and the server took no byte meanwhile
  } kind{};
  bool noAnswer = false;  // LineRefused, ModemRefused: no answer came in time (else a wrong one)
};

class Session {
public:
  static constexpr std::chrono::milliseconds kAnswerTime{1000};
  // Bytes for the server that it has not taken: past this it is dropped.
  static constexpr std::size_t kQueueLimit = std::size_t{1} << 20;
  // How long a reply may wait while the server takes nothing: past this it is dropped.
  static constexpr std::chrono::seconds kReplyTime{10};

  // Begins the open on a connection just made: it ends, ready or failed, by deadline.
  void Start(const LineValues& line, bool dtr, bool rts, SessionTime deadline);
  // Bytes from the server: bytes of the far line are appended to data once the port is open and
  // no purge of the input awaits its answer.
  void Receive(std::string_view bytes, SessionTime now, std::string& data);
  // The time now: what was not answered in time fails.
  void Tick(SessionTime now);
  // When Tick must run next; nothing while no answer is awaited and no reply waits.
  [[nodiscard]] std::optional<SessionTime> NextDeadline() const;

  // While open. SetLine and SetModemLine send at once; a refusal is a fault later. SetModemLine
  // is false, and sends nothing, when the server has no modem lines. SetLine leaves the flow
  // control as the open set it.
  void SetLine(const LineValues& line, SessionTime now);
  [[nodiscard]] bool SetModemLine(Control control, SessionTime now);
  // Input: received data is dropped until the server answers (or its time is up).
  void PurgeInput(SessionTime now);
  void PurgeOutput();
  // Data for the far line into the queue.
  void SendData(std::string_view bytes);

  // The queue for the server: the caller sends from its front and says how much went, and when.
  [[nodiscard]] std::string_view Outgoing() const { return std::string_view(out_).substr(outPos_); }
  void Sent(std::size_t count, SessionTime now);

  [[nodiscard]] bool Opening() const {
    return phase_ == Phase::Negotiating || phase_ == Phase::Asking || phase_ == Phase::SettingUp;
  }
  [[nodiscard]] bool IsOpen() const { return phase_ == Phase::Open; }
  [[nodiscard]] bool Failed() const { return phase_ == Phase::Failed; }
  // No answer is awaited (the open has ended, and every later request has its answer or its
  // time is up).
  [[nodiscard]] bool Settled() const { return !Opening() && requests_.empty(); }
  [[nodiscard]] bool ModemLines() const { return modemLines_; }
  // The faults since the last call: the open's (then Failed()) or later refusals.
  [[nodiscard]] std::vector<SessionFault> TakeFaults();

private:
  enum class Phase : std::uint8_t { Idle, Negotiating, Asking, SettingUp, Open, Failed };
  enum class Purpose : std::uint8_t { Ask, SetUp, Line, Modem, Purge, Restore };
  struct Request {
    ComPortCommand command{};
    std::string value;
    Purpose purpose{};
    unsigned group = 0;
    SessionTime deadline{};
    std::optional<std::string> answer;
    bool done = false;
  };

  void Queue(std::string_view bytes);
  void Ask(ComPortCommand command, std::string value, Purpose purpose, unsigned group,
           SessionTime now);
  void Answered(const ComPortAnswer& answer, SessionTime now);
  void GroupDone(unsigned group, SessionTime now);
  void Fail(SessionFault fault);
  void AfterNegotiation(SessionTime now);
  // The open's last step: the line, DTR and RTS as asked, and both queues purged.
  void SetUpPort(SessionTime now);

  Client client_;
  Phase phase_ = Phase::Idle;
  SessionTime openDeadline_{};
  LineValues wantedLine_;
  bool dtr_ = true;
  bool rts_ = false;
  std::deque<Request> requests_;
  unsigned nextGroup_ = 1;
  unsigned purgeGroup_ = 0;  // the purge of the input that awaits its answer; 0: none
  // what the server last said the line runs with, to go back to after a refusal
  std::array<std::optional<std::string>, 5> line_{};
  bool modemLines_ = false;
  std::string out_;
  std::size_t outPos_ = 0;
  // bytes the server has taken since the start, where the last reply queued ends (counted the
  // same way), and until when the server must take a byte of it
  std::uint64_t taken_ = 0;
  std::uint64_t replyEnd_ = 0;
  std::optional<SessionTime> replyDeadline_;
  std::vector<SessionFault> faults_;
};

}  // namespace telnet
