#pragma once
// Drives the font dialog through its widgets while its modal loop runs.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

// Runs act on the dialog as soon as it is shown; act must end it with OK or Cancel.
inline void WhenFontDialogShows(std::function<void(QDialog&)> act) {
  QTimer::singleShot(0, [act = std::move(act)] {
    auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (window == nullptr) {
      ADD_FAILURE() << "no modal dialog is shown";
      return;
    }
    act(*window);
    if (window->isVisible()) {
      ADD_FAILURE() << "the dialog is still open";
      window->reject();
    }
  });
}

inline void ClickButton(QDialog& window, const char* name) {
  auto* button = window.findChild<QPushButton*>(QString::fromLatin1(name));
  ASSERT_NE(button, nullptr) << name;
  QTest::mouseClick(button, Qt::LeftButton);
}

inline QWidget* Chooser(QDialog& window) {
  return window.findChild<QWidget*>(QStringLiteral("fontChooser"));
}

// Highlights an entry of whichever of the chooser's lists holds it (face or style), as a click
// does.
inline void PickInList(QDialog& window, const QString& entry, int column) {
  QWidget* chooser = Chooser(window);
  ASSERT_NE(chooser, nullptr);
  const char* names[] = {"faceList", "styleList", "sizeList"};
  auto* list = chooser->findChild<QListView*>(QString::fromLatin1(names[column]));
  ASSERT_NE(list, nullptr) << names[column];
  const QModelIndexList hits =
      list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, entry, 1, Qt::MatchExactly);
  ASSERT_EQ(hits.size(), 1) << entry.toStdString();
  list->setCurrentIndex(hits.first());
}
inline void PickFace(QDialog& window, const QString& face) { PickInList(window, face, 0); }
inline void PickStyle(QDialog& window, const QString& style) { PickInList(window, style, 1); }

inline void TypeSize(QDialog& window, int points) {
  QWidget* chooser = Chooser(window);
  ASSERT_NE(chooser, nullptr);
  for (QLineEdit* edit : chooser->findChildren<QLineEdit*>()) {
    if (edit->validator() == nullptr)
      continue;  // the size field is the one that takes numbers only
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(points));
    return;
  }
  ADD_FAILURE() << "no size field";
}

inline void ClickEffect(QDialog& window, const QString& text) {
  QWidget* chooser = Chooser(window);
  ASSERT_NE(chooser, nullptr);
  for (QCheckBox* box : chooser->findChildren<QCheckBox*>()) {
    if (box->text().remove(QLatin1Char('&')) == text) {
      box->click();
      return;
    }
  }
  ADD_FAILURE() << "no check box " << text.toStdString();
}

// Steps a combo box to the entry with the keyboard, which picks each entry on the way; an entry
// that is already shown is left and picked again.
inline void PickWithKeys(QComboBox* combo, int index) {
  ASSERT_NE(combo, nullptr);
  if (combo->currentIndex() == index) QTest::keyClick(combo, index > 0 ? Qt::Key_Up : Qt::Key_Down);
  while (combo->currentIndex() < index) QTest::keyClick(combo, Qt::Key_Down);
  while (combo->currentIndex() > index) QTest::keyClick(combo, Qt::Key_Up);
}

inline void PickColor(QDialog& window, const QString& name) {
  auto* list = window.findChild<QComboBox*>(QStringLiteral("colorList"));
  ASSERT_NE(list, nullptr);
  const int index = list->findText(name);
  ASSERT_GE(index, 0) << name.toStdString();
  PickWithKeys(list, index);
}

inline void PickScript(QDialog& window, QFontDatabase::WritingSystem script) {
  QWidget* chooser = Chooser(window);
  ASSERT_NE(chooser, nullptr);
  PickWithKeys(chooser->findChild<QComboBox*>(), static_cast<int>(script));
}
