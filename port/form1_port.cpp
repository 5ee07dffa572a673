// Line settings, time-outs, the connection switch and the line switches.
#include <QLabel>
#include <QSignalBlocker>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "app/form1.h"
#include "core/captions.h"
#include "core/line_tables.h"
#include "core/network_device.h"
#include "core/read_integer_text.h"
#include "core/setup_lines.h"
#include "data/receive_log.h"
#include "platform/comm/port_directory.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/combo_list.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/exit_edit.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/switch_panel.h"

void ApplyPortNumber(TVaComm& comm, const ComboList& portList) {
  comm.PortNum = portList.ItemIndex() + 1;
}

void ApplyBaudrate(TVaComm& comm, std::uint16_t position) {
  if (const auto rate = BaudrateAt(position)) comm.SetBaudrate(*rate);
}

void ApplyDatabits(TVaComm& comm, std::uint16_t position) {
  if (const auto bits = DatabitsAt(position)) comm.SetDatabits(*bits);
}

void ApplyStopbits(TVaComm& comm, std::uint16_t position) {
  if (const auto bits = StopbitsAt(position)) comm.SetStopbits(*bits);
}

void ApplyParity(TVaComm& comm, std::uint16_t position) {
  if (const auto parity = ParityAt(position)) comm.SetParity(*parity);
}

std::uint16_t ListPosition(const ComboList& list) {
  return static_cast<std::uint16_t>(list.ItemIndex());
}

namespace {
template <typename Entries>
void Fill(ComboList* list, const Entries& entries, int selected) {
  list->clear();
  for (const auto& entry : entries) list->AddItem(std::string(entry));
  list->SetItemIndex(selected);
}

// An invalid text becomes the default; a valid one stays as typed.
void TimeoutFromField(ExitEdit* field, int& timeout) {
  const IntegerReading reading = TimeoutFromText(field->Text());
  timeout = reading.value;
  if (!reading.valid) field->SetText(kDefaultTimeoutText);
}

void SwitchLine(SwitchPanel* panel, void (TVaComm::*setLine)(bool), TVaComm* comm, bool& byHand) {
  if (panel->Caption() == kLineCleared) {
    if (comm->Active()) {
      (comm->*setLine)(true);
      panel->SetCaption(kLineSet);
      panel->SetColor(clRed);
      byHand = true;
    }
  } else if (comm->Active()) {
    (comm->*setLine)(false);
    panel->SetCaption(kLineCleared);
    panel->SetColor(clNavy);
    byHand = true;
  }
}
}  // namespace

void TForm1::FillLineLists() {
  Fill(ComboBox4, kPortEntries, kPortDefault);
  ApplyPortNumber(*VC1, *ComboBox4);
  RefreshPortList();
  Fill(ComboBox1, BaudEntries(), kBaudDefault);
  ApplyBaudrate(*VC1, ListPosition(*ComboBox1));
  Fill(ComboBox3, kStopbitsEntries, kStopbitsDefault);
  ApplyStopbits(*VC1, ListPosition(*ComboBox3));
  Fill(ComboBox2, kDatabitsEntries, kDatabitsDefault);
  ApplyDatabits(*VC1, ListPosition(*ComboBox2));
  Fill(ComboBox5, kParityEntries, kParityDefault);
  ApplyParity(*VC1, ListPosition(*ComboBox5));
}

namespace {
constexpr int kReconnectLookMs = 250;  // how often a hung-up device is looked for
// A server that accepts and drops at once is tried after pauses that grow up to kLongestPauseMs;
// they start short again only after a connection has lasted kLivedMs.
constexpr int kLongestPauseMs = 5000;
constexpr int kLivedMs = 10000;

// Who keeps the device from us, or what this user lacks to open it; empty when neither.
QString AccessNote(const PortDirectory& ports, const std::string& device) {
  const PortAccess access = ports.Access(device);
  QString note;
  if (!access.holder.empty()) note += QStringLiteral(", ") + QString::fromStdString(access.holder);
  if (!access.noPermission.empty())
    note += QStringLiteral("; no permission: ") + QString::fromStdString(access.noPermission);
  return note;
}

// What a device name that reaches another machine does, for its tooltip; empty for any other.
QString NetworkNote(const std::string& device) {
  const NetworkDeviceKind* kind = NetworkDeviceKindOf(device);
  if (!kind) return {};
  return QStringLiteral(", ") +
         QString::fromUtf8(kind->what.data(), static_cast<qsizetype>(kind->what.size()));
}
}  // namespace

