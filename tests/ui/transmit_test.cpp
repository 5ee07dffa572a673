// TRANSMIT, the transmit mode, the busy indicator and "Clear WRITE Buffer" through a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <functional>
#include <random>
#include <thread>

#include "app/form1.h"
#include "core/transmit_text.h"
#include "data/file_send.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/exit_edit.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/switch_panel.h"
#include "platform/ui/transmit_edit.h"
#include "tests/tools/form_fixture.h"
#include "tests/tools/pty_pair.h"
#include "tests/tools/wait_until.h"

namespace {

// gtest builds a new fixture object for each test, so every test has its own form and its own
// pseudo-terminal, and bytes one test leaves unread cannot turn up in the next.
class TransmitTest : public FormFixture {
protected:
  void Connect() { ConnectTo(pty.SlavePath()); }
  void Transmit() { QTest::mouseClick(form->BitBtn2, Qt::LeftButton); }
  // Everything the peer gets until a quiet spell.
  std::string PeerGets(std::size_t expected) { return pty.PeerRead(expected, 1000); }

  PtyPair pty;
};

// The two texts make 3 + 10 = 13 bytes, the line break going out as CR LF, and 14 are asked for.
// The history keeps the text as typed, so it is compared with a plain line feed.
TEST_F(TransmitTest, CtrlUpAndCtrlDownBringBackTheTextsSent) {
  Connect();
  for (const QString& text : {QString("one"), QString("two\nlines")}) {
    form->RichEdit2->setPlainText(text);
    Transmit();
  }
  EXPECT_EQ(PeerGets(14), "onetwo\r\nlines");
  form->RichEdit2->setPlainText("draft");
  // Presses Ctrl with the key and gives the window's text, its lines joined by a line feed instead
  // of the CR LF that Text() uses by default.
  const auto step = [&](Qt::Key key) {
    QTest::keyClick(form->RichEdit2, key, Qt::ControlModifier);
    return form->RichEdit2->Text(QStringLiteral("\n"));
  };
  EXPECT_EQ(step(Qt::Key_Up), "two\nlines");
  EXPECT_EQ(step(Qt::Key_Up), "one");
  // At the oldest text a further step up stays where it is; it neither wraps round nor empties the
  // window.
  EXPECT_EQ(step(Qt::Key_Up), "one");
  EXPECT_EQ(step(Qt::Key_Down), "two\nlines");
  // Stepping down past the newest sent text must give back the unsent draft that was in the window
  // when the walk began.
  EXPECT_EQ(step(Qt::Key_Down), "draft");
  step(Qt::Key_Up);
  Transmit();  // a text from the history is sent as typed
  EXPECT_EQ(PeerGets(11), "two\r\nlines");
}

// The mode is the caption put on Panel5 before sending, and sent is exactly what the peer must
// read.
struct FileCase {
  const char* name;
  std::string bytes;
  const char* mode;
  std::string sent;
};

// As 7 and 256 share no factor, any 256 bytes in a row hold each value once; index 37 gives 259 %
// 256 = 3. A shorter result is the beginning of a longer one, which the inverted case and the
// stopped transmission below both rely on.
std::string EveryByte(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 256);
  return bytes;
}

// Works on its own copy, so the caller's bytes stay as they were. The complement is computed as an
// int and cut back to one byte: 0x41 becomes 0xBE.
std::string Inverted(std::string bytes) {
  for (char& byte : bytes) byte = static_cast<char>(~byte);
  return bytes;
}

// WithParamInterface only adds the parameter. TestWithParam would bring in a second testing::Test
// base, as TransmitTest already has one.
class SendFileTest : public TransmitTest, public ::testing::WithParamInterface<FileCase> {};

