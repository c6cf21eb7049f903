/*
 * Pins down the JSON text of both records. Exact strings fix the key order and the compact form,
 * round trips show that the reader understands the writer, and bad input has to read as absent
 * fields instead of throwing.
 */
#include "datamodel/CellMetaData.h"

#include <gtest/gtest.h>

namespace Pelorvane {
namespace {

TEST(CellMetaDataTest, WritesOnlyTheKeysThatAreSetCompactly) {
  CellMetaData data;
  EXPECT_EQ(data.toText(), "{}");
  data.sourceObject = "NMEAname_R";
  data.write = true;
  data.numeric = true;
  data.min = 0;
  data.max = 252;
  data.desc = "Instance";
  // false is still a set value and must be written; only an empty optional leaves its key out.
  data.stale = false;
  data.validValues = std::vector<std::string>{"On", "Off"};
  EXPECT_EQ(data.toText(),
            R"({"source_object":"NMEAname_R","write":true,"numeric":true,"min":0,"max":252,)"
            R"("desc":"Instance","stale":false,"valid_values":["On","Off"]})");
}

TEST(CellMetaDataTest, ReadsBackWhatItWrote) {
  CellMetaData data;
  data.write = true;
  data.min = -5;
  data.validValues = std::vector<std::string>{"a"};
  const CellMetaData back = CellMetaData::parse(data.toText());
  EXPECT_TRUE(back.isWritable());
  EXPECT_FALSE(back.isNumeric());
  EXPECT_FALSE(back.isStale());
  EXPECT_EQ(back.min, -5);
  EXPECT_FALSE(back.max);
  EXPECT_FALSE(back.desc);
  EXPECT_EQ(back.validValues, (std::vector<std::string>{"a"}));
}

TEST(CellMetaDataTest, MissingMistypedOrMalformedInputReadsAsAbsent) {
  // "[1]" is valid JSON but no object, and the last text has the right keys with values of the
  // wrong types, so both the object check and the type checks are exercised.
  for (const char* text : {"", "not json", "[1]", "cellMetaData_00",
                           R"({"write":"yes","min":"1","desc":3,"valid_values":"x"})"}) {
    const CellMetaData data = CellMetaData::parse(text);
    EXPECT_FALSE(data.isWritable()) << text;
    EXPECT_FALSE(data.min) << text;
    EXPECT_FALSE(data.desc) << text;
    EXPECT_FALSE(data.validValues) << text;
  }
}

// Display texts are 8-bit; a bare degree sign must not make the writer throw.
TEST(CellMetaDataTest, EightBitTextIsWrittenAsItsLatin1Character) {
  CellMetaData data;
  // The bare \xB0 becomes \xC2\xB0, while \xC3\xA9 is already a well-formed pair and must not be
  // converted a second time.
  data.desc = "Angle \xB0 and \xC3\xA9";
  EXPECT_EQ(data.toText(), "{\"desc\":\"Angle \xC2\xB0 and \xC3\xA9\"}");
}

TEST(CellMetaDataTest, NumericEditSettingsRoundTrip) {
  // The three numbers differ, so two swapped keys would show.
  NumericEditSettings settings{6, true, 2, 4};
  EXPECT_EQ(settings.toText(),
            R"({"text_limit":6,"allow_negative_values":true,"num_of_digits_after_decimal":2,)"
            R"("num_of_digits_before_decimal":4})");
  const auto back = NumericEditSettings::parse(settings.toText());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->textLimit, 6);
  EXPECT_TRUE(back->allowNegativeValues);
  EXPECT_EQ(back->digitsAfterDecimal, 2);
  EXPECT_EQ(back->digitsBeforeDecimal, 4);
  EXPECT_FALSE(NumericEditSettings::parse(""));
}

}  // namespace
}  // namespace Pelorvane
