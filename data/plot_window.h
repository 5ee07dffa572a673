#pragma once
// The "Plot" window: the numbers in the received lines as a live plot, beside the main window.
//
// Does: cuts the bytes it is fed into lines and each line into values (core/plot_lines.h), keeps
// them (core/plot_store.h) and shows them (PlotView); Pause, the x axis (time or sample number),
// Save CSV (Ctrl+S) and Save Picture (PNG or SVG) from its tool bar and its context menu.
// Does not: read the port; whoever receives the bytes feeds them.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <functional>
#include <string_view>

#include "core/code_page.h"
#include "core/plot_lines.h"
#include "core/plot_store.h"
#include "platform/ui/file_dialog.h"

class QAction;
class PlotView;

class PlotWindow : public QMainWindow {
  Q_OBJECT
public:
  // clock gives the seconds each line arrives at; none: the time since the window was made.
  explicit PlotWindow(CodePage codePage, std::function<double()> clock = {},
                      QWidget* parent = nullptr);

  // Bytes as received, in any pieces.
  void Feed(std::string_view bytes);
  void Clear();

  [[nodiscard]] const PlotStore& Store() const { return store_; }
  [[nodiscard]] PlotView* View() const { return view_; }

  // Write the samples or the picture shown to a file, whole or not at all; false and the reason
  // in error when it fails. A picture is SVG when the name ends in ".svg", else PNG.
  bool SaveCsv(const QString& fileName, QString& error) const;
  bool SavePicture(const QString& fileName, QString& error) const;

  QAction* PauseAction;
  QAction* TimeAxisAction;
  QAction* SampleAxisAction;
  QAction* SaveCsvAction;
  QAction* SavePictureAction;
  QAction* ClearAction;

private:
  void AskSaveCsv();
  void AskSavePicture();

  std::function<double()> clock_;
  QElapsedTimer sinceStart_;
  PlotLineSplitter splitter_;
  PlotStore store_;
  PlotView* view_;
  TFileDialog csvDialog_{TFileDialog::SaveKind};
  TFileDialog pictureDialog_{TFileDialog::SaveKind};
};
