// The rows of the backend contract. Each opens a TVaComm on the peer's device through a backend
// the peer makes, and checks what the user would see: messages, events, bytes on the line.
#include "tests/comm/backend_contract.h"

#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "platform/comm/tvacomm.h"
#include "tests/comm/comm_events.h"

namespace {

// Skips the row, with the peer's reason, when the peer cannot do what it needs.
#define NEEDS(limit)                                    \
  do {                                                  \
    const std::string reason = t.Peer().Limits().limit; \
    if (!reason.empty()) GTEST_SKIP() << reason;        \
  } while (false)

// The message that starts with prefix, or what came instead.
#define EXPECT_MESSAGE_STARTS(action, prefix)                                    \
  do {                                                                           \
    const std::string message = Message([&] { action; });                        \
    EXPECT_EQ(message.substr(0, std::string(prefix).size()), prefix) << message; \
  } while (false)

// What the component raised after the call that caused it (a port on another machine answers
// later): the open's failure, a setting the server refused.
std::vector<std::exception_ptr> late;

// A row can expect a failure in one way only, as an exception from the call it wraps, although the
// component may report it later. Both handlers set here therefore store failures in late, and
// WaitSettled throws them again on the test's thread. A row that sets its own Guard loses this for
// failures raised in handlers.
std::unique_ptr<TVaComm> CommOn(BackendPeer& peer) {
  auto comm = std::make_unique<TVaComm>(nullptr, peer.MakeBackend());
  comm->DeviceName = peer.Device();
  comm->Guard = [](const std::function<void()>& handler) {
    try {
      // Only EVaCommError is kept for later; an exception of another type passes through the guard
      // to the caller.
      handler();
    } catch (const EVaCommError&) {
      late.push_back(std::current_exception());
    }
  };
  // A null failure means the open succeeded, so only a real one is kept.
  comm->OnOpened = [](QObject*, const std::exception_ptr& failure) {
    if (failure) late.push_back(failure);
  };
  return comm;
}

// Runs the event loop until nothing the component asked awaits its answer, and raises what was
// raised meanwhile.
void WaitSettled(TVaComm& comm) {
  // EXPECT rather than ASSERT: after a timeout the function goes on, so a failure that did arrive
  // is still raised and explains the missing answer.
  EXPECT_TRUE(WaitFor([&] { return comm.Settled(); }, 10000));
  // The first failure is copied before the list is cleared, and the list is cleared before the
  // throw, so the next wait does not raise it a second time. Further failures collected in the
  // same wait are dropped.
  if (late.empty()) return;
  const std::exception_ptr first = late.front();
  late.clear();
  std::rethrow_exception(first);
}

// Opens as the window does: a port on another machine is open (or has failed) once nothing awaits
// an answer.
void OpenNow(TVaComm& comm) {
  // The list is shared by every component in the file, so whatever an earlier step or row left
  // behind must go before this open. If Open itself throws, the wait is skipped and the caller
  // sees the exception directly.
  late.clear();
  comm.Open();
  WaitSettled(comm);
}

// Test data whose bytes depend on their position, so that a lost, doubled or swapped block shows.
// i * 7 alone would repeat every 256 bytes; i / 251 shifts it. Byte 0 is 0 and byte 256 is 1792 +
// 1 = 1793, masked to 1; byte 4096 is 16. The whole sequence repeats only after 32128 bytes.
std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

// The counter is an int because a char could never reach 256 and the loop would not end. The
// result holds NUL and the control characters too, which a line not in raw mode could swallow or
// change.
std::string AllByteValues() {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  return all;
}

// Everything the device put on the line, count bytes, read by a second thread while the test's
// thread runs TVaComm.
class PeerReader {
public:
  // The thread starts in the initializer list and idles until go_ is set. With startNow false the
  // peer takes nothing until Start, which lets a row fill the output first; the time limit of
  // Receive begins to run only then.
  PeerReader(BackendPeer& peer, std::size_t count, bool startNow = true)
      : thread_([this, &peer, count] {
          while (!go_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          // Only this thread writes got_, and the others get it through Join, after the thread has
          // ended, so it needs no lock.
          got_ = peer.Receive(count, 10000);
        }) {
    go_ = startNow;
  }
  // Joining here covers a row that an ASSERT leaves early; destroying a std::thread that is still
  // joinable would end the program.
  ~PeerReader() { Join(); }
  void Start() { go_ = true; }
  // Sets go_ first, since a reader that was never started would otherwise never finish. A second
  // call only returns the result again; the reference is good as long as the reader lives.
  const std::string& Join() {
    go_ = true;
    if (thread_.joinable()) thread_.join();
    return got_;
  }

private:
  // go_ and got_ must stay declared before thread_: members are initialized in this order, and the
  // thread uses both as soon as it runs.
  std::atomic<bool> go_{false};
  std::string got_;
  std::thread thread_;
};

constexpr std::array kDatabits{db4, db5, db6, db7, db8};
constexpr std::array kStopbits{sb1, sb15, sb2};
constexpr std::array kParities{paNone, paOdd, paEven, paMark, paSpace};

// Applies the settings one by one, so an open port passes through the combinations in between. A
// refusal reaches the caller either from the setter, which skips the remaining ones, or from
// WaitSettled when the answer comes later.
void Pick(TVaComm& comm, const LineSettings& s) {
  comm.SetBaudrate(s.baudrate);
  comm.SetDatabits(s.databits);
  comm.SetStopbits(s.stopbits);
  comm.SetParity(s.parity);
  WaitSettled(comm);
}

// Each row is a test name and a function that takes the fixture. The parameter has to be called t,
// because NEEDS uses that name. ASSERT and GTEST_SKIP return from the row's function only, so the
// objects a row has made are still destroyed in order.
const std::vector<ContractRow> kRows = {
    {"OpenSetsTheLineAndCloseGivesItBack",
     [](BackendContract& t) {
       auto comm = CommOn(t.Peer());
       OpenNow(*comm);
       ASSERT_TRUE(comm->Active());
       // An empty limit means the peer can do it; otherwise the text is the reason it can't. Here
       // only the comparison is left out, not the whole row as NEEDS would do.
       if (t.Peer().Limits().lineReadBack.empty()) {
         EXPECT_EQ(t.Peer().Line(), LineSettings{});
       }
       comm->Close();
       EXPECT_FALSE(comm->Active());
       comm->Close();   // closing a closed port does nothing
       OpenNow(*comm);  // the device and its lock were given back
       EXPECT_TRUE(comm->Active());
     }},
    {"AHeldDeviceIsRefusedAndLeftAlone",
     [](BackendContract& t) {
       NEEDS(exclusive);
       auto first = CommOn(t.Peer());
       CommEvents events(*first);
       OpenNow(*first);
       auto second = CommOn(t.Peer());
       EXPECT_EQ(Message([&] { OpenNow(*second); }), "Can't open device " + t.Peer().Device());
       EXPECT_FALSE(second->Active());
       ASSERT_TRUE(first->Active());
       // The refused open must not have disturbed the holder: bytes still reach it.
       t.Peer().Send("still mine");
       EXPECT_TRUE(WaitFor([&] { return events.received == "still mine"; }));
       first->Close();
       // The same object that was refused is used again, so a failed open must leave it fit for
       // another try.
       OpenNow(*second);
       EXPECT_TRUE(second->Active());
     }},
    {"AMissingDeviceIsNamedAndNothingIsOpen",
     [](BackendContract& t) {
       auto comm = CommOn(t.Peer());
       comm->DeviceName = t.Peer().MissingDevice();
       EXPECT_EQ(Message([&] { OpenNow(*comm); }),
                 "Invalid port number (" + t.Peer().MissingDevice() + ")");
       EXPECT_FALSE(comm->Active());
       comm->DeviceName = t.Peer().Device();
       OpenNow(*comm);
       EXPECT_TRUE(comm->Active());
     }},
    {"AClosedPortDoesNothingAndKeepsTheSettingsForTheOpen",
     [](BackendContract& t) {
       auto comm = CommOn(t.Peer());
       char byte = 0;
       EXPECT_FALSE(comm->ReadChar(byte));
       EXPECT_FALSE(comm->WriteText("abc"));
       EXPECT_NO_THROW(comm->PurgeRead());
       EXPECT_NO_THROW(comm->PurgeWrite());
       EXPECT_NO_THROW(comm->SetDTR(true));
       EXPECT_NO_THROW(comm->SetRTS(true));
       comm->SetBaudrate(br115200);
       OpenNow(*comm);
       if (t.Peer().Limits().lineReadBack.empty()) {
         EXPECT_EQ(t.Peer().Line().baudrate, br115200);
       }
       // The "abc" written while closed must not have been kept and sent by the open.
       EXPECT_EQ(t.Peer().Receive(1, 50), "");
     }},
    {"EveryRateReachesTheLineAtOpenAndWhileOpen",
     [](BackendContract& t) {
       NEEDS(lineReadBack);
       auto comm = CommOn(t.Peer());
       // The loop steps through the enumerators as numbers, so it relies on the rates being
       // numbered without gaps from br110 to br256000.
       for (int i = br110; i <= br256000; ++i) {
         const auto rate = static_cast<TVaBaudrate>(i);
         SCOPED_TRACE(BaudrateValue(rate));
         comm->Close();
         comm->SetBaudrate(rate);
         OpenNow(*comm);
         EXPECT_EQ(t.Peer().Line().baudrate, rate);
         // A rate that differs from the one just opened with: the one before it, or br256000 for
         // br110, which has none before it. Setting the same rate again would prove nothing.
         const auto other = static_cast<TVaBaudrate>(i == br110 ? br256000 : i - 1);
         comm->SetBaudrate(other);
         EXPECT_EQ(t.Peer().Line().baudrate, other);
       }
     }},
    {"EveryFrameIsKeptOrRefusedAtOpen",
     [](BackendContract& t) {
       auto comm = CommOn(t.Peer());
       for (const TVaDatabits databits : kDatabits) {
         for (const TVaStopbits stopbits : kStopbits) {
           for (const TVaParity parity : kParities) {
             const LineSettings wanted{br19200, databits, stopbits, parity};
             SCOPED_TRACE(testing::Message()
                          << "data " << databits << " stop " << stopbits << " parity " << parity);
             // Closing first means Pick only stores the settings, so a refusal comes from the open
             // and not from a setter. The loops cover 5 x 3 x 5 = 75 frames.
             comm->Close();
             Pick(*comm, wanted);
             if (t.Peer().Has(wanted)) {
               EXPECT_NO_THROW(OpenNow(*comm));
               EXPECT_TRUE(comm->Active());
               if (t.Peer().Limits().lineReadBack.empty()) {
                 EXPECT_EQ(t.Peer().Line(), wanted);
               }
             } else {
               // Only the start of the message is compared, as the text after the bracket is not
               // part of the contract.
               EXPECT_MESSAGE_STARTS(OpenNow(*comm), "Error writing dcb (");
               EXPECT_FALSE(comm->Active());
             }
           }
         }
       }
     }},
    {"ARefusedFrameOnAnOpenPortLeavesTheLineAsItWas",
     [](BackendContract& t) {
       auto comm = CommOn(t.Peer());
       const LineSettings running{br19200, db8, sb1, paNone};
       Pick(*comm, running);
       OpenNow(*comm);
       bool tried = false;
       for (const TVaParity parity : kParities) {
         for (const TVaDatabits databits : kDatabits) {
           const LineSettings wanted{br19200, databits, sb1, parity};
           // One refused frame is enough: the first that the peer lacks is tried and the others
           // are passed over. With no such frame the row ends as skipped, not as passed.
           if (tried || t.Peer().Has(wanted)) continue;
           tried = true;
           SCOPED_TRACE(testing::Message() << "data " << databits << " parity " << parity);
           EXPECT_MESSAGE_STARTS(Pick(*comm, wanted), "Error writing dcb (");
           EXPECT_TRUE(comm->Active());
           EXPECT_EQ(comm->Line(), running);  // the component holds what is in force
           if (t.Peer().Limits().lineReadBack.empty()) {
             EXPECT_EQ(t.Peer().Line(), running);
           }
           // so a rate change goes in with the frame in force
           comm->SetBaudrate(br9600);
           if (t.Peer().Limits().lineReadBack.empty()) {
             EXPECT_EQ(t.Peer().Line(), (LineSettings{br9600, db8, sb1, paNone}));
           }
         }
       }
       if (!tried) GTEST_SKIP() << "the device has every frame";
     }},
    {"ConnectRaisesDtrAndDropsRtsAndTheSwitchesMoveThem",
     [](BackendContract& t) {
       NEEDS(modemLines);
       auto comm = CommOn(t.Peer());
       OpenNow(*comm);
       EXPECT_TRUE(t.Peer().Modem().dtr);
       EXPECT_FALSE(t.Peer().Modem().rts);
       // Both lines are moved away from the state the open left them in, so each check below sees
       // a real change.
       comm->SetDTR(false);
       comm->SetRTS(true);
       EXPECT_FALSE(t.Peer().Modem().dtr);
       EXPECT_TRUE(t.Peer().Modem().rts);
       comm->SetDTR(true);
       EXPECT_TRUE(t.Peer().Modem().dtr);
       comm->SetBaudrate(br57600);  // the line settings bring DTR on and RTS off again
       EXPECT_FALSE(t.Peer().Modem().rts);
     }},
    {"WithoutModemLinesItConnectsAndTheSwitchesSaySo",
     [](BackendContract& t) {
       // The counterpart of the row above: it runs only for a peer without modem lines.
       NEEDS(noModemLines);
       auto comm = CommOn(t.Peer());
       OpenNow(*comm);
       EXPECT_TRUE(comm->Active());
       EXPECT_MESSAGE_STARTS(comm->SetDTR(true), "Error calling comm function (");
       EXPECT_MESSAGE_STARTS(comm->SetRTS(false), "Error calling comm function (");
       // A refused switch is an error of that call alone; the port stays open.
       EXPECT_TRUE(comm->Active());
     }},
    {"EveryByteValuePassesBothWaysInOrder",
     [](BackendContract& t) {
       auto comm = CommOn(t.Peer());
       CommEvents events(*comm);
       const std::string all = AllByteValues();
       OpenNow(*comm);
       // Sent twice, so that the step from 0xFF back to 0x00 is covered as well: 2 x 256 = 512
       // bytes.
       t.Peer().Send(all + all);
       EXPECT_TRUE(WaitFor([&] { return events.received.size() >= 512; }));
       EXPECT_EQ(events.received, all + all);
       EXPECT_TRUE(comm->WriteText(all));
       EXPECT_EQ(t.Peer().Receive(256, 2000), all);
       EXPECT_TRUE(events.senderOk);
     }},
    {"FiveHundredRoundTripsEachWakeTheReader",
     [](BackendContract& t) {
       // Each answer comes right after a write, while the reader sleeps: a wake-up that the
       // backend loses leaves it waiting for good, and the round trip runs out of its time. A
       // backend that found lost bytes by looking now and then (every 100 ms) would pass each
       // trip, but not the whole in 50 s.
       auto comm = CommOn(t.Peer());
       CommEvents events(*comm);
       OpenNow(*comm);
       const auto start = std::chrono::steady_clock::now();
       std::string expected;
       for (int i = 0; i < 500; ++i) {
         const std::string byte(1, static_cast<char>('a' + i % 26));
         // ASSERT within the loop: after one lost answer the row stops, instead of waiting out the
         // limit for each of the remaining trips.
         ASSERT_TRUE(comm->WriteText(byte));
         ASSERT_EQ(t.Peer().Receive(1, 2000), byte) << "round trip " << i;
         t.Peer().Send(byte);
         expected += byte;
         ASSERT_TRUE(WaitFor([&] { return events.received.size() == expected.size(); }, 2000))
             << "round trip " << i << ": the answer was not delivered";
       }
       EXPECT_EQ(events.received, expected);
       EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
     }},
    {"TheCountIsWhatWaitsAndRxComesBeforeTxEmpty",
     [](BackendContract& t) {
       auto comm = CommOn(t.Peer());
       CommEvents events(*comm);
       OpenNow(*comm);
       t.Peer().Send(std::string(100, 'a'));
       // All 100 bytes must be waiting before the events run, otherwise the log could show several
       // smaller counts in place of the single rx100.
       ASSERT_TRUE(t.Peer().InputWaiting(100, 2000));
       comm->WriteText("x");
       ASSERT_TRUE(WaitFor([&] { return events.Count("txempty") == 1; }));
       EXPECT_EQ(events.log, (std::vector<std::string>{"rx100", "txempty"}));
       EXPECT_EQ(t.Peer().Receive(1, 2000), "x");
     }},
    {"OneTxEmptyAfterEachWriteEvenAnEmptyOne",
     [](BackendContract& t) {
       auto comm = CommOn(t.Peer());
       CommEvents events(*comm);
       OpenNow(*comm);
       // Opening alone must not raise a txempty; only writes do.
       RunEvents(20);
       EXPECT_EQ(events.log, std::vector<std::string>{});
       comm->WriteText("hello");
       ASSERT_TRUE(WaitFor([&] { return events.Count("txempty") == 1; }));
       EXPECT_EQ(t.Peer().Receive(5, 2000), "hello");
       comm->WriteText("");
       ASSERT_TRUE(WaitFor([&] { return events.Count("txempty") == 2; }));
       // Keeps the events running a little longer, so that a surplus txempty would be seen.
       RunEvents(50);
       EXPECT_EQ(events.Count("txempty"), 2);
     }},
    {"AWriteThatTimesOutSendsTheRestInOrderAfterwards",
     [](BackendContract& t) {
       NEEDS(boundedOutput);
       auto comm = CommOn(t.Peer());
       CommEvents events(*comm);
       const std::string data = Pattern(std::size_t{300} * 1024);
       comm->WriteTimeout = 30;
       OpenNow(*comm);
       // The reader is held back, so the 307200 bytes cannot all leave within the write's time
       // limit and WriteText has to return false.
       PeerReader reader(t.Peer(), data.size(), false);
       EXPECT_FALSE(comm->WriteText(data));
       reader.Start();
       EXPECT_TRUE(WaitFor([&] { return events.Count("txempty") == 1; }, 10000));
       // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both long strings on a failure.
       EXPECT_TRUE(reader.Join() == data);
     }},
    {"AWriteWithoutWaitReturnsAtOnceAndTheNextQueuesBehind",
     [](BackendContract& t) {
       NEEDS(boundedOutput);
       auto comm = CommOn(t.Peer());
       CommEvents events(*comm);
       const std::string first = Pattern(std::size_t{100} * 1024);
       comm->WriteTimeout = 0;
       OpenNow(*comm);
       EXPECT_FALSE(comm->WriteText(first));
       // False even for four bytes, because they have to queue behind the first write, which
       // nobody has read yet.
       EXPECT_FALSE(comm->WriteText("tail"));
       PeerReader reader(t.Peer(), first.size() + 4);
       // At least one: the row leaves open whether the two queued writes end in one txempty or
       // two.
       EXPECT_TRUE(WaitFor([&] { return events.Count("txempty") >= 1; }, 10000));
       EXPECT_TRUE(reader.Join() == first + "tail");
     }},
    {"AWriteWithoutLimitWaitsForThePeer",
     [](BackendContract& t) {
       NEEDS(boundedOutput);
       auto comm = CommOn(t.Peer());
       CommEvents events(*comm);
       const std::string data = Pattern(std::size_t{300} * 1024);
       comm->WriteTimeout = -1;
       OpenNow(*comm);
       // This reader must already be running: the write below blocks the test's thread until the
       // peer has taken enough, so nothing after it could start the reader.
       PeerReader reader(t.Peer(), data.size());
       EXPECT_TRUE(comm->WriteText(data));
       EXPECT_TRUE(WaitFor([&] { return events.Count("txempty") == 1; }, 10000));
       EXPECT_TRUE(reader.Join() == data);
     }},
    {"PurgeReadDiscardsTheBufferAndTheDriverQueue",
     [](BackendContract& t) {
       auto comm = CommOn(t.Peer());
       CommEvents events(*comm, false);  // the handler leaves the bytes in the component
       OpenNow(*comm);
       t.Peer().Send("abc");
       ASSERT_TRUE(WaitFor([&] { return events.RxCount() == 1; }));
       // Now "abc" lies in the component and "xyz" still in the driver's queue, so the purge has
       // to empty both places.
       t.Peer().Send("xyz");
       ASSERT_TRUE(t.Peer().InputWaiting(3, 2000));
       comm->PurgeRead();
       char byte = 0;
       EXPECT_FALSE(comm->ReadChar(byte));
       WaitSettled(*comm);  // a server purges when the command reaches it
       t.Peer().Send("d");
       ASSERT_TRUE(WaitFor([&] { return events.RxCount() == 2; }));
       // rx3 is "abc" and rx1 is "d". Had "xyz" survived the purge, it would have been reported or
       // added to the second count.
       EXPECT_EQ(events.log, (std::vector<std::string>{"rx3", "rx1"}));
       EXPECT_TRUE(comm->ReadChar(byte));
       EXPECT_EQ(byte, 'd');
     }},
    {"PurgeWriteDropsWhatWasNotYetTaken",
     [](BackendContract& t) {
       NEEDS(boundedOutput);
       auto comm = CommOn(t.Peer());
       CommEvents events(*comm);
       const std::string data = Pattern(std::size_t{200} * 1024);
       comm->WriteTimeout = 0;
       OpenNow(*comm);
       EXPECT_FALSE(comm->WriteText(data));
       comm->PurgeWrite();
       // Asks for everything but gives up after a short wait. What had already left before the
       // purge may arrive, yet it must be shorter than the data and match its beginning.
       const std::string got = t.Peer().Receive(data.size(), 300);
       EXPECT_LT(got.size(), data.size());
       EXPECT_TRUE(data.compare(0, got.size(), got) == 0);
       // Dropping the rest still finishes the write, so its one txempty comes.
       EXPECT_TRUE(WaitFor([&] { return events.Count("txempty") == 1; }));
     }},
    {"AHangUpClosesThePortAndIsReportedOnce",
     [](BackendContract& t) {
       NEEDS(hangUp);
       auto comm = CommOn(t.Peer());
       CommEvents events(*comm);
       int guarded = 0;
       // Replaces the guard from CommOn with one that counts the handler calls and lets exceptions
       // through.
       comm->Guard = [&](const std::function<void()>& handler) {
         ++guarded;
         handler();
       };
       OpenNow(*comm);
       guarded = 0;  // the open's own report, from a port that opens later
       t.Peer().Send("ab");
       ASSERT_TRUE(WaitFor([&] { return events.received == "ab"; }));
       t.Peer().HangUp();
       ASSERT_TRUE(WaitFor([&] { return !events.hangUps.empty(); }));
       RunEvents();
       // ASSERT, as the next line reads the first entry. The 12 there is the length of "Read error
       // (".
       ASSERT_EQ(events.hangUps.size(), 1u);
       EXPECT_EQ(events.hangUps[0].substr(0, 12), "Read error (") << events.hangUps[0];
       EXPECT_EQ(events.log.back(), "hangup");
       // If "ab" came in one report that makes 2 guarded calls; if it came in two, 3.
       EXPECT_EQ(guarded, events.RxCount() + 1);  // the bytes, then the hang-up
       EXPECT_FALSE(comm->Active());
     }},
    {"AWriteToAVanishedDeviceIsReportedOnceAsAHangUp",
     [](BackendContract& t) {
       NEEDS(hangUp);
       auto comm = CommOn(t.Peer());
       CommEvents events(*comm);
       OpenNow(*comm);
       t.Peer().HangUp();
       // whichever side finds it first, the user hears of it once
       (void)comm->WriteText("into the void");
       ASSERT_TRUE(WaitFor([&] { return !events.hangUps.empty(); }));
       // Gives a second report, from the side that noticed the loss later, the time to show up.
       RunEvents();
       EXPECT_EQ(events.hangUps.size(), 1u);
       EXPECT_FALSE(comm->Active());
     }},
    {"ErrorCountsStartAtNoneOrNothing",
     [](BackendContract& t) {
       auto comm = CommOn(t.Peer());
       // No value means the counts are not available, which differs from counts that are all zero.
       EXPECT_EQ(comm->ErrorCounts(), std::nullopt) << "closed";
       OpenNow(*comm);
       t.Peer().Send("clean");
       ASSERT_TRUE(t.Peer().InputWaiting(5, 2000));
       RunEvents();
       if (t.Peer().Limits().errorCounts.empty())
         EXPECT_EQ(comm->ErrorCounts(), LineErrorCounts{}) << "a clean line since the connect";
       else
         EXPECT_EQ(comm->ErrorCounts(), std::nullopt) << t.Peer().Limits().errorCounts;
     }},
    {"NoReportAfterClose",
     [](BackendContract& t) {
       auto comm = CommOn(t.Peer());
       CommEvents events(*comm);
       OpenNow(*comm);
       t.Peer().Send("waiting");
       ASSERT_TRUE(t.Peer().InputWaiting(7, 2000));
       comm->WriteText("sent");
       // At this point received bytes and a finished write may both be waiting to be reported; the
       // close must cancel both, and the bytes sent afterwards must not raise anything either.
       comm->Close();
       t.Peer().Send("more");
       RunEvents();
       EXPECT_EQ(events.log, std::vector<std::string>{});
     }},
    {"CloseInsideAHandlerEndsTheReports",
     [](BackendContract& t) {
       auto comm = CommOn(t.Peer());
       std::vector<std::string> log;
       comm->OnRxChar = [&](QObject*, int) {
         log.push_back("rx");
         comm->Close();
         char byte = 0;
         // The two bytes that caused this call are gone with the close, even inside the handler.
         EXPECT_FALSE(comm->ReadChar(byte));
       };
       comm->OnTxEmpty = [&](QObject*) { log.push_back("txempty"); };
       OpenNow(*comm);
       t.Peer().Send("ab");
       ASSERT_TRUE(t.Peer().InputWaiting(2, 2000));
       // The write puts a txempty behind the rx, so the close in the handler has a pending report
       // to suppress.
       comm->WriteText("x");
       ASSERT_TRUE(WaitFor([&] { return !log.empty(); }));
       t.Peer().Send("cd");
       RunEvents();
       EXPECT_EQ(log, std::vector<std::string>{"rx"});
       EXPECT_FALSE(comm->Active());
     }},
};

}  // namespace

const std::vector<ContractRow>& ContractRows() { return kRows; }

// Takes only the row's name from the pair. Names must be unique within one instantiation and made
// of letters, digits and underscores, so two peer makers in the same instantiation would clash.
std::string ContractRowName(
    const ::testing::TestParamInfo<std::tuple<PeerMaker, ContractRow>>& info) {
  return std::get<1>(info.param).name;
}

// The one test body for all rows: it hands the fixture to the row's function. A skip or a fatal
// failure inside returns to here, where nothing more follows.
TEST_P(BackendContract, Holds) { std::get<1>(GetParam()).check(*this); }
