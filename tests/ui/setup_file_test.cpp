// Saving and loading the setup through the real menu items and file dialogs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/form1.h"
#include "core/line_tables.h"
#include "platform/comm/linux/termios2.h"
#include "platform/comm/port_directory.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/combo_list.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/exit_edit.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/form_fixture.h"
#include "tests/tools/pty_pair.h"
#include "tests/tools/wait_until.h"

namespace {

const char kStartSetup[] =
    "1\r\n-2147483640\r\n-16\r\nMS Sans Serif\r\n0\r\n12\r\ny\r\ny\r\nn\r\nn\r\n"
    "0\r\n0\r\n4\r\n0\r\n0\r\n-U\r\n-U\r\nNormal\r\nNormal\r\n1000\r\n1000\r\n";

QByteArray ReadAll(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class SetupFileTest : public FormFixture {
protected:
  QString Path(const QString& name) const { return dir.filePath(name); }

  // Answers the next file dialog by typing name (or cancelling when name is empty).
  void AnswerDialog(const QString& name, QString* title = nullptr, QStringList* filters = nullptr) {
    QTimer::singleShot(0, [=] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      if (title) *title = dialog->windowTitle();
      if (filters) {
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(combo, nullptr);
        for (int i = 0; i < combo->count(); ++i) *filters << combo->itemText(i);
      }
      if (name.isEmpty()) {
        dialog->reject();
        return;
      }
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(edit, nullptr);
      edit->setText(name);
      static_cast<QDialog*>(dialog)->accept();
    });
  }
  void Save(const QString& name) {
    form->SaveDialog1->FileName = name;
    form->SaveSetup1->trigger();
  }
  void Load(const QString& name) {
    form->OpenDialog1->FileName = name;
    form->LoadSetup1->trigger();
  }

  QTemporaryDir dir;
};

// The dialogs answer by themselves when a file name is preset: the tests below that preset one
// still go through the real dialog, accepted with the preset name.
class PresetAnswer {
public:
  PresetAnswer() {
    QObject::connect(&timer_, &QTimer::timeout, [] {
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
        static_cast<QDialog*>(dialog)->accept();
    });
    timer_.start(5);
  }

private:
  QTimer timer_;
};

TEST_F(SetupFileTest, SaveThroughTheDialogWritesTheStartSetupByteForByte) {
  QString title;
  QStringList filters;
  AnswerDialog(Path("first"), &title, &filters);
  form->SaveSetup1->trigger();
  EXPECT_EQ(title, "SAVE SETUP");
  EXPECT_EQ(filters, QStringList({"com-setup  (cst)", "all (*.*)"}));
  // a name typed without extension gets ".cst"
  const QByteArray bytes = ReadAll(Path("first.cst"));
  EXPECT_EQ(bytes.size(), 106);
  EXPECT_EQ(bytes, QByteArray(kStartSetup));
  EXPECT_EQ(form->SaveDialog1->FileName, Path("first.cst"));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SetupFileTest, LoadThroughTheDialogAndCancelTouchNothingElse) {
  QString title;
  AnswerDialog(QString(), &title);
  form->LoadSetup1->trigger();
  EXPECT_EQ(title, "LOAD SETUP");
  EXPECT_TRUE(boxes.empty());

  WriteAll(Path("mode.cst"),
           QByteArray(kStartSetup).replace("Normal\r\nNormal", "normal\r\nInverz"));
  AnswerDialog(Path("mode.cst"));
  form->LoadSetup1->trigger();
  EXPECT_EQ(form->Panel4->Caption(), "normal");
  EXPECT_EQ(form->Panel5->Caption(), "Inverz");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SetupFileTest, RoundTripRightAfterStartChangesOnlyTheTransmitFont) {
  PresetAnswer answer;
  const TSetupRecord before = form->TakeSetup();
  Save(Path("round.cst"));
  Load(Path("round.cst"));
  const TSetupRecord after = form->TakeSetup();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(after.receiveFont, before.receiveFont);
  EXPECT_EQ(after.transmitFont, before.receiveFont);
  EXPECT_NE(before.transmitFont, before.receiveFont);
  TSetupRecord expected = before;
  expected.transmitFont = before.receiveFont;
  EXPECT_EQ(SetupToLines(after, 96), SetupToLines(expected, 96));
}

TEST_F(SetupFileTest, LoadFailuresKeepEarlierStepsAndReportTheLine) {
  PresetAnswer answer;
  WriteAll(Path("short.cst"), "1\n0\n-20\nLiberation Mono\n2\n12\n");
  Load(Path("short.cst"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "List index out of bounds (6)");
  EXPECT_EQ(form->ReceiveFont().Name(), "Liberation Mono");
  EXPECT_EQ(form->ReceiveFont().Height, -16);
  EXPECT_EQ(form->ReceiveFont().Style, 0u);
  EXPECT_EQ(form->TransmitFont().Height, -11);

  WriteAll(Path("red.cst"), "1\nred\n");
  Load(Path("red.cst"));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "'red' is not a valid integer value.");

  Load(Path("missing.cst"));
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2], "Cannot open file " + QDir::toNativeSeparators(Path("missing.cst")) + ".");
}

