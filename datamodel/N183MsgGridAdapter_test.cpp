/*
 * Builds grids from literal sentences and compares table names, row texts and notes with the
 * expected ones. The helpers flatten a table or a grid into a vector of strings, so that one
 * comparison covers content, order and count together. The cases go from a sentence with field
 * definitions, through sentences without them, to one that carries an NMEA 2000 message.
 */
#include "datamodel/N183MsgGridAdapter.h"

#include <gtest/gtest.h>

#include "datamodel/MessageGridAdapters.h"

namespace Pelorvane {
namespace {

// Names come back in index order, so comparing the vector also checks the order in which the grid
// added its tables.
std::vector<std::string> tableNames(const IGrid& grid) {
  std::vector<std::string> names;
  for (uint64_t i = 0; i < grid.getTableCount(); ++i) names.push_back(grid.getTable(i)->getName());
  return names;
}

// Takes the column names from the table itself and does not check the row, so it also serves to
// read a row past the end.
std::vector<std::string> rowTexts(const IGridTable& table, uint64_t row) {
  std::vector<std::string> texts;
  for (uint64_t c = 0; c < table.getColumnCount(); ++c) {
    texts.push_back(table.getCellText(row, table.getColumnName(c)));
  }
  return texts;
}

// Asks with an empty column name, which is the name of the single column in the title tables.
std::vector<std::string> columnTexts(const IGridTable& table) {
  std::vector<std::string> texts;
  for (uint64_t row = 0; row < table.getRowCount(); ++row)
    texts.push_back(table.getCellText(row, ""));
  return texts;
}

TEST(N183MsgGridAdapterTest, StandardSentenceWithFieldDefinitions) {
  N183MsgGridAdapter grid(N183Msg(1000, "$IIMWV,045.0,R,12.5,N,A*3A"));
  EXPECT_EQ(grid.getName(), "NMEA 0183 Message");
  EXPECT_EQ(tableNames(grid), (std::vector<std::string>{"title", "fields", "list"}));
  EXPECT_EQ(columnTexts(*grid.getTable("title")),
            (std::vector<std::string>{"Wind Speed and Angle (Relative/Theoretical)", "IIMWV",
                                      "$IIMWV,045.0,R,12.5,N,A*3A"}));
  const auto fields = grid.getTable("fields");
  EXPECT_EQ(fields->getId(), "N183 message fields");
  ASSERT_EQ(fields->getRowCount(), 4u);
  // Five values in the sentence make four rows, and row 1 is numbered 3, so the Field column does
  // not follow the row index.
  EXPECT_EQ(rowTexts(*fields, 1), (std::vector<std::string>{"3", "Wind speed", "12.5", "-"}));
  EXPECT_EQ(fields->getCellText(4, "Field"), "Row out of range");
  EXPECT_EQ(fields->getCellText(0, "Value"), "Column out of range");
  const auto list = grid.getTable("list");
  EXPECT_EQ(list->getId(), "N183 Message");
  // Size 26 counts the whole sentence from "$" to the checksum, while Data leaves out the address
  // and the checksum.
  EXPECT_EQ(rowTexts(*list, 0),
            (std::vector<std::string>{"", "1000", "NMEA0183", "II", "MWV",
                                      "Wind Speed and Angle (Relative/Theoretical)", "26",
                                      "045.0,R,12.5,N,A"}));
  EXPECT_EQ(rowTexts(*list, 1), std::vector<std::string>(8, ""));
  // Row 4 lies past even the optional note in row 3.
  EXPECT_EQ(grid.getTable("title")->getCellText(4, ""), "Bad row");
}

TEST(N183MsgGridAdapterTest, NotesExplainMissingFieldDefinitions) {
  struct Case {
    const char* sentence;
    const char* note;
  };
  // Both sentences lack field definitions; they differ in whether a maker is known, which selects
  // the note.
  for (const Case& c : {Case{"$PAMTX,1",
                             "note: no field definition available for this AIRMAR TECHNOLOGY "
                             "CORPORATION proprietary sentence"},
                        Case{"$GPZZZ,1,2", "note: NMEA 0183 field definition not available"}}) {
    N183MsgGridAdapter grid(N183Msg(5, c.sentence));
    const auto title = grid.getTable("title");
    ASSERT_EQ(title->getRowCount(), 4u) << c.sentence;
    EXPECT_EQ(title->getCellText(3, ""), c.note);
  }
}

TEST(N183MsgGridAdapterTest, MakersOwnSentenceTypeNeedsMoreThanFiveCharacters) {
  struct Case {
    const char* sentence;
    const char* type;
  };
  // The second and third cases sit on either side of the length limit, with six and five
  // characters. The last has the right letters after the wrong start character.
  for (const Case& c : {Case{"!PZVRB,1,2,3", "PZVRB"}, Case{"!PZVRB", "PZVRB"},
                        Case{"!PZVR", "NMEA0183"}, Case{"$PZVRB,1", "NMEA0183"}}) {
    EXPECT_EQ(N183MsgGridTableList::cellText(N183Msg(0, c.sentence), "Type"), c.type) << c.sentence;
  }
}

TEST(N183MsgGridAdapterTest, SentenceCarryingAnNmea2000MessageShowsItInTwoMoreTables) {
  // In this sentence 00EAFF holds PGN 59904 (EA00 hex) with destination 255 (FF) in its low byte,
  // and 23 hex is source 35. The data bytes 00 EE 00, low byte first, give the requested PGN
  // 60928.
  auto grid = createGridAdapter(N183Msg(7, "$PCDIN,00EAFF,000C72EA,23,00EE00*6B"));
  ASSERT_TRUE(grid);
  EXPECT_EQ(tableNames(*grid), (std::vector<std::string>{"title", "fields", "wrapped-n2k-title",
                                                         "wrapped-n2k-fields", "list"}));
  const auto title = grid->getTable("wrapped-n2k-title");
  EXPECT_EQ(title->getId(), "Wrapped NMEA 2000 Message");
  EXPECT_EQ(columnTexts(*title),
            (std::vector<std::string>{"Wrapped NMEA 2000 message: PGN  59904 (ISO Request)",
                                      "Source  35, Destination 255,   3 bytes"}));
  EXPECT_EQ(title->getCellText(2, ""), "Bad row");
  const auto fields = grid->getTable("wrapped-n2k-fields");
  EXPECT_EQ(fields->getId(), "Wrapped NMEA 2000 Fields");
  ASSERT_EQ(fields->getRowCount(), 1u);
  EXPECT_EQ(rowTexts(*fields, 0), (std::vector<std::string>{"1", "PGN", "60928", ""}));
  // The capitals differ from the sentence's own fields table, as these texts come from the NMEA
  // 2000 table class.
  EXPECT_EQ(fields->getCellText(1, "Field"), "Row Out Of Range");
  EXPECT_EQ(fields->getCellText(0, "Value"), "Column Out Of Range");
}

}  // namespace
}  // namespace Pelorvane
