#include "platform/ui/transmit_edit.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>
#include <vector>

namespace {

constexpr int kContinues = QTextFormat::UserProperty + 1;

bool IsJoint(const QTextBlock& block) { return block.blockFormat().boolProperty(kContinues); }

QTextBlockFormat Marked(QTextBlockFormat format) {
  format.setProperty(kContinues, true);
  return format;
}

QTextBlockFormat Unmarked(QTextBlockFormat format) {
  format.clearProperty(kContinues);
  return format;
}

// Where the piece that starts at start ends: after a blank in its last half, where there is one,
// so that the joint falls where a wrap at a word boundary would; anywhere when there is none.
qsizetype PieceEnd(QStringView line, qsizetype start) {
  const qsizetype end = start + TransmitEdit::PieceLength;
  if (end >= line.size()) return line.size();
  for (qsizetype i = end; i > start + TransmitEdit::PieceLength / 2; --i) {
    if (line[i - 1] == u' ') return i;
  }
  return end;
}

// Inserts one line (no breaks in it) at the cursor, in pieces.
void InsertLine(QTextCursor& cursor, QStringView line) {
  for (qsizetype start = 0; start < line.size();) {
    if (start > 0) cursor.insertBlock(Marked(cursor.blockFormat()));
    const qsizetype end = PieceEnd(line, start);
    cursor.insertText(line.mid(start, end - start).toString());
    start = end;
  }
}

}  // namespace

TransmitEdit::TransmitEdit(QWidget* parent) : QPlainTextEdit(parent) {
  // a piece that grew past twice its length is cut once the change is done, not inside it
  connect(document(), &QTextDocument::contentsChange, this, [this](int, int, int added) {
    if (added == 0 || cutPending_) return;
    cutPending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { CutLongPieces(); }, Qt::QueuedConnection);
  });
}

QString TransmitEdit::Text(const QString& lineBreak) const {
  return Joined(0, document()->characterCount() - 1, lineBreak);
}

QString TransmitEdit::Joined(int from, int to, const QString& lineBreak) const {
  QString text;
  text.reserve(to - from);
  for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
       block = block.next()) {
    if (block.position() > from && !IsJoint(block)) text += lineBreak;
    const int start = std::max(from - block.position(), 0);
    const int end = std::min(to - block.position(), block.length() - 1);
    if (end > start) text += block.text().mid(start, end - start);
  }
  text.replace(QChar::LineSeparator, lineBreak);
  return text;
}

void TransmitEdit::CutLongPieces() {
  cutPending_ = false;
  QTextCursor cursor(document());
  bool editing = false;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const int length = block.length() - 1;
    if (length <= 2 * PieceLength) continue;
    // part of the change that made it long, for undo
    if (!editing) cursor.joinPreviousEditBlock();
    editing = true;
    const QTextBlockFormat marked = Marked(block.blockFormat());
    const QString text = block.text();
    std::vector<qsizetype> cuts;
    for (qsizetype start = PieceEnd(text, 0); start < text.size(); start = PieceEnd(text, start))
      cuts.push_back(start);
    // from the end, so that the offsets before stay valid
    for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
      cursor.setPosition(block.position() + static_cast<int>(*cut));
      cursor.insertBlock(marked);
    }
  }
  if (editing) cursor.endEditBlock();
}

QMimeData* TransmitEdit::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  auto* mime = new QMimeData;
  mime->setText(Joined(cursor.selectionStart(), cursor.selectionEnd(), QStringLiteral("\n")));
  return mime;
}

bool TransmitEdit::canInsertFromMimeData(const QMimeData* source) const {
  return source->hasText();
}

void TransmitEdit::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || !source->hasText()) return;
  const QString text = source->text();
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  // CR LF, CR, LF and the paragraph separator each end a line, as when Qt inserts text
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text[i];
    if (ch != u'\n' && ch != u'\r' && ch != QChar::ParagraphSeparator) continue;
    InsertLine(cursor, QStringView(text).mid(start, i - start));
    cursor.insertBlock(Unmarked(cursor.blockFormat()));
    if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  InsertLine(cursor, QStringView(text).mid(start));
  cursor.endEditBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
}

void TransmitEdit::contextMenuEvent(QContextMenuEvent* event) {
  selectOnClick_ = false;
  const std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
  if (extendMenu_) extendMenu_(*menu);
  menu->exec(event->globalPos());
}

void TransmitEdit::ShowText(const QString& text) {
  // as one edit, which Ctrl+Z takes back
  QTextCursor cursor(document());
  cursor.select(QTextCursor::Document);
  cursor.insertText(text);
  setTextCursor(cursor);
  ensureCursorVisible();
}

