#include "core/telnet_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace telnet;
using namespace std::chrono_literals;

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out.push_back(static_cast<char>(v));
  return out;
}

const SessionTime t0{};

const std::string kAgree =
    Bytes({255, kDo, 0, 255, kWill, 0, 255, kDo, 3, 255, kWill, 3, 255, kDo, 44});

// The Com Port Control commands in bytes sent to the server, undoubled: code and value.
std::vector<std::pair<int, std::string>> Commands(std::string_view sent) {
  std::vector<std::pair<int, std::string>> commands;
  for (std::size_t i = 0; i + 2 < sent.size(); ++i) {
    if (static_cast<unsigned char>(sent[i]) != 255 ||
        static_cast<unsigned char>(sent[i + 1]) != 250 ||
        static_cast<unsigned char>(sent[i + 2]) != 44)
      continue;
    std::string body;
    std::size_t j = i + 3;
    for (; j + 1 < sent.size(); ++j) {
      if (static_cast<unsigned char>(sent[j]) == 255) {
        if (static_cast<unsigned char>(sent[j + 1]) == 240) break;
        ++j;  // a doubled IAC
      }
      body.push_back(sent[j]);
    }
    commands.emplace_back(static_cast<unsigned char>(body[0]), body.substr(1));
    i = j;
  }
  return commands;
}

// A server that takes what was sent and answers every command as told: value as asked, or what
// change gives for a code.
std::string AnswerAll(Session& session,
                      const std::function<std::string(int, std::string)>& change = {}) {
  std::string answers;
  for (auto [code, value] : Commands(session.Outgoing())) {
    if (value == std::string(value.size(), '\0')) value.back() = 1;  // asked: "1" of each kind
    if (code == 5 && value == Bytes({7})) value = Bytes({8});  // DTR is on: it has modem lines
    if (change) value = change(code, value);
    if (value != "-") answers += Client::Command(static_cast<ComPortCommand>(code), value);
  }
  session.Sent(session.Outgoing().size(), t0);
  // a client command becomes the server's answer by the code plus 100
  for (std::size_t i = 0; i + 3 < answers.size(); ++i)
    if (static_cast<unsigned char>(answers[i]) == 255 &&
        static_cast<unsigned char>(answers[i + 1]) == 250)
      answers[i + 3] =
          static_cast<char>(static_cast<unsigned char>(answers[i + 3]) + kServerOffset);
  return answers;
}

// Opens a session against a server that answers everything: the answers of each round go back.
Session Opened(std::string& data) {
  Session session;
  session.Start(LineValues{}, true, false, t0 + 5s);
  session.Receive(kAgree, t0, data);
  session.Receive(AnswerAll(session), t0, data);  // the line as it is
  session.Receive(AnswerAll(session), t0, data);  // the line as asked, the purge
  return session;
}

TEST(TelnetSession, OpensOnceTheServerAnsweredTheLineAndThePurge) {
  std::string data;
  Session session;
  session.Start(LineValues{}, true, false, t0 + 5s);
  EXPECT_TRUE(session.Opening());
  session.Receive(kAgree + "early", t0, data);
  EXPECT_EQ(Commands(session.Outgoing()).size(), 7U) << "the line as the server has it";
  session.Receive(AnswerAll(session) + "stale", t0, data);
  const auto setUp = Commands(session.Outgoing());
  ASSERT_FALSE(setUp.empty());
  EXPECT_EQ(setUp.front(), (std::pair<int, std::string>{1, Bytes({0, 0, 37, 128})}));
  EXPECT_EQ(setUp.back(), (std::pair<int, std::string>{12, Bytes({3})}));
  EXPECT_TRUE(session.Opening());
  session.Receive(AnswerAll(session) + "fresh", t0, data);
  EXPECT_TRUE(session.IsOpen());
  EXPECT_TRUE(session.Settled());
  EXPECT_EQ(data, "fresh") << "bytes before the purge's answer are not data";
  EXPECT_TRUE(session.TakeFaults().empty());
}

struct OpenFailure {
  const char* name;
  std::string fromServer;  // after the start; then the time runs out
  bool answerAsks;
  SessionFault::Kind kind;
};

