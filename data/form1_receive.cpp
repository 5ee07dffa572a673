// The receive path: bytes from the port into the receive window.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "app/form1.h"
#include "core/byte_format.h"
#include "core/captions.h"
#include "data/file_send.h"
#include "data/receive_log.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/corner_mark.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"

namespace {
std::int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }
// The most bytes read in one piece; the component's buffer seldom holds more than a few KB.
constexpr std::size_t kPiece = std::size_t{1} << 15;
// A piece smaller than this emptied the component's buffer and found the bytes trickling in: the
// kernel will hardly hold more a moment later, and asking it again would cost a read (and a poll)
// for every arrival. The next bytes come with the next report. A larger piece means the reader is
// behind, and the next piece is read at once.
constexpr std::size_t kBehind = std::size_t{1} << 10;
}  // namespace

void TForm1::VC1RxChar(QObject*, int) {
  // Count is not consulted: while the reader is behind, bytes that arrive while the loop runs are
  // shown in the same run.
  // Nothing else runs on this thread while the loop does, so the mode and the format read here
  // are the ones in force for every byte it reads. The window keeps the bytes as received with
  // the mode and the format, and shows each inverted or as its field when it draws it.
  const bool invert = std::string_view(Panel4->Caption()) != kNormal;
  const bool asChar = RadioButton1->isChecked();
  const bool asNum = RadioButton2->isChecked();
  const DisplayFormat format = asChar         ? DisplayFormat::Char
                               : hexadecimal_ ? DisplayFormat::Hex
                                              : DisplayFormat::Num;
  const bool shown = asChar || asNum;
  const bool times = RichEdit1->ShowTimes();
  // Each piece goes to the window as soon as it is read: the work on it gives the kernel time to
  // gather the next, so that the next read seldom has to wait for it.
  std::array<char, kPiece> bytes;  // a zero byte too: the window shows it
  for (;;) {
    const std::size_t read = VC1->ReadChars(bytes.data(), bytes.size());
    if (read == 0) break;
    const std::string_view piece(bytes.data(), read);
    if (receiveLog_) receiveLog_->Add(piece);  // as it came, before any inversion
    if (shown) RichEdit1->Append(piece, format, invert, times ? NowMs() : ReceiveText::NoTime);
    if (plotWindow_) FeedPlot(piece, invert);
    if (read < kBehind) break;
  }
  if (receiveLog_) ShowActivity();
}

namespace {
QString SizeText(std::uint64_t bytes) {
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  const char* units[] = {"KB", "MB", "GB", "TB"};
  auto size = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  for (; size >= 1024 && unit + 1 < std::size(units); ++unit) size /= 1024;
  return QString::number(size, 'f', 1) + u' ' + QString::fromLatin1(units[unit]);
}
}  // namespace

void TForm1::ShowActivity() {
  if (!activityMark_) return;
  QString text;
  if (Logging())
    text = QStringLiteral("LOG ") + QFileInfo(receiveLog_->FileName()).fileName() + u' ' +
           SizeText(receiveLog_->Logged());
  if (fileSend_) {
    if (!text.isEmpty()) text += QStringLiteral("   ");
    text +=
        QStringLiteral("SENDING ") + QString::number(fileSend_->Percent()) + QStringLiteral(" %");
  }
  activityMark_->Show(text);
}

void TForm1::LogReceivedTo(const QString& fileName) {
  delete receiveLog_;
  receiveLog_ = new ReceiveLog(
      fileName,
      [this](const std::string& message) {
        ShowErrorBox(message);
        ShowLogTip();  // the log has stopped
        ShowActivity();
      },
      this);
  ShowLogTip();
  ShowActivity();
}

void TForm1::LogFromWindow(const QString& fileName) {
  LogReceivedTo(fileName);
  try {
    receiveLog_->Start();
  } catch (...) {
    StopLogging();
    throw;
  }
}

void TForm1::StopLogging() {
  delete receiveLog_;  // writes out what it holds
  receiveLog_ = nullptr;
  ShowLogTip();
  ShowActivity();
}

bool TForm1::Logging() const { return receiveLog_ && !receiveLog_->Failed(); }

void TForm1::ShowLogTip() {
  Label3->setToolTip(Logging() ? QStringLiteral("Every received byte is logged, raw, to ") +
                                     QDir::toNativeSeparators(receiveLog_->FileName())
                               : QString());
}

void TForm1::Panel4Click(QObject*) {
  Panel4->SetCaption(Panel4->Caption() == kNormal ? kInverz : kNormal);
}

void TForm1::ClearREADBuffer1Click(QObject*) {
  VC1->PurgeRead();
  RichEdit1->Clear();
}
