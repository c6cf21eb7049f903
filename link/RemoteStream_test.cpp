/*
 * Drives a RemoteStream for node 35 from both ends. Received messages are built by hand, given to
 * onMessage and looked up in two call logs, one for stream observers and one for sentence
 * observers. Sent messages are compared as BDTP frames caught by a sink on the serialiser. The
 * last test calls wrapPgn126720 directly to pin its limits and header bytes.
 */
#include "link/RemoteStream.h"

#include <gtest/gtest.h>

#include "link/BDTPSerialiser.h"
#include "link/Encrypt.h"
#include "link/RuvTunnel.h"
#include "link/testing/StreamTestDoubles.h"

namespace Pelorvane {
namespace remote_stream_test {

using namespace Testing;
using Call = CallLog::Call;

class RecordingSentenceObserver : public IN183Observer, public CallLog {
 public:
  void onSentence(PeloBuf_s& s) override { record("sentence", s); }
  void onStreamEvent(int code) override { event(code); }
};

// Bytes after the first two count up from 2, so a lost or shifted byte shows: reply(0xA0, 6) is A0
// 04 02 03 04 05.
Bytes reply(uint8_t id, size_t size) {
  Bytes b{id, static_cast<uint8_t>(size - 2)};
  while (b.size() < size) b.push_back(static_cast<uint8_t>(b.size()));
  return b;
}

// A 0x93 message carrying `inner` in PGN 126720 from `source`.
Bytes fromNode(uint8_t source, const Bytes& inner) {
  Bytes m{0x93, 0, 7, 0x00, 0xEF, 0x01, 0xFE, source, 0, 0, 0, 0, 0, 0x11, 0x99};
  // Counts the two bytes 0x11 0x99 plus inner, so a 16-byte inner gives 18.
  m[12] = static_cast<uint8_t>(inner.size() + 2);
  m.insert(m.end(), inner.begin(), inner.end());
  // Set after the insert because it depends on the final size: 15 + 16 = 31 bytes give 29.
  m[1] = static_cast<uint8_t>(m.size() - 2);
  return m;
}

// The BDTP frame of a RUV message, as the port would see it.
Bytes framed(Bytes m) {
  PeloBuf_s v = viewOf(m);
  const auto frame = StreamSerialiser_BDTP().serialise(&v);
  return Bytes(frame->data(), frame->data() + frame->size());
}

struct RemoteFixture : ::testing::Test {
  // serialiser and cipher are declared before stream, which is given pointers to them, so they are
  // destroyed after it.
  RuntimeSync::BDTPSerialiser serialiser;
  Encrypt cipher;
  RemoteStream stream{&serialiser, 35, &cipher};
  RecordingStreamObserver frontEnd;
  RecordingSentenceObserver sentences;
  std::shared_ptr<FrameSink> sink = std::make_shared<FrameSink>();

