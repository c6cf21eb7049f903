#include "programming/ProgrammerOpSequencer.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/DesktopErr.h"
#include "programming/ProgramFW_BootV4.h"
#include "programming/ProgrammerOps.h"
#include "programming/files/MemBlocks.h"

namespace Pelorvane {
namespace {

// A machine that never talks (no end point is reached unless it is stepped) and a clock the
// test moves: the sequencer's decisions alone.
struct FakeHost : IProgrammerOpHost {
  ProgramFW_BootV4 machine{nullptr};
  uint64_t ms = 1000;
  int stops = 0;
  IMemBlock* shell = nullptr;
  IMemBlock* product = nullptr;

  ProgramFW& programFW() override { return machine; }
  void stopRunning() override { ++stops; }
  IMemBlock* bootBootloaderUpdate() override { return shell; }
  IMemBlock* productFirmwareImage() override { return product; }
  uint32_t tickMs() const override { return static_cast<uint32_t>(ms); }
};

class SequencerTest : public ::testing::Test {
 protected:
  FakeHost host_;
  ProgrammerOpSequencer seq_{[this] { return host_.ms; }};

  template <typename Op, typename... Args>
  void add(Args... args) {
    seq_.enqueue(std::make_unique<Op>(host_, args...));
  }
};

TEST_F(SequencerTest, FailedFirstOperationOrCheckDropsTheWholeQueueDisconnectIncluded) {
  for (int failingAt : {0, 1}) {
    SCOPED_TRACE(failingAt);
    if (failingAt == 1) add<IProgrammerOpWait>(0);
    add<IProgrammerOpCheckSerial>(1234u);  // nothing read yet: the check fails
    add<IProgrammerOpDisconnect>();
    seq_.start();
    ASSERT_TRUE(seq_.isBusy());
    int32_t last = 0;
    for (int turn = 0; turn < 4 && seq_.isBusy(); ++turn) {
      last = seq_.execute();
      host_.ms += 1;
    }
    EXPECT_EQ(last, 0);
    EXPECT_FALSE(seq_.isBusy());
    EXPECT_EQ(seq_.size(), 0u);
    EXPECT_FALSE(seq_.result());
    EXPECT_EQ(host_.stops, 0);
  }
}

TEST_F(SequencerTest, DisconnectFinishesTheSequenceWithoutWaiting) {
  add<IProgrammerOpDisconnect>();
  seq_.start();
  EXPECT_EQ(seq_.execute(), OP_SEQUENCE_FINISHED);
  EXPECT_TRUE(seq_.result());
  EXPECT_FALSE(seq_.isBusy());
  EXPECT_EQ(host_.stops, 1);
}

TEST_F(SequencerTest, WaitEndsOnTheFirstTurnPastItsDueTickAlsoAcrossTheWrap) {
  for (uint64_t start : {uint64_t{1000}, uint64_t{0xFFFFFF00}, uint64_t{0xFFFFFFFF}}) {
    SCOPED_TRACE(start);
    host_.ms = start;
    // A silence limit far below the wait: only the wait's refreshes keep it alive.
    seq_.setSilenceLimit(100 * 10000);
    add<IProgrammerOpWait>(500);
    add<IProgrammerOpDisconnect>();
    seq_.start();
    EXPECT_EQ(seq_.execute(), OP_IN_PROGRESS);
    std::vector<int32_t> results;
    for (uint64_t t : {50, 100, 250, 400, 499, 500}) {
      host_.ms = start + t;
      results.push_back(seq_.execute());
    }
    EXPECT_EQ(results, std::vector<int32_t>(6, OP_PROGRESS));
    host_.ms = start + 501;
    EXPECT_EQ(seq_.execute(), OP_DONE);
    EXPECT_EQ(seq_.execute(), OP_SEQUENCE_FINISHED);
    EXPECT_TRUE(seq_.result());
  }
}

TEST_F(SequencerTest, SilenceOfMoreThanThirtySecondsEndsTheRun) {
  add<IProgrammerOpConnectWait>();  // never connects: the machine is not stepped
  add<IProgrammerOpDisconnect>();
  seq_.start();
  EXPECT_EQ(seq_.execute(), OP_IN_PROGRESS);
  host_.ms += 30000;
  EXPECT_EQ(seq_.execute(), OP_IN_PROGRESS);
  seq_.touch();  // a notification of the machine
  host_.ms += 30000;
  EXPECT_EQ(seq_.execute(), OP_IN_PROGRESS);
  host_.ms += 1;
  try {
    seq_.execute();
    FAIL() << "no time-out";
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -1158);
    EXPECT_EQ(e.message(), "Programmer timeout expired!");
    EXPECT_EQ(e.source(), "ProgrammerOpSequencer::execute");
  }
}

TEST_F(SequencerTest, AbortDropsTheQueueOnTheNextTurnAndRestartResendsTheRequest) {
  add<IProgrammerOpConnectWait>();
  add<IProgrammerOpDisconnect>();
  seq_.start();
  EXPECT_EQ(seq_.execute(), OP_IN_PROGRESS);
  EXPECT_EQ(host_.machine.readyCount(), 1u);  // the connection's entry event
  EXPECT_TRUE(seq_.restartCurrent());
  EXPECT_EQ(seq_.execute(), OP_IN_PROGRESS);
  EXPECT_EQ(host_.machine.readyCount(), 2u);  // started once more
  seq_.abort();
  EXPECT_EQ(seq_.execute(), 0);
  EXPECT_FALSE(seq_.isBusy());
  EXPECT_FALSE(seq_.restartCurrent());

  // An abort that the worker never took (it ended first) does not end the next run.
  seq_.abort();
  seq_.clear();
  add<IProgrammerOpDisconnect>();
  seq_.start();
  EXPECT_EQ(seq_.execute(), OP_SEQUENCE_FINISHED);
}

TEST_F(SequencerTest, PipelineQueuesTheBootloaderUpdateThenTheProductAndTheEnd) {
  MemBlocks shell, product;
  struct Case {
    IMemBlock* shell;
    IMemBlock* product;
    std::vector<int32_t> queued;
  };
  const std::vector<Case> cases = {
      {nullptr, &product, {18, 20, 21, 22, 1, 1, 2}},
      {&shell, &product, {18, 20, 21, 22, 1, 1, 18, 20, 21, 22, 1, 1, 2}},
      // No product: only the bootloader's steps, and no end that would set the result.
      {&shell, nullptr, {18, 20, 21, 22, 1, 1}},
      {nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    host_.shell = c.shell;
    host_.product = c.product;
    seq_.clear();
    seq_.enqueue(std::make_unique<IProgrammerOpQueueMainAppPipeline>(host_, seq_));
    seq_.start();
    EXPECT_EQ(seq_.execute(), OP_DONE);
    EXPECT_EQ(seq_.queuedIds(), c.queued);
  }
}

}  // namespace
}  // namespace Pelorvane
