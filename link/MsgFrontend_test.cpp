/*
 * Feeds hand-built replies straight to the front end and counts the calls that reach two recording
 * observers. The replies are dispatched on the test's own thread, so each count is final when
 * deliver returns. The send test goes further, through a RuvStream and its serialiser to a frame
 * sink.
 */
#include "link/MsgFrontend.h"

#include <gtest/gtest.h>

#include "link/BDTPSerialiser.h"
#include "link/RuvStream.h"
#include "link/testing/StreamTestDoubles.h"

namespace Pelorvane {
namespace msg_frontend_test {

using namespace Testing;

// A reply with the given key, model ID and part number, `size` bytes in all.
Bytes reply(uint16_t key, uint16_t model = 1, uint8_t part = 0, size_t size = 16) {
  // The key's high byte, the count of bytes after the first two, the key's low byte, the part
  // number, then the model ID with its low byte first. Key 0xA010 with the defaults gives A0 0E 10
  // 00 01 00 and ten zeros.
  Bytes b{static_cast<uint8_t>(key >> 8),   static_cast<uint8_t>(size - 2),
          static_cast<uint8_t>(key & 0xFF), part,
          static_cast<uint8_t>(model),      static_cast<uint8_t>(model >> 8)};
  b.resize(size, 0);
  return b;
}

// Members are destroyed in reverse order, so the serialiser and the stream outlive the front end
// that points to the stream.
struct FrontendFixture : ::testing::Test {
  RuntimeSync::BDTPSerialiser serialiser;
  RuvStream stream{&serialiser, nullptr};
  MsgFrontend frontend{&stream};
  RecordingStreamObserver a, b;

  size_t deliver(Bytes m) {
    const size_t before = a.calls.size() + b.calls.size();
    PeloBuf_s v = viewOf(m);
    frontend.onCommandReply(v);
    return a.calls.size() + b.calls.size() - before;
  }
};

TEST_F(FrontendFixture, RoutesByReplyKeyWithRegistrationsAppliedFirst) {
  frontend.registerObserver(0xA010, &a);
  EXPECT_EQ(deliver(reply(0xA010)), 1u);  // the first reply after registering finds it
  EXPECT_EQ(deliver(reply(0xA011)), 0u);  // no list for that key
  frontend.registerObserver(0xA010, &a);
  frontend.registerObserver(0xA010, &b);
  EXPECT_EQ(deliver(reply(0xA010)), 3u);  // a twice, b once
  frontend.unregisterObserver(0xA010, &a);
  frontend.unregisterObserver(0xA099, &a);  // never registered: left alone
  EXPECT_EQ(deliver(reply(0xA010)), 1u);
  // One call from the reply that made three, one from the reply just delivered.
  EXPECT_EQ(b.calls.size(), 2u);
  frontend.unregisterObserver(0xA010, &b);
  EXPECT_EQ(deliver(reply(0xA010)), 0u);  // emptied list
}

TEST_F(FrontendFixture, FirstPartOfModel50IsNumberedOne) {
  frontend.registerObserver(0xA032, &a);
  deliver(reply(0xA032, 50, 0));
  // This part 2, and part 0 of model 51 below, stay as they are: the rewrite needs both model 50
  // and part 0.
  deliver(reply(0xA032, 50, 2));
  deliver(reply(0xA032, 51, 0));
  ASSERT_EQ(a.calls.size(), 3u);
  EXPECT_EQ(a.calls[0].message[3], 1);
  EXPECT_EQ(a.calls[1].message[3], 2);
  EXPECT_EQ(a.calls[2].message[3], 0);
}

TEST_F(FrontendFixture, ShortReplyReachesNoObserverButAppliesRegistrations) {
  frontend.registerObserver(0xA010, &a);
  // Six bytes are too few for the header, so the reply is dropped although its key has an
  // observer.
  EXPECT_EQ(deliver(reply(0xA010, 1, 0, 6)), 0u);
  frontend.unregisterObserver(0xA010, &a);
  frontend.registerObserver(0xA010, &b);
  EXPECT_EQ(deliver(reply(0xA010, 1, 0, 6)), 0u);
  // The one call is b's: both changes queued before the last short reply have taken effect.
  EXPECT_EQ(deliver(reply(0xA010)), 1u);
  EXPECT_EQ(b.calls.size(), 1u);
}

TEST_F(FrontendFixture, ThrowingObserverDoesNotStopTheNext) {
  a.throws = true;
  frontend.registerObserver(0xA0F0, &a);
  frontend.registerObserver(0xA0F0, &b);
  // The throwing call is recorded too, so 2 means that b was reached after it. The second delivery
  // shows that a stays registered.
  EXPECT_EQ(deliver(reply(0xA0F0)), 2u);
  EXPECT_EQ(deliver(reply(0xA0F0)), 2u);
}

TEST_F(FrontendFixture, SendGoesThroughTheStreamAndClosedFlagIsKept) {
  auto sink = std::make_shared<FrameSink>();
  serialiser.addObserver(sink);
  EXPECT_EQ(frontend.send(nullptr), ZVR_MISSING_OBJECT);
  Bytes request{0xA1, 0x01, 0x10};
  const PeloBuf_s v = viewOf(request);
  EXPECT_EQ(frontend.send(&v), 0);
  // The one frame is this request; the null message before it never got as far as the sink.
  EXPECT_EQ(sink->frames.size(), 1u);

  EXPECT_FALSE(frontend.isStreamClosed());
  // Both calls return the state they leave behind: true for closed, false for open.
  EXPECT_TRUE(frontend.setStreamClosed());
  EXPECT_TRUE(frontend.isStreamClosed());
  EXPECT_FALSE(frontend.clearStreamClosed());
  EXPECT_FALSE(frontend.isStreamClosed());
}

}  // namespace
}  // namespace Pelorvane
