// How long a reader leaves a serial line alone after a read, so that a busy line is read in
// fewer, larger blocks while every block is still handed on soon. It follows the line: pausing
// begins only when two blocks came closer together than the gathering window and the line, at
// its pace, could bring another block like the last one within that window (on a 115,200-baud
// line a gateway's messages take longer than that, so each is read as soon as it has come); it
// goes on while each pause finds bytes and ends at the first that finds none, so a quiet line is
// never paused. The pace is the rate the port was set to, unless the line has shown itself much
// faster over a span of reads (a gateway on USB ignores the rate it is set to). The window is
// kLongest, or shorter where the line fills one read sooner. One reading thread at a time; times
// are the caller's, so the rule can be checked on any clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace Pelorvane {

class LineGather {
 public:
  using Clock = std::chrono::steady_clock;
  // The longest a block is held back. A message on a busy line waits about half of it, so the
  // median latency stays well under a millisecond even when wake-ups are slow.
  static constexpr std::chrono::microseconds kLongest{1200};
  // The line's pace is measured over spans of reads at least this long.
  static constexpr std::chrono::milliseconds kPaceSpan{10};

  // The gathering window on a line that keeps to `baud` bits per second.
  static std::chrono::microseconds window(uint32_t baud);
  // The pause after a read at `now` that brought `bytes` (0: nothing was waiting) from a line set
  // to `baud` bits per second; zero when the line is to be watched again at once.
  std::chrono::microseconds afterRead(Clock::time_point now, uint64_t bytes, uint32_t baud);
  // Forgets the line's past, for a new open.
  void reset() { *this = LineGather(); }

 private:
  // The time the line takes for one byte: by its rate, or by the pace it has shown when that is
  // clearly faster.
  std::chrono::nanoseconds byteTime(uint32_t baud) const;
  void measurePace(Clock::time_point now, uint64_t bytes);

  Clock::time_point lastBlock_{};
  bool gathering_ = false;
  // The bytes read since the span's first read, which all came after it; the time a byte took
  // over the last whole span.
  Clock::time_point spanStart_{};
  uint64_t spanBytes_ = 0;
  std::chrono::nanoseconds shownByteTime_ = std::chrono::nanoseconds::max();
};

}  // namespace Pelorvane
