/*
 * Tests the stream from both ends: messages put in by hand are compared with the calls that
 * recording observers logged, and sent messages with the frames that reach a sink behind a real
 * serialiser. The fixture registers two front ends, one RUV observer and the sink, in that order,
 * so each test starts with everything connected. The helpers build replies and PGN 126720 carriers
 * with matching length bytes.
 */
#include "link/RuvStream.h"

#include <gtest/gtest.h>

#include "link/BDTPSerialiser.h"
#include "link/Encrypt.h"
#include "link/testing/StreamTestDoubles.h"
#include "simulator/RuvDevice.h"

namespace Pelorvane {
namespace ruv_stream_test {

using namespace Testing;
using Call = CallLog::Call;

// Flips bytes 2 onwards, standing in for the bootloader codec cipher.
class FlipCipher : public IEncrypt {
 public:
  void reset() override {}
  int type() override { return 3; }
  // XOR with 0xFF undoes itself, so one routine serves both directions.
  int encrypt(PeloBuf_s& b) override { return decrypt(b); }
  int decrypt(PeloBuf_s& b) override {
    for (uint64_t i = 2; i < b.length; ++i) b.data[i] ^= 0xFF;
    return 0;
  }
};

// Builds a reply of `size` bytes in all, at least 2. Each filler byte equals its own position,
// which makes a shifted or cut message show up: size 6 gives id, 4, 2, 3, 4, 5.
Bytes reply(uint8_t id, size_t size) {
  Bytes b{id, static_cast<uint8_t>(size - 2)};
  while (b.size() < size) b.push_back(static_cast<uint8_t>(b.size()));
  return b;
}

// A 0x93 message carrying `inner` in PGN 126720 from `source`.
Bytes tunnelled(const Bytes& inner, uint8_t source = 35) {
  Bytes m{0x93,
          0,
          7,
          0x00,
          0xEF,
          0x01,
          0xFE,
          source,
          0,
          0,
          0,
          0,
          static_cast<uint8_t>(inner.size() + 2),
          0x11,
          0x99};
  m.insert(m.end(), inner.begin(), inner.end());
  // Known once the inner bytes are in place. An inner message of 16 bytes makes a carrier of 31,
  // with 29 here and 18 in the byte before the maker's code.
  m[1] = static_cast<uint8_t>(m.size() - 2);
  return m;
}

struct StreamFixture : ::testing::Test {
  RuntimeSync::BDTPSerialiser serialiser;
  Encrypt cipher;
  RuvStream stream{&serialiser, &cipher};
  RecordingStreamObserver first, second;
  RecordingRuvObserver ruv;
  std::shared_ptr<FrameSink> sink = std::make_shared<FrameSink>();

