// The network backend against a real ser2net (rfc2217://) with a pseudo-terminal as its device,
// and against a small socket server of the test's own (tcp://). Everything on 127.0.0.1.
#include "platform/comm/network/network_backend.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/comm/linux/termios2.h"
#include "tests/tools/ser2net_server.h"
#include "tests/tools/wait_until.h"

namespace {

// The backend's errors are the system's own numbers.
std::error_code Sys(int error) { return {error, std::system_category()}; }

std::string AllByteValues() {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  return all;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

// A backend as TVaComm drives it: watchers on this thread, reads until a count has come.
class Driven {
public:
  explicit Driven(const std::string& device) : backend_(MakeSerialBackend(device)) {
    backend_->SetWatchers({&owner_, [this] { ++readable_; }, [this] { ++writable_; },
                           [this](const SerialFault& fault) { failed_.push_back(fault); }});
  }

  // Opens as TVaComm does, and runs the event loop until the open has ended.
  SerialFault Open(const std::string& device, const LineSettings& line = {}) {
    auto result = std::make_shared<std::optional<SerialFault>>();
    backend_->StartOpen(device, line, true, false,
                        [result](const SerialFault& fault) { *result = fault; });
    WaitUntil([&] { return result->has_value(); }, 10000);
    return result->value_or(SerialFault{SerialStep::CantOpen, Sys(ETIME)});
  }

  // A line setting as TVaComm sees it in the end: refused at once, or later by the server.
  SerialFault Apply(const LineSettings& line) {
    failed_.clear();
    if (const SerialFault fault = backend_->ApplyLineSettings(line)) return fault;
    WaitUntil([&] { return backend_->Settled(); }, 5000);
    return failed_.empty() ? SerialFault{} : failed_.front();
  }
  SerialBackend& operator*() { return *backend_; }
  SerialBackend* operator->() { return backend_.get(); }

  // Reads through the backend until count bytes came or it reports the end; the last result.
  IoResult ReadUpTo(std::string& into, std::size_t count, int timeoutMs = 10000) {
    IoResult last;
    char buffer[4096];
    WaitUntil(
        [&] {
          for (;;) {
            last = backend_->ReadSome(buffer, sizeof buffer);
            if (last.kind != IoResult::Moved) break;
            into.append(buffer, last.count);
          }
          return into.size() >= count || last.kind == IoResult::Gone ||
                 last.kind == IoResult::Failed;
        },
        timeoutMs);
    return last;
  }

  // Writes all of data as TVaComm does: what the socket takes, then waits for room.
  bool WriteAll(std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
      const IoResult wrote = backend_->WriteSome(data.data() + done, data.size() - done);
      if (wrote.kind == IoResult::Moved) {
        done += wrote.count;
        continue;
      }
      if (wrote.kind != IoResult::NotReady) return false;
      bool ready = false;
      if (backend_->WaitWritable(10000, ready) || !ready) return false;
    }
    return true;
  }

  int readable_ = 0;
  int writable_ = 0;
  std::vector<SerialFault> failed_;

private:
  QObject owner_;
  std::unique_ptr<SerialBackend> backend_;
};

class Rfc2217 : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Error();
    const SerialFault fault = port_.Open(server_.Device());
    ASSERT_FALSE(fault) << fault.error.message();
    ASSERT_FALSE(port_->StartWatching());
    port_->WatchReadable(true);
  }

  Ser2NetServer server_;
  Driven port_{server_.Device()};
};

TEST_F(Rfc2217, EveryByteValuePassesBothWays) {
  const std::string all = AllByteValues() + AllByteValues();
  ASSERT_TRUE(port_.WriteAll(all));
  EXPECT_EQ(server_.Pty().PeerRead(all.size(), 5000), all);

  server_.Pty().PeerWrite(all);
  std::string got;
  port_.ReadUpTo(got, all.size());
  EXPECT_EQ(got, all);
  EXPECT_GT(port_.readable_, 0);
}

TEST_F(Rfc2217, AMegabyteOfRandomBytesPassesEachWayExactly) {
  const std::string out = RandomBytes(1 << 20, 1);
  std::string atPty;
  std::thread reader([&] { atPty = server_.Pty().PeerRead(out.size(), 20000); });
  EXPECT_TRUE(port_.WriteAll(out));
  reader.join();
  EXPECT_TRUE(atPty == out) << "the pseudo-terminal got " << atPty.size() << " of " << out.size()
                            << " bytes, or other bytes";

  const std::string in = RandomBytes(1 << 20, 2);
  std::thread writer([&] { server_.Pty().PeerWrite(in); });
  std::string got;
  port_.ReadUpTo(got, in.size(), 20000);
  writer.join();
  EXPECT_TRUE(got == in) << "read " << got.size() << " of " << in.size() << " bytes, or others";
}

