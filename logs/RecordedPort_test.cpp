#include "logs/RecordedPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ZVRErrorCode.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "logs/testing/TempFolder.h"
#include "logs/testing/VorBytes.h"

namespace Pelorvane {
namespace {

using namespace Pelorvane::testing;
using namespace std::chrono_literals;
using TimePoint = WaitClock::TimePoint;

constexpr uint64_t kT0 = 0x01DC6B0000000000ULL;
constexpr uint64_t kMs = 10000;

// Collects what the port delivers and when, on the wait clock.
class Receiver : public IDeviceObserver_s {
 public:
  void onDeviceStatus(int32_t) override {}
  void onConnect() override {}
  void onDisconnect() override {}
  void onRxData(const std::string&, const uint8_t* data, uint64_t count) override {
    std::lock_guard lock(mutex_);
    blocks_.emplace_back(data, data + count);
    times_.push_back(WaitClock::process().now());
    changed_.notify_all();
  }
  // Waits (bounded, so a broken replay fails instead of hanging) for n blocks; returns them.
  std::vector<Bytes> waitFor(size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 60s, [&] { return blocks_.size() >= n; });
    return blocks_;
  }
  std::vector<TimePoint> times() {
    std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Bytes> blocks_;
  std::vector<TimePoint> times_;
};

class Progress : public IReplayObserver {
 public:
  void onReplayProgress(const ReplayState* state) override {
    std::lock_guard lock(mutex_);
    states.push_back(*state);
  }
  std::vector<ReplayState> seen() {
    std::lock_guard lock(mutex_);
    return states;
  }

 private:
  std::mutex mutex_;
  std::vector<ReplayState> states;
};

class RecordedPortTest : public ::testing::Test {
 protected:
  // The replay's waits end only when a test moves this clock. Made first, so it outlives the port.
  Testing::ProcessWaitClock clock_;

  void SetUp() override { port_.addObserver(receiver_); }
  void TearDown() override { port_.removeObserver(receiver_); }
  // Three messages `gapMs` apart: a frame, a sentence, a frame.
  std::string threeMessages(uint64_t gapMs) {
    VorBuilder file;
    file.timeUtc(kT0).version().data(frame1_);
    file.timeUtc(kT0 + gapMs * kMs).data(sentence('$', "GPGGA,1"));
    file.timeUtc(kT0 + 2 * gapMs * kMs).data(frame2_);
    return file.save(dir_.path() / "replay.vor").string();
  }

