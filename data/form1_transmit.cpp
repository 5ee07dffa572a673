// The transmit path: the transmit window's text, converted, to the port.
#include <QPlainTextEdit>
#include <QTextDocument>

#include "app/form1.h"
#include "core/captions.h"
#include "core/transmit_text.h"
#include "data/file_send.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/switch_panel.h"
#include "platform/ui/transmit_edit.h"

namespace {
// The window's text as bytes: CR LF line breaks, the code page's bytes, a character that the code
// page lacks as one "?". The raw text, since the plain text would turn a no-break space into a
// blank.
std::string TransmitBytes(const TransmitEdit* edit, CodePage page) {
  return ToBytes(page, edit->Text(QStringLiteral("\r\n")));
}
}  // namespace

// With the port closed or the window empty, a click changes nothing: no text is remembered and the
// indicator stays as it is.
void TForm1::BitBtn2Click(QObject*) {
  if (!VC1->Active()) return;
  if (RichEdit2->document()->isEmpty()) return;
  // Remembers the text as typed, "(13)" still as four characters, and not the converted bytes, so
  // that stepping back to it gives something that can be edited and sent again.
  RichEdit2->Remember(RichEdit2->Text(QStringLiteral("\n")));
  const std::string converted = ConvertTransmitText(TransmitBytes(RichEdit2, codePage_));
  // Set before the write: VC1TxEmpty turns the indicator off once the bytes have drained, and an
  // "On" set after the write could overwrite that.
  Panel9->SetColor(clRed);
  Panel9->SetCaption(kBusyOn);
  // whether the write completed in time is not looked at
  if (Panel5->Caption() == kNormal)
    VC1->WriteText(converted);
  else
    VC1->WriteText(InvertTransmitText(converted));
}

QString TForm1::TransmitWindowTip() const {
  QString tip = QStringLiteral(
      "TRANSMIT (or Ctrl+Enter) sends this text.\n"
      "A number in parentheses sends one byte: \"(13)\" or \"($0D)\" sends the byte 13, a CR.\n"
      "\"x\" and \"0x\" mark hexadecimal too; only the low 8 bits count: \"(256)\" sends 0.\n"
      "A new line sends CR LF (13 10).\n");
  // SetLineEnd sets the tip anew after changing lineEnd_, since this sentence depends on it.
  if (lineEnd_ != LineEnd::None)
    tip += QStringLiteral("Enter sends the line the caret is in, then ") +
           LineEndCaption(lineEnd_) + QStringLiteral("; Shift+Enter starts a new line.\n");
  return tip + QStringLiteral(
                   "Ctrl+Up and Ctrl+Down step through the texts sent before.\n"
                   "Right-click: Line End, Flow Control, Send File….");
}

// The one source of these names for the menu, its tips and the window's tip. The switch has no
// default, so a compiler that warns of unhandled enumerators points here when LineEnd grows.
QString TForm1::LineEndCaption(LineEnd end) {
  switch (end) {
    case LineEnd::None: return QStringLiteral("None");
    case LineEnd::Cr: return QStringLiteral("CR");
    case LineEnd::Lf: return QStringLiteral("LF");
    case LineEnd::CrLf: return QStringLiteral("CR LF");
  }
  return {};
}

void TForm1::SetLineEnd(LineEnd end) {
  lineEnd_ = end;
  if (end == LineEnd::None) {
    RichEdit2->SetLineSender(nullptr);
  } else {
    // The result tells the window whether the line went out. It stays false when the port is
    // closed and also when SendLine throws, because the assignment is then never reached.
    RichEdit2->SetLineSender([this](const QString& line) {
      bool sent = false;
      RunGuarded([&] { sent = SendLine(line); });
      return sent;
    });
  }
  RichEdit2->setToolTip(TransmitWindowTip());
}

bool TForm1::SendLine(const QString& line) {
  // what TRANSMIT does with the line and its ending as the window's text
  if (!VC1->Active()) return false;
  // Anything but kNormal counts as inverted, the same test as in SendFile and VC1RxChar. Inverted,
  // the byte 65 goes out as 190.
  const std::string bytes =
      LineToSend(ToBytes(codePage_, line), lineEnd_, Panel5->Caption() != kNormal);
  Panel9->SetColor(clRed);
  Panel9->SetCaption(kBusyOn);
  VC1->WriteText(bytes);
  return true;
}

