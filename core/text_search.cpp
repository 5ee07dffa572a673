#include "core/text_search.h"

#include <algorithm>
#include <iterator>
#include <string_view>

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
  // read backwards, the text meets the needle's characters last first
  if (backward) std::reverse(needle_.begin(), needle_.end());
  backward_ = backward;
  ranges_ = {};
  work_ = 0;
  state_ = Result::NotFound;
  const std::size_t size = text.Size();
  const std::size_t n = needle_.size();
  if (n == 0 || n > size) return;
  const std::size_t last = size - n;  // the last start a match can have
  from = std::min(from, size);
  // round the text once: the starts from `from` to the last and on from the beginning, or back
  // from `from` to the beginning and on from the last; a range holds its matches' characters
  const Range before = from > 0 ? Range{0, std::min(from - 1, last) + n, false} : Range{};
  const Range after = from <= last ? Range{from, size, false} : Range{};
  ranges_ = backward ? std::array<Range, 2>{before, after} : std::array<Range, 2>{after, before};
  fail_.assign(n + 1, 0);
  for (std::size_t i = 1, border = 0; i < n; ++i) {
    while (border > 0 && needle_[i] != needle_[border]) border = fail_[border];
    if (needle_[i] == needle_[border]) ++border;
    fail_[i + 1] = border;
  }
  EnterRange(ranges_[0].empty ? 1 : 0);
}

void TextSearch::EnterRange(std::size_t index) {
  range_ = index;
  if (index >= ranges_.size() || ranges_[index].empty) {
    state_ = Result::NotFound;
    return;
  }
  cursor_ = backward_ ? ranges_[index].hi : ranges_[index].lo;
  matched_ = 0;
  state_ = Result::Searching;
}

void TextSearch::Load(std::size_t from, std::size_t to) {
  buffer_.clear();
  text_->ForEachPiece(from, to,
                      [&](const char* data, std::size_t size) { buffer_.append(data, size); });
  if (ignoreCase_)
    for (char& ch : buffer_) ch = static_cast<char>(fold_[static_cast<unsigned char>(ch)]);
}

bool TextSearch::Feed(std::size_t first) {
  return backward_ ? FeedBackward(first) : FeedForward(first);
}

std::size_t TextSearch::Next(std::size_t matched, char ch) {
  for (;;) {
    ++work_;
    if (needle_[matched] == ch) return matched + 1;
    if (matched == 0) return 0;
    matched = fail_[matched];  // the longest shorter prefix the characters read still end with
  }
}

bool TextSearch::FeedForward(std::size_t first) {
  const std::size_t n = needle_.size();
  const std::string_view chars = buffer_;
  std::size_t j = matched_;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (j == 0) {  // on to the next character that can start a match
      const std::size_t next = std::min(chars.find(needle_[0], i), chars.size());
      work_ += next - i;
      i = next;
      if (i == chars.size()) break;
    }
    j = Next(j, chars[i]);
    if (j == n) {
      match_ = first + i + 1 - n;
      return true;
    }
  }
  matched_ = j;
  return false;
}

bool TextSearch::FeedBackward(std::size_t first) {
  const std::size_t n = needle_.size();
  const std::string_view chars = buffer_;
  std::size_t j = matched_;
  for (std::size_t i = chars.size(); i > 0;) {
    if (j == 0) {  // back to the next character that can end a match
      const auto next = std::find(chars.rbegin() + static_cast<std::ptrdiff_t>(chars.size() - i),
                                  chars.rend(), needle_[0]);
      const auto left = static_cast<std::size_t>(std::distance(next, chars.rend()));
      work_ += i - left;
      i = left;
      if (i == 0) break;
    }
    j = Next(j, chars[--i]);
    if (j == n) {
      match_ = first + i;
      return true;
    }
  }
  matched_ = j;
  return false;
}

TextSearch::Result TextSearch::Step(std::size_t chars) {
  std::size_t budget = std::max<std::size_t>(chars, 1);
  while (state_ == Result::Searching && budget > 0) {
    const Range& range = ranges_[range_];
    const std::size_t left = backward_ ? cursor_ - range.lo : range.hi - cursor_;
    const std::size_t take = std::min({budget, ChunkChars, left});
    const std::size_t first = backward_ ? cursor_ - take : cursor_;
    Load(first, first + take);
    budget -= take;
    cursor_ = backward_ ? first : first + take;
    if (Feed(first)) {
      state_ = Result::Found;
      break;
    }
    if (take == left) EnterRange(range_ + 1);
  }
  return state_;
}
