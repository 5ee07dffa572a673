// The Plot window: fed by the receive path, driven by the mouse and keys, saving its files.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/form1.h"
#include "core/byte_format.h"
#include "data/plot_window.h"
#include "platform/ui/plot_view.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/form_fixture.h"
#include "tests/tools/pty_pair.h"
#include "tests/tools/wait_until.h"

namespace {

std::string Csv(const PlotWindow& window) {
  std::string csv;
  window.Store().WriteCsv([&](std::string_view piece) { csv += piece; });
  return csv;
}

using PlotFeedTest = FormFixture;

// Bytes off a real pseudo-terminal reach the plot as the receive window shows them: inverted
// while the receive switch says so.
TEST_F(PlotFeedTest, TakesTheReceivedLinesAsShown) {
  PtyPair pty;
  form->ShowPlot();
  PlotWindow* plot = form->Plot();
  ASSERT_NE(plot, nullptr);
  EXPECT_TRUE(plot->isVisible());
  EXPECT_EQ(plot->windowTitle(), "Plot");
  ConnectTo(pty.SlavePath());
  pty.PeerWrite("a=1 b=2\r");
  pty.PeerWrite("\na=3\n");
  ASSERT_TRUE(WaitUntil([&] { return plot->Store().RowCount() == 2; }));
  form->Panel4Click(form->Panel4);  // "Inverz"
  std::string inverted = "b=-4\n";
  for (char& byte : inverted) byte = static_cast<char>(InvertByte(static_cast<std::uint8_t>(byte)));
  pty.PeerWrite(inverted);
  ASSERT_TRUE(WaitUntil([&] { return plot->Store().RowCount() == 3; }));
  EXPECT_EQ(plot->Store().Value(1, 2), -4.0);
  EXPECT_EQ(plot->Store().Value(0, 1), 3.0);
  form->ShowPlot();  // again: the same window
  EXPECT_EQ(form->Plot(), plot);
}

class PlotWindowTest : public ::testing::Test {
protected:
  double now = 0;
  PlotWindow window{CodePage::Windows1252, [this] { return now; }};
  void SetUp() override {
    window.resize(640, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 50; ++i) {
      now = 100 + i * 0.5;
      window.Feed("x=" + std::to_string(i) + "\n");
    }
    View()->repaint();  // the mouse finds the plot where the last paint put it
  }
  PlotView* View() const { return window.View(); }
  QPoint Middle() const { return View()->rect().center(); }
};

void Wheel(QWidget* widget, QPoint at, int angle) {
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(widget, &wheel);
}

// Straight to the widget: a press soon after another one is no double-click here.
void Mouse(QWidget* widget, QEvent::Type type, QPoint at) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

void Drag(QWidget* widget, QPoint from, QPoint to) {
  Mouse(widget, QEvent::MouseButtonPress, from);
  for (int step = 1; step <= 4; ++step)  // on its way, as a hand moves it
    Mouse(widget, QEvent::MouseMove, from + (to - from) * step / 4);
  Mouse(widget, QEvent::MouseButtonRelease, to);
}

// The wheel zooms, a drag pans, a double-click goes back to live, as the range shown says: 50
// samples half a second apart, the newest 24.5 s after the first, the last 10 s shown live.
TEST_F(PlotWindowTest, WheelZoomsDragPansDoubleClickGoesLive) {
  PlotView* view = View();
  QSignalSpy liveChanges(view, &PlotView::LiveChanged);
  const auto right = [&] { return view->Left() + view->Span(); };
  ASSERT_TRUE(view->Live());
  EXPECT_DOUBLE_EQ(view->Span(), 10);
  EXPECT_DOUBLE_EQ(right(), 24.5);

  // live, a notch in keeps the newest samples at the right edge; out again gives the span back
  Wheel(view, Middle(), 120);
  EXPECT_TRUE(view->Live());
  EXPECT_DOUBLE_EQ(view->Span(), 8);
  EXPECT_DOUBLE_EQ(right(), 24.5);
  Wheel(view, Middle(), -120);
  EXPECT_DOUBLE_EQ(view->Span(), 10);

  // a click that hardly moves is no pan
  Mouse(view, QEvent::MouseButtonPress, Middle());
  Mouse(view, QEvent::MouseMove, Middle() + QPoint(2, 1));
  Mouse(view, QEvent::MouseButtonRelease, Middle() + QPoint(2, 1));
  EXPECT_TRUE(view->Live());

  // a drag to the right shows earlier samples by as much as it moved, and leaves live; back by
  // twice as far shows as much later; the span stays
  Drag(view, Middle(), Middle() + QPoint(100, 0));
  EXPECT_FALSE(view->Live());
  ASSERT_EQ(liveChanges.count(), 1);
  EXPECT_FALSE(liveChanges.takeFirst().at(0).toBool());
  const double moved = 14.5 - view->Left();
  EXPECT_GT(moved, 0.5);
  EXPECT_LT(moved, 10);
  Drag(view, Middle(), Middle() - QPoint(200, 0));
  EXPECT_NEAR(view->Left(), 14.5 + moved, 1e-9);
  EXPECT_DOUBLE_EQ(view->Span(), 10);

  // paused, new samples are kept but the view stays
  const double left = view->Left();
  now = 130;
  window.Feed("x=99\n");
  EXPECT_EQ(window.Store().RowCount(), 51U);
  EXPECT_DOUBLE_EQ(view->Left(), left);

  // paused, the wheel zooms around the pointer: beside the plot on the left the left edge stays,
  // on the right the right edge; over the middle both edges come in
  Wheel(view, QPoint(0, Middle().y()), 120);
  EXPECT_DOUBLE_EQ(view->Left(), left);
  EXPECT_DOUBLE_EQ(view->Span(), 8);
  const double rightEdge = right();
  Wheel(view, QPoint(view->width() - 1, Middle().y()), 240);
  EXPECT_NEAR(right(), rightEdge, 1e-9);
  EXPECT_NEAR(view->Span(), 8 * 0.64, 1e-9);
  const double before = view->Left();
  const double beforeRight = right();
  Wheel(view, Middle(), 120);
  EXPECT_GT(view->Left(), before);
  EXPECT_LT(right(), beforeRight);
  EXPECT_FALSE(view->Live());

  // a double-click: live again, the newest sample at the right edge, the span kept
  const double span = view->Span();
  QTest::mouseDClick(view, Qt::LeftButton, {}, Middle());
  EXPECT_TRUE(view->Live());
  ASSERT_EQ(liveChanges.count(), 1);
  EXPECT_TRUE(liveChanges.takeFirst().at(0).toBool());
  EXPECT_DOUBLE_EQ(view->Span(), span);
  EXPECT_DOUBLE_EQ(right(), 30);  // now, 130 s on the clock
  now = 131;
  window.Feed("x=100\n");
  EXPECT_DOUBLE_EQ(right(), 31);
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// No sample for longer than half the span: the view stays where it is, and nothing is painted
// until the next sample.
TEST_F(PlotWindowTest, RestsWhileNoSampleComes) {
  PaintCounter paints(View());
  now += 20;
  QTest::qWait(100);  // at most the paint that shows where the view stays
  EXPECT_DOUBLE_EQ(View()->Left() + View()->Span(), 29.5);  // the newest sample in the middle
  const int before = paints.count;
  QTest::qWait(300);
  EXPECT_EQ(paints.count, before);
  window.Feed("x=1\n");
  EXPECT_TRUE(WaitUntil([&] { return paints.count > before; }));
}

// Whether the part of image right of fromX holds a pixel of color (or one within a few steps).
bool Shows(const QImage& image, int fromX, QRgb color) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = fromX; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (std::abs(qRed(pixel) - qRed(color)) <= 24 &&
          std::abs(qGreen(pixel) - qGreen(color)) <= 24 &&
          std::abs(qBlue(pixel) - qBlue(color)) <= 24)
        return true;
    }
  }
  return false;
}

