/*
 * Checks how the serialiser fills, frees and searches its observer places, and how an observer's
 * result ends a frame. A pass-through serialiser sends message bytes unframed to sinks that record
 * what reaches them and return a chosen result.
 */
#include "link/Serialiser.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/ZVRErrorCode.h"

namespace RuntimeSync {
namespace {

// A serialiser that frames nothing: the message's bytes go out as they are.
class PassThrough : public Serialiser {
 public:
  int32_t serialise(const Pelorvane::PeloBuf_s& message) override {
    return notifySerialised(message.data, message.length);
  }
  using Serialiser::notifyError;
};

class Sink : public ISerialiserObserver {
 public:
  explicit Sink(int32_t result = 0) : result_(result) {}
  int32_t onSerialised(const uint8_t*, uint64_t size) override {
    // Only the size is kept, so the tests count deliveries and do not compare contents.
    frames.push_back(size);
    return result_;
  }
  void onError(int32_t code) override { errors.push_back(code); }
  std::vector<uint64_t> frames;
  std::vector<int32_t> errors;

 private:
  int32_t result_;
};

int32_t send(PassThrough& serialiser, uint64_t size) {
  std::vector<uint8_t> bytes(size, 0x11);
  // The message points into the local vector, which outlives the synchronous call.
  Pelorvane::PeloBuf_s message{size, size, 0, bytes.data()};
  return serialiser.serialise(message);
}

TEST(Serialiser, FourPlacesAndAReleasedObserverFreesOne) {
  PassThrough serialiser;
  std::vector<std::shared_ptr<Sink>> sinks;
  for (int i = 0; i < 5; ++i) sinks.push_back(std::make_shared<Sink>());
  for (auto& sink : sinks) serialiser.addObserver(sink);
  EXPECT_EQ(send(serialiser, 3), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sinks[i]->frames.size(), 1u) << i;
  EXPECT_TRUE(sinks[4]->frames.empty());  // the fifth was refused

  // The vector holds the only strong reference, so this reset destroys the sink and expires place
  // 1. The sink refused earlier then takes that place, and its single recorded frame is the second
  // one sent.
  sinks[1].reset();  // a released observer's place is taken by the next one
  serialiser.addObserver(sinks[4]);
  EXPECT_EQ(send(serialiser, 2), 0);
  EXPECT_EQ(sinks[4]->frames.size(), 1u);
}

TEST(Serialiser, AnObserverHeldOnceEvenAfterAnEarlierPlaceFrees) {
  PassThrough serialiser;
  auto a = std::make_shared<Sink>(), b = std::make_shared<Sink>();
  serialiser.addObserver(a);
  serialiser.addObserver(b);
  serialiser.addObserver(b);
  // Removing a empties place 0 while b stays in place 1, so a search that stopped at the first
  // free place would add b twice and deliver two frames.
  serialiser.removeObserver(a);
  serialiser.addObserver(b);  // place 0 is free, but b already has place 1
  EXPECT_EQ(send(serialiser, 4), 0);
  EXPECT_EQ(b->frames.size(), 1u);
  EXPECT_TRUE(a->frames.empty());
  serialiser.notifyError(-1998);
  EXPECT_EQ(b->errors, std::vector<int32_t>{-1998});
}

TEST(Serialiser, FirstFailureStopsTheFrame) {
  PassThrough serialiser;
  EXPECT_EQ(send(serialiser, 1), 0);  // no observer: nothing written, nothing reported
  auto failing = std::make_shared<Sink>(Pelorvane::ZVR_SHORT_WRITE);
  auto second = std::make_shared<Sink>();
  // Added first, the failing sink gets place 0 and is called first. Its non-zero result returns at
  // once, so the sink in place 1 never sees the 8-byte frame.
  serialiser.addObserver(failing);
  serialiser.addObserver(second);
  EXPECT_EQ(send(serialiser, 8), Pelorvane::ZVR_SHORT_WRITE);
  EXPECT_TRUE(second->frames.empty());
}

}  // namespace
}  // namespace RuntimeSync
