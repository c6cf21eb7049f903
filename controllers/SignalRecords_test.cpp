/*
 * Checks the caption and description JSON texts in both directions: what the writers produce must
 * parse and read back unchanged, and bad input must throw while leaving the outputs in a known
 * state.
 */
#include "controllers/SignalRecords.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace Pelorvane::Quayset {
namespace {

TEST(CaptionJsonTest, WritersEscapeAndParsersReadBack) {
  const std::string caption = "Say \"hi\"\\";
  const std::string description = "line one\nline two";
  for (bool error : {true, false}) {
    SCOPED_TRACE(error);
    const std::string json =
        error ? writeErrorJson(caption, description) : writeSuccessJson(caption, description);
    const auto parsed = nlohmann::json::parse(json);
    EXPECT_EQ(parsed.size(), 2u);
    std::string c = "old", d = "old";
    (error ? parseErrorJson : parseSuccessJson)(json, c, d);
    EXPECT_EQ(c, caption);
    EXPECT_EQ(d, description);
  }
  // Pins the member names and their order, which the round trip above would not notice if writer
  // and parser changed together.
  EXPECT_EQ(writeErrorJson("A", "B"), R"({"error_caption":"A","error_description":"B"})");
}

TEST(CaptionJsonTest, BadTextsThrowWithTheOutputsAsFarAsFilled) {
  struct Case {
    const char* json;
    const char* caption;  // what the caption holds after the throw
  };
  const Case cases[] = {
      {R"({"error_caption":"A"})", "A"},
      {R"({"error_caption":"A","error_description":5})", "A"},
      {R"({"error_description":"B"})", ""},
      {"not json", "old"},  // nothing was touched: the text did not parse
      {R"({"error_caption":"A", /* no */ "error_description":"B"})", "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::string caption = "old", description = "old";
    EXPECT_THROW(parseErrorJson(c.json, caption, description), nlohmann::json::exception);
    EXPECT_EQ(caption, c.caption);
    // Either value will do here, but never one taken from the text: with the caption missing, "B"
    // must not get through.
    EXPECT_TRUE(description == "" || description == "old");
  }
}

}  // namespace
}  // namespace Pelorvane::Quayset
