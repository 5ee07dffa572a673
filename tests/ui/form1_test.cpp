// The main window driven through its real widgets: start state, layout, connecting, receiving.
#include <gtest/gtest.h>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include "app/form1.h"
#include "core/window_layout.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/combo_list.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/exit_edit.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/form_fixture.h"
#include "tests/tools/pty_pair.h"
#include "tests/tools/wait_until.h"

namespace {

class Form1Test : public FormFixture {
protected:
  void Click(SwitchPanel* panel) { QTest::mouseClick(panel, Qt::LeftButton); }
  // The path must be set before the click, since the click opens the port. A failed ASSERT leaves
  // only this helper, so the calling test still runs on.
  void ConnectTo(const PtyPair& pty) {
    form->VC1->DeviceName = pty.SlavePath();
    Click(form->Panel2);  // through the real switch
    ASSERT_EQ(form->Panel2->Caption(), "CONNECTED")
        << (boxes.empty() ? "" : boxes.back().toStdString());
  }
  // Raw bytes rather than widget text, so zero bytes and the exact line breaks can be compared.
  std::string Received() const { return form->RichEdit1->Bytes(); }
};

TEST_F(Form1Test, StartsWithTheDesignedStateAndTheComponentsDefaults) {
  EXPECT_EQ(form->windowTitle(), "Serivox");
  EXPECT_EQ(form->ComboBox4->Text(), "COM1");
  EXPECT_EQ(form->ComboBox1->Text(), "110");
  EXPECT_EQ(form->ComboBox2->Text(), "8");
  EXPECT_EQ(form->ComboBox3->Text(), "1");
  EXPECT_EQ(form->ComboBox5->Text(), "None");
  EXPECT_EQ(form->Panel2->Caption(), "DISCONNECTED");
  EXPECT_EQ(form->Panel4->Caption(), "Normal");
  EXPECT_EQ(form->Panel5->Caption(), "Normal");
  EXPECT_EQ(form->Panel6->Caption(), "-U");
  EXPECT_EQ(form->Panel7->Caption(), "-U");
  // The start colour is neither of the two colours that clicks give, clRed and clNavy. Later tests
  // use this to tell an untouched switch from one that was switched off.
  EXPECT_EQ(form->Panel6->Color(), clActiveCaption);
  EXPECT_EQ(form->Panel9->Caption(), "Off");
  EXPECT_EQ(form->Panel9->Color(), clTeal);
  EXPECT_TRUE(form->RadioButton1->isChecked());
  EXPECT_FALSE(form->RadioButton2->isChecked());
  EXPECT_EQ(form->Edit1->Text(), "1000");
  EXPECT_EQ(form->Edit2->Text(), "1000");
  // These eight bytes stay in the window when receiving starts, so the receive tests expect them
  // in front of the received data.
  EXPECT_EQ(Received(), "Tvmbm,nb");
  EXPECT_EQ(form->RichEdit2->toPlainText(), "ab(0)(1)fg");

  TVaComm& comm = *form->VC1;
  EXPECT_FALSE(comm.Active());
  EXPECT_EQ(comm.DeviceName, "COM%d");
  EXPECT_EQ(comm.PortNum, 1);
  EXPECT_EQ(comm.Baudrate(), br110);
  EXPECT_EQ(comm.Databits(), db8);
  EXPECT_EQ(comm.Stopbits(), sb1);
  EXPECT_EQ(comm.Parity(), paNone);
  EXPECT_EQ(comm.ReadTimeout, 0);
  EXPECT_EQ(comm.WriteTimeout, 1000);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Form1Test, MenuHoldsEveryItemInOrder) {
  auto captions = [](const QList<QAction*>& actions) {
    QStringList list;
    for (QAction* action : actions)
      list << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
  };
  EXPECT_EQ(captions(form->MainMenu1->actions()), QStringList({"File", "Setup", "Help"}));
  EXPECT_EQ(captions(form->File1->actions()),
            QStringList({"Clear READ Buffer", "Clear WRITE Buffer", "-", "Load Setup", "Save Setup",
                         "-", "Exit"}));
  EXPECT_EQ(captions(form->Option1->actions()), QStringList({"Font "}));
}

TEST_F(Form1Test, ShownWindowFillsTheWorkAreaAndLaysOutForItsSize) {
  form->show();
  const QRect work = form->screen()->availableGeometry();
  // The window system applies the size some time after show(), so the test waits for it before it
  // reads any geometry.
  ASSERT_TRUE(WaitUntil([&] { return form->frameGeometry().size() == work.size(); }));
  EXPECT_EQ(form->frameGeometry().topLeft(), work.topLeft());
  // The expected values come from the same function the layout is named after, so this checks that
  // the widgets are placed by it, not the arithmetic itself. The tops, 197 and 160, are fixed and
  // do not depend on the window size.
  const WindowLayout expected =
      ComputeWindowLayout(work.width(), work.height(), form->BitBtn2->width());
  EXPECT_EQ(form->RichEdit1->geometry(),
            QRect(8, 197, expected.receiveWidth, expected.receiveHeight));
  EXPECT_EQ(form->RichEdit2->geometry(),
            QRect(expected.transmitLeft, 197, expected.transmitWidth, expected.transmitHeight));
  EXPECT_EQ(form->BitBtn2->pos(), QPoint(expected.buttonLeft, 160));
  EXPECT_EQ(form->Panel9->pos(), QPoint(expected.indicatorLeft, 160));

  // a size the user drags to is replaced by the work area, and a move is undone
  form->resize(700, 500);
  form->move(work.topLeft() + QPoint(40, 30));
  EXPECT_TRUE(
      WaitUntil([&] { return form->frameGeometry() == QRect(work.topLeft(), work.size()); }));
}

TEST_F(Form1Test, ConnectsAndDisconnectsByClickingTheSwitch) {
  PtyPair pty;
  ConnectTo(pty);
  EXPECT_TRUE(form->VC1->Active());
  Click(form->Panel2);
  EXPECT_EQ(form->Panel2->Caption(), "DISCONNECTED");
  EXPECT_FALSE(form->VC1->Active());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Form1Test, MissingDeviceShowsItsPathAndStaysDisconnected) {
  form->VC1->DeviceName = "/dev/serivox-no-such-port-3";
  Click(form->Panel2);
  ASSERT_EQ(boxes.size(), 1u);
  // named by its path; no period after ")"
  EXPECT_EQ(boxes[0], "Invalid port number (/dev/serivox-no-such-port-3)");
  EXPECT_EQ(form->Panel2->Caption(), "DISCONNECTED");
  // The failed attempt left the caption at DISCONNECTED, so this click is another attempt to
  // connect and brings a second box.
  Click(form->Panel2);  // the user can simply try again
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(Form1Test, LineSwitchesDoNothingWhileDisconnected) {
  Click(form->Panel6);
  Click(form->Panel7);
  EXPECT_EQ(form->Panel6->Caption(), "-U");
  EXPECT_EQ(form->Panel6->Color(), clActiveCaption);
  EXPECT_EQ(form->Panel7->Caption(), "-U");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Form1Test, ModeSwitchesToggleAndAnyOtherCaptionGoesBackToNormal) {
  Click(form->Panel4);
  EXPECT_EQ(form->Panel4->Caption(), "Inverz");
  Click(form->Panel4);
  EXPECT_EQ(form->Panel4->Caption(), "Normal");
  // The caption is the state and is compared exactly: "normal" is not "Normal", so the click takes
  // the other branch and sets "Normal" instead of "Inverz".
  form->Panel5->SetCaption("normal");
  Click(form->Panel5);
  EXPECT_EQ(form->Panel5->Caption(), "Normal");
}

// One row of the receive test: the bytes the peer sends and what the window must add for them.
// Both are std::string because a zero byte may stand in the middle, where a plain C string would
// end.
struct ReceiveCase {
  const char* name;
  const char* mode;
  bool num;
  std::string bytes;
  std::string shown;
};

class ReceiveTest : public Form1Test, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceiveTest, ShowsEveryByteInTheChosenModeAndFormat) {
  const ReceiveCase& c = GetParam();
  PtyPair pty;
  ConnectTo(pty);
  // Set directly rather than by a click, because a row may need a caption that clicking never
  // produces, such as "normal".
  form->Panel4->SetCaption(c.mode);
  // A radio button reacts over its indicator and label only. A default click goes to the middle of
  // the widget, which may lie beside the label, so the click is aimed near the left edge.
  if (c.num) QTest::mouseClick(form->RadioButton2, Qt::LeftButton, {}, QPoint(4, 8));
  ASSERT_EQ(form->RadioButton2->isChecked(), c.num);
  pty.PeerWrite(c.bytes + "Z");  // a last byte that shows, to know when all have arrived
  // The marker passes through the same mode and format as the rest. Z is 90, and inverted it is
  // 255 - 90 = 165, or 0xA5. As a number it fills a field four characters wide, padded with spaces
  // on the left. Any mode but the exact "Normal" inverts.
  const std::string marker = c.num ? (std::string(c.mode) == "Normal" ? "  90" : " 165")
                             : std::string(c.mode) == "Normal" ? "Z"
                                                               : "\xA5";
  const std::string expected = "Tvmbm,nb" + c.shown + marker;
  // Waiting for the length and then comparing the whole text makes a wrong byte show up as a
  // readable difference instead of a timeout.
  EXPECT_TRUE(WaitUntil([&] { return Received().size() >= expected.size(); }));
  EXPECT_EQ(Received(), expected);
}

// Inversion takes each byte from 255: 65 becomes 190, 0 becomes 255, and 0xBE (190) becomes 65,
// the letter A. Likewise 0x9E, 0xFF and 0x9D become a, zero and b. Strings holding a zero byte are
// given with their length 3, or they would be cut at the zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveTest,
    ::testing::Values(
        ReceiveCase{"NormalChar", "Normal", false, "ABC", "ABC"},
        ReceiveCase{"NormalNum", "Normal", true, std::string("A\0\xFF", 3), "  65   0 255"},
        ReceiveCase{"InverzNum", "Inverz", true, std::string("A\0\xFF", 3), " 190 255   0"},
        ReceiveCase{"InverzChar", "Inverz", false, "\xBE", "A"},
        ReceiveCase{"ZeroIsShown", "Normal", false, std::string("a\0b", 3), std::string("a\0b", 3)},
        ReceiveCase{"InvertedFFIsShownAsZero", "Inverz", false, "\x9E\xFF\x9D",
                    std::string("a\0b", 3)},
        ReceiveCase{"LowerCaseNormalInverts", "normal", false, "\xBE", "A"},
        ReceiveCase{"LineBreaksKept", "Normal", false, "1\r\n2\n3\r", "1\r\n2\n3\r"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Form1Test, HexadecimalShowsNumFieldsInHexFromTheNextByteOn) {
  PtyPair pty;
  ConnectTo(pty);
  QTest::mouseClick(form->RadioButton2, Qt::LeftButton, {}, QPoint(4, 8));
  pty.PeerWrite("\xC6");
  // Eight bytes of start text plus one field of four. The first byte must be shown before the
  // format changes, otherwise it could come out in hexadecimal as well.
  ASSERT_TRUE(WaitUntil([&] { return Received().size() == 12; }));
  form->SetHexadecimal(true);
  pty.PeerWrite(std::string("\xC6\x0A\0", 3));
  // Three more fields of four characters bring the length from 12 to 24. The field already shown,
  // 198, stays decimal although the same byte 0xC6 now appears as $C6.
  ASSERT_TRUE(WaitUntil([&] { return Received().size() == 24; }));
  EXPECT_EQ(Received(), "Tvmbm,nb 198 $C6 $0A $00");
}

TEST_F(Form1Test, OneRunShowsEveryWaitingByteWhateverCountSays) {
  PtyPair pty;
  ConnectTo(pty);
  pty.PeerWrite("12345");
  QThread::msleep(50);  // in the kernel's queue, not yet reported
  // The handler is called directly with a count of 3 while five bytes wait. The sleep runs no
  // event loop, so the form cannot have read them earlier, and all five must come from this one
  // call.
  form->VC1RxChar(form->VC1, 3);
  EXPECT_EQ(Received(), "Tvmbm,nb12345");
}

TEST_F(Form1Test, ClearReadBufferWithThePortClosedEmptiesTheWindow) {
  form->ClearREADBuffer1->trigger();
  EXPECT_EQ(Received(), "");
  EXPECT_TRUE(boxes.empty());
}

// The hang-up is noticed by the event loop inside WaitUntil. It must end in a closed port and a
// switch that says so, with one box for the whole event rather than one for each failing call.
TEST_F(Form1Test, PeerHangUpGivesOneErrorBoxAndDisconnects) {
  PtyPair pty;
  ConnectTo(pty);
  pty.HangUpPeer();
  EXPECT_TRUE(WaitUntil([&] { return form->Panel2->Caption() == "DISCONNECTED"; }));
  WaitUntil([] { return false; }, 300);  // room for any further report
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(form->VC1->Active());
}

TEST_F(Form1Test, NoTimerRunsWhileConnectedAndNothingArrives) {
  form->show();
  PtyPair pty;
  ConnectTo(pty);
  pty.PeerWrite("a line\r\nand another\r\n");
  ASSERT_TRUE(WaitUntil([&] { return Received().find("and another") != std::string::npos; }));
  // every timer of the window, its widgets, the port and their helpers
  const auto activeTimers = [&] {
    QList<QObject*> objects = form->findChildren<QObject*>();
    // findChildren leaves out the form itself, and the native window is not among its children, so
    // both are added. The window handle exists because the form has been shown.
    objects += {form.get(), form->windowHandle()};
    std::string active;
    for (QObject* object : objects) {
      for (const auto& timer : QAbstractEventDispatcher::instance()->registeredTimers(object))
        active += std::string(object->metaObject()->className()) + " \"" +
                  object->objectName().toStdString() + "\" every " +
                  std::to_string(timer.interval) + " ms\n";
    }
    return active;
  };
  // The repaint that the arrival asked for runs once, the look at the window's frame after it was
  // shown ends after a few seconds; then nothing is left to wake the program.
  EXPECT_TRUE(WaitUntil([&] { return activeTimers().empty(); }, 10000)) << activeTimers();
  EXPECT_TRUE(form->VC1->Active());
}

// The fixture still owns the form after Exit, so the port can be examined once the window has
// gone.
TEST_F(Form1Test, ExitClosesAnOpenPort) {
  PtyPair pty;
  ConnectTo(pty);
  form->show();
  form->Exit1->trigger();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->VC1->Active());
}

}  // namespace

