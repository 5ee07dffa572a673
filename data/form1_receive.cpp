// The receive path: bytes from the port into the receive window.
#include <QRadioButton>
#include <string_view>

#include "core/captions.h"
#include "app/form1.h"
#include "core/byte_format.h"
#include "data/receive_log.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"

namespace {
// Collects the pieces of one run of the receive loop and hands them to the window in blocks,
// also when a read fails half-way: what was read before the failure stays shown.
class PendingText {
public:
  explicit PendingText(ReceiveView* view) : view_(view) {}
  ~PendingText() { Flush(); }
  void Add(std::uint8_t byte, DisplayFormat format) {
    // the window takes text up to its first zero: a zero byte in format "Char" adds nothing
    if (byte == 0 && format == DisplayFormat::Char) return;
    AppendReceivedByte(text_, byte, format);
    if (text_.size() >= kBlock) Flush();
  }
  void Flush() {
    if (text_.empty()) return;
    view_->Append(text_);
    text_.clear();
  }

private:
  static constexpr std::size_t kBlock = 1 << 16;
  ReceiveView* view_;
  std::string text_;
};
}  // namespace

void TForm1::VC1RxChar(QObject*, int) {
  // Count is not consulted: bytes that arrive while the loop runs are shown in the same run.
  // The mode and the format are read anew for every byte.
  using namespace std::string_view_literals;
  PendingText pending(RichEdit1);
  char received = 0;
  while (VC1->ReadChar(received)) {
    if (receiveLog_) receiveLog_->Add(received);  // as it came, before any inversion
    auto byte = static_cast<std::uint8_t>(received);
    if (std::string_view(Panel4->Caption()) != kNormal) byte = InvertByte(byte);
    if (RadioButton1->isChecked()) pending.Add(byte, DisplayFormat::Char);
    if (RadioButton2->isChecked()) pending.Add(byte, DisplayFormat::Num);
  }
}

void TForm1::LogReceivedTo(const QString& fileName) {
  delete receiveLog_;
  receiveLog_ = new ReceiveLog(fileName, [](const std::string& message) { ShowErrorBox(message); }, this);
}

void TForm1::Panel4Click(QObject*) { Panel4->SetCaption(Panel4->Caption() == kNormal ? kInverz : kNormal); }

void TForm1::ClearREADBuffer1Click(QObject*) {
  VC1->PurgeRead();
  RichEdit1->Clear();
}
