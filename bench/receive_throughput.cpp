// Feeds N MB through a pseudo-terminal into the real main window and measures how it keeps up.
// Usage: receive_throughput [--mb N] [--shape lines|flat] [--format char|num] [--log FILE]
//                           [--via pty|ser2net]
// --via ser2net: the pseudo-terminal is a local ser2net's device and the window connects to
// rfc2217://127.0.0.1:PORT, so the bytes cross Telnet and TCP as from a port on another machine.
#include <sys/resource.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/form1.h"
#include "bench/bench_clock.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/qt_font.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/pty_pair.h"
#include "tests/tools/ser2net_server.h"

namespace {
// The feed repeats with this period.
constexpr std::size_t kPeriod = std::size_t{65} * 1021;

// The feed is made on the fly from its position, so the benchmark holds no copy of it:
// 64 printable characters and a line feed for "lines", printable characters only for "flat".
char FeedByte(std::size_t i, bool lines) {
  i %= kPeriod;
  if (lines && i % 65 == 64) return '\n';
  return static_cast<char>('!' + (i * 7 + i / 65) % 90);
}
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  double mb = 10;
  bool lines = false;
  bool num = false;
  const char* logFile = nullptr;  // the receive log, compared with the feed at the end
  bool viaSer2net = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mb")) mb = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--shape")) lines = !std::strcmp(argv[i + 1], "lines");
    if (!std::strcmp(argv[i], "--format")) num = !std::strcmp(argv[i + 1], "num");
    if (!std::strcmp(argv[i], "--log")) logFile = argv[i + 1];
    if (!std::strcmp(argv[i], "--via")) viaSer2net = !std::strcmp(argv[i + 1], "ser2net");
  }
  QApplication app(argc, argv);
  InstallFontSubstitutions();
  std::string errors;
  SetErrorBoxSink(
      [&](const QString&, const QString& text) { errors += text.toStdString() + "\n"; });

  std::unique_ptr<Ser2NetServer> server;
  std::unique_ptr<PtyPair> ownPty;
  if (viaSer2net) {
    server = std::make_unique<Ser2NetServer>();
    if (!server->Running()) {
      std::fprintf(stderr, "%s\n", server->Error().c_str());
      return 1;
    }
  } else {
    ownPty = std::make_unique<PtyPair>();
  }
  PtyPair& pty = server ? server->Pty() : *ownPty;
  TForm1 form;
  form.show();
  form.VC1->DeviceName = server ? server->Device() : pty.SlavePath();
  if (logFile) {
    std::remove(logFile);
    form.LogReceivedTo(QString::fromLocal8Bit(logFile));
  }
  QTest::mouseClick(form.Panel2, Qt::LeftButton);
  if (form.Panel2->Caption() != "CONNECTED") {
    std::fprintf(stderr, "could not connect: %s\n", errors.c_str());
    return 1;
  }
  if (num) form.RadioButton2->setChecked(true);
  form.ClearREADBuffer1->trigger();

  const auto feedSize = static_cast<std::size_t>(mb * 1024 * 1024);
  const std::size_t expectedSize = num ? feedSize * 4 : feedSize;

  // The feed is made before the clock starts and repeats with a period of 65 * 1021 bytes, so
  // that the writer costs no more than its writes (as `cat` would).
  std::string feed(kPeriod + 65536, '\0');
  for (std::size_t i = 0; i < feed.size(); ++i) feed[i] = FeedByte(i, lines);

  double maxBlockMs = 0;
  QElapsedTimer tick;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    maxBlockMs = std::max(maxBlockMs, static_cast<double>(tick.nsecsElapsed()) / 1e6 - 10.0);
    tick.restart();
  });

  const double cpuStart = CpuSeconds();
  const double uiCpuStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  const ThreadUsage uiStart = ThreadCpu();
  QElapsedTimer wall;
  wall.start();
  tick.start();
  ticker.start(10);
  std::atomic<double> writerCpu{0};
  std::thread writer([&] {
    for (std::size_t at = 0; at < feedSize;) {
      const std::size_t count = std::min<std::size_t>(65536, feedSize - at);
      pty.PeerWrite(std::string_view(feed).substr(at % kPeriod, count));
      at += count;
    }
    writerCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  });

  // The window runs its own event loop, which sleeps while nothing comes, as the program does;
  // a check every 10 ms ends it when everything is shown or nothing more comes for 3 s.
  QElapsedTimer quiet;
  quiet.start();
  std::size_t lastSize = 0;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    const std::size_t size = form.RichEdit1->Size();
    const bool growing = size != lastSize;
    if (growing) {
      lastSize = size;
      quiet.restart();
    }
    // everything is shown, or nothing more is coming
    if (size >= expectedSize || (!growing && quiet.elapsed() > 3000)) loop.quit();
  });
  check.start(10);
  loop.exec();
  check.stop();
  const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
  const double cpu = CpuSeconds() - cpuStart;
  const double uiCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - uiCpuStart;
  const ThreadUsage uiEnd = ThreadCpu();
  ticker.stop();
  writer.join();

  const ReceiveText& shown = form.RichEdit1->Text();
  std::size_t lost = expectedSize > shown.Size() ? expectedSize - shown.Size() : 0;
  if (!num) {
    std::size_t same = 0;
    bool differs = false;
    shown.ForEachPiece(0, std::min(shown.Size(), feedSize),
                       [&](const char* data, std::size_t count) {
                         for (std::size_t i = 0; i < count && !differs; ++i) {
                           if (data[i] != FeedByte(same, lines))
                             differs = true;
                           else
                             ++same;
                         }
                       });
    if (same != feedSize || shown.Size() != feedSize) {
      lost = std::max(lost, feedSize - same);
      std::fprintf(stderr, "view differs from the feed at byte %zu\n", same);
    }
  }
  std::size_t logDiffers = 0;
  if (logFile) {
    QTest::mouseClick(form.Panel2, Qt::LeftButton);  // disconnect: the log is written out
    std::ifstream in(logFile, std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    std::size_t same = 0;
    while (same < std::min(logged.size(), feedSize) && logged[same] == FeedByte(same, lines))
      ++same;
    logDiffers = logged.size() == feedSize && same == feedSize ? 0 : 1;
    if (logDiffers)
      std::fprintf(stderr, "log differs from the feed at byte %zu (log %zu bytes)\n", same,
                   logged.size());
  }
  if (!errors.empty()) std::fprintf(stderr, "errors: %s", errors.c_str());
  const double megabytes = static_cast<double>(feedSize) / (1024.0 * 1024.0);
  std::printf("feed_MB %.1f shape %s format %s via %s\n", megabytes, lines ? "lines" : "flat",
              num ? "num" : "char", server ? "ser2net" : "pty");
  std::printf("cpu_s_total %.3f (ui thread %.3f, feeding writer %.3f)\n", cpu, uiCpu,
              writerCpu.load());
  // the writer stands for the program at the far end (`cat` in a shell): the rest is Serivox's
  std::printf("cpu_s_serivox %.3f (the process less its feeding writer)\n", cpu - writerCpu.load());
  std::printf("ui_thread user %.3f system %.3f sleeps %ld preempted %ld\n",
              uiEnd.user - uiStart.user, uiEnd.system - uiStart.system,
              uiEnd.sleeps - uiStart.sleeps, uiEnd.preempted - uiStart.preempted);
  std::printf("MBps %.1f\n", megabytes / seconds);
  std::printf("cpu_s_per_MB %.4f\n", cpu / megabytes);
  std::printf("peak_rss_MB %.1f\n", PeakRssMb());
  std::printf("max_block_ms %.1f\n", maxBlockMs);
  std::printf("lost_bytes %zu\n", lost);
  if (logFile) std::printf("log_equals_feed %s\n", logDiffers ? "no" : "yes");

  // Latency at a low rate: single bytes 30 ms apart, each timed from its write to the first
  // repaint of the receive window that follows its arrival.
  if (!logFile) {
    struct PaintWatch : QObject {
      QElapsedTimer* clock = nullptr;
      qint64 lastPaintNs = -1;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) lastPaintNs = clock->nsecsElapsed();
        return false;
      }
    };
    QElapsedTimer clock;
    clock.start();
    PaintWatch watch;
    watch.clock = &clock;
    form.RichEdit1->viewport()->installEventFilter(&watch);
    std::vector<double> latencies;
    for (int i = 0; i < 20; ++i) {
      QTest::qWait(30);
      const std::size_t before = form.RichEdit1->Size();
      const qint64 sent = clock.nsecsElapsed();
      pty.PeerWrite("x");
      QElapsedTimer limit;
      limit.start();
      while (!(form.RichEdit1->Size() > before && watch.lastPaintNs > sent) &&
             limit.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      latencies.push_back(static_cast<double>(watch.lastPaintNs - sent) / 1e6);
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("byte_to_screen_ms median %.1f max %.1f (20 single bytes, 30 ms apart)\n",
                latencies[latencies.size() / 2], latencies.back());
  }
  return lost == 0 ? 0 : 1;
}
