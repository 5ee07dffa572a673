// The transmit path: the transmit window's text, converted, to the port.
#include <QPlainTextEdit>
#include <QTextDocument>

#include "app/form1.h"
#include "core/captions.h"
#include "core/transmit_text.h"
#include "platform/comm/tvacomm.h"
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

void TForm1::BitBtn2Click(QObject*) {
  if (!VC1->Active()) return;
  if (RichEdit2->document()->isEmpty()) return;
  const std::string converted = ConvertTransmitText(TransmitBytes(RichEdit2, codePage_));
  Panel9->SetColor(clRed);
  Panel9->SetCaption(kBusyOn);
  // whether the write completed in time is not looked at
  if (Panel5->Caption() == kNormal)
    VC1->WriteText(converted);
  else
    VC1->WriteText(InvertTransmitText(converted));
}

void TForm1::Panel5Click(QObject*) {
  Panel5->SetCaption(Panel5->Caption() == kNormal ? kInverz : kNormal);
}

void TForm1::VC1TxEmpty(QObject*) { ShowTransmitIdle(); }

void TForm1::ShowTransmitIdle() {
  Panel9->SetCaption(kBusyOff);
  Panel9->SetColor(clTeal);
}

void TForm1::ClearWRITEBuffer1Click(QObject*) {
  VC1->PurgeWrite();
  RichEdit2->clear();
}
