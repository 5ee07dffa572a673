// Typing into and pasting into the transmit window when its text is one long line without breaks.
// The last two lines: "ms_per_key_256KB <n>", the time of one key typed at the end of a 256 KB
// line, shown; "paste_1MB_one_line_ms <n>", pasting 1 MB without line breaks into the empty
// window, shown.
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/form1.h"
#include "platform/ui/transmit_edit.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One line of typical transmit text: words, blanks, groups; no line break.
QString OneLine(int size) {
  static const char* const kPieces[] = {"Hello,",       " ",     "world", "(13)(10)", "($41)",
                                        "temperature=", "23.5;", " "};
  QString text;
  text.reserve(size + 32);
  for (std::size_t i = 0; text.size() < size; ++i)
    text += QLatin1String(kPieces[i % std::size(kPieces)]);
  text.truncate(size);
  return text;
}

// What the user waits for after a key: the change laid out and painted.
void Settle(QPlainTextEdit* edit) {
  QApplication::processEvents();
  edit->viewport()->repaint();
}

double MsPerKey(QPlainTextEdit* edit, const QString& line, int keys) {
  edit->setPlainText(line);
  edit->moveCursor(QTextCursor::End);
  Settle(edit);
  const auto start = Clock::now();
  for (int i = 0; i < keys; ++i) {
    QTest::keyClick(edit, Qt::Key_X);
    Settle(edit);
  }
  return MsSince(start) / keys;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  TForm1 form;
  form.show();
  TransmitEdit* edit = form.RichEdit2;
  edit->setFocus();
  Settle(edit);

  for (const int kb : {16, 64}) {
    std::printf("ms_per_key_%dKB %.1f\n", kb, MsPerKey(edit, OneLine(kb << 10), 5));
  }
  const double perKey = MsPerKey(edit, OneLine(256 << 10), 5);

  edit->clear();
  Settle(edit);
  QApplication::clipboard()->setText(OneLine(1 << 20));
  const auto start = Clock::now();
  edit->paste();
  Settle(edit);
  const double paste = MsSince(start);
  if (edit->Text() != OneLine(1 << 20)) std::printf("(the pasted text came back changed)\n");

  std::printf("ms_per_key_256KB %.1f\n", perKey);
  std::printf("paste_1MB_one_line_ms %.0f\n", paste);
  return 0;
}