namespace {
// The port number of an entry "COMn", 0 for any other entry.
int ComNumberOf(const QString& entry) { return PortLineOf(entry.toStdString()) + 1; }

QString ComEntry(int number) { return QStringLiteral("COM") + QString::number(number); }
}  // namespace

bool TForm1::RefreshPortList(const QString& keep) {
  const std::vector<SerialPortInfo> ports = VC1->Ports().List();
  // COM1 to COM4 always, as the list has always had them; then every further port there is, and
  // the entry to keep (a port that has left stays, marked, rather than vanish while selected)
  constexpr int kAlways = static_cast<int>(kPortEntries.size());
  std::set<int> numbers;
  for (const SerialPortInfo& port : ports)
    if (const int number = ComNumberOf(QString::fromStdString(port.comName)); number > kAlways)
      numbers.insert(number);
  const QString selected = keep.isNull() ? ComboBox4->currentText() : keep;
  const int kept = ComNumberOf(selected);
  const int gone = kept > kAlways && !numbers.contains(kept) ? kept : 0;
  if (gone > 0) numbers.insert(gone);
  QStringList entries;
  for (const std::string_view entry : kPortEntries)
    entries << QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size()));
  for (const int number : numbers) entries << ComEntry(number);
  if (!commandLineEntry_.isEmpty() && !entries.contains(commandLineEntry_))
    entries << commandLineEntry_;

  QStringList shown;
  for (int i = 0; i < ComboBox4->count(); ++i) shown << ComboBox4->itemText(i);
  if (shown != entries || selected != ComboBox4->currentText()) {
    const QSignalBlocker blocker(ComboBox4);
    ComboBox4->clear();
    ComboBox4->addItems(entries);
    ComboBox4->SetItemIndex(selected.isEmpty() ? -1 : static_cast<int>(entries.indexOf(selected)));
  }

  for (int i = 0; i < ComboBox4->count(); ++i) {
    const QString name = ComboBox4->itemText(i);
    const int number = ComNumberOf(name);
    const bool hasLeft = gone > 0 && number == gone;
    bool present = false;
    QString tip = name + QStringLiteral(
                             " (absent): no such serial port on this machine; it can be "
                             "picked, and a connect to it fails");
    if (hasLeft)
      tip = name + QStringLiteral(
                       ": not on this machine now; a connect fails until it returns, and the "
                       "list shows it again when it does");
    for (const SerialPortInfo& port : ports) {
      if (QString::fromStdString(port.comName) != name) continue;
      present = true;
      tip = name + QStringLiteral(" opens ") + QString::fromStdString(port.device);
      if (!port.description.empty())
        tip += QStringLiteral(" (") + QString::fromStdString(port.description) + u')';
      tip += AccessNote(VC1->Ports(), port.device);
    }
    if (name == commandLineEntry_) {
      present = true;
      tip = name + QStringLiteral(": the next connect opens ") + DecodeFileName(commandLinePath_) +
            NetworkNote(commandLinePath_) +
            QStringLiteral(" (given on the command line; picking a port replaces it)") +
            AccessNote(VC1->Ports(), commandLinePath_);
    }
    // why the last connect to this entry failed, in the system's words
    if (lastConnectError_ != 0 && name == lastConnectEntry_ && !lastConnectReason_.empty())
      tip += QStringLiteral("; the last connect failed: ") +
             QString::fromStdString(lastConnectReason_);
    ComboBox4->setItemData(i, PlainTip(tip), Qt::ToolTipRole);
    // a port that has left, or one of COM1 to COM4 that the machine lacks, looks so (it can still
    // be picked)
    const bool absent = hasLeft || (!present && number >= 1 && number <= kAlways);
    ComboBox4->setItemData(
        i,
        absent ? QVariant(ComboBox4->palette().color(QPalette::Disabled, QPalette::Text))
               : QVariant(),
        Qt::ForegroundRole);
  }
  return gone > 0;
}

