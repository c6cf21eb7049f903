/*
 * These tests feed sentence messages into an N183Stream and check who hears about them. A plain
 * sentence goes to the sentence observers, a message tunnelled inside a sentence goes decoded to
 * the stream observer, and a tunnel that cannot be decoded comes back to the sentence observers as
 * an event code. Sending is checked through a sink that records what the serialiser hands out. The
 * last two tests drive the serialiser and the deserialiser without a stream.
 */
#include "link/N183Stream.h"

#include <gtest/gtest.h>

#include "link/Encrypt.h"
#include "link/N183Serialiser.h"
#include "link/testing/SentenceTunnelText.h"
#include "link/testing/StreamTestDoubles.h"

namespace Pelorvane {
namespace n183_stream_test {

using namespace Testing;
using Call = CallLog::Call;

// Flips every bit from index 2 on, so the identifier and length bytes stay readable. Flipping
// twice restores the data, which is why encrypt can simply call decrypt.
class InvertCipher : public IEncrypt {
 public:
  void reset() override {}
  int type() override { return 3; }
  int encrypt(PeloBuf_s& b) override { return decrypt(b); }
  int decrypt(PeloBuf_s& b) override {
    for (uint64_t i = 2; i < b.length; ++i) b.data[i] = static_cast<uint8_t>(~b.data[i]);
    return 0;
  }
};

// Sentences, events and errors go into one call list, so a comparison checks their order as well
// as their content.
class RecordingSentenceObserver : public IN183Observer, public CallLog {
 public:
  void onSentence(PeloBuf_s& s) override { record("sentence", s); }
  void onStreamEvent(int code) override { event(code); }
  void onError(int code) override { calls.push_back({"error" + std::to_string(code), {}}); }
};

// The second byte counts what follows the two leading bytes, so size must be at least 2.
// reply(0xA0, 16) gives 0xA0, 14, then 0x32 up to 0x3F.
Bytes reply(uint8_t id, size_t size) {
  Bytes b{id, static_cast<uint8_t>(size - 2)};
  while (b.size() < size) b.push_back(static_cast<uint8_t>(0x30 + b.size()));
  return b;
}

Bytes textOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct N183StreamFixture : ::testing::Test {
  RuntimeSync::N183Serialiser serialiser{false};
  Encrypt cipher;
  // The stream is given the addresses of the serialiser and the cipher, so both are declared
  // before it and are destroyed after it.
  N183Stream stream{&serialiser, &cipher};
  RecordingStreamObserver frontEnd;
  RecordingSentenceObserver sentences, second;
  std::shared_ptr<FrameSink> sink = std::make_shared<FrameSink>();

  N183StreamFixture() {
    // The cast picks the overload for stream observers; the two sentence observers below need
    // none.
    stream.addObserver(static_cast<IStreamObserver_s*>(&frontEnd));
    stream.addObserver(&sentences);
    stream.addObserver(&second);
    serialiser.addObserver(sink);
  }
  // The message is taken by value because the view points into it: this copy lives until onMessage
  // returns, even when the caller passes a temporary.
  void receive(Bytes m) {
    PeloBuf_s v = viewOf(m);
    stream.onMessage(v);
  }
};

TEST_F(N183StreamFixture, OrdinarySentencesReachOnlySentenceObservers) {
  receive(sentenceMessage("$GPGGA,1,2"));
  receive(Bytes{0x93, 0x0B, 2, 0x12, 0xF1, 1, 0xFF, 5, 0, 0, 0, 0, 0});  // not a sentence
  const std::vector<Call> expected{{"sentence", textOf("$GPGGA,1,2")}};
  EXPECT_EQ(sentences.calls, expected);
  EXPECT_EQ(second.calls, expected);
  EXPECT_TRUE(frontEnd.calls.empty());
}

// The two forwarded messages arrive as different calls, chosen by their first byte. The last check
// shows that the sentence observers see neither the carrying sentences nor any event for the
// dropped message.
TEST_F(N183StreamFixture, TunnelledMessagesReachTheFrontEnds) {
  const Bytes ack = reply(0xA0, 16);
  const Bytes n2k{0x93, 0x0B, 2, 0x12, 0xF1, 1, 0xFF, 5, 0, 0, 0, 0, 0};
  receive(sentenceMessage(tunnelText(ack)));
  receive(sentenceMessage(tunnelText(n2k)));
  receive(sentenceMessage(tunnelText({0xC0, 0x01, 0x09})));  // dropped
  EXPECT_EQ(frontEnd.calls, (std::vector<Call>{{"reply", ack}, {"n2k", n2k}}));
  EXPECT_TRUE(sentences.calls.empty());
}

// Failures arrive through onStreamEvent, not onError, and each kind keeps its own code: -878 for
// the first sentence, -1396 for the one with too few bits.
TEST_F(N183StreamFixture, TunnelFailuresReachSentenceObservers) {
  receive(sentenceMessage(tunnelText(reply(0xA0, 16), 1)));
  receive(sentenceMessage("!PZVRB,1,1,0"));  // six bits: not even one byte
  EXPECT_EQ(sentences.calls, (std::vector<Call>{{"event-878", {}}, {"event-1396", {}}}));
  EXPECT_TRUE(frontEnd.calls.empty());
}

TEST_F(N183StreamFixture, DeciphersTunnelledCodecRepliesOnly) {
  InvertCipher invert;
  cipher.setImplementation(&invert);
  const Bytes codec = reply(0xA7, 14);
  const Bytes plain = reply(0xA5, 14);
  receive(sentenceMessage(tunnelText(codec)));
  receive(sentenceMessage(tunnelText(plain)));
  // The cipher is a fixture member and outlives the local implementation, so the pointer is taken
  // out before the test body ends.
  cipher.setImplementation(nullptr);
  Bytes inverted = codec;
  // Starts at 2 as the cipher does: 0xA7 and the length 12 stay, and the first content byte 0x32
  // becomes 0xCD.
  for (size_t i = 2; i < inverted.size(); ++i) inverted[i] = static_cast<uint8_t>(~inverted[i]);
  EXPECT_EQ(frontEnd.calls, (std::vector<Call>{{"reply", inverted}, {"reply", plain}}));
}

TEST_F(N183StreamFixture, EventsErrorsAndObserverList) {
  stream.onStreamEvent(5);
  stream.onError(-7);
  EXPECT_EQ(sentences.calls, (std::vector<Call>{{"event5", {}}, {"error-7", {}}}));
  // Registering the same observer again is answered with a code instead of being silently
  // accepted.
  EXPECT_EQ(stream.addObserver(&sentences), ZVR_OBSERVER_DUPLICATE);
  EXPECT_EQ(stream.removeObserver(&sentences), 0);
  EXPECT_EQ(stream.clearObservers(), 0);
  receive(sentenceMessage("$GPGGA,1,2"));
  EXPECT_EQ(sentences.calls.size(), 2u);
  EXPECT_EQ(second.calls.size(), 2u);  // the event and the error only; the list was cleared
}

// The fixture's serialiser is built with false, and the sink then gets the message unframed: 0x9D,
// the length 3 and the three characters.
TEST_F(N183StreamFixture, SendHandsTheSentenceMessageToTheSerialiser) {
  EXPECT_EQ(stream.send("ABC"), 0);
  EXPECT_EQ(sink->frames, (std::vector<Bytes>{{0x9D, 0x03, 0x41, 0x42, 0x43}}));
}

// Built with true, the serialiser drops the two leading bytes and writes the text with its
// checksum and line end. The checksum is the exclusive or of the characters after the dollar sign,
// here 0x5C.
TEST(N183Serialiser, FramesSentencesAndRefusesEverythingElse) {
  RuntimeSync::N183Serialiser serialiser(true);
  auto sink = std::make_shared<FrameSink>();
  serialiser.addObserver(sink);
  Bytes sentence = sentenceMessage("$GPGGA,1,;");
  EXPECT_EQ(serialiser.serialise(viewOf(sentence)), 0);
  Bytes bem{0xA1, 0x02, 0x01, 0x00};
  Bytes n2kSend{0x94, 0x07, 2, 0x00, 0xEE, 0x00, 0xFF, 1, 0};
  // A refusal is reported twice, as the return value and as an error to the sink, and no frame is
  // written.
  EXPECT_EQ(serialiser.serialise(viewOf(bem)), ZVR_MISSING_OBJECT);
  EXPECT_EQ(serialiser.serialise(viewOf(n2kSend)), ZVR_MISSING_OBJECT);
  EXPECT_EQ(sink->frames, (std::vector<Bytes>{textOf("$GPGGA,1,;*5C\r\n")}));
  EXPECT_EQ(sink->errors, (std::vector<int>{ZVR_MISSING_OBJECT, ZVR_MISSING_OBJECT}));
  // The result of the serialiser's observer becomes the result of serialise.
  sink->result = -97;
  EXPECT_EQ(serialiser.serialise(viewOf(sentence)), -97);
}

TEST(N183Deserialiser, HandsEachSentenceToItsObservers) {
  struct Keep : RuntimeSync::IDeserialiserObserver {
    std::vector<Bytes> got;
    void onStreamEvent(int32_t) override {}
    void onMessage(PeloBuf_s& m, uint64_t, bool stamped) override {
      EXPECT_FALSE(stamped);
      got.push_back(bytesOf(m));
    }
    void onError(int32_t) override {}
  } keep;
  RuntimeSync::N183Deserialiser deserialiser;
  deserialiser.addObserver(&keep);
  // One complete sentence of 15 bytes (10 of text, 3 of checksum, 2 of line end) and the start of
  // another. Only the complete one is delivered and counted, and its checksum and line end are
  // gone from the message.
  const std::string line = "$GPGGA,1,;*5C\r\n$GPGG";
  deserialiser.deserialise(reinterpret_cast<const uint8_t*>(line.data()), line.size());
  EXPECT_EQ(keep.got, (std::vector<Bytes>{sentenceMessage("$GPGGA,1,;")}));
  EXPECT_EQ(deserialiser.reader().deliveredByteCount(), 15u);
}

}  // namespace
}  // namespace Pelorvane