class TelnetSessionOpen : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(TelnetSessionOpen, FailsByTheDeadlineWithOneFault) {
  const OpenFailure& c = GetParam();
  std::string data;
  Session session;
  session.Start(LineValues{}, true, false, t0 + 5s);
  session.Receive(c.fromServer, t0, data);
  if (c.answerAsks) {
    session.Receive(AnswerAll(session), t0, data);
    // the rate comes back as another
    session.Receive(AnswerAll(session,
                              [](int code, const std::string& value) {
                                return code == 1 ? Bytes({0, 0, 0, 1}) : value;
                              }),
                    t0, data);
  }
  for (auto t = t0; t <= t0 + 5s && !session.Failed(); t += 100ms) session.Tick(t);
  EXPECT_TRUE(session.Failed());
  const auto faults = session.TakeFaults();
  ASSERT_EQ(faults.size(), 1U);
  EXPECT_EQ(faults.front().kind, c.kind);
  EXPECT_FALSE(session.NextDeadline());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TelnetSessionOpen,
    ::testing::Values(OpenFailure{"silent", "", false, SessionFault::Kind::TimedOut},
                      OpenFailure{"never_answers", kAgree, false, SessionFault::Kind::LineRefused},
                      OpenFailure{"refuses_com_port", Bytes({255, kDont, 44}), false,
                                  SessionFault::Kind::NoComPort},
                      OpenFailure{"changes_the_rate", kAgree, true,
                                  SessionFault::Kind::LineRefused}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TelnetSession, ARefusedLineIsAFaultLaterAndTheLineGoesBack) {
  std::string data;
  Session session = Opened(data);
  ASSERT_TRUE(session.IsOpen());
  session.SetLine({19200, 7, Parity::Even, Stopsize::Two}, t0);
  EXPECT_FALSE(session.Settled());
  session.Receive(AnswerAll(session,
                            [](int code, const std::string& value) {
                              return code == 3 ? Bytes({1}) : value;  // parity stays none
                            }),
                  t0, data);
  const auto faults = session.TakeFaults();
  ASSERT_EQ(faults.size(), 1U);
  EXPECT_EQ(faults.front().kind, SessionFault::Kind::LineRefused);
  EXPECT_FALSE(faults.front().noAnswer);
  const auto back = Commands(session.Outgoing());
  ASSERT_EQ(back.size(), 4U) << "the line as it ran";
  EXPECT_EQ(back.front().second, Bytes({0, 0, 37, 128}));
  EXPECT_TRUE(session.IsOpen());

  // no answer at all: a fault once its time is up
  session.Receive(AnswerAll(session), t0, data);
  ASSERT_TRUE(session.SetModemLine(Control::DtrOff, t0));
  session.Sent(session.Outgoing().size(), t0);
  session.Tick(t0 + 999ms);
  EXPECT_TRUE(session.TakeFaults().empty());
  session.Tick(t0 + 1s);
  const auto late = session.TakeFaults();
  ASSERT_EQ(late.size(), 1U);
  EXPECT_EQ(late.front().kind, SessionFault::Kind::ModemRefused);
  EXPECT_TRUE(late.front().noAnswer);
  EXPECT_TRUE(session.Settled());
}

// Flow control goes in SET-CONTROL with the line and is checked; without it the open is as
// it always was: flow control off both ways, unchecked, while the line is asked for.
struct FlowCase {
  const char* name;
  TVaFlowControl flow;
  int setUpControl;  // the SET-CONTROL value sent with the line; 0: none
  bool rtsSent;      // hardware flow control leaves RTS to the server
};

class TelnetSessionFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(TelnetSessionFlow, IsAskedForWithTheLine) {
  const FlowCase& c = GetParam();
  const auto count = [](const auto& commands, int code, const std::string& value) {
    return std::count(commands.begin(), commands.end(), std::pair<int, std::string>{code, value});
  };
  std::string data;
  Session session;
  LineValues line;
  line.flow = FlowControlValue(c.flow);
  session.Start(line, true, false, t0 + 5s);
  session.Receive(kAgree, t0, data);
  const auto ask = Commands(session.Outgoing());
  const bool offAtAsk = c.flow == fcNone;
  EXPECT_EQ(count(ask, 5, Bytes({1})), offAtAsk ? 1 : 0);
  EXPECT_EQ(count(ask, 5, Bytes({14})), offAtAsk ? 1 : 0);
  session.Receive(AnswerAll(session), t0, data);
  const auto setUp = Commands(session.Outgoing());
  for (const int value : {1, 2, 3})
    EXPECT_EQ(count(setUp, 5, Bytes({value})), value == c.setUpControl ? 1 : 0) << value;
  EXPECT_EQ(count(setUp, 5, Bytes({12})), c.rtsSent ? 1 : 0) << "RTS off";
  EXPECT_EQ(count(setUp, 5, Bytes({8})), 1) << "DTR on";
  session.Receive(AnswerAll(session), t0, data);
  EXPECT_TRUE(session.IsOpen());