TEST_F(Rfc2217, OutputPendingDrainsToNothing) {
  ASSERT_TRUE(port_.WriteAll(RandomBytes(200000, 3)));
  std::thread reader([&] { (void)server_.Pty().PeerRead(200000, 10000); });
  EXPECT_TRUE(WaitUntil([&] { return port_->OutputPending().queued == 0; }, 10000));
  reader.join();
  EXPECT_TRUE(port_->OutputPending().transmitterEmpty);
}

// What the pseudo-terminal behind ser2net runs with. Its driver keeps 8 data bits and no parity
// whatever it is told, so those are seen only in the server's answers (the backend's acceptance).
struct PtyLine {
  speed_t rate;
  bool twoStopBits;
};

PtyLine PtyLineOf(int slaveFd) {
  termios2 t{};
  ioctl(slaveFd, TCGETS2, &t);
  return {t.c_ospeed, (t.c_cflag & CSTOPB) != 0};
}

struct LineCase {
  const char* name;
  LineSettings settings;
  bool accepted;
  int error;         // when refused
  PtyLine expected;  // after the change, or as before when refused
};

class Rfc2217Line : public Rfc2217, public ::testing::WithParamInterface<LineCase> {};

TEST_P(Rfc2217Line, ReachesThePseudoTerminalOrIsRefusedLeavingItAsItWas) {
  const LineCase& c = GetParam();
  ASSERT_FALSE(port_.Apply({br19200, db8, sb2, paNone}));
  const PtyLine before = PtyLineOf(server_.Pty().SlaveFd());
  EXPECT_EQ(before.rate, 19200U);
  EXPECT_TRUE(before.twoStopBits);

  const SerialFault fault = port_.Apply(c.settings);
  EXPECT_EQ(!fault, c.accepted);
  if (fault) {
    EXPECT_EQ(fault.step, SerialStep::WritingSettings);
    EXPECT_EQ(fault.error, Sys(c.error)) << fault.error.message();
  }
  const PtyLine after = PtyLineOf(server_.Pty().SlaveFd());
  EXPECT_EQ(after.rate, c.expected.rate);
  EXPECT_EQ(after.twoStopBits, c.expected.twoStopBits);
}

const LineCase kLines[] = {
    {"rate_and_one_stop_bit", {br9600, db8, sb1, paNone}, true, 0, {9600, false}},
    {"rate_off_the_table", {br256000, db8, sb2, paNone}, true, 0, {256000, true}},
    {"seven_bits_even_parity", {br57600, db7, sb1, paEven}, true, 0, {57600, false}},
    {"mark_parity", {br110, db5, sb2, paMark}, true, 0, {110, true}},
    {"four_data_bits_refused", {br9600, db4, sb1, paNone}, false, EINVAL, {19200, true}},
    // ser2net does not answer 1.5 stop bits
    {"one_and_a_half_stop_bits_refused",
     {br9600, db8, sb15, paNone},
     false,
     ETIMEDOUT,
     {19200, true}},
};
INSTANTIATE_TEST_SUITE_P(Ser2Net, Rfc2217Line, ::testing::ValuesIn(kLines),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Rfc2217, EveryRateOfTheListReachesThePseudoTerminal) {
  for (int i = br110; i <= br256000; ++i) {
    const auto rate = static_cast<TVaBaudrate>(i);
    SCOPED_TRACE(BaudrateValue(rate));
    ASSERT_FALSE(port_.Apply({rate, db8, sb1, paNone}));
    EXPECT_EQ(PtyLineOf(server_.Pty().SlaveFd()).rate, static_cast<speed_t>(BaudrateValue(rate)));
  }
}

TEST_F(Rfc2217, APseudoTerminalBehindTheServerHasNoModemLines) {
  bool noModemLines = false;
  const SerialFault fault = port_->SetModemLine(ModemLine::Dtr, true, noModemLines);
  EXPECT_EQ(fault.step, SerialStep::ModemLine);
  EXPECT_TRUE(noModemLines);
}

// The flow control goes to the server with the open (SET-CONTROL 2 or 3) and reaches the
// pseudo-terminal behind it; without one the line there has none.
struct FlowCase {
  const char* name;
  TVaFlowControl flow;
  tcflag_t cflag;  // within CRTSCTS
  tcflag_t iflag;  // within IXON | IXOFF
};

