// The five lists and the two time-out fields, driven through the real widgets.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <QApplication>
#include <QTest>

#include "app/form1.h"
#include "core/line_tables.h"
#include "platform/comm/linux/termios2.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/combo_list.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/exit_edit.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/fake_backend.h"
#include "tests/tools/form_fixture.h"
#include "tests/tools/pty_pair.h"
#include "tests/tools/wait_until.h"

namespace {

// The rate the pseudo-terminal's slave side runs at, read through the master.
unsigned SlaveRate(const PtyPair& pty) {
  termios2 settings{};
  if (ioctl(pty.MasterFd(), TCGETS2, &settings) != 0) return 0;
  return settings.c_ospeed;
}

class PortSettingsTest : public FormFixture {
protected:
  void SetUp() override {
    FormFixture::SetUp();
    form->show();  // the keys and the focus need an active window
    QApplication::setActiveWindow(form.get());
  }
  void Connect(const PtyPair& pty) { ConnectTo(pty.SlavePath()); }
  // A pick with the keyboard: each arrow press picks the next entry, as the user sees it.
  void PickWithKeys(ComboList* list, int position) {
    list->setFocus();
    while (list->ItemIndex() < position) QTest::keyClick(list, Qt::Key_Down);
    while (list->ItemIndex() > position) QTest::keyClick(list, Qt::Key_Up);
  }
};

TEST_F(PortSettingsTest, ListsHoldTheirEntriesInOrder) {
  auto entries = [](const ComboList* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    return texts;
  };
  EXPECT_EQ(entries(form->ComboBox4), QStringList({"COM1", "COM2", "COM3", "COM4"}));
  EXPECT_EQ(entries(form->ComboBox1),
            QStringList({"110",    "300",     "600",     "1200",    "2400",   "4800",
                         "9600",   "14400",   "19200",   "38400",   "56000",  "57600",
                         "115200", "128000",  "256000",  "230400",  "250000", "460800",
                         "921600", "1000000", "1500000", "2000000", "3000000"}));
  EXPECT_EQ(entries(form->ComboBox2), QStringList({"4", "5", "6", "7", "8"}));
  EXPECT_EQ(entries(form->ComboBox3), QStringList({"1", "1,5", "2"}));
  EXPECT_EQ(entries(form->ComboBox5), QStringList({"None", "Odd", "Even", "Mark", "Space"}));
}

TEST_F(PortSettingsTest, PickWhileDisconnectedWaitsForTheConnect) {
  PtyPair pty;
  PickWithKeys(form->ComboBox1, 12);
  EXPECT_EQ(form->VC1->Baudrate(), br115200);
  Connect(pty);
  EXPECT_EQ(SlaveRate(pty), 115200u);
}

TEST_F(PortSettingsTest, RatePickedWhileConnectedChangesTheOpenPortAtOnce) {
  PtyPair pty;
  Connect(pty);
  EXPECT_EQ(SlaveRate(pty), 110u);
  PickWithKeys(form->ComboBox1, 6);
  EXPECT_EQ(form->ComboBox1->Text(), "9600");
  EXPECT_EQ(SlaveRate(pty), 9600u);
  termios old{};  // as stty and other tools read it
  ASSERT_EQ(tcgetattr(pty.MasterFd(), &old), 0);
  EXPECT_EQ(cfgetospeed(&old), static_cast<speed_t>(B9600));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PortSettingsTest, PortPickedWhileConnectedWaitsForTheNextConnect) {
  PtyPair pty;
  Connect(pty);
  PickWithKeys(form->ComboBox4, 2);
  EXPECT_EQ(form->VC1->DeviceName, "COM3");
  EXPECT_TRUE(form->VC1->Active());
  // the open port goes on as it was; the next connect would open "COM3" (not tried here: it
  // could be a real device of this machine)
  pty.PeerWrite("x");
  EXPECT_TRUE(WaitUntil([&] { return form->RichEdit1->Bytes().back() == 'x'; }));
  EXPECT_TRUE(boxes.empty());
}

// A pick that the open port refuses (a pseudo-terminal has 8 bits, no parity and no 1.5 stop
// bits): one box, and the list shows again what is in force.
struct RefusedPickCase {
  const char* name;
  ComboList* TForm1::*list;
  Qt::Key key;
  const char* inForce;
};

class RefusedPickTest : public PortSettingsTest,
                        public ::testing::WithParamInterface<RefusedPickCase> {};

TEST_P(RefusedPickTest, ListReturnsToTheSettingInForce) {
  const RefusedPickCase& c = GetParam();
  PtyPair pty;
  Connect(pty);
  ComboList* list = form.get()->*c.list;
  list->setFocus();
  QTest::keyClick(list, c.key);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.back(), "Error writing dcb (22), Invalid argument.");
  EXPECT_EQ(list->Text(), c.inForce);
  EXPECT_TRUE(form->VC1->Active());
  // the next pick starts from there: the same refusal again, not a step further
  QTest::keyClick(list, c.key);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(list->Text(), c.inForce);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RefusedPickTest,
    ::testing::Values(RefusedPickCase{"ParityOdd", &TForm1::ComboBox5, Qt::Key_Down, "None"},
                      RefusedPickCase{"SevenBits", &TForm1::ComboBox2, Qt::Key_Up, "8"},
                      RefusedPickCase{"OneAndAHalfStopBits", &TForm1::ComboBox3, Qt::Key_Down,
                                      "1"}),
    [](const auto& row) { return std::string(row.param.name); });

