// The display font of the two data windows.
#include <QPlainTextEdit>

#include "app/form1.h"
#include "platform/ui/font_dialog.h"
#include "platform/ui/qt_colors.h"
#include "platform/ui/qt_font.h"
#include "platform/ui/receive_view.h"

void TForm1::SetReceiveFont(const TFont& font) {
  receiveFont_ = font;
  RichEdit1->SetTextFont(ToQFont(font));
  RichEdit1->SetTextColor(ToQColor(font.Color));
}

void TForm1::SetTransmitFont(const TFont& font) {
  transmitFont_ = font;
  RichEdit2->setFont(ToQFont(font));
  // A QFont holds no colour, so the colour is set separately, here through the palette's text
  // role.
  SetPaletteColor(RichEdit2, QPalette::Text, font.Color);
}

// The dialog starts from the receive font alone, so accepting it also replaces a transmit font
// that differed.
void TForm1::FontSetup1Click(QObject*) {
  FontDialog1->Font = ReceiveFont();
  if (!FontDialog1->Execute(this)) return;  // Cancel keeps what Apply may have given
  SetReceiveFont(FontDialog1->Font);
  SetTransmitFont(FontDialog1->Font);
}

// Gives both windows the dialog's current font, as accepting it does.
void TForm1::FontDialog1Apply(QObject*, QWidget*) {
  SetReceiveFont(FontDialog1->Font);
  SetTransmitFont(FontDialog1->Font);
}
