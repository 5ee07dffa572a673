/*
 * Runs the link test without a window and returns a process exit code. RunLinkTest sets up the
 * serial component from the request, opens the port and calls RunOnce for one rate, or in a sweep
 * for each following rate in the table until one is refused, the table ends or the port hangs up.
 * Local event loops turn the component's callbacks into plain sequential calls. Result lines go to
 * stdout, messages and progress to stderr, so the results can be piped alone.
 */
#include "app/link_test_run.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "core/line_tables.h"
#include "core/setup_lines.h"
#include "core/tfont.h"
#include "data/link_test.h"
#include "platform/comm/port_directory.h"
#include "platform/comm/tvacomm.h"
#include "platform/comm/va_comm_error.h"
#include "platform/os/os.h"
#include "platform/ui/qt_text.h"

namespace {

constexpr int kProgressMs = 1000;

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// The line settings of a setup file, as Load Setup would put them in force; false with a message
// when the file cannot be read.
bool TakeSetupLine(const StartRequest& request, TVaComm& comm) {
  if (request.setupFile.isEmpty()) return true;
  const std::optional<std::string> bytes =
      ReadRegularFile(EncodeFileName(request.setupFile), kSetupReadLimit);
  if (!bytes) {
    Say("serivox: Cannot open file " + EncodeFileName(request.setupFile));
    return false;
  }
  TSetupRecord setup;
  const SetupLoadResult result =
      ApplySetupLines(SplitSetupLines(*bytes), setup, kDesignPixelsPerInch);
  // Checked before any setter runs, so a file that fails to parse leaves the component's settings
  // untouched.
  if (result.kind != SetupLoadResult::Ok) {
    Say("serivox: " + EncodeFileName(request.setupFile) + ": " + result.Message());
    return false;
  }
  // Each of the four positions is looked up on its own; one that its table lacks keeps the
  // component's present setting. The cast turns -1 into 65535.
  if (const auto rate = BaudrateAt(static_cast<std::uint16_t>(setup.baudPosition)))
    comm.SetBaudrate(*rate);
  if (const auto bits = DatabitsAt(static_cast<std::uint16_t>(setup.databitsPosition)))
    comm.SetDatabits(*bits);
  if (const auto bits = StopbitsAt(static_cast<std::uint16_t>(setup.stopbitsPosition)))
    comm.SetStopbits(*bits);
  if (const auto parity = ParityAt(static_cast<std::uint16_t>(setup.parityPosition)))
    comm.SetParity(*parity);
  return true;
}

// Opens the port, waiting for a port on another machine; false with the message said.
bool OpenPort(TVaComm& comm) {
  std::exception_ptr failure;
  try {
    comm.Open();
    // Still connecting means that the outcome arrives later through OnOpened, which needs a
    // running event loop. The handler refers to locals of this block, so it is cleared before they
    // go.
    if (comm.Connecting()) {
      QEventLoop wait;
      comm.OnOpened = [&](QObject*, const std::exception_ptr& result) {
        failure = result;
        wait.quit();
      };
      wait.exec();
      comm.OnOpened = nullptr;
    }
  } catch (...) {
    // Stored so that an error thrown by Open and one delivered by OnOpened are reported by the
    // same code below.
    failure = std::current_exception();
  }
  if (!failure) return true;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    Say(std::string("serivox: ") + error.what());
  }
  return false;
}

// One test at the rate in force; its figures, with progress on a terminal meanwhile.
LinkFigures RunOnce(TVaComm& comm, double seconds, bool& hungUp) {
  LinkTest test(comm, seconds);
  QEventLoop wait;
  test.OnFinished = [&] { wait.quit(); };
  // A hang-up has to end the wait too, and the flag tells the caller that the figures come from a
  // run cut short.
  comm.OnHangUp = [&](QObject*, const std::string& message) {
    hungUp = true;
    Say("serivox: " + message);
    wait.quit();
  };
  const bool terminal = StandardErrorIsTerminal();
  QTimer progress;
  int tick = 0;
  QObject::connect(&progress, &QTimer::timeout, [&] {
    const LinkFigures now = test.Figures();
    std::fprintf(stderr, "\r%4d s  sent %llu  received %llu  wrong %llu  lost %llu   ", ++tick,
                 static_cast<unsigned long long>(now.sent),
                 static_cast<unsigned long long>(now.counts.received),
                 static_cast<unsigned long long>(now.counts.wrong),
                 static_cast<unsigned long long>(now.counts.lost));
    std::fflush(stderr);
  });
  // Without a terminal the timer never starts, so tick stays 0 and a redirected stderr gets
  // neither progress nor the closing newline.
  if (terminal) progress.start(kProgressMs);
  test.Start();
  // A quit before exec has no effect, so a test that is no longer running after Start must not be
  // waited for.
  if (test.Running()) wait.exec();
  progress.stop();
  if (terminal && tick > 0) std::fputs("\n", stderr);
  comm.OnHangUp = nullptr;
  return test.Figures();
}

}  // namespace

int RunLinkTest(int argc, char** argv, const StartRequest& request) {
  // Timers and event loops need the application object, so it comes first and outlives the serial
  // component.
  QCoreApplication application(argc, argv);
  TVaComm comm;
  if (!request.root.isEmpty()) comm.SetPorts(MakePortDirectory(EncodeFileName(request.root)));
  comm.DeviceName = EncodeFileName(request.device);
  comm.FlowControl = request.flow;
  if (!TakeSetupLine(request, comm)) return 1;
  // Applied after the setup file, so a rate in the request overrides the file's; zero keeps the
  // one in force.
  if (request.baudrate > 0) {
    (void)OfferBaudrate(request.baudrate);
    if (const auto position = BaudPositionOf(request.baudrate))
      if (const auto rate = BaudrateAt(static_cast<std::uint16_t>(*position)))
        comm.SetBaudrate(*rate);
  }
  if (!OpenPort(comm)) return 1;

  bool clean = true;
  std::optional<int> fastest;
  for (auto rate = comm.Baudrate();;) {
    try {
      comm.SetBaudrate(rate);
    } catch (const std::exception& error) {
      Say(std::string("serivox: ") + error.what());  // a rate the port refuses ends the sweep
      break;
    }
    bool hungUp = false;
    const LinkFigures figures = RunOnce(comm, request.linkSeconds, hungUp);
    // A run that sent nothing has no errors to show, so it is not counted as a pass.
    const bool ok = LinkIsClean(figures) && figures.sent > 0 && !hungUp;
    clean = clean && ok;
    // Overwritten by each later pass: if the first and third rates pass and the second fails, the
    // third is kept, though the exit code is still 1.
    if (ok) fastest = BaudrateValue(rate);
    std::string line = FormatLinkLine(figures);
    if (request.linkSweep)
      line.insert(line.find(' ') + 1, "baud=" + std::to_string(BaudrateValue(rate)) + " ");
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    // Tested after printing, so a run ended by a hang-up still gets its result line.
    if (!request.linkSweep || hungUp) break;
    const auto next = BaudrateAt(static_cast<std::uint16_t>(static_cast<int>(rate) + 1));
    if (!next) break;
    comm.PurgeRead();  // what is still on its way belongs to this rate
    rate = *next;
  }
  if (request.linkSweep) {
    std::printf("fastest: %s\n", fastest ? std::to_string(*fastest).c_str() : "none");
    std::fflush(stdout);
  }
  comm.Close();
  return clean ? 0 : 1;
}
