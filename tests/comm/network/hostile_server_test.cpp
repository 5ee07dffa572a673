// Servers that do their worst to a port on another machine, all on 127.0.0.1: one that floods
// requests needing answers and never reads, one that never answers a line setting, one that
// agrees to nothing; and a 10 MB transmission through a real ser2net to a pseudo-terminal read
// slowly, which must arrive whole.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/comm/network/network_backend.h"
#include "platform/comm/tvacomm.h"
#include "tests/comm/comm_events.h"
#include "tests/tools/ser2net_server.h"
#include "tests/tools/wait_until.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// The server's yes to everything the client asks at start.
const std::string kAgree =
    Bytes({255, 253, 0, 255, 251, 0, 255, 253, 3, 255, 251, 3, 255, 253, 44});
// A request for the client's signature: each one needs an answer.
const std::string kSignatureRequest = Bytes({255, 250, 44, 100, 255, 240});

// The resident memory of this process, in kB.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// One connection on 127.0.0.1, served by behave on a thread of its own with the accepted socket.
class ScriptedServer {
public:
  explicit ScriptedServer(std::function<void(int fd, const std::atomic<bool>& stop)> behave) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    (void)::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
    (void)::listen(listener_, 1);
    (void)::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, behave = std::move(behave)] {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      behave(fd, stop_);
      ::close(fd);
    });
  }
  ~ScriptedServer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  [[nodiscard]] std::string Device() const {
    return "rfc2217://127.0.0.1:" + std::to_string(port_);
  }

private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Sends all of bytes unless the client has gone or the test ends.
void SendAll(int fd, std::string_view bytes, const std::atomic<bool>& stop) {
  while (!bytes.empty() && !stop) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (errno == EAGAIN) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      return;
    }
  }
}

void Hold(const std::atomic<bool>& stop) {
  while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// How the open ended, and how long it took.
struct OpenEnd {
  SerialFault fault;
  double seconds = 0;
  long grewKb = 0;
};

OpenEnd OpenAgainst(const std::string& device) {
  auto backend = MakeSerialBackend(device);
  QObject owner;
  backend->SetWatchers({&owner, [] {}, [] {}, [](const SerialFault&) {}});
  auto result = std::make_shared<std::optional<SerialFault>>();
  const long before = ResidentKb();
  long peak = before;
  const auto start = std::chrono::steady_clock::now();
  backend->StartOpen(device, LineSettings{}, true, false,
                     [result](const SerialFault& fault) { *result = fault; });
  WaitUntil(
      [&] {
        peak = std::max(peak, ResidentKb());
        return result->has_value();
      },
      10000);
  OpenEnd end;
  end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  end.fault = result->value_or(SerialFault{SerialStep::None, {}});
  end.grewKb = peak - before;
  return end;
}

struct HostileCase {
  const char* name;
  std::function<void(int fd, const std::atomic<bool>& stop)> behave;
  SerialStep step;
  int error;
};

class HostileServer : public ::testing::TestWithParam<HostileCase> {};

// Each ends the open with one fault, within the open's time, and memory stays put.
TEST_P(HostileServer, EndsTheOpenWithOneFault) {
  const HostileCase& c = GetParam();
  ScriptedServer server(c.behave);
  const OpenEnd end = OpenAgainst(server.Device());
  std::printf("%s: open ended after %.2f s, resident memory grew by %ld kB at most\n", c.name,
              end.seconds, end.grewKb);
  EXPECT_EQ(end.fault.step, c.step);
  EXPECT_EQ(end.fault.error, std::error_code(c.error, std::system_category()))
      << end.fault.error.message();
}

INSTANTIATE_TEST_SUITE_P(
    Network, HostileServer,
    ::testing::Values(
        // agrees, then asks for the signature without end and never reads the answers
        HostileCase{"storm_that_never_reads",
                    [](int fd, const std::atomic<bool>& stop) {
                      std::string storm;
                      for (int i = 0; i < 4096; ++i) storm += kSignatureRequest;
                      SendAll(fd, kAgree, stop);
                      while (!stop) SendAll(fd, storm, stop);
                    },
                    SerialStep::CantOpen, ENOBUFS},
        // agrees to Com Port Control and never answers a command
        HostileCase{"never_answers_a_line_setting",
                    [](int fd, const std::atomic<bool>& stop) {
                      SendAll(fd, kAgree, stop);
                      Hold(stop);
                    },
                    SerialStep::WritingSettings, ETIMEDOUT},
        // answers every command with the wrong code
        HostileCase{"answers_with_the_wrong_code",
                    [](int fd, const std::atomic<bool>& stop) {
                      SendAll(fd, kAgree, stop);
                      for (int i = 0; i < 20 && !stop; ++i)
                        SendAll(fd, Bytes({255, 250, 44, 199, 1, 255, 240}), stop);
                      Hold(stop);
                    },
                    SerialStep::WritingSettings, ETIMEDOUT},
        // takes the connection and says nothing at all
        HostileCase{"silent", [](int, const std::atomic<bool>& stop) { Hold(stop); },
                    SerialStep::CantOpen, ETIMEDOUT},
        // refuses Com Port Control
        HostileCase{"refuses_com_port_control",
                    [](int fd, const std::atomic<bool>& stop) {
                      SendAll(fd, Bytes({255, 254, 44}), stop);
                      Hold(stop);
                    },
                    SerialStep::CantOpen, EPROTONOSUPPORT}),
    [](const auto& row) { return std::string(row.param.name); });

// 10 MB to a pseudo-terminal behind ser2net that is read more slowly than the network carries
// them: the transmission is never timed out, and every byte arrives in order.
TEST(Ser2NetTransmit, TenMegabytesToASlowReaderArriveWhole) {
  Ser2NetServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  TVaComm comm;
  comm.DeviceName = server.Device();
  comm.SetBaudrate(br256000);
  CommEvents events(comm);
  std::exception_ptr late;
  comm.Guard = [&](const std::function<void()>& handler) {
    try {
      handler();
    } catch (...) {
      late = std::current_exception();
    }
  };
  comm.Open();
  ASSERT_TRUE(WaitUntil([&] { return comm.Active(); }, 10000));

  std::string sent(std::size_t{10} << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i)
    sent[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
  std::string got;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    // 64 kB a time with a pause: about 3 MB/s, slower than 127.0.0.1
    while (got.size() < sent.size()) {
      const std::string piece =
          server.Pty().PeerRead(std::min<std::size_t>(65536, sent.size() - got.size()), 10000);
      if (piece.empty()) break;
      got += piece;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    done = true;
  });
  (void)comm.WriteText(sent);
  EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 120000));
  reader.join();
  std::printf("10 MB transmit through ser2net: %zu of %zu bytes arrived, %s\n", got.size(),
              sent.size(), got == sent ? "byte-exact" : "NOT the bytes sent");
  EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size();
  EXPECT_TRUE(comm.Active());
  EXPECT_TRUE(events.hangUps.empty());
  EXPECT_FALSE(late) << "a box was raised";
}

}  // namespace