// raw: no "(n)" conversion; inverted as typed text is, the last two bytes left out
TEST_P(SendFileTest, PeerReceivesTheFileInPieces) {
  const FileCase& c = GetParam();
  QTemporaryDir dir;
  const QString name = dir.filePath("sent.bin");
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(c.bytes.data(), static_cast<qint64>(c.bytes.size()));
  // Closing writes out what QFile still buffers; without it SendFile could find a file shorter
  // than c.bytes.
  file.close();
  Connect();
  form->Panel5->SetCaption(c.mode);
  form->SendFile(name);
  // the next piece goes once the last has drained: the event loop runs while the peer reads
  std::string got;
  EXPECT_TRUE(WaitUntil(
      [&] {
        // Asks for what is still due plus one, so a surplus byte is caught. The unsigned
        // subtraction cannot wrap as long as a read gives no more than was asked for. The short 10
        // ms limit returns control to the event loop, which has to send the next piece.
        got += pty.PeerRead(c.sent.size() + 1 - got.size(), 10);
        return form->Panel9->Caption() == "Off";
      },
      10000));
  // Off may be seen before a late surplus byte has been read, so one more byte is waited for.
  got += pty.PeerRead(1, 100);
  EXPECT_EQ(got, c.sent);
  EXPECT_FALSE(form->SendingFile());
  EXPECT_TRUE(boxes.empty());
}

