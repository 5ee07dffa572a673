/*
 * Checks a Telnet client with the Com Port Control option by feeding it literal server bytes and
 * comparing the data, replies and answers that come out, and by comparing what it sends with exact
 * wire bytes. The client keeps negotiation and parsing state between Receive calls, so most tests
 * begin with Start, give the server's agreement, and then send the bytes under test. Tables of
 * cases drive the parameterised tests, and the server streams among them are replayed under many
 * cuttings, because a network read may end in the middle of a sequence.
 */
#include "core/telnet_com_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace telnet;

constexpr std::uint8_t kEcho = 1;
constexpr std::uint8_t kTerminalType = 24;
// The count of 255s in a payload compares chars, so IAC has to be a char too. Where char is signed
// the payload byte is -1, and comparing it with an unsigned 255 would never match.
constexpr char I = static_cast<char>(kIac);

// Takes ints so that letters, protocol constants and values above 127 can stand in one list. Bytes
// are pushed one at a time, so a 0 in the list stays in the string instead of ending it.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// What the server says when it agrees to everything the client asks at start.
const std::string kAgreeAll =
    Bytes({255, kDo, 0, 255, kWill, 0, 255, kDo, 3, 255, kWill, 3, 255, kDo, 44});

// Feeds the stream in pieces cut at the given places and gathers what came out.
Received Feed(Client& client, const std::string& stream, const std::vector<std::size_t>& cuts) {
  // One Received gathers the output of all pieces. The cuts must rise and stay within the stream:
  // a cut lower than the one before would feed bytes twice, and one beyond the end makes substr
  // throw.
  Received out;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    client.Receive(std::string_view(stream).substr(from, cut - from), out);
    from = cut;
  }
  client.Receive(std::string_view(stream).substr(from), out);
  return out;
}

// Gives a client with every start request agreed. Start has to run first, so that the server's DO
// and WILL arrive as answers to requests already out and not as new requests.
Client Agreed() {
  Client client;
  (void)client.Start();
  Received out;
  client.Receive(kAgreeAll, out);
  return client;
}

// Every way to cut a stream in two, and one byte at a time, gives what the whole stream gives.
std::vector<std::vector<std::size_t>> Cuttings(std::size_t size) {
  // A size of 3 gives {}, {1}, {2} and {1, 2}: whole, both ways in two, and byte by byte. The
  // first entry is an empty list of cuts, which Feed turns into a single Receive.
  std::vector<std::vector<std::size_t>> all{{}};
  for (std::size_t cut = 1; cut < size; ++cut) all.push_back({cut});
  std::vector<std::size_t> each;
  for (std::size_t cut = 1; cut < size; ++cut) each.push_back(cut);
  all.push_back(each);
  return all;
}

TEST(TelnetClient, StartAsksForBinaryAndSuppressGoAheadBothWaysAndOffersComPort) {
  Client client;
  EXPECT_EQ(client.Start(),
            Bytes({255, kWill, 0, 255, kDo, 0, 255, kWill, 3, 255, kDo, 3, 255, kWill, 44}));
  EXPECT_EQ(client.Start(), "") << "a request already out is not sent again";
  EXPECT_FALSE(client.ComPortAgreed());
  Received out;
  client.Receive(kAgreeAll, out);
  EXPECT_EQ(out.reply, "") << "agreements to our own requests are not answered";
  EXPECT_TRUE(client.ComPortAgreed());
  // Each option has a state for either direction: the server's DO settles ours and its WILL
  // settles theirs. Com Port is left out here because it is offered one way only.
  for (const std::uint8_t option : {kOptBinary, kOptSuppressGoAhead}) {
    EXPECT_EQ(client.Ours(option), OptionState::Yes);
    EXPECT_EQ(client.Theirs(option), OptionState::Yes);
  }
}

// What the server sends after it agreed to everything, and what the client makes of it.
struct StreamCase {
  const char* name;
  std::string fromServer;
  std::string data;
  std::string reply;
  std::vector<ComPortAnswer> answers;
};

class ServerStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ServerStream, GivesDataRepliesAndAnswersHoweverItIsCut) {
  const StreamCase& c = GetParam();
  for (const auto& cuts : Cuttings(c.fromServer.size())) {
    // Each cutting needs a new client, since a stream can change the option states. After
    // binary_taken_back_is_acknowledged, for example, BINARY is off, and the same bytes again
    // would need no reply.
    Client client = Agreed();
    const Received out = Feed(client, c.fromServer, cuts);
    const std::string where = "cut into " + std::to_string(cuts.size() + 1) + " pieces";
    EXPECT_EQ(out.data, c.data) << where;
    EXPECT_EQ(out.reply, c.reply) << where;
    // A wrong count has to stop the test here, or the loop below could index past the end of
    // out.answers.
    ASSERT_EQ(out.answers.size(), c.answers.size()) << where;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      EXPECT_EQ(out.answers[i].command, c.answers[i].command) << where;
      EXPECT_EQ(out.answers[i].value, c.answers[i].value) << where;
      // dataBefore counts from the start of the gathered data, not from the current Receive. In
      // answer_between_data it is 1 even when the cut falls right after the 'a'.
      EXPECT_EQ(out.answers[i].dataBefore, c.answers[i].dataBefore) << where;
    }
  }
}

