#pragma once
// The client side of a Telnet connection to a serial port on another machine (a terminal server,
// ser2net): the option negotiation, the data stream with IAC (255) doubled out and undoubled in,
// and the Com Port Control Option (option 44) commands and answers. Pure bytes in, bytes out: it
// opens no socket and knows no clock, so every rule is tested on strings.
//
// The client asks for BINARY both ways (so every byte value passes untouched), SUPPRESS-GO-AHEAD
// both ways and offers COM-PORT-OPTION. Every other option the server offers or asks for is
// refused; a refusal or agreement is answered only when the state changes, so two ends never loop.
// Telnet commands (NOP, GA, AYT, DM …) and subnegotiations never reach the data.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_tables.h"

namespace telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kOptBinary = 0;
inline constexpr std::uint8_t kOptSuppressGoAhead = 3;
inline constexpr std::uint8_t kOptComPort = 44;

// The Com Port Control Option's client commands; the server answers with the code plus 100.
enum class ComPortCommand : std::uint8_t {
  Signature = 0,
  SetBaudrate = 1,
  SetDatasize = 2,
  SetParity = 3,
  SetStopsize = 4,
  SetControl = 5,
  NotifyLinestate = 6,
  NotifyModemstate = 7,
  FlowcontrolSuspend = 8,
  FlowcontrolResume = 9,
  SetLinestateMask = 10,
  SetModemstateMask = 11,
  PurgeData = 12,
};
inline constexpr std::uint8_t kServerOffset = 100;

// The values SET-PARITY, SET-STOPSIZE, SET-CONTROL and PURGE-DATA carry (0 asks for the current
// value where a command allows it).
enum class Parity : std::uint8_t { Request = 0, None = 1, Odd = 2, Even = 3, Mark = 4, Space = 5 };
enum class Stopsize : std::uint8_t { Request = 0, One = 1, Two = 2, OneAndHalf = 3 };
enum class Control : std::uint8_t {
  NoFlowControl = 1,  // outbound, or both ways where the server does not tell them apart
  XonXoffFlowControl = 2,
  HardwareFlowControl = 3,
  DtrOn = 8,
  DtrOff = 9,
  RtsOn = 11,
  RtsOff = 12,
  InboundNoFlowControl = 14,
};
enum class Purge : std::uint8_t { Receive = 1, Transmit = 2, Both = 3 };

// The SET-CONTROL value that asks for a flow control (both ways): 1, 2 or 3.
[[nodiscard]] Control FlowControlValue(TVaFlowControl flow);

// One answer of the server to a Com Port Control command: the client command it answers and the
// value bytes as they came (undoubled).
struct ComPortAnswer {
  ComPortCommand command{};
  std::string value;
  // How many data bytes of the same Received came before it: bytes before an answer left the
  // server before it acted on the command.
  std::size_t dataBefore = 0;

  // SET-BAUDRATE's four bytes in network order; 0 when the value is not four bytes long.
  [[nodiscard]] std::uint32_t Baudrate() const;
  // The first value byte of the one-byte commands; -1 when there is none.
  [[nodiscard]] int Byte() const;
};

// What one piece of received bytes held.
struct Received {
  std::string data;                    // bytes from the far serial line
  std::string reply;                   // negotiation answers to send back now
  std::vector<ComPortAnswer> answers;  // Com Port Control answers, in arrival order
};

// Where one side of one option stands (the Q method of RFC 1143, without its queue).
enum class OptionState : std::uint8_t { No, Yes, WantNo, WantYes };

class Client {
public:
  // The requests to send as soon as the connection is up.
  [[nodiscard]] std::string Start();

  // Takes any piece of the received stream; a command, subnegotiation or CR split across pieces
  // is kept until its end arrives. Appends to out.
  void Receive(std::string_view bytes, Received& out);

  // The data bytes to send for the far line: IAC doubled, and CR followed by NUL while the
  // server has not agreed to binary from us.
  void EncodeData(std::string_view bytes, std::string& out) const;

  // One Com Port Control command with its value, IAC doubled inside.
  [[nodiscard]] static std::string Command(ComPortCommand command, std::string_view value);
  [[nodiscard]] static std::string SetBaudrate(std::uint32_t bitsPerSecond);
  [[nodiscard]] static std::string SetDatasize(std::uint8_t bits);
  [[nodiscard]] static std::string SetParity(Parity parity);
  [[nodiscard]] static std::string SetStopsize(Stopsize stopsize);
  [[nodiscard]] static std::string SetControl(Control control);
  [[nodiscard]] static std::string PurgeData(Purge purge);

  [[nodiscard]] OptionState Ours(std::uint8_t option) const { return ours_[option]; }
  [[nodiscard]] OptionState Theirs(std::uint8_t option) const { return theirs_[option]; }
  // The server has agreed to take Com Port Control commands.
  [[nodiscard]] bool ComPortAgreed() const { return ours_[kOptComPort] == OptionState::Yes; }
  // The server has refused them (after our offer, or took back its agreement).
  [[nodiscard]] bool ComPortRefused() const { return comPortRefused_; }

  // A subnegotiation longer than this is cut (its end still ends it).
  static constexpr std::size_t kMaxSubnegotiation = 1024;

private:
  enum class Phase : std::uint8_t { Data, Iac, Option, Sub, SubIac };

  [[nodiscard]] static bool WantOurs(std::uint8_t option);
  [[nodiscard]] static bool WantTheirs(std::uint8_t option);
  void Negotiate(std::uint8_t verb, std::uint8_t option, std::string& reply);
  void EndSubnegotiation(Received& out);
  void Data(std::uint8_t byte, std::string& data);
  void Ask(std::uint8_t verb, std::uint8_t option, std::string& out);

  std::array<OptionState, 256> ours_{};
  std::array<OptionState, 256> theirs_{};
  bool comPortRefused_ = false;
  Phase phase_ = Phase::Data;
  std::uint8_t verb_ = 0;
  bool afterCr_ = false;
  std::string sub_;
};

}  // namespace telnet
