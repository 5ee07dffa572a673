#pragma once
// The texts sent in this session, stepped through as a shell steps through its commands.
//
// Add() keeps a sent text as the newest (the same text twice in a row is kept once) and forgets
// the oldest beyond Most texts or MostBytes bytes in all. A text over LongestKept bytes (a big
// paste) is sent but not kept: stepping back to it would be of no use, and each would hold its
// megabytes for the rest of the session. Older() and Newer() step from the newest back and forward
// again; the first step back keeps the text being written then (the draft), and stepping forward
// past the newest gives the draft back. Sending, or a new Add(), ends the stepping.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

class SentHistory {
public:
  static constexpr std::size_t Most = 100;
  static constexpr std::size_t LongestKept = std::size_t{64} * 1024;
  static constexpr std::size_t MostBytes = std::size_t{1024} * 1024;

  void Add(const std::string& text);
  // The text one step older than the one shown, none when there is none; current is what the
  // window holds, kept as the draft on the first step.
  [[nodiscard]] std::optional<std::string> Older(const std::string& current);
  // One step newer, the draft after the newest; none when not stepping.
  [[nodiscard]] std::optional<std::string> Newer();
  [[nodiscard]] std::size_t Size() const { return texts_.size(); }
  [[nodiscard]] std::size_t Bytes() const { return bytes_; }

private:
  std::deque<std::string> texts_;  // oldest first
  std::size_t step_ = 0;           // the shown entry; texts_.size(): the draft
  std::string draft_;
  std::size_t bytes_ = 0;  // of the texts kept
};
