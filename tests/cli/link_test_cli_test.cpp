// serivox --link-test through the real program, against a pseudo-terminal whose far end echoes:
// faithfully, changing one byte in 10,000, or dropping bytes.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "tests/tools/pty_pair.h"

namespace {

// The far end: what arrives goes back, as the line of this row treats it.
class EchoPeer {
public:
  enum class Fault { None, ChangeOneIn10000, DropOneIn1000 };
  EchoPeer(PtyPair& pty, Fault fault) : thread_([this, &pty, fault] { Run(pty, fault); }) {}
  ~EchoPeer() {
    stop_ = true;
    thread_.join();
  }
  EchoPeer(const EchoPeer&) = delete;
  EchoPeer& operator=(const EchoPeer&) = delete;

private:
  void Run(PtyPair& pty, Fault fault) {
    std::uint64_t count = 0;
    char buffer[4096];
    while (!stop_) {
      pollfd ready{pty.MasterFd(), POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0 || (ready.revents & POLLIN) == 0) continue;
      const ssize_t got = ::read(pty.MasterFd(), buffer, sizeof buffer);
      if (got <= 0) continue;
      std::string back;
      for (ssize_t i = 0; i < got; ++i, ++count) {
        char byte = buffer[i];
        if (fault == Fault::DropOneIn1000 && count % 1000 == 999) continue;
        if (fault == Fault::ChangeOneIn10000 && count % 10000 == 9999)
          byte = static_cast<char>(byte ^ 0x01);
        back += byte;
      }
      pty.PeerWrite(back);
    }
  }
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Finished {
  int exitCode = -1;
  std::string out;
  std::string err;
};

Finished LinkTest(const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "no-such-platform");  // no window may open
  process.setProcessEnvironment(environment);
  process.start(SERIVOX_BINARY, arguments);
  process.waitForFinished(30000);
  Finished run;
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput().toStdString();
  run.err = process.readAllStandardError().toStdString();
  return run;
}

std::uint64_t Field(const std::string& line, const char* name) {
  const QRegularExpression field(QStringLiteral(" %1=([0-9]+)").arg(QLatin1String(name)));
  const QRegularExpressionMatch match = field.match(QString::fromStdString(line));
  return match.hasMatch() ? match.captured(1).toULongLong() : ~std::uint64_t{0};
}

struct EchoCase {
  const char* name;
  EchoPeer::Fault fault;
  int exitCode;
  bool wrong;  // some bytes came back changed
  bool lost;   // some never came back
};

class LinkTestCli : public ::testing::TestWithParam<EchoCase> {};

// One line in the agreed form, the exit code saying whether the line was clean; a pseudo-terminal
// counts no line errors, so the counters print "-".
TEST_P(LinkTestCli, EndsWithOneLineAndTheExitCode) {
  const EchoCase& c = GetParam();
  PtyPair pty;
  EchoPeer peer(pty, c.fault);
  const Finished run =
      LinkTest({"--link-test", "1.5", "--baud", "115200", QString::fromStdString(pty.SlavePath())});
  EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
  const QRegularExpression form(QStringLiteral(
      "^link: sent=[0-9]+ received=[0-9]+ wrong=[0-9]+ lost=[0-9]+ "
      "latency_ms=[0-9.]+/[0-9.]+/[0-9.]+/[0-9.]+ rate_Bps=[0-9]+ efficiency=[0-9.]+% "
      "frame=- parity=- overrun=- break=-\n$"));
  EXPECT_TRUE(form.match(QString::fromStdString(run.out)).hasMatch()) << run.out << run.err;
  // 115,200 bits per second at 10 bits a character: 11,520 bytes a second
  EXPECT_GT(Field(run.out, "sent"), 10000U) << run.out;
  EXPECT_EQ(Field(run.out, "wrong") > 0, c.wrong) << run.out;
  EXPECT_EQ(Field(run.out, "lost") > 0, c.lost) << run.out;
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Peers, LinkTestCli,
    ::testing::Values(
        EchoCase{"FaithfulEcho", EchoPeer::Fault::None, 0, false, false},
        EchoCase{"OneByteIn10000Changed", EchoPeer::Fault::ChangeOneIn10000, 1, true, false},
        EchoCase{"OneByteIn1000Dropped", EchoPeer::Fault::DropOneIn1000, 1, false, true}),
    [](const auto& row) { return std::string(row.param.name); });

// A sweep tests each listed rate from the one given upwards and names the fastest clean one.
TEST(LinkTestCliSweep, NamesTheFastestRate) {
  PtyPair pty;
  EchoPeer peer(pty, EchoPeer::Fault::None);
  const Finished run = LinkTest({"--link-test", "0.3", "--link-sweep", "--baud", "128000",
                                 QString::fromStdString(pty.SlavePath())});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  // 128000, 256000 and every rate listed after them, each a line, then the fastest
  EXPECT_NE(run.out.find("link: baud=128000 sent="), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("link: baud=256000 sent="), std::string::npos) << run.out;
  const std::size_t last = run.out.rfind("fastest: ");
  ASSERT_NE(last, std::string::npos) << run.out;
  EXPECT_NE(run.out.substr(last), "fastest: none\n");
}

TEST(LinkTestCliSweep, AnUnopenableDeviceSaysWhyAndFails) {
  const Finished run = LinkTest({"--link-test", "1", "/dev/pts/no-such-pty"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("serivox: "), std::string::npos) << run.err;
}

}  // namespace