// 0x25 * 256 + 0x80 = 9600, high byte first in four bytes. This string and the next must stay
// above kStreams, because globals in one file are built in order and the table copies from them.
const std::string kBaud9600 = Bytes({0, 0, 0x25, 0x80});
const std::string kSignatureText = "Serivox";

// Server answers carry the client's command code plus 100, so 101 is expected back as SetBaudrate,
// while a plain 1 from the server is ignored. In doubled_iac_inside_an_answer the five 255s are
// read in pairs from the left: two pairs give two value bytes, and the fifth joins kSe to end the
// answer. In command_inside_subnegotiation_ends_it the unfinished 102 answer is dropped, the WILL
// is still refused, and 'q' is data again.
const StreamCase kStreams[] = {
    {"plain_data", "hello", "hello", "", {}},
    {"doubled_iac_is_one_data_byte", Bytes({'a', 255, 255, 'b'}), Bytes({'a', 255, 'b'}), "", {}},
    {"commands_are_not_data",
     Bytes({'a', 255, 241, 'b', 255, 249, 'c', 255, 246, 255, 242, 'd'}),
     "abcd",
     "",
     {}},
    {"cr_nul_kept_in_binary", Bytes({'\r', 0, '\n'}), Bytes({'\r', 0, '\n'}), "", {}},
    {"echo_offer_refused",
     Bytes({'x', 255, kWill, kEcho, 'y'}),
     "xy",
     Bytes({255, kDont, kEcho}),
     {}},
    {"terminal_type_request_refused",
     Bytes({255, kDo, kTerminalType}),
     "",
     Bytes({255, kWont, kTerminalType}),
     {}},
    {"refused_offer_refused_again_each_time",
     Bytes({255, kWill, kEcho, 255, kWill, kEcho}),
     "",
     Bytes({255, kDont, kEcho, 255, kDont, kEcho}),
     {}},
    {"refusal_of_what_is_off_needs_no_answer",
     Bytes({255, kWont, kEcho, 255, kDont, kEcho}),
     "",
     "",
     {}},
    {"binary_taken_back_is_acknowledged",
     Bytes({255, kDont, 0, 255, kWont, 0}),
     "",
     Bytes({255, kWont, 0, 255, kDont, 0}),
     {}},
    {"repeated_agreement_needs_no_answer", Bytes({255, kDo, 0, 255, kWill, 0}), "", "", {}},
    {"server_offering_com_port_is_refused",
     Bytes({255, kWill, 44}),
     "",
     Bytes({255, kDont, 44}),
     {}},
    {"baudrate_answer",
     Bytes({255, kSb, 44, 101}) + kBaud9600 + Bytes({255, kSe}),
     "",
     "",
     {{ComPortCommand::SetBaudrate, kBaud9600}}},
    {"answer_between_data",
     Bytes({'a', 255, kSb, 44, 102, 7, 255, kSe, 'b'}),
     "ab",
     "",
     {{ComPortCommand::SetDatasize, Bytes({7}), 1}}},
    {"doubled_iac_inside_an_answer",
     Bytes({255, kSb, 44, 101, 0, 0, 255, 255, 255, 255, 255, kSe}),
     "",
     "",
     {{ComPortCommand::SetBaudrate, Bytes({0, 0, 255, 255})}}},
    {"answers_in_order",
     Bytes({255, kSb, 44, 103, 3, 255, kSe, 255, kSb, 44, 104, 2, 255, kSe,
            255, kSb, 44, 105, 8, 255, kSe, 255, kSb, 44, 112, 3, 255, kSe}),
     "",
     "",
     {{ComPortCommand::SetParity, Bytes({3})},
      {ComPortCommand::SetStopsize, Bytes({2})},
      {ComPortCommand::SetControl, Bytes({8})},
      {ComPortCommand::PurgeData, Bytes({3})}}},
    {"modem_state_notice",
     Bytes({255, kSb, 44, 107, 0x30, 255, kSe}),
     "",
     "",
     {{ComPortCommand::NotifyModemstate, Bytes({0x30})}}},
    {"signature_request_answered",
     Bytes({255, kSb, 44, 100, 255, kSe}),
     "",
     Bytes({255, kSb, 44, 0}) + kSignatureText + Bytes({255, kSe}),
     {{ComPortCommand::Signature, ""}}},
    {"server_signature_taken",
     Bytes({255, kSb, 44, 100, 'a', 'b', 255, kSe}),
     "",
     "",
     {{ComPortCommand::Signature, "ab"}}},
    {"client_codes_from_the_server_ignored",
     Bytes({255, kSb, 44, 1, 0, 0, 0, 1, 255, kSe}),
     "",
     "",
     {}},
    {"other_option_subnegotiation_ignored",
     Bytes({255, kSb, kTerminalType, 1, 255, kSe, 'z'}),
     "z",
     "",
     {}},
    {"command_inside_subnegotiation_ends_it",
     Bytes({255, kSb, 44, 102, 255, kWill, kEcho, 'q'}),
     "q",
     Bytes({255, kDont, kEcho}),
     {}},
    {"stray_se_ignored", Bytes({'a', 255, kSe, 'b'}), "ab", "", {}},
};
// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Telnet, ServerStream, ::testing::ValuesIn(kStreams),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TelnetClient, EveryByteValueAndARandomStreamPassBothWaysHoweverCut) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // A fixed seed makes the random payload the same in every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string stream(std::size_t{64} * 1024, '\0');
  for (char& c : stream) c = static_cast<char>(random() & 0xff);
  for (const std::string& payload : {all, all + all, stream}) {
    Client sender = Agreed();
    std::string wire;
    sender.EncodeData(payload, wire);
    // With BINARY agreed only the 255s grow, each by one byte, and a CR gets no NUL. The 256 byte
    // values therefore take 257 bytes on the wire.
    EXPECT_EQ(wire.size(), payload.size() + static_cast<std::size_t>(
                                                std::count(payload.begin(), payload.end(), I)));
    Client receiver = Agreed();
    Received out;
    std::uniform_int_distribution<std::size_t> piece(1, 700);
    for (std::size_t from = 0; from < wire.size();) {
      // A piece is at least one byte and never more than what is left, so the loop moves on each
      // time and ends exactly at wire.size().
      const std::size_t size = std::min(piece(random), wire.size() - from);
      receiver.Receive(std::string_view(wire).substr(from, size), out);
      from += size;
    }
    EXPECT_EQ(out.data, payload);
    EXPECT_EQ(out.reply, "");
  }
}

