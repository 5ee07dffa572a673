#pragma once
// A plain panel with a raised border and a centred caption: the program's switches, its busy
// indicator and its frames. Takes no focus; a left click runs OnClick, and a double click is one
// click (its second press is not a click of its own).
//
// Assistive technology sees a switch (SetAccessibleSwitch) as a toggle button named by its label
// (accessibleName(), the caption where that is empty), its caption as value and description,
// pressed as a click presses it; another panel with a caption as a text, named the same way; a
// panel without either as a pane.
#include <QFrame>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "core/code_page.h"
#include "core/tcolor.h"

class SwitchPanel : public QFrame {
  Q_OBJECT
public:
  explicit SwitchPanel(QWidget* parent = nullptr);

  // Captions are 8-bit text, shown through the code page (Windows-1252 until set).
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  void SetCodePage(CodePage page);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor color);
  // What the caption is drawn in: the font colour, made readable on the panel under a dark palette.
  [[nodiscard]] QColor ShownTextColor() const;

  // Any caption other than offCaption counts as on.
  void SetAccessibleSwitch(const std::string& offCaption);
  [[nodiscard]] bool IsSwitch() const { return isSwitch_; }
  [[nodiscard]] bool IsOn() const { return caption_ != offCaption_; }
  [[nodiscard]] QString CaptionText() const;

  // What a click does: OnClick, through the error guard.
  void Click();

  std::function<void(QObject* sender)> OnClick;
  // The tooltip, made afresh each time it is about to show (it may describe the port's state),
  // shown as plain text; unset: the fixed toolTip().
  std::function<QString()> ToolTipText;

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  std::string caption_;
  CodePage codePage_ = CodePage::Windows1252;
  TColor color_ = clBtnFace;
  TColor fontColor_ = clWindowText;
  bool pressed_ = false;
  bool isSwitch_ = false;
  std::string offCaption_;
};
