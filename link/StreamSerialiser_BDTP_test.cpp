/*
 * Compares whole frames with ones written out by hand, and checks that input with nothing to frame
 * gives a null result.
 */
#include "link/StreamSerialiser_BDTP.h"

#include <gtest/gtest.h>

#include <vector>

namespace Pelorvane {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes frameOf(const Bytes& message) {
  // The view borrows the vector's bytes. Its pointer is not const, hence the cast; serialise()
  // only reads through it.
  PeloBuf_s view{message.size(), message.size(), 0, const_cast<uint8_t*>(message.data())};
  auto frame = StreamSerialiser_BDTP().serialise(&view);
  if (!frame) return {};
  return Bytes(frame->data(), frame->data() + frame->size());
}

TEST(StreamSerialiser_BDTP, StuffsDleAndAppendsZeroSumChecksum) {
  struct Case {
    Bytes message;
    Bytes frame;
  };
  // The sums are B8, F0 and 06, so the checksums are 48, 10 and FA.
  const Case cases[] = {
      {{0xA1, 0x02, 0x10, 0x05}, {0x10, 0x02, 0xA1, 0x02, 0x10, 0x10, 0x05, 0x48, 0x10, 0x03}},
      // checksum 0x10 is doubled too
      {{0xA1, 0x01, 0x4E}, {0x10, 0x02, 0xA1, 0x01, 0x4E, 0x10, 0x10, 0x10, 0x03}},
      // STX and ETX inside the message need no escape
      {{0x02, 0x01, 0x03}, {0x10, 0x02, 0x02, 0x01, 0x03, 0xFA, 0x10, 0x03}},
  };
  for (const Case& c : cases) EXPECT_EQ(frameOf(c.message), c.frame);
}

TEST(StreamSerialiser_BDTP, RefusesWhatItCannotFrame) {
  StreamSerialiser_BDTP writer;
  EXPECT_EQ(writer.serialise(nullptr), nullptr);
  uint8_t byte = 0x93;
  // The pointer is valid here, so the refusal rests on the length of 0 alone.
  PeloBuf_s empty{0, 1, 0, &byte};
  EXPECT_EQ(writer.serialise(&empty), nullptr);
  PeloBuf_s noData{3, 3, 0, nullptr};
  EXPECT_EQ(writer.serialise(&noData), nullptr);
  EXPECT_EQ(writer.serialisedSize(&empty), 0u);
}

}  // namespace
}  // namespace Pelorvane
