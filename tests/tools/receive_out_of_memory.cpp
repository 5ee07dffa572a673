// A child process for the out-of-memory test: the real main window receives a long stream under
// an address-space limit a little above what the process has mapped, then "Clear READ Buffer" is
// chosen and a few more bytes are sent. Prints what happened, one "name value" per line.
// Usage: receive_out_of_memory [headroom MB] [stream MB]
#include <sys/resource.h>
#include <QApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/form1.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/pty_pair.h"

namespace {

std::size_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  std::size_t kb = 0;
  while (status >> key) {
    if (key == "VmSize:" && status >> kb) return kb << 10;
  }
  return 0;
}

char pattern[1 << 16];

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::size_t headroom = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 48) << 20;
  const std::size_t streamSize = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 200) << 20;
  QApplication app(argc, argv);
  std::vector<std::string> boxes;
  SetErrorBoxSink(
      [&](const QString&, const QString& text) { boxes.push_back(text.toStdString()); });

  PtyPair pty;
  TForm1 form;
  form.show();
  form.VC1->DeviceName = pty.SlavePath();
  form.Panel2Click(form.Panel2);
  if (form.Panel2->Caption() != "CONNECTED") return 2;
  form.ClearREADBuffer1->trigger();
  ReceiveView& view = *form.RichEdit1;
  for (std::size_t i = 0; i < sizeof pattern; ++i) pattern[i] = static_cast<char>('a' + i % 26);

  // the writer takes its stack now and allocates nothing once it runs
  std::atomic<bool> go{false};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (!go) std::this_thread::yield();
    for (std::size_t at = 0; at < streamSize; at += sizeof pattern)
      pty.PeerWrite({pattern, sizeof pattern});
    done = true;
  });
  QCoreApplication::processEvents();
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = MappedBytes() + headroom;
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 3;
  go = true;

  QElapsedTimer quiet;
  quiet.start();
  std::size_t last = 0;
  while (!done || quiet.elapsed() < 1000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (view.Size() != last || !done) quiet.restart();
    last = view.Size();
  }
  writer.join();
  QCoreApplication::processEvents();

  bool intact = true;
  std::size_t at = 0;
  view.Text().ForEachPiece(0, view.Size(), [&](const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i, ++at)
      intact = intact && data[i] == pattern[at % sizeof pattern];
  });
  std::printf("boxes %zu\n", boxes.size());
  for (const std::string& box : boxes) std::printf("box %s\n", box.c_str());
  std::printf("kept_MB %zu\n", view.Size() >> 20);
  std::printf("kept_intact %s\n", intact ? "yes" : "no");
  std::printf("state %s\n", form.Panel2->Caption().c_str());

  // the port stays usable: the window is emptied and shows what comes next
  form.ClearREADBuffer1->trigger();
  pty.PeerWrite("after");
  QElapsedTimer wait;
  wait.start();
  while (view.Size() < 5 && wait.elapsed() < 3000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  std::printf("after_clear %s\n", view.Bytes().c_str());
  std::fflush(stdout);
  return 0;
}
