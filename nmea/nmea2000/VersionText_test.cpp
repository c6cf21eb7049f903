/*
 * Checks version parsing and its text helpers from tables of input and expected result, with many
 * inputs that must quietly give 0.
 */
#include "nmea/nmea2000/VersionText.h"

#include <gtest/gtest.h>

namespace Pelorvane {
namespace {

TEST(VersionTextTest, Thousandths) {
  // "1e400" exceeds a double, while "99999999999" parses but is over the size limit. "1e2" is read
  // as 100, hence 100000 thousandths.
  const std::pair<const char*, int32_t> cases[] = {
      {"2.6", 2600},
      {"1.0999", 1100},
      {" 1.2 ", 1200},
      {"\t1.2\n", 1200},
      {"", 0},
      {"x.xxx", 0},
      {" x.xxx", 0},
      {"abc", 0},
      {"3", 3000},
      {"1.2beta", 1200},
      // Numbers that do not fit leave the version unknown rather than fail.
      {"1e400", 0},
      {"99999999999", 0},
      {"1e2", 100000},
      {"inf", 0},
      {"nan", 0},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parseVersionThousandths(text), expected) << text;
  EXPECT_FLOAT_EQ(parseVersionFloat("1.5"), 1.5f + 0.000499f);
  EXPECT_EQ(parseVersionFloat("1e400"), 0.0f);
}

TEST(VersionTextTest, Parts) {
  struct Case {
    const char* text;
    uint16_t first, second;
  };
  // Empty pieces do not count: ",1.100" has one piece and gives 0 for both parts, while
  // "2.600,,1.100" has two. An unreadable first piece does not spoil the second.
  const Case cases[] = {
      {"2.600,1.100", 2600, 1100}, {"2.600", 0, 0}, {"1.0,2.0,3.0", 0, 0},        {",1.100", 0, 0},
      {"x.xxx,1.200", 0, 1200},    {"", 0, 0},      {"2.600,,1.100", 2600, 1100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getVersionPart(c.text, 0), c.first) << c.text;
    EXPECT_EQ(getVersionPart(c.text, 1), c.second) << c.text;
  }
}

TEST(VersionTextTest, SplitTrimAndLeadingDecimal) {
  EXPECT_EQ(splitSkippingEmpty(",a,,b,", ','), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(splitSkippingEmpty("", ',').empty());
  EXPECT_EQ(trimWhitespace(" \t\r\n\f\vab c\v "), "ab c");
  EXPECT_EQ(leadingDecimal("012345"), 12345);
  EXPECT_EQ(leadingDecimal("12AB"), 12);
  EXPECT_EQ(leadingDecimal("A123"), 0);
  // Digits follow the sign, yet the result is 0, not 5 or -5.
  EXPECT_EQ(leadingDecimal("-5"), 0);
  EXPECT_EQ(leadingDecimal("99999999999999"), 0);
}

}  // namespace
}  // namespace Pelorvane
