/*
 * Pins down the custom gauge text format from both sides. The writer is compared with complete
 * expected texts, the reader is run through tables of accepted and refused inputs, and a round
 * trip joins the two. Reader tests fill the result object with recognisable values first, or reuse
 * one that was filled by an earlier read, so they can tell a result that was replaced from one
 * that was left alone. No test touches the disk.
 */
#include "gauges/custom/CustomGaugeFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "nmea/nmea2000/ReposDataType.h"

namespace Pelorvane {
namespace {

// Adds the points in the order listed, which the exact text comparisons depend on.
InterpolationTable pointsOf(std::initializer_list<InterpolationPoint> list) {
  InterpolationTable table("custom");
  for (const InterpolationPoint& p : list) table.addPoint(p);
  return table;
}

TEST(CustomGaugeFile, WriterProducesTheFileTextExactly) {
  // The points are doubles, so 0 and 1000000 appear as 0.0 and 1000000.0, while the input type and
  // data type are integers and have no decimal point.
  const auto text =
      formatCustomGaugeText(RD_EngineOilPressure, 0, pointsOf({{0.5, 0}, {4.5, 1000000}}));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n"
            "    \"file type\": \"Custom Gauge\",\n"
            "    \"input_type\": 0,\n"
            "    \"points\": [\n"
            "        {\n"
            "            \"in\": 0.5,\n"
            "            \"out\": 0.0\n"
            "        },\n"
            "        {\n"
            "            \"in\": 4.5,\n"
            "            \"out\": 1000000.0\n"
            "        }\n"
            "    ],\n"
            "    \"rdt\": 31,\n"
            "    \"rdt description\": \"Engine Oil Pressure\"\n"
            "}");
}

TEST(CustomGaugeFile, WriterGivesAnEmptyListAndNoDescriptionOutsideTheTable) {
  // The data type 300 has no name in the dictionary, so the description is written as an empty
  // string and its key is still present. An empty list stays on one line as [].
  EXPECT_EQ(formatCustomGaugeText(300, 1, pointsOf({})),
            "{\n"
            "    \"file type\": \"Custom Gauge\",\n"
            "    \"input_type\": 1,\n"
            "    \"points\": [],\n"
            "    \"rdt\": 300,\n"
            "    \"rdt description\": \"\"\n"
            "}");
}

// Such a value would be written as null, and the file could not be read back.
TEST(CustomGaugeFile, WriterRefusesValuesThatAreNotFiniteNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One bad value at a time: an infinite input, a negative infinite output, and an input that is
  // NaN.
  for (const InterpolationPoint& bad :
       {InterpolationPoint(inf, 0), InterpolationPoint(0, -inf), InterpolationPoint(nan, 1)}) {
    // The good point in front shows that the writer also checks points after the first, and that
    // one bad point refuses the whole text.
    EXPECT_EQ(formatCustomGaugeText(RD_FluidLevel, 1, pointsOf({{1, 2}, bad})), std::nullopt);
  }
}

TEST(CustomGaugeFile, WrittenTextReadsBackBitForBit) {
  // Values that lose something easily: fractions with no exact binary form, a negative zero, very
  // small and very large magnitudes, the smallest positive double (4.9e-324), and plain whole
  // numbers.
  const InterpolationTable points = pointsOf({{0.1, 1.0 / 3.0},
                                              {2089.68, -0.0},
                                              {1e-300, 1e25},
                                              {4.9e-324, -123456789.123456789},
                                              {180, 100}});
  const auto text = formatCustomGaugeText(RD_EngineTemp, 1, points);
  ASSERT_TRUE(text);
  CustomGaugeContent read;
  ASSERT_EQ(parseCustomGaugeText(*text, read), 0);
  EXPECT_EQ(read.rdt, RD_EngineTemp);
  EXPECT_EQ(read.inputType, 1);
  ASSERT_EQ(read.points.size(), points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    // Compares the bits because == treats -0.0 and 0.0 as equal and would miss a lost sign.
    EXPECT_EQ(std::bit_cast<uint64_t>(read.points.getPoint(i).getX()),
              std::bit_cast<uint64_t>(points.getPoint(i).getX()))
        << i;
    EXPECT_EQ(std::bit_cast<uint64_t>(read.points.getPoint(i).getY()),
              std::bit_cast<uint64_t>(points.getPoint(i).getY()))
        << i;
  }
}

// The expected values have defaults, so a refused case gives only its code; they are looked at
// only when that code is 0.
struct ReadCase {
  const char* what;
  const char* text;
  int32_t code;
  int32_t rdt = 0;
  uint8_t inputType = 0;
  std::vector<InterpolationPoint> points = {};
};

TEST(CustomGaugeFile, ReaderConvertsAndRefusesAsStated) {
  // Spelled as a number and not as kGaugeFileInvalid, so a change to the constant fails the test.
  constexpr int32_t kBad = -32700;
  // The two oversized numbers fail at different stages: 1e300 fits a double but no 64-bit integer,
  // so the conversion refuses it, while 1e999 is beyond the range of a double itself. Where bits
  // are cut off, 257 is 256 + 1 and leaves 1 in 8 bits.
  const ReadCase cases[] = {
      {"only the data type", R"({"rdt": 45})", 0, 45},
      {"data type as a floating number", R"({"rdt": 31.9})", 0, 31},
      {"negative floating number", R"({"rdt": -31.9})", 0, -31},
      {"data type true", R"({"rdt": true})", 0, 1},
      {"data type as text", R"({"rdt": "31"})", kBad},
      {"data type null", R"({"rdt": null})", kBad},
      {"data type missing", R"({"input_type": 1})", kBad},
      {"data type beyond 32 bits keeps its low bits", R"({"rdt": 4294967327})", 0, 31},
      {"floating data type no integer holds", R"({"rdt": 1e300})", kBad},
      {"input type true", R"({"rdt": 31, "input_type": true})", 0, 31, 1},
      {"input type keeps its low 8 bits", R"({"rdt": 31, "input_type": 257})", 0, 31, 1},
      {"input type as text", R"({"rdt": 31, "input_type": "1"})", kBad},
      {"input type null", R"({"rdt": 31, "input_type": null})", kBad},
      {"points null", R"({"rdt": 45, "points": null})", 0, 45},
      {"points in file order",
       R"({"rdt": 45, "points": [{"in": 1, "out": 9}, {"out": 2, "in": 3}]})",
       0,
       45,
       0,
       {{1, 9}, {3, 2}}},
      {"points as an object, taken in key order",
       R"({"rdt": 45, "points": {"b": {"in": 2, "out": 20}, "a": {"in": 1, "out": 10}}})",
       0,
       45,
       0,
       {{1, 10}, {2, 20}}},
      {"point input true", R"({"rdt": 45, "points": [{"in": true, "out": 1}]})", kBad},
      {"point output as text", R"({"rdt": 45, "points": [{"in": 1, "out": "1"}]})", kBad},
      {"point without output", R"({"rdt": 45, "points": [{"in": 1}]})", kBad},
      {"point not an object", R"({"rdt": 45, "points": [[1, 2]]})", kBad},
      {"points as text", R"({"rdt": 45, "points": "none"})", kBad},
      {"top level not an object", R"([{"rdt": 45}])", kBad},
      {"text after the object", R"({"rdt": 45} x)", kBad},
      {"comment", "{\"rdt\": 45 /* oil */}", kBad},
      {"cut short", R"({"rdt": 45, "points": [{"in": 1,)", kBad},
      {"number too large to read", R"({"rdt": 45, "points": [{"in": 1e999, "out": 0}]})", kBad},
      {"empty text", "", kBad},
      {"other members ignored",
       R"({"file type": 7, "rdt description": [], "name": "x", "rdt": 99})", 0, 99},
  };
  for (const ReadCase& c : cases) {
    CustomGaugeContent content;
    // No case expects 77, 5 or the point (7, 7). After a good read they must all be gone, even
    // when the file leaves out the input type and the points; after a refused one they must all
    // still be there.
    content.rdt = 77;
    content.inputType = 5;
    content.points.addPoint(7, 7);
    const int32_t code = parseCustomGaugeText(c.text, content);
    EXPECT_EQ(code, c.code) << c.what;
    if (c.code == 0) {
      EXPECT_EQ(content.rdt, c.rdt) << c.what;
      EXPECT_EQ(content.inputType, c.inputType) << c.what;
      // Compares the whole list, so points added after the old (7, 7), and not in place of it,
      // would fail.
      EXPECT_EQ(content.points.points(), c.points) << c.what;
    } else {  // a failed read changes nothing
      EXPECT_EQ(content.rdt, 77) << c.what;
      EXPECT_EQ(content.inputType, 5) << c.what;
      EXPECT_EQ(content.points.points(), (std::vector<InterpolationPoint>{{7, 7}})) << c.what;
    }
  }
}

// A device's gauge record counts its points in one byte: a file with more is not a gauge it takes.
TEST(CustomGaugeFile, ReaderTakesAsManyPointsAsADeviceHoldsAndNoMore) {
  // Builds a valid file with `count` identical points; repeated points are accepted, so only their
  // number decides the outcome.
  auto withPoints = [](size_t count) {
    std::string text = R"({"rdt": 45, "points": [)";
    for (size_t i = 0; i < count; ++i)
      text += (i > 0 ? "," : "") + std::string(R"({"in": 1, "out": 2})");
    return text + "]}";
  };
  CustomGaugeContent content;
  EXPECT_EQ(parseCustomGaugeText(withPoints(255), content), 0);
  EXPECT_EQ(content.points.size(), 255u);
  std::string why;
  // `content` still holds the 255 points of the read before, which lets the size check below tell
  // a refused file from one that was partly taken over.
  EXPECT_EQ(parseCustomGaugeText(withPoints(256), content, &why), -32700);
  EXPECT_EQ(why, "it has 256 points, more than the 255 a gauge in a device holds");
  EXPECT_EQ(content.points.size(), 255u) << "a refused file changes nothing";
  // `why` still holds the previous message here, so the check that follows also shows that a new
  // message replaces the old one and is not appended to it.
  EXPECT_EQ(parseCustomGaugeText(R"({"rdt": 45, "points": [{"in": 1}]})", content, &why), -32700);
  EXPECT_EQ(why, R"(point 1 has no numbers "in" and "out")");
}

// Nesting that no gauge file has is refused in words before the file is read, wherever it is;
// ordinary nesting in a key the reader leaves alone does not matter.
TEST(CustomGaugeFile, ReaderRefusesADeeplyNestedFileInWords) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // Only the case of nesting alone pins the position: brackets 1 to 256 are within the limit, so
  // the 257th, at byte 257 counted from 1, is the first one too many. In the other cases the text
  // in front shifts the position, so just the start of the message is compared.
  const std::string tooDeep = "its arrays and objects nest deeper than 256 levels (at byte ";
  struct Case {
    const char* what;
    std::string text;
    std::string why;  // the start of what is wrong; empty: the file reads
  } cases[] = {
      {"nesting alone", deep, tooDeep + "257)"},
      {"a data type nested deep", R"({"rdt": )" + deep + "}", tooDeep},
      {"a point nested deep", R"({"rdt": 45, "points": [{"in": 1, "out": )" + deep + "}]}",
       tooDeep},
      {"a key nobody reads nested deep", R"({"rdt": 45, "note": )" + deep + "}", tooDeep},
      {"a key nobody reads nested as a person would", R"({"rdt": 45, "note": [[{"a": [1]}]]})",
       ""},
  };
  for (const Case& c : cases) {
    CustomGaugeContent content;
    // Differs from the 45 in the files, so the value afterwards tells whether the file was taken
    // over.
    content.rdt = 7;
    std::string why;
    const int32_t rc = parseCustomGaugeText(c.text, content, &why);
    if (c.why.empty()) {
      EXPECT_EQ(rc, 0) << c.what << ": " << why;
      EXPECT_EQ(content.rdt, 45) << c.what;
    } else {
      EXPECT_EQ(rc, -32700) << c.what;
      // Searching backwards from position 0 can match only at the very start, so a result of 0
      // means that `why` begins with the expected words.
      EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.what << ": " << why;
      EXPECT_EQ(content.rdt, 7) << c.what << ": a refused file changes nothing";
    }
  }
}

}  // namespace
}  // namespace Pelorvane
