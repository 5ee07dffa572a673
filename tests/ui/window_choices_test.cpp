// The choices the data windows offer beyond the menu bar, in a real window over a pseudo-terminal:
// Enter that sends a line with its ending, the starting text selected at the first focus, flow
// control applied at once, choices kept between starts in a configuration folder of the test's
// own, the free window, find from anywhere and the mark in the receive window's corner.
#include <gtest/gtest.h>

#include <termios.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <string>

#include "app/app_start.h"
#include "app/command_line.h"
#include "app/form1.h"
#include "app/kept_choices.h"
#include "core/transmit_text.h"
#include "data/plot_window.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/corner_mark.h"
#include "platform/ui/receive_find.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"
#include "platform/ui/transmit_edit.h"
#include "tests/tools/form_fixture.h"
#include "tests/tools/pty_pair.h"
#include "tests/tools/wait_until.h"

namespace {

class WindowChoicesTest : public FormFixture {
protected:
  void SetUp() override {
    // a configuration folder of this test's own
    ASSERT_TRUE(config_.isValid());
    savedConfig_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    FormFixture::SetUp();
    Show(*form);
  }
  // Shown and active, so that focus and window shortcuts work as for a user.
  static void Show(TForm1& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void TearDown() override {
    FormFixture::TearDown();
    qputenv("XDG_CONFIG_HOME", savedConfig_);
  }
  void Connect() { ConnectTo(pty.SlavePath()); }

  // Opens target's context menu and triggers the entry at path ("Line End", "CR LF"); gives the
  // menu's entries with their tooltips shown, or an empty list when a step is missing.
  QStringList Choose(QAbstractScrollArea* target, const QStringList& path) {
    QStringList seen;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      const auto close = qScopeGuard([&] { menu->close(); });
      QMenu* in = menu;
      for (qsizetype i = 0; i < path.size(); ++i) {
        QAction* found = nullptr;
        for (QAction* action : in->actions())
          if (action->text() == path[i]) found = action;
        if (!found) return;
        if (i + 1 < path.size()) {
          in = found->menu();
          if (!in) return;
          continue;
        }
        for (const QAction* action : menu->actions())
          if (!action->isSeparator()) seen << action->text();
        if (!menu->toolTipsVisible()) seen << "(tooltips hidden)";
        found->trigger();
      }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            target->viewport()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(target->viewport(), &event);
    return seen;
  }
  void Type(const QString& text, int caretLine) {
    form->RichEdit2->setPlainText(text);
    QTextCursor cursor(form->RichEdit2->document()->findBlockByNumber(caretLine));
    cursor.movePosition(QTextCursor::EndOfBlock);
    form->RichEdit2->setTextCursor(cursor);
  }

  PtyPair pty;

private:
  QTemporaryDir config_;
  QByteArray savedConfig_;
};

struct EnterCase {
  const char* name;
  LineEnd end;
  const char* mode;
  Qt::KeyboardModifiers modifiers;
  std::string sent;    // what the peer gets
  QString left;        // the window's text after it
  QString remembered;  // what Ctrl+Up then brings back
};

class EnterTest : public WindowChoicesTest, public ::testing::WithParamInterface<EnterCase> {};

// "first", "st(65)tus", "last" with the caret at the end of the middle line, then Enter
TEST_P(EnterTest, EnterSendsTheCaretsLineWithItsEnding) {
  const EnterCase& c = GetParam();
  Connect();
  form->SetLineEnd(c.end);
  form->Panel5->SetCaption(c.mode);
  Type("first\nst(65)tus\nlast", 1);
  QTest::keyClick(form->RichEdit2, Qt::Key_Return, c.modifiers);
  EXPECT_EQ(pty.PeerRead(c.sent.size() + 1, 300), c.sent);
  EXPECT_EQ(form->RichEdit2->Text(QStringLiteral("\n")), c.left);
  QTest::keyClick(form->RichEdit2, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(form->RichEdit2->Text(QStringLiteral("\n")), c.remembered);
  EXPECT_TRUE(boxes.empty());
}

std::string Inverted(std::string bytes) {
  for (char& byte : bytes) byte = static_cast<char>(~byte);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EnterTest,
    ::testing::Values(
        EnterCase{"Cr", LineEnd::Cr, "Normal", {}, "stAtus\r", "first\nlast", "st(65)tus"},
        EnterCase{"Lf", LineEnd::Lf, "Normal", {}, "stAtus\n", "first\nlast", "st(65)tus"},
        EnterCase{"CrLf", LineEnd::CrLf, "Normal", {}, "stAtus\r\n", "first\nlast", "st(65)tus"},
        // as TRANSMIT sends "stAtus" and a closing new line: inverted, the last two left out
        EnterCase{"CrLfInverz",
                  LineEnd::CrLf,
                  "Inverz",
                  {},
                  Inverted("stAtus"),
                  "first\nlast",
                  "st(65)tus"},
        // none: Enter breaks the line as always, and nothing is sent or remembered
        EnterCase{"None",
                  LineEnd::None,
                  "Normal",
                  {},
                  "",
                  "first\nst(65)tus\n\nlast",
                  "first\nst(65)tus\n\nlast"},
        EnterCase{"ShiftEnterStartsALine", LineEnd::CrLf, "Normal", Qt::ShiftModifier, "",
                  "first\nst(65)tus\n\nlast", "first\nst(65)tus\n\nlast"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(WindowChoicesTest, EnterWhileDisconnectedKeepsTheLine) {
  form->SetLineEnd(LineEnd::CrLf);
  Type("status", 0);
  QTest::keyClick(form->RichEdit2, Qt::Key_Return);
  EXPECT_EQ(form->RichEdit2->Text(QStringLiteral("\n")), "status");
  Connect();
  QTest::keyClick(form->RichEdit2, Qt::Key_Return);
  EXPECT_EQ(pty.PeerRead(8, 1000), "status\r\n");
  EXPECT_EQ(form->RichEdit2->Text(QStringLiteral("\n")), "");
  QTest::keyClick(form->RichEdit2, Qt::Key_Return);  // an empty line sends its ending
  EXPECT_EQ(pty.PeerRead(2, 1000), "\r\n");
}

TEST_F(WindowChoicesTest, TheFirstFocusSelectsTheUntouchedStartingText) {
  TransmitEdit* edit = form->RichEdit2;
  // a click: the first key replaces the whole starting text
  QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->textCursor().selectedText(), "ab(0)(1)fg");
  QTest::keyClick(edit, Qt::Key_S);
  EXPECT_EQ(edit->Text(), "s");

  // Tab from the receive window, in a window of its own
  TForm1 other;
  Show(other);
  other.RichEdit1->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(other.RichEdit1, Qt::Key_Tab);
  ASSERT_TRUE(other.RichEdit2->hasFocus());
  EXPECT_EQ(other.RichEdit2->textCursor().selectedText(), "ab(0)(1)fg");
  // only the first focus: a click later places the caret as always
  other.RichEdit1->setFocus(Qt::MouseFocusReason);
  QTest::mouseClick(other.RichEdit2->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_FALSE(other.RichEdit2->textCursor().hasSelection());

  // untouched, TRANSMIT sends it as it always did
  TForm1 third;
  Show(third);
  third.VC1->DeviceName = pty.SlavePath();
  third.Panel2Click(third.Panel2);
  ASSERT_EQ(third.Panel2->Caption(), "CONNECTED");
  QTest::mouseClick(third.RichEdit2->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
  QTest::mouseClick(third.BitBtn2, Qt::LeftButton);
  EXPECT_EQ(pty.PeerRead(6, 1000), std::string("ab\0\1fg", 6));
}

TEST_F(WindowChoicesTest, FlowControlFromTheMenuAppliesAtOnceWhileConnected) {
  Connect();
  const auto flowOfPort = [&] {
    termios line{};
    EXPECT_EQ(tcgetattr(pty.SlaveFd(), &line), 0);
    return line;
  };
  EXPECT_EQ(flowOfPort().c_iflag & IXON, 0U);
  Choose(form->RichEdit2, {"Flow Control", "XON/XOFF"});
  EXPECT_EQ(form->VC1->FlowControl, fcXonXoff);
  EXPECT_NE(flowOfPort().c_iflag & IXON, 0U);
  // a pseudo-terminal has no modem lines: RTS/CTS is refused with the usual box, XON/XOFF stays
  Choose(form->RichEdit2, {"Flow Control", "RTS/CTS"});
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_TRUE(boxes.front().startsWith("Error writing dcb")) << boxes.front().toStdString();
  EXPECT_EQ(form->VC1->FlowControl, fcXonXoff);
  EXPECT_EQ(ReadKeptChoices().flow, fcXonXoff);  // the refused choice is not kept
  Choose(form->RichEdit2, {"Flow Control", "None"});
  EXPECT_EQ(flowOfPort().c_iflag & IXON, 0U);
  EXPECT_EQ(ReadKeptChoices().flow, fcNone);
}

// Chosen in the window: written at once to a file in the configuration folder, and a later start
// takes them; the command line's choices hold for their run and are not written.
TEST_F(WindowChoicesTest, ChoicesMadeInTheWindowAreKeptForTheNextStart) {
  EXPECT_TRUE(KeptChoicesFile().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
  EXPECT_FALSE(QFile::exists(KeptChoicesFile()));
  const QStringList receiveMenu = Choose(form->RichEdit1, {"Show Times"});
  EXPECT_TRUE(receiveMenu.contains("Free Window")) << receiveMenu.join(", ").toStdString();
  EXPECT_FALSE(receiveMenu.contains("(tooltips hidden)"));
  Choose(form->RichEdit1, {"Free Window"});
  const QStringList transmitMenu = Choose(form->RichEdit2, {"Line End", "CR LF"});
  EXPECT_TRUE(transmitMenu.contains("Flow Control")) << transmitMenu.join(", ").toStdString();
  EXPECT_FALSE(transmitMenu.contains("(tooltips hidden)"));
  Choose(form->RichEdit2, {"Flow Control", "XON/XOFF"});  // disconnected: kept for the connect
  Choose(form->RichEdit1, {"Plot…"});
  ASSERT_NE(form->Plot(), nullptr);
  EXPECT_TRUE(form->RichEdit1->ShowTimes());
  EXPECT_TRUE(form->FreeWindow());
  EXPECT_EQ(form->LineEnding(), LineEnd::CrLf);
  EXPECT_EQ(form->VC1->FlowControl, fcXonXoff);

  KeptChoices kept = ReadKeptChoices();
  EXPECT_EQ(kept.times, true);
  EXPECT_EQ(kept.freeWindow, true);
  EXPECT_EQ(kept.lineEnd, LineEnd::CrLf);
  EXPECT_EQ(kept.flow, fcXonXoff);
  EXPECT_EQ(kept.plot, true);
  form->Plot()->close();  // closed by the user: closed at the next start
  EXPECT_EQ(ReadKeptChoices().plot, false);

  // the next start: what was kept, but for what the command line says
  const StartRequest request = ParseCommandLine({"serivox", "--line-end", "lf", "--flow", "none"});
  ASSERT_EQ(request.action, StartRequest::Action::OpenWindow);
  TForm1 next;
  ApplyStartChoices(next, request, ReadKeptChoices());
  EXPECT_TRUE(next.RichEdit1->ShowTimes());
  EXPECT_TRUE(next.FreeWindow());
  EXPECT_EQ(next.LineEnding(), LineEnd::Lf);
  EXPECT_EQ(next.VC1->FlowControl, fcNone);
  kept = ReadKeptChoices();
  EXPECT_EQ(kept.lineEnd, LineEnd::CrLf);
  EXPECT_EQ(kept.flow, fcXonXoff);

  // a start with no file at all: the program as specified
  QFile::remove(KeptChoicesFile());
  TForm1 plain;
  ApplyStartChoices(plain, ParseCommandLine({"serivox"}), ReadKeptChoices());
  EXPECT_FALSE(plain.RichEdit1->ShowTimes());
  EXPECT_FALSE(plain.FreeWindow());
  EXPECT_EQ(plain.LineEnding(), LineEnd::None);
  EXPECT_EQ(plain.VC1->FlowControl, fcNone);
}

TEST_F(WindowChoicesTest, AFreeWindowKeepsTheSizeAndPlaceItIsGiven) {
  const QRect pinned = form->geometry();
  form->SetFreeWindow(true);
  const QRect wanted(pinned.x() + 40, pinned.y() + 30, 700, 560);
  form->setGeometry(wanted);
  QTest::qWait(100);
  EXPECT_EQ(form->geometry(), wanted);
  form->SetFreeWindow(false);  // pinned again: it fills the work area
  EXPECT_TRUE(WaitUntil([&] { return form->geometry() == pinned; }, 2000))
      << form->geometry().width() << "x" << form->geometry().height();
}

TEST_F(WindowChoicesTest, CtrlFOpensFindFromAnywhereInTheWindow) {
  form->RichEdit2->setFocus();
  QTest::keyClick(form->RichEdit2, Qt::Key_F, Qt::ControlModifier);
  ASSERT_NE(form->RichEdit1->Find(), nullptr);
  EXPECT_TRUE(form->RichEdit1->Find()->Field()->hasFocus());
}

TEST_F(WindowChoicesTest, TheCornerSaysWhileALogIsWritten) {
  const auto mark = [&]() -> const CornerMark* {
    const auto* found = form->RichEdit1->findChild<CornerMark*>();
    return found && found->isVisible() ? found : nullptr;
  };
  EXPECT_EQ(mark(), nullptr);
  QTemporaryDir dir;
  form->LogFromWindow(dir.filePath("capture.txt"));
  Connect();
  pty.PeerWrite(std::string(3000, 'x'));
  ASSERT_TRUE(WaitUntil([&] { return form->RichEdit1->ReceivedBytes() >= 3008; }, 3000));
  ASSERT_NE(mark(), nullptr);
  EXPECT_EQ(mark()->text(), "LOG capture.txt 2.9 KB");
  // inside the viewport's corner, moving nothing, letting the mouse through
  const QRect port = form->RichEdit1->viewport()->geometry();
  EXPECT_TRUE(port.contains(mark()->geometry())) << mark()->x() << "," << mark()->y();
  EXPECT_TRUE(mark()->testAttribute(Qt::WA_TransparentForMouseEvents));
  form->StopLogging();
  EXPECT_EQ(mark(), nullptr);
}

}  // namespace
