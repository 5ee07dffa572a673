#pragma once
// A file dialog that keeps its settings between showings, as the setup dialogs need: title,
// filter ("description|pattern|description|pattern"), default extension, and the file name and
// filter entry of the last OK. Hands back a file name, not a widget.
#include <QString>

class QWidget;

class TFileDialog {
public:
  enum Kind { SaveKind, OpenKind };
  explicit TFileDialog(Kind kind) : kind_(kind) {}

  QString Title;
  QString Filter;
  QString DefaultExt;   // added to a name typed without extension
  QString FileName;     // the full name of the last OK
  int FilterIndex = 1;  // 1-based entry of the filter, remembered from the last OK

  // Modal; true on OK with FileName set. A save replaces an existing file without asking; an open
  // accepts a name that does not exist.
  bool Execute(QWidget* parent);

private:
  Kind kind_;
};