struct RefusedCase {
  const char* name;
  std::function<QString(const QString& folder)> make;  // gives the full name to load
};

class SetupFileRefusedTest : public SetupFileTest,
                             public ::testing::WithParamInterface<RefusedCase> {};

// Only a regular file is read; opening one that is not never waits for a writer.
TEST_P(SetupFileRefusedTest, NotARegularFileIsRefusedAtOnce) {
  PresetAnswer answer;
  const QString name = GetParam().make(dir.path());
  const TSetupRecord before = form->TakeSetup();
  // should the load wait on a FIFO, a writer comes by after a while, so that the test ends
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 300 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done) return;
    const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  Load(name);
  done = true;
  writer.join();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Cannot open file " + QDir::toNativeSeparators(name) + ".");
  EXPECT_EQ(form->TakeSetup(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SetupFileRefusedTest,
    ::testing::Values(RefusedCase{"fifo",
                                  [](const QString& folder) {
                                    QString name = folder + "/fifo.cst";
                                    EXPECT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600),
                                              0);
                                    return name;
                                  }},
                      RefusedCase{"device",
                                  [](const QString& folder) {
                                    QString name = folder + "/device.cst";
                                    EXPECT_TRUE(QFile::link(QStringLiteral("/dev/null"), name));
                                    return name;
                                  }}),
    [](const auto& row) { return std::string(row.param.name); });

// Markup in a line of the file or in its name is shown as it is, in the real box: as rich text an
// image tag would have the box read the file it names (/dev/zero, without end), and a heading or
// bold letters would fake the message.
struct MarkupCase {
  const char* name;
  const char* fileName;
  const char* firstLine;  // nullptr: the file is a FIFO, refused by name
  const char* message;    // "%1" stands for the image file, "%2" for the full file name
};

class SetupMarkupTest : public SetupFileTest, public ::testing::WithParamInterface<MarkupCase> {};

TEST_P(SetupMarkupTest, ShownAsPlainTextAndNothingIsRead) {
  const MarkupCase& c = GetParam();
  const QString image = Path("image.png");
  WriteAll(image, "not read");
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(image).constData(), IN_OPEN), 0);
  const QString name = Path(c.fileName);
  if (c.firstLine)
    WriteAll(name, QString(c.firstLine).arg(image).toUtf8() + "\r\n");
  else
    ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);

  SetErrorBoxSink(nullptr);  // the real box
  Qt::TextFormat format = Qt::AutoText;
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    format = label->textFormat();
    shown = label->text().remove(QChar(0x200B));  // the box's break opportunities in long runs
    box->accept();
  });
  RunGuarded([&] { form->LoadSetupFile(name); });
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown.toStdString(), QString(c.message)
                                     .replace("%1", image)
                                     .replace("%2", QDir::toNativeSeparators(name))
                                     .toStdString());
  char event[256];
  EXPECT_LT(::read(watch, event, sizeof event), 0) << "the box opened the image file";
  ::close(watch);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupMarkupTest,
    ::testing::Values(MarkupCase{"ImageInALine", "image.cst", "<img src=\"%1\"><h1>Heading</h1>",
                                 "'<img src=\"%1\"><h1>Heading</h1>' is not a valid integer "
                                 "value."},
                      MarkupCase{"BoldFileName", "<b>x.cst", nullptr, "Cannot open file %2."}),
    [](const auto& row) { return std::string(row.param.name); });

