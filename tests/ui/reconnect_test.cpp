// A device that hangs up and comes back under the same path: a pseudo-terminal behind a link that
// is pointed at a new one, and a fake sysfs tree that says where each sits (a pseudo-terminal
// that sits nowhere is what it is: its number may be anyone's next).
#include <gtest/gtest.h>
#include <unistd.h>
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/form1.h"
#include "platform/comm/port_directory.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/form_fixture.h"
#include "tests/tools/pty_pair.h"
#include "tests/tools/wait_until.h"

namespace {

namespace fs = std::filesystem;

struct ReconnectCase {
  const char* name;
  bool reconnect;     // --reconnect given
  const char* first;  // where the first device sits in the fake tree; "": nowhere (a pty)
  const char* second;
  bool connectsAgain;
  uid_t secondOwner = 0;  // who owns the device that comes back; 0: this test's own user
};

class ReconnectTest : public FormFixture, public ::testing::WithParamInterface<ReconnectCase> {
protected:
  // Says in the fake tree that the pseudo-terminal sits at place (a USB port's folder).
  void Place(const PtyPair& pty, const std::string& place) {
    if (place.empty()) return;
    const std::string name = fs::path(pty.SlavePath()).filename().string();
    fs::create_directories(sys / "devices" / place);
    fs::remove_all(sys / "class/tty" / name);  // a pty's number is taken again once free
    fs::create_directories(sys / "class/tty" / name);
    fs::create_directory_symlink(sys / "devices" / place, sys / "class/tty" / name / "device");
  }
  QString Tip() const {
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), form->Panel2->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(form->Panel2, &help);
    return form->Panel2->toolTip();
  }

  QTemporaryDir dir;
  fs::path sys = fs::path(dir.path().toStdString()) / "sys";
};

TEST_P(ReconnectTest, SameDeviceIsConnectedAgain) {
  const ReconnectCase& c = GetParam();
  form->VC1->SetPorts(MakePortDirectory(dir.path().toStdString()));
  const std::string link = dir.path().toStdString() + "/ttyLink";
  const QString log = dir.filePath("rx.log");
  form->LogReceivedTo(log);
  form->ReconnectAfterHangUp(c.reconnect);
  auto first = std::make_unique<PtyPair>();
  Place(*first, c.first);
  ASSERT_EQ(::symlink(first->SlavePath().c_str(), link.c_str()), 0);
  ConnectTo(link);
  first->PeerWrite("one");
  ASSERT_TRUE(WaitUntil([&] { return form->RichEdit1->Bytes().ends_with("one"); }));

  first->HangUpPeer();
  ASSERT_TRUE(WaitUntil([&] { return form->Panel2->Caption() == "DISCONNECTED"; }));
  // a device that sits nowhere cannot be told apart on its return: no promise to wait for it,
  // and the box that comes without the option
  const bool recognisable = *c.first != '\0';
  const bool waits = c.reconnect && recognisable;
  EXPECT_EQ(boxes.size(), waits ? 0u : 1u);
  EXPECT_EQ(Tip().contains("Waiting for " + QString::fromStdString(link)), waits)
      << Tip().toStdString();
  EXPECT_EQ(Tip().contains("cannot be recognised when it returns"), c.reconnect && !recognisable)
      << Tip().toStdString();

  PtyPair second;
  Place(second, c.second);
  // another user's device at the same path and place (the test runs as root, so it can give it)
  if (c.secondOwner != 0) {
    ASSERT_EQ(::getuid(), 0U) << "making another user's device needs root";
    ASSERT_EQ(::chown(second.SlavePath().c_str(), c.secondOwner, static_cast<gid_t>(-1)), 0);
  }
  ASSERT_EQ(::unlink(link.c_str()), 0);
  ASSERT_EQ(::symlink(second.SlavePath().c_str(), link.c_str()), 0);
  if (!c.connectsAgain) {
    QTest::qWait(1500);  // several rounds of looking
    EXPECT_EQ(form->Panel2->Caption(), "DISCONNECTED");
    return;
  }
  ASSERT_TRUE(WaitUntil([&] { return form->Panel2->Caption() == "CONNECTED"; }));
  EXPECT_TRUE(Tip().isEmpty());
  second.PeerWrite("two");
  EXPECT_TRUE(WaitUntil([&] { return form->RichEdit1->Bytes().ends_with("onetwo"); }));
  // the log goes on where it stopped
  EXPECT_TRUE(WaitUntil([&] {
    QFile file(log);
    return file.open(QIODevice::ReadOnly) && file.readAll() == "onetwo";
  }));
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    HangUps, ReconnectTest,
    ::testing::Values(ReconnectCase{"PseudoTerminalNeverReturns", true, "", "", false},
                      ReconnectCase{"SameUsbPortReturns", true, "usb1/1-4", "usb1/1-4", true},
                      ReconnectCase{"OtherUsbPortIsNotIt", true, "usb1/1-4", "usb1/1-2", false},
                      ReconnectCase{"AnotherUsersDeviceIsNotIt", true, "usb1/1-4", "usb1/1-4",
                                    false, 4242},
                      ReconnectCase{"WithoutTheOption", false, "usb1/1-4", "usb1/1-4", false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