  StreamFixture() {
    stream.addObserver(&first);
    stream.addObserver(&second);
    stream.addObserver(&ruv);
    serialiser.addObserver(sink);
  }
  // Takes a copy, because the stream may decipher in place and the tests compare with the original
  // afterwards.
  void receive(Bytes m) {
    PeloBuf_s v = viewOf(m);
    stream.onMessage(v);
  }
};

TEST_F(StreamFixture, DispatchesByIdentifier) {
  // At 13 bytes this is below the 16 a carrier needs, so it counts as a plain NMEA 2000 message.
  const Bytes n2k{0x93, 0x0B, 2, 0x12, 0xF1, 1, 0xFF, 5, 0, 0, 0, 0, 0};
  const Bytes can{0x95, 0x06, 0, 0, 7, 0x12, 0xF1, 0x09};
  const Bytes mdt{0xC0, 0x01, 0x55};
  const Bytes other{0xB3, 0x01, 0x66};
  const Bytes shortReply = reply(0xA0, 6);
  for (const Bytes& m : {n2k, can, mdt, other, shortReply}) receive(m);

  // The CAN frame and the unknown identifier are absent here: those two go to the RUV observers.
  const std::vector<Call> toFrontEnds{{"n2k", n2k}, {"mdt", mdt}, {"reply", shortReply}};
  EXPECT_EQ(first.calls, toFrontEnds);
  EXPECT_EQ(second.calls, toFrontEnds);
  // Where a RUV observer gets two calls for a message, the specific one comes before the general
  // frame call.
  EXPECT_EQ(ruv.calls, (std::vector<Call>{{"frame", n2k},
                                          {"can", can},
                                          {"frame", can},
                                          {"frame", mdt},
                                          {"other", other},
                                          {"frame", other},
                                          {"frame", shortReply}}));
}

// A node's reply belongs to the remote stream of that node: here it would complete a command
// waiting for the gateway under the same key.
TEST_F(StreamFixture, TunnelledMdtReachesFrontEndsButTunnelledRepliesDoNot) {
  const Bytes inner = reply(0xA0, 16);
  const Bytes carrier = tunnelled(inner);
  const Bytes mdtCarrier = tunnelled({0xC0, 0x01, 0x09});
  // With 21 bytes it still passes as a carrier, but its inner identifier is 0xA0 and not 0xC0, so
  // nothing is passed on from inside.
  const Bytes tooShort = tunnelled(reply(0xA0, 6));
  receive(carrier);
  receive(mdtCarrier);
  receive(tooShort);
  EXPECT_EQ(
      first.calls,
      (std::vector<Call>{
          {"n2k", carrier}, {"mdt", {0xC0, 0x01, 0x09}}, {"n2k", mdtCarrier}, {"n2k", tooShort}}));
  // One frame call per carrier: an inner message does not count as a frame of its own.
  EXPECT_EQ(ruv.calls.size(), 3u);
}

TEST_F(StreamFixture, DeciphersOnlyWholeCodecRepliesWhileCipherIsActive) {
  FlipCipher flip;
  const Bytes codec = reply(0xA7, 14);
  receive(codec);  // no cipher installed yet
  cipher.setImplementation(&flip);
  receive(codec);
  // One byte shorter than the reply that is deciphered; this one and the 0xA5 reply after it must
  // arrive unchanged.
  receive(reply(0xA7, 13));
  receive(reply(0xA5, 14));
  Bytes flipped = codec;
  for (size_t i = 2; i < flipped.size(); ++i) flipped[i] ^= 0xFF;
  ASSERT_EQ(first.calls.size(), 4u);
  EXPECT_EQ(first.calls[0].message, codec);
  EXPECT_EQ(first.calls[1].message, flipped);
  EXPECT_EQ(first.calls[2].message, reply(0xA7, 13));
  EXPECT_EQ(first.calls[3].message, reply(0xA5, 14));
  // The fixture's cipher outlives the local `flip`, so it must let go of it before the test body
  // ends.
  cipher.setImplementation(nullptr);
}

TEST_F(StreamFixture, ThrowingObserverDoesNotStopTheOthers) {
  first.throws = true;
  ruv.throws = true;
  RecordingRuvObserver lastRuv;
  // Added after the throwing RUV observer, so it is reached just when dispatch carries on past the
  // exception. The second message shows that later dispatches work too.
  stream.addObserver(&lastRuv);
  const Bytes a{0xC0, 0x01, 0x01}, b{0xC0, 0x01, 0x02};
  receive(a);
  receive(b);
  EXPECT_EQ(second.calls, (std::vector<Call>{{"mdt", a}, {"mdt", b}}));
  EXPECT_EQ(lastRuv.calls, (std::vector<Call>{{"frame", a}, {"frame", b}}));
}

TEST_F(StreamFixture, RuvObserverListAndStreamEvents) {
  EXPECT_EQ(stream.addObserver(&ruv), ZVR_OBSERVER_DUPLICATE);
  // This picks the base class's overload, which answers a repeated front end with a false value
  // and not with the RUV list's error code.
  EXPECT_FALSE(stream.addObserver(&first));
  stream.onStreamEvent(-5);
  EXPECT_EQ(ruv.calls, (std::vector<Call>{{"event-5", {}}}));
  EXPECT_EQ(stream.removeObserver(&ruv), 0);
  stream.onStreamEvent(-6);
  EXPECT_EQ(ruv.calls.size(), 1u);
  EXPECT_EQ(stream.addObserver(&ruv), 0);
  EXPECT_EQ(stream.clearObservers(), 0);
  receive({0xB0, 0x00});
  EXPECT_EQ(ruv.calls.size(), 1u);
}

TEST_F(StreamFixture, SendFramesWholeMessagesAndRefusesWhatCannotBeFramed) {
  const Bytes payload{0x10, 0x05};
  EXPECT_EQ(stream.send(0xA1, 2, payload.data()), 0);
  Bytes big(1781, 0x10);
  EXPECT_EQ(stream.send(0xD3, 1781, big.data()), 0);
  ASSERT_EQ(sink->frames.size(), 2u);
  EXPECT_EQ(sink->frames[0], Simulator::bdtpFrame(Bytes{0xA1, 0x02, 0x10, 0x05}));
  // 1781 payload bytes and 3 header bytes make 1784, or 0x06F8, written low byte first.
  Bytes longMessage{0xD3, 0xF8, 0x06};
  longMessage.insert(longMessage.end(), big.begin(), big.end());
  EXPECT_EQ(sink->frames[1], Simulator::bdtpFrame(longMessage));

  // One byte over the long limit; its first 256 bytes are likewise one over the short limit.
  // Neither refusal may leave a frame in the sink, which the count of 2 below checks.
  Bytes tooMuch(1782, 0x01);
  EXPECT_EQ(stream.send(0xA1, 256, tooMuch.data()), ZVR_INVALID_SIZE);
  EXPECT_EQ(stream.send(0xD3, 1782, tooMuch.data()), ZVR_INVALID_SIZE);
  EXPECT_EQ(stream.send(0xA1, 3, nullptr), ZVR_MISSING_OBJECT);
  EXPECT_EQ(sink->frames.size(), 2u);
  EXPECT_EQ(stream.send(0xA1, 255, tooMuch.data()), 0);

  sink->result = ZVR_SHORT_WRITE;
  // A null pointer is accepted with length 0, so this gets as far as the sink, whose result must
  // come back unchanged.
  EXPECT_EQ(stream.send(0xA1, 0, nullptr), ZVR_SHORT_WRITE);
}

TEST_F(StreamFixture, SendWithNothingBoundToWriteIsAnError) {
  // Without the sink the serialiser has nowhere to write; the second stream lacks even the
  // serialiser. Both must report the same error.
  serialiser.removeObserver(sink);
  EXPECT_EQ(stream.send(0xA1, 0, nullptr), ZVR_MISSING_OBJECT);
  RuvStream unbound(nullptr, nullptr);
  EXPECT_EQ(unbound.send(0xA1, 0, nullptr), ZVR_MISSING_OBJECT);
}

}  // namespace
}  // namespace Pelorvane
