// Saving and loading the setup file.
#include <QDir>
#include <QFile>
#include <QSignalBlocker>
#include <optional>

#include "app/form1.h"
#include "core/line_tables.h"
#include "core/setup_lines.h"
#include "platform/comm/tvacomm.h"
#include "platform/os/os.h"
#include "platform/ui/combo_list.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/exit_edit.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/switch_panel.h"

namespace {

std::string FullName(const QString& fileName) {
  return QDir::toNativeSeparators(fileName).toStdString();
}

}  // namespace

TSetupRecord TForm1::TakeSetup() const {
  TSetupRecord setup;
  setup.receiveFont = ReceiveFont();
  setup.transmitFont = TransmitFont();
  setup.portPosition = PortLineOf(ComboBox4->Text());
  setup.baudPosition = BaudLineOf(ComboBox1->ItemIndex());
  setup.databitsPosition = ComboBox2->ItemIndex();
  setup.stopbitsPosition = ComboBox3->ItemIndex();
  setup.parityPosition = ComboBox5->ItemIndex();
  setup.dtrCaption = Panel6->Caption();
  setup.rtsCaption = Panel7->Caption();
  setup.receiveModeCaption = Panel4->Caption();
  setup.transmitModeCaption = Panel5->Caption();
  setup.receiveTimeoutText = Edit1->Text();
  setup.transmitTimeoutText = Edit2->Text();
  return setup;
}

std::vector<std::string> TForm1::PutSetup(const TSetupRecord& setup) {
  std::vector<std::string> notes;
  SetReceiveFont(setup.receiveFont);
  SetTransmitFont(setup.transmitFont);
  const LineNames port = PortNamedBy(setup.portPosition);
  if (port.kind == LineNames::Entry) {
    const QString entry = QStringLiteral("COM") + QString::number(port.value);
    if (RefreshPortList(entry)) notes.push_back(AbsentPortMessage(port.value));
  } else if (port.kind == LineNames::NoEntry && !commandLineDevice_.empty()) {
    RefreshPortList(commandLineEntry_);  // what a save wrote for the command line's device
  } else {
    ComboBox4->SetItemIndex(-1);
    if (port.kind == LineNames::Nothing) notes.push_back(port.message);
  }
  const LineNames baud = BaudNamedBy(setup.baudPosition);  // may add the rate to the list
  if (static_cast<std::size_t>(ComboBox1->count()) != BaudEntries().size()) {
    const QSignalBlocker blocker(ComboBox1);
    ComboBox1->clear();
    for (const std::string& entry : BaudEntries()) ComboBox1->AddItem(entry);
  }
  ComboBox1->SetItemIndex(baud.value);
  if (baud.kind == LineNames::Nothing) notes.push_back(baud.message);
  ComboBox2->SetItemIndex(setup.databitsPosition);
  ComboBox3->SetItemIndex(setup.stopbitsPosition);
  ComboBox5->SetItemIndex(setup.parityPosition);
  Panel6->SetCaption(setup.dtrCaption);
  Panel7->SetCaption(setup.rtsCaption);
  dtrByHand_ = rtsByHand_ = false;  // the file's captions, whoever made them
  Panel4->SetCaption(setup.receiveModeCaption);
  Panel5->SetCaption(setup.transmitModeCaption);
  Edit1->SetText(setup.receiveTimeoutText);
  Edit2->SetText(setup.transmitTimeoutText);
  return notes;
}

void TForm1::PassSetupOn() {
  // the port list's entry is the next connect's device, unless one came from the command line:
  // that one stays, and the list shows it, until the user picks an entry
  if (!commandLineDevice_.empty())
    RefreshPortList(commandLineEntry_);
  else if (ComboBox4->ItemIndex() >= 0)
    VC1->DeviceName = ComboBox4->Text();
  // the time-out fields keep their texts as loaded; an invalid one counts as 1000, as on leaving it
  VC1->ReadTimeout = TimeoutFromText(Edit1->Text()).value;
  VC1->WriteTimeout = TimeoutFromText(Edit2->Text()).value;
  // a position outside its list changes nothing, as a pick cannot make one; the four go to an
  // open port in one step, so a refusal is one message. The lines' levels stay as they are.
  LineSettings line = VC1->Line();
  if (const auto rate = BaudrateAt(ListPosition(*ComboBox1))) line.baudrate = *rate;
  if (const auto bits = DatabitsAt(ListPosition(*ComboBox2))) line.databits = *bits;
  if (const auto bits = StopbitsAt(ListPosition(*ComboBox3))) line.stopbits = *bits;
  if (const auto parity = ParityAt(ListPosition(*ComboBox5))) line.parity = *parity;
  try {
    VC1->SetLineSettings(line);
  } catch (const EVaCommError&) {
    ShowLineInForce();
    throw;
  }
}

void TForm1::SaveSetup1Click(QObject*) {
  const std::vector<std::string> lines = SetupToLines(TakeSetup(), pixelsPerInch_);
  if (!SaveDialog1->Execute(this)) return;
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  // the old file is replaced only once every byte of the new one is on disk. In a folder that
  // takes no new file, a file that may be written is written in place: all bytes are ready here
  // before it is opened, so it is emptied only just before they go in.
  SaveFile file;
  if (file.Open(EncodeFileName(SaveDialog1->FileName), true))
    throw std::runtime_error("Cannot create file " + FullName(SaveDialog1->FileName));
  if (file.Write(bytes.data(), bytes.size()) || file.Commit())
    throw std::runtime_error("Stream write error");
}

void TForm1::LoadSetup1Click(QObject*) {
  if (!OpenDialog1->Execute(this)) return;
  LoadSetupFile(OpenDialog1->FileName);
}

void TForm1::LoadSetupFile(const QString& fileName) {
  // a FIFO, a device or a folder is refused at once; a setup is a few hundred bytes, and what lies
  // beyond the first kSetupReadLimit bytes is ignored as what follows a zero byte is
  const std::optional<std::string> bytes =
      ReadRegularFile(EncodeFileName(fileName), kSetupReadLimit);
  if (!bytes) throw std::runtime_error("Cannot open file " + FullName(fileName));

  TSetupRecord setup = TakeSetup();
  const SetupLoadResult result = ApplySetupLines(SplitSetupLines(*bytes), setup, pixelsPerInch_);
  const std::vector<std::string> notes = PutSetup(setup);
  RunGuarded([this] { PassSetupOn(); });
  // a line that names what this machine lacks is said, not passed over
  for (const std::string& note : notes) ShowErrorBox(FullName(fileName) + ", " + note);
  if (result.kind != SetupLoadResult::Ok)
    throw std::runtime_error(FromBytes(codePage_, result.Message()).toStdString());
}
