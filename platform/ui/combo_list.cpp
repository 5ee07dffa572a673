#include "platform/ui/combo_list.h"

#include <QEvent>
#include <QHelpEvent>
#include <QSignalBlocker>

#include "platform/ui/error_guard.h"

ComboList::ComboList(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  // activated() comes from the user only (mouse or keyboard), never from setCurrentIndex
  connect(this, &QComboBox::activated, this, [this](int) {
    if (OnClick) RunGuarded([this] { OnClick(this); });
    if (OnChange) RunGuarded([this] { OnChange(this); });
  });
}

void ComboList::AddItem(const std::string& text) {
  const QSignalBlocker blocker(this);
  addItem(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void ComboList::SetItemIndex(int index) {
  const QSignalBlocker blocker(this);
  setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

std::string ComboList::Text() const {
  return currentIndex() < 0 ? std::string() : currentText().toLatin1().toStdString();
}

void ComboList::showPopup() {
  if (OnRefreshTips) RunGuarded(OnRefreshTips);
  QComboBox::showPopup();
}

bool ComboList::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    if (OnRefreshTips) RunGuarded(OnRefreshTips);
    const int index = currentIndex();
    setToolTip(index >= 0 ? itemData(index, Qt::ToolTipRole).toString() : QString());
  }
  return QComboBox::event(event);
}