// Values at the ends of the doubles beside small ones: every series is drawn, as the range stays
// finite. A name of hundreds of characters is cut in the legend, which leaves the right of the
// plot to the series, and its row's tooltip gives it whole.
TEST(PlotViewBounds, DrawsEverySeriesBesideTheLargestValuesAndCutsLongNames) {
  double now = 0;
  PlotWindow window{CodePage::Windows1252, [&] { return now; }};
  window.resize(640, 100);  // as low as the plot goes: the legend spans the middle of its height
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const std::string longName(300, 'N');
  for (int i = 0; i < 40; ++i) {
    now = i * 0.2;
    const std::string value = std::to_string(10 + i % 3);
    std::string line;
    for (const char* suffix : {"", "M", "O"})
      line.append(longName).append(suffix) += "=" + value + " ";
    line.append("big=1.79e308 low=-1.79e308 small=").append(std::to_string(i % 5)) += "\n";
    window.Feed(line);
  }
  PlotView* view = window.View();
  // at twice the pixels a line is three wide: its middle row is its colour exactly, wherever it
  // lies
  QImage image(view->size() * 2, QImage::Format_RGB32);
  image.setDevicePixelRatio(2);
  {
    QPainter painter(&image);
    view->Render(painter, QRectF(QPointF(0, 0), view->size()), 2.0);
  }
  // the colours of big, low and small on a light palette (small is drawn over the long-named
  // series: beside 1.79e308 they lie on the same pixels)
  for (const QRgb color : {0xff7f0eU, 0x9467bdU, 0x8c564bU})
    EXPECT_TRUE(Shows(image, image.width() * 2 / 3, color)) << std::hex << color;

  view->repaint();  // the legend's rows where the view shows them
  QString tip;
  for (int y = 0; y < view->height() / 2 && tip.isEmpty(); y += 2) {
    const QPoint at(view->width() / 6, y);
    QHelpEvent help(QEvent::ToolTip, at, view->mapToGlobal(at));
    QCoreApplication::sendEvent(view, &help);
    if (QToolTip::isVisible() && QToolTip::text().contains(QLatin1Char('N')))
      tip = QToolTip::text();
  }
  EXPECT_TRUE(tip.remove(QLatin1Char('\n')).contains(QString::fromStdString(longName)))
      << tip.toStdString();
  QToolTip::hideText();
}