// The rates past the old list's end, picked while connected to a pseudo-terminal; the last rows are
// a rate given at start (--baud), which gets an entry of its own among the others by its value.
struct FastRateCase {
  const char* name;
  int position;
  unsigned rate;
  int extra;  // the run's extra rate, 0: none
};

class FastRateTest : public PortSettingsTest, public ::testing::WithParamInterface<FastRateCase> {
protected:
  void SetUp() override {
    if (GetParam().extra > 0) {
      ASSERT_TRUE(OfferBaudrate(GetParam().extra));
    }
    PortSettingsTest::SetUp();
  }
  void TearDown() override {
    PortSettingsTest::TearDown();
    ForgetAddedBaudrates();
  }
};

TEST_P(FastRateTest, PickReachesTheOpenLine) {
  const FastRateCase& c = GetParam();
  PtyPair pty;
  Connect(pty);
  PickWithKeys(form->ComboBox1, c.position);
  EXPECT_EQ(form->ComboBox1->Text(), std::to_string(c.rate));
  EXPECT_EQ(SlaveRate(pty), c.rate);
  EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
  EXPECT_EQ(form->ComboBox1->count(), c.extra > 0 ? 24 : 23);
}

INSTANTIATE_TEST_SUITE_P(Rates, FastRateTest,
                         ::testing::Values(FastRateCase{"Rate230400", 15, 230400, 0},
                                           FastRateCase{"Rate250000", 16, 250000, 0},
                                           FastRateCase{"Rate460800", 17, 460800, 0},
                                           FastRateCase{"Rate921600", 18, 921600, 0},
                                           FastRateCase{"Rate1000000", 19, 1000000, 0},
                                           FastRateCase{"Rate1500000", 20, 1500000, 0},
                                           FastRateCase{"Rate2000000", 21, 2000000, 0},
                                           FastRateCase{"Rate3000000", 22, 3000000, 0},
                                           FastRateCase{"AddedRate76800", 15, 76800, 76800},
                                           FastRateCase{"AddedRate500000", 18, 500000, 500000},
                                           FastRateCase{"AddedRate4000000", 23, 4000000, 4000000}),
                         [](const auto& row) { return std::string(row.param.name); });