QString TForm1::ModeSwitchTip(const SwitchPanel& panel, bool receive) const {
  const std::string& caption = panel.Caption();
  QString tip = receive ? QStringLiteral("Receive: ") : QStringLiteral("Transmit: ");
  if (caption == kNormal) {
    return tip +
           (receive
                ? QStringLiteral("Normal: received bytes are shown as they arrive.\n"
                                 "A click switches to Inverz: each byte shown bit-inverted (255 "
                                 "minus its value).")
                : QStringLiteral("Normal: TRANSMIT sends the text as it stands.\n"
                                 "A click switches to Inverz: each byte sent bit-inverted (255 "
                                 "minus its value),\n"
                                 "and the last two left out, such as a closing new line's CR LF."));
  }
  // A caption that is neither of the two known ones is quoted in the tip and then explained as
  // Inverz, matching how the sending and receiving code treats it.
  if (caption != kInverz)
    tip += u'"' + FromBytes(codePage_, caption) + QStringLiteral("\", which counts as ");
  return tip +
         (receive
              ? QStringLiteral("Inverz: each received byte is shown bit-inverted (255 minus its "
                               "value).\n"
                               "A click switches to Normal.")
              : QStringLiteral("Inverz: TRANSMIT sends each byte bit-inverted (255 minus its "
                               "value)\n"
                               "and leaves out the last two, such as a closing new line's CR LF.\n"
                               "A click switches to Normal."));
}

// The caption is itself the mode; no separate flag has to be kept in step. A file already on its
// way keeps the mode it started with, as FileSend was given it when it was made.
void TForm1::Panel5Click(QObject*) {
  Panel5->SetCaption(Panel5->Caption() == kNormal ? kInverz : kNormal);
}

// Drives a file forward: each report that the port has drained sends one more piece. SendNextPiece
// deletes fileSend_ at the file's end or on a lost connection, hence the second look at the
// pointer.
void TForm1::VC1TxEmpty(QObject*) {
  if (fileSend_) {
    SendNextPiece();
    if (fileSend_) return;  // the indicator stays "On" until the last piece has gone
  }
  ShowTransmitIdle();
}

void TForm1::SendFile(const QString& fileName) {
  if (!VC1->Active() || fileSend_) return;
  // The constructor throws when the file cannot be opened, before fileSend_ is set or the
  // indicator turned on, so nothing has to be undone.
  auto* send = new FileSend(fileName, Panel5->Caption() != kNormal);
  fileSend_ = send;
  Panel9->SetColor(clRed);
  Panel9->SetCaption(kBusyOn);
  // Only the first piece starts from here; VC1TxEmpty asks for the rest. An empty file, or an
  // inverted one of two bytes, gives no piece at all, and the send ends within this call.
  SendNextPiece();
  ShowActivity();
}

void TForm1::SendNextPiece() {
  try {
    if (!VC1->Active()) {  // disconnected on the way
      StopSendingFile();
      return;
    }
    const std::string piece = fileSend_->NextPiece();
    if (piece.empty()) {  // nothing is on its way: no drain will be reported
      StopSendingFile();
      ShowTransmitIdle();
      return;
    }
    VC1->WriteText(piece);
    ShowActivity();
  } catch (...) {
    // The failed file is dropped before the error goes on. Otherwise the next drain report would
    // read from it again, and SendFile would refuse a new file while fileSend_ is set.
    StopSendingFile();
    throw;
  }
}

// Deleting the object closes the file. The pointer is cleared before ShowActivity, which reads the
// percentage through it. The indicator is left alone: bytes already written are still draining,
// and VC1TxEmpty turns it off afterwards.
void TForm1::StopSendingFile() {
  delete fileSend_;
  fileSend_ = nullptr;
  ShowActivity();
}

void TForm1::ShowTransmitIdle() {
  Panel9->SetCaption(kBusyOff);
  Panel9->SetColor(clTeal);
}

void TForm1::ClearWRITEBuffer1Click(QObject*) {
  VC1->PurgeWrite();
  RichEdit2->clear();
}
