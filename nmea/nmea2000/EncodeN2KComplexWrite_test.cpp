/*
 * Compares each encoded form with bytes written out by hand, then checks that refused requests
 * return their code and leave nothing encoded. Both tests run a table of cases, in which a
 * function makes one construct call on a new encoder. After the table come checks that need their
 * own sequence of calls, such as one form replacing another.
 */
#include "nmea/nmea2000/EncodeN2KComplexWrite.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kEngineRapid = 127488;  // 1 Instance (8 bits), 2 Speed (16 bits), ...
constexpr uint32_t kConfigInfo = 126998;   // three texts of variable length

// Copies the bytes out, so the result stays as it is when the encoder is used again.
Bytes encoded(const EncodeN2KComplexWrite& e) { return Bytes(e.data(), e.data() + e.length()); }

TEST(EncodeN2KComplexWriteTest, EncodesEachFormByteForByte) {
  const Bytes speed{0xB8, 0x0B};
  // The second byte lies beyond the 8-bit selection field and must not appear in the output.
  const Bytes instance{0x01, 0x02};
  const Bytes rpm{0xB8, 0x0B, 0x77};  // only the field's two bytes are taken
  const Bytes text(72, 'x');
  struct Case {
    const char* form;
    // The functions refer to the byte vectors above by reference, so those must outlive the table.
    std::function<int(EncodeN2KComplexWrite&)> construct;
    Bytes data;
  };
  // The 7 bytes ahead of the text, with PGN 126998 = 0x01F016 as 16 F0 01. With the 72 characters
  // that makes the 79 bytes checked below.
  Bytes textCommand{0x01, 0x16, 0xF0, 0x01, 0xF8, 0x01, 0x02};
  textCommand.insert(textCommand.end(), text.begin(), text.end());
  const Case cases[] = {
      {"command",
       [&](auto& e) { return e.constructCommand(35, kEngineRapid, 2, 2, speed.data(), 0xF8); },
       {0x01, 0x00, 0xF2, 0x01, 0xF8, 0x01, 0x02, 0xB8, 0x0B}},
      {"command with a text field",
       [&](auto& e) { return e.constructCommand(35, kConfigInfo, 2, 72, text.data(), 0xF8); },
       textCommand},
      {"instance command",
       [](auto& e) { return e.constructInstanceCommand(35, 0x2B, 0xF8); },
       {0x01, 0x00, 0xEE, 0x00, 0xF8, 0x02, 0x03, 0x03, 0x04, 0x05}},
      {"write fields of 8 and 16 bits",
       [&](auto& e) { return e.constructWriteFields(35, kEngineRapid, 0x42, 1, instance, 2, rpm); },
       {0x05, 0x00, 0xF2, 0x01, 0x42, 0x01, 0x01, 0x01, 0x01, 0x02, 0xB8, 0x0B}},
  };
  for (const Case& c : cases) {
    EncodeN2KComplexWrite e;
    ASSERT_EQ(c.construct(e), 0) << c.form;
    EXPECT_EQ(encoded(e), c.data) << c.form;
    EXPECT_EQ(e.destination(), 35) << c.form;
    EXPECT_EQ(e.pgn(), 126208u);
    EXPECT_EQ(e.priority(), 3);
  }
  EXPECT_EQ(textCommand.size(), 79u);

  EncodeN2KComplexWrite e;
  // Fills in the dictionary entry and the fields first, so that the next form has something to
  // clear.
  ASSERT_EQ(e.constructWriteFields(36, kEngineRapid, 1, 1, instance, 2, rpm), 0);
  ASSERT_NE(e.commandedPgn(), nullptr);
  EXPECT_EQ(e.commandedPgn()->pgn, kEngineRapid);
  EXPECT_EQ(e.fields().size(), 5u);
  ASSERT_EQ(e.constructInstanceCommand(37, 0xFF, 0x03), 0) << "a new form replaces the old";
  // Instance 0xFF sets all bits of both parts: 7 in the lower field and 0x1F in the upper.
  EXPECT_EQ(encoded(e), (Bytes{0x01, 0x00, 0xEE, 0x00, 0x03, 0x02, 0x03, 0x07, 0x04, 0x1F}));
  EXPECT_EQ(e.destination(), 37);
  EXPECT_EQ(e.commandedPgn(), nullptr);
  EXPECT_TRUE(e.fields().empty());
}

TEST(EncodeN2KComplexWriteTest, RefusesWhatTheDictionaryOrOneMessageCannotHold) {
  // Eight bytes are enough for either field of the engine PGN, so the cases that use this value
  // fail for their field number or PGN and not for a short value.
  const Bytes value(8, 0x11);
  const Bytes oneByte{0x11};
  // 223 - 7 = 216 bytes, the longest value a Command can hold; the next one has 217 and is one too
  // many.
  const Bytes longest(EncodeN2KComplexWrite::kMaxData - 7, 0x22);
  const Bytes tooLong(EncodeN2KComplexWrite::kMaxData - 6, 0x22);
  struct Case {
    const char* what;
    std::function<int(EncodeN2KComplexWrite&)> construct;
    int code;
  };
  const Case cases[] = {
      {"FieldZero",
       [&](auto& e) { return e.constructWriteFields(35, kEngineRapid, 1, 0, value, 2, value); },
       ZVR_UNSUPPORTED_SELECTOR},
      {"ParameterPastTheFields",
       [&](auto& e) { return e.constructWriteFields(35, kEngineRapid, 1, 1, value, 6, value); },
       ZVR_UNSUPPORTED_SELECTOR},
      {"FieldOfVariableLength",
       [&](auto& e) { return e.constructWriteFields(35, kConfigInfo, 1, 1, value, 2, value); },
       ZVR_UNSUPPORTED_SELECTOR},
      {"PgnNotInTheDictionary",
       [&](auto& e) { return e.constructWriteFields(35, 1234, 1, 1, value, 1, value); },
       ZVR_UNSUPPORTED_SELECTOR},
      {"ValueShorterThanItsField",
       [&](auto& e) { return e.constructWriteFields(35, kEngineRapid, 1, 1, value, 2, oneByte); },
       ZVR_SHORT_DATA},
      {"CommandPastOneMessage",
       [&](auto& e) { return e.constructCommand(35, kConfigInfo, 1, 217, tooLong.data(), 0xF8); },
       ZVR_N2K_DATA_TOO_LONG},
  };
  for (const Case& c : cases) {
    EncodeN2KComplexWrite e;
    // Encodes something valid first; on an empty encoder the length check below would pass even if
    // the refused call cleared nothing.
    ASSERT_EQ(e.constructInstanceCommand(35, 1, 0xF8), 0);
    EXPECT_EQ(c.construct(e), c.code) << c.what;
    EXPECT_EQ(e.length(), 0u) << c.what << ": nothing of it, nor of the form before";
  }
  EncodeN2KComplexWrite e;
  // 216 + 7 fills the message exactly, the accepted side of the limit that the last case of the
  // table exceeds.
  EXPECT_EQ(e.constructCommand(35, kConfigInfo, 1, 216, longest.data(), 0xF8), 0);
  EXPECT_EQ(e.length(), EncodeN2KComplexWrite::kMaxData);
}

}  // namespace
}  // namespace Pelorvane
