// A long capture: feeds N MB through a pseudo-terminal into the real main window, then changes
// the width, switches the wrap off and on, finds a text that is not there (the whole capture
// searched), selects all and copies, and measures how long the event loop was held at a time,
// the memory per MB received and the CPU time per MB.
// Usage: receive_soak [--mb N] [--shape flat|lines] [--format char|num] [--mode normal|inverz]
//   [--times on|off] [--line N]   (default 1024 MB, flat, char, normal, off, lines of 64
//   characters and a line feed)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <QRadioButton>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

#include "app/form1.h"
#include "bench/bench_clock.h"
#include "core/byte_format.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/qt_font.h"
#include "platform/ui/receive_find.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/pty_pair.h"

namespace {

// The feed repeats one pattern, so that the writer costs little and the check needs no copy:
// printable characters, and for "lines" a line feed after every `line` of them.
class Feed {
public:
  Feed(bool lines, std::size_t line) : period_((line + 1) * 1021) {
    pattern_.resize(period_);
    for (std::size_t i = 0; i < period_; ++i)
      pattern_[i] = lines && i % (line + 1) == line
                        ? '\n'
                        : static_cast<char>('!' + (i * 7 + i / (line + 1)) % 90);
  }
  [[nodiscard]] const char* At(std::size_t pos) const { return pattern_.data() + pos % period_; }
  [[nodiscard]] std::size_t RunAt(std::size_t pos) const { return period_ - pos % period_; }

private:
  std::size_t period_;
  std::string pattern_;
};

// The longest time the event loop did not turn, seen by a 5 ms timer.
class BlockMeter {
public:
  BlockMeter() {
    QObject::connect(&ticker_, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() {
    worst_ = 0;
    worstCpu_ = 0;
    lastCpu_ = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    clock_.start();
    ticker_.start(kIntervalMs);
  }
  void Stop() { ticker_.stop(); }
  // Counts a call made from the loop itself (a user's action) as a block of its own.
  void Measure(const std::function<void()>& action) {
    Tick();
    action();
    Tick();
  }
  [[nodiscard]] double WorstMs() const { return worst_; }
  // The time the user interface thread ran during that longest block: far below it, the thread
  // was waiting for a processor rather than working.
  [[nodiscard]] double WorstCpuMs() const { return worstCpu_; }

private:
  void Tick() {
    const double gap = static_cast<double>(clock_.nsecsElapsed()) / 1e6 - kIntervalMs;
    const double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    if (gap > worst_) {
      worst_ = gap;
      worstCpu_ = (cpu - lastCpu_) * 1000;
    }
    lastCpu_ = cpu;
    clock_.restart();
  }
  static constexpr int kIntervalMs = 5;
  QTimer ticker_;
  QElapsedTimer clock_;
  double worst_ = 0;
  double worstCpu_ = 0;
  double lastCpu_ = 0;
};

void Spin(int ms) {
  QElapsedTimer wait;
  wait.start();
  while (wait.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  double mb = 1024;
  bool lines = false;
  bool num = false;
  bool inverz = false;
  bool times = false;
  std::size_t line = 64;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mb")) mb = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--shape")) lines = !std::strcmp(argv[i + 1], "lines");
    if (!std::strcmp(argv[i], "--format")) num = !std::strcmp(argv[i + 1], "num");
    if (!std::strcmp(argv[i], "--mode")) inverz = !std::strcmp(argv[i + 1], "inverz");
    if (!std::strcmp(argv[i], "--times")) times = !std::strcmp(argv[i + 1], "on");
    if (!std::strcmp(argv[i], "--line"))
      line = std::max<std::size_t>(1, std::strtoul(argv[i + 1], nullptr, 10));
  }
  QApplication app(argc, argv);
  InstallFontSubstitutions();
  std::string boxes;
  SetErrorBoxSink([&](const QString&, const QString& text) { boxes += text.toStdString() + "\n"; });

  PtyPair pty;
  TForm1 form;
  form.show();
  form.VC1->DeviceName = pty.SlavePath();
  QTest::mouseClick(form.Panel2, Qt::LeftButton);
  if (form.Panel2->Caption() != "CONNECTED") {
    std::fprintf(stderr, "could not connect: %s\n", boxes.c_str());
    return 1;
  }
  if (num) form.RadioButton2->setChecked(true);
  if (inverz) form.Panel4Click(form.Panel4);
  form.RichEdit1->SetShowTimes(times);
  form.ClearREADBuffer1->trigger();
  ReceiveView& view = *form.RichEdit1;

  const auto feedSize = static_cast<std::size_t>(mb * 1024 * 1024);
  const Feed feed(lines, line);
  BlockMeter meter;

  // ---- the feed
  const double cpuStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const double uiCpuStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  QElapsedTimer wall;
  wall.start();
  meter.Start();
  std::atomic<double> writerCpu{0};
  std::thread writer([&] {
    for (std::size_t at = 0; at < feedSize;) {
      const std::size_t count = std::min({feed.RunAt(at), feedSize - at, std::size_t{1} << 16});
      pty.PeerWrite(std::string_view(feed.At(at), count));
      at += count;
    }
    writerCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  });
  QElapsedTimer quiet;
  quiet.start();
  std::size_t lastSize = 0;
  while (view.ReceivedBytes() < feedSize) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const std::size_t size = view.ReceivedBytes();
    if (size != lastSize) {
      lastSize = size;
      quiet.restart();
    } else if (quiet.elapsed() > 3000) {
      break;  // nothing more is coming
    }
  }
  const double feedSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
  const double feedCpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
  const double uiCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - uiCpuStart;
  Spin(100);  // the last repaint
  meter.Stop();
  const double feedBlock = meter.WorstMs();
  const double feedBlockCpu = meter.WorstCpuMs();
  writer.join();
  const double peakRss = PeakRssMb();

