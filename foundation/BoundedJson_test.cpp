/*
 * Checks the JSON depth scan, the depth-limited parser and the shortened text of a value. The scan
 * is compared with known byte positions; the parser must then refuse at the position the scan
 * reports, by exception or by a discarded value. Previews are compared byte for byte, at great
 * depth too. The bracket runs come from one helper, and the tests share no mutable state.
 */
#include "foundation/BoundedJson.h"

#include <gtest/gtest.h>

#include <string>

namespace Pelorvane {
namespace {

using nlohmann::json;

// Far past kDeepestJson, so code that recursed once per level would be likely to exhaust the
// stack.
constexpr size_t kVeryDeep = 200000;

std::string nested(size_t depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(BoundedJson, TheDepthCountsOnlyBracketsOutsideStringsAndComments) {
  const std::string deepest = nested(kDeepestJson);
  struct Case {
    const char* what;
    std::string text;
    bool comments;
    size_t at;  // the byte (from 1) of the bracket one level too deep, 0 for none
  } cases[] = {
      {"nothing", "", false, 0},
      {"a flat object", R"({"a":1,"b":[1,2],"c":{}})", false, 0},
      {"as deep as allowed", deepest, false, 0},
      {"one level more", nested(kDeepestJson + 1), false, kDeepestJson + 1},
      {"objects and arrays mixed", std::string(kDeepestJson / 2, '[') +
                                       std::string(kDeepestJson / 2, '{') + R"({"x":[1]})",
       false, kDeepestJson + 1},
      {"deep brackets inside a string", "[\"" + std::string(kVeryDeep, '[') + "\"]", false, 0},
      {"an escaped quote does not end the string",
       "[\"\\\"" + std::string(kVeryDeep, '[') + "\"]", false, 0},
      {"an escaped backslash does end it", "[\"\\\\\"" + nested(kDeepestJson) + "]", false,
       kDeepestJson + 5},
      {"brackets in comments, read as comments",
       "// " + nested(kDeepestJson + 1) + "\n/* " + nested(kDeepestJson + 1) + " */[1]", true, 0},
      {"the same text without comments", "// " + nested(kDeepestJson + 1), false,
       kDeepestJson + 4},
      {"closing brackets first do not make room", std::string(10, ']') + nested(kDeepestJson + 1),
       false, kDeepestJson + 11},
  };
  // Positions include the text before the brackets. In the escaped backslash case the prefix is
  // five bytes and its opening bracket already takes one level, so the last of the kDeepestJson
  // brackets after it is too deep, at kDeepestJson + 5. Ten stray closing brackets must leave the
  // depth at zero, which gives 10 + kDeepestJson + 1.
  for (const Case& c : cases) {
    EXPECT_EQ(jsonTooDeepAt(c.text, kDeepestJson, c.comments), c.at) << c.what;
  }
}

TEST(BoundedJson, ADeepTextIsRefusedInWordsAndAnOrdinaryOneParses) {
  const std::string underKey = R"({"base_model_id":1,"translate_type":)" + nested(kVeryDeep) + "}";
  // The second text puts the brackets under an object key, whose brace adds a level and whose text
  // shifts the failing byte, so the expected position comes from the scan.
  for (const std::string& text : {nested(kVeryDeep), underKey}) {
    try {
      (void)parseBoundedJson(text);
      ADD_FAILURE() << "a text nested " << kVeryDeep << " deep parsed";
    } catch (const JsonTooDeep& error) {
      EXPECT_EQ(std::string(error.what()),
                "its arrays and objects nest deeper than 256 levels (at byte " +
                    std::to_string(error.byte()) + ")");
      EXPECT_EQ(error.byte(), jsonTooDeepAt(text));
    }
    EXPECT_TRUE(parseBoundedJson(text, false).is_discarded());
  }
  EXPECT_EQ(parseBoundedJson(R"({"a":[[[1]]]})"), json::parse(R"({"a":[[[1]]]})"));
  EXPECT_EQ(parseBoundedJson(nested(kDeepestJson, "7")).dump(), nested(kDeepestJson, "7"));
  // A plain syntax error keeps the library's own exception type, which lets callers tell it from
  // excess depth.
  EXPECT_THROW((void)parseBoundedJson("[1,"), json::parse_error);
  EXPECT_TRUE(parseBoundedJson("[1,", false).is_discarded());
  EXPECT_EQ(parseBoundedJson("/* a */ [1]", true, true), json::array({1}));
}

TEST(BoundedJson, APreviewIsTheStartOfTheCompactText) {
  const std::string longString(100, 'a');
  struct Case {
    const char* what;
    json value;
    std::string shown;
  } cases[] = {
      {"a number", 65537, "65537"},
      {"a fraction", 1.5, "1.5"},
      {"a text", "abc", R"("abc")"},
      {"null", nullptr, "null"},
      {"an empty list", json::array(), "[]"},
      {"an empty object", json::object(), "{}"},
      {"nested lists and objects", json::parse(R"({"b":[1,{"c":[]}],"a":{"d":true}})"),
       R"({"a":{"d":true},"b":[1,{"c":[]}]})"},
      {"a text with a quote and a control", "a\"b\n", R"("a\"b\n")"},
      {"invalid UTF-8 replaced", std::string("a\xFF"), "\"a\xEF\xBF\xBD\""},
      {"sixty bytes whole", std::string(58, 'x'), "\"" + std::string(58, 'x') + "\""},
      {"a long text cut", longString, "\"" + std::string(56, 'a') + "..."},
      {"a long key cut", json{{longString, 1}}, "{\"" + std::string(55, 'a') + "..."},
      {"a long list cut", json(std::vector<int>(100, 1)), "[" + [] {
         std::string s;
         for (int i = 0; i < 28; ++i) s += "1,";
         return s;
       }() + "..."},
      {"never inside a UTF-8 sequence", std::string(55, 'x') + "\xE2\x82\xAC" + "yyyy",
       "\"" + std::string(55, 'x') + "..."},
  };
  // A cut text fits 60 bytes with the dots included: a quote, 56 letters and three dots. The
  // three-byte character would end at byte 59, past the 57 that the dots leave free, so it is
  // dropped whole and the result has 59 bytes.
  for (const Case& c : cases) {
    EXPECT_EQ(jsonPreview(c.value), c.shown) << c.what;
  }
  EXPECT_EQ(jsonPreview(json::array({1, 2}), 3), "...");
}

TEST(BoundedJson, AValueOfAnyDepthIsPreviewedAtOnce) {
  // The parser keeps its own stack, so the value can be made; writing it whole would recurse.
  const json deep = json::parse(nested(kVeryDeep, "1"));
  EXPECT_EQ(jsonPreview(deep), std::string(57, '[') + "...");
  const json underKey = json::parse(R"({"k":)" + nested(kVeryDeep) + "}");
  // Seven bytes of text and three dots make up the limit of 10.
  EXPECT_EQ(jsonPreview(underKey, 10), R"({"k":[[...)");
}

}  // namespace
}  // namespace Pelorvane