// In a file "(65)" stays four characters, while as typed text it would become "A". Inverted, 9000
// bytes leave 8998, and a file of two bytes leaves none; the indicator must still come back to Off
// then, as it must for an empty file. The names become part of the test names, so they have to be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Files, SendFileTest,
    ::testing::Values(FileCase{"Raw", "(65)" + EveryByte(20000), "Normal",
                               "(65)" + EveryByte(20000)},
                      FileCase{"Inverted", EveryByte(9000), "Inverz", Inverted(EveryByte(8998))},
                      FileCase{"InvertedTwoBytesSendNothing", "ab", "Inverz", ""},
                      FileCase{"Empty", "", "Normal", ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(TransmitTest, SendingAFileStopsOnRequestAndAFifoIsRefused) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("fifo");
  // By default, opening a fifo for reading blocks until somebody opens it for writing, and here
  // nobody does. The form must therefore refuse it without waiting, or the test would hang.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  Connect();
  RunGuarded([&] { form->SendFile(fifo); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front(), QString("Cannot open file %1.").arg(fifo));
  EXPECT_EQ(form->Panel9->Caption(), "Off");

  const QString name = dir.filePath("big.bin");
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(EveryByte(std::size_t{4} << 20).data(), qint64{4} << 20);
  file.close();
  // The stop follows with no event loop in between, so only what SendFile handed over at once, or
  // had already queued, can still reach the peer.
  form->SendFile(name);
  form->StopSendingFile();
  const std::string got = PeerGets(std::size_t{4} << 20);
  EXPECT_GT(got.size(), 0u);
  // The file has 4194304 bytes, so a stop that did nothing would exceed this bound by far.
  EXPECT_LE(got.size(), 2 * FileSend::PieceBytes);
  // What did go out must be the unbroken beginning of the file; EveryByte of the received length
  // is exactly that.
  EXPECT_EQ(got, EveryByte(got.size()));
  EXPECT_TRUE(WaitUntil([&] { return form->Panel9->Caption() == "Off"; }));
}

struct SendCase {
  const char* name;
  QString text;
  const char* mode;
  std::string sent;
};

class SendTest : public TransmitTest, public ::testing::WithParamInterface<SendCase> {};

// The conversion is checked from the window to the wire: groups such as "(65)", line breaks, the
// code page and the inverted mode with its two bytes left out.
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

// "ABC (198)" converts to 41 42 43 20 C6; inverted without the last two, BE BD BC remains. Any
// caption but exactly "Normal" inverts, so "normal" turns "ABC" into the single byte BE. The first
// case gives its length of 6 because the zero byte would otherwise end the string. A group that is
// never closed goes out as typed.
INSTANTIATE_TEST_SUITE_P(
    Texts, SendTest,
    ::testing::Values(SendCase{"StartLine", "ab(0)(1)fg", "Normal", std::string("ab\0\1fg", 6)},
                      SendCase{"Example", "ABC (198)", "Normal", "ABC \xC6"},
                      SendCase{"ExampleInverted", "ABC (198)", "Inverz", "\xBE\xBD\xBC"},
                      SendCase{"TwoLines", "A\nB", "Normal", "A\r\nB"},
                      SendCase{"TwoBytesInvertedSendNothing", "(1)(2)", "Inverz", ""},
                      SendCase{"OneByteInvertedSendsNothing", "x", "Inverz", ""},
                      SendCase{"OtherCaptionInverts", "ABC", "normal", "\xBE"},
                      SendCase{"OutsideLatin1", QString::fromUtf8("\xC5\x91\xC3\xA9"), "Normal",
                               "?\xE9"},
                      SendCase{"UnclosedGroup", "a(65", "Normal", "a(65"}),
    [](const auto& row) { return std::string(row.param.name); });

// The two reasons for doing nothing are tested apart: first a closed port with text in the window,
// then an open port with an empty window. The indicator must not go On in either.
TEST_F(TransmitTest, NothingHappensWithThePortClosedOrTheWindowEmpty) {
  Transmit();
  EXPECT_EQ(form->Panel9->Caption(), "Off");
  Connect();
  form->RichEdit2->clear();
  Transmit();
  EXPECT_EQ(form->Panel9->Caption(), "Off");
  EXPECT_EQ(PeerGets(1), "");
}

struct CodePageCase {
  const char* name;
  CodePage page;
  QString text;
  std::string sent;
};

class CodePageSendTest : public TransmitTest, public ::testing::WithParamInterface<CodePageCase> {
protected:
  // gtest runs the constructor before SetUp, so the code page is already chosen when the base
  // fixture sets up. The parameter can be read this early.
  CodePageSendTest() { codePage = GetParam().page; }
};

// Typed text goes out in the code page of the locale; what it lacks goes out as one "?" per
// character.
TEST_P(CodePageSendTest, TextGoesOutInTheCodePage) {
  const CodePageCase& c = GetParam();
  Connect();
  form->RichEdit2->setPlainText(c.text);
  Transmit();
  EXPECT_EQ(PeerGets(c.sent.size() + 1), c.sent);

  // every byte but "(" and the line breaks, typed as its character, goes out as itself
  std::mt19937 random(7);
  std::uniform_int_distribution<int> code(1, 255);
  for (int round = 0; round < 20; ++round) {
    std::string bytes;
    // Gives 1 to 200 characters and never zero, since an empty window sends nothing.
    const int length = 1 + static_cast<int>(random() % 200);
    for (int i = 0; i < length; ++i) {
      int b = code(random);
      // A "(" could open a group: "(65)" would arrive as one byte instead of four. Putting an "x"
      // in its place keeps the length as drawn.
      if (b == '(' || b == '\r' || b == '\n') b = 'x';  // a line break is written as CR LF
      bytes += static_cast<char>(b);
    }
    form->RichEdit2->setPlainText(FromBytes(c.page, bytes));
    Transmit();
    // A failed round ends the test, because bytes left over from it would shift the comparison in
    // the rounds that follow.
    ASSERT_EQ(PeerGets(bytes.size()), bytes) << "round " << round;
  }
}

// Windows-1250 has ő and ű at F5 and FB. Windows-1252 lacks them in both cases, hence four
// question marks, but has € at 80 and é at E9. The emoji takes two UTF-16 units in a QString and
// must still give one "?", not two.
INSTANTIATE_TEST_SUITE_P(
    Pages, CodePageSendTest,
    ::testing::Values(CodePageCase{"HungarianIn1250", CodePage::Windows1250,
                                   QString::fromUtf8("őűŐŰ€é"), "\xF5\xFB\xD5\xDB\x80\xE9"},
                      CodePageCase{"HungarianIn1252", CodePage::Windows1252,
                                   QString::fromUtf8("őűŐŰ€é"), "????\x80\xE9"},
                      CodePageCase{"OutsideTheBmpIsOneQuestionMark1250", CodePage::Windows1250,
                                   QString::fromUtf8("a\U0001F600(65)"), "a?A"},
                      CodePageCase{"OutsideTheBmpIsOneQuestionMark1252", CodePage::Windows1252,
                                   QString::fromUtf8("\U0001F600õ"), "?\xF5"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(TransmitTest, ClearWriteBufferEmptiesTheWindowAndLeavesTheIndicator) {
  Connect();
  // Set by hand with nothing being sent, so if the menu entry touched the indicator, the caption
  // would change.
  form->Panel9->SetCaption("On");
  form->ClearWRITEBuffer1->trigger();
  EXPECT_EQ(form->RichEdit2->toPlainText(), "");
  EXPECT_EQ(form->Panel9->Caption(), "On");
  EXPECT_TRUE(boxes.empty());
}

// The caption is more than a label: the other tests choose the mode for sending just by setting
// it, so its spelling matters.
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
  // The key must reach the window as it does for a user, so the form is shown and active and the
  // transmit window has the focus.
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
  // A line has 37 characters and 39 bytes with CR LF, so 6000 lines come to 233998 bytes once the
  // last break is gone. The caller must pass an empty string, as the bytes are appended.
  for (int line = 0; line < 6000; ++line) {
    const QString one =
        QStringLiteral("line %1 abcdefghijklmnopqrstuvwxyz").arg(line, 5, 10, QChar('0'));
    text += one + u'\n';
    bytes += one.toStdString() + "\r\n";
  }
  // The last line has no break: one character goes from the text, and the two bytes of CR LF from
  // what the peer is to get.
  text.chop(1);
  bytes.resize(bytes.size() - 2);
  return text;
}

TEST_F(TransmitTest, UnlimitedTimeOutWithAPeerThatNeverReadsEndsAsATimeOutAndEverythingGoesOut) {
  Connect();
  form->Edit2->SetText("-1");
  // The exit handler is called directly and carries the field's text over to the component's
  // WriteTimeout.
  form->Edit2Exit(form->Edit2);
  ASSERT_EQ(form->VC1->WriteTimeout, -1);
  std::string bytes;
  form->RichEdit2->setPlainText(LongText(bytes));
  Transmit();  // returns although the peer has read nothing
  EXPECT_EQ(form->Panel9->Caption(), "On");
  EXPECT_EQ(form->Edit2->Text(), "-1");
  EXPECT_EQ(form->VC1->WriteTimeout, -1);
  std::string got;
  // The peer reads on its own thread because this one must run the event loop, which sends the
  // rest of the text while the reader makes room.
  std::thread reader([&] { got = pty.PeerRead(bytes.size(), 10000); });
  EXPECT_TRUE(WaitUntil([&] { return form->Panel9->Caption() == "Off"; }, 10000));
  // The reader thread writes got, so it may be looked at only after the join.
  reader.join();
  // Compared inside EXPECT_TRUE so that a failure prints the two sizes, not some 234000 bytes
  // twice.
  EXPECT_TRUE(got == bytes) << got.size() << " of " << bytes.size() << " bytes";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TransmitTest, HangUpDuringATransmissionGivesOneBoxAndTheIndicatorOff) {
  Connect();
  form->Edit2->SetText("-1");
  form->Edit2Exit(form->Edit2);
  std::string bytes;
  form->RichEdit2->setPlainText(LongText(bytes));
  // With an unlimited time-out and nobody reading, the hang-up has to come from a second thread
  // while the main one transmits. By 300 ms the pseudo-terminal is full and text is still waiting.
  std::thread peer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pty.HangUpPeer();
  });
  Transmit();
  peer.join();
  EXPECT_TRUE(WaitUntil([&] { return form->Panel2->Caption() == "DISCONNECTED"; }));
  // Leaves time for a second box to appear; without the wait, the count of one would prove little.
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
  // Set on the component itself, past the field. The peer never reads and the text is more than
  // the pseudo-terminal holds, so part of it is still pending when the user disconnects.
  form->VC1->WriteTimeout = 0;
  Transmit();
  ASSERT_EQ(form->Panel9->Caption(), "On");
  QTest::mouseClick(form->Panel2, Qt::LeftButton);
  EXPECT_EQ(form->Panel2->Caption(), "DISCONNECTED");
  EXPECT_EQ(form->Panel9->Caption(), "Off");
  EXPECT_TRUE(boxes.empty());
}
// A long line is held in pieces; editing at and near the joints and sending must give exactly the
// text the user sees, as one line.
struct PieceEditCase {
  const char* name;
  int offset;  // where the cursor goes: this far from the start of the line's second piece
  std::function<void(QWidget*)> keys;
  // Changes the text in place. The argument at is the cursor's index in the joined text, where
  // joints take up no position.
  std::function<void(QString& text, int at)> expected;  // the same edit on the joined text
};

class PieceEditTest : public TransmitTest, public ::testing::WithParamInterface<PieceEditCase> {};

TEST_P(PieceEditTest, EditsAtTheJointsKeepTheLineWhole) {
  const PieceEditCase& c = GetParam();
  Connect();
  form->show();
  QApplication::setActiveWindow(form.get());
  TransmitEdit* edit = form->RichEdit2;
  edit->setFocus();
  edit->clear();
  // groups cut by the joints: the piece length is no multiple of the pattern's
  QString text;
  // long enough for a dozen pieces, short enough for the pseudo-terminal to take it in one write
  while (text.size() < qsizetype{12} * TransmitEdit::PieceLength) text += QStringLiteral("ab(65)c");
  QApplication::clipboard()->setText(text);
  edit->paste();
  QApplication::processEvents();
  ASSERT_GT(edit->document()->blockCount(), 2);
  ASSERT_EQ(edit->Text(), text);

  const QTextBlock second = edit->document()->findBlockByNumber(1);
  // A block separator takes one position in the document but none in the joined text. If the first
  // piece had 100 characters, the second would start at position 101, which is index 100 in the
  // text.
  const int joint = second.position() - 1;  // in the joined text, the second piece starts here
  QTextCursor cursor = edit->textCursor();
  // a selection across a joint copies as one line
  cursor.setPosition(second.position() - 3);
  // Six document positions are selected, one of them the separator, which leaves two characters
  // before the joint and three after it.
  cursor.setPosition(second.position() + 3, QTextCursor::KeepAnchor);
  edit->setTextCursor(cursor);
  edit->copy();
  EXPECT_EQ(QApplication::clipboard()->text(),
            text.mid(joint - 2, 5));  // the joint is no character

  cursor.setPosition(second.position() + c.offset);
  edit->setTextCursor(cursor);
  c.keys(edit);
  QApplication::processEvents();
  // From here text holds the edited line, and both the window and the bytes sent are measured
  // against it.
  c.expected(text, joint + c.offset);
  EXPECT_EQ(edit->Text(), text);

  Transmit();
  // The expected bytes come from the program's own conversion, so this test is about the editing
  // alone; the conversion has its fixed examples in SendTest.
  const std::string sent = ConvertTransmitText(text.toStdString());
  EXPECT_EQ(PeerGets(sent.size()), sent);
}

// more than a piece can take before it is cut
const QString kManyTyped = QString(TransmitEdit::PieceLength + 50, u'7') + QStringLiteral("(66)");
// Key and modifiers are captured by value because the returned function runs long after this call
// has ended.
const auto kKey = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return [key, modifiers](QWidget* w) { QTest::keyClick(w, key, modifiers); };
};

// Offset -1 is the end of the first piece, so Delete there removes index at + 1, the first
// character of the second piece. In the Left case one step must pass the joint and a character, so
// "z" lands at at - 1; a cursor stopped by the joint would put it at at. Undo has to restore the
// line however it was cut in between.
INSTANTIATE_TEST_SUITE_P(
    Edits, PieceEditTest,
    ::testing::Values(
        PieceEditCase{"BackspaceAtAPieceStartDeletesTheCharacterBeforeTheJoint", 0,
                      kKey(Qt::Key_Backspace),
                      [](QString& text, int at) { text.remove(at - 1, 1); }},
        PieceEditCase{"DeleteAtAPieceEndDeletesTheCharacterAfterTheJoint", -1, kKey(Qt::Key_Delete),
                      [](QString& text, int at) { text.remove(at + 1, 1); }},
        PieceEditCase{"EnterAtAJointBreaksTheLine", 0, kKey(Qt::Key_Return),
                      [](QString& text, int at) { text.insert(at, "\r\n"); }},
        PieceEditCase{"EnterInsideALaterPieceBreaksTheLine", 5, kKey(Qt::Key_Return),
                      [](QString& text, int at) { text.insert(at, "\r\n"); }},
        PieceEditCase{"LeftPassesTheJointInOneStep", 0,
                      [](QWidget* w) {
                        QTest::keyClick(w, Qt::Key_Left);
                        QTest::keyClicks(w, "z");
                      },
                      [](QString& text, int at) { text.insert(at - 1, "z"); }},
        PieceEditCase{"TypingPastTwiceThePieceLengthCutsThePieceAgain", 3,
                      [](QWidget* w) {
                        const int pieces = qobject_cast<TransmitEdit*>(w)->document()->blockCount();
                        QTest::keyClicks(w, kManyTyped);
                        QApplication::processEvents();
                        EXPECT_GT(qobject_cast<TransmitEdit*>(w)->document()->blockCount(), pieces);
                      },
                      [](QString& text, int at) { text.insert(at, kManyTyped); }},
        PieceEditCase{"EnterThenUndoGivesTheLineBack", 5,
                      [](QWidget* w) {
                        QTest::keyClick(w, Qt::Key_Return);
                        QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
                      },
                      [](QString&, int) {}}),
    [](const auto& row) { return std::string(row.param.name); });
}  // namespace
