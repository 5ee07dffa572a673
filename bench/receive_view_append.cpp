// The receive window alone: appends N MB in pieces of 1 to 64 bytes while the window is shown
// (offscreen) and the event loop paints it, then prints figures.
//
//   receive_view_append [--mb N] [--shape flat|lines] [--shots DIR]
//
// "flat" is printable text without a line break, "lines" the same cut into lines of 64 characters
// and a line feed. The feed runs in slices of about 2 ms from a zero timer, so the view's repaint
// tick and a 10 ms probe timer get their turn; max_block_ms is the longest gap between the probe's
// ticks. --shots writes pictures of the window to DIR and exits.
#include <sys/resource.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_clock.h"
#include "platform/ui/receive_view.h"

namespace {

QFont StartFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(16);
  font.setBold(true);
  font.setItalic(true);
  return font;
}

// The fed text repeats with a short period, so it is generated on the fly and checked against
// the period afterwards: the bench holds no second copy that would count in its peak memory.
class Source {
public:
  explicit Source(bool lines) {
    const std::string text =
        "The quick brown fox jumps over the lazy dog; 0123456789 ABCDEFGH";  // 64
    period_ = lines ? text + "\n" : text;
    doubled_ = period_ + period_ + period_;
  }
  std::string_view Piece(std::size_t pos, std::size_t size) const {
    return std::string_view(doubled_).substr(pos % period_.size(), size);
  }
  bool Matches(const std::string& bytes) const {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] != period_[i % period_.size()]) return false;
    return true;
  }

private:
  std::string period_;
  std::string doubled_;
};

class PaintCounter : public QObject {
public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

int Shots(const QString& dir) {
  QDir().mkpath(dir);
  ReceiveView view;
  view.resize(313, 244);
  view.SetTextFont(StartFont());
  view.show();
  std::string text = "Tvmbm,nb";
  text += "Hello from the device\r\n";
  text += std::string("controls: \x01\x02\t\x1b[0m \x7f \x00 end\r\n", 27);
  text += "Latin-1: \xe9\xe8\xfc\xf6\xdf \xa9 \xb0 \xbd \xad soft hyphen \x80\x9f C1\n";
  text += "a lone CR\rends a line; CR LF split\r";
  text += "\nover two appends. ";
  for (int i = 0; i < 6; ++i) text += "Word wrap at word boundaries keeps words whole. ";
  text += "ALongWordWithoutAnyBlankThatIsWiderThanTheWholeRowBreaksAnywhere.\n";
  view.Append(text);
  view.FlushUpdates();
  view.verticalScrollBar()->setValue(0);
  const std::size_t from = text.find("Hello") + 6;
  view.Select(from, text.find("Latin") + 7);
  view.grab().save(dir + "/receive_view_start_font.png");

  view.SetWordWrap(false);
  QApplication::processEvents();  // the scroll bars show or hide on a queued signal
  view.grab().save(dir + "/receive_view_no_wrap.png");
  view.SetWordWrap(true);

  QFont mono(QStringLiteral("Liberation Mono"));
  mono.setPixelSize(13);
  view.SetTextFont(mono);
  view.SetTextColor(QColor(0, 0, 128));
  view.resize(594, 300);
  QApplication::processEvents();
  view.grab().save(dir + "/receive_view_mono_wide.png");
  std::printf("shots written to %s\n", qPrintable(dir));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));

  double mb = 10;
  bool lines = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--mb" && i + 1 < argc) {
      mb = std::atof(argv[++i]);
    } else if (arg == "--shape" && i + 1 < argc) {
      lines = std::strcmp(argv[++i], "lines") == 0;
    } else if (arg == "--shots" && i + 1 < argc) {
      return Shots(QString::fromLocal8Bit(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--mb N] [--shape flat|lines] [--shots DIR]\n", argv[0]);
      return 2;
    }
  }
  const auto total = static_cast<std::size_t>(mb * 1024 * 1024);

  ReceiveView view;
  view.resize(313, 244);  // the receive window's designed size
  view.SetTextFont(StartFont());
  view.show();
  QApplication::processEvents();

  const Source source(lines);
  std::size_t fed = 0;
  std::uint32_t random = 12345;
  QElapsedTimer wall;
  qint64 lastTick = 0;
  qint64 maxGap = 0;
  qint64 feedEnd = 0;
  QTimer probe;
  probe.setInterval(10);
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = wall.nsecsElapsed();
    maxGap = std::max(maxGap, now - lastTick);
    lastTick = now;
  });
  QEventLoop loop;  // not the application's: its quit would close the window
  PaintCounter paints;
  view.viewport()->installEventFilter(&paints);
  QTimer feeder;
  feeder.setInterval(0);
  QObject::connect(&feeder, &QTimer::timeout, [&] {
    QElapsedTimer slice;
    slice.start();
    while (fed < total && slice.nsecsElapsed() < 2'000'000) {
      for (int i = 0; i < 256 && fed < total; ++i) {
        random = random * 1664525u + 1013904223u;
        const std::size_t size = std::min<std::size_t>(1 + (random >> 24) % 64, total - fed);
        view.Append(source.Piece(fed, size));
        fed += size;
      }
    }
    if (fed >= total) {
      feedEnd = wall.nsecsElapsed();
      feeder.stop();
      QTimer::singleShot(50, &loop, &QEventLoop::quit);  // let the last repaint happen
    }
  });

  const double cpuBefore = CpuSeconds();
  wall.start();
  probe.start();
  feeder.start();
  loop.exec();
  const double feedSeconds = static_cast<double>(feedEnd) / 1e9;
  const double cpu = CpuSeconds() - cpuBefore;
  probe.stop();
  const int paintsDuringFeed = paints.count;

  // a screenful repainted on its own
  QElapsedTimer paint;
  paint.start();
  constexpr int kPaints = 200;
  for (int i = 0; i < kPaints; ++i) view.viewport()->repaint();
  const double paintMs = static_cast<double>(paint.nsecsElapsed()) / 1e6 / kPaints;

  const std::size_t rows = view.VisualRowCount();
  QElapsedTimer rewrap;
  rewrap.start();
  view.resize(400, 244);
  const double rewrapViewMs = static_cast<double>(rewrap.nsecsElapsed()) / 1e6;
  view.FlushUpdates();  // the rest, which the event loop would do in slices
  const double rewrapMs = static_cast<double>(rewrap.nsecsElapsed()) / 1e6;

  const bool intact = view.Bytes().size() == total && source.Matches(view.Bytes());
  const double megabytes = static_cast<double>(total) / (1024.0 * 1024.0);
  std::printf("shape %s, %.1f MB in pieces of 1 to 64 bytes, view 313 x 244, start font\n",
              lines ? "lines" : "flat", megabytes);
  std::printf("bytes_intact %s\n", intact ? "yes" : "NO");
  std::printf("visual_rows %zu\n", rows);
  std::printf("paints_during_feed %d in %.0f ms\n", paintsDuringFeed, feedSeconds * 1000);
  std::printf("paint_ms %.3f\n", paintMs);
  std::printf("rewrap_in_view_ms %.1f (resize to 400 px wide; the rest follows in slices)\n",
              rewrapViewMs);
  std::printf("rewrap_all_ms %.1f\n", rewrapMs);
  std::printf("MBps %.1f\n", megabytes / feedSeconds);
  std::printf("cpu_s_per_MB %.4f\n", cpu / megabytes);
  std::printf("peak_rss_MB %.1f\n", PeakRssMb());
  std::printf("max_block_ms %.1f\n", static_cast<double>(maxGap) / 1e6);
  return intact ? 0 : 1;
}