void TForm1::NoteConnectResult(int error, const std::string& reason) {
  const QString entry = error != 0 ? ComboBox4->currentText() : QString();
  if (error == lastConnectError_ && reason == lastConnectReason_ && entry == lastConnectEntry_)
    return;
  lastConnectError_ = error;
  lastConnectReason_ = reason;
  lastConnectEntry_ = entry;
  RefreshPortList();
}

void TForm1::UseCommandLineDevice(const std::string& path) {
  // a port of the machine shows as its own entry (COM5 ...), any other device as an entry of its
  // own that names it, after the ports
  commandLinePath_ = path;
  commandLineEntry_ = DecodeFileName(path);
  for (const SerialPortInfo& port : VC1->Ports().List())
    if (port.device == path && ComNumberOf(QString::fromStdString(port.comName)) > 0)
      commandLineEntry_ = QString::fromStdString(port.comName);
  commandLineDevice_ = path;
  VC1->DeviceName = path;
  RefreshPortList(commandLineEntry_);
}

void TForm1::ComboBox4Change(QObject*) {
  // the user's pick replaces the command line's device, unless it is that device's own entry
  const bool deviceEntry =
      !commandLineEntry_.isEmpty() && ComboBox4->currentText() == commandLineEntry_;
  commandLineDevice_ = deviceEntry ? commandLinePath_ : std::string();
  VC1->DeviceName = deviceEntry ? commandLinePath_ : ComboBox4->Text();
  RefreshPortList();
}
void TForm1::ComboBox1Click(QObject*) { ApplyPick(ApplyBaudrate, ComboBox1); }
void TForm1::ComboBox2Click(QObject*) { ApplyPick(ApplyDatabits, ComboBox2); }
void TForm1::ComboBox3Click(QObject*) { ApplyPick(ApplyStopbits, ComboBox3); }
void TForm1::ComboBox5Click(QObject*) { ApplyPick(ApplyParity, ComboBox5); }

void TForm1::ApplyPick(void (*apply)(TVaComm&, std::uint16_t), const ComboList* list) {
  try {
    apply(*VC1, ListPosition(*list));
  } catch (const EVaCommError&) {
    ShowLineInForce();
    throw;
  }
}

void TForm1::ShowLineInForce() {
  const LineSettings line = VC1->Line();
  if (const auto position = BaudPositionOf(BaudrateValue(line.baudrate)))
    ComboBox1->SetItemIndex(*position);
  ComboBox2->SetItemIndex(line.databits);
  ComboBox3->SetItemIndex(line.stopbits);
  ComboBox5->SetItemIndex(line.parity);
}

void TForm1::Edit1Exit(QObject*) { TimeoutFromField(Edit1, VC1->ReadTimeout); }
void TForm1::Edit2Exit(QObject*) { TimeoutFromField(Edit2, VC1->WriteTimeout); }

void TForm1::Panel2Click(QObject*) {
  if (reconnectWatch_) reconnectWatch_->stop();  // the user takes over from the waiting
  reconnecting_ = false;
  reconnectPauseMs_ = 0;
  unrecognisable_ = false;
  if (Panel2->Caption() == kDisconnected) {
    VC1->Close();  // also a connect still under way
    try {
      VC1->Open();
    } catch (const EVaCommError& error) {
      NoteConnectResult(error.ErrorCode, error.Reason);
      throw;
    }
    // a port on another machine: VC1Opened finishes the connect
    if (!VC1->Connecting()) ShowConnected();
  } else {
    VC1->Close();
    Panel2->SetCaption(kDisconnected);
    if (receiveLog_) receiveLog_->Stop();
    ShowTransmitIdle();  // a closed port sends nothing more
  }
}

