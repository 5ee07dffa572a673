// TRANSMIT, the transmit mode, the busy indicator and "Clear WRITE Buffer" through a pseudo-terminal.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <random>
#include <thread>

#include "app/form1.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/exit_edit.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/form_fixture.h"
#include "tests/tools/pty_pair.h"
#include "tests/tools/wait_until.h"

namespace {

class TransmitTest : public FormFixture {
protected:
  void Connect() { ConnectTo(pty.SlavePath()); }
  void Transmit() { QTest::mouseClick(form->BitBtn2, Qt::LeftButton); }
  // Everything the peer gets until a quiet spell.
  std::string PeerGets(std::size_t expected) { return pty.PeerRead(expected, 1000); }

  PtyPair pty;
};

struct SendCase {
  const char* name;
  QString text;
  const char* mode;
  std::string sent;
};

class SendTest : public TransmitTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendTest, PeerReceivesExactlyTheConvertedBytes) {
  const SendCase& c = GetParam();
  Connect();
  form->RichEdit2->setPlainText(c.text);
  form->Panel5->SetCaption(c.mode);
  Transmit();
  EXPECT_EQ(form->Panel9->Caption(), "On");
  EXPECT_EQ(form->Panel9->Color(), clRed);
  EXPECT_EQ(PeerGets(c.sent.size() + 1), c.sent);  // nothing more than expected arrives
  EXPECT_TRUE(WaitUntil([&] { return form->Panel9->Caption() == "Off"; }));
  EXPECT_EQ(form->Panel9->Color(), clTeal);
  EXPECT_EQ(form->RichEdit2->toPlainText(), c.text);  // the same text can be sent again
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SendTest,
    ::testing::Values(SendCase{"StartLine", "ab(0)(1)fg", "Normal", std::string("ab\0\1fg", 6)},
                      SendCase{"Example", "ABC (198)", "Normal", "ABC \xC6"},
                      SendCase{"ExampleInverted", "ABC (198)", "Inverz", "\xBE\xBD\xBC"},
                      SendCase{"TwoLines", "A\nB", "Normal", "A\r\nB"},
                      SendCase{"TwoBytesInvertedSendNothing", "(1)(2)", "Inverz", ""},
                      SendCase{"OneByteInvertedSendsNothing", "x", "Inverz", ""},
                      SendCase{"OtherCaptionInverts", "ABC", "normal", "\xBE"},
                      SendCase{"OutsideLatin1", QString::fromUtf8("\xC5\x91\xC3\xA9"), "Normal", "?\xE9"},
                      SendCase{"UnclosedGroup", "a(65", "Normal", "a(65"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransmitTest, NothingHappensWithThePortClosedOrTheWindowEmpty) {
  Transmit();
  EXPECT_EQ(form->Panel9->Caption(), "Off");
  Connect();
  form->RichEdit2->clear();
  Transmit();
  EXPECT_EQ(form->Panel9->Caption(), "Off");
  EXPECT_EQ(PeerGets(1), "");
}

TEST_F(TransmitTest, TextsWithoutGroupsGoOutAsTheirLatin1Bytes) {
  Connect();
  std::mt19937 random(7);
  std::uniform_int_distribution<int> code(1, 255);
  for (int round = 0; round < 20; ++round) {
    QString text;
    const int length = 1 + static_cast<int>(random() % 200);
    for (int i = 0; i < length; ++i) {
      int c = code(random);
      if (c == '(' || c == '\r' || c == '\n') c = 'x';  // a line break is written as CR LF
      text += QChar(c);
    }
    form->RichEdit2->setPlainText(text);
    Transmit();
    const std::string expected = text.toLatin1().toStdString();
    ASSERT_EQ(PeerGets(expected.size()), expected) << "round " << round;
  }
}

TEST_F(TransmitTest, ClearWriteBufferEmptiesTheWindowAndLeavesTheIndicator) {
  Connect();
  form->Panel9->SetCaption("On");
  form->ClearWRITEBuffer1->trigger();
  EXPECT_EQ(form->RichEdit2->toPlainText(), "");
  EXPECT_EQ(form->Panel9->Caption(), "On");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TransmitTest, ModeSwitchToggles) {
  QTest::mouseClick(form->Panel5, Qt::LeftButton);
  EXPECT_EQ(form->Panel5->Caption(), "Inverz");
  QTest::mouseClick(form->Panel5, Qt::LeftButton);
  EXPECT_EQ(form->Panel5->Caption(), "Normal");
}

}  // namespace

namespace {
TEST_F(TransmitTest, CtrlEnterInTheTransmitWindowSends) {
  Connect();
  form->show();
  QApplication::setActiveWindow(form.get());
  form->RichEdit2->setFocus();
  form->RichEdit2->setPlainText("hi");
  QTest::keyClick(form->RichEdit2, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(PeerGets(2), "hi");
  EXPECT_EQ(form->RichEdit2->toPlainText(), "hi");  // no line break typed
}
}  // namespace

namespace {
// Lines of printable text, so the transmit window takes it quickly; far more than a
// pseudo-terminal holds while nobody reads the other end.
QString LongText(std::string& bytes) {
  QString text;
  for (int line = 0; line < 6000; ++line) {
    const QString one = QStringLiteral("line %1 abcdefghijklmnopqrstuvwxyz").arg(line, 5, 10, QChar('0'));
    text += one + u'\n';
    bytes += one.toStdString() + "\r\n";
  }
  text.chop(1);
  bytes.resize(bytes.size() - 2);
  return text;
}

TEST_F(TransmitTest, UnlimitedTimeOutWithAPeerThatNeverReadsEndsAsATimeOutAndEverythingGoesOut) {
  Connect();
  form->Edit2->SetText("-1");
  form->Edit2Exit(form->Edit2);
  ASSERT_EQ(form->VC1->WriteTimeout, -1);
  std::string bytes;
  form->RichEdit2->setPlainText(LongText(bytes));
  Transmit();  // returns although the peer has read nothing
  EXPECT_EQ(form->Panel9->Caption(), "On");
  EXPECT_EQ(form->Edit2->Text(), "-1");
  EXPECT_EQ(form->VC1->WriteTimeout, -1);
  std::string got;
  std::thread reader([&] { got = pty.PeerRead(bytes.size(), 10000); });
  EXPECT_TRUE(WaitUntil([&] { return form->Panel9->Caption() == "Off"; }, 10000));
  reader.join();
  EXPECT_TRUE(got == bytes) << got.size() << " of " << bytes.size() << " bytes";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TransmitTest, HangUpDuringATransmissionGivesOneBoxAndTheIndicatorOff) {
  Connect();
  form->Edit2->SetText("-1");
  form->Edit2Exit(form->Edit2);
  std::string bytes;
  form->RichEdit2->setPlainText(LongText(bytes));
  std::thread peer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pty.HangUpPeer();
  });
  Transmit();
  peer.join();
  EXPECT_TRUE(WaitUntil([&] { return form->Panel2->Caption() == "DISCONNECTED"; }));
  QTest::qWait(200);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Write error (5), Input/output error.");
  EXPECT_EQ(form->Panel9->Caption(), "Off");
  EXPECT_EQ(form->Panel9->Color(), clTeal);
  EXPECT_FALSE(form->VC1->Active());
}

TEST_F(TransmitTest, DisconnectWhileSendingTurnsTheIndicatorOff) {
  Connect();
  std::string bytes;
  form->RichEdit2->setPlainText(LongText(bytes));
  form->VC1->WriteTimeout = 0;
  Transmit();
  ASSERT_EQ(form->Panel9->Caption(), "On");
  QTest::mouseClick(form->Panel2, Qt::LeftButton);
  EXPECT_EQ(form->Panel2->Caption(), "DISCONNECTED");
  EXPECT_EQ(form->Panel9->Caption(), "Off");
  EXPECT_TRUE(boxes.empty());
}
}  // namespace
