#include "controllers/N2kMessagePool.h"

#include <gtest/gtest.h>

#include <thread>

#include "datamodel/MessageContainer.h"

namespace Pelorvane::Quayset {
namespace {

N2KMsg_s record(uint32_t n) {
  N2KMsg_s r{};
  r.timestamp = n;
  r.pgn = 127250;
  r.priority = 2;
  r.source = 7;
  r.destination = 255;
  r.length = 8;
  for (uint8_t i = 0; i < 8; ++i) r.data[i] = static_cast<uint8_t>(n + i);
  return r;
}

// A message is the record's copy; its block comes back when the last holder lets it go, from
// whichever thread, and is used again; the storage lives on while a message outlives its pool.
TEST(N2kMessagePool, BlocksComeBackFromTheLastHolderAndOutliveThePool) {
  auto pool = std::make_unique<N2kMessagePool>();
  std::shared_ptr<N2KMsg> first = pool->make(record(5));
  EXPECT_EQ(first->timestamp, 5u);
  EXPECT_EQ(first->getLength(), 8u);
  EXPECT_EQ(first->getData()[7], 12);
  EXPECT_EQ(first->getKey(), N2KMsg(record(5)).getKey());
  EXPECT_EQ(pool->blocks(), N2kMessagePool::kChunk);
  EXPECT_EQ(pool->freeBlocks(), N2kMessagePool::kChunk - 1);

  const N2KMsg* block = first.get();
  std::thread([held = std::move(first)]() mutable { held.reset(); }).join();
  EXPECT_EQ(pool->freeBlocks(), N2kMessagePool::kChunk);
  std::shared_ptr<N2KMsg> second = pool->make(record(6));
  EXPECT_EQ(second.get(), block) << "the block handed back is the next one used";

  pool.reset();
  EXPECT_EQ(second->timestamp, 6u) << "the storage lives while a message is out";
  second.reset();  // the storage goes with it
}

// Through a message list whose history lets old messages go as new ones come, the pool stops
// growing: every pump period's messages take the blocks the last period freed.
TEST(N2kMessagePool, AListWithABoundedHistoryKeepsThePoolFromGrowing) {
  N2kMessagePool pool;
  auto list = std::make_shared<MessageContainer>("Device Data", "Device Data", 100);
  uint32_t n = 0;
  for (int period = 0; period < 20; ++period) {
    for (int i = 0; i < 60; ++i) list->onMessage(pool.make(record(n++)));
    list->flush();
  }
  EXPECT_EQ(list->getHistoryCount(), 100u);
  EXPECT_EQ(pool.blocks(), N2kMessagePool::kChunk) << "history, one period and a row at most";
  EXPECT_EQ(pool.freeBlocks(), N2kMessagePool::kChunk - 100) << "the row's message is in history";
}

}  // namespace
}  // namespace Pelorvane::Quayset