void TForm1::ShowConnected() {
  NoteConnectResult(0);
  if (!reconnecting_) {
    connectedPath_ = VC1->DevicePath();
    connectedIdentity_ = VC1->Ports().Identity(connectedPath_);
  }
  reconnecting_ = false;
  connectionLived_.setRemainingTime(kLivedMs);
  if (reconnectWatch_) reconnectWatch_->stop();
  Panel2->SetCaption(kConnected);
  if (receiveLog_) receiveLog_->Start();
}

void TForm1::VC1Opened(QObject*, const std::exception_ptr& failure) {
  if (!failure) {
    ShowConnected();
    return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const EVaCommError& error) {
    NoteConnectResult(error.ErrorCode, error.Reason);
    // a try after a hang-up fails quietly: the next one comes after a longer pause
    if (!reconnecting_) throw;
  }
  reconnectWatch_->start(reconnectPauseMs_);
}

QString TForm1::LineSwitchTip(const SwitchPanel& panel, ModemLine line) const {
  const bool cleared = panel.Caption() == kLineCleared;
  const bool byHand = line == ModemLine::Dtr ? dtrByHand_ : rtsByHand_;
  QString tip = line == ModemLine::Dtr ? QStringLiteral("DTR: ") : QStringLiteral("RTS: ");
  if (cleared) {
    tip += byHand ? QStringLiteral("-U: last cleared by hand")
                  : QStringLiteral("-U: no click has cleared it yet");
    tip += QStringLiteral(
        " (not asserted: negative voltage on an RS-232 line).\n"
        "A click while connected sets it (+U).");
  } else {
    if (panel.Caption() != kLineSet)
      tip += u'"' + FromBytes(codePage_, panel.Caption()) + QStringLiteral("\", which counts as ");
    tip += byHand ? QStringLiteral("+U: last set by hand")
                  : QStringLiteral("+U: no click has set it yet");
    tip += QStringLiteral(
        " (asserted: positive voltage on an RS-232 line).\n"
        "A click while connected clears it (-U).");
  }
  const bool rtsFlow = VC1->FlowControl == fcRtsCts;
  if (line == ModemLine::Rts && rtsFlow)
    tip += QStringLiteral(
        "\nRTS/CTS flow control (--flow rtscts): the driver raises RTS while it can take bytes "
        "and\ndrops it while it cannot; a click does not change it.");
  if (!VC1->Active())
    return tip + (rtsFlow ? QStringLiteral("\nNot connected: a click changes nothing. Each connect "
                                           "sets DTR and leaves RTS\nto the flow control, "
                                           "whatever the switches show.")
                          : QStringLiteral("\nNot connected: a click changes nothing. Each connect "
                                           "sets DTR and clears RTS,\nwhatever the switches "
                                           "show."));
  // the level as this program last set it on the port, which every port can say (a connect sets
  // DTR while the switch may still show "-U"), and as the port reports it, where it can tell
  const bool driven = line == ModemLine::Rts && rtsFlow;
  const std::optional<bool> set = driven ? std::nullopt : VC1->LineLastSet(line);
  if (set)
    tip += (line == ModemLine::Dtr ? QStringLiteral("\nDTR is ") : QStringLiteral("\nRTS is ")) +
           (*set ? QStringLiteral("set on the line.") : QStringLiteral("clear on the line."));
  const std::optional<bool> level = VC1->LineLevel(line);
  if (level)
    tip += QStringLiteral("\nThe port reports the line ") +
           (*level ? QStringLiteral("set (+U)") : QStringLiteral("cleared (-U)")) + u'.';
  else if (!set)
    tip += QStringLiteral("\nThis port cannot tell the line's level.");
  const std::optional<bool> now = level ? level : set;
  if (now && *now == cleared && !driven)
    tip += QStringLiteral(
        "\nEach connect sets DTR and clears RTS; the switch shows the last change by hand.");
  return tip;
}

void TForm1::Panel6Click(QObject*) { SwitchLine(Panel6, &TVaComm::SetDTR, VC1, dtrByHand_); }
void TForm1::Panel7Click(QObject*) { SwitchLine(Panel7, &TVaComm::SetRTS, VC1, rtsByHand_); }

