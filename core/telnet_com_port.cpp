/*
 * Splits a received Telnet stream into data, negotiation replies and Com Port answers, and builds
 * the bytes that go the other way. Receive walks the stream byte by byte and keeps its place in
 * members between calls, so pieces must arrive in order. The option tables tie both directions
 * together: Ask and Negotiate write them, Data reads the server's binary state and EncodeData
 * ours. Start records its requests there, so the server's agreement is taken as an answer and not
 * as a new request.
 */
#include "core/telnet_com_port.h"

namespace telnet {

namespace {

constexpr char Byte(std::uint8_t value) { return static_cast<char>(value); }

void Put(std::string& out, std::uint8_t value) { out.push_back(Byte(value)); }

// A 255 goes out as 255 255, because a single one would start a command at the far end.
void PutDoubled(std::string& out, std::uint8_t value) {
  Put(out, value);
  if (value == kIac) Put(out, kIac);
}

constexpr std::string_view kSignature = "Serivox";

}  // namespace

std::uint32_t ComPortAnswer::Baudrate() const {
  if (value.size() != 4) return 0;
  std::uint32_t rate = 0;
  // The unsigned cast keeps bytes from 128 up from sign-extending over the higher ones: 00 00 25
  // 80 must give 37 * 256 + 128 = 9600.
  for (const char c : value) rate = (rate << 8) | static_cast<unsigned char>(c);
  return rate;
}

int ComPortAnswer::Byte() const {
  return value.empty() ? -1 : static_cast<unsigned char>(value.front());
}

bool Client::WantOurs(std::uint8_t option) {
  return option == kOptBinary || option == kOptSuppressGoAhead || option == kOptComPort;
}

// Com Port Control is a client's offer: a server that offers it is refused.
bool Client::WantTheirs(std::uint8_t option) {
  return option == kOptBinary || option == kOptSuppressGoAhead;
}

void Client::Ask(std::uint8_t verb, std::uint8_t option, std::string& out) {
  OptionState& state = verb == kWill ? ours_[option] : theirs_[option];
  // Only an option still at No is asked for, so a repeated call sends nothing while an answer is
  // due or once the option is on.
  if (state != OptionState::No) return;
  state = OptionState::WantYes;
  Put(out, kIac);
  Put(out, verb);
  Put(out, option);
}

std::string Client::Start() {
  std::string out;
  Ask(kWill, kOptBinary, out);
  Ask(kDo, kOptBinary, out);
  Ask(kWill, kOptSuppressGoAhead, out);
  Ask(kDo, kOptSuppressGoAhead, out);
  Ask(kWill, kOptComPort, out);
  return out;
}

// An answer goes out only when a side's state changes, so a refusal is never answered again.
void Client::Negotiate(std::uint8_t verb, std::uint8_t option, std::string& reply) {
  // DO and DONT speak of our side of the option, WILL and WONT of the server's; the rules below
  // then run on either table.
  const bool aboutOurs = verb == kDo || verb == kDont;
  const bool enable = verb == kDo || verb == kWill;
  OptionState& state = aboutOurs ? ours_[option] : theirs_[option];
  const bool wanted = aboutOurs ? WantOurs(option) : WantTheirs(option);
  const std::uint8_t yes = aboutOurs ? kWill : kDo;
  const std::uint8_t no = aboutOurs ? kWont : kDont;
  const OptionState before = state;
  auto answer = [&](std::uint8_t answerVerb) {
    Put(reply, kIac);
    Put(reply, answerVerb);
    Put(reply, option);
  };
  switch (state) {
    case OptionState::No:
      if (!enable) break;
      if (wanted) {
        state = OptionState::Yes;
        answer(yes);
      } else {
        answer(no);
      }
      break;
    case OptionState::Yes:
      if (enable) break;
      state = OptionState::No;
      answer(no);
      break;
    case OptionState::WantNo: state = OptionState::No; break;
    // This is the server's reply to our own Ask, so nothing is sent back.
    case OptionState::WantYes: state = enable ? OptionState::Yes : OptionState::No; break;
  }
  if (aboutOurs && option == kOptComPort) {
    if (state == OptionState::Yes) comPortRefused_ = false;
    // Only a change to No counts as a refusal: a DONT that finds the option at No already leaves
    // the flag alone.
    if (state == OptionState::No && before != OptionState::No) comPortRefused_ = true;
  }
}

void Client::Data(std::uint8_t byte, std::string& data) {
  // Outside binary mode a CR travels as CR NUL; the NUL is not data.
  if (theirs_[kOptBinary] != OptionState::Yes && afterCr_ && byte == 0) {
    afterCr_ = false;
    return;
  }
  // Tracked in binary mode too, and cleared by any other byte. Outside binary mode CR NUL NUL
  // gives CR and one NUL.
  afterCr_ = byte == '\r';
  Put(data, byte);
}

void Client::EndSubnegotiation(Received& out) {
  if (sub_.size() < 2 || static_cast<unsigned char>(sub_[0]) != kOptComPort) return;
  const auto code = static_cast<unsigned char>(sub_[1]);
  if (code < kServerOffset || code > kServerOffset + static_cast<int>(ComPortCommand::PurgeData))
    return;
  // Code 101 becomes command 1, SetBaudrate, and the value starts at the third byte. out.data
  // already holds the bytes that came earlier, so its size marks the answer's place among them.
  ComPortAnswer answer{static_cast<ComPortCommand>(code - kServerOffset), sub_.substr(2),
                       out.data.size()};
  // An empty signature asks for ours.
  if (answer.command == ComPortCommand::Signature && answer.value.empty())
    out.reply += Command(ComPortCommand::Signature, kSignature);
  out.answers.push_back(std::move(answer));
}

void Client::Receive(std::string_view bytes, Received& out) {
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    switch (phase_) {
      case Phase::Data:
        if (b == kIac)
          phase_ = Phase::Iac;
        else
          Data(b, out.data);
        break;
      case Phase::Iac:
        phase_ = Phase::Data;
        if (b == kIac) {
          Data(b, out.data);
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          phase_ = Phase::Option;
        } else if (b == kSb) {
          sub_.clear();
          phase_ = Phase::Sub;
        }
        // NOP, GA, DM, AYT and the rest carry nothing for a client that shows only data.
        break;
      case Phase::Option:
        Negotiate(verb_, b, out.reply);
        phase_ = Phase::Data;
        break;
      case Phase::Sub:
        if (b == kIac) {
          phase_ = Phase::SubIac;
        } else if (sub_.size() < kMaxSubnegotiation) {
          // Bytes over the limit are dropped but still scanned, so the closing IAC SE is found.
          Put(sub_, b);
        }
        break;
      case Phase::SubIac:
        if (b == kIac) {
          if (sub_.size() < kMaxSubnegotiation) Put(sub_, b);
          phase_ = Phase::Sub;
        } else if (b == kSe) {
          EndSubnegotiation(out);
          phase_ = Phase::Data;
        } else {
          // A command inside a subnegotiation ends it unfinished; the command still counts.
          phase_ = Phase::Iac;
          // The same byte is read again as the one after IAC. That phase never leads back here, so
          // the recursion is one level deep: IAC SB 44 101 IAC WILL 3 drops the answer and
          // negotiates option 3.
          Receive(std::string_view(&c, 1), out);
        }
        break;
    }
  }
}