  // a server that answers another flow control has refused it: the open fails
  if (c.setUpControl == 0) return;
  Session refusing;
  refusing.Start(line, true, false, t0 + 5s);
  refusing.Receive(kAgree, t0, data);
  refusing.Receive(AnswerAll(refusing), t0, data);
  refusing.Receive(AnswerAll(refusing,
                             [&](int code, const std::string& value) {
                               return code == 5 && value == Bytes({c.setUpControl}) ? Bytes({1})
                                                                                    : value;
                             }),
                   t0, data);
  EXPECT_TRUE(refusing.Failed());
  const auto faults = refusing.TakeFaults();
  ASSERT_EQ(faults.size(), 1U);
  EXPECT_EQ(faults.front().kind, SessionFault::Kind::LineRefused);
}

INSTANTIATE_TEST_SUITE_P(Flow, TelnetSessionFlow,
                         ::testing::Values(FlowCase{"none", fcNone, 0, true},
                                           FlowCase{"xonxoff", fcXonXoff, 2, true},
                                           FlowCase{"rtscts", fcRtsCts, 3, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TelnetSession, APurgedInputDropsWhatCameBeforeTheAnswer) {
  std::string data;
  Session session = Opened(data);
  session.Receive("a", t0, data);
  session.PurgeInput(t0);
  session.Receive("stale" + AnswerAll(session) + "fresh", t0, data);
  EXPECT_EQ(data, "afresh");
  // an answer that never comes ends the dropping at its time
  session.PurgeInput(t0);
  session.Sent(session.Outgoing().size(), t0);
  session.Receive("lost", t0, data);
  session.Tick(t0 + 1s);
  session.Receive("kept", t0, data);
  EXPECT_EQ(data, "afreshkept");
}

TEST(TelnetSession, AServerThatTakesNothingIsAFaultAtTheQueuesLimit) {
  std::string data;
  Session session = Opened(data);
  const std::string request = Bytes({255, 250, 44, 100, 255, 240});  // wants our signature
  std::string storm;
  for (int i = 0; i < 1000; ++i) storm += request;
  for (int i = 0; i < 10000 && !session.Failed(); ++i) session.Receive(storm, t0, data);
  EXPECT_LE(session.Outgoing().size(), Session::kQueueLimit);
  const auto faults = session.TakeFaults();
  ASSERT_EQ(faults.size(), 1U);
  EXPECT_EQ(faults.front().kind, SessionFault::Kind::NotTaking);
}

// A server that asks and then reads nothing: the reply waits its time and the server is dropped;
// one that reads, however slowly, keeps its connection, and data alone never times out.
TEST(TelnetSession, AReplyTheServerDoesNotTakeInTimeIsAFault) {
  const std::string request = Bytes({255, 250, 44, 100, 255, 240});  // wants our signature
  std::string data;
  Session session = Opened(data);
  ASSERT_FALSE(session.NextDeadline());

  session.Receive(request, t0, data);
  ASSERT_FALSE(session.Outgoing().empty());
  EXPECT_EQ(session.NextDeadline(), t0 + Session::kReplyTime);
  // a byte taken gives the rest its time again
  session.Sent(1, t0 + 8s);
  session.Tick(t0 + Session::kReplyTime);
  EXPECT_TRUE(session.TakeFaults().empty());
  EXPECT_EQ(session.NextDeadline(), t0 + 8s + Session::kReplyTime);
  session.Tick(t0 + 8s + Session::kReplyTime - 1ms);
  EXPECT_TRUE(session.IsOpen());
  session.Tick(t0 + 8s + Session::kReplyTime);
  EXPECT_TRUE(session.Failed());
  const auto faults = session.TakeFaults();
  ASSERT_EQ(faults.size(), 1U);
  EXPECT_EQ(faults.front().kind, SessionFault::Kind::NotTakingInTime);
  EXPECT_TRUE(session.Outgoing().empty());
  EXPECT_FALSE(session.NextDeadline());

  // every reply taken: data the server holds back has no time limit here
  Session patient = Opened(data);
  patient.SendData("data ahead");
  patient.Receive(request, t0, data);
  patient.Sent(patient.Outgoing().size(), t0 + 1s);
  EXPECT_FALSE(patient.NextDeadline());
  patient.SendData(std::string(1000, 'x'));
  patient.Sent(10, t0 + 2s);
  patient.Tick(t0 + 60s);
  EXPECT_TRUE(patient.IsOpen());
  EXPECT_TRUE(patient.TakeFaults().empty());
}

}  // namespace
