/*
 * Drives the observer table through a minimal deserialiser that makes one message of each byte,
 * and collectors that record what they were handed. The test fills the table, overflows it, then
 * frees a place and reuses it.
 */
#include "link/Deserialiser.h"

#include <gtest/gtest.h>

#include <vector>

namespace RuntimeSync {
namespace {

// Each received byte is one message, which makes the delivery order visible.
class ByteMessages : public Deserialiser {
 public:
  void deserialise(const uint8_t* bytes, uint64_t count) override {
    for (uint64_t i = 0; i < count; ++i) {
      uint8_t byte = bytes[i];
      // The view points at a local byte, so it is valid only during the notification; the
      // collector therefore keeps the byte, not the view.
      Pelorvane::PeloBuf_s view{1, 1, 0, &byte};
      notifyMessage(view);
    }
  }
};

class Collector : public IDeserialiserObserver {
 public:
  void onStreamEvent(int32_t) override {}
  void onMessage(Pelorvane::PeloBuf_s& message, uint64_t byteCount, bool stamped) override {
    EXPECT_EQ(byteCount, 0u);
    EXPECT_FALSE(stamped);
    seen.push_back(message.data[0]);
  }
  void onError(int32_t) override {}
  std::vector<uint8_t> seen;
};

TEST(Deserialiser, FourPlacesEachObserverOnce) {
  ByteMessages deserialiser;
  Collector collectors[5];
  for (auto& c : collectors) deserialiser.addObserver(&c);
  deserialiser.addObserver(&collectors[0]);
  const uint8_t bytes[] = {7, 8};
  deserialiser.deserialise(bytes, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(collectors[i].seen, (std::vector<uint8_t>{7, 8})) << i;
  EXPECT_TRUE(collectors[4].seen.empty());

  // Leaves a hole ahead of the second collector, which must not take it when added again; the
  // fifth then gets it.
  deserialiser.removeObserver(&collectors[0]);
  deserialiser.addObserver(&collectors[1]);  // already held: stays in one place
  deserialiser.addObserver(&collectors[4]);
  deserialiser.deserialise(bytes, 1);
  // Two bytes from the first run and one from the second; a double entry would make it four.
  EXPECT_EQ(collectors[1].seen.size(), 3u);
  EXPECT_EQ(collectors[4].seen, std::vector<uint8_t>{7});
  EXPECT_EQ(collectors[0].seen.size(), 2u);
}

}  // namespace
}  // namespace RuntimeSync
