// The tooltips that explain a switch's state, taken as they are about to show.
#include <gtest/gtest.h>
#include <QApplication>
#include <QHelpEvent>
#include <vector>

#include "app/form1.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/fake_backend.h"
#include "tests/tools/form_fixture.h"

namespace {

QString TipOf(QWidget* widget) {
  const QPoint inside(2, 2);
  QHelpEvent help(QEvent::ToolTip, inside, widget->mapToGlobal(inside));
  QApplication::sendEvent(widget, &help);
  return widget->toolTip();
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
                {"DTR: -U: no click has cleared it yet", "reports the line set (+U)",
                 "Each connect sets DTR"},
                "last cleared by hand"},
        TipCase{"DtrClearedBySecondClick",
                6,
                true,
                true,
                2,
                nullptr,
                {"DTR: -U: last cleared by hand", "reports the line cleared (-U)"},
                "Each connect"},
        TipCase{"RtsClearedByTheConnect",
                7,
                true,
                true,
                0,
                nullptr,
                {"RTS: -U", "reports the line cleared (-U)"},
                "Each connect"},
        TipCase{"RtsSetByHand",
                7,
                true,
                true,
                1,
                nullptr,
                {"RTS: +U: last set", "reports the line set (+U)"},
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

TEST_F(FormFixture, TransmitWindowTipExplainsTheByteRule) {
  const QString tip = TipOf(form->RichEdit2);
  for (const char* part : {"\"(13)\"", "\"($0D)\"", "one byte", "CR LF"})
    EXPECT_TRUE(tip.contains(part)) << tip.toStdString();
}

}  // namespace
