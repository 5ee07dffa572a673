#pragma once
// The find field of the receive window: a small bar over the window's top right corner.
//
// Typing searches from the selection on; Enter selects the next match, Shift+Enter the previous
// one, going round the whole text; a text without capitals matches either case. The search runs
// in slices of a few milliseconds between events, so a gigabyte never freezes the window. Escape
// hides the bar and gives the focus back to the window, the match still selected. The window is
// reached through FindTarget alone.
#include <QFrame>
#include <QTimer>
#include <cstddef>

#include "core/text_search.h"

class QLabel;
class QLineEdit;
class FindTarget;

class ReceiveFind : public QFrame {
  Q_OBJECT
public:
  // A child of parent, searching target (the parent itself, as a rule).
  ReceiveFind(FindTarget& target, QWidget* parent);
  void Open();    // shows the bar, its text selected, with the focus in it
  void Cancel();  // stops a search (the text it searched is gone)
  void Place();   // over the top right corner of the target's find area
  [[nodiscard]] QLineEdit* Field() const { return field_; }
  [[nodiscard]] bool Searching() const { return search_.Active(); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Search(bool backward, bool fromMatch);
  void Slice();
  void Say(const QString& text);

  FindTarget& target_;
  QLineEdit* field_;
  QLabel* status_;
  QTimer timer_;
  TextSearch search_;
};
