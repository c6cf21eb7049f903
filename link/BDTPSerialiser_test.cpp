/*
 * Runs the serialiser and the deserialiser against in-memory ends. Outgoing frames pass through a
 * SerialiserObserver into a port that stores them, and the test then takes away the port and the
 * observer in turn. Incoming frames, built by the simulator's framing, pass through a
 * DeserialiserObserver into a stream that records and then throws.
 */
#include "link/BDTPSerialiser.h"

#include <gtest/gtest.h>

#include "foundation/Tick.h"
#include "link/SerialiserObserver.h"
#include "link/Stream.h"
#include "link/testing/StreamTestDoubles.h"
#include "simulator/RuvDevice.h"

namespace Pelorvane {
namespace {

using namespace Testing;

// A device port that keeps what is written.
class MemoryPort : public IDevice_s {
 public:
  std::vector<Bytes> writes;
  int32_t write(const uint8_t* data, uint64_t len) override {
    // Copied, since serialise frees the frame when it returns.
    writes.emplace_back(data, data + len);
    return 0;
  }
};

// Records what reaches it; throws when told to.
class ProbeStream : public Stream {
 public:
  ProbeStream() : Stream(nullptr, nullptr) {}
  std::vector<Bytes> messages;
  std::vector<uint32_t> ticks;
  bool throws = false;
  void onMessage(PeloBuf_s& m) override {
    // Recorded before the throw, so a message whose handling fails is still seen by the test.
    messages.push_back(bytesOf(m));
    ticks.push_back(m.timestamp);
    if (throws) throw std::runtime_error("stream");
  }
};

TEST(BDTPSerialiser, FramesToThePortUntilItIsGone) {
  RuntimeSync::BDTPSerialiser serialiser;
  auto port = std::make_shared<MemoryPort>();
  auto observer = std::make_shared<SerialiserObserver>(port);
  serialiser.addObserver(observer);
  Bytes message{0xA1, 0x01, 0x4E};
  EXPECT_EQ(serialiser.serialise(viewOf(message)), 0);
  ASSERT_EQ(port->writes.size(), 1u);
  EXPECT_EQ(port->writes[0], Simulator::bdtpFrame(message));
  Bytes empty;
  EXPECT_EQ(serialiser.serialise(viewOf(empty)), ZVR_MISSING_OBJECT);
  port.reset();
  // The observer is still alive, so the bound list is not empty and this code must come from the
  // notification itself.
  EXPECT_EQ(serialiser.serialise(viewOf(message)), ZVR_MISSING_OBJECT);
  observer.reset();  // its place expires: nothing is bound any more
  EXPECT_EQ(serialiser.serialise(viewOf(message)), ZVR_MISSING_OBJECT);
}

TEST(BDTPDeserialiser, StampsReceiveTickAndSurvivesAThrowingStream) {
  RuntimeSync::BDTPDeserialiser deserialiser;
  ProbeStream stream;
  DeserialiserObserver observer(&stream);
  deserialiser.addObserver(&observer);
  stream.throws = true;
  setTickMs(4242);
  Bytes wire = Simulator::bdtpFrame(Bytes{0xC0, 0x01, 0x07});
  const Bytes second = Simulator::bdtpFrame(Bytes{0xC0, 0x01, 0x08});
  wire.insert(wire.end(), second.begin(), second.end());
  deserialiser.deserialise(wire.data(), wire.size());
  EXPECT_EQ(stream.messages, (std::vector<Bytes>{{0xC0, 0x01, 0x07}, {0xC0, 0x01, 0x08}}));
  EXPECT_EQ(stream.ticks, (std::vector<uint32_t>{4242, 4242}));
  EXPECT_EQ(deserialiser.reader().deliveredByteCount(), wire.size());
  // The deserialiser was given a raw pointer, and observer is destroyed before it.
  deserialiser.removeObserver(&observer);
}

}  // namespace
}  // namespace Pelorvane
