/*
 * Checks what each RuvMessage constructor keeps and which messages get a PGN entry. The tick is
 * set by hand and views carry their own timestamps, so a test can tell where a stamp came from.
 */
#include "link/RuvMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/Tick.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane::Ruv {
namespace {

using Bytes = std::vector<uint8_t>;

// Differs from the null endpoint in name, so a message's origin can be recognised.
class NamedEndpoint : public IEndpoint {
 public:
  uint8_t channel() const override { return 7; }
  const char* name() const override { return "Port"; }
};

TEST(RuvMessage, ConstructorsKeepBytesTickAndContext) {
  setTickMs(5000);
  RuvMessage empty(32);
  EXPECT_EQ(empty.buffer().capacity(), 32u);
  EXPECT_EQ(empty.view().length, 0u);
  EXPECT_EQ(empty.view().timestamp, 5000u);
  EXPECT_STREQ(empty.origin().name(), "Null");

  Bytes bytes{0xA0, 0x01, 0x42};
  // The capacity of 99 is deliberately larger than the three bytes: the copy must end up with 3,
  // taken from the length.
  const PeloBuf_s view{bytes.size(), 99, 1234, bytes.data()};
  NamedEndpoint port;
  RuvMessage copy(view, &port);
  EXPECT_EQ(copy.buffer().capacity(), 3u);
  EXPECT_EQ(copy.view().timestamp, 1234u);
  EXPECT_EQ(std::memcmp(copy.view().data, bytes.data(), 3), 0);
  EXPECT_EQ(&copy.origin(), &port);

  auto owned = std::make_unique<PeloBuf>(bytes.data(), bytes.size(), 10);
  owned->setTimestamp(77);
  // Remembered before the move to show that the same storage is handed over, not copied.
  const uint8_t* storage = owned->data();
  RuvMessage taken(std::move(owned));
  EXPECT_EQ(taken.view().data, storage);
  EXPECT_EQ(taken.view().length, 3u);
  EXPECT_EQ(taken.buffer().capacity(), 10u);
  EXPECT_EQ(taken.view().timestamp, 77u);
  EXPECT_EQ(taken.identifier(), 0xA0);
  EXPECT_EQ(taken.tag().flags, 0);
  EXPECT_EQ(taken.logState().format, 11);
  EXPECT_EQ(taken.logState().escape, 3);
  EXPECT_EQ(taken.logState().position, 0xFFFFFFFFu);
}

TEST(RuvMessage, PgnDefinitionOfCanFormMessages) {
  struct Case {
    Bytes bytes;
    uint32_t pgn;
  };
  // A pgn of 0 marks messages that must fall back to the first table entry. In the 0x95 case the
  // third identifier byte, 0xEA, is below 0xF0, so 0x23 is a destination and the PGN is 0xEA00 =
  // 59904.
  const Case cases[] = {
      {{0xD0, 0x0F, 0x00, 0xFF, 0x23, 0x10, 0xF0, 0x0D, 0x00, 0x10, 0x27, 0, 0, 1, 2}, 126992},
      {{0x95, 0x09, 0, 0, 0x07, 0x23, 0xEA, 0x18, 0x00, 0xEE, 0x00}, 59904},
      {{0x93, 0x02, 0, 0}, 0},                                         // not CAN form
      {{0xD0, 0x0C, 0x00, 0, 0x23, 0x10, 0xF0, 0x0D, 0, 0, 0, 0}, 0},  // too short
      {{}, 0},
  };
  for (const Case& c : cases) {
    const PeloBuf_s view{c.bytes.size(), c.bytes.size(), 0, const_cast<uint8_t*>(c.bytes.data())};
    RuvMessage m(view);
    const PgnEntry& entry = m.pgnDefinition();
    EXPECT_EQ(m.pgn(), c.pgn);
    EXPECT_EQ(&entry, c.pgn ? findPgnEntry(c.pgn) : &kPgnTable[0]);
    // A second call has to return the very same entry.
    EXPECT_EQ(&m.pgnDefinition(), &entry);  // cached
  }
}

}  // namespace
}  // namespace Pelorvane::Ruv