// A file of one 5 MB line fails with a message that quotes its start only; a 5 MB caption loads.
TEST_F(SetupFileTest, HugeLinesLoadOrFailWithAReadableMessage) {
  PresetAnswer answer;
  WriteAll(Path("huge.cst"), QByteArray(5 << 20, '7') + "x");
  Load(Path("huge.cst"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "'" + QString(200, QLatin1Char('7')) + QChar(0x2026) +
                          "' is not a valid integer value.");

  const QByteArray caption(5 << 20, 'U');
  WriteAll(Path("caption.cst"), QByteArray(kStartSetup).replace("-U\r\n-U", "-U\r\n" + caption));
  Load(Path("caption.cst"));
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(form->Panel7->Caption().size(), static_cast<std::size_t>(caption.size()));
  EXPECT_FALSE(form->Panel7->grab().isNull());  // painted
}

TEST_F(SetupFileTest, LoadedSettingsReachTheComponent) {
  PresetAnswer answer;
  QByteArray file(kStartSetup);
  file.replace("\r\n0\r\n0\r\n4\r\n0\r\n0\r\n", "\r\n2\r\n12\r\n3\r\n2\r\n99\r\n");
  file.replace("1000\r\n1000\r\n", "$1F4\r\nabc\r\n");
  WriteAll(Path("settings.cst"), file);
  Load(Path("settings.cst"));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->ComboBox4->Text(), "COM3");
  EXPECT_EQ(form->ComboBox5->ItemIndex(), -1);  // 99 is outside the list
  EXPECT_EQ(form->Edit2->Text(), "abc");
  EXPECT_EQ(form->VC1->DeviceName, "COM3");
  EXPECT_EQ(form->VC1->Baudrate(), br115200);
  EXPECT_EQ(form->VC1->Databits(), db7);
  EXPECT_EQ(form->VC1->Stopbits(), sb2);
  EXPECT_EQ(form->VC1->Parity(), paNone);
  EXPECT_EQ(form->VC1->ReadTimeout, 500);
  EXPECT_EQ(form->VC1->WriteTimeout, 1000);
  // saving now writes -1 for the list with nothing selected
  Save(Path("again.cst"));
  EXPECT_TRUE(ReadAll(Path("again.cst")).contains("\r\n-1\r\n-U\r\n"));
}

TEST_F(SetupFileTest, SaveIntoAMissingFolderSaysSo) {
  const QString name = Path("no/such/folder/x.cst");
  AnswerDialog(name);  // typed whole: the dialog does not insist that the folder exists
  form->SaveSetup1->trigger();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Cannot create file " + QDir::toNativeSeparators(name) + ".");
}

TEST_F(SetupFileTest, FailedWriteKeepsTheOldFile) {
  PresetAnswer answer;
  const QByteArray old = "an old setup that must survive\r\n";
  WriteAll(Path("keep.cst"), old);
  // the file system refuses every byte past the 50th, as a full disk would
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 50;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Save(Path("keep.cst"));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Stream write error.");
  EXPECT_EQ(ReadAll(Path("keep.cst")), old);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
            QStringList({"keep.cst"}));  // no temporary left
}

