// What any Qt widgets program pays for a line that arrives: a window the size of the program's, a
// view where the program's receive window is, the port read on each arrival, and at most 30
// repaints a second that move the view up a row per line and draw the new rows. Nothing else: no
// store, no layout, no log. receive_trickle runs it beside the program (--floor), so a figure of
// the program can be read against this machine's floor for the same work.
//
//   bare_window [Qt options] DEVICE
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRowHeight = 19;
constexpr int kFrameMs = 33;

class View : public QWidget {
public:
  explicit View(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // moved by the server, not drawn again
    setFont(QFont(QStringLiteral("Monospace"), 10));
  }
  // The lines shown, the newest last; the row below the newest stays empty, as after a line break.
  QStringList rows;

  void Add(const QByteArray& bytes) {
    pending_ += bytes;
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
      rows.append(QString::fromLatin1(pending_.first(end)));
      pending_.remove(0, end + 1);
      ++newRows_;
    }
    while (rows.size() > height() / kRowHeight) rows.removeFirst();
  }
  // Moves the view up by the rows added since the last call and repaints them.
  void Show() {
    if (newRows_ == 0) return;
    const int moved = std::min(newRows_, height() / kRowHeight);
    scroll(0, -moved * kRowHeight);
    update(0, height() - (moved + 1) * kRowHeight, width(), (moved + 1) * kRowHeight);
    newRows_ = 0;
  }

protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    const qsizetype count = rows.size();
    for (qsizetype i = 0; i < count; ++i) {
      const int top = height() - static_cast<int>(count - i + 1) * kRowHeight;
      if (top + kRowHeight > event->rect().top())
        painter.drawText(QPointF(4, top + kRowHeight - 5), rows[i]);
    }
  }

private:
  QByteArray pending_;
  int newRows_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: bare_window [Qt options] DEVICE\n");
    return 2;
  }
  const int fd = open(args.last().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    std::perror("bare_window");
    return 1;
  }
  QWidget window;
  window.resize(1280, 800);
  View view(&window);
  view.setGeometry(9, 216, 752, 770 - 216);  // where the program's receive window lies
  window.show();

  QSocketNotifier arrivals(fd, QSocketNotifier::Read);
  QTimer frame;
  frame.setSingleShot(true);
  QElapsedTimer sinceFrame;
  const auto repaint = [&] {
    sinceFrame.start();
    view.Show();
  };
  QObject::connect(&frame, &QTimer::timeout, repaint);
  QObject::connect(&arrivals, &QSocketNotifier::activated, [&] {
    char bytes[4096];
    const ssize_t got = read(fd, bytes, sizeof bytes);
    if (got <= 0) return;
    view.Add(QByteArray(bytes, static_cast<qsizetype>(got)));
    if (frame.isActive()) return;
    const qint64 since = sinceFrame.isValid() ? sinceFrame.elapsed() : kFrameMs;
    if (since >= kFrameMs)
      repaint();
    else
      frame.start(static_cast<int>(kFrameMs - since));
  });
  return QApplication::exec();
}
