/*
 * Checks the JSON writer by comparing its exact text where layout matters and by parsing it with
 * nlohmann::json where meaning matters. Most cases obtain the writer from a QuickJSONWriter and
 * read the result back through its text(). The sink case builds a JSONWriter directly, so that it
 * can watch the output string and count the hand-overs.
 */
#include "foundation/JSONWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "foundation/QuickJSONWriter.h"

namespace Pelorvane {
namespace {

using nlohmann::json;

// Every text must parse and mean what was written.
void expectJson(const std::string& text, const json& expected) {
  json parsed;
  // A parse failure leaves this helper at once, so the comparison never runs on a half-filled
  // value; the text is printed with either failure.
  ASSERT_NO_THROW(parsed = json::parse(text)) << text;
  EXPECT_EQ(parsed, expected) << text;
}

}  // namespace

TEST(JSONWriter, CompactObjectOfCellMetadata) {
  QuickJSONWriter q(64);
  auto w = q.writer();
  w->beginObject();
  w->writeBool("write", true);
  w->writeText("desc", "Engine speed");
  w->endObject();
  EXPECT_EQ(q.text(), R"({"write":true,"desc":"Engine speed"})");
  expectJson(q.text(), {{"write", true}, {"desc", "Engine speed"}});
}

TEST(JSONWriter, UnsafeTextsBecomeInvalid) {
  QuickJSONWriter q(64);
  auto w = q.writer();
  // Exactly at the limit, so it is refused; the 4,095-byte text further down is the longest that
  // writeText accepts.
  const std::string longText(4096, 'a');
  w->beginObject();
  w->writeText("quote", "say \"hi\"");
  w->writeText("null", nullptr);
  w->writeText("long", longText.c_str());
  w->writeText("ok", std::string(4095, 'b').c_str());
  w->writeString("ctl", "tab\there");
  w->writeString("utf8", "caf\xC3\xA9");
  // Keys pass the same check as values, so the quote turns the key itself into "Invalid".
  w->writeText("bad\"key", "v");
  // The five characters end in a lone backslash, which would escape the closing quote and break
  // the document.
  w->writeJsonString("backslash", "ends\\", 5);
  // Eleven characters holding three complete escapes. They are written unchanged, and the parser
  // turns them into a newline, an accented e and a slash.
  w->writeJsonString("escapes", "a\\n\\u00e9\\/", 11);
  w->writeJsonString("nulltext", nullptr, 3);
  w->endObject();
  expectJson(q.text(), {{"quote", "Invalid"},
                        {"null", "Invalid"},
                        {"long", "Invalid"},
                        {"ok", std::string(4095, 'b')},
                        {"ctl", "Invalid"},
                        {"utf8", "caf\xC3\xA9"},
                        {"Invalid", "v"},
                        {"backslash", "Invalid"},
                        {"escapes", "a\n\xC3\xA9/"},
                        {"nulltext", "Invalid"}});
}

TEST(JSONWriter, NumbersFloatsAndHex) {
  QuickJSONWriter q(64);
  auto w = q.writer();
  const uint8_t hex[] = {0x0A, 0xFF};
  PeloBuf buf("\x01\x02", 2, 2);
  w->beginObject();
  w->writeFloat("f2", 3.14159f, 2);
  // Seven decimals is outside 0 to 3, so four are used and 3.14159 becomes 3.1416.
  w->writeFloat("f7", 3.14159f, 7);
  // Without decimals this is a 36-digit integer, which shows that the number is not squeezed into
  // a small fixed buffer.
  w->writeFloat("big", 1e35f, 0);
  w->writeFloat("nan", std::nanf(""), 2);
  w->writeFloat("inf", INFINITY, 2);
  w->writeHexBytes("hex", hex, 2);
  w->writeHexBuffer("buf", buf.body());
  w->writeUnsigned("u64", UINT64_MAX);
  w->writeSigned("i64", INT64_MIN);
  w->writeI8("i8", -5);
  w->writeU16("u16", 65535);
  w->writeNull("none");
  w->writeFirmwareAndModel(0x0123, 0x4567);
  w->endObject();
  // Checked on the raw text, since parsing would hide how many decimals were written.
  EXPECT_NE(q.text().find(R"("f2":3.14,"f7":3.1416,)"), std::string::npos) << q.text();
  EXPECT_NE(q.text().find(R"("hex":"0AFF")"), std::string::npos);
  json parsed = json::parse(q.text());
  EXPECT_EQ(parsed["big"].get<double>(), static_cast<double>(1e35f)) << "never cut short";
  EXPECT_TRUE(parsed["nan"].is_null());
  EXPECT_TRUE(parsed["inf"].is_null());
  EXPECT_EQ(parsed["buf"], "0102");
  EXPECT_EQ(parsed["u64"].get<uint64_t>(), UINT64_MAX);
  EXPECT_EQ(parsed["i64"].get<int64_t>(), INT64_MIN);
  EXPECT_EQ(parsed["i8"], -5);
  EXPECT_EQ(parsed["u16"], 65535);
  EXPECT_TRUE(parsed["none"].is_null());
  EXPECT_EQ(parsed["fw_version"], 0x0123);
  EXPECT_EQ(parsed["model_id"], 0x4567);
}

TEST(JSONWriter, ScaledValuesAreValidNumbers) {
  QuickJSONWriter q(64);
  auto w = q.writer();
  const ReposValue_s a{12345, -2, 1, 0};
  const ReposValue_s b{-5, -2, 1, 0};
  // 15 at exponent 1 becomes 2 tens after rounding, printed as 20.
  const ReposValue_s c{15, 0, 1, 0};
  w->beginObject();
  w->writeScaled("a", &a, -2);
  w->writeScaled("b", &b, -2);
  w->writeScaled("c", &c, 1);
  // The call fails before a key or comma is written, so "d" follows "c" with a single comma.
  EXPECT_EQ(w->writeScaled("missing", nullptr, 0), ZVR_MISSING_OBJECT);
  // A finer exponent than the value's own adds zeros: 12345 at -2 becomes 1234500 at -4, printed
  // as 123.4500.
  w->writeScaled("d", &a, -4);
  w->endObject();
  EXPECT_EQ(q.text(), R"({"a":123.45,"b":-0.05,"c":20,"d":123.4500})");
  expectJson(q.text(), {{"a", 123.45}, {"b", -0.05}, {"c", 20}, {"d", 123.45}});
}

// Containers that follow a value in an array or an object get their comma.
TEST(JSONWriter, NestedContainersAreSeparated) {
  // The outer array mixes arrays, objects and key/value pairs, so each kind of container is opened
  // right after a closed one. The empty containers check that a closing bracket also asks for a
  // comma.
  QuickJSONWriter q(64);
  auto w = q.writer();
  w->beginArray();
  w->beginArray();
  w->writeSignedElement(1);
  w->endArray();
  w->beginArray();
  w->writeTextElement("x");
  w->writeStringElement("y", 1);
  w->writeStringElement("bad\"", 4);
  w->endArray();
  w->beginObject();
  w->writeKey("list");
  w->beginArray();
  w->endArray();
  w->writeKey("more");
  w->beginArray();
  w->writeSignedElement(-2);
  w->endArray();
  w->writeKey("obj");
  w->beginObject();
  w->endObject();
  w->endObject();
  w->beginObject();
  w->endObject();
  w->writeKeyValueText("k", "v");
  w->writeKeyValueUnsigned("n", 7);
  w->writeKeyValueSigned("s", -7);
  w->endArray();
  expectJson(q.text(), json::parse(R"([[1],["x","y","Invalid"],
      {"list":[],"more":[-2],"obj":{}},{},
      {"key":"k","value":"v"},{"key":"n","value":7},{"key":"s","value":-7}])"));
}

TEST(JSONWriter, ClearStartsOver) {
  QuickJSONWriter q(16);
  auto w = q.writer();
  w->writeSignedElement(1);
  // If only the text were emptied, the result would be ",{}".
  w->clear();
  w->beginObject();
  w->endObject();
  EXPECT_EQ(q.text(), "{}");
}

TEST(JSONWriter, SinkReceivesWholeTextInPieces) {
  auto output = std::make_shared<std::string>();
  std::string received;
  int handOvers = 0;
  JSONWriter w(output, [&](const std::string& text) {
    received += text;
    ++handOvers;
    // A nonzero code that the writer itself does not produce here, so the last check can tell
    // where it came from.
    return 5;
  });
  w.beginObject();
  // The whole document is 3,291 bytes. Each member adds at most 17, so the threshold is reached
  // three times and the closing brace causes a fourth hand-over.
  for (int i = 0; i < 200; ++i) w.writeText(("key" + std::to_string(i)).c_str(), "value");
  // Each member ends with a size check, so what waits in the output stays near the threshold
  // instead of growing with the document.
  EXPECT_LT(output->size(), JSONWriter::kFlushThreshold + 32);
  EXPECT_EQ(w.endObject(), 5) << "the sink's result at depth 0";
  EXPECT_TRUE(output->empty());
  EXPECT_GT(handOvers, 2);
  // The pieces form valid JSON only when joined in order.
  json parsed = json::parse(received);
  EXPECT_EQ(parsed.size(), 200u);
  EXPECT_EQ(parsed["key199"], "value");
}

// A writer kept past its owner still writes into a live text.
TEST(JSONWriter, WriterOutlivesQuickWriter) {
  std::shared_ptr<IJSONWriter> kept;
  {
    QuickJSONWriter q(8);
    kept = q.writer();
  }
  // The writer shares ownership of its string. Holding a plain reference to it would make this a
  // write to freed memory.
  EXPECT_EQ(kept->writeText("a", "b"), 0);
}

}  // namespace Pelorvane
