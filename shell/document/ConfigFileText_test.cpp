/*
 * Checks the file framing, the model keys and the file name rules, mostly through tables of cases
 * run in a loop. Each loop attaches the input or a case name to its expectations, so a failure
 * tells which row broke while the remaining rows still run. Expected family defaults are asked of
 * the same functions the code calls, so these tests check how the keys are chosen and not which
 * default a family has.
 */
#include "shell/document/ConfigFileText.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane::Quayset {
namespace {

using nlohmann::json;

// Built byte by byte because the length prefixes contain zeros, at which a string made from a
// plain literal would end. Taking int lets 0xFF be listed without a narrowing error.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Every framing the program has written reads back as the same text; a prefix whose length
// does not fit the file is no prefix.
TEST(ConfigFileTextTest, EachFramingGivesTheText) {
  const std::string text = R"({"model_id":1})";  // 14 bytes
  const std::string shortPrefix = bytes({0xFF, 14, 0});
  const std::string longPrefix = bytes({0xFF, 0xFF, 0xFF, 14, 0, 0, 0});
  // The refused prefixes miss the true length on either side: 15 is one more than the 14 bytes
  // that follow, and 2 is fewer. In both cases the prefix stays in the result. The last case
  // starts with 'x', which as a length would be 120.
  struct Case {
    const char* what;
    std::string file;
    std::string expected;
  } cases[] = {
      {"empty", "", ""},
      {"byte order mark", "\xEF\xBB\xBF" + text, text},
      {"bare object", text, text},
      {"leading blank", " " + text, " " + text},
      {"leading line feed", "\n" + text, "\n" + text},
      {"16-bit prefix", shortPrefix + text, text},
      {"32-bit prefix", longPrefix + text, text},
      {"one-byte length", bytes({14}) + text, text},
      {"two bytes after FF", bytes({0xFF, 0x41}), ""},
      {"16-bit prefix that is too long", bytes({0xFF, 15, 0}) + text, bytes({0xFF, 15, 0}) + text},
      {"32-bit prefix that is too short", bytes({0xFF, 0xFF, 0xFF, 2, 0, 0, 0}) + text,
       bytes({0xFF, 0xFF, 0xFF, 2, 0, 0, 0}) + text},
      {"a first byte that is no length of the rest", "x" + text, "x" + text},
  };
  for (const Case& c : cases) EXPECT_EQ(configFileText(c.file), c.expected) << c.what;
}

TEST(ConfigFileTextTest, AnUnframedFileFailsAsJson) {
  // The 'x' stays in front of the object, and the lone FF 41 yields an empty text; neither is
  // accepted as JSON.
  EXPECT_FALSE(json::accept(configFileText("x{\"model_id\":1}")));
  EXPECT_FALSE(json::accept(configFileText(bytes({0xFF, 0x41}))));
}

TEST(ConfigFileTextTest, ModelKeysFollowTheFamilyDefaults) {
  const int gatewayDefault = defaultDbBuilderTypeForFamily(1);
  // Translate types 0 and 1 both fall back to the default, while "9" given as a string is taken.
  // The blank in " 3" is tolerated, and 65535 is the highest id allowed.
  struct Case {
    const char* json;
    int baseModelId;
    int translateType;
  } cases[] = {
      {R"({})", 0, defaultDbBuilderTypeForFamily(0)},
      {R"({"base_model_id": 1, "translate_type": 0})", 1, gatewayDefault},
      {R"({"base_model_id": 1, "translate_type": 1})", 1, gatewayDefault},
      {R"({"base_model_id": 1, "translate_type": "9"})", 1, 9},
      {R"({"base_model_id": "3"})", 3, defaultDbBuilderTypeForFamily(3)},
      {R"({"base_model_id": " 3"})", 3, defaultDbBuilderTypeForFamily(3)},
      {R"({"base_model_id": 65535})", 65535, defaultDbBuilderTypeForFamily(65535)},
  };
  for (const Case& c : cases) {
    const ConfigModelKeys keys = readConfigModelKeys(json::parse(c.json));
    EXPECT_EQ(keys.baseModelId, c.baseModelId) << c.json;
    EXPECT_EQ(keys.translateType, c.translateType) << c.json;
  }
  // With no base_model_id present, the family has to come from the product model.
  const ConfigModelKeys fromModel = readConfigModelKeys(json{{"model_id", 1}});
  EXPECT_EQ(fromModel.baseModelId, ProductModel(1).getFamily());
}

// A model id is never cut to 16 bits, nor a translate type wrapped or taken beyond the database
// types there are; neither is read from a signed text. The refusal names the key.
TEST(ConfigFileTextTest, KeysOutOfRangeOrWithASignAreRefusedByName) {
  // 65539 is chosen because cutting it to 16 bits would give 3, a plausible family. The long digit
  // strings exceed 32 and 64 bits in turn, so an overflow during conversion must also end in a
  // refusal.
  struct Case {
    const char* json;
    const char* key;
  } cases[] = {
      {R"({"base_model_id": 65539})", "base_model_id"},
      {R"({"base_model_id": "65539"})", "base_model_id"},
      {R"({"base_model_id": "-1"})", "base_model_id"},
      {R"({"base_model_id": "+3"})", "base_model_id"},
      {R"({"base_model_id": -1})", "base_model_id"},
      {R"({"base_model_id": "abc"})", "base_model_id"},
      {R"({"base_model_id": 3.5})", "base_model_id"},
      {R"({"model_id": "-1"})", "model_id"},
      {R"({"model_id": "65536"})", "model_id"},
      {R"({"base_model_id": 1, "translate_type": "12"})", "translate_type"},
      {R"({"base_model_id": 1, "translate_type": 99})", "translate_type"},
      {R"({"base_model_id": 1, "translate_type": 12})", "translate_type"},
      {R"({"base_model_id": 1, "translate_type": 1e20})", "translate_type"},
      {R"({"base_model_id": 1, "translate_type": "99999999999"})", "translate_type"},
      {R"({"base_model_id": 1, "translate_type": "99999999999999999999999"})", "translate_type"},
      {R"({"base_model_id": 1, "translate_type": -1})", "translate_type"},
      {R"({"base_model_id": 1, "translate_type": null})", "translate_type"},
  };
  for (const Case& c : cases) {
    try {
      readConfigModelKeys(json::parse(c.json));
      // Reached only when nothing was thrown; it records the failure and lets the next case run.
      ADD_FAILURE() << c.json << " was taken";
    } catch (const std::logic_error& error) {
      // The quotes are part of the search, so a message about "base_model_id" does not pass for
      // "model_id".
      EXPECT_NE(std::string(error.what()).find(std::string("\"") + c.key + "\""), std::string::npos)
          << error.what();
    }
  }
  // 11 is the highest type accepted, the neighbour of the refused 12 above.
  EXPECT_EQ(readConfigModelKeys(json::parse(R"({"base_model_id": 1, "translate_type": 11})"))
                .translateType,
            11);
}

TEST(ConfigFileTextTest, CharactersThatCannotStandInAFileNameAreNamedAndReplaced) {
  // In the case with two quotation marks the character is named once but replaced at both places,
  // giving three underscores with the '*'. The last name holds a two-byte UTF-8 letter, whose
  // bytes must be neither reported nor replaced.
  struct Case {
    const char* name;
    const char* unusable;
    const char* fileName;
  } cases[] = {
      {"Test boat 1", "", "Test boat 1"},
      {"Test boat/1", "'/'", "Test boat_1"},
      {"a\\b:c/d", "'\\', ':' and '/'", "a_b_c_d"},
      {"<x>|<y>", "'<', '>' and '|'", "_x___y_"},
      {"tab\there?", "control characters and '?'", "tab_here_"},
      {"\"*\"", "'\"' and '*'", "___"},
      {"B\xC3\xA5t", "", "B\xC3\xA5t"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unusableInFileName(c.name), c.unusable) << c.name;
    EXPECT_EQ(fileNameOf(c.name), c.fileName) << c.name;
  }
}

// Covers the round trip: the mark is written once in front and reading removes exactly that, so
// the text returns unchanged.
TEST(ConfigFileTextTest, TheWrittenFileStartsWithTheByteOrderMarkAndReadsBack) {
  const std::string text = R"({"base_model_id":1,"name":"Mast"})";
  const std::string file = configFileBytes(text);
  EXPECT_EQ(file.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(configFileText(file), text);
}

}  // namespace
}  // namespace Pelorvane::Quayset
