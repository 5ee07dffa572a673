#pragma once
// The display font dialog: the chooser (font_chooser.h: lists of faces, styles and sizes, effects,
// a sample and the script) with OK, Cancel, Apply and a list of text colours. Modal; reused for
// every showing; hands back a TFont value.
//
// Font is the starting font before Execute and the choice after OK. What changes in it: Name,
// Height and Style always; Color only when the user picked a colour; Charset only when the user
// picked a script or the face changed (compared without case); Pitch never.
#include <QObject>
#include <functional>

#include "core/tfont.h"

class QWidget;

class FontDialog : public QObject {
  Q_OBJECT
public:
  // Sizes in points are converted at the screen's pixelsPerInch.
  explicit FontDialog(int pixelsPerInch = kDesignPixelsPerInch, QObject* parent = nullptr);
  ~FontDialog() override;

  TFont Font;
  // Apply pressed: Font already holds the choice so far; the dialog stays open.
  std::function<void(QObject* sender, QWidget* dialogWindow)> OnApply;

  // Shows the dialog modally; true on OK.
  bool Execute(QWidget* parent);

private:
  int pixelsPerInch_;
};