void Client::EncodeData(std::string_view bytes, std::string& out) const {
  const bool binary = ours_[kOptBinary] == OptionState::Yes;
  out.reserve(out.size() + bytes.size() + bytes.size() / 64 + 1);
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    PutDoubled(out, b);
    // CR 255 goes out as 13 0 255 255 before binary is agreed and as 13 255 255 after.
    if (b == '\r' && !binary) Put(out, 0);
  }
}

// The framing IACs stay single while command and value are doubled, or a 255 in the value could
// read as the end. SetDatasize(8) gives 255 250 44 2 8 255 240. Whether the server has agreed to
// the option is not checked here.
std::string Client::Command(ComPortCommand command, std::string_view value) {
  std::string out;
  Put(out, kIac);
  Put(out, kSb);
  Put(out, kOptComPort);
  PutDoubled(out, static_cast<std::uint8_t>(command));
  for (const char c : value) PutDoubled(out, static_cast<std::uint8_t>(c));
  Put(out, kIac);
  Put(out, kSe);
  return out;
}

std::string Client::SetBaudrate(std::uint32_t bitsPerSecond) {
  // Highest byte first: 115200 is 00 01 C2 00. The braces keep the zero bytes as characters.
  const std::string value{Byte(static_cast<std::uint8_t>(bitsPerSecond >> 24)),
                          Byte(static_cast<std::uint8_t>(bitsPerSecond >> 16)),
                          Byte(static_cast<std::uint8_t>(bitsPerSecond >> 8)),
                          Byte(static_cast<std::uint8_t>(bitsPerSecond))};
  return Command(ComPortCommand::SetBaudrate, value);
}

std::string Client::SetDatasize(std::uint8_t bits) {
  return Command(ComPortCommand::SetDatasize, std::string(1, Byte(bits)));
}

std::string Client::SetParity(Parity parity) {
  return Command(ComPortCommand::SetParity,
                 std::string(1, Byte(static_cast<std::uint8_t>(parity))));
}

std::string Client::SetStopsize(Stopsize stopsize) {
  return Command(ComPortCommand::SetStopsize,
                 std::string(1, Byte(static_cast<std::uint8_t>(stopsize))));
}

Control FlowControlValue(TVaFlowControl flow) {
  switch (flow) {
    case fcRtsCts: return Control::HardwareFlowControl;
    case fcXonXoff: return Control::XonXoffFlowControl;
    case fcNone: break;
  }
  return Control::NoFlowControl;
}

std::string Client::SetControl(Control control) {
  return Command(ComPortCommand::SetControl,
                 std::string(1, Byte(static_cast<std::uint8_t>(control))));
}

std::string Client::PurgeData(Purge purge) {
  return Command(ComPortCommand::PurgeData, std::string(1, Byte(static_cast<std::uint8_t>(purge))));
}

}  // namespace telnet