  // ---- what a user does with a long capture
  struct Step {
    const char* name;
    std::function<void()> action;
    double blockMs = 0;
    double blockCpuMs = 0;
    double settleMs = 0;
    double cpuS = 0;
  };
  const QSize size = view.size();
  std::string clipboardNote;
  Step steps[] = {
      {"resize", [&] { view.resize(size.width() - 120, size.height()); }},
      {"wrap_off", [&] { view.SetWordWrap(false); }},
      {"wrap_on", [&] { view.SetWordWrap(true); }},
      {"find_missing",
       [&] {
         view.ShowFind();
         view.Find()->Field()->setText(QStringLiteral("no such text"));
         QTest::keyClick(view.Find()->Field(), Qt::Key_Return);
       }},
      {"select_all_copy",
       [&] {
         view.SelectAll();
         view.Copy();
       }},
  };
  double afterBlock = 0;
  for (Step& step : steps) {
    const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer settle;
    settle.start();
    meter.Start();
    meter.Measure(step.action);
    while (!view.LayoutSettled() || (view.Find() && view.Find()->Searching()))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    step.settleMs = static_cast<double>(settle.nsecsElapsed()) / 1e6;
    step.cpuS = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    Spin(50);
    meter.Stop();
    step.blockMs = meter.WorstMs();
    step.blockCpuMs = meter.WorstCpuMs();
    afterBlock = std::max(afterBlock, step.blockMs);
  }

  // ---- every byte there, in order, shown in its format and mode
  std::array<std::string, 256> shownAs;
  for (std::size_t value = 0; value < 256; ++value) {
    auto byte = static_cast<std::uint8_t>(value);
    if (inverz) byte = InvertByte(byte);
    AppendReceivedByte(shownAs[value], byte, num ? DisplayFormat::Num : DisplayFormat::Char);
  }
  const std::size_t width = num ? 4 : 1;
  std::size_t same = 0;  // characters
  bool differs = false;
  view.Text().ForEachPiece(0, std::min(view.Size(), feedSize * width),
                           [&](const char* data, std::size_t count) {
                             if (differs) return;
                             for (std::size_t i = 0; i < count; ++i) {
                               const auto byte = static_cast<unsigned char>(*feed.At(same / width));
                               if (data[i] != shownAs[byte][same % width]) {
                                 differs = true;
                                 return;
                               }
                               ++same;
                             }
                           });
  const std::size_t kept = view.ReceivedBytes();
  const std::size_t lost = feedSize - same / width + (kept > feedSize ? kept - feedSize : 0);

  const double keptMb = static_cast<double>(kept) / (1024.0 * 1024.0);
  const double receivedMb = static_cast<double>(feedSize) / (1024.0 * 1024.0);
  if (!boxes.empty()) std::printf("boxes: %s", boxes.c_str());
  std::printf("times %s\n", times ? "on" : "off");
  std::printf("feed_MB %.1f shape %s format %s mode %s, fed in %.1f s (%.1f MB/s)\n", receivedMb,
              lines ? ("lines of " + std::to_string(line + 1) + " bytes").c_str() : "flat",
              num ? "num" : "char", inverz ? "inverz" : "normal", feedSeconds,
              receivedMb / feedSeconds);
  std::printf("budget_MB %zu\n", view.Text().Budget() >> 20);
  std::printf("feed_cpu_s %.2f (ui thread %.2f, feeding writer %.2f)\n", feedCpu, uiCpu,
              writerCpu.load());
  std::printf("peak_rss_MB %.1f\n", peakRss);
  std::printf("peak_rss_MB_after_steps %.1f\n", PeakRssMb());
  for (const Step& step : steps)
    std::printf("%s: block_ms %.1f (ui thread ran %.1f ms of it), done after %.0f ms, cpu_s %.2f\n",
                step.name, step.blockMs, step.blockCpuMs, step.settleMs, step.cpuS);
  std::printf("kept_MB %.1f\n", keptMb);
  std::printf("peak_rss_per_received_MB %.3f\n", peakRss / receivedMb);
  std::printf("peak_rss_per_kept_MB %.3f\n", keptMb > 0 ? peakRss / keptMb : 0.0);
  std::printf("store_MB_per_kept_MB %.3f (bytes, rows, times)\n",
              keptMb > 0 ? static_cast<double>(view.Text().MemoryUse()) / 1048576.0 / keptMb : 0.0);
  std::printf("longest feed block: ui thread ran %.1f ms of it\n", feedBlockCpu);
  std::printf("max_block_ms %.1f\n", feedBlock);
  std::printf("cpu_s_per_MB %.4f\n", feedCpu / (static_cast<double>(feedSize) / 1048576.0));
  std::printf("lost_bytes %zu\n", lost);
  std::printf("max_block_ms_after_feed %.1f\n", afterBlock);
  return lost == 0 ? 0 : 1;
}
