// Feeds N MB through a pseudo-terminal into the real main window and measures how it keeps up.
// Usage: receive_throughput [--mb N] [--shape lines|flat] [--format char|num]
#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "app/form1.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/qt_font.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/pty_pair.h"

namespace {
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string MakeFeed(std::size_t bytes, bool lines) {
  std::string feed;
  feed.reserve(bytes);
  std::size_t column = 0;
  while (feed.size() < bytes) {
    if (lines && column == 64) {
      feed += '\n';
      column = 0;
    } else {
      feed += static_cast<char>('!' + (feed.size() * 7 + column) % 90);
      ++column;
    }
  }
  return feed;
}
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  double mb = 10;
  bool lines = false;
  bool num = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mb")) mb = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--shape")) lines = !std::strcmp(argv[i + 1], "lines");
    if (!std::strcmp(argv[i], "--format")) num = !std::strcmp(argv[i + 1], "num");
  }
  QApplication app(argc, argv);
  InstallFontSubstitutions();
  std::string errors;
  SetErrorBoxSink([&](const QString&, const QString& text) { errors += text.toStdString() + "\n"; });

  PtyPair pty;
  TForm1 form;
  form.show();
  form.VC1->DeviceName = pty.SlavePath();
  QTest::mouseClick(form.Panel2, Qt::LeftButton);
  if (form.Panel2->Caption() != "CONNECTED") {
    std::fprintf(stderr, "could not connect: %s\n", errors.c_str());
    return 1;
  }
  if (num) form.RadioButton2->setChecked(true);
  form.ClearREADBuffer1->trigger();

  const std::string feed = MakeFeed(static_cast<std::size_t>(mb * 1024 * 1024), lines);
  const std::size_t expectedSize = num ? feed.size() * 4 : feed.size();

  double maxBlockMs = 0;
  QElapsedTimer tick;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    maxBlockMs = std::max(maxBlockMs, static_cast<double>(tick.nsecsElapsed()) / 1e6 - 10.0);
    tick.restart();
  });

  const double cpuStart = CpuSeconds();
  QElapsedTimer wall;
  wall.start();
  tick.start();
  ticker.start(10);
  std::thread writer([&] { pty.PeerWrite(feed); });

  QElapsedTimer quiet;
  quiet.start();
  std::size_t lastSize = 0;
  while (form.RichEdit1->Bytes().size() < expectedSize) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const std::size_t size = form.RichEdit1->Bytes().size();
    if (size != lastSize) {
      lastSize = size;
      quiet.restart();
    } else if (quiet.elapsed() > 3000) {
      break;  // nothing more is coming
    }
  }
  const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
  const double cpu = CpuSeconds() - cpuStart;
  ticker.stop();
  writer.join();

  const std::string& shown = form.RichEdit1->Bytes();
  std::size_t lost = expectedSize > shown.size() ? expectedSize - shown.size() : 0;
  if (!num && shown != feed) {
    std::size_t same = 0;
    while (same < std::min(shown.size(), feed.size()) && shown[same] == feed[same]) ++same;
    lost = std::max(lost, feed.size() - same);
    std::fprintf(stderr, "view differs from the feed at byte %zu\n", same);
  }
  if (!errors.empty()) std::fprintf(stderr, "errors: %s", errors.c_str());
  const double megabytes = static_cast<double>(feed.size()) / (1024.0 * 1024.0);
  std::printf("feed_MB %.1f shape %s format %s\n", megabytes, lines ? "lines" : "flat", num ? "num" : "char");
  std::printf("MBps %.1f\n", megabytes / seconds);
  std::printf("cpu_s_per_MB %.4f\n", cpu / megabytes);
  std::printf("cpu_s_total %.3f\n", cpu);
  std::printf("peak_rss_MB %.1f\n", PeakRssMb());
  std::printf("max_block_ms %.1f\n", maxBlockMs);
  std::printf("lost_bytes %zu\n", lost);
  return lost == 0 ? 0 : 1;
}
