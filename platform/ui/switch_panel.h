#pragma once
// A plain panel with a raised border and a centred caption: the program's switches, its busy
// indicator and its frames. Takes no focus; a left click runs OnClick, and a double click is one
// click (its second press is not a click of its own).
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

  std::function<void(QObject* sender)> OnClick;
  // The tooltip, made afresh each time it is about to show (it may describe the port's state);
  // unset: the fixed toolTip().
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
};
