// The receive log and a device given on the command line, on the main window.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/form1.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/combo_list.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/form_fixture.h"
#include "tests/tools/holder_process.h"
#include "tests/tools/pty_pair.h"
#include "tests/tools/wait_until.h"

namespace {

std::string ReadFile(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class ReceiveLogTest : public FormFixture {
protected:
  std::string Received() const { return form->RichEdit1->Bytes(); }
  // through the guard, as a click runs it
  void Connect(const PtyPair& pty) {
    form->VC1->DeviceName = pty.SlavePath();
    RunGuarded([&] { form->Panel2Click(form->Panel2); });
    ASSERT_EQ(form->Panel2->Caption(), "CONNECTED");
  }
  void Disconnect() {
    form->Panel2Click(form->Panel2);
    ASSERT_EQ(form->Panel2->Caption(), "DISCONNECTED");
  }
  QTemporaryDir dir;
};

TEST_F(ReceiveLogTest, RawBytesBeforeInversionWrittenAtDisconnectAndHangUp) {
  const QString log = dir.filePath("rx.log");
  form->LogReceivedTo(log);
  form->Panel4->SetCaption("Inverz");
  PtyPair pty;
  ConnectTo(pty.SlavePath());
  pty.PeerWrite("\x01\xBE");
  ASSERT_TRUE(WaitUntil([&] { return Received().size() == 10; }));
  Disconnect();  // written out at once, not after the next 100 ms
  EXPECT_EQ(ReadFile(log), "\x01\xBE");

  ConnectTo(pty.SlavePath());  // appended to
  pty.PeerWrite("xyz");
  ASSERT_TRUE(WaitUntil([&] { return Received().size() == 13; }));
  pty.HangUpPeer();
  ASSERT_TRUE(WaitUntil([&] { return form->Panel2->Caption() == "DISCONNECTED"; }));
  EXPECT_EQ(ReadFile(log), "\x01\xBExyz");
  EXPECT_EQ(boxes.size(), 1u);  // the hang-up's own
}

struct FailureCase {
  const char* name;
  std::function<QString(const QString& folder)> make;  // gives the log's name
  bool deleteAfterFirstBytes;
  const char* message;  // "%1" stands for the log's name
};

class ReceiveLogFailure : public ReceiveLogTest,
                          public ::testing::WithParamInterface<FailureCase> {};

// One box, receiving goes on, and the log stays off: no box on later bytes or connects. A FIFO or
// a device is refused at connect without being opened (opening a FIFO waits for a reader).
TEST_P(ReceiveLogFailure, OneBoxThenReceivingGoesOnWithoutTheLog) {
  const FailureCase& c = GetParam();
  const QString file = c.make(dir.path());
  form->LogReceivedTo(file);
  PtyPair pty;
  Connect(pty);
  for (std::size_t round = 0; round < 3; ++round) {
    pty.PeerWrite("ab");
    const std::size_t shown = 8 + 2 * (round + 1);
    ASSERT_TRUE(WaitUntil([&] { return Received().size() == shown; }));
    WaitUntil([] { return false; }, 150);  // past the next write-out
    if (round == 0 && c.deleteAfterFirstBytes) {
      EXPECT_EQ(ReadFile(file), "ab");
      ASSERT_TRUE(QFile::remove(file));
    }
  }
  Disconnect();
  Connect(pty);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front(), QString(c.message).arg(file));
  EXPECT_EQ(form->Panel2->Caption(), "CONNECTED");
  EXPECT_FALSE(QFile::exists(file) && c.deleteAfterFirstBytes);  // not made anew
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveLogFailure,
    ::testing::Values(
        FailureCase{"CannotOpen",
                    [](const QString&) { return QString("/nonexistent-folder/rx.log"); }, false,
                    "Cannot create file %1."},
        FailureCase{"Fifo",
                    [](const QString& folder) {
                      QString name = folder + "/rx.fifo";
                      EXPECT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
                      return name;
                    },
                    false, "Cannot create file %1: not a regular file."},
        FailureCase{"Device", [](const QString&) { return QString("/dev/full"); }, false,
                    "Cannot create file %1: not a regular file."},
        FailureCase{"DeletedWhileLogging", [](const QString& folder) { return folder + "/rx.log"; },
                    true, "Cannot write file %1: the file has been deleted."}),
    [](const auto& row) { return std::string(row.param.name); });

// "Log to File…" and "Stop Logging": the same refusals as --log, said at once; the RECEIVE
// label's tip names the file while a log is written.
TEST_F(ReceiveLogTest, LogFromTheWindowStartsAtOnceAndStops) {
  PtyPair pty;
  Connect(pty);
  const QString fifo = dir.filePath("rx.fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  RunGuarded([&] { form->LogFromWindow(fifo); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front(), QString("Cannot create file %1: not a regular file.").arg(fifo));
  EXPECT_FALSE(form->Logging());
  EXPECT_EQ(form->Label3->toolTip(), "");

  const QString log = dir.filePath("rx.log");
  form->LogFromWindow(log);
  EXPECT_TRUE(form->Logging());
  EXPECT_TRUE(form->Label3->toolTip().endsWith(log)) << form->Label3->toolTip().toStdString();
  pty.PeerWrite("ab");
  ASSERT_TRUE(WaitUntil([&] { return Received().size() == 10; }));
  form->StopLogging();
  EXPECT_EQ(ReadFile(log), "ab");
  EXPECT_EQ(form->Label3->toolTip(), "");
  pty.PeerWrite("cd");
  ASSERT_TRUE(WaitUntil([&] { return Received().size() == 12; }));
  form->LogFromWindow(log);  // appended to, as --log does
  pty.PeerWrite("ef");
  ASSERT_TRUE(WaitUntil([&] { return Received().size() == 14; }));
  Disconnect();
  EXPECT_EQ(ReadFile(log), "abef");
  EXPECT_EQ(boxes.size(), 1u);
}

// What the far end sends never reaches a file of another user's choosing: a link that another
// user planted at the log's name in a folder everybody may write to is refused at connect.
TEST_F(ReceiveLogTest, ALinkThatAnotherUserOwnsIsRefusedWithABox) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link that another user owns can only be made as root";
  const QString shared = dir.filePath("shared");
  ASSERT_TRUE(QDir().mkdir(shared));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  const QString target = dir.filePath("target");
  const QString log = shared + "/serial.log";
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(log).constData()),
            0);
  ASSERT_EQ(::lchown(QFile::encodeName(log).constData(), 65534, 65534), 0);
  form->LogReceivedTo(log);
  PtyPair pty;
  Connect(pty);
  pty.PeerWrite("ab");
  ASSERT_TRUE(WaitUntil([&] { return Received().size() == 10; }));
  Disconnect();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front(),
            QString("Cannot create file %1: the log is a link that another user owns.").arg(log));
  EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ReceiveLogTest, CommandLineDeviceIsAnEntryOfItsOwnUntilAPickReplacesIt) {
  form->UseCommandLineDevice("/dev/pts/77");
  EXPECT_EQ(form->VC1->DeviceName, "/dev/pts/77");
  const int entry = form->ComboBox4->ItemIndex();
  EXPECT_EQ(form->ComboBox4->Text(), "/dev/pts/77");
  EXPECT_EQ(entry, form->ComboBox4->count() - 1);  // after the ports
  EXPECT_EQ(PortTip(entry),
            "/dev/pts/77: the next connect opens /dev/pts/77 (given on the command line; "
            "picking a port replaces it)");
  form->ComboBox4->SetItemIndex(1);
  form->ComboBox4Change(form->ComboBox4);
  form->ComboBox4->OnRefreshTips();
  EXPECT_EQ(form->VC1->DeviceName, "COM2");
  for (int i = 0; i < entry; ++i) EXPECT_FALSE(PortTip(i).contains("command line")) << i;
  EXPECT_EQ(form->ComboBox4->itemText(entry), "/dev/pts/77");  // still there to pick again
}

// A tip that looks like HTML is rich text to Qt: the device path shows as it is, not as markup.
TEST_F(ReceiveLogTest, TipShowsADevicePathWithMarkupAsItIs) {
  const std::string path = "/tmp/<img src=\"/dev/zero\"><b>x</b>";
  form->UseCommandLineDevice(path);
  EXPECT_EQ(PortTip(form->ComboBox4->ItemIndex()),
            QString::fromStdString(path) + ": the next connect opens " +
                QString::fromStdString(path) +
                " (given on the command line; picking a port replaces it)");
}

TEST_F(ReceiveLogTest, TipNamesTheProcessThatHoldsTheDevice) {
  PtyPair pty;
  HolderProcess holder(pty.SlavePath());
  form->UseCommandLineDevice(pty.SlavePath());
  const QString tip = PortTip(form->ComboBox4->ItemIndex());
  EXPECT_TRUE(tip.endsWith(", in use by ui_tests, process " + QString::number(holder.Pid())))
      << tip.toStdString();
  RunGuarded([&] { form->Panel2Click(form->Panel2); });
  EXPECT_EQ(form->Panel2->Caption(), "DISCONNECTED");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front(), QString::fromStdString("Can't open device " + pty.SlavePath() + "."));
}

}  // namespace
