/*
 * Searches a target's text for what is typed into a small field and has the target reveal the
 * match. Typing and Enter lead to Search, which picks the start and sets up search_; Slice then
 * advances it for a few milliseconds at a time. While the search is unfinished, timer_ calls Slice
 * again from the event loop, and search_ keeps the progress in between.
 */
#include "platform/ui/receive_find.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "platform/ui/find_target.h"

namespace {
// One slice of a search; between slices the window handles its events.
constexpr qint64 kSliceNs = 4'000'000;
constexpr int kMostNeedle = 1024;
}  // namespace

ReceiveFind::ReceiveFind(FindTarget& target, QWidget* parent) : QFrame(parent), target_(target) {
  setObjectName(QStringLiteral("receiveFind"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("receiveFindField"));
  field_->setMaxLength(kMostNeedle);
  field_->setPlaceholderText(QStringLiteral("Find"));
  field_->setAccessibleName(QStringLiteral("Find"));
  field_->setClearButtonEnabled(true);
  field_->setToolTip(
      QStringLiteral("Enter: next match, Shift+Enter: previous, Escape: back to the window.\n"
                     "Matches either case unless the text has a capital."));
  // The filter sees Enter and Escape before the field does.
  field_->installEventFilter(this);
  status_ = new QLabel(this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->addWidget(field_, 1);
  layout->addWidget(status_);
  // textEdited reports only the user's edits, not text set by the program.
  connect(field_, &QLineEdit::textEdited, this, [this] { Search(false, false); });
  // A zero interval fires as soon as the event loop has handled what is waiting.
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &ReceiveFind::Slice);
  hide();
}

void ReceiveFind::Place() {
  const QRect area = target_.FindArea();
  // Half the area but at least 240, and never wider than the area: 1000 gives 500, 400 gives 240,
  // 200 gives 200.
  const int width = std::min(area.width(), std::max(240, area.width() / 2));
  const int height = sizeHint().height();
  // QRect::right() is the last column inside the area, hence the 1 added.
  setGeometry(area.right() + 1 - width, area.top(), width, height);
}

void ReceiveFind::Open() {
  Place();
  show();
  raise();
  field_->setFocus(Qt::ShortcutFocusReason);
  field_->selectAll();
}

void ReceiveFind::Cancel() {
  search_.Cancel();
  timer_.stop();
  Say({});
}

void ReceiveFind::Say(const QString& text) {
  status_->setText(text);
  // A hidden label takes no room in the layout, which leaves it to the field.
  status_->setVisible(!text.isEmpty());
}

bool ReceiveFind::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      Search(key->modifiers() & Qt::ShiftModifier, true);
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      // Stopping the timer first means no later slice can move the selection once the bar is gone.
      Cancel();
      hide();
      target_.EndFind();
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

void ReceiveFind::Search(bool backward, bool fromMatch) {
  // Keeps a slice still due for the previous search from running after this one fails early.
  timer_.stop();
  const std::optional<std::string> needle = target_.ShownCharactersOf(field_->text());
  if (field_->text().isEmpty()) {
    Cancel();
    return;
  }
  if (!needle) {  // a character no byte shows as
    search_.Cancel();
    Say(QStringLiteral("Not found"));
    return;
  }
  const auto [start, end] = target_.Selection();
  // typing looks again from the match it has; Enter and Shift+Enter step past it
  std::size_t from = start == end ? target_.TopPosition() : start;
  // With a match at 40 to 45, Enter starts at 41, so a match overlapping the old one is still
  // found. Going backward, start is passed unchanged.
  if (fromMatch && !backward && start != end) from = start + 1;
  search_.Start(target_.Text(), *needle, from, backward, target_.CaseFold());
  Say(QStringLiteral("Searching…"));
  // The first slice runs at once, so a short search ends before "Searching…" is ever painted.
  Slice();
}

void ReceiveFind::Slice() {
  QElapsedTimer clock;
  clock.start();
  // The clock is read after each step, so every slice makes progress, even if one step outlasts
  // the budget.
  while (search_.Step(TextSearch::ChunkChars) == TextSearch::Result::Searching &&
         clock.nsecsElapsed() < kSliceNs) {
  }
  switch (search_.State()) {
    case TextSearch::Result::Searching:
      // The timer repeats by itself, so it is started only once per search.
      if (!timer_.isActive()) timer_.start();
      return;
    case TextSearch::Result::Found: {
      timer_.stop();
      Say({});
      const auto [start, end] = search_.Match();
      target_.Reveal(start, end);
      return;
    }
    case TextSearch::Result::NotFound:
      timer_.stop();
      Say(QStringLiteral("Not found"));
      return;
  }
}
