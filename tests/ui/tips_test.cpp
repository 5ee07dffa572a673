// The tooltips that explain a switch's state, taken as they are about to show.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/fake_backend.h"
#include "tests/tools/form_fixture.h"

namespace {

QString RawTipOf(QWidget* widget) {
  const QPoint inside(2, 2);
  QHelpEvent help(QEvent::ToolTip, inside, widget->mapToGlobal(inside));
  QApplication::sendEvent(widget, &help);
  return widget->toolTip();
}

// The tip as the user reads it: Qt lays out a tip that looks like HTML as rich text.
QString TipOf(QWidget* widget) {
  QString tip = RawTipOf(widget);
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument shown;
  shown.setHtml(tip);
  return shown.toPlainText();
}

struct TipCase {
  const char* name;
  int panel;            // 4, 5, 6 or 7
  bool connect;         // to a device whose modem lines can be read back
  bool modemLines;      // false: a device that cannot tell (as a pseudo-terminal)
  int clicks;           // on the panel, after the connect
  const char* caption;  // put in place of the caption before the clicks; nullptr: as it is
  std::vector<const char*> holds;
  const char* lacks;  // nullptr: nothing
};

class SwitchTipTest : public FormFixture, public ::testing::WithParamInterface<TipCase> {
protected:
  void SetUp() override {
    fake->hasModemLines = GetParam().modemLines;
    device = fake;
    FormFixture::SetUp();
  }
  SwitchPanel* Panel(int number) const {
    switch (number) {
      case 4: return form->Panel4;
      case 5: return form->Panel5;
      case 6: return form->Panel6;
      default: return form->Panel7;
    }
  }
  std::shared_ptr<FakeDevice> fake = std::make_shared<FakeDevice>();
};

TEST_P(SwitchTipTest, SaysWhatTheStateMeans) {
  const TipCase& c = GetParam();
  if (c.connect) ConnectTo("/dev/ttyFake0");
  SwitchPanel* panel = Panel(c.panel);
  if (c.caption) panel->SetCaption(c.caption);
  for (int i = 0; i < c.clicks; ++i) panel->OnClick(panel);
  const std::string caption = panel->Caption();
  const QString tip = TipOf(panel);
  for (const char* part : c.holds) EXPECT_TRUE(tip.contains(part)) << tip.toStdString();
  if (c.lacks) {
    EXPECT_FALSE(tip.contains(c.lacks)) << tip.toStdString();
  }
  EXPECT_EQ(panel->Caption(), caption);  // the tip changes no caption
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchTipTest,
    ::testing::Values(
        // a connect raises DTR while its switch still shows "-U"
        TipCase{"DtrRaisedByTheConnect",
                6,
                true,
                true,
                0,
                nullptr,
                {"DTR: -U: no click has cleared it yet", "DTR is set on the line.",
                 "reports the line set (+U)", "Each connect sets DTR"},
                "last cleared by hand"},
        TipCase{"DtrClearedBySecondClick",
                6,
                true,
                true,
                2,
                nullptr,
                {"DTR: -U: last cleared by hand", "DTR is clear on the line.",
                 "reports the line cleared (-U)"},
                "Each connect"},
        TipCase{"RtsClearedByTheConnect",
                7,
                true,
                true,
                0,
                nullptr,
                {"RTS: -U", "RTS is clear on the line.", "reports the line cleared (-U)"},
                "Each connect"},
        TipCase{"RtsSetByHand",
                7,
                true,
                true,
                1,
                nullptr,
                {"RTS: +U: last set", "RTS is set on the line.", "reports the line set (+U)"},
                nullptr},
        TipCase{"LoadedCaptionCountsAsSet",
                7,
                true,
                true,
                0,
                "on",
                {"\"on\", which counts as +U", "reports the line cleared (-U)",
                 "Each connect sets DTR and clears RTS"},
                nullptr},
        TipCase{"Disconnected", 6, false, true, 0, nullptr, {"-U", "Not connected"}, "reports"},
        TipCase{"PortCannotTell", 6, true, false, 0, nullptr, {"cannot tell"}, "reports"},
        TipCase{"ReceiveNormal",
                4,
                false,
                true,
                0,
                nullptr,
                {"Receive: Normal", "switches to Inverz", "bit-inverted"},
                nullptr},
        TipCase{"ReceiveInverz",
                4,
                false,
                true,
                1,
                nullptr,
                {"Receive: Inverz", "switches to Normal"},
                nullptr},
        TipCase{"TransmitInverz",
                5,
                false,
                true,
                1,
                nullptr,
                {"Transmit: Inverz", "leaves out the last two"},
                nullptr},
        TipCase{"TransmitOddCaption",
                5,
                false,
                true,
                0,
                "normal",
                {"\"normal\", which counts as Inverz", "switches to Normal"},
                nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

// Under RTS/CTS flow control the RTS line is the driver's: the connect raises it, a click is
// refused with a box and changes neither line nor switch, and the tip says why.
class RtsFlowTest : public FormFixture {
protected:
  void SetUp() override {
    device = fake;
    FormFixture::SetUp();
    form->VC1->FlowControl = fcRtsCts;
  }
  std::shared_ptr<FakeDevice> fake = std::make_shared<FakeDevice>();
};

TEST_F(RtsFlowTest, TheRtsSwitchLeavesTheLineToTheDriver) {
  EXPECT_TRUE(TipOf(form->Panel7).contains("leaves RTS\nto the flow control"));
  fake->rts = true;  // as the driver holds it
  ConnectTo("/dev/ttyFake0");
  EXPECT_EQ(fake->line.flow, fcRtsCts);
  EXPECT_TRUE(fake->dtr);
  EXPECT_TRUE(fake->rts) << "the connect leaves RTS alone";
  RunGuarded([&] { form->Panel7->OnClick(form->Panel7); });  // as a click runs it
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes.front(), "RTS is driven by the RTS/CTS flow control.");
  EXPECT_EQ(form->Panel7->Caption(), "-U");
  EXPECT_TRUE(fake->rts);
  EXPECT_TRUE(TipOf(form->Panel7).contains("a click does not change it"));
  // DTR is the switch's as always
  form->Panel6->OnClick(form->Panel6);
  form->Panel6->OnClick(form->Panel6);
  EXPECT_FALSE(fake->dtr);
  EXPECT_EQ(boxes.size(), 1U);
}

TEST_F(FormFixture, TransmitWindowTipExplainsTheByteRule) {
  const QString tip = TipOf(form->RichEdit2);
  for (const char* part : {"\"(13)\"", "\"($0D)\"", "one byte", "CR LF"})
    EXPECT_TRUE(tip.contains(part)) << tip.toStdString();
}

// Markup in any line of a setup file reaches no tooltip as markup: every widget's tip, as it is
// about to show, reads as the text it quotes, and none is wider or taller than the screen.
TEST_F(FormFixture, EveryTooltipShowsASetupFilesMarkupAsText) {
  const std::string markup = "<img src=\"/dev/zero\"><b>bold</b>" + std::string(3000, 'x');
  const std::vector<std::string> start{"1",   "-2147483640", "-16",    "MS Sans Serif",
                                       "0",   "12",          "y",      "y",
                                       "n",   "n",           "0",      "0",
                                       "4",   "0",           "0",      "-U",
                                       "-U",  "Normal",      "Normal", "1000",
                                       "1000"};
  const QRect screen = QApplication::primaryScreen()->geometry();
  QTemporaryDir dir;
  for (std::size_t line = 0; line < start.size(); ++line) {
    SCOPED_TRACE("markup in line " + std::to_string(line + 1));
    std::vector<std::string> lines = start;
    lines[line] = markup;
    const QString file = dir.filePath(QString::number(line) + ".cst");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    for (const std::string& text : lines) out.write((text + "\r\n").c_str());
    out.close();
    RunGuarded([&] { form->LoadSetupFile(file); });  // refused with a box, or loaded
    for (QWidget* widget : form->findChildren<QWidget*>()) {
      const QString raw = RawTipOf(widget);
      if (raw.isEmpty()) continue;
      EXPECT_FALSE(raw.contains(QStringLiteral("<img"))) << raw.left(200).toStdString();
      QTextDocument shown;
      shown.setDefaultFont(QToolTip::font());
      if (Qt::mightBeRichText(raw))
        shown.setHtml(raw);
      else
        shown.setPlainText(raw);
      if (raw.contains(QStringLiteral("&lt;img"))) {
        EXPECT_TRUE(shown.toPlainText().contains(QStringLiteral("\"/dev/zero\"><b>bold</b>")));
      }
      EXPECT_LE(shown.idealWidth(), screen.width()) << widget->objectName().toStdString();
      EXPECT_LE(shown.size().height(), screen.height()) << widget->objectName().toStdString();
    }
  }
}

}  // namespace