  TempFolder dir_;
  const Bytes frame1_ = envelope(ruv93(127250, 5, 0, {0x10, 0x1B, 3, 4, 5, 6, 7, 8}));
  const Bytes frame2_ = envelope(ruv93(130306, 6, 0, {1, 2, 3, 4, 5, 6, 7, 8}));
  std::shared_ptr<Receiver> receiver_ = std::make_shared<Receiver>();
  RecordedPort port_;
};

// The observers get the bytes a gateway sent, in order: frames in their envelope, tags left out.
TEST_F(RecordedPortTest, ReplaysTheRecordedBytesInOrder) {
  Progress progress;
  port_.addReplayObserver(&progress);
  ASSERT_EQ(port_.openLog(threeMessages(20)), 0);
  port_.play();
  clock_.endWaits(0, 2);
  const auto blocks = receiver_->waitFor(3);
  ASSERT_EQ(blocks.size(), 3u);  // the Version tag is an element, but not traffic
  EXPECT_EQ(blocks[0], frame1_);
  EXPECT_EQ(blocks[1], textBytes(sentence('$', "GPGGA,1")));
  EXPECT_EQ(blocks[2], frame2_);
  port_.stop();
  const auto states = progress.seen();
  ASSERT_GE(states.size(), 4u);
  EXPECT_EQ(states[0].elementCount, 4u);
  EXPECT_FALSE(states[0].playing);
  EXPECT_EQ(states.back().position, 3u);
  EXPECT_FALSE(states.back().playing);
  EXPECT_TRUE(states[states.size() - 2].playing);
  port_.removeReplayObserver(&progress);
}

// Each gap is waited in full on the wait clock, divided by the speed in force, and a new speed
// applies to the wait in progress.
TEST_F(RecordedPortTest, WaitsTheRecordedGapsScaledBySpeed) {
  const TimePoint t0 = Testing::SteppedWaitClock::start();
  ASSERT_EQ(port_.openLog(threeMessages(300)), 0);
  port_.setSpeed(2);
  port_.setSpeed(0);   // kept at 2
  port_.setSpeed(-1);  // kept at 2
  port_.play();
  EXPECT_EQ(clock_.waitsBegun(1), (std::vector<TimePoint>{t0 + 150ms}));
  clock_.advance(150ms);
  EXPECT_EQ(clock_.waitsBegun(2), (std::vector<TimePoint>{t0 + 150ms, t0 + 300ms}));
  port_.setSpeed(3);  // the second wait, begun at t0 + 150 ms, now ends 100 ms after its start
  EXPECT_EQ(clock_.waitsBegun(3).back(), t0 + 250ms);
  clock_.advance(100ms);
  ASSERT_EQ(receiver_->waitFor(3).size(), 3u);
  EXPECT_EQ(receiver_->times(), (std::vector<TimePoint>{t0, t0 + 150ms, t0 + 250ms}));
  port_.stop();
}

// A long wait ends at once when the replay stops or the speed goes up: the clock never moves.
TEST_F(RecordedPortTest, StopAndSpeedReachAWaitingReplay) {
  ASSERT_EQ(port_.openLog(threeMessages(3600 * 1000)), 0);  // an hour apart
  port_.play();
  ASSERT_EQ(receiver_->waitFor(1).size(), 1u);
  ASSERT_EQ(clock_.waitsBegun(1).size(), 1u);
  port_.stop();
  EXPECT_EQ(receiver_->times().size(), 1u);
  port_.play();  // goes on with the next element at once, then waits an hour
  ASSERT_EQ(receiver_->waitFor(2).size(), 2u);
  ASSERT_EQ(clock_.waitsBegun(2).size(), 2u);
  port_.setSpeed(1e9);
  EXPECT_EQ(receiver_->waitFor(3).size(), 3u);
  port_.stop();
  EXPECT_EQ(clock_.now(), Testing::SteppedWaitClock::start());
  EXPECT_FALSE(clock_.ranOutOfPatience());
}

TEST_F(RecordedPortTest, SeekPastTheEndEndsAndSeekBackReplaysAgain) {
  ASSERT_EQ(port_.openLog(threeMessages(1)), 0);
  port_.seek(1000);
  port_.play();
  port_.seek(1000);
  port_.stop();
  EXPECT_TRUE(receiver_->times().empty());
  port_.play();
  port_.seek(2);  // the thread waits at the end until a seek moves the position back
  clock_.endWaits(0, 1);
  const auto blocks = receiver_->waitFor(2);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0], textBytes(sentence('$', "GPGGA,1")));
  EXPECT_EQ(blocks[1], frame2_);
  port_.stop();
}

TEST_F(RecordedPortTest, RefusalsAndEmptyLogs) {
  EXPECT_EQ(port_.stop(), 0);  // never played
  EXPECT_EQ(port_.openLog((dir_.path() / "missing.vor").string()), -198);
  Progress progress;
  EXPECT_EQ(port_.addReplayObserver(&progress), 0);
  EXPECT_EQ(port_.addReplayObserver(&progress), ZVR_OBSERVER_DUPLICATE);
  EXPECT_EQ(port_.openLog(VorBuilder().timeUtc(kT0).save(dir_.path() / "tags.vor").string()), 0);
  EXPECT_EQ(progress.seen().back().elementCount, 0u);
  EXPECT_EQ(progress.seen().back().durationSeconds, 0u);
  port_.play();
  port_.stop();
  EXPECT_TRUE(receiver_->times().empty());
  const uint8_t byte = 1;
  EXPECT_EQ(port_.write(&byte, 1), ZVR_NOT_SUPPORTED);
  EXPECT_FALSE(port_.isOpen());
  port_.removeReplayObserver(&progress);
}

}  // namespace
}  // namespace Pelorvane
