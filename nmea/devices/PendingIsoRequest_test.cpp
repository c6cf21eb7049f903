/*
 * Moves a pending-request list through simulated 100 ms ticks and checks when requests reach a
 * recording network, when one is given up and when its place is freed. List and network read the
 * same counter, which the tests move by hand, so send times are exact and nothing waits. Two
 * limits shape the expected times: more than 200 ms between any two sends, and more than 2000 ms
 * between sends of one request.
 */
#include "nmea/devices/PendingIsoRequest.h"

#include <gtest/gtest.h>

#include "nmea/devices/testing/RecordingNetwork.h"

namespace Pelorvane {
namespace {

using testing::RecordingNetwork;

class PendingListTest : public ::testing::Test {
 protected:
  // One pass per 100 ms tick from now until `untilMs`.
  void runTicks(uint32_t untilMs) {
    // The counter ends one tick past `untilMs`, so the next call repeats no tick: runTicks(9400)
    // leaves it at 9500.
    for (; nowMs <= untilMs; nowMs += 100) list.sendPass(net);
  }

  uint32_t nowMs = 1000;
  PendingIsoRequestList list{[this] { return nowMs; }};
  RecordingNetwork net{[this] { return nowMs; }};
};

TEST_F(PendingListTest, UnansweredRequestGoesFiveTimesThenLeavesAfterItsHoldOff) {
  EXPECT_FALSE(list.hasRequestsToSend());
  ASSERT_TRUE(list.add(126996, 35));
  EXPECT_TRUE(list.hasRequestsToSend());
  runTicks(9400);
  EXPECT_TRUE(list.hasRequestsToSend()) << "the fifth send is not yet given up";
  runTicks(20000);
  const std::vector<uint32_t> times = net.timesOf(126996, 35);
  // The first tick, then each more than 2000 ms after the previous send.
  EXPECT_EQ(times, (std::vector<uint32_t>{1000, 3100, 5200, 7300, 9400}));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.entries()[0].sendCount(), PendingIsoRequest::kGivenUp);
  EXPECT_FALSE(list.add(126996, 35)) << "given up, but still holding its place";
  EXPECT_FALSE(list.hasRequestsToSend()) << "it only waits out its hold-off";

  // The hold-off counts from the last send at 9400: the entry stays at the limit itself and is
  // gone one tick later.
  runTicks(9400 + PendingIsoRequestList::kGivenUpHoldOffMs);
  EXPECT_EQ(list.size(), 1u);
  runTicks(9400 + PendingIsoRequestList::kGivenUpHoldOffMs + 100);
  EXPECT_EQ(list.size(), 0u) << "a given-up request leaves after its hold-off";
  EXPECT_EQ(net.timesOf(126996, 35).size(), 5u);
  EXPECT_TRUE(list.add(126996, 35));
}

TEST_F(PendingListTest, OneInFlightAndFirstSendsBeforeRepeats) {
  ASSERT_TRUE(list.add(126996, 35));
  ASSERT_TRUE(list.add(126998, 35));
  ASSERT_TRUE(list.add(126996, 36));
  runTicks(1900);
  // More than 200 ms apart: every third tick.
  EXPECT_EQ(net.sent, (std::vector<testing::SentRequest>{
                          {1000, 126996, 35}, {1300, 126998, 35}, {1600, 126996, 36}}));
  // The third request went out at 1600, so its repeat is not due before 3700 and stays out of this
  // run.
  runTicks(3500);
  EXPECT_EQ(net.timesOf(126996, 35), (std::vector<uint32_t>{1000, 3100}));
  EXPECT_EQ(net.timesOf(126998, 35), (std::vector<uint32_t>{1300, 3400}));
  for (size_t i = 1; i < net.sent.size(); ++i) {
    EXPECT_GT(net.sent[i].atMs - net.sent[i - 1].atMs, 200u) << i;
  }
  // A new request goes before the repeats that are due.
  ASSERT_TRUE(list.add(60928, 40));
  // By now the repeat to address 36 is due and the last send was at 3400, so only the order of
  // preference decides.
  nowMs = 3800;
  list.sendPass(net);
  EXPECT_EQ(net.sent.back(), (testing::SentRequest{3800, 60928, 40}));
}

TEST_F(PendingListTest, AnAnswerDoesNotLetTheNextRequestLeaveEarly) {
  ASSERT_TRUE(list.add(126996, 35));
  ASSERT_TRUE(list.add(126996, 36));
  list.sendPass(net);
  ASSERT_TRUE(list.remove(126996, 35));  // answered at once
  // The direct pass did not move the clock, so ticks start at 1000 again; 1200 is exactly 200 ms
  // after the send and still too early.
  runTicks(1300);
  EXPECT_EQ(net.timesOf(126996, 36), std::vector<uint32_t>{1300});
  list.clear();
  ASSERT_TRUE(list.add(126998, 36));
  runTicks(1600);
  EXPECT_EQ(net.timesOf(126998, 36), std::vector<uint32_t>{1600}) << "nor does clearing the list";
}

TEST_F(PendingListTest, AnswerRemovesOnlyItsOwnEntry) {
  ASSERT_TRUE(list.add(126996, 35));
  ASSERT_TRUE(list.add(126998, 35));
  EXPECT_FALSE(list.remove(126996, 36));
  EXPECT_TRUE(list.remove(126996, 35));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.entries()[0].pgn(), 126998u);
}

TEST_F(PendingListTest, DuplicateAndOverCapacityRefused) {
  EXPECT_TRUE(list.add(126996, 35));
  EXPECT_FALSE(list.add(126996, 35));
  for (uint32_t i = 1; i < PendingIsoRequestList::kCapacity; ++i) {
    EXPECT_TRUE(list.add(126996, static_cast<uint8_t>(35 + i))) << i;
  }
  // This pair is not in the list yet, so the refusal comes from the full list and not from the
  // duplicate check.
  EXPECT_FALSE(list.add(126998, 35)) << "the 101st";
  EXPECT_EQ(list.size(), PendingIsoRequestList::kCapacity);
}

}  // namespace
}  // namespace Pelorvane
