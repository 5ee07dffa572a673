#pragma once
// The transmit window: a plain text editor that holds a long line in pieces, so that typing into
// a line of megabytes without breaks stays as quick as typing into a short one.
//
// Qt lays out a whole paragraph again on every change to it: one line of 256 KB cost tens of
// milliseconds per key and more, pasting a megabyte in one line most of a second. Here a line is
// kept as blocks of at most about PieceLength characters; every block after the first of its line
// carries a mark in its block format ("continues the line before"), which Qt's undo keeps with
// the block. Text() and copy join the pieces again; only real line breaks come out as breaks.
//
// Editing across a joint: Enter always starts a real line; Backspace at a piece's start deletes the
// character before the joint, Delete at a piece's end the one after it; Left and Right pass a joint
// in one step. A piece ends after a blank where one is near, so that the row a joint ends looks
// like one that a word wrap ended.
// Ctrl+Up and Ctrl+Down put the texts sent before (Remember) into the window, as a shell does.
// With a line sender (SetLineSender), Enter hands the line the caret is in to it, and the line
// leaves the window for the history once it has gone; Shift+Enter then starts a new line.
// A starting text (MarkStartingText) is selected whole at the first focus by a click or Tab while
// nothing has changed it, so that the first key typed replaces it.
// Does not: change any character; QPlainTextEdit::toPlainText() shows each joint as a line break,
// so read the text through Text().
#include <QPlainTextEdit>
#include <QString>
#include <functional>

#include "core/sent_history.h"

class TransmitEdit : public QPlainTextEdit {
  Q_OBJECT
public:
  static constexpr int PieceLength = 1024;  // a line is cut when a piece grows past twice this

  explicit TransmitEdit(QWidget* parent = nullptr);

  // The whole text, lines joined by lineBreak; a line separator (Shift+Enter) is a break too.
  [[nodiscard]] QString Text(const QString& lineBreak = QStringLiteral("\r\n")) const;
  // A text that was sent, for Ctrl+Up; it ends the stepping through the texts sent before.
  void Remember(const QString& text) { history_.Add(text.toStdString()); }
  // Adds the program's own entries below the editor's own each time the context menu opens.
  void SetMenuExtension(std::function<void(QMenu&)> extend) { extendMenu_ = std::move(extend); }
  // send(line) sends one line (no line break in it) and says whether it went; null: Enter breaks
  // the line, as in any editor.
  void SetLineSender(std::function<bool(const QString& line)> send) { sendLine_ = std::move(send); }
  [[nodiscard]] bool SendsLines() const { return static_cast<bool>(sendLine_); }
  // The text now in the window is its starting text.
  void MarkStartingText() { startingText_ = toPlainText(); }

protected:
  QMimeData* createMimeDataFromSelection() const override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  [[nodiscard]] QString Joined(int from, int to, const QString& lineBreak) const;
  void CutLongPieces();

  void ShowText(const QString& text);
  void SendCaretLine();
  // Whether the starting text is untouched at its first focus (after which it is no longer kept).
  bool TakeStartingText();
  void BreakLine(QTextCursor cursor);

  std::function<bool(const QString&)> sendLine_;
  QString startingText_;        // the starting text until the first focus; null after it
  bool selectOnClick_ = false;  // a click gave the first focus: it selects the starting text

  bool cutPending_ = false;
  SentHistory history_;
  std::function<void(QMenu&)> extendMenu_;
};