// The line switches on a device with modem lines, in memory.
namespace {

// Starts each test connected to a FakeDevice that the test also holds, so the state of DTR and RTS
// can be read on the device side and compared with the captions.
class LineSwitchTest : public FormFixture {
protected:
  void SetUp() override {
    // The fake must be in place before the base SetUp, which builds the form, and before the click
    // that opens the port.
    device = fake;
    FormFixture::SetUp();
    form->VC1->DeviceName = "/dev/serivox-fake-line";
    QTest::mouseClick(form->Panel2, Qt::LeftButton);
    ASSERT_EQ(form->Panel2->Caption(), "CONNECTED");
  }
  bool Dtr() const { return fake->dtr; }
  bool Rts() const { return fake->rts; }

  // Created with the fixture object, so it exists before SetUp runs. Shared ownership keeps it
  // readable for the test whatever the form does with its own copy.
  std::shared_ptr<FakeDevice> fake = std::make_shared<FakeDevice>();
};

// Connecting raises DTR but leaves the caption at "-U". A click goes by the caption, so the first
// one sets a line that is already set and only the second clears it. Switched off, the panel turns
// clNavy, not back to its start colour.
TEST_F(LineSwitchTest, ConnectSetsDtrAndTheFirstClickSetsItAgain) {
  EXPECT_TRUE(Dtr());
  EXPECT_FALSE(Rts());
  QTest::mouseClick(form->Panel6, Qt::LeftButton);
  EXPECT_TRUE(Dtr());
  EXPECT_EQ(form->Panel6->Caption(), "+U");
  EXPECT_EQ(form->Panel6->Color(), clRed);
  QTest::mouseClick(form->Panel6, Qt::LeftButton);
  EXPECT_FALSE(Dtr());
  EXPECT_EQ(form->Panel6->Caption(), "-U");
  EXPECT_EQ(form->Panel6->Color(), clNavy);

  QTest::mouseClick(form->Panel7, Qt::LeftButton);
  EXPECT_TRUE(Rts());
  EXPECT_EQ(form->Panel7->Caption(), "+U");
  EXPECT_TRUE(boxes.empty());
}

// Only the exact caption "-U" leads to setting the line. Here "on" takes the clearing branch,
// although RTS was never set.
TEST_F(LineSwitchTest, AnyOtherCaptionClearsTheLine) {
  form->Panel7->SetCaption("on");
  QTest::mouseClick(form->Panel7, Qt::LeftButton);
  EXPECT_FALSE(Rts());
  EXPECT_EQ(form->Panel7->Caption(), "-U");
}

// Before the reconnect DTR is off with "-U" and RTS is on with "+U". Opening the port again sets
// DTR and clears RTS while the captions stay, so afterwards both switches show the opposite of
// their lines.
TEST_F(LineSwitchTest, ReconnectRestoresTheLinesButNotTheCaptions) {
  QTest::mouseClick(form->Panel6, Qt::LeftButton);
  QTest::mouseClick(form->Panel6, Qt::LeftButton);  // DTR cleared
  QTest::mouseClick(form->Panel7, Qt::LeftButton);  // RTS set
  QTest::mouseClick(form->Panel2, Qt::LeftButton);
  QTest::mouseClick(form->Panel2, Qt::LeftButton);
  EXPECT_EQ(form->Panel2->Caption(), "CONNECTED");
  EXPECT_TRUE(Dtr());
  EXPECT_FALSE(Rts());
  EXPECT_EQ(form->Panel6->Caption(), "-U");
  EXPECT_EQ(form->Panel7->Caption(), "+U");
}

// A click on a line switch from either caption, connected or not, for both switches. The line
// starts as its caption says and the other line is set, so a change to the wrong one shows.
struct LineSwitchCase {
  const char* name;
  bool dtr;  // Panel6 and DTR; otherwise Panel7 and RTS
  bool connected;
  const char* caption;  // before the click
  const char* captionAfter;
  TColor colorAfter;
  bool lineAfter;
};

class LineSwitchTable : public FormFixture, public ::testing::WithParamInterface<LineSwitchCase> {
protected:
  // The form is built with the fake but not connected, since half of the rows test the switch
  // without a connection.
  void SetUp() override {
    device = fake;
    FormFixture::SetUp();
  }
  // Returns the flag inside the fake by reference, so the same helper both prepares a line and
  // checks it after the click.
  bool& Line(bool dtr) const { return dtr ? fake->dtr : fake->rts; }
  std::shared_ptr<FakeDevice> fake = std::make_shared<FakeDevice>();
};

TEST_P(LineSwitchTable, ClickMovesLineCaptionAndColourOnlyWhileConnected) {
  const LineSwitchCase& c = GetParam();
  SwitchPanel* panel = c.dtr ? form->Panel6 : form->Panel7;
  // Must come before the lines are prepared, because connecting sets DTR and clears RTS itself and
  // would overwrite them.
  if (c.connected) ConnectTo("/dev/serivox-fake-line");
  const bool lineBefore = std::string(c.caption) == "+U";
  Line(c.dtr) = lineBefore;
  Line(!c.dtr) = true;
  const TColor colorBefore = lineBefore ? clRed : clNavy;
  panel->SetCaption(c.caption);
  // The colour is set to match the caption so that the rows without a connection can show that the
  // click left it alone.
  panel->SetColor(colorBefore);

  QTest::mouseClick(panel, Qt::LeftButton);
  EXPECT_EQ(panel->Caption(), c.captionAfter);
  EXPECT_EQ(panel->Color(), c.colorAfter);
  EXPECT_EQ(Line(c.dtr), c.lineAfter);
  EXPECT_TRUE(Line(!c.dtr)) << "the other line moved";
  EXPECT_TRUE(boxes.empty());
}

// Connected rows swap everything: "-U" with the line off becomes "+U", clRed and on. Rows without
// a connection expect the values they started with. A new row needs a unique name of letters and
// digits, since it becomes part of the test name.
INSTANTIATE_TEST_SUITE_P(
    CaptionAndConnection, LineSwitchTable,
    ::testing::Values(
        LineSwitchCase{"DtrClearedConnected", true, true, "-U", "+U", clRed, true},
        LineSwitchCase{"DtrSetConnected", true, true, "+U", "-U", clNavy, false},
        LineSwitchCase{"DtrClearedNotConnected", true, false, "-U", "-U", clNavy, false},
        LineSwitchCase{"DtrSetNotConnected", true, false, "+U", "+U", clRed, true},
        LineSwitchCase{"RtsClearedConnected", false, true, "-U", "+U", clRed, true},
        LineSwitchCase{"RtsSetConnected", false, true, "+U", "-U", clNavy, false},
        LineSwitchCase{"RtsClearedNotConnected", false, false, "-U", "-U", clNavy, false},
        LineSwitchCase{"RtsSetNotConnected", false, false, "+U", "+U", clRed, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(LineSwitchTest, RefusedLineKeepsCaptionAndColour) {
  // Injected after SetUp has connected, so the refusal hits the click and not the opening of the
  // port. The 5 in the box is the system's number for an input/output error.
  fake->failures[FakeCall::ModemLine] = std::make_error_code(std::errc::io_error);
  QTest::mouseClick(form->Panel6, Qt::LeftButton);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Error calling comm function (5), Input/output error.");
  // Neither caption nor colour may change before the device has accepted the line, or the switch
  // would show a state the line does not have.
  EXPECT_EQ(form->Panel6->Caption(), "-U");
  EXPECT_EQ(form->Panel6->Color(), clActiveCaption);
}

}  // namespace
