// The receive path: bytes from the port into the receive window.
#include <QRadioButton>
#include <array>
#include <exception>
#include <string>
#include <string_view>

#include "app/form1.h"
#include "core/byte_format.h"
#include "core/captions.h"
#include "data/receive_log.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"

namespace {
// The received bytes go to the window in blocks of about this size.
constexpr std::size_t kBlock = std::size_t{1} << 15;
}  // namespace

void TForm1::VC1RxChar(QObject*, int) {
  // Count is not consulted: bytes that arrive while the loop runs are shown in the same run.
  // Nothing else runs on this thread while the loop does, so the mode and the format read here
  // are the ones in force for every byte it reads. The window keeps the bytes as received with
  // the mode and the format, and shows each inverted or as its field when it draws it.
  const bool invert = std::string_view(Panel4->Caption()) != kNormal;
  const bool asChar = RadioButton1->isChecked();
  const bool asNum = RadioButton2->isChecked();
  const DisplayFormat format = asChar ? DisplayFormat::Char : DisplayFormat::Num;
  const bool shown = asChar || asNum;
  std::array<char, kBlock> bytes;  // a zero byte too: the window shows it
  std::size_t count = 0;
  std::exception_ptr failure;
  try {
    char received = 0;
    if (receiveLog_) {
      while (VC1->ReadChar(received)) {
        receiveLog_->Add(received);  // as it came, before any inversion
        if (!shown) continue;
        bytes[count++] = received;
        if (count == kBlock) {
          RichEdit1->Append({bytes.data(), count}, format, invert);
          count = 0;
        }
      }
    } else {
      while (VC1->ReadChar(received)) {
        bytes[count++] = received;
        if (count == kBlock) {
          if (shown) RichEdit1->Append({bytes.data(), count}, format, invert);
          count = 0;
        }
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // What was read before a failure is shown too; a failure to show it is the one reported.
  if (shown) RichEdit1->Append({bytes.data(), count}, format, invert);
  if (failure) std::rethrow_exception(failure);
}

void TForm1::LogReceivedTo(const QString& fileName) {
  delete receiveLog_;
  receiveLog_ = new ReceiveLog(
      fileName, [](const std::string& message) { ShowErrorBox(message); }, this);
}

void TForm1::Panel4Click(QObject*) {
  Panel4->SetCaption(Panel4->Caption() == kNormal ? kInverz : kNormal);
}

void TForm1::ClearREADBuffer1Click(QObject*) {
  VC1->PurgeRead();
  RichEdit1->Clear();
}
