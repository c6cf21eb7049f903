/*
 * Checks the compiled-in NMEA 0183 tables for consistency and compares selected rows with expected
 * answers. Loops over whole tables verify positions, indexes, sort order and links between tables,
 * while spot checks pin single rows and the lookups' answers to absent or malformed keys. The
 * tests share no state, so they can run in any order; they read the constant data through its
 * accessor functions.
 */
#include "nmea/nmea0183/N183Tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nmea/nmea0183/N183FieldInfo.h"
#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ReposDataType.h"

namespace Pelorvane {
namespace {

// Every definition's position must be where the definitions before it leave off, so a wrong
// offset in the table fails here rather than in front of a user.
TEST(N183TablesTest, FieldDefinitionPositionsFollowTheirSpans) {
  for (const N183SentenceEntry& row : n183SentenceTable()) {
    SCOPED_TRACE(row.formatter);
    uint32_t position = 0;
    uint32_t groupEnd = 0;  // definition index after the group
    uint32_t groupWidth = 0;
    uint32_t groupRepeats = 0;
    uint32_t groupStart = 0;
    for (uint32_t d = 0; d < row.fieldDefCount; ++d) {
      const N183FieldDefEntry& def = row.defs[d];
      EXPECT_EQ(def.position, position) << def.name;
      if (def.groupSize > 0) {
        groupEnd = d + def.groupSize;
        groupRepeats = def.groupRepeats;
        groupStart = position;
        groupWidth = 0;
      }
      position += n183FieldSpan(def);
      if (d < groupEnd) groupWidth += n183FieldSpan(def);
      // The last definition of a group jumps past all repetitions, replacing the plain advance:
      // four one-field definitions from position 3 with four repeats end at 3 + 4 * 4 = 19.
      // Outside a group, groupEnd is 0 or already passed, so this cannot match.
      if (d + 1 == groupEnd) position = groupStart + groupWidth * groupRepeats;
      if (def.unitField >= 0) {
        // The unit letter or modifier must come after its value; a reference to the value itself
        // or to an earlier field fails.
        EXPECT_GT(def.unitField, static_cast<int>(def.position)) << def.name;
      }
    }
  }
}

TEST(N183TablesTest, RowsPointAtTheirOwnDefinitions) {
  const auto defs = n183FieldDefTable();
  EXPECT_STREQ(defs[0].name, "Dummy field definition");
  uint32_t index = 0;
  for (const N183SentenceEntry& row : n183SentenceTable()) {
    EXPECT_EQ(row.index, index++);
    // Compares addresses, not contents, so a row pointing at an identical definition elsewhere
    // fails.
    EXPECT_EQ(row.defs, &defs[row.firstDef]);
    EXPECT_LE(row.firstDef + row.fieldDefCount, defs.size());
    // Rows without definitions share entry 0, the dummy, so their defs pointer still refers to a
    // real entry.
    if (row.fieldDefCount == 0) {
      EXPECT_EQ(row.firstDef, 0u);
    }
  }
  const N183SentenceTableHeader& header = n183SentenceTableHeader();
  EXPECT_EQ(header.magic, 1174u);
  EXPECT_EQ(header.version, 4100u);
  EXPECT_EQ(header.rowCount, 193u);
  EXPECT_EQ(header.rows, n183SentenceTable().data());
}

// The values the translated sentences carry name the repository data type they convert to.
TEST(N183TablesTest, TranslatedFieldsNameTheirRepositoryTypes) {
  const struct {
    const char* formatter;
    uint32_t position;
    uint32_t type;
  } cases[] = {
      {"DBT", 2, RD_WaterDepth},     {"RMC", 2, RD_LatitudeWGS84},
      {"RMC", 8, RD_Date},           {"GSV", 3, RD_GNSS_SatPRN},
      {"HDT", 0, RD_HeadingSensor},  {"MWV", 0, RD_WindDirection},
      {"RPM", 2, RD_EngineSpeedRPM}, {"GST", 4, RD_GNSSPRES_OrientationErrorEllipse},
      {"VLW", 4, RD_DistanceTotal},  {"DTM", 0, RD_DatumLocalCode},
  };
  for (const auto& c : cases) {
    const N183SentenceEntry* row = findN183Sentence(c.formatter);
    ASSERT_NE(row, nullptr) << c.formatter;
    const N183FieldDefEntry* def = nullptr;
    for (uint32_t d = 0; d < row->fieldDefCount; ++d) {
      // There is no break, so the last definition at that position wins. A null def afterwards
      // means that no definition starts there.
      if (row->defs[d].position == c.position) def = &row->defs[d];
    }
    ASSERT_NE(def, nullptr) << c.formatter << " " << c.position;
    EXPECT_EQ(def->reposType, c.type) << c.formatter << " " << c.position;
  }
  // A reposType of 0, meaning no conversion, goes through the same lookup, so the repository table
  // must have an entry for it too.
  for (const N183FieldDefEntry& def : n183FieldDefTable()) {
    EXPECT_NE(getRepositoryDataType(def.reposType), nullptr) << def.name;
  }
}

TEST(N183TablesTest, SentenceLookups) {
  const N183SentenceEntry* dbt = findN183Sentence("DBT");
  ASSERT_NE(dbt, nullptr);
  EXPECT_STREQ(dbt->name, "Depth Below Transducer");
  EXPECT_STREQ(findN183Sentence("AAM")->name, "Waypoint Arrival Alarm");
  EXPECT_STREQ(findN183Sentence("ZZU")->name, "Time, UTC");
  EXPECT_EQ(findN183Sentence("XYZ"), nullptr);
  // A prefix of an existing formatter must not match.
  EXPECT_EQ(findN183Sentence("DB"), nullptr);
  EXPECT_EQ(findN183Sentence(""), nullptr);
  // Z, D and A are 0x5A, 0x44 and 0x41, so the code is 0x5A444100; the low byte stays zero.
  const uint32_t zda = ('Z' << 24) | ('D' << 16) | ('A' << 8);
  EXPECT_EQ(findN183SentenceByCode(zda), findN183Sentence("ZDA"));
  EXPECT_STREQ(getN183SentenceName(zda), "Time & Date");
  EXPECT_STREQ(getN183SentenceName(('Q' << 24) | ('Q' << 16) | ('Q' << 8)), "");
}

TEST(N183TablesTest, EncapsulatedSentencesStartWithExclamationMark) {
  for (const N183SentenceEntry& row : n183SentenceTable()) {
    const std::string f = row.formatter;
    // Lists every formatter that starts with '!'. A new encapsulated sentence must be added here,
    // or its row is compared with '$' and fails.
    const bool bang =
        f == "ABM" || f == "BBM" || f == "MEB" || f == "TTD" || f == "VDM" || f == "VDO";
    EXPECT_EQ(row.start, bang ? '!' : '$') << f;
  }
}

TEST(N183TablesTest, ManufacturerLookup) {
  EXPECT_STREQ(findN183Manufacturer("GRM", 3), "GARMIN CORPORATION");
  EXPECT_STREQ(findN183Manufacturer("3SN", 3), "3-S NAVIGATION");
  EXPECT_STREQ(findN183Manufacturer("ZNS", 3), "ZINNOS, INC. (SOUTH KOREA)");
  EXPECT_STREQ(findN183Manufacturer("ZVR", 3), "PELORVANE");
  EXPECT_EQ(findN183Manufacturer("GR", 2), nullptr);
  // The length must be exactly three, even when the first three characters are a known mnemonic.
  EXPECT_EQ(findN183Manufacturer("GRMX", 4), nullptr);
  EXPECT_EQ(findN183Manufacturer("QQQ", 3), nullptr);
  EXPECT_EQ(findN183Manufacturer(nullptr, 3), nullptr);
}

TEST(N183TablesTest, EveryRegistryRowIsFoundByItsMnemonic) {
  const auto rows = n183ManufacturerTable();
  EXPECT_EQ(rows.size(), 618u);  // the registry's 617 and the maker's own
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(std::strlen(rows[i].mnemonic), 3u) << i;
    if (i > 0) {
      // Strictly less, so a duplicate mnemonic fails as well as a misplaced one.
      EXPECT_LT(std::strcmp(rows[i - 1].mnemonic, rows[i].mnemonic), 0) << i;
    }
    // Both sides are char pointers, so EXPECT_EQ compares addresses: the lookup must return the
    // row's own string.
    EXPECT_EQ(findN183Manufacturer(rows[i].mnemonic, 3), rows[i].company) << rows[i].mnemonic;
  }
}

TEST(N183TablesTest, DataTypeIdsMatchTheirRows) {
  const auto types = n183DataTypeTable();
  // With id equal to row number, an N183DataType_e value can index the table directly, as the two
  // checks below do.
  for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(types[i].id, i);
  EXPECT_STREQ(types[DT0183_SentTotal].name, "DT0183_SentTotal");
  EXPECT_STREQ(types[DT0183_TypeOfAcquisition].name, "DT0183_TypeOfAcquisition");
}

TEST(N183TablesTest, SpecialRowsHaveIndexedFieldLists) {
  for (const N183SpecialSentenceEntry& row : n183SpecialSentenceTable()) {
    SCOPED_TRACE(row.name);
    // Required even for a row with no fields. ASSERT ends the whole test, so later rows go
    // unchecked after a failure.
    ASSERT_NE(row.fields, nullptr);
    for (uint64_t i = 0; i < row.fieldCount; ++i) EXPECT_EQ(row.fields[i].index, i);
  }
}

}  // namespace
}  // namespace Pelorvane
