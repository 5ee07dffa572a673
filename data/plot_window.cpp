/*
 * Turns received bytes into a live plot: Feed cuts them into lines, takes the numbers out of each,
 * stores them with a time and tells the view, which draws from the same store. The toolbar and the
 * view's context menu share one set of actions, all wired in the constructor. Both exports go
 * through SaveFile and report failure as a text, which the asking methods put into an error box.
 * Clearing has to empty the store and the line splitter together.
 */
#include "data/plot_window.h"

#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QToolBar>

#include "platform/os/os.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/plot_view.h"
#include "platform/ui/qt_text.h"

PlotWindow::PlotWindow(CodePage codePage, std::function<double()> clock, QWidget* parent)
    : QMainWindow(parent), clock_(std::move(clock)) {
  setWindowTitle(QStringLiteral("Plot"));
  setObjectName(QStringLiteral("plotWindow"));
  sinceStart_.start();
  // Without a clock from the caller, time is counted in seconds from this construction. This has
  // to come before the view is made, since the view is given clock_ too.
  if (!clock_) clock_ = [this] { return static_cast<double>(sinceStart_.nsecsElapsed()) / 1e9; };
  view_ = new PlotView(store_, codePage, clock_, this);
  setCentralWidget(view_);

  PauseAction = new QAction(QStringLiteral("Pause"), this);
  PauseAction->setCheckable(true);
  PauseAction->setShortcut(Qt::Key_Space);
  PauseAction->setToolTip(QStringLiteral("Freeze the view; samples are still kept (Space)"));
  TimeAxisAction = new QAction(QStringLiteral("Time"), this);
  TimeAxisAction->setToolTip(QStringLiteral("x: seconds since the first sample"));
  SampleAxisAction = new QAction(QStringLiteral("Samples"), this);
  SampleAxisAction->setToolTip(QStringLiteral("x: the sample's number"));
  auto* axes = new QActionGroup(this);
  for (QAction* axis : {TimeAxisAction, SampleAxisAction}) {
    axis->setCheckable(true);
    axes->addAction(axis);
  }
  // Sets the tick alone: the handlers are connected further down, so the view is not told. The
  // tick is true only as long as the view itself starts on the time axis.
  TimeAxisAction->setChecked(true);
  SaveCsvAction = new QAction(QStringLiteral("Save CSV…"), this);
  SaveCsvAction->setShortcut(QKeySequence::Save);
  SavePictureAction = new QAction(QStringLiteral("Save Picture…"), this);
  ClearAction = new QAction(QStringLiteral("Clear"), this);
  ClearAction->setToolTip(QStringLiteral("Forget every sample kept"));

  auto* bar = addToolBar(QStringLiteral("Plot"));
  bar->setObjectName(QStringLiteral("plotToolBar"));
  bar->setMovable(false);
  bar->addActions({PauseAction, TimeAxisAction, SampleAxisAction, SaveCsvAction, SavePictureAction,
                   ClearAction});
  // the same entries on the plot's context menu; their shortcuts work anywhere in the window
  view_->setContextMenuPolicy(Qt::ActionsContextMenu);
  view_->addActions({PauseAction, TimeAxisAction, SampleAxisAction, SaveCsvAction,
                     SavePictureAction, ClearAction});

  // Pause and the view follow each other: the action sets the view, and LiveChanged sets the tick
  // when the view changes by itself. This does not go round in circles, because setChecked with
  // the value already set emits nothing.
  ConnectGuarded(PauseAction, [this](QObject*) { view_->SetLive(!PauseAction->isChecked()); });
  connect(view_, &PlotView::LiveChanged, this,
          [this](bool live) { PauseAction->setChecked(!live); });
  ConnectGuarded(TimeAxisAction, [this](QObject*) { view_->SetAxis(PlotAxis::Time); });
  ConnectGuarded(SampleAxisAction, [this](QObject*) { view_->SetAxis(PlotAxis::Sample); });
  ConnectGuarded(SaveCsvAction, [this](QObject*) { AskSaveCsv(); });
  ConnectGuarded(SavePictureAction, [this](QObject*) { AskSavePicture(); });
  ConnectGuarded(ClearAction, [this](QObject*) { Clear(); });

  csvDialog_.Title = QStringLiteral("Save CSV");
  csvDialog_.Filter = QStringLiteral("CSV files (*.csv)|*.csv|All files (*)|*");
  csvDialog_.DefaultExt = QStringLiteral("csv");
  pictureDialog_.Title = QStringLiteral("Save Picture");
  pictureDialog_.Filter = QStringLiteral("PNG picture (*.png)|*.png|SVG picture (*.svg)|*.svg");
  pictureDialog_.DefaultExt = QStringLiteral("png");
  resize(800, 480);
}

