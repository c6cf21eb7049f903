#include "link/LineGather.h"

#include <gtest/gtest.h>

#include <vector>

namespace Pelorvane {
namespace {

using std::chrono::microseconds;

struct Read {
  int64_t atUs;    // when the read ended, from the open
  uint64_t bytes;  // what it brought (0: nothing waited)
  bool paused;     // a pause of the line's window expected after it, else none
};

struct Line {
  const char* name;
  uint32_t baud;
  std::vector<Read> reads;
};

// Each line's reads in turn, on one gatherer from its open, with the pause each must give.
TEST(LineGather, PausesOnlyWhereTheLineCanBringMoreWithinTheWindow) {
  const std::vector<Line> lines = {
      {"a quiet line hands every block on at once",
       460800,
       {{0, 26, false}, {5000, 26, false}, {9000, 20, false}}},
      {"a busy fast line gathers, while each pause finds bytes",
       460800,
       {{0, 20, false},
        {700, 20, true},
        {2250, 60, true},
        {3800, 41, true},
        {5350, 0, false},
        // After a pause that found nothing, one block alone does not start another.
        {7000, 20, false},
        {7600, 20, true}}},
      {"a 115,200-baud line never gathers whole gateway messages, even in a burst",
       115200,
       {{0, 26, false}, {2260, 26, false}, {2300, 26, false}, {2400, 52, false}}},
      {"but short pieces close together it does", 115200, {{0, 8, false}, {800, 8, true}}},
      {"a line that fills a read sooner than the longest window gathers for as long",
       4000000,
       {{0, 26, false}, {100, 26, true}, {800, 200, true}}},
      {"the first block of an open is never gathered", 460800, {{1, 20, false}}},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.name);
    LineGather gather;
    const LineGather::Clock::time_point open{std::chrono::seconds(100)};
    for (const Read& read : line.reads) {
      const microseconds expected = read.paused ? LineGather::window(line.baud) : microseconds(0);
      EXPECT_EQ(gather.afterRead(open + microseconds(read.atUs), read.bytes, line.baud), expected)
          << "after the read at " << read.atUs << " us";
    }
  }
}

// Reads every `gapUs` of `bytes` each, from the open until `untilUs`: the time of the first that
// is followed by a pause, or -1.
int64_t firstPause(uint32_t baud, int64_t gapUs, uint64_t bytes, int64_t untilUs) {
  LineGather gather;
  const LineGather::Clock::time_point open{std::chrono::seconds(100)};
  for (int64_t t = 0; t <= untilUs; t += gapUs) {
    if (gather.afterRead(open + microseconds(t), bytes, baud).count() > 0) return t;
  }
  return -1;
}

// A gateway that delivers faster than the rate its port was set to (one on USB) is gathered once
// a span of reads has shown its pace; one that keeps to its rate never is, however long it runs.
TEST(LineGather, ALineFasterThanItsRateIsGatheredOnceItHasShownItsPace) {
  EXPECT_EQ(firstPause(115200, 700, 26, 100000), 10500) << "the first read after one span";
  EXPECT_EQ(firstPause(115200, 2260, 26, 1000000), -1) << "back to back at 115,200 baud";
}

// The window is the longest hold-back, or the time the line takes to fill one read where that is
// shorter.
TEST(LineGather, WindowIsTheShorterOfTheLongestAndOneReadsLineTime) {
  EXPECT_EQ(LineGather::window(115200), LineGather::kLongest);
  EXPECT_EQ(LineGather::window(460800), LineGather::kLongest);
  EXPECT_EQ(LineGather::window(4000000), microseconds(640)) << "256 bytes of 10 bits";
}

TEST(LineGather, ResetForgetsTheLine) {
  LineGather gather;
  const LineGather::Clock::time_point t{std::chrono::seconds(1)};
  gather.afterRead(t, 20, 460800);
  EXPECT_GT(gather.afterRead(t + microseconds(500), 20, 460800).count(), 0);
  gather.reset();
  EXPECT_EQ(gather.afterRead(t + microseconds(1000), 20, 460800).count(), 0);
}

}  // namespace
}  // namespace Pelorvane