void TForm1::SetFlowControl(TVaFlowControl flow) {
  // the bytes alone carry no flow control
  const NetworkDeviceKind* kind = NetworkDeviceKindOf(VC1->BuiltDeviceName());
  if (flow != fcNone && kind && kind->protocol == NetworkProtocol::RawTcp)
    throw std::runtime_error(std::string(FlowControlName(flow)) +
                             " needs a port that carries flow control; " +
                             std::string(kind->scheme) + " carries none");
  LineSettings line = VC1->Line();
  line.flow = flow;
  VC1->SetLineSettings(line);  // an open port refuses it with the usual box and keeps its own
}

void TForm1::VC1HangUp(QObject*, const std::string& message) {
  // the port has closed itself; one box, and the switch tells the truth again
  Panel2->SetCaption(kDisconnected);
  if (receiveLog_) receiveLog_->Stop();
  ShowTransmitIdle();
  // a device without an identity (a pseudo-terminal, whose number may be anyone's next) is never
  // taken for the one that hung up: waiting for it would promise what never comes
  unrecognisable_ = reconnect_ && !IsNetworkDeviceName(connectedPath_) && !connectedIdentity_;
  if (!reconnect_ || unrecognisable_) {
    ShowErrorBox(message);
    return;
  }
  if (!reconnectWatch_) {
    reconnectWatch_ = new QTimer(this);
    reconnectWatch_->setSingleShot(true);
    connect(reconnectWatch_, &QTimer::timeout, this, [this] { TryReconnect(); });
  }
  // a connection that dropped soon after it was made keeps the pause it had
  if (connectionLived_.hasExpired()) reconnectPauseMs_ = 0;
  reconnectWatch_->start(std::max(kReconnectLookMs, reconnectPauseMs_));
}

void TForm1::ReconnectAfterHangUp(bool on) { reconnect_ = on; }

void TForm1::TryReconnect() {
  if (Panel2->Caption() != kDisconnected || VC1->Active() || VC1->Connecting()) return;
  const std::string path = VC1->DevicePath();
  if (path.empty() || path != connectedPath_) return;
  if (IsNetworkDeviceName(path)) {
    // a server is back when it accepts again: each try waits a little longer, up to 5 s
    reconnectPauseMs_ = std::clamp(reconnectPauseMs_ * 2, kReconnectLookMs, kLongestPauseMs);
  } else {
    // the same device, not only the same path: the same place in the machine, serial number and
    // owner (a pseudo-terminal has no identity: its number may be anyone's now)
    const std::optional<DeviceIdentity> identity = VC1->Ports().Identity(path);
    if (!identity || !connectedIdentity_ || *identity != *connectedIdentity_) {
      reconnectWatch_->start(kReconnectLookMs);
      return;
    }
  }
  reconnecting_ = true;
  try {
    VC1->Open();
  } catch (const std::exception&) {
    // not ready yet (permissions still being set, still hung up): the next look tries again
    reconnecting_ = false;
    reconnectWatch_->start(kReconnectLookMs);
    return;
  }
  if (!VC1->Connecting()) ShowConnected();
}

QString TForm1::ConnectionTip() const {
  if (VC1->Connecting() && !reconnecting_)
    return QStringLiteral("Connecting to ") + DecodeFileName(VC1->DevicePath()) +
           QStringLiteral(" (at most 5 s). A click gives up.");
  if (unrecognisable_ && Panel2->Caption() == kDisconnected)
    return QStringLiteral("The device hung up. ") + DecodeFileName(connectedPath_) +
           QStringLiteral(
               " cannot be recognised when it returns (a pseudo-terminal is not told apart from\n"
               "another one under the same name), so Serivox does not connect again by itself.\n"
               "A click connects.");
  if (!reconnectWatch_ || (!reconnectWatch_->isActive() && !reconnecting_)) return {};
  return QStringLiteral("The device hung up. Waiting for ") + DecodeFileName(connectedPath_) +
         QStringLiteral(
             " to return: Serivox connects again with the same settings when it does.\n"
             "A click connects now.");
}
