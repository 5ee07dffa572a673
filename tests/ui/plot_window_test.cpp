// The Plot window: fed by the receive path, driven by the mouse and keys, saving its files.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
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
    for (int i = 0; i < 50; ++i) {
      now = 100 + i * 0.5;
      window.Feed("x=" + std::to_string(i) + "\n");
    }
    View()->repaint();  // the mouse finds the plot where the last paint put it
  }
  PlotView* View() const { return window.View(); }
  QPoint Middle() const { return View()->rect().center(); }
};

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
