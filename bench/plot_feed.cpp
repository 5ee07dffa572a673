// The plot window under the feed it must keep up with: 1,000 lines a second of 8 values for 60 s,
// fed in the pieces of a 60 Hz frame and painted after each (faster than real time: the clock the
// lines are timed with is simulated), then a million samples of 8 series kept and painted whole,
// and saved as CSV. Prints CPU, the longest feed and paint, and memory.
//
//   plot_feed [--width W] [--height H] [--seconds S (60)] [--million 0|1 (1)]
//                   [--every-point 0|1 (1)] [--piece N (16)]
//
// The million comes N lines a piece, each piece timed as it arrives: 16 is a 60 Hz frame's worth;
// 10000 gives bursts that share one time, a hundred pixel columns with thousands of samples each.
// "every point" repeats the paints with one polyline through every sample shown, the way a chart
// library's line series draws, for comparison with the per-pixel-column minimum and maximum.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "core/plot_store.h"
#include "data/plot_window.h"
#include "platform/ui/plot_view.h"

namespace {

constexpr int kLinesPerSecond = 1000;
constexpr int kValues = 8;
constexpr int kFrameHz = 60;

double RssMb() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word)
    if (word == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb / 1024;
    }
  return 0;
}

// Line n: eight values as a sensor board sends them, "a=..., b=..." with three decimals.
std::string Line(long n) {
  std::string line;
  char field[48];
  for (int v = 0; v < kValues; ++v) {
    const double value = 100 * std::sin(0.001 * static_cast<double>(n) * (v + 1)) + v * 10;
    std::snprintf(field, sizeof field, "%c=%.3f%s", 'a' + v, value, v + 1 < kValues ? " " : "\r\n");
    line += field;
  }
  return line;
}

double Ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// One polyline through every sample of each series in [left, left + span).
double EveryPointPaint(const PlotStore& store, const PlotView& view, double left, double span) {
  QPixmap pixmap(view.size());
  QElapsedTimer timer;
  timer.start();
  QPainter painter(&pixmap);
  painter.fillRect(pixmap.rect(), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const std::uint64_t begin = store.RowAtOrAfter(PlotAxis::Time, left);
  const std::uint64_t end = store.RowAtOrAfter(PlotAxis::Time, left + span);
  QPolygonF line;
  for (std::size_t series = 0; series < store.SeriesCount(); ++series) {
    line.clear();
    for (std::uint64_t row = begin; row < end; ++row)
      line << QPointF((store.Time(row) - left) / span * view.width(),
                      view.height() / 2.0 - store.Value(series, row));
    painter.setPen(QPen(Qt::blue, 1.5));
    painter.drawPolyline(line);
  }
  painter.end();
  return Ms(timer);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  int width = 1200;
  int height = 700;
  int seconds = 60;
  bool million = true;
  bool everyPoint = true;
  int pieceLines = kLinesPerSecond / kFrameHz;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--width") == 0) width = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--height") == 0) height = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--million") == 0) million = std::atoi(argv[i + 1]) != 0;
    if (std::strcmp(argv[i], "--every-point") == 0) everyPoint = std::atoi(argv[i + 1]) != 0;
    if (std::strcmp(argv[i], "--piece") == 0) pieceLines = std::max(1, std::atoi(argv[i + 1]));
  }
  double now = 0;
  PlotWindow window(CodePage::Windows1252, [&now] { return now; });
  window.resize(width, height);
  window.show();
  QApplication::processEvents();
  PlotView* view = window.View();
  const double rssStart = RssMb();

  // 60 s of lines, a frame's worth at a time, a paint after each frame
  const double cpuStart = CpuSeconds();
  double feedCpu = 0;
  double paintCpu = 0;
  double feedMax = 0;
  double paintMax = 0;
  double frameMax = 0;
  double paintCpuMax = 0;  // the thread's own CPU: what a paint costs without the machine's load
  long line = 0;
  const int frames = seconds * kFrameHz;
  for (int frame = 1; frame <= frames; ++frame) {
    now = static_cast<double>(frame) / kFrameHz;
    std::string piece;
    const long lastLine = static_cast<long>(now * kLinesPerSecond);
    for (; line < lastLine; ++line) piece += Line(line);
    QElapsedTimer timer;
    timer.start();
    double cpu = CpuSeconds();
    window.Feed(piece);
    feedCpu += CpuSeconds() - cpu;
    const double feedMs = Ms(timer);
    cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    QElapsedTimer paint;
    paint.start();
    view->repaint();
    const double paintCost = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu;
    paintCpu += paintCost;
    paintCpuMax = std::max(paintCpuMax, paintCost * 1000);
    feedMax = std::max(feedMax, feedMs);
    paintMax = std::max(paintMax, Ms(paint));
    frameMax = std::max(frameMax, Ms(timer));
  }
  const double cpuFeed60 = CpuSeconds() - cpuStart;
  std::printf("feed: %d lines/s x %d values x %d s = %ld lines, %d frames painted (%dx%d)\n",
              kLinesPerSecond, kValues, seconds, line, frames, width, height);
  std::printf("  cpu_s %.2f (%.1f%% of the feed's time): parse+store %.2f, paint %.2f\n", cpuFeed60,
              100 * cpuFeed60 / seconds, feedCpu, paintCpu);
  std::printf(
      "  longest (wall): feed %.2f ms, paint %.2f ms, frame %.2f ms; paint CPU: mean %.2f ms, "
      "longest %.2f ms\n",
      feedMax, paintMax, frameMax, paintCpu * 1000 / frames, paintCpuMax);
  std::printf("  rss_mb %.1f after (+%.1f), rows kept %zu\n", RssMb(), RssMb() - rssStart,
              window.Store().RowCount());
  if (everyPoint)
    std::printf("  every point, last 10 s: %.2f ms a paint\n",
                EveryPointPaint(window.Store(), *view, view->Left(), view->Span()));

  std::fflush(stdout);
  if (!million) return 0;

  // a million samples of each series, fed as they come: a piece of lines at a time, each timed as
  // it arrives
  const double rssBefore = RssMb();
  QElapsedTimer fill;
  fill.start();
  std::string piece;
  while (window.Store().RowCount() < PlotStore::kDefaultMaxRows || window.Store().FirstRow() == 0) {
    piece.clear();
    for (int i = 0; i < pieceLines; ++i, ++line) piece += Line(line);
    now = static_cast<double>(line) / kLinesPerSecond;
    window.Feed(piece);
  }
  std::printf("million: %zu rows x %zu series kept (oldest dropped: %s), filled in %.1f s\n",
              window.Store().RowCount(), window.Store().SeriesCount(),
              window.Store().Dropped() ? "yes" : "no", Ms(fill) / 1000);
  std::printf("  rss_mb %.1f (+%.1f for the million), peak %.1f\n", RssMb(), RssMb() - rssBefore,
              PeakRssMb());
  const double first = window.Store().Time(window.Store().FirstRow());
  const double whole = now - first;
  // each view painted 15 times: the median and the longest, in the thread's CPU and in wall time
  const auto paints = [&] {
    std::vector<double> cpu;
    std::vector<double> wall;
    for (int i = 0; i < 15; ++i) {
      QElapsedTimer paint;
      paint.start();
      const double start = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      view->repaint();
      cpu.push_back((CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start) * 1000);
      wall.push_back(Ms(paint));
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    return std::array<double, 4>{cpu[cpu.size() / 2], cpu.back(), wall[wall.size() / 2],
                                 wall.back()};
  };
  view->ShowRange(first, whole);
  const auto all = paints();
  std::printf(
      "  paint of all %zu x %zu samples (median, longest of 15): CPU %.1f, %.1f ms; wall %.1f, "
      "%.1f ms\n",
      window.Store().RowCount(), window.Store().SeriesCount(), all[0], all[1], all[2], all[3]);
  view->ShowRange(now - window.Store().Origin() - 10, 10);  // back to the last 10 s, live
  view->SetLive(true);
  const auto live = paints();
  std::printf("  paint of the last 10 s, live: CPU %.2f, %.2f ms; wall %.2f, %.2f ms\n", live[0],
              live[1], live[2], live[3]);
  if (everyPoint)
    std::printf("  every point, all samples: %.1f ms a paint\n",
                EveryPointPaint(window.Store(), *view, first, whole));
  QTemporaryDir dir;
  QElapsedTimer save;
  save.start();
  QString error;
  const bool saved = window.SaveCsv(dir.filePath(QStringLiteral("plot.csv")), error);
  std::printf(
      "  CSV of the million: %s in %.2f s, %.1f MB\n", saved ? "saved" : "FAILED", Ms(save) / 1000,
      static_cast<double>(QFileInfo(dir.filePath(QStringLiteral("plot.csv"))).size()) / 1e6);
  return saved ? 0 : 1;
}
