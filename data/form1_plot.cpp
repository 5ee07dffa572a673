// The plot of the received numbers: its entry on the receive window's context menu and its feed.
#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <string>

#include "app/form1.h"
#include "app/kept_choices.h"
#include "core/byte_format.h"
#include "data/plot_window.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/receive_view.h"

namespace {
// The user closed the plot: the next start keeps it closed. (Deleted with the main window at the
// end, it gets no close event and stays open for the next start.)
class PlotCloseWatch : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) KeepPlot(false);
    return QObject::eventFilter(watched, event);
  }
};
}  // namespace

void TForm1::ShowPlot() {
  if (!plotWindow_) {
    plotWindow_ = new PlotWindow(codePage_);
    auto* watch = new PlotCloseWatch(plotWindow_);
    watch->setObjectName(QStringLiteral("plotCloseWatch"));  // the main window's close ends it
    plotWindow_->installEventFilter(watch);
    plotWindow_->setWindowIcon(windowIcon());
    // beside the main window, which fills the work area: over its right part
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      const QSize size = plotWindow_->size().boundedTo(area.size() * 3 / 4);
      plotWindow_->resize(size);
      plotWindow_->move(area.right() - size.width() - area.width() / 20,
                        area.top() + area.height() / 8);
    }
  }
  plotWindow_->show();
  plotWindow_->raise();
  plotWindow_->activateWindow();
}

void TForm1::FeedPlot(std::string_view bytes, bool invert) {
  if (!invert) return plotWindow_->Feed(bytes);
  std::string inverted(bytes);
  for (char& byte : inverted) byte = static_cast<char>(InvertByte(static_cast<std::uint8_t>(byte)));
  plotWindow_->Feed(inverted);
}
