#include "platform/ui/combo_list.h"

#include <QAbstractItemView>
#include <QColor>
#include <QEvent>
#include <QHelpEvent>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVariant>
#include <algorithm>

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
  // the open list is as wide as its widest entry, so no entry is cut there either
  view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth());
  QComboBox::showPopup();
}

void ComboList::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  // the selected entry in its own colour when it has one (a port that is absent shows greyed)
  const QVariant shade =
      currentIndex() >= 0 ? itemData(currentIndex(), Qt::ForegroundRole) : QVariant();
  painter.setPen(shade.canConvert<QColor>() ? shade.value<QColor>()
                                            : palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  const int wide = fontMetrics().horizontalAdvance(option.currentText);
  // the style leaves a little room on either side of the text
  const int room = field.width() - 4;
  if (wide > room && wide > 0) {
    QFont condensed = font();
    int stretch = std::clamp(room * 100 / wide, static_cast<int>(QFont::UltraCondensed), 99);
    condensed.setStretch(stretch);
    while (stretch > QFont::UltraCondensed &&
           QFontMetrics(condensed).horizontalAdvance(option.currentText) > room) {
      stretch = std::max(stretch - 5, static_cast<int>(QFont::UltraCondensed));
      condensed.setStretch(stretch);
    }
    painter.setFont(condensed);
  }
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool ComboList::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    if (OnRefreshTips) RunGuarded(OnRefreshTips);
    const int index = currentIndex();
    setToolTip(index >= 0 ? itemData(index, Qt::ToolTipRole).toString() : QString());
  }
  return QComboBox::event(event);
}