void TransmitEdit::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (!isReadOnly() && modifiers == Qt::ControlModifier &&
      (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    const auto text = event->key() == Qt::Key_Up
                          ? history_.Older(Text(QStringLiteral("\n")).toStdString())
                          : history_.Newer();
    if (text) ShowText(QString::fromStdString(*text));
    return;
  }
  const bool plain = modifiers == Qt::NoModifier;
  QTextCursor cursor = textCursor();
  const QTextBlock block = cursor.block();
  const bool atPieceStart = cursor.position() == block.position() && IsJoint(block);
  const bool atPieceEnd =
      cursor.position() == block.position() + block.length() - 1 && IsJoint(block.next());

  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!isReadOnly() && enter && plain && sendLine_) {
    SendCaretLine();
    return;
  }
  if (!isReadOnly() && enter && (plain || (modifiers == Qt::ShiftModifier && sendLine_))) {
    BreakLine(cursor);
    return;
  }
  if (!isReadOnly() && plain && !cursor.hasSelection() && event->key() == Qt::Key_Backspace &&
      atPieceStart) {
    cursor.setPosition(cursor.position() - 1);
    cursor.deletePreviousChar();
    setTextCursor(cursor);
    return;
  }
  if (!isReadOnly() && plain && !cursor.hasSelection() && event->key() == Qt::Key_Delete &&
      atPieceEnd) {
    cursor.setPosition(cursor.position() + 1);
    cursor.deleteChar();
    setTextCursor(cursor);
    return;
  }
  const bool shift = modifiers == Qt::ShiftModifier;
  if ((plain || shift) && event->key() == Qt::Key_Left && atPieceStart && cursor.position() >= 2) {
    cursor.setPosition(cursor.position() - 2,
                       shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
    return;
  }
  if ((plain || shift) && event->key() == Qt::Key_Right && atPieceEnd &&
      cursor.position() + 2 < document()->characterCount()) {
    cursor.setPosition(cursor.position() + 2,
                       shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TransmitEdit::BreakLine(QTextCursor cursor) {
  // a new block takes the format of the one it is cut from: a real break must not be a joint
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  cursor.insertBlock(Unmarked(cursor.blockFormat()));
  cursor.endEditBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
}

void TransmitEdit::SendCaretLine() {
  const QTextDocument* doc = document();
  QTextCursor cursor = textCursor();
  // the line: its pieces, up to a line separator (Shift+Enter before lines were sent) on either
  // side of the caret
  QTextBlock first = cursor.block();
  while (IsJoint(first) && first.previous().isValid()) first = first.previous();
  QTextBlock last = cursor.block();
  while (IsJoint(last.next())) last = last.next();
  int start = first.position();
  int end = last.position() + last.length() - 1;
  for (int at = cursor.position(); at > start; --at) {
    if (doc->characterAt(at - 1) == QChar::LineSeparator) {
      start = at;
      break;
    }
  }
  for (int at = cursor.position(); at < end; ++at) {
    if (doc->characterAt(at) == QChar::LineSeparator) {
      end = at;
      break;
    }
  }
  const QString line = Joined(start, end, QString());
  if (!sendLine_(line)) return;
  // the line leaves the window with one line break, the one after it where there is one
  const int documentEnd = doc->characterCount() - 1;
  QTextCursor remove(document());
  if (end < documentEnd) {
    remove.setPosition(start);
    remove.setPosition(end + 1, QTextCursor::KeepAnchor);
  } else {
    remove.setPosition(start > 0 ? start - 1 : 0);
    remove.setPosition(end, QTextCursor::KeepAnchor);
  }
  remove.removeSelectedText();
  setTextCursor(remove);
  Remember(line);
  ensureCursorVisible();
}

bool TransmitEdit::TakeStartingText() {
  if (startingText_.isNull()) return false;
  const bool untouched = toPlainText() == startingText_;
  startingText_ = QString();  // the first focus only
  return untouched;
}

void TransmitEdit::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  // a click is seen as the press itself: the window may not be active yet when it comes
  const Qt::FocusReason reason = event->reason();
  if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && TakeStartingText())
    selectAll();
}

void TransmitEdit::mousePressEvent(QMouseEvent* event) {
  const bool first = event->button() == Qt::LeftButton && TakeStartingText();
  QPlainTextEdit::mousePressEvent(event);
  if (first) selectOnClick_ = true;  // the press placed the caret; its release selects
  if (selectOnClick_) selectAll();
}

void TransmitEdit::mouseReleaseEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseReleaseEvent(event);
  if (!selectOnClick_) return;
  selectOnClick_ = false;
  selectAll();
}
