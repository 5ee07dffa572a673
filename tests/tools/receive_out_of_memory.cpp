// A child process for the out-of-memory test: the real main window, under an address-space limit
// set before anything else (as `prlimit --as` would), receives lines until its receive window is
// full and a while longer; then "Clear READ Buffer" is chosen, a few more bytes are sent, and Exit
// is chosen. The error box is the real one, closed by this child once it has seen it. Prints what
// happened, one "name value" per line; the exit code is the event loop's.
// Usage: receive_out_of_memory [--as MB] [--mb N] [--format char|num] [--mode normal|inverz]
//   --as: the address-space limit (none when 0; default 600); --mb: the longest stream (default
//   1024); the stream stops 32 MB after the box has shown.
#include <sys/resource.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/form1.h"
#include "core/byte_format.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/pty_pair.h"

namespace {

// Lines of 63 printable characters and a CR LF.
char pattern[65 * 1000];

constexpr std::size_t kAfterBox = std::size_t{32} << 20;

}  // namespace

int main(int argc, char** argv) {
  std::size_t limitMb = 600;
  std::size_t streamMb = 1024;
  bool num = false;
  bool inverz = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--as")) limitMb = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--mb")) streamMb = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--format")) num = !std::strcmp(argv[i + 1], "num");
    if (!std::strcmp(argv[i], "--mode")) inverz = !std::strcmp(argv[i + 1], "inverz");
  }
  if (limitMb > 0) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(limitMb) << 20;
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 3;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::size_t streamSize = streamMb << 20;
  QApplication app(argc, argv);

  PtyPair pty;
  TForm1 form;
  form.show();
  form.VC1->DeviceName = pty.SlavePath();
  form.Panel2Click(form.Panel2);
  if (form.Panel2->Caption() != "CONNECTED") return 2;
  if (num) form.RadioButton2->setChecked(true);
  if (inverz) form.Panel4Click(form.Panel4);
  form.ClearREADBuffer1->trigger();
  ReceiveView& view = *form.RichEdit1;
  for (std::size_t i = 0; i < sizeof pattern; ++i)
    pattern[i] = i % 65 == 63 ? '\r' : i % 65 == 64 ? '\n' : static_cast<char>('!' + i % 61);

  // the writer takes its stack now and allocates nothing once it runs
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  std::atomic<std::size_t> sent{0};
  std::thread writer([&] {
    for (std::size_t at = 0; at < streamSize && !stop; at += sizeof pattern) {
      pty.PeerWrite({pattern, sizeof pattern});
      sent += sizeof pattern;
    }
    done = true;
  });

  // The real box: seen, kept open while bytes go on arriving, then closed.
  std::vector<std::string> boxes;
  std::size_t sentAtBox = 0;
  bool answered = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (box->property("seen").isNull()) {
      box->setProperty("seen", true);
      boxes.push_back(box->text().toStdString());
      sentAtBox = sent;
      // the window answers while the box is up: a timer of its loop fires and it paints
      QTimer::singleShot(0, [&] { answered = !view.viewport()->grab().isNull(); });
    }
    if (done || sent >= sentAtBox + kAfterBox) box->accept();
  });
  watcher.start(20);

  QElapsedTimer quiet;
  quiet.start();
  std::size_t last = 0;
  while (!done || quiet.elapsed() < 1000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!boxes.empty() && sent >= sentAtBox + kAfterBox) stop = true;
    if (view.ReceivedBytes() != last || !done) quiet.restart();
    last = view.ReceivedBytes();
  }
  writer.join();
  QCoreApplication::processEvents();

  // the first line as it should show
  std::string line;
  for (std::size_t i = 0; i < 65; ++i) {
    auto byte = static_cast<std::uint8_t>(pattern[i]);
    if (inverz) byte = InvertByte(byte);
    AppendReceivedByte(line, byte, num ? DisplayFormat::Num : DisplayFormat::Char);
  }
  const bool intact = view.Text().Bytes(0, line.size()) == line;
  std::printf("sent_MB %zu\n", static_cast<std::size_t>(sent) >> 20);
  std::printf("boxes %zu\n", boxes.size());
  for (const std::string& box : boxes) std::printf("box %s\n", box.c_str());
  std::printf("answered %s\n", answered ? "yes" : "no");
  std::printf("kept_MB %zu\n", view.ReceivedBytes() >> 20);
  std::printf("budget_MB %zu\n", view.Text().Budget() >> 20);
  std::printf("kept_intact %s\n", intact ? "yes" : "no");
  std::printf("state %s\n", form.Panel2->Caption().c_str());

  // the port stays usable: the window is emptied and shows what comes next
  form.ClearREADBuffer1->trigger();
  pty.PeerWrite("after");
  QElapsedTimer wait;
  wait.start();
  while (view.ReceivedBytes() < 5 && wait.elapsed() < 3000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  std::printf("after_clear_hex ");
  for (const char ch : view.Text().Bytes(0, view.Size()))
    std::printf("%02x", static_cast<unsigned>(static_cast<unsigned char>(ch)));
  std::printf("\n");
  std::fflush(stdout);
  QTimer::singleShot(0, [&] { form.Exit1->trigger(); });
  return app.exec();
}
