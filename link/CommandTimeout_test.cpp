/*
 * Checks the time-out arithmetic at its steps: the baud factor, the bus-load addition, and the
 * waits the local and remote policies build from them.
 */
#include "link/CommandTimeout.h"

#include <gtest/gtest.h>

namespace Pelorvane {
namespace {

TEST(CommandTimeout, BaudFactorFollowsTheLinkSpeed) {
  // 38400 gives 57600 / 38400 = 1.5 and counts as 2, as does 57600 itself; 57601 falls just below
  // 1 and gives 1.
  const struct {
    uint32_t baud, factor;
  } cases[] = {{0, 1},     {4800, 12}, {9600, 6},  {14400, 4},  {19200, 3},  {28800, 2},
               {38400, 2}, {57600, 2}, {57601, 1}, {115200, 1}, {921600, 1}, {1, 57600}};
  for (auto c : cases) EXPECT_EQ(CommandTimeout::baudFactorFor(c.baud), c.factor) << c.baud;
}

TEST(CommandTimeout, BusLoadAdditionJumpsToEightAboveEighty) {
  // 80 gives 80 / 20 + 1 = 5, which is not above five and stays; 81 gives 5.05 and jumps to 8.
  const struct {
    uint32_t load, addition;
  } cases[] = {{0, 1},  {19, 1}, {20, 2}, {39, 2},  {40, 3},         {60, 4},
               {79, 4}, {80, 5}, {81, 8}, {100, 8}, {4000000000u, 8}};
  for (auto c : cases) EXPECT_EQ(RemoteCommandTimeout::busLoadAdditionFor(c.load), c.addition);
}

TEST(CommandTimeout, PoliciesScaleTheBase) {
  LocalCommandTimeout local;
  RemoteCommandTimeout remote;
  EXPECT_EQ(local.timeoutFor(300), 3600u);  // 4800 baud before any port opened
  local.setBaudRate(115200);
  EXPECT_EQ(local.timeoutFor(300), 300u);
  local.setBaudRate(57600);
  EXPECT_EQ(local.timeoutFor(300), 600u);

  remote.setBaudRate(115200);
  remote.setBusLoadPercent(35);
  // Factor 1 and addition 2 (35 / 20 + 1 = 2.75, cut off): 300 + 600.
  EXPECT_EQ(remote.timeoutFor(300), 900u);
  remote.setBusLoadPercent(85);
  EXPECT_EQ(remote.timeoutFor(300), 2700u);
  EXPECT_EQ(remote.busLoadPercent(), 85u);
  remote.setBaudRate(9600);
  remote.setBusLoadPercent(0);
  // Factor 6 and addition 1: 1800 + 300.
  EXPECT_EQ(remote.timeoutFor(300), 2100u);
  remote.setBaudRate(0);  // port closed
  EXPECT_EQ(remote.timeoutFor(300), 600u);
  local.setBaudRate(0);
  EXPECT_EQ(local.timeoutFor(300), 300u);
  EXPECT_EQ(local.timeoutFor(0), 0u);
  EXPECT_EQ(remote.timeoutFor(0), 0u);
}

}  // namespace
}  // namespace Pelorvane