// A piece is whatever one read of the port gave and may stop in mid-line, which is why the
// splitter is a member and not made anew for each call.
void PlotWindow::Feed(std::string_view bytes) {
  bool added = false;
  // Negative means the clock has not been read yet, so a clock must not return negative times. It
  // is read at the first line that holds a number; a piece without any leaves store and view
  // untouched.
  double now = -1;
  splitter_.Feed(bytes, [&](std::string_view line) {
    std::vector<PlotValue> values = ParsePlotLine(line);
    if (values.empty()) return;
    if (now < 0) now = clock_();  // the lines of one piece arrived together
    store_.Add(values, now);
    added = true;
  });
  // Once for the piece, however many lines it held.
  if (added) view_->Changed();
}

void PlotWindow::Clear() {
  store_.Clear();
  // Without this, the start of a line received before the clearing would join the bytes that
  // follow and come back as a sample.
  splitter_.Clear();
  view_->update();
}

namespace {
QString Said(const std::error_code& error) { return QString::fromStdString(error.message()); }
}  // namespace

bool PlotWindow::SaveCsv(const QString& fileName, QString& error) const {
  SaveFile file;  // nothing half-written: the old file stays until every byte is on disk
  std::error_code failed = file.Open(EncodeFileName(fileName));
  if (!failed) {
    // The callback has no way to stop WriteCsv, so after the first error it skips the remaining
    // pieces, and that first error is the one reported.
    store_.WriteCsv([&file, &failed](std::string_view piece) {
      if (!failed) failed = file.Write(piece.data(), piece.size());
    });
  }
  // Reached with an error, the commit is skipped. The error text is written only on failure; on
  // success the caller's string stays as it was.
  if (!failed) failed = file.Commit();
  if (failed) error = Said(failed);
  return !failed;
}

bool PlotWindow::SavePicture(const QString& fileName, QString& error) const {
  const QSize size = view_->size();
  QBuffer picture;  // a view's picture is small: drawn whole, then written as one file
  picture.open(QIODevice::WriteOnly);
  // The name's ending decides the format, not the filter chosen in the dialog: "a.SVG" gives an
  // SVG, any other ending a PNG.
  if (fileName.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    QSvgGenerator svg;
    svg.setOutputDevice(&picture);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QStringLiteral("Plot"));
    // Declared after the generator and so destroyed before it at the end of this branch, which
    // completes the SVG in the buffer before its bytes are read below.
    QPainter painter(&svg);
    view_->Render(painter, QRectF(QPointF(0, 0), size), 1.0);
  } else {
    const qreal ratio = view_->devicePixelRatioF();
    // As many pixels as the view has on its screen: 800 by 480 at a ratio of 1.5 gives 1200 by
    // 720. The image is then told the ratio, so Render still works in the view's own units.
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    {
      // The block ends the painter before the image is saved.
      QPainter painter(&image);
      view_->Render(painter, QRectF(QPointF(0, 0), size), ratio);
    }
    if (!image.save(&picture, "PNG")) {
      error = QStringLiteral("the picture could not be written");
      return false;
    }
  }
  const QByteArray& bytes = picture.data();
  // The file is opened only now, with the whole picture in memory, so a PNG that could not be
  // encoded leaves an existing file alone.
  SaveFile file;
  std::error_code failed = file.Open(EncodeFileName(fileName));
  if (!failed) failed = file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  if (!failed) failed = file.Commit();
  if (failed) error = Said(failed);
  return !failed;
}

// A cancelled dialog writes nothing and shows no error. The dialog is a member set up in the
// constructor and serves every save.
void PlotWindow::AskSaveCsv() {
  if (!csvDialog_.Execute(this)) return;
  QString error;
  if (!SaveCsv(csvDialog_.FileName, error))
    ShowErrorBox(("Cannot save " + csvDialog_.FileName + ": " + error).toStdString());
}

void PlotWindow::AskSavePicture() {
  if (!pictureDialog_.Execute(this)) return;
  QString error;
  if (!SavePicture(pictureDialog_.FileName, error))
    ShowErrorBox(("Cannot save " + pictureDialog_.FileName + ": " + error).toStdString());
}