// Runs as a user without rights over what it did not make: root gives up its file rights on this
// thread for the while.
class AsNobody {
public:
  AsNobody() : wasRoot_(::geteuid() == 0) {
    if (wasRoot_) ::setfsuid(65534);
  }
  ~AsNobody() {
    if (wasRoot_) ::setfsuid(0);
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;

private:
  bool wasRoot_;
};

TEST_F(SetupFileTest, SaveInAFolderThatTakesNoNewFileWritesAWritableFileInPlace) {
  PresetAnswer answer;
  ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
  const QString name = Path("locked/keep.cst");
  WriteAll(name, "an old setup\r\n");
  ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0666), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(Path("locked")).constData(), 0555), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  {
    AsNobody nobody;
    const QByteArray probe = QFile::encodeName(Path("locked/probe"));
    ASSERT_LT(::open(probe.constData(), O_WRONLY | O_CREAT, 0600), 0)
        << "the folder takes new files";
    Save(name);
    Save(Path("locked/new.cst"));
  }
  ::chmod(QFile::encodeName(Path("locked")).constData(), 0755);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "Cannot create file " + QDir::toNativeSeparators(Path("locked/new.cst")) + ".");
  EXPECT_EQ(ReadAll(name), QByteArray(kStartSetup));
  EXPECT_EQ(QDir(Path("locked")).entryList(QDir::Files), QStringList({"keep.cst"}));
}

TEST_F(SetupFileTest, LoadWhileConnectedAppliesTheLinesAndShowsARefusal) {
  PresetAnswer answer;
  PtyPair pty;
  form->VC1->DeviceName = pty.SlavePath();
  form->Panel2Click(form->Panel2);
  ASSERT_TRUE(form->VC1->Active());
  QByteArray file(kStartSetup);
  file.replace("\r\n0\r\n0\r\n4\r\n0\r\n0\r\n",
               "\r\n0\r\n6\r\n3\r\n0\r\n2\r\n");  // 9600, 7 bits, even parity
  WriteAll(Path("even.cst"), file);
  Load(Path("even.cst"));
  ASSERT_EQ(boxes.size(), 1u);  // a pseudo-terminal has 8 bits and no parity: one message
  EXPECT_EQ(boxes[0], "Error writing dcb (22), Invalid argument.");
  // the port goes on as it was, and the lists and the component show what is in force
  EXPECT_EQ(form->ComboBox1->Text(), "110");
  EXPECT_EQ(form->ComboBox2->Text(), "8");
  EXPECT_EQ(form->ComboBox5->Text(), "None");
  EXPECT_EQ(form->VC1->Baudrate(), br110);
  EXPECT_EQ(form->VC1->Databits(), db8);
  EXPECT_EQ(form->VC1->Parity(), paNone);
  EXPECT_TRUE(form->VC1->Active());
}

// A device from the command line outlasts a loaded setup's port until the user picks one, and the
// list goes on showing it.
TEST_F(SetupFileTest, LoadKeepsTheCommandLineDeviceUntilAPick) {
  PresetAnswer answer;
  PtyPair pty;
  form->UseCommandLineDevice(pty.SlavePath());
  QByteArray file(kStartSetup);
  file.replace("\r\n0\r\n0\r\n4\r\n0\r\n0\r\n", "\r\n2\r\n12\r\n4\r\n0\r\n0\r\n");
  WriteAll(Path("com3.cst"), file);
  Load(Path("com3.cst"));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->ComboBox4->Text(), pty.SlavePath());
  EXPECT_EQ(form->VC1->DeviceName, pty.SlavePath());
  form->Panel2Click(form->Panel2);
  EXPECT_EQ(form->Panel2->Caption(), "CONNECTED");
  termios2 line{};
  ASSERT_EQ(ioctl(pty.SlaveFd(), TCGETS2, &line), 0);
  EXPECT_EQ(line.c_ospeed, 115200u);
  form->Panel2Click(form->Panel2);

  form->ComboBox4->SetItemIndex(1);
  form->ComboBox4Change(form->ComboBox4);
  Load(Path("com3.cst"));
  EXPECT_EQ(form->VC1->DeviceName, "COM3");  // picked once: the setup's port is the device again
  EXPECT_EQ(form->ComboBox4->Text(), "COM3");
}

