// Servers that do their worst to a port on another machine, all on 127.0.0.1: one that floods
// requests needing answers and never reads (while opening and once open), one that never answers
// a line setting, one that agrees to nothing; and a 10 MB transmission to a far end that reads
// slowly (a server of our own, and a real ser2net to a pseudo-terminal), which must arrive whole.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/comm/network/network_backend.h"
#include "platform/comm/tvacomm.h"
#include "tests/comm/comm_events.h"
#include "tests/tools/scripted_server.h"
#include "tests/tools/ser2net_server.h"
#include "tests/tools/wait_until.h"

namespace {

// The resident memory of this process, in kB.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// What the system holds at the client's end of the connection the server has on fd: to send,
// and received but not yet read by the client.
struct ClientQueues {
  std::size_t toSend = 0;
  std::size_t unread = 0;
};

ClientQueues ClientQueuesOf(int fd) {
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return {};
  char local[16];
  std::snprintf(local, sizeof local, ":%04X ", ntohs(peer.sin_port));
  std::ifstream table("/proc/net/tcp");
  std::string line;
  while (std::getline(table, line)) {
    // "sl local_address rem_address st tx_queue:rx_queue ...": the client's socket is the one
    // whose local address has its port
    std::istringstream fields(line);
    std::string slot;
    std::string address;
    std::string remote;
    std::string state;
    std::string queues;
    fields >> slot >> address >> remote >> state >> queues;
    if ((address + ' ').find(local) == std::string::npos || queues.size() < 17) continue;
    return {std::stoul(queues.substr(0, 8), nullptr, 16),
            std::stoul(queues.substr(9, 8), nullptr, 16)};
  }
  return {};
}

// How the open ended, how long it took, and how often it was said to end.
struct OpenEnd {
  SerialFault fault;
  double seconds = 0;
  long grewKb = 0;
  int ends = 0;
};

OpenEnd OpenAgainst(const std::string& device) {
  auto backend = MakeSerialBackend(device);
  QObject owner;
  backend->SetWatchers({&owner, [] {}, [] {}, [](const SerialFault&) {}});
  auto result = std::make_shared<std::optional<SerialFault>>();
  auto ends = std::make_shared<int>(0);
  const long before = ResidentKb();
  long peak = before;
  const auto start = std::chrono::steady_clock::now();
  backend->StartOpen(device, LineSettings{}, true, false, [result, ends](const SerialFault& fault) {
    *result = fault;
    ++*ends;
  });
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
  (void)WaitUntil([] { return false; }, 300);  // room for a second end, which must not come
  end.ends = *ends;
  return end;
}

struct HostileCase {
  const char* name;
  std::function<void(int fd, const std::atomic<bool>& stop)> behave;
  SerialStep step;
  int error;
};

class HostileServer : public ::testing::TestWithParam<HostileCase> {};

// Each ends the open with one fault, within the open's time (5 s; the bound here is generous),
// and memory stays put.
TEST_P(HostileServer, EndsTheOpenWithOneFault) {
  const HostileCase& c = GetParam();
  ScriptedServer server(c.behave);
  const OpenEnd end = OpenAgainst(server.Device());
  std::printf("%s: open ended after %.2f s, resident memory grew by %ld kB at most\n", c.name,
              end.seconds, end.grewKb);
  EXPECT_EQ(end.ends, 1);
  EXPECT_LT(end.seconds, 6.5);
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

// A server that lets the port open and then will not take its replies: dropped with one hang-up
// that names it and says why, memory bounded meanwhile (the figures are printed).
struct DropCase {
  const char* name;
  ScriptedServer::Script afterOpen;
  int receiveBuffer;   // the server's, in bytes; 0: the system's
  const char* reason;  // after "Dropped DEVICE: "
};

class HostileServerAfterOpen : public ::testing::TestWithParam<DropCase> {};

TEST_P(HostileServerAfterOpen, IsDroppedWithOneHangUpThatNamesIt) {
  const DropCase& c = GetParam();
  std::atomic<bool> go{false};
  ScriptedServer server(
      [&](int fd, const std::atomic<bool>& stop) {
        RequestReader reader(fd);
        if (!ServeTheOpen(fd, reader, stop)) return;
        while (!go && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        c.afterOpen(fd, stop);
      },
      c.receiveBuffer);
  TVaComm comm;
  comm.DeviceName = server.Device();
  CommEvents events(comm);
  comm.Open();
  ASSERT_TRUE(WaitUntil([&] { return comm.Active(); }, 10000));

  const long before = ResidentKb();
  long peak = before;
  const auto start = std::chrono::steady_clock::now();
  go = true;
  EXPECT_TRUE(WaitUntil(
      [&] {
        peak = std::max(peak, ResidentKb());
        return !events.hangUps.empty();
      },
      30000));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  (void)WaitUntil([] { return false; }, 300);  // room for a second report, which must not come
  std::printf(
      "%s: dropped after %.2f s; resident memory %ld kB before, %ld kB at most meanwhile "
      "(grew by %ld kB)\n",
      c.name, seconds, before, peak, peak - before);
  ASSERT_EQ(events.hangUps.size(), 1U);
  EXPECT_EQ(events.hangUps.front(), "Dropped " + server.Device() + ": " + c.reason + ".");
  EXPECT_FALSE(comm.Active());
  EXPECT_LT(peak - before, 64L * 1024) << "kB";
}

INSTANTIATE_TEST_SUITE_P(
    Network, HostileServerAfterOpen,
    ::testing::Values(
        // asks for the signature without end and never reads the answers
        DropCase{"storm_that_never_reads",
                 [](int fd, const std::atomic<bool>& stop) {
                   std::string storm;
                   for (int i = 0; i < 4096; ++i) storm += kSignatureRequest;
                   while (!stop) SendAll(fd, storm, stop);
                 },
                 0, "the server takes no replies (1 MB waiting)"},
        // asks until the system holds all the answers it will for the client, then a little
        // more, and reads nothing: the replies left wait their time
        DropCase{"asks_then_never_reads",
                 [](int fd, const std::atomic<bool>& stop) {
                   std::string requests;
                   for (int i = 0; i < 4096; ++i) requests += kSignatureRequest;
                   std::size_t held = 0;
                   // full once the client has read every request (so made every reply) and
                   // the system takes no more of the replies, three looks in a row
                   for (int still = 0; still < 3 && !stop;) {
                     SendAll(fd, requests, stop);
                     std::this_thread::sleep_for(std::chrono::milliseconds(50));
                     int unsent = 0;
                     (void)::ioctl(fd, SIOCOUTQ, &unsent);
                     const ClientQueues client = ClientQueuesOf(fd);
                     const bool allRead = unsent == 0 && client.unread == 0;
                     still = allRead && client.toSend <= held ? still + 1 : 0;
                     held = std::max(held, client.toSend);
                   }
                   for (int i = 0; i < 4; ++i) SendAll(fd, requests, stop);
                   Hold(stop);
                 },
                 4096, "the server takes no replies (none taken in 10 s)"}),
    [](const auto& row) { return std::string(row.param.name); });

// 10 MB for a far end that reads more slowly than the network carries them (64 kB a time with a
// pause: about 3 MB/s): the transmission is never timed out, no box comes, and every byte
// arrives in order. arrived gives the bytes the far end has read so far.
struct Transmitted {
  std::size_t bytes = 0;
  bool exact = false;
};

const std::string& TenMegabytes() {
  static const std::string sent = [] {
    std::string bytes(std::size_t{10} << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);  // every value, 0xFF too
    return bytes;
  }();
  return sent;
}

constexpr std::size_t kSlowPiece = 65536;
constexpr auto kSlowPause = std::chrono::milliseconds(20);

void TransmitTenMegabytes(const std::string& device, const std::function<std::size_t()>& arrived,
                          const char* through) {
  TVaComm comm;
  comm.DeviceName = device;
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
  const auto start = std::chrono::steady_clock::now();
  (void)comm.WriteText(TenMegabytes());
  EXPECT_TRUE(WaitUntil([&] { return arrived() >= TenMegabytes().size(); }, 120000));
  std::printf("10 MB transmit %s: %zu of %zu bytes arrived in %.1f s\n", through, arrived(),
              TenMegabytes().size(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  EXPECT_TRUE(comm.Active());
  EXPECT_TRUE(events.hangUps.empty());
  EXPECT_FALSE(late) << "a box was raised";
}

// What an RFC 2217 server makes of the client's stream: the data, a doubled 0xFF as one, the
// commands taken out.
class TelnetData {
public:
  void Feed(std::string_view bytes, std::string& data) {
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      switch (state_) {
        case State::Data:
          if (b == 255)
            state_ = State::Command;
          else
            data += c;
          break;
        case State::Command:
          if (b == 255) {
            data += c;
            state_ = State::Data;
          } else if (b == 250) {
            state_ = State::Subnegotiation;
          } else {
            state_ = b >= 251 ? State::Option : State::Data;
          }
          break;
        case State::Option: state_ = State::Data; break;
        case State::Subnegotiation:
          if (b == 255) state_ = State::SubnegotiationCommand;
          break;
        case State::SubnegotiationCommand:
          state_ = b == 240 ? State::Data : State::Subnegotiation;
          break;
      }
    }
  }

private:
  enum class State { Data, Command, Option, Subnegotiation, SubnegotiationCommand };
  State state_ = State::Data;
};

// A server of our own on 127.0.0.1 that reads slowly: over RFC 2217 (after the open) or raw TCP.
class SlowReader : public ::testing::TestWithParam<bool> {};

TEST_P(SlowReader, TenMegabytesArriveWhole) {
  const bool telnet = GetParam();
  std::string got;
  std::atomic<std::size_t> arrived{0};
  ScriptedServer server(
      [&](int fd, const std::atomic<bool>& stop) {
        RequestReader reader(fd);
        if (telnet && !ServeTheOpen(fd, reader, stop)) return;
        TelnetData decode;
        std::string piece(kSlowPiece, '\0');
        while (!stop && got.size() < TenMegabytes().size()) {
          pollfd entry{fd, POLLIN, 0};
          if (::poll(&entry, 1, 50) <= 0) continue;
          const ssize_t n = ::recv(fd, piece.data(), piece.size(), 0);
          if (n <= 0) break;
          if (telnet)
            decode.Feed(std::string_view(piece.data(), static_cast<std::size_t>(n)), got);
          else
            got.append(piece.data(), static_cast<std::size_t>(n));
          arrived = got.size();
          std::this_thread::sleep_for(kSlowPause);
        }
      },
      // a small window, so the system's buffers cannot hold the 10 MB
      65536);
  std::string device = server.Device();
  if (!telnet) device.replace(0, device.find(':'), "tcp");
  TransmitTenMegabytes(
      device, [&] { return arrived.load(); },
      telnet ? "over RFC 2217 to a slow reader" : "over raw TCP to a slow reader");
  ASSERT_EQ(arrived.load(), TenMegabytes().size());
  EXPECT_TRUE(got == TenMegabytes()) << "not the bytes sent";
}

INSTANTIATE_TEST_SUITE_P(Network, SlowReader, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "Rfc2217" : "RawTcp"; });

// The same through a real ser2net to a pseudo-terminal read slowly.
TEST(Ser2NetTransmit, TenMegabytesToASlowReaderArriveWhole) {
  if (!Ser2NetServer::Installed()) GTEST_SKIP() << "ser2net is not installed: no run through it";
  Ser2NetServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  std::string got;
  std::atomic<std::size_t> arrived{0};
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop && got.size() < TenMegabytes().size()) {
      const std::string piece = server.Pty().PeerRead(
          std::min<std::size_t>(kSlowPiece, TenMegabytes().size() - got.size()), 200);
      got += piece;
      arrived = got.size();
      if (!piece.empty()) std::this_thread::sleep_for(kSlowPause);
    }
  });
  TransmitTenMegabytes(
      server.Device(), [&] { return arrived.load(); }, "through ser2net to a slow reader");
  stop = true;
  reader.join();
  ASSERT_EQ(got.size(), TenMegabytes().size());
  EXPECT_TRUE(got == TenMegabytes()) << "not the bytes sent";
}

}  // namespace
