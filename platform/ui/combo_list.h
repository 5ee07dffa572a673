#pragma once
// A drop-down list the user can only pick from. A pick by mouse or keyboard raises OnClick, then
// OnChange; selecting from code raises neither. OnRefreshTips runs before the list opens and when
// a tooltip is asked for, so the tips can be taken anew.
#include <QComboBox>
#include <functional>
#include <string>

class ComboList : public QComboBox {
  Q_OBJECT
public:
  explicit ComboList(QWidget* parent = nullptr);

  void AddItem(const std::string& text);
  [[nodiscard]] int ItemIndex() const { return currentIndex(); }
  void SetItemIndex(int index);            // outside the list: nothing selected; raises no event
  [[nodiscard]] std::string Text() const;  // the selected entry's text, Latin-1

  std::function<void(QObject* sender)> OnClick;
  std::function<void(QObject* sender)> OnChange;
  std::function<void()> OnRefreshTips;

  void showPopup() override;

protected:
  bool event(QEvent* event) override;
  // An entry wider than the closed field ("230400", "COM256") is drawn in a condensed face, so it
  // shows whole; the others as the style draws them. The selected entry's own colour
  // (Qt::ForegroundRole), when it has one, is the text's.
  void paintEvent(QPaintEvent* event) override;
};
