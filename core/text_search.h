#pragma once
// Finding a text in what the receive window shows, a slice at a time.
//
// Searches the characters of a ReceiveText (the Num fields as shown, not the bytes under them)
// for a needle of the same 8-bit characters. Matching ignores letter case through a fold table
// unless the needle holds a letter the table changes (a capital): "smart case". The search goes
// round the whole text once from a starting position, forwards or backwards, and Step() examines
// a bounded number of characters per call, so that a caller on a window's thread can search a
// gigabyte without a freeze. The search is Knuth-Morris-Pratt's, its state carried from one step
// to the next: each character is read once, and a step costs at most twice the characters it
// reads plus the needle's length, whatever the needle and the text (no needle that almost
// matches everywhere makes a step slow). Does not: follow appends made after Start() (the text
// searched ends where it ended then), or survive a Clear() of the text (start again).
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class ReceiveText;

class TextSearch {
public:
  using Fold = std::array<unsigned char, 256>;  // each character's lower case
  enum class Result { Searching, Found, NotFound };

  // Characters read in one piece; a step reads its characters in pieces of at most this many.
  static constexpr std::size_t ChunkChars = std::size_t{256} << 10;

  [[nodiscard]] static Fold IdentityFold();
  // Whether the needle is matched without case: it holds no character that fold changes.
  [[nodiscard]] static bool IgnoresCase(const std::string& needle, const Fold& fold);

  // Forwards: the first match starting at `from` or after, else the first from the beginning.
  // Backwards: the last match starting before `from`, else the last of all. A match is never
  // longer than the text, and an empty needle matches nothing.
  void Start(const ReceiveText& text, std::string needle, std::size_t from, bool backward,
             const Fold& fold);
  // Reads about `chars` characters more; Found and NotFound end the search.
  Result Step(std::size_t chars);
  [[nodiscard]] Result State() const { return state_; }
  [[nodiscard]] bool Active() const { return state_ == Result::Searching; }
  void Cancel() { state_ = Result::NotFound; }
  // The match [start, end) once Step gave Found.
  [[nodiscard]] std::pair<std::size_t, std::size_t> Match() const {
    return {match_, match_ + needle_.size()};
  }
  // The work done since Start: characters read plus comparisons with the needle. For tests,
  // which bound a step's cost by it rather than by the clock.
  [[nodiscard]] std::size_t Work() const { return work_; }

private:
  // The characters [lo, hi) are read, from lo up (forwards) or from hi down (backwards); a match
  // lies wholly inside them.
  struct Range {
    std::size_t lo = 0;
    std::size_t hi = 0;
    bool empty = true;
  };
  void EnterRange(std::size_t index);
  // Feeds the loaded characters to the matcher; true when they complete a match.
  bool Feed(std::size_t first);
  // The needle's characters matched once ch follows `matched` of them.
  std::size_t Next(std::size_t matched, char ch);
  bool FeedForward(std::size_t first);
  bool FeedBackward(std::size_t first);
  void Load(std::size_t from, std::size_t to);

  const ReceiveText* text_ = nullptr;
  std::string needle_;  // backwards, the needle reversed
  // fail_[j]: the longest proper border of the needle's first j characters
  std::vector<std::size_t> fail_;
  Fold fold_{};
  bool ignoreCase_ = true;
  bool backward_ = false;
  std::array<Range, 2> ranges_{};
  std::size_t range_ = 0;
  std::size_t cursor_ = 0;   // next character to read (forwards) or one past it (backwards)
  std::size_t matched_ = 0;  // the needle's characters matched by those read last
  std::string buffer_;
  std::size_t match_ = 0;
  std::size_t work_ = 0;
  Result state_ = Result::NotFound;
};