// A driver that takes 1000000 but refuses 3000000.
class SlowDriverTest : public FormFixture {
protected:
  void SetUp() override {
    device = fake;
    FormFixture::SetUp();
  }
  std::shared_ptr<FakeDevice> fake = std::make_shared<FakeDevice>();
};

TEST_F(SlowDriverTest, ARateTheDriverRefusesGivesTheLineSettingsError) {
  ConnectTo("/dev/ttyFake0");
  form->ComboBox1->SetItemIndex(19);
  form->ComboBox1Click(form->ComboBox1);
  EXPECT_EQ(fake->line.baudrate, br1000000);
  EXPECT_TRUE(boxes.empty());
  fake->failures[FakeCall::WriteSettings] = std::make_error_code(std::errc::invalid_argument);
  form->ComboBox1->SetItemIndex(22);
  RunGuarded([&] { form->ComboBox1Click(form->ComboBox1); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.back(), "Error writing dcb (22), Invalid argument.");
  EXPECT_EQ(fake->line.baudrate, br1000000);      // the line goes on as it was
  EXPECT_EQ(form->ComboBox1->Text(), "1000000");  // and the list shows it
  EXPECT_TRUE(form->VC1->Active());
}

struct TimeoutCase {
  const char* name;
  const char* text;
  int timeout;
  const char* fieldAfter;
};

class TimeoutFieldTest : public PortSettingsTest,
                         public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(TimeoutFieldTest, LeavingTheFieldSetsTheTimeout) {
  const TimeoutCase& c = GetParam();
  for (auto [field, timeout] :
       {std::pair{form->Edit1, &form->VC1->ReadTimeout}, {form->Edit2, &form->VC1->WriteTimeout}}) {
    field->setFocus();
    field->SetText(c.text);
    QTest::keyClick(field, Qt::Key_Tab);  // the focus leaves the field
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(*timeout, c.timeout);
    EXPECT_EQ(field->Text(), c.fieldAfter);
  }
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TimeoutFieldTest,
    ::testing::Values(TimeoutCase{"Plain", "250", 250, "250"},
                      TimeoutCase{"LeadingBlankKept", " 250", 250, " 250"},
                      TimeoutCase{"TrailingBlank", "250 ", 1000, "1000"},
                      TimeoutCase{"Empty", "", 1000, "1000"},
                      TimeoutCase{"Negative", "-5", -5, "-5"}, TimeoutCase{"Plus", "+5", 5, "+5"},
                      TimeoutCase{"Hex", "0XFA", 250, "0XFA"},
                      TimeoutCase{"SignedHex", "-$FA", 1000, "1000"},
                      TimeoutCase{"Largest", "2147483647", 2147483647, "2147483647"},
                      TimeoutCase{"Overflow", "2147483648", 1000, "1000"},
                      TimeoutCase{"AllOnes", "$FFFFFFFF", -1, "$FFFFFFFF"},
                      TimeoutCase{"Exponent", "1e3", 1000, "1000"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PortSettingsTest, PortTipsNameTheDeviceOrSayThereIsNone) {
  for (int i = 0; i < form->ComboBox4->count(); ++i) {
    const QString tip = PortTip(i);
    EXPECT_TRUE(tip.startsWith(form->ComboBox4->itemText(i))) << tip.toStdString();
    EXPECT_TRUE(tip.contains("/dev/") || tip.contains("no such")) << tip.toStdString();
  }
}

}  // namespace

#include <QHelpEvent>
#include <filesystem>
#include <fstream>

#include "platform/comm/port_directory.h"

namespace {
namespace fs = std::filesystem;

// An adapter plugged in while the program runs shows up in the tips when the list opens.
TEST_F(PortSettingsTest, TipsAreTakenAnewWhenTheListOpens) {
  std::string pattern = (fs::temp_directory_path() / "serivox-tips-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path root(pattern);
  form->VC1->SetPorts(MakePortDirectory(root.string()));
  fs::create_directories(root / "sys/class/tty");
  form->ComboBox4->showPopup();
  form->ComboBox4->hidePopup();
  EXPECT_TRUE(PortTip(0).contains("no such"));

  fs::create_directories(root / "sys/devices/usb1/1-1/1-1:1.0/ttyUSB0");
  std::ofstream(root / "sys/devices/usb1/1-1/product") << "FT232R USB UART\n";
  fs::create_directories(root / "sys/class/tty/ttyUSB0");
  fs::create_directory_symlink(root / "sys/devices/usb1/1-1/1-1:1.0/ttyUSB0",
                               root / "sys/class/tty/ttyUSB0/device");
  form->ComboBox4->showPopup();
  form->ComboBox4->hidePopup();
  const QString tip = PortTip(0);
  EXPECT_TRUE(tip.contains(QString::fromStdString((root / "dev/ttyUSB0").string())))
      << tip.toStdString();
  EXPECT_TRUE(tip.contains("FT232R USB UART")) << tip.toStdString();
  EXPECT_TRUE(PortTip(1).contains("no such"));
  fs::remove_all(root);
}

// A machine with more ports than the old list had: every one is an entry, read again each time the
// list opens; a selected one that leaves stays, marked, until it returns.
class MorePortsTest : public PortSettingsTest {
protected:
  void SetUp() override {
    PortSettingsTest::SetUp();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    fs::create_directories(root / "sys/class/tty");
    for (int i = 0; i < 6; ++i) Plug(i);
    form->VC1->SetPorts(MakePortDirectory(root.string()));
  }
  void TearDown() override {
    fs::remove_all(root);
    PortSettingsTest::TearDown();
  }
  // A USB adapter ttyUSB<i> in USB port 1-<i + 1>.
  void Plug(int i) {
    const std::string name = "ttyUSB" + std::to_string(i);
    const fs::path usb = root / ("sys/devices/usb1/1-" + std::to_string(i + 1));
    fs::create_directories(usb / "1-1:1.0" / name);
    std::ofstream(usb / "product") << "Adapter " << i << "\n";
    fs::create_directories(root / "sys/class/tty" / name);
    fs::create_directory_symlink(usb / "1-1:1.0" / name, root / "sys/class/tty" / name / "device");
  }
  void Unplug(int i) { fs::remove_all(root / "sys/class/tty" / ("ttyUSB" + std::to_string(i))); }
  QStringList Opened() {
    form->ComboBox4->showPopup();
    form->ComboBox4->hidePopup();
    QStringList texts;
    for (int i = 0; i < form->ComboBox4->count(); ++i) texts << form->ComboBox4->itemText(i);
    return texts;
  }
  bool Marked(int i) const { return form->ComboBox4->itemData(i, Qt::ForegroundRole).isValid(); }
  QString Dev(int i) const {
    return QString::fromStdString((root / "dev").string()) + "/ttyUSB" + QString::number(i);
  }

  std::string pattern = (fs::temp_directory_path() / "serivox-ports-XXXXXX").string();
  fs::path root;
};

TEST_F(MorePortsTest, EveryPortIsAnEntryReadAgainWhenTheListOpens) {
  EXPECT_EQ(Opened(), QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"}));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(PortTip(i), "COM" + QString::number(i + 1) + " opens " + Dev(i) + " (Adapter " +
                              QString::number(i) + ")");
    EXPECT_FALSE(Marked(i));
  }
  PickWithKeys(form->ComboBox4, 5);
  EXPECT_EQ(form->VC1->DeviceName, "COM6");
  EXPECT_EQ(form->VC1->Ports().Resolve(6), Dev(5).toStdString());

  Plug(6);  // plugged in later
  EXPECT_EQ(Opened(), QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7"}));
  EXPECT_EQ(form->ComboBox4->Text(), "COM6");

  Unplug(5);  // the selected adapter leaves: COM6 stays, marked; COM7 is its own number now
  Unplug(6);
  EXPECT_EQ(Opened(), QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"}));
  EXPECT_EQ(form->ComboBox4->Text(), "COM6");
  EXPECT_TRUE(Marked(5));
  EXPECT_TRUE(PortTip(5).contains("not on this machine now")) << PortTip(5).toStdString();
  EXPECT_FALSE(Marked(4));

  Plug(5);  // back again
  EXPECT_EQ(Opened(), QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"}));
  EXPECT_FALSE(Marked(5));
  EXPECT_TRUE(PortTip(5).endsWith("(Adapter 5)")) << PortTip(5).toStdString();

  PickWithKeys(form->ComboBox4, 2);  // a port that leaves while not selected just goes
  Unplug(5);
  EXPECT_EQ(Opened(), QStringList({"COM1", "COM2", "COM3", "COM4", "COM5"}));
  EXPECT_TRUE(boxes.empty());
}

// Of COM1 to COM4, those the machine lacks are greyed and say "(absent)", and can still be picked;
// a connect that fails says why in the tooltip of the entry picked in the window, as for a device
// named on the command line.
TEST_F(MorePortsTest, AbsentPortsAreGreyedAndAFailedConnectSaysWhy) {
  for (int i = 2; i < 6; ++i) Unplug(i);
  EXPECT_EQ(Opened(), QStringList({"COM1", "COM2", "COM3", "COM4"}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Marked(i), i >= 2) << i;
    EXPECT_EQ(PortTip(i).contains("(absent)"), i >= 2) << PortTip(i).toStdString();
  }
  PickWithKeys(form->ComboBox4, 2);
  EXPECT_EQ(form->VC1->DeviceName, "COM3");
  RunGuarded([&] { form->Panel2Click(form->Panel2); });
  ASSERT_EQ(boxes, std::vector<QString>{"Invalid port number (COM3)"});
  EXPECT_EQ(form->Panel2->Caption(), "DISCONNECTED");
  EXPECT_TRUE(PortTip(2).endsWith("; the last connect failed: No such file or directory"))
      << PortTip(2).toStdString();
  EXPECT_FALSE(PortTip(1).contains("failed")) << PortTip(1).toStdString();

  Plug(2);  // plugged in: present again, and no longer marked
  EXPECT_EQ(Opened(), QStringList({"COM1", "COM2", "COM3", "COM4"}));
  EXPECT_FALSE(Marked(2));
  EXPECT_TRUE(Marked(3));
}

// A device given on the command line is an entry of its own: a port of the machine shows as its
// COM entry, anything else by its name after the ports.
TEST_F(MorePortsTest, CommandLineDeviceIsItsOwnEntry) {
  form->UseCommandLineDevice(Dev(4).toStdString());
  EXPECT_EQ(form->ComboBox4->Text(), "COM5");
  EXPECT_TRUE(PortTip(4).startsWith("COM5: the next connect opens " + Dev(4)))
      << PortTip(4).toStdString();

  PtyPair pty;
  form->UseCommandLineDevice(pty.SlavePath());
  const QString path = QString::fromStdString(pty.SlavePath());
  EXPECT_EQ(Opened(), QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", path}));
  EXPECT_EQ(form->ComboBox4->currentText(), path);
  EXPECT_FALSE(Marked(6));  // present: it is no port that has left
  EXPECT_EQ(PortTip(6), path + ": the next connect opens " + path +
                            " (given on the command line; picking a port replaces it)");
  EXPECT_TRUE(PortTip(4).endsWith("(Adapter 4)")) << PortTip(4).toStdString();
  PickWithKeys(form->ComboBox4, 1);
  EXPECT_EQ(form->VC1->DeviceName, "COM2");
  PickWithKeys(form->ComboBox4, 6);  // the device's entry stays for the run
  EXPECT_EQ(form->VC1->DeviceName, pty.SlavePath());
  Connect(pty);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
