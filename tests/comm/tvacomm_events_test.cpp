// TVaComm's order of events, on the fake device in memory: what no system call decides.
#include <gtest/gtest.h>

#include <QTimer>

#include <array>
#include <functional>
#include <memory>

#include "platform/comm/tvacomm.h"
#include "tests/comm/comm_events.h"
#include "tests/tools/fake_backend.h"

namespace {

// The message of format's step for error, as the user sees it.
std::string Shown(const std::string& text, const std::error_code& error) {
  // For io_error on Linux, Shown("Read error", ...) gives "Read error (5), Input/output error".
  return text + " (" + std::to_string(error.value()) + "), " + error.message();
}

// The test and the component's backend work on the same device, so a test can change its queue,
// its transmitter or its failures while the port is open. The device is declared before comm
// because comm's initializer calls it.
class CommEventOrder : public ::testing::Test {
protected:
  CommEventOrder() { comm.DeviceName = "fake4"; }

  std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
  TVaComm comm{nullptr, device->MakeBackend()};
};

TEST_F(CommEventOrder, OutputQueueThatCannotBeReadIsReportedOnce) {
  std::vector<std::string> caught;
  // Only EVaCommError is caught, so the failed query has to arrive as that type, raised inside the
  // function handed to the guard.
  comm.Guard = [&](const std::function<void()>& handler) {
    try {
      handler();
    } catch (const EVaCommError& error) {
      caught.push_back(error.what());
    }
  };
  CommEvents events(comm);
  comm.Open();
  const std::error_code refused = std::make_error_code(std::errc::operation_not_permitted);
  // Set after Open, so that only the watch on the written bytes meets the failure.
  device->failures[FakeCall::OutputPending] = refused;
  comm.WriteText("x");
  ASSERT_TRUE(WaitFor([&] { return !caught.empty(); }));
  // Gives a second report time to turn up. Unlike a failing read, this error leaves the port open,
  // and no txempty is claimed for a queue nobody could read.
  RunEvents(50);
  EXPECT_EQ(caught, std::vector<std::string>{Shown("Error retrieving statistics", refused)});
  EXPECT_EQ(events.Count("txempty"), 0);
  EXPECT_TRUE(comm.Active());
}

TEST_F(CommEventOrder, TxEmptyWaitsForTheDriverQueueAndTheTransmitter) {
  CommEvents events(comm);
  comm.Open();
  device->driverQueue = 10;
  comm.WriteText("0123456789");
  RunEvents(30);
  EXPECT_EQ(events.Count("txempty"), 0);
  // Both values change before events run again, so the component can't see an empty queue together
  // with an idle transmitter until the test allows it.
  device->driverQueue = 0;
  device->transmitterEmpty = false;  // the last character is still being shifted out
  RunEvents(30);
  EXPECT_EQ(events.Count("txempty"), 0);
  device->transmitterEmpty = true;
  EXPECT_TRUE(WaitFor([&] { return events.Count("txempty") == 1; }));
}

TEST_F(CommEventOrder, BytesBeforeAHangUpAreDeliveredFirst) {
  CommEvents events(comm);
  comm.Open();
  // The bytes and the hang-up are both in place before events run, so the component finds them
  // together and has to choose the order. "last words" has 10 characters, hence rx10.
  device->Send("last words");
  device->HangUp();
  ASSERT_TRUE(WaitFor([&] { return !events.hangUps.empty(); }));
  RunEvents(30);
  EXPECT_EQ(events.received, "last words");
  EXPECT_EQ(events.log, (std::vector<std::string>{"rx10", "hangup"}));
  EXPECT_EQ(events.hangUps, std::vector<std::string>{
                                Shown("Read error", std::make_error_code(std::errc::io_error))});
  EXPECT_FALSE(device->IsOpen());
}

TEST_F(CommEventOrder, AFailingReadClosesThePortAndIsReportedOnce) {
  CommEvents events(comm);
  comm.Open();
  const std::error_code broken = std::make_error_code(std::errc::bad_message);
  device->failures[FakeCall::Read] = broken;
  device->Send("x");  // wakes the watcher
  ASSERT_TRUE(WaitFor([&] { return !events.hangUps.empty(); }));
  RunEvents(30);
  EXPECT_EQ(events.hangUps, std::vector<std::string>{Shown("Read error", broken)});
  EXPECT_FALSE(comm.Active());
}

TEST_F(CommEventOrder, AnEndlessStreamStillReturnsToTheEventLoop) {
  // The handler reads until no byte is reported; the component must report "none" now and then
  // although the device never runs dry, and go on where it stopped.
  device->endlessInput = true;
  int reports = 0;
  bool inOrder = true;
  unsigned char expected = 0;
  std::size_t total = 0;
  comm.OnRxChar = [&](QObject*, int count) {
    ++reports;
    EXPECT_GT(count, 0);
    char byte = 0;
    std::size_t n = 0;
    // The bound of 2^30 bytes ends the loop even if the component never reports "none", so a fault
    // shows as a failed test and not as a hang.
    while (n < (std::size_t{1} << 30) && comm.ReadChar(byte)) {
      // The device is expected to count upwards; the unsigned char wraps from 255 to 0 with it. A
      // byte lost or repeated between two reports breaks the match.
      inOrder = inOrder && static_cast<unsigned char>(byte) == expected;
      ++expected;
      ++n;
    }
    total += n;
  };
  bool timerRan = false;
  // The timer fires only if the event loop gets a turn, which an endless read inside one report
  // would prevent.
  QTimer::singleShot(0, [&] { timerRan = true; });
  comm.Open();
  ASSERT_TRUE(WaitFor([&] { return timerRan && reports >= 3; }));
  // Stops the reports before the local variables that the handler captures go out of scope.
  comm.Close();
  EXPECT_TRUE(inOrder);
  EXPECT_GT(total, 0u);
}

TEST_F(CommEventOrder, ReadCharsGivesWhatReadCharWouldAndAFailureOnlyAfterTheBytes) {
  const std::error_code broken = std::make_error_code(std::errc::bad_message);
  std::vector<std::string> pieces;
  std::string failure;
  comm.OnRxChar = [&](QObject*, int) {
    std::array<char, 4> out{};
    char byte = 0;
    if (comm.ReadChar(byte)) pieces.emplace_back(1, byte);
    std::size_t n = comm.ReadChars(out.data(), out.size());
    pieces.emplace_back(out.data(), n);
    // Of the ten bytes, "a" and "bcde" are out by now. The two calls in the loop must still give
    // "fghi" and a short "j"; only the third call, with nothing left, raises the error.
    device->failures[FakeCall::Read] = broken;  // what the component holds still comes first
    for (int i = 0; i < 2; ++i) {
      n = comm.ReadChars(out.data(), out.size());
      pieces.emplace_back(out.data(), n);
    }
    failure = Message([&] { (void)comm.ReadChars(out.data(), out.size()); });
  };
  comm.Open();
  device->Send("abcdefghij");
  ASSERT_TRUE(WaitFor([&] { return !failure.empty(); }));
  EXPECT_EQ(pieces, (std::vector<std::string>{"a", "bcde", "fghi", "j"}));
  EXPECT_EQ(failure, Shown("Read error", broken));
}

TEST_F(CommEventOrder, BytesLeftUnreadWaitForTheNextReport) {
  int reports = 0;
  std::vector<int> counts;
  comm.OnRxChar = [&](QObject*, int count) {
    ++reports;
    counts.push_back(count);
    char byte = 0;
    (void)comm.ReadChar(byte);  // takes one, leaves the rest
  };
  comm.Open();
  device->Send("abc");
  ASSERT_TRUE(WaitFor([&] { return reports == 1; }));
  RunEvents(30);
  EXPECT_EQ(reports, 1);  // no new byte, no new report
  device->Send("d");
  ASSERT_TRUE(WaitFor([&] { return reports == 2; }));
  // The first report counts "abc" and its handler takes "a". The second counts the two bytes left
  // over plus "d", again 3, and its handler takes "b", so "cd" remains.
  EXPECT_EQ(counts, (std::vector<int>{3, 3}));
  char byte = 0;
  std::string rest;
  while (comm.ReadChar(byte)) rest += byte;
  EXPECT_EQ(rest, "cd");
}

TEST_F(CommEventOrder, EveryReportRunsThroughTheGuard) {
  std::vector<std::string> caught;
  int guarded = 0;
  comm.Guard = [&](const std::function<void()>& handler) {
    ++guarded;
    try {
      handler();
    } catch (const std::exception& error) {
      caught.push_back(error.what());
    }
  };
  std::string received;
  comm.OnRxChar = [&](QObject*, int) {
    char byte = 0;
    while (comm.ReadChar(byte)) received += byte;
    throw EVaCommError("from the handler");
  };
  int txEmpty = 0;
  comm.OnTxEmpty = [&](QObject*) { ++txEmpty; };
  comm.Open();
  device->Send("1");
  ASSERT_TRUE(WaitFor([&] { return caught.size() == 1; }));
  comm.WriteText("x");
  ASSERT_TRUE(WaitFor([&] { return txEmpty == 1; }));
  device->Send("2");  // watching goes on after a handler failed
  ASSERT_TRUE(WaitFor([&] { return caught.size() == 2; }));
  EXPECT_EQ(received, "12");
  // One call each for the byte "1", the txempty and the byte "2".
  EXPECT_EQ(guarded, 3);

  // without a guard the component drops the exception and carries on
  comm.Guard = nullptr;
  // The handler still throws after each byte, so receiving "4" as well shows that the exception
  // from "3" did not end the watching.
  device->Send("3");
  EXPECT_TRUE(WaitFor([&] { return received == "123"; }));
  device->Send("4");
  EXPECT_TRUE(WaitFor([&] { return received == "1234"; }));
}

}  // namespace
