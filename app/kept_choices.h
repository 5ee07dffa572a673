#pragma once
// The choices made in the window that the next start keeps: whether times are shown, the line
// end, the flow control, whether the plot is open and whether the window is free. They live in an
// INI file of the program's own (on Linux $XDG_CONFIG_HOME/serivox/serivox.ini, by default under
// ~/.config; on Windows under the user's AppData; never the registry), read once at start and
// written at each change made in the window. A choice given on the command line holds for its run
// and is not written. The setup file is no part of it.
#include <QString>
#include <optional>

#include "core/line_tables.h"
#include "core/transmit_text.h"

struct KeptChoices {
  std::optional<bool> times;
  std::optional<LineEnd> lineEnd;
  std::optional<TVaFlowControl> flow;
  std::optional<bool> plot;
  std::optional<bool> freeWindow;
};

[[nodiscard]] QString KeptChoicesFile();
// What the file holds; a value it lacks or cannot read is none.
[[nodiscard]] KeptChoices ReadKeptChoices();
// Each writes one choice at once.
void KeepTimes(bool on);
void KeepLineEnd(LineEnd end);
void KeepFlowControl(TVaFlowControl flow);
void KeepPlot(bool open);
void KeepFreeWindow(bool on);
