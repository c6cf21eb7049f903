/*
 * Checks the lookups on small hand-built views: keys present, between, below and above the
 * records, and field indexes past the record or the view.
 */
#include "nmea/translate/DBRecordView.h"

#include <gtest/gtest.h>

namespace Pelorvane {
namespace {

TEST(DBRecordView, RecordsAreFoundByBinarySearch) {
  DBPgnRecord pgns[5]{};
  const uint32_t numbers[5] = {126992, 127250, 127488, 129025, 130306};
  for (int i = 0; i < 5; ++i) {
    pgns[i].pgn = numbers[i];
    pgns[i].firstField = static_cast<uint16_t>(i);
    pgns[i].fieldCount = 1;
  }
  DBPgnFieldRecord fields[4]{};
  // Record i starts at field i, but there are only four fields for five records, so the last
  // record points just past the array.
  const DBPgnView view{pgns, 5, fields, 4};
  for (uint32_t pgn : numbers) {
    ASSERT_NE(findPgnRecord(&view, pgn), nullptr) << pgn;
    EXPECT_EQ(findPgnRecord(&view, pgn)->pgn, pgn);
  }
  // Probes 127488, then 127250, and the range closes at 2.
  EXPECT_EQ(findPgnRecord(&view, 127251), nullptr);
  EXPECT_EQ(findPgnRecord(&view, 0), nullptr);
  EXPECT_EQ(findPgnRecord(&view, 200000), nullptr);
  const DBPgnView empty;
  EXPECT_EQ(findPgnRecord(&empty, 127250), nullptr);
  // Field records beyond the record or the view are missing.
  EXPECT_EQ(pgnFieldOf(&view, &pgns[3], 0), &fields[3]);
  EXPECT_EQ(pgnFieldOf(&view, &pgns[3], 1), nullptr);
  // Index 0 passes the record's own count, but 4 + 0 fails the view's count of 4.
  EXPECT_EQ(pgnFieldOf(&view, &pgns[4], 0), nullptr);

  DBSentenceRecord sentences[3]{};
  const char* formatters[3] = {"GGA", "RMC", "VTG"};
  // Listed alphabetically, so the packed keys ascend as the search requires.
  for (int i = 0; i < 3; ++i) sentences[i].formatter = packFormatter(formatters[i]);
  const DBSentenceView sentenceView{sentences, 3, nullptr, 0};
  EXPECT_EQ(packFormatter("RMC"), uint32_t{'R'} << 24 | uint32_t{'M'} << 16 | uint32_t{'C'} << 8);
  EXPECT_EQ(findSentenceRecord(&sentenceView, "RMC"), &sentences[1]);
  EXPECT_EQ(findSentenceRecord(&sentenceView, "GGA"), &sentences[0]);
  EXPECT_EQ(findSentenceRecord(&sentenceView, "VTG"), &sentences[2]);
  EXPECT_EQ(findSentenceRecord(&sentenceView, "GLL"), nullptr);
  EXPECT_EQ(findSentenceRecord(&sentenceView, nullptr), nullptr);
}

}  // namespace
}  // namespace Pelorvane
