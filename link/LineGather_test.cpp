#include "link/LineGather.h"

#include <gtest/gtest.h>

#include <vector>

namespace Pelorvane {
namespace {

using std::chrono::microseconds;

struct Read {
  int64_t atUs;     // when the read ended, from the open
  uint64_t bytes;   // what it brought (0: nothing waited)
  int64_t pauseUs;  // the pause expected after it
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
       {{0, 26, 0}, {5000, 26, 0}, {9000, 20, 0}}},
      {"a busy fast line gathers, while each pause finds bytes",
       460800,
       {{0, 20, 0},
        {700, 20, 1500},
        {2250, 60, 1500},
        {3800, 41, 1500},
        {5350, 0, 0},
        // After a pause that found nothing, one block alone does not start another.
        {7000, 20, 0},
        {7600, 20, 1500}}},
      {"a 115,200-baud line never gathers whole gateway messages, even in a burst",
       115200,
       {{0, 26, 0}, {2260, 26, 0}, {2300, 26, 0}, {2400, 52, 0}}},
      {"but short pieces close together it does", 115200, {{0, 8, 0}, {800, 8, 1500}}},
      {"a line that fills a read sooner than the longest window gathers for as long",
       4000000,
       {{0, 26, 0}, {100, 26, 640}, {800, 200, 640}}},
      {"the first block of an open is never gathered", 460800, {{1, 20, 0}}},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.name);
    LineGather gather;
    const LineGather::Clock::time_point open{std::chrono::seconds(100)};
    for (const Read& read : line.reads) {
      EXPECT_EQ(gather.afterRead(open + microseconds(read.atUs), read.bytes, line.baud).count(),
                read.pauseUs)
          << "after the read at " << read.atUs << " us";
    }
  }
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