class Rfc2217Flow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(Rfc2217Flow, ReachesThePseudoTerminalBehindTheServer) {
  const FlowCase& c = GetParam();
  Ser2NetServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  Driven port(server.Device());
  LineSettings line;
  line.flow = c.flow;
  const SerialFault fault = port.Open(server.Device(), line);
  ASSERT_FALSE(fault) << fault.error.message();
  termios2 t{};
  ASSERT_EQ(ioctl(server.Pty().SlaveFd(), TCGETS2, &t), 0);
  EXPECT_EQ(t.c_cflag & CRTSCTS, c.cflag);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), c.iflag);
  // it is set by the open only: a change later is refused, the line stays
  LineSettings other = line;
  other.flow = c.flow == fcNone ? fcXonXoff : fcNone;
  EXPECT_EQ(port.Apply(other).error, Sys(EOPNOTSUPP));
}

INSTANTIATE_TEST_SUITE_P(Ser2Net, Rfc2217Flow,
                         ::testing::Values(FlowCase{"none", fcNone, 0, 0},
                                           FlowCase{"rtscts", fcRtsCts, CRTSCTS, 0},
                                           FlowCase{"xonxoff", fcXonXoff, 0, IXON | IXOFF}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Rfc2217, PurgedInputHoldsNothingThatCameBefore) {
  server_.Pty().PeerWrite("stale");
  ASSERT_TRUE(server_.WaitClientUnread(5, 5000));
  EXPECT_FALSE(port_->Purge(PurgeQueues::Input));
  // the server purges when the command reaches it
  EXPECT_TRUE(WaitUntil([&] { return port_->Settled(); }));
  server_.Pty().PeerWrite("fresh");
  std::string got;
  port_.ReadUpTo(got, 5);
  EXPECT_EQ(got, "fresh");
}

TEST_F(Rfc2217, ServerStoppedIsAHangUpAfterEveryByteBefore) {
  const std::string last = RandomBytes(3000, 4);
  std::string expected;
  for (const char c : last)
    if (c != '\xff') expected += c;  // no doubling, so the kernel's count is the byte count
  server_.Pty().PeerWrite(expected);
  // the bytes wait in this end's socket, unread, when the server goes
  ASSERT_TRUE(server_.WaitClientUnread(expected.size(), 5000));
  server_.Stop();

  std::string got;
  const IoResult end = port_.ReadUpTo(got, expected.size() + 1);
  EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes";
  EXPECT_EQ(end.kind, IoResult::Gone);
  EXPECT_EQ(end.error, Sys(ECONNRESET));
  EXPECT_EQ(port_->WriteSome("x", 1).kind, IoResult::Gone);
  port_->Close();
  EXPECT_FALSE(port_->IsOpen());
}

// Between the end of the connection and its report a setting may still come (a click, a rate
// chosen): it adds no fault of its own, now or later, so the hang-up is the one message.
TEST_F(Rfc2217, ASettingAfterTheServerWentIsNoFaultOfItsOwn) {
  server_.Stop();
  ASSERT_TRUE(WaitUntil([&] { return port_.readable_ > 0; }, 5000)) << "the end was not seen";
  port_.failed_.clear();
  EXPECT_FALSE(port_->ApplyLineSettings({br19200, db8, sb1, paNone}));
  bool noModemLines = false;
  EXPECT_FALSE(port_->SetModemLine(ModemLine::Rts, true, noModemLines));
  EXPECT_TRUE(port_->Purge(PurgeQueues::Both).gone);
  (void)WaitUntil([] { return false; }, 1500);  // past the time an answer had
  EXPECT_TRUE(port_.failed_.empty());
  std::string got;
  EXPECT_EQ(port_.ReadUpTo(got, 1).kind, IoResult::Gone);
}

// Names that reach no server: the open fails with the system's reason and leaves nothing open.
struct RefusalCase {
  const char* name;
  std::string device;  // "PORT" stands for a free port
  SerialStep step;
  std::error_code error;
};

class NetworkOpenRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(NetworkOpenRefused, WithTheSystemsReason) {
  const RefusalCase& c = GetParam();
  std::string device = c.device;
  if (const auto at = device.find("PORT"); at != std::string::npos)
    device.replace(at, 4, std::to_string(Ser2NetServer::FreePort()));
  Driven port(device);
  const SerialFault fault = port.Open(device);
  EXPECT_EQ(fault.step, c.step);
  EXPECT_EQ(fault.error, c.error) << fault.error.message();
  EXPECT_FALSE(port->IsOpen());
}

const RefusalCase kRefusals[] = {
    {"closed_port", "rfc2217://127.0.0.1:PORT", SerialStep::CantOpen, Sys(ECONNREFUSED)},
    {"closed_port_raw", "tcp://127.0.0.1:PORT", SerialStep::CantOpen, Sys(ECONNREFUSED)},
    {"closed_port_by_name", "tcp://localhost:PORT", SerialStep::CantOpen, Sys(ECONNREFUSED)},
    {"no_port_number", "rfc2217://127.0.0.1", SerialStep::NoSuchDevice, Sys(EINVAL)},
};
INSTANTIATE_TEST_SUITE_P(Network, NetworkOpenRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& row) { return std::string(row.param.name); });