// The port and rate lines on a machine with five ports: what a file names is what the lists show
// and what a save writes again; a name the machine lacks is said, with the file, line and value.
struct NamedLinesCase {
  const char* name;
  const char* port;  // line 11 as the file holds it
  const char* rate;  // line 12
  const char* portShown;
  const char* rateShown;
  int bitsPerSecond;  // the component's rate after the load
  const char* box;    // after the file's name; nullptr: none
  const char* savedPort;
  const char* savedRate;
};

class NamedLinesTest : public SetupFileTest, public ::testing::WithParamInterface<NamedLinesCase> {
protected:
  void SetUp() override {
    SetupFileTest::SetUp();
    const std::filesystem::path root = dir.filePath("root").toStdString();
    for (int i = 0; i < 5; ++i) {
      const std::string name = "ttyUSB" + std::to_string(i);
      const std::filesystem::path tty =
          root / "sys/devices/usb1" / ("1-" + std::to_string(i + 1)) / "1-1:1.0" / name;
      const std::filesystem::path link = root / "sys/class/tty" / name;
      std::filesystem::create_directories(tty);
      std::filesystem::create_directories(link);
      std::filesystem::create_directory_symlink(tty, link / "device");
    }
    form->VC1->SetPorts(MakePortDirectory(root.string()));
  }
  void TearDown() override {
    SetupFileTest::TearDown();
    ForgetAddedBaudrates();
  }
};

TEST_P(NamedLinesTest, LoadShowsWhatTheFileNamesAndSaveKeepsIt) {
  const NamedLinesCase& c = GetParam();
  PresetAnswer answer;
  QByteArray file(kStartSetup);
  file.replace("\r\n0\r\n0\r\n4\r\n0\r\n0\r\n",
               QByteArray("\r\n") + c.port + "\r\n" + c.rate + "\r\n4\r\n0\r\n0\r\n");
  WriteAll(Path("named.cst"), file);
  Load(Path("named.cst"));
  if (c.box) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Path("named.cst") + ", " + c.box);
  } else {
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
  }
  EXPECT_EQ(form->ComboBox4->Text(), c.portShown);
  EXPECT_EQ(form->ComboBox1->Text(), c.rateShown);
  EXPECT_EQ(BaudrateValue(form->VC1->Baudrate()), c.bitsPerSecond);
  Save(Path("again.cst"));
  const QList<QByteArray> lines = ReadAll(Path("again.cst")).split('\n');
  ASSERT_GE(lines.size(), 12);
  EXPECT_EQ(lines[10], QByteArray(c.savedPort) + "\r");
  EXPECT_EQ(lines[11], QByteArray(c.savedRate) + "\r");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NamedLinesTest,
    ::testing::Values(
        NamedLinesCase{"OldPortAndRate", "2", "12", "COM3", "115200", 115200, nullptr, "2", "12"},
        NamedLinesCase{"PortPastCom4", "4", "6", "COM5", "9600", 9600, nullptr, "4", "6"},
        NamedLinesCase{"PortTheMachineLacks", "6", "0", "COM7", "110", 110,
                       "line 11: 6 names COM7, which this machine does not have.", "6", "0"},
        NamedLinesCase{"PortNamingNothing", "-7", "0", "", "110", 110, "line 11: -7 names no port.",
                       "-1", "0"},
        NamedLinesCase{"AppendedRate", "0", "230400", "COM1", "230400", 230400, nullptr, "0",
                       "230400"},
        NamedLinesCase{"RateTheListLacks", "0", "76800", "COM1", "76800", 76800, nullptr, "0",
                       "76800"},
        NamedLinesCase{"RateNamingNothing", "0", "99", "COM1", "", 110,
                       "line 12: 99 names no rate (a list position from 0 to 14, or a rate of "
                       "110 bits per second or more)",
                       "0", "-1"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
