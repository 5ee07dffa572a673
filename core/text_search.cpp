#include "core/text_search.h"

#include <algorithm>
#include <functional>

#include "core/receive_text.h"

TextSearch::Fold TextSearch::IdentityFold() {
  Fold fold{};
  for (std::size_t ch = 0; ch < fold.size(); ++ch) fold[ch] = static_cast<unsigned char>(ch);
  return fold;
}

bool TextSearch::IgnoresCase(const std::string& needle, const Fold& fold) {
  return std::all_of(needle.begin(), needle.end(), [&](char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return fold[byte] == byte;
  });
}

void TextSearch::Start(const ReceiveText& text, std::string needle, std::size_t from, bool backward,
                       const Fold& fold) {
  text_ = &text;
  fold_ = fold;
  // a needle that folding leaves as it is matches the folded text
  ignoreCase_ = IgnoresCase(needle, fold);
  needle_ = std::move(needle);
  backward_ = backward;
  ranges_ = {};
  range_ = 0;
  state_ = Result::NotFound;
  const std::size_t size = text.Size();
  const std::size_t n = needle_.size();
  if (n == 0 || n > size) return;
  const std::size_t last = size - n;  // the last start a match can have
  from = std::min(from, size);
  // round the text once: from `from` to the end and on from the beginning, or back from `from`
  // to the beginning and on from the end
  if (!backward) {
    if (from <= last) ranges_[0] = {from, last, false};
    if (from > 0) ranges_[1] = {0, std::min(from - 1, last), false};
  } else {
    if (from > 0) ranges_[0] = {0, std::min(from - 1, last), false};
    if (from <= last) ranges_[1] = {from, last, false};
  }
  if (ranges_[0].empty) range_ = 1;
  if (range_ < ranges_.size() && !ranges_[range_].empty) {
    cursor_ = backward ? ranges_[range_].hi + 1 : ranges_[range_].lo;
    state_ = Result::Searching;
  }
}

void TextSearch::Load(std::size_t from, std::size_t to) {
  buffer_.clear();
  text_->ForEachPiece(from, to,
                      [&](const char* data, std::size_t size) { buffer_.append(data, size); });
  if (ignoreCase_)
    for (char& ch : buffer_) ch = static_cast<char>(fold_[static_cast<unsigned char>(ch)]);
}

bool TextSearch::StepForward(std::size_t& budget) {
  const Range& range = ranges_[range_];
  const std::size_t n = needle_.size();
  const std::size_t lastStart = std::min(range.hi, cursor_ + ChunkChars - 1);
  Load(cursor_, lastStart + n);
  const std::boyer_moore_horspool_searcher searcher(needle_.begin(), needle_.end());
  const auto found = std::search(buffer_.cbegin(), buffer_.cend(), searcher);
  budget -= std::min(budget, buffer_.size());
  if (found != buffer_.cend()) {
    match_ = cursor_ + static_cast<std::size_t>(found - buffer_.cbegin());
    return true;
  }
  cursor_ = lastStart + 1;
  return false;
}

bool TextSearch::StepBackward(std::size_t& budget) {
  const Range& range = ranges_[range_];
  const std::size_t n = needle_.size();
  // starts in [first, cursor_)
  const std::size_t first = cursor_ - range.lo > ChunkChars ? cursor_ - ChunkChars : range.lo;
  Load(first, cursor_ - 1 + n);
  const auto found =
      std::find_end(buffer_.cbegin(), buffer_.cend(), needle_.cbegin(), needle_.cend());
  budget -= std::min(budget, buffer_.size());
  if (found != buffer_.cend()) {
    match_ = first + static_cast<std::size_t>(found - buffer_.cbegin());
    return true;
  }
  cursor_ = first;
  return false;
}

TextSearch::Result TextSearch::Step(std::size_t chars) {
  std::size_t budget = std::max<std::size_t>(chars, 1);
  while (state_ == Result::Searching && budget > 0) {
    if (backward_ ? StepBackward(budget) : StepForward(budget)) {
      state_ = Result::Found;
      break;
    }
    const Range& range = ranges_[range_];
    const bool done = backward_ ? cursor_ <= range.lo : cursor_ > range.hi;
    if (!done) continue;
    if (++range_ >= ranges_.size() || ranges_[range_].empty) {
      state_ = Result::NotFound;
      break;
    }
    cursor_ = backward_ ? ranges_[range_].hi + 1 : ranges_[range_].lo;
  }
  return state_;
}