TEST_F(PlotWindowTest, SavesCsvAndPicturesWholeOrNotAtAll) {
  QTemporaryDir dir;
  QString error;
  const QString csv = dir.filePath(QStringLiteral("plot.csv"));
  ASSERT_TRUE(window.SaveCsv(csv, error)) << error.toStdString();
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), Csv(window));
  EXPECT_TRUE(Csv(window).starts_with("time_s,x\n0.000000,0\n0.500000,1\n"));

  const QString png = dir.filePath(QStringLiteral("plot.png"));
  ASSERT_TRUE(window.SavePicture(png, error)) << error.toStdString();
  const QImage image(png);
  EXPECT_EQ(image.size(), View()->size() * View()->devicePixelRatio());
  const QString svg = dir.filePath(QStringLiteral("plot.SVG"));
  ASSERT_TRUE(window.SavePicture(svg, error)) << error.toStdString();
  QFile svgFile(svg);
  ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
  EXPECT_TRUE(svgFile.readAll().contains("<svg"));

  // a folder that does not exist: an error, and no file
  const QString nowhere = dir.filePath(QStringLiteral("missing/plot.csv"));
  EXPECT_FALSE(window.SaveCsv(nowhere, error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(window.SavePicture(dir.filePath(QStringLiteral("missing/plot.png")), error));
  EXPECT_FALSE(QFile::exists(nowhere));
}

}  // namespace