  RemoteFixture() {
    stream.addObserver(static_cast<IStreamObserver_s*>(&frontEnd));
    stream.addObserver(&sentences);
    serialiser.addObserver(sink);
  }
  void receive(Bytes m) {
    PeloBuf_s v = viewOf(m);
    stream.onMessage(v);
  }
};

TEST_F(RemoteFixture, TakesOnlyWhatItsNodeTunnels) {
  const Bytes ack = reply(0xA0, 16);
  receive(fromNode(36, ack));
  receive(ack);                           // straight from the gateway
  receive(fromNode(35, reply(0xA0, 6)));  // too short for a reply: not a reply
  receive(fromNode(35, ack));
  receive(fromNode(35, {0xC0, 0x01, 0x09}));
  // The message from node 36 and the untunnelled ack leave no trace. The six-byte 0xA0 message
  // lands in the sentence log instead, without its identifier and length bytes.
  EXPECT_EQ(frontEnd.calls, (std::vector<Call>{{"reply", ack}, {"mdt", {0xC0, 0x01, 0x09}}}));
  EXPECT_EQ(sentences.calls, (std::vector<Call>{{"sentence", Bytes{2, 3, 4, 5}}}));
}

TEST_F(RemoteFixture, DeciphersTunnelledCodecRepliesOnly) {
  struct Invert : IEncrypt {
    void reset() override {}
    int type() override { return 3; }
    int encrypt(PeloBuf_s& b) override { return decrypt(b); }
    int decrypt(PeloBuf_s& b) override {
      // Identifier and length stay readable; inverting twice restores the rest, so encrypt can
      // share this code.
      for (uint64_t i = 2; i < b.length; ++i) b.data[i] = static_cast<uint8_t>(~b.data[i]);
      return 0;
    }
  } invert;
  cipher.setImplementation(&invert);
  const Bytes codec = reply(0xA7, 14);
  receive(fromNode(35, codec));
  receive(fromNode(35, reply(0xA5, 14)));
  // invert is local to this test body while cipher belongs to the fixture and outlives it, so the
  // pointer is taken back here.
  cipher.setImplementation(nullptr);
  Bytes inverted = codec;
  for (size_t i = 2; i < inverted.size(); ++i) inverted[i] = static_cast<uint8_t>(~inverted[i]);
  EXPECT_EQ(frontEnd.calls, (std::vector<Call>{{"reply", inverted}, {"reply", reply(0xA5, 14)}}));
}

TEST_F(RemoteFixture, SendWrapsForTheNode) {
  Bytes request{0xA1, 0x02, 0x10, 0x20};
  PeloBuf_s v = viewOf(request);
  EXPECT_EQ(stream.send(&v), 0);
  // 12 is the 14 bytes less the first two; 6 is the four request bytes plus 0x11 0x99.
  const Bytes wrapped{0x94, 12, 7, 0x00, 0xEF, 0x01, 35, 6, 0x11, 0x99, 0xA1, 0x02, 0x10, 0x20};
  EXPECT_EQ(sink->frames, (std::vector<Bytes>{framed(wrapped)}));

  // The sentence interface sends the text bytes the same way and returns the real result.
  sink->result = -97;
  EXPECT_EQ(stream.send("AB"), -97);
  ASSERT_EQ(sink->frames.size(), 2u);
  EXPECT_EQ(sink->frames[1], framed({0x94, 10, 7, 0x00, 0xEF, 0x01, 35, 4, 0x11, 0x99, 'A', 'B'}));
}

TEST_F(RemoteFixture, WrappingLimits) {
  // With ten header bytes, 214 fills the 224-byte buffer exactly and 215 is one too many. 223 plus
  // the two tunnel bytes is 225, over the 224 data bytes a message may carry, and that is reported
  // ahead of the lack of room.
  Bytes fits(214, 0x41), tooBig(215, 0x41), tooLong(223, 0x41);
  PeloBuf_s a = viewOf(fits), b = viewOf(tooBig), c = viewOf(tooLong);
  EXPECT_EQ(stream.send(&a), 0);
  EXPECT_EQ(stream.send(&b), ZVR_TRUNCATED);
  EXPECT_EQ(stream.send(std::string(215, 'A').c_str()), ZVR_TRUNCATED);  // not a silent 0
  EXPECT_EQ(stream.send(&c), ZVR_N2K_BAD_LENGTH);
  EXPECT_EQ(sink->frames.size(), 1u);
  EXPECT_EQ(frontEnd.calls,
            (std::vector<Call>{{"event-1389", {}}, {"event-1389", {}}, {"event-1097", {}}}));
}

TEST(RuvTunnel, WrapChecksLengthBeforeRoom) {
  Bytes inner(223, 0x41);
  uint8_t tiny[4];
  // Starts with length 9 so that the zero checked below must come from the failed call.
  PeloBuf_s out{9, sizeof tiny, 0, tiny};
  EXPECT_EQ(wrapPgn126720(viewOf(inner, 77), out, 7, 35, 0), ZVR_N2K_BAD_LENGTH);
  EXPECT_EQ(out.length, 0u);
  // 222 + 2 = 224 is the longest data allowed, so now only the four-byte buffer is at fault.
  inner.resize(222);
  EXPECT_EQ(wrapPgn126720(viewOf(inner, 77), out, 7, 35, 0), ZVR_TRUNCATED);
  uint8_t room[232];
  PeloBuf_s big{0, sizeof room, 0, room};
  // Priority 0x0F is cut to 7, and the last argument, 2, turns byte 5 from 0x01 into 0x03. The
  // total is 10 + 222 = 232.
  EXPECT_EQ(wrapPgn126720(viewOf(inner, 77), big, 0x0F, 35, 2), 0);
  EXPECT_EQ(big.length, 232u);
  EXPECT_EQ(big.timestamp, 77u);
  EXPECT_EQ(Bytes(room, room + 10), (Bytes{0x94, 230, 7, 0x00, 0xEF, 0x03, 35, 224, 0x11, 0x99}));
}

}  // namespace
}  // namespace Pelorvane
