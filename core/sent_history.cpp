/*
 * The step is an index into the deque, its size standing for the draft; Add resets it, so removals
 * at the front leave no stale index.
 */
#include "core/sent_history.h"

void SentHistory::Add(const std::string& text) {
  if (text.size() <= LongestKept && (texts_.empty() || texts_.back() != text)) {
    texts_.push_back(text);
    bytes_ += text.size();
  }
  while (texts_.size() > Most || bytes_ > MostBytes) {
    bytes_ -= texts_.front().size();
    texts_.pop_front();
  }
  step_ = texts_.size();
  draft_.clear();
}

std::optional<std::string> SentHistory::Older(const std::string& current) {
  if (step_ == 0) return std::nullopt;
  if (step_ == texts_.size()) draft_ = current;
  // With three texts, calls return entries 2, 1, 0, then none.
  return texts_[--step_];
}

std::optional<std::string> SentHistory::Newer() {
  if (step_ >= texts_.size()) return std::nullopt;
  return ++step_ == texts_.size() ? draft_ : texts_[step_];
}
