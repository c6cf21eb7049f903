#include "foundation/Utf8Text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace Pelorvane {

TEST(Utf8Text, SequenceLengthFollowsTheWellFormedTable) {
  struct Case {
    std::string bytes;
    size_t length;
  } cases[] = {
      {"A", 0},
      {"\xC2\x80", 2},
      {"\xC1\xBF", 0},
      {"\xDF\xBF", 2},
      {"\xE0\xA0\x80", 3},
      {"\xE0\x9F\x80", 0},
      {"\xED\x9F\xBF", 3},
      {"\xED\xA0\x80", 0},
      {"\xEF\xBF\xBF", 3},
      {"\xF0\x90\x80\x80", 4},
      {"\xF0\x8F\x80\x80", 0},
      {"\xF4\x8F\xBF\xBF", 4},
      {"\xF4\x90\x80\x80", 0},
      {"\xF5\x80\x80\x80", 0},
      {"\xE1\x80", 0},
      {"\xE1\x80\x41", 0},
      {"\x80", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8SequenceLength(c.bytes.data(), c.bytes.size(), 0), c.length) << c.bytes;
  }
}

TEST(Utf8Text, JsonSafeText) {
  EXPECT_TRUE(isJsonSafeText(nullptr, 0));
  EXPECT_FALSE(isJsonSafeText(nullptr, 1));
  EXPECT_TRUE(isJsonSafeText("caf\xC3\xA9", 5));
  EXPECT_FALSE(isJsonSafeText("caf\xC3", 4));
  EXPECT_FALSE(isJsonSafeText("a\\b", 3));
  EXPECT_FALSE(isJsonSafeText("a\nb", 3));
  EXPECT_FALSE(isJsonSafeText("\"", 1));
}

TEST(Utf8Text, SanitiserDropsStrayBytesOneAtATime) {
  std::ostringstream out;
  sanitiseUtf8("\x41\xC3\xA9\xFF\x42", out);
  EXPECT_EQ(out.str(), "\x41\xC3\xA9\x42");
  std::ostringstream cut;
  sanitiseUtf8("\xE2\x82", cut);
  EXPECT_EQ(cut.str(), "");
  std::ostringstream loose;
  sanitiseUtf8("\xE0\x80\x80z", loose);
  EXPECT_EQ(loose.str(), "\xE0\x80\x80z") << "second-byte ranges are not checked here";
}

TEST(Utf8Text, Latin1RoundTrip) {
  struct Case {
    std::string latin1;
    std::string utf8;
  } cases[] = {
      {"Temp", "Temp"},
      {"\xB0" "C", "\xC2\xB0" "C"},
      {"Caf\xE9", "Caf\xC3\xA9"},
      {"\xFF\x80", "\xC3\xBF\xC2\x80"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(latin1ToUtf8(c.latin1), c.utf8);
    EXPECT_EQ(utf8ToLatin1(c.utf8), c.latin1);
  }
  // Code points above U+00FF and stray bytes are left as they are.
  EXPECT_EQ(utf8ToLatin1("\xE2\x82\xAC \xC3"), "\xE2\x82\xAC \xC3");
}

}  // namespace Pelorvane
