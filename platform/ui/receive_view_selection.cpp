// The receive window's selection and its text: the characters as shown (what assistive technology
// reads) and what a copy gives, to the clipboard (Ctrl+C, the context menu) and, where the system
// has one, to the X11 primary selection, offered whenever a selection is made and made into text
// only when another program asks for it.
//
// A copy gives the bytes as the characters they show as, every line break (CR, LF, CR LF) as
// "\n", and each line's time in front while times are shown; it is made in one piece of its
// final size (measured first), as UTF-8 rather than as a QString, which would take two bytes for
// every byte. A selection larger than the copy limit is not copied: an error box says so.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <new>
#include <string>

#include "core/copy_text.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/receive_view.h"

namespace {
// The bytes of a selection, made into text only when a program asks for them; nothing once the
// view is gone or when they are more than a copy may take.
class PrimarySelection : public QMimeData {
public:
  PrimarySelection(ReceiveView* view, std::size_t start, std::size_t end)
      : view_(view), start_(start), end_(end) {}
  [[nodiscard]] QStringList formats() const override { return {QStringLiteral("text/plain")}; }
  [[nodiscard]] bool hasFormat(const QString& mimeType) const override {
    return mimeType == QStringLiteral("text/plain");
  }

protected:
  [[nodiscard]] QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
    if (!view_ || !hasFormat(mimeType) || end_ - start_ > view_->CopyLimit()) return {};
    try {
      const QByteArray utf8 = view_->Utf8Of(start_, end_);
      if (type.id() == QMetaType::QString) return QString::fromUtf8(utf8);
      return utf8;
    } catch (const std::bad_alloc&) {
      return {};
    }
  }

private:
  QPointer<ReceiveView> view_;
  std::size_t start_;
  std::size_t end_;
};
}  // namespace

std::size_t ReceiveView::SelectionSize() const {
  return std::max(anchor_, cursor_) - std::min(anchor_, cursor_);
}

void ReceiveView::Select(std::size_t anchor, std::size_t cursor) {
  anchor_ = text_.Inside(anchor);
  cursor_ = text_.Inside(cursor);
  OfferSelection();
  viewport()->update();
}

void ReceiveView::SelectAll() { Select(0, text_.Size()); }

void ReceiveView::OfferSelection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (anchor_ == cursor_ || !clipboard->supportsSelection()) return;
  clipboard->setMimeData(
      new PrimarySelection(this, std::min(anchor_, cursor_), std::max(anchor_, cursor_)),
      QClipboard::Selection);
}

void ReceiveView::Copy() const {
  if (anchor_ == cursor_) return;
  const std::size_t size = SelectionSize();
  if (size > copyLimit_) {
    ShowErrorBox("The selection (" + std::to_string((size + (1 << 20) - 1) >> 20) +
                 " MB) is too large to copy; at most " + std::to_string(copyLimit_ >> 20) +
                 " MB can be copied at once");
    return;
  }
  try {
    // as UTF-8 rather than as a QString, which would take two bytes for every byte
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/plain"), SelectedUtf8());
    QGuiApplication::clipboard()->setMimeData(mime);
  } catch (const std::bad_alloc&) {
    ShowErrorBox("Out of memory: the selection could not be copied");
  }
}

template <class Chars, class Time>
void ReceiveView::ForEachCopyPart(std::size_t start, std::size_t end, Chars&& chars,
                                  Time&& time) const {
  if (!showTimes_) {
    text_.ForEachPiece(start, end, [&](const char* piece, std::size_t n) { chars({piece, n}); });
    return;
  }
  std::size_t pos = start;
  unsigned char before = start > 0 ? text_.At(start - 1) : '\n';
  text_.ForEachPiece(start, end, [&](const char* piece, std::size_t n) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const auto ch = static_cast<unsigned char>(piece[i]);
      if (before == '\n' || (before == '\r' && ch != '\n')) {
        const std::int64_t arrival = text_.ArrivalAt(pos + i);
        if (arrival != ReceiveText::NoTime) {
          chars({piece + from, i - from});
          from = i;
          time(TimeOfDay(arrival).toLatin1());
        }
      }
      before = ch;
    }
    chars({piece + from, n - from});
    pos += n;
  });
}

QString ReceiveView::SelectedText() const {
  std::size_t size = 0;
  CopyText count(characters_);
  ForEachCopyPart(
      std::min(anchor_, cursor_), std::max(anchor_, cursor_),
      [&](std::string_view piece) { count.Fold(piece, [&](unsigned char) { ++size; }); },
      [&](const QByteArray& time) { size += static_cast<std::size_t>(time.size()); });
  QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
  QChar* out = text.data();
  CopyText fold(characters_);
  ForEachCopyPart(
      std::min(anchor_, cursor_), std::max(anchor_, cursor_),
      [&](std::string_view piece) {
        fold.Fold(piece, [&](unsigned char byte) { *out++ = QChar(characters_[byte]); });
      },
      [&](const QByteArray& time) {
        for (const char ch : time) *out++ = QLatin1Char(ch);
      });
  return text;
}

QByteArray ReceiveView::SelectedUtf8() const {
  return Utf8Of(std::min(anchor_, cursor_), std::max(anchor_, cursor_));
}

QByteArray ReceiveView::Utf8Of(std::size_t start, std::size_t end) const {
  // made in one piece of its final size: about the selection's size, three times it at most
  start = text_.Inside(start);
  end = std::max(start, text_.Inside(end));
  std::size_t size = 0;
  CopyText measure(characters_);
  ForEachCopyPart(
      start, end, [&](std::string_view piece) { size += measure.Utf8Size(piece); },
      [&](const QByteArray& time) { size += static_cast<std::size_t>(time.size()); });
  QByteArray text(static_cast<qsizetype>(size), Qt::Uninitialized);
  char* out = text.data();
  CopyText write(characters_);
  ForEachCopyPart(
      start, end, [&](std::string_view piece) { out = write.WriteUtf8(piece, out); },
      [&](const QByteArray& time) { out = std::copy(time.begin(), time.end(), out); });
  return text;
}

QString ReceiveView::ShownText(std::size_t from, std::size_t to) const {
  to = std::min(to, text_.Size());
  if (from >= to) return {};
  QString text(static_cast<qsizetype>(to - from), Qt::Uninitialized);
  QChar* out = text.data();
  text_.ForEachPiece(from, to, [&](const char* piece, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      *out++ = QChar(characters_[static_cast<unsigned char>(piece[i])]);
  });
  return text;
}

QString ReceiveView::TailText(std::size_t count) const {
  const std::size_t size = text_.Size();
  const std::size_t start = size > count ? size - count : 0;
  const std::string bytes = text_.Bytes(start, size);
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char byte : bytes) *out++ = QChar(characters_[static_cast<unsigned char>(byte)]);
  return text;
}