// A server that never takes the connection (its queue is full): the open gives up after its
// time-out, and the event loop runs meanwhile.
TEST(NetworkOpen, UnansweredConnectTimesOutWhileTheEventLoopRuns) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    (void)::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), size);
  }
  const std::string device = "rfc2217://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(100);
  Driven port(device);
  const SerialFault fault = port.Open(device);
  EXPECT_EQ(fault.step, SerialStep::CantOpen);
  EXPECT_EQ(fault.error, Sys(ETIMEDOUT));
  EXPECT_GT(ticks, 0) << "the event loop stood still during the connect";
  for (const int fd : fillers) ::close(fd);
  ::close(listener);
}

// tcp://: a small server of the test's own at the far end.
class RawTcp : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    device_ = "tcp://127.0.0.1:" + std::to_string(server_.serverPort());
    port_ = std::make_unique<Driven>(device_);
    ASSERT_FALSE(port_->Open(device_));
    ASSERT_TRUE(WaitUntil([&] { return server_.hasPendingConnections(); }));
    peer_ = server_.nextPendingConnection();
    ASSERT_FALSE((*port_)->StartWatching());
    (*port_)->WatchReadable(true);
  }

  std::string PeerRead(std::size_t count) {
    std::string got;
    WaitUntil([&] {
      got += peer_->readAll().toStdString();
      return got.size() >= count;
    });
    return got;
  }

  QTcpServer server_;
  std::string device_;
  std::unique_ptr<Driven> port_;
  QTcpSocket* peer_ = nullptr;
};

TEST_F(RawTcp, BytesPassAsTheyAreAndTheServerClosingIsAHangUp) {
  const std::string all = AllByteValues();
  ASSERT_TRUE(port_->WriteAll(all));
  EXPECT_EQ(PeerRead(all.size()), all) << "no byte doubled, none added";

  peer_->write(all.data(), static_cast<qint64>(all.size()));
  peer_->flush();
  peer_->disconnectFromHost();
  std::string got;
  const IoResult end = port_->ReadUpTo(got, all.size() + 1);
  EXPECT_EQ(got, all);
  EXPECT_EQ(end.kind, IoResult::Gone);
}

TEST_F(RawTcp, LineSettingsAndModemLinesAreTakenWithoutEffect) {
  EXPECT_FALSE((*port_)->ApplyLineSettings({br110, db4, sb15, paMark}));
  bool noModemLines = true;
  EXPECT_FALSE((*port_)->SetModemLine(ModemLine::Dtr, true, noModemLines));
  EXPECT_FALSE(noModemLines);
  EXPECT_FALSE((*port_)->Purge(PurgeQueues::Both));
  (void)WaitUntil([] { return false; }, 200);  // time for stray bytes to arrive
  EXPECT_EQ(peer_->bytesAvailable(), 0) << "nothing but data goes to a raw port";
}

TEST(RawTcpFlow, AnyFlowControlIsRefusedAtTheOpen) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  const std::string device = "tcp://127.0.0.1:" + std::to_string(server.serverPort());
  for (const TVaFlowControl flow : {fcRtsCts, fcXonXoff}) {
    Driven port(device);
    LineSettings line;
    line.flow = flow;
    const SerialFault fault = port.Open(device, line);
    EXPECT_EQ(fault.step, SerialStep::WritingSettings);
    EXPECT_EQ(fault.error, Sys(EOPNOTSUPP));
    EXPECT_FALSE(port->IsOpen());
  }
  EXPECT_FALSE(server.hasPendingConnections()) << "refused before connecting";
}

}  // namespace
