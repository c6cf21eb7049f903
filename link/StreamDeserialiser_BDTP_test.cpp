/*
 * Checks the BDTP reader against frames built by hand, whole and broken. envelope() wraps a
 * message made by shortMessage() or longMessage(), and a Reader feeds the bytes to a fresh
 * deserialiser whose Collector records what comes out. Most stream contents go through
 * expectSameInEverySplit(), because the reader has a bulk path and a bytewise path that must agree
 * wherever a call ends. Raw, pending and length error counts are then checked on a separate Reader
 * fed in one call.
 */
#include "link/StreamDeserialiser_BDTP.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "link/StreamSerialiser_BDTP.h"

namespace Pelorvane {
namespace stream_deserialiser_bdtp_test {

using Bytes = std::vector<uint8_t>;

// Wraps a message in the envelope by hand, so that broken frames can be made too.
Bytes envelope(const Bytes& message, std::optional<uint8_t> checksum = std::nullopt) {
  // Passing a checksum replaces the computed one, which is how a frame with a wrong sum is made.
  // The message is not checked against its own length field.
  Bytes out{kDle, kStx};
  uint8_t sum = 0;
  for (uint8_t b : message) {
    if (b == kDle) out.push_back(kDle);
    out.push_back(b);
    // Subtracting each byte leaves the value that brings the total to 0. The doubled DLE is
    // counted once, since stuffing is not part of the sum.
    sum = static_cast<uint8_t>(sum - b);
  }
  const uint8_t c = checksum.value_or(sum);
  // The checksum is stuffed like any data byte; otherwise a sum of 0x10 would form a control pair
  // with the DLE after it.
  if (c == kDle) out.push_back(kDle);
  out.push_back(c);
  out.push_back(kDle);
  out.push_back(kEtx);
  return out;
}

Bytes shortMessage(uint8_t id, size_t payload, uint8_t fill = 0x41) {
  // The length byte counts only the payload, so it must stay below 256; payload bytes count up
  // from fill.
  Bytes m{id, static_cast<uint8_t>(payload)};
  for (size_t i = 0; i < payload; ++i) m.push_back(static_cast<uint8_t>(fill + i));
  return m;
}

Bytes longMessage(uint8_t id, uint32_t total, uint8_t fill = 0x10) {
  // total includes these three header bytes, low length byte first: 1784 gives F8 06. A total
  // below 3 would still yield three bytes.
  Bytes m{id, static_cast<uint8_t>(total & 0xFF), static_cast<uint8_t>(total >> 8)};
  while (m.size() < total) m.push_back(static_cast<uint8_t>(fill + m.size()));
  return m;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes dropLast(Bytes b) {
  b.pop_back();
  return b;
}

struct Collector : IStreamDeserialiserCallback {
  // Holds copies of the bytes, because the reader reuses a message object that nobody kept.
  std::vector<Bytes> messages;
  std::vector<uint32_t> rawCounts;
  std::vector<uint32_t> ticks;
  std::vector<std::shared_ptr<Ruv::RuvMessage>> kept;
  bool keep = false;
  int throwOn = -1;

  void onMessage(const std::shared_ptr<Ruv::RuvMessage>& message, uint32_t rawCount) override {
    const PeloBuf_s& v = message->view();
    messages.emplace_back(v.data, v.data + v.length);
    rawCounts.push_back(rawCount);
    ticks.push_back(v.timestamp);
    if (keep) kept.push_back(message);
    // throwOn is the zero-based index of a message. The message is recorded before the throw, so
    // the test still sees it.
    if (static_cast<int>(messages.size()) - 1 == throwOn) throw std::runtime_error("observer");
  }
};

struct Reader {
  StreamDeserialiser_BDTP reader;
  Collector out;
  void feed(const Bytes& bytes) { reader.deserialise(bytes.data(), bytes.size(), nullptr, &out); }
  void feedEach(const Bytes& bytes) {
    // With one byte per call a run never reaches two bytes, so the bulk copy is never taken.
    for (uint8_t b : bytes) reader.deserialise(&b, 1, nullptr, &out);
  }
};

// The same messages must come out however the stream is cut into calls.
void expectSameInEverySplit(const Bytes& stream, const std::vector<Bytes>& expected) {
  {
    Reader r;
    r.feedEach(stream);
    EXPECT_EQ(r.out.messages, expected) << "byte by byte";
  }
  // Cuts at 0 and at the full size are included, so one of the two calls gets an empty vector.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    Reader r;
    r.feed(Bytes(stream.begin(), stream.begin() + cut));
    r.feed(Bytes(stream.begin() + cut, stream.end()));
    ASSERT_EQ(r.out.messages, expected) << "cut at " << cut;
  }
  // A fixed seed gives the same cuts on each run; pieces are 1 to 9 bytes long.
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    Reader r;
    size_t at = 0;
    while (at < stream.size()) {
      const size_t n = std::min<size_t>(stream.size() - at, 1 + rng() % 9);
      r.feed(Bytes(stream.begin() + at, stream.begin() + at + n));
      at += n;
    }
    ASSERT_EQ(r.out.messages, expected) << "random round " << round;
  }
}

TEST(StreamDeserialiser_BDTP, ReadsWorkedExamplesWithRawCounts) {
  Reader r;
  // A1 + 02 + 10 + 05 = B8, and 48 completes it to 100. The payload 10 is doubled on the line, so
  // a 4-byte message takes 10 raw bytes.
  r.feed({0x10, 0x02, 0xA1, 0x02, 0x10, 0x10, 0x05, 0x48, 0x10, 0x03});
  // Here the checksum itself is 10 and has to be doubled.
  r.feed({0x10, 0x02, 0xA1, 0x01, 0x4E, 0x10, 0x10, 0x10, 0x03});
  EXPECT_EQ(r.out.messages, (std::vector<Bytes>{{0xA1, 0x02, 0x10, 0x05}, {0xA1, 0x01, 0x4E}}));
  EXPECT_EQ(r.out.rawCounts, (std::vector<uint32_t>{10, 9}));
  EXPECT_EQ(r.reader.deliveredByteCount(), 19u);
  EXPECT_EQ(r.reader.pendingByteCount(), 0u);
}

TEST(StreamDeserialiser_BDTP, MixedStreamSurvivesEverySplit) {
  // Length byte 0x10 announces the 16 payload bytes that follow it, so only the identifier, set
  // below, is not a DLE.
  Bytes dleEverywhere(18, kDle);  // length and payload all DLE
  dleEverywhere[0] = 0x93;
  const Bytes maxD0 = longMessage(0xD0, 1784);
  // 0x110 is sent as 10 01, so the first length byte arrives stuffed.
  const Bytes d0With0x10Length = longMessage(0xD2, 0x110, 0x33);  // a DLE in the length bytes
  const std::vector<Bytes> messages{shortMessage(0x93, 0x10),
                                    dleEverywhere,
                                    {0xA1, 0x01, 0x4E},
                                    d0With0x10Length,
                                    shortMessage(0x95, 0),
                                    maxD0};
  const Bytes stream = concat({{0x00, 0x55, 0x10, 0x41, 0x03},  // noise and a lone DLE
                               envelope(messages[0]),
                               {0xFF, 0x10, 0x10, 0x02},  // DLE DLE STX
                               envelope(messages[1]),
                               envelope(messages[2]),
                               {0x02, 0x03},
                               envelope(messages[3]),
                               envelope(messages[4]),
                               envelope(maxD0)});
  expectSameInEverySplit(stream, messages);
}

TEST(StreamDeserialiser_BDTP, DropsBrokenFramesAndFindsTheNext) {
  const Bytes good = shortMessage(0x93, 5);
  // Four payload bytes under a length of 3: the fourth takes the checksum's place and the real
  // checksum is then one byte too many.
  const Bytes tooLong = [] {
    Bytes m = shortMessage(0xA0, 4);
    m[1] = 3;
    return m;
  }();
  struct Case {
    const char* name;
    Bytes broken;
    uint32_t lengthErrors;
  };
  // Length errors are counted only for D0. The short D0 frame has 39 bytes, so its checksum fills
  // the 40th place and nothing lies beyond it: one error. The long one is aborted at its second
  // surplus byte, before endFrame() can count it. In NoChecksumAfterLength, 93 + 6D adds up to 0
  // without a checksum.
  const Case cases[] = {
      {"BadChecksum", envelope(good, 0x12), 0},
      {"ChecksumDoubledWrongly", envelope({0xA1, 0x01, 0x4E}, 0x11), 0},
      {"ShortD0Frame", envelope(dropLast(longMessage(0xD0, 40))), 1},
      {"LongD0Frame", envelope(concat({longMessage(0xD0, 40), {0x77}})), 0},
      {"FrameOneByteTooLong", envelope(tooLong), 0},
      {"OverLongLength", envelope(longMessage(0xD0, 1785)), 0},
      {"D0LengthBelowHeader", envelope({0xD0, 0x02, 0x00}), 1},
      {"LengthBelowHeader", envelope({0xD4, 0x02, 0x00}), 0},
      {"NoChecksumAfterLength", {0x10, 0x02, 0x93, 0x6D, 0x10, 0x03}, 0},
      {"DleThenOtherByte", concat({{0x10, 0x02, 0x93, 0x03, 0x01, 0x10, 0x41}, {0x00, 0x10, 0x03}}),
       0},
      {"EtxBeforeBody", {0x10, 0x02, 0x93, 0x10, 0x03}, 0},
      {"EtxInsteadOfIdentifier", {0x10, 0x02, 0x10, 0x03}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The good frame follows at once, so a reader that failed to return to hunting would lose it.
    const Bytes stream = concat({c.broken, envelope(good)});
    expectSameInEverySplit(stream, {good});
    Reader r;
    r.feed(stream);
    EXPECT_EQ(r.reader.lengthErrorCount(), c.lengthErrors);
    // Bytes of a dropped frame are not added to the delivered count.
    EXPECT_EQ(r.reader.deliveredByteCount(), envelope(good).size());
  }
}

TEST(StreamDeserialiser_BDTP, FramesShorterThanTheirLengthAreDeliveredWithWhatArrived) {
  // The checksum lands in the 17th payload place and the body looks complete; the reader has to
  // take it off again.
  const Bytes shortReply = [] {  // one payload byte fewer than the length byte says
    Bytes m = shortMessage(0xA0, 16);
    m[1] = 17;
    return m;
  }();
  // The payload starts at 0x0F, so its second byte is 0x10 and is stuffed.
  const Bytes shortN2k = [] {  // three bytes fewer, a DLE among the payload
    Bytes m = shortMessage(0x93, 20, 0x0F);
    m[1] = 23;
    return m;
  }();
  const Bytes shortD1 = dropLast(longMessage(0xD1, 40));
  // Six payload bytes are announced and none sent. The checksum makes the body 3 bytes long, just
  // above the 2-byte header, so the bare header is delivered.
  const Bytes emptyBody{0x94, 0x06};
  const Bytes good = shortMessage(0x93, 5);
  const std::vector<Bytes> expected{shortReply, shortN2k, shortD1, emptyBody, good};
  Bytes stream;
  uint32_t raw = 0;
  for (const Bytes& m : expected) {
    const Bytes f = envelope(m);
    raw += f.size();
    stream.insert(stream.end(), f.begin(), f.end());
  }
  expectSameInEverySplit(stream, expected);
  Reader r;
  r.feed(stream);
  EXPECT_EQ(r.reader.lengthErrorCount(), 0u);
  EXPECT_EQ(r.reader.deliveredByteCount(), raw);
}

TEST(StreamDeserialiser_BDTP, NewStartCutsTheFrameInProgress) {
  const Bytes good = shortMessage(0x93, 12);
  const Bytes cutFrame = envelope(longMessage(0xD0, 300));
  const Bytes stream = concat({Bytes(cutFrame.begin(), cutFrame.begin() + 100), envelope(good)});
  expectSameInEverySplit(stream, {good});
  Reader r;
  r.feed(stream);
  // The raw count starts again at the new DLE STX; the 100 bytes of the cut frame are not in it.
  EXPECT_EQ(r.out.rawCounts, std::vector<uint32_t>{static_cast<uint32_t>(envelope(good).size())});
  EXPECT_EQ(r.reader.lengthErrorCount(), 0u);
}

TEST(StreamDeserialiser_BDTP, OverLongLengthIsDroppedAtItsSecondByte) {
  Reader r;
  r.feed({0x10, 0x02, 0xD0, 0xF9, 0x06});  // 1785
  // F9 06 is 6 * 256 + 249 = 1785, one above the limit, so the frame is gone before its body
  // begins.
  EXPECT_EQ(r.reader.pendingByteCount(), 0u);
  Reader ok;
  ok.feed({0x10, 0x02, 0xD0, 0xF8, 0x06});  // 1784
  // DLE, STX, the identifier and two length bytes are pending.
  EXPECT_EQ(ok.reader.pendingByteCount(), 5u);
}

TEST(StreamDeserialiser_BDTP, TenFramesInOneChunkArriveInOrder) {
  Bytes stream;
  std::vector<Bytes> expected;
  uint32_t raw = 0;
  // Payloads grow from 0 to 27 bytes, so the reused message object has to serve a different size
  // each time.
  for (int i = 0; i < 10; ++i) {
    expected.push_back(
        shortMessage(static_cast<uint8_t>(0x90 + i), i * 3, static_cast<uint8_t>(i)));
    const Bytes f = envelope(expected.back());
    raw += f.size();
    stream.insert(stream.end(), f.begin(), f.end());
  }
  Reader r;
  r.feed(stream);
  EXPECT_EQ(r.out.messages, expected);
  EXPECT_EQ(r.reader.deliveredByteCount(), raw);
}

TEST(StreamDeserialiser_BDTP, KeptMessagesStayIntactWhileLaterFramesArrive) {
  Reader r;
  // A kept pointer raises the use count, which forces the reader to take a new object for the next
  // frame.
  r.out.keep = true;
  const Bytes a = longMessage(0xD0, 600, 1), b = shortMessage(0x93, 9, 0x70),
              c = shortMessage(0x92, 200, 0x20);
  r.feed(concat({envelope(a), envelope(b), envelope(c)}));
  ASSERT_EQ(r.out.kept.size(), 3u);
  const std::vector<Bytes> want{a, b, c};
  for (size_t i = 0; i < 3; ++i) {
    const PeloBuf_s& v = r.out.kept[i]->view();
    EXPECT_EQ(Bytes(v.data, v.data + v.length), want[i]);
  }
}

TEST(StreamDeserialiser_BDTP, ThrowingCallbackLosesNothingAfterIt) {
  Reader r;
  r.out.throwOn = 0;
  const Bytes a = shortMessage(0x93, 4), b = shortMessage(0x93, 6);
  const Bytes fa = envelope(a);
  // The exception leaves deserialise() in the middle of the chunk, so the three bytes after the
  // first frame are never looked at.
  EXPECT_THROW(r.feed(concat({fa, {0x10, 0x02, 0x93}})), std::runtime_error);
  EXPECT_EQ(r.reader.deliveredByteCount(), fa.size());
  EXPECT_EQ(r.reader.pendingByteCount(), 0u);  // the rest of the call was not read
  r.feed(envelope(b));
  EXPECT_EQ(r.out.messages, (std::vector<Bytes>{a, b}));
}

TEST(StreamDeserialiser_BDTP, NothingOrNullOnlyPublishes) {
  Reader r;
  r.feed({0x10, 0x02, 0x93, 0x01});
  r.reader.deserialise(nullptr, 5, nullptr, &r.out);
  // Four bytes of an unfinished frame are still pending: the null call neither read anything nor
  // reset the state.
  EXPECT_EQ(r.reader.pendingByteCount(), 4u);
  r.reader.deserialise(nullptr, 0, nullptr, &r.out);
  EXPECT_TRUE(r.out.messages.empty());
  EXPECT_NE(makeBdtpDeserialiser(), nullptr);
}

}  // namespace
}  // namespace Pelorvane