TEST(TelnetClient, OutsideBinaryACrTravelsAsCrNul) {
  Client client;
  (void)client.Start();
  std::string wire;
  // BINARY has been asked for but not agreed, so both CRs gain a NUL and the 255 is doubled: five
  // bytes become eight.
  client.EncodeData(Bytes({'a', '\r', '\n', '\r', 255}), wire);
  EXPECT_EQ(wire, Bytes({'a', '\r', 0, '\n', '\r', 0, 255, 255}));
  Received out;
  client.Receive(Bytes({'\r', 0, 'b', '\r', '\n', 0}), out);
  EXPECT_EQ(out.data, Bytes({'\r', 'b', '\r', '\n', 0})) << "only the NUL right after a CR goes";
}

// BINARY is agreed for each direction apart: the server's WILL governs what it sends us, its DO
// what we send it.
struct OneWayBinaryCase {
  const char* name;
  std::string serverAnswer;  // to the requests of Start
  std::string received;      // what the server's CR NUL becomes
  std::string sent;          // what our CR goes out as
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct. Failures then show the case name instead of the object's raw bytes.
void PrintTo(const OneWayBinaryCase& c, std::ostream* out) { *out << c.name; }

class OneWayBinary : public ::testing::TestWithParam<OneWayBinaryCase> {};

TEST_P(OneWayBinary, EachDirectionFollowsItsOwnAgreement) {
  const OneWayBinaryCase& c = GetParam();
  Client client;
  (void)client.Start();
  Received out;
  // The agreement and the data share one Receive, which checks that an option takes effect for the
  // very next byte.
  client.Receive(c.serverAnswer + Bytes({'\r', 0, 'x'}), out);
  EXPECT_EQ(out.data, c.received);
  std::string wire;
  client.EncodeData("\r", wire);
  EXPECT_EQ(wire, c.sent);
}

// In the first case WILL keeps the NUL we receive, while DONT makes our own CR go out as CR NUL.
// The second case swaps the two directions.
INSTANTIATE_TEST_SUITE_P(
    Telnet, OneWayBinary,
    ::testing::Values(OneWayBinaryCase{"ServerSendsBinaryOnly",
                                       Bytes({255, kWill, 0, 255, kDont, 0}), Bytes({'\r', 0, 'x'}),
                                       Bytes({'\r', 0})},
                      OneWayBinaryCase{"ServerTakesBinaryOnly", Bytes({255, kWont, 0, 255, kDo, 0}),
                                       Bytes({'\r', 'x'}), Bytes({'\r'})}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TelnetClient, ComPortRefusedAtStartOrTakenBack) {
  Client refused;
  (void)refused.Start();
  Received out;
  // DONT here answers an offer still out, so it needs no reply. The same bytes after an agreement
  // change a working option and must be acknowledged with WONT.
  refused.Receive(Bytes({255, kDont, 44}), out);
  EXPECT_TRUE(refused.ComPortRefused());
  EXPECT_FALSE(refused.ComPortAgreed());
  EXPECT_EQ(out.reply, "");

  Client takenBack = Agreed();
  EXPECT_FALSE(takenBack.ComPortRefused());
  takenBack.Receive(Bytes({255, kDont, 44}), out);
  EXPECT_TRUE(takenBack.ComPortRefused());
  // out is shared with the first half, so this exact match relies on that half having left the
  // reply empty.
  EXPECT_EQ(out.reply, Bytes({255, kWont, 44}));
}

TEST(TelnetClient, OverlongSubnegotiationIsCutAndStillEnds) {
  Client client = Agreed();
  std::string stream = Bytes({255, kSb, 44, 100});
  stream += std::string(Client::kMaxSubnegotiation * 4, 'x');
  stream += Bytes({255, kSe, 'd'});
  Received out;
  client.Receive(stream, out);
  EXPECT_EQ(out.data, "d");
  ASSERT_EQ(out.answers.size(), 1U);
  // The limit covers the whole body, including the option byte 44 and the command byte 100, which
  // leaves two fewer for the value.
  EXPECT_EQ(out.answers[0].value.size(), Client::kMaxSubnegotiation - 2);
}

struct CommandCase {
  const char* name;
  std::string command;
  std::string wire;
};

class ComPortCommandBytes : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ComPortCommandBytes, AreTheWireBytes) { EXPECT_EQ(GetParam().command, GetParam().wire); }

// Frames a body without doubling any 255 in it, so a case must write the doubled bytes itself.
// Rate 0xff00ff is 0, 255, 0, 255 and is listed as 0, 255, 255, 0, 255, 255.
std::string Sub(std::initializer_list<int> body) {
  return Bytes({255, kSb, 44}) + Bytes(body) + Bytes({255, kSe});
}

const CommandCase kCommands[] = {
    {"baudrate_9600", Client::SetBaudrate(9600), Sub({1, 0, 0, 0x25, 0x80})},
    {"baudrate_256000", Client::SetBaudrate(256000), Sub({1, 0, 0x03, 0xe8, 0x00})},
    {"baudrate_with_iac_bytes_doubled", Client::SetBaudrate(0xff00ffU),
     Sub({1, 0, 255, 255, 0, 255, 255})},
    {"datasize_7", Client::SetDatasize(7), Sub({2, 7})},
    {"parity_even", Client::SetParity(Parity::Even), Sub({3, 3})},
    {"parity_space", Client::SetParity(Parity::Space), Sub({3, 5})},
    {"stopsize_two", Client::SetStopsize(Stopsize::Two), Sub({4, 2})},
    {"stopsize_one_and_half", Client::SetStopsize(Stopsize::OneAndHalf), Sub({4, 3})},
    {"no_flow_control", Client::SetControl(Control::NoFlowControl), Sub({5, 1})},
    {"dtr_on", Client::SetControl(Control::DtrOn), Sub({5, 8})},
    {"dtr_off", Client::SetControl(Control::DtrOff), Sub({5, 9})},
    {"rts_on", Client::SetControl(Control::RtsOn), Sub({5, 11})},
    {"rts_off", Client::SetControl(Control::RtsOff), Sub({5, 12})},
    {"purge_both", Client::PurgeData(Purge::Both), Sub({12, 3})},
};
INSTANTIATE_TEST_SUITE_P(Telnet, ComPortCommandBytes, ::testing::ValuesIn(kCommands),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ComPortAnswer, ValuesOfShortOrLongAnswersAreNone) {
  EXPECT_EQ((ComPortAnswer{ComPortCommand::SetBaudrate, Bytes({0, 1, 0xc2, 0})}).Baudrate(),
            115200U);
  // Three bytes are not read as a smaller number: a rate needs all four, and 0 stands for no
  // value.
  EXPECT_EQ((ComPortAnswer{ComPortCommand::SetBaudrate, Bytes({1, 0xc2, 0})}).Baudrate(), 0U);
  EXPECT_EQ((ComPortAnswer{ComPortCommand::SetDatasize, ""}).Byte(), -1);
  // The byte must be read as unsigned, or 255 would come out as -1 and look like the empty answer
  // above.
  EXPECT_EQ((ComPortAnswer{ComPortCommand::SetDatasize, Bytes({255})}).Byte(), 255);
}

}  // namespace
