// The main window on a port on another machine: a real ser2net on 127.0.0.1 with a
// pseudo-terminal as its device, and local ports where nothing answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/comm/network/network_backend.h"
#include "platform/ui/combo_list.h"
#include "platform/ui/receive_view.h"
#include "tests/tools/form_fixture.h"
#include "tests/tools/scripted_server.h"
#include "tests/tools/ser2net_server.h"
#include "tests/tools/wait_until.h"

namespace {

// A TCP socket bound to a free port of 127.0.0.1, not yet listening; address gets that port.
int BoundOnLoopback(sockaddr_in& address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  address = sockaddr_in{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return -1;
  return fd;
}

class NetworkPortTest : public FormFixture {
protected:
  std::string Received() const { return form->RichEdit1->Bytes(); }
};

TEST_F(NetworkPortTest, ServerStoppedWhileConnectedIsOneBoxAndNothingBeforeIsLost) {
  Ser2NetServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  const std::string shown = Received();  // what the window holds at start
  ConnectTo(server.Device());
  server.Pty().PeerWrite("first ");
  ASSERT_TRUE(WaitUntil([&] { return Received() == shown + "first "; })) << Received();
  // the last bytes wait unread in the window's socket when the server goes
  server.Pty().PeerWrite("and last");
  ASSERT_TRUE(server.WaitClientUnread(8, 5000));
  server.Stop();

  EXPECT_TRUE(WaitUntil([&] { return form->Panel2->Caption() == "DISCONNECTED"; }));
  WaitUntil([] { return false; }, 300);  // room for any further report
  EXPECT_EQ(Received(), shown + "first and last");
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes.front(), "Read error (104), Connection reset by peer.");
  EXPECT_FALSE(form->VC1->Active());
}

// A server that lets the port open and then floods requests needing replies, never reading: it
// is dropped, and the one box names it and says why.
TEST_F(NetworkPortTest, AServerThatTakesNoRepliesIsDroppedWithOneBoxThatNamesIt) {
  std::atomic<bool> go{false};
  ScriptedServer server([&](int fd, const std::atomic<bool>& stop) {
    RequestReader reader(fd);
    if (!ServeTheOpen(fd, reader, stop)) return;
    while (!go && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string storm;
    for (int i = 0; i < 4096; ++i) storm += kSignatureRequest;
    while (!stop) SendAll(fd, storm, stop);
  });
  ConnectTo(server.Device());
  go = true;
  EXPECT_TRUE(WaitUntil([&] { return form->Panel2->Caption() == "DISCONNECTED"; }, 10000));
  WaitUntil([] { return false; }, 300);  // room for any further box
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes.front().toStdString(),
            "Dropped " + server.Device() + ": the server takes no replies (1 MB waiting).");
  EXPECT_FALSE(form->VC1->Active());
}

// The server goes away in the middle of a change of the rate: one box, the hang-up's, whether
// it closes on the command or before the window has seen it close; none later for the answer
// that never came.
struct RateChangeCase {
  const char* name;
  bool closesOnTheCommand;  // else it has closed before the change is made
};

class NetworkPortRateChange : public FormFixture,
                              public ::testing::WithParamInterface<RateChangeCase> {};

TEST_P(NetworkPortRateChange, ServerClosingIsOneBox) {
  std::atomic<bool> go{false};
  std::atomic<bool> closed{false};
  const bool onCommand = GetParam().closesOnTheCommand;
  ScriptedServer server([&](int fd, const std::atomic<bool>& stop) {
    RequestReader reader(fd);
    if (!ServeTheOpen(fd, reader, stop)) return;
    if (onCommand) {
      RequestReader::Request request;
      while (reader.Next(request, stop) && request.code != 1) {
        // the rate (1) is the change's first command
      }
    } else {
      while (!go && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::shutdown(fd, SHUT_RDWR);
    closed = true;
  });
  ConnectTo(server.Device());
  if (!onCommand) {
    go = true;
    // closed, and the close arrived, while the window's events wait
    while (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  form->ComboBox1->SetItemIndex(form->ComboBox1->ItemIndex() == 5 ? 6 : 5);
  RunGuarded([&] { form->ComboBox1Click(form->ComboBox1); });
  EXPECT_TRUE(WaitUntil([&] { return form->Panel2->Caption() == "DISCONNECTED"; }, 10000));
  WaitUntil([] { return false; }, 1500);  // past the time the change's answer had
  ASSERT_EQ(boxes.size(), 1U) << boxes.back().toStdString();
  EXPECT_EQ(boxes.front(), "Read error (104), Connection reset by peer.");
}

INSTANTIATE_TEST_SUITE_P(Network, NetworkPortRateChange,
                         ::testing::Values(RateChangeCase{"closes_on_the_command", true},
                                           RateChangeCase{"closed_before_the_change", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// A server that agrees to everything and never answers a line setting: the connect ends within
// its 5 s (the bound here is generous) in one box.
TEST_F(NetworkPortTest, AServerThatNeverAnswersALineSettingEndsTheConnectInOneBox) {
  ScriptedServer server([](int fd, const std::atomic<bool>& stop) {
    SendAll(fd, kAgree, stop);
    Hold(stop);
  });
  form->VC1->DeviceName = server.Device();
  const auto start = std::chrono::steady_clock::now();
  RunGuarded([&] { form->Panel2Click(form->Panel2); });
  EXPECT_TRUE(WaitUntil([&] { return !form->VC1->Connecting(); }, 10000));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("connect against a server that never answers a line setting ended after %.2f s\n",
              seconds);
  EXPECT_LT(seconds, 6.5);
  WaitUntil([] { return false; }, 300);  // room for any further box
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes.front(), "Error writing dcb (110), Connection timed out.");
  EXPECT_EQ(form->Panel2->Caption(), "DISCONNECTED");
}

// File > Exit while a connect waits for a server that takes the connection and never answers
// (the connect's own time is 5 s): the window closes, the connection is given up, and the
// program's event loop ends at once (the bound here is generous).
TEST_F(NetworkPortTest, ExitDuringAConnectEndsTheProgramAtOnce) {
  std::atomic<bool> accepted{false};
  std::atomic<bool> clientGone{false};
  ScriptedServer server([&](int fd, const std::atomic<bool>& stop) {
    accepted = true;
    char byte = 0;
    while (!stop) {  // what the client sends (its first requests) until it closes
      pollfd entry{fd, POLLIN, 0};
      if (::poll(&entry, 1, 20) > 0 && ::recv(fd, &byte, 1, 0) <= 0) break;
    }
    clientGone = true;
  });
  form->show();
  form->VC1->DeviceName = server.Device();
  RunGuarded([&] { form->Panel2Click(form->Panel2); });
  ASSERT_TRUE(WaitUntil([&] { return accepted.load(); }, 5000));
  ASSERT_TRUE(form->VC1->Connecting());

  QTimer::singleShot(0, form.get(), [&] { form->Exit1->trigger(); });
  QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });  // were Exit to hang
  const auto start = std::chrono::steady_clock::now();
  const int result = QApplication::exec();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(result, 0);
  EXPECT_LT(seconds, 2.0);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->VC1->Connecting());
  EXPECT_TRUE(WaitUntil([&] { return clientGone.load(); }, 2000)) << "the connection stayed";
  EXPECT_TRUE(boxes.empty());
}

// A server that stops and listens again on the same port: the window connects again by itself,
// after pauses that grow, and what the far line sends afterwards arrives.
TEST_F(NetworkPortTest, AServerThatReturnsIsConnectedAgain) {
  auto server = std::make_unique<Ser2NetServer>();
  ASSERT_TRUE(server->Running()) << server->Error();
  const int port = server->Port();
  form->ReconnectAfterHangUp(true);
  ConnectTo(server->Device());
  server->Pty().PeerWrite("one");
  ASSERT_TRUE(WaitUntil([&] { return form->RichEdit1->Bytes().ends_with("one"); }));
  server.reset();
  ASSERT_TRUE(WaitUntil([&] { return form->Panel2->Caption() == "DISCONNECTED"; }));
  EXPECT_TRUE(boxes.empty());
  QTest::qWait(1500);  // tries against a port where nothing listens fail quietly
  EXPECT_TRUE(boxes.empty());
  Ser2NetServer again(Ser2NetServer::Accepter::Rfc2217, port);
  ASSERT_TRUE(again.Running()) << again.Error();
  ASSERT_TRUE(WaitUntil([&] { return form->Panel2->Caption() == "CONNECTED"; }, 15000));
  again.Pty().PeerWrite("two");
  EXPECT_TRUE(WaitUntil([&] { return form->RichEdit1->Bytes().ends_with("onetwo"); }));
  EXPECT_TRUE(boxes.empty());
}

// A server that accepts and closes at once is tried after pauses that grow (250 ms, 0.5 s, 1 s,
// 2 s ... up to 5 s): a connection that dropped as soon as it was made does not start them short
// again.
TEST_F(NetworkPortTest, AServerThatAcceptsAndDropsIsTriedLessAndLessOften) {
  sockaddr_in address{};
  const int listener = BoundOnLoopback(address);
  ASSERT_GE(listener, 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  std::atomic<int> accepted{0};
  std::atomic<bool> stop{false};
  std::thread server([&] {
    while (!stop) {
      pollfd ready{listener, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++accepted;
      ::close(client);
    }
  });
  form->ReconnectAfterHangUp(true);
  form->VC1->DeviceName = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  form->Panel2Click(form->Panel2);  // connected, and dropped at once
  QTest::qWait(4000);
  stop = true;
  server.join();
  ::close(listener);
  // at a steady 250 ms it would be 16 or more; growing pauses make it about 6
  EXPECT_GE(accepted.load(), 3) << "it is tried again";
  EXPECT_LE(accepted.load(), 8);
  EXPECT_TRUE(boxes.empty());
}

// Where nothing answers, the connect ends in the open's error box; the window's events go on
// meanwhile (here a timer's), also while a connect waits for its time-out.
struct UnansweredCase {
  const char* name;
  const char* scheme;
  bool fullQueue;      // a server whose queue of connections is full never answers: the time-out
  const char* what;    // what the selected entry's tooltip says the name opens
  const char* reason;  // why the connect failed, in the tooltip
};

class NetworkPortUnanswered : public FormFixture,
                              public ::testing::WithParamInterface<UnansweredCase> {};

TEST_P(NetworkPortUnanswered, GivesTheOpenErrorBoxAndTheWindowKeepsItsEvents) {
  sockaddr_in address{};
  const int listener = BoundOnLoopback(address);
  ASSERT_GE(listener, 0);
  socklen_t size = sizeof address;
  std::vector<int> fillers;
  if (GetParam().fullQueue) {
    ASSERT_EQ(::listen(listener, 0), 0);
    for (int i = 0; i < 3; ++i) {
      fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      (void)::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), size);
    }
  }  // else bound and not listening: the connect is refused
  const int port = ntohs(address.sin_port);

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(50);
  const std::string name = GetParam().scheme + ("://127.0.0.1:" + std::to_string(port));
  form->UseCommandLineDevice(name);
  const auto tip = [&] {
    return form->ComboBox4->itemData(form->ComboBox4->ItemIndex(), Qt::ToolTipRole).toString();
  };
  // a long tip is broken into lines at its blanks
  EXPECT_TRUE(tip().simplified().contains(
      QString::fromStdString("the next connect opens " + name + ", " + GetParam().what)))
      << tip().toStdString();
  QTest::mouseClick(form->Panel2, Qt::LeftButton);  // through the guard, as a user's click
  EXPECT_TRUE(WaitUntil([&] { return !form->VC1->Connecting(); }, 10000));
  if (GetParam().fullQueue) {
    EXPECT_GT(ticks, 0) << "the window's events stood still";
  }
  EXPECT_EQ(form->Panel2->Caption(), "DISCONNECTED");
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes.front(), QString::fromStdString("Can't open device " + name + "."));
  EXPECT_FALSE(form->VC1->Active());
  EXPECT_TRUE(
      tip().simplified().endsWith(QString("; the last connect failed: ") + GetParam().reason))
      << tip().toStdString();
  for (const int fd : fillers) ::close(fd);
  ::close(listener);
}

INSTANTIATE_TEST_SUITE_P(
    Network, NetworkPortUnanswered,
    ::testing::Values(UnansweredCase{"closed_port", "rfc2217", false,
                                     "a serial port on another machine over RFC 2217",
                                     "Connection refused"},
                      UnansweredCase{"closed_raw_port", "tcp", false,
                                     "a port on another machine over raw TCP: the line "
                                     "settings and DTR and RTS have no effect there",
                                     "Connection refused"},
                      UnansweredCase{"connect_time_out", "rfc2217", true,
                                     "a serial port on another machine over RFC 2217",
                                     "Connection timed out"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
