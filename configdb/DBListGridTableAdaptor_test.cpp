/*
 * Runs both list adaptors against a real builder, so edits, estimates and rebuilds take the same
 * path as in the device view. The fixture registers the adaptors as listeners and offers lookups
 * by PGN or formatter; the tests change a cell through the table and read the result from the
 * builder's element, or the other way round. Tables of cases cover the period texts, the colours
 * and the accepted period inputs. Failure tests check that the row is left, or put back, as it
 * was.
 */
#include "configdb/DBListGridTableAdaptor.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "configdb/DBBuilderTranslate.h"
#include "configdb/DBElementN2KPGN.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBElementN2KPGNsGridTableAdaptor.h"
#include "configdb/DBN183Sentence.h"
#include "configdb/DBN183Sentences.h"
#include "configdb/DBN183SentencesGridTableAdaptor.h"
#include "foundation/testing/TempHome.h"

namespace Pelorvane {
namespace {

// Counts grid notifications only. Tests set the counter to zero just before the step they measure.
struct GridEvents : IGridObserver {
  void onGridChanged(std::shared_ptr<IGrid>) override { ++gridChanged; }
  void onTableChanged(std::shared_ptr<IGridTable>) override {}
  int gridChanged = 0;
};

// A fast-heading gateway's two lists as the device view shows them.
class ListGrids : public ::testing::Test {
 protected:
  void SetUp() override {
    pgns_ = std::make_shared<DBElementN2KPGNsGridTableAdaptor>(&builder_);
    sentences_ = std::make_shared<DBN183SentencesGridTableAdaptor>(&builder_);
    // The constructor does not register the adaptor, so without these calls a rebuild would leave
    // the rows on the old elements.
    builder_.addListener(pgns_.get());
    builder_.addListener(sentences_.get());
    // Only the PGN grid is observed; edits in the sentence table do not show in the counter.
    pgns_->addObserver(&events_);
  }
  void TearDown() override {
    // The builder was given raw pointers and is destroyed after the adaptors, as it is declared
    // before them, so they are taken off its list first.
    builder_.removeListener(pgns_.get());
    builder_.removeListener(sentences_.get());
  }

  IGridTable& pgnTable() { return *pgns_; }
  IGridTable& sentenceTable() { return *sentences_; }
  uint64_t pgnRow(uint32_t pgn) {
    for (uint64_t r = 0; r < pgnTable().getRowCount(); ++r) {
      if (pgnTable().getCellText(r, "PGN") == std::to_string(pgn)) return r;
    }
    // Not fatal: the test is marked as failed but goes on with row 0, so later failures may only
    // follow from this one.
    ADD_FAILURE() << pgn << " has no row";
    return 0;
  }
  uint64_t sentenceRow(const std::string& formatter) {
    for (uint64_t r = 0; r < sentenceTable().getRowCount(); ++r) {
      if (sentenceTable().getCellText(r, "Formatter") == formatter) return r;
    }
    ADD_FAILURE() << formatter << " has no row";
    return 0;
  }
  // Looks the element up on each call and does not keep it, because a rebuild replaces the
  // elements. A PGN that is not in the list would dereference null.
  DBElementN2KPGN& pgn(uint32_t number) { return *builder_.findN2KsOrNull()->findByPgn(number); }
  DBN183Sentence& sentence(const std::string& f) {
    return *builder_.findN183sOrNull()->findByFormatter(f);
  }
  int check(IGridTable& table, uint64_t row, const std::string& column) {
    // Neither 0 nor 1, so a call that sets nothing cannot pass for a cleared box.
    int value = -1;
    EXPECT_TRUE(table.getCellCheck(row, column, &value));
    return value;
  }

  // Declared first, so it exists before the builder is constructed and outlasts it.
  Testing::TempHome home_;
  DBBuilderTranslate builder_{8, {}, 8192};
  std::shared_ptr<DBElementN2KPGNsGridTableAdaptor> pgns_;
  std::shared_ptr<DBN183SentencesGridTableAdaptor> sentences_;
  GridEvents events_;
};

TEST_F(ListGrids, ShowTheListsInTheirOrder) {
  EXPECT_EQ(pgnTable().getRowCount(), builder_.findN2KsOrNull()->childCount());
  EXPECT_EQ(sentenceTable().getRowCount(), builder_.findN183sOrNull()->childCount());
  // The adaptor inherits a getName from both its table and its grid side. Going through IGridTable
  // gives the table's name, through IGrid the title.
  EXPECT_EQ(pgnTable().getName(), "DBElementN2KPGNsGridTableAdaptor");
  EXPECT_EQ(pgnTable().getId(), "DBElementN2KPGNsGridTableAdaptor");
  const IGrid& grid = *pgns_;
  EXPECT_EQ(grid.getName(), "NMEA 2000 PGNs");
  EXPECT_EQ(static_cast<const IGrid&>(*sentences_).getName(), "NMEA 0183 Sentences");
  EXPECT_EQ(grid.getTableCount(), 1u);
  // There is one table, so an unknown name and an index past the end still return it.
  EXPECT_EQ(grid.getTable("anything").get(), static_cast<IGridTable*>(pgns_.get()));
  EXPECT_EQ(grid.getTable(7).get(), static_cast<IGridTable*>(pgns_.get()));
  std::vector<std::string> columns;
  for (uint64_t c = 0; c < sentenceTable().getColumnCount(); ++c) {
    columns.push_back(sentenceTable().getColumnName(c));
  }
  EXPECT_EQ(columns, (std::vector<std::string>{"Formatter", "Name", "Rx", "Tx", "Tx Period (ms)"}));
  EXPECT_EQ(pgnTable().getColumnName(0), "PGN");
  EXPECT_EQ(pgnTable().findRow("127250"), 0u);
}

// One stored period and the text its cell must show. 65534 appears for both lists because only the
// PGN list reads it as "Off".
struct TextCase {
  bool pgnList;
  uint32_t period;
  const char* shown;
};

TEST_F(ListGrids, PeriodTextsAndChoices) {
  const TextCase cases[] = {
      {true, 100, "100"},
      {true, 0, "Off"},
      {true, 65534, "Off"},
      {true, 65535, "Non-Periodic"},
      {false, 65534, "65534"},
      {false, 0, "Off"},
      {false, 65535, "Non-Periodic"},
      {false, 2500, "2500"},
  };
  const uint64_t p = pgnRow(127250), s = sentenceRow("HDT");
  for (const TextCase& c : cases) {
    if (c.pgnList) {
      // Written straight into the element, so no mark is set and no estimate runs; this tests the
      // display alone.
      pgn(127250).setTxPeriod(c.period);
      EXPECT_EQ(pgnTable().getCellText(p, "Tx Period (ms)"), c.shown) << c.period;
    } else {
      sentence("HDT").txPeriod = c.period;
      EXPECT_EQ(sentenceTable().getCellText(s, "Tx Period (ms)"), c.shown) << c.period;
    }
  }
  EXPECT_EQ(pgnTable().getCellText(p, "PGN"), "127250");
  EXPECT_EQ(pgnTable().getCellText(p, "Name"), pgn(127250).entry()->name);
  EXPECT_EQ(pgnTable().getCellText(p, "Rx"), "");
  EXPECT_EQ(pgnTable().getCellText(p, "Colour"), "Column Out Of Range");
  EXPECT_EQ(sentenceTable().getCellText(s, "Name"), "Heading, True");
  // A row far past the end gives empty text, whereas an unknown column in a real row gives a
  // message.
  EXPECT_EQ(pgnTable().getCellText(100000, "PGN"), "");

  const std::vector<std::string> all = txPeriodChoices();
  ASSERT_EQ(all.size(), 20u);
  EXPECT_EQ(all.front(), "Off");
  // Pins a position inside the list as well as its ends, so a missing or reordered period is
  // noticed.
  EXPECT_EQ(all[6], "1000");
  EXPECT_EQ(all.back(), "Non-Periodic");
  EXPECT_EQ(pgnTable().getColumnChoices(4), all);
  EXPECT_TRUE(pgnTable().getColumnChoices(3).empty());
  pgn(127250).setTxPeriod(65535);
  EXPECT_EQ(pgnTable().getCellChoices(p, 4), std::vector<std::string>{"Non-Periodic"});
  pgn(127250).setTxPeriod(100);
  const auto periodic = pgnTable().getCellChoices(p, 4);
  // 20 choices less "Non-Periodic", which leaves "60000" at the end.
  ASSERT_EQ(periodic.size(), 19u);
  EXPECT_EQ(periodic.back(), "60000");
  EXPECT_TRUE(pgnTable().getCellChoices(p, 2).empty());
}

// What a cell must look like after the given marks are set. The mark functions capture nothing, so
// plain function pointers can hold them.
struct TraitsCase {
  const char* column;
  void (*mark)(DBChangeMarks&);
  // 0 is left and 2 is centre.
  int align;
  // 3 is the check box and 0 the choice list; 2 is what a cell shows when the adaptor does not set
  // a control, as for the key and the name.
  int ctrl;
  int foreground;  // -1: none
  int background;
};

TEST_F(ListGrids, MarksColourTheirCells) {
  // Written out instead of taken from the adaptor's constants, so an accidental change of a colour
  // there fails the test.
  constexpr int kEdited = 0x008CFF, kEditedBg = 0xDDEEFF, kList = 0xCC6600, kListBg = 0xFFEEDD;
  // Besides the plain cases, two rows set an edit and a list mark together to show that the edit
  // wins, and one sets txEdited to show that it does not colour the Rx cell.
  const TraitsCase cases[] = {
      {"PGN", [](DBChangeMarks& m) { m.rxEdited = true; }, 0, 2, -1, -1},
      {"Name", [](DBChangeMarks&) {}, 0, 2, -1, -1},
      {"Name", [](DBChangeMarks& m) { m.periodEdited = true; }, 0, 2, kEdited, -1},
      {"Name", [](DBChangeMarks& m) { m.txFromList = true; }, 0, 2, kList, -1},
      {"Name", [](DBChangeMarks& m) { m.txFromList = m.rxEdited = true; }, 0, 2, kEdited, -1},
      {"Rx", [](DBChangeMarks&) {}, 2, 3, -1, -1},
      {"Rx", [](DBChangeMarks& m) { m.rxEdited = true; }, 2, 3, kEdited, kEditedBg},
      {"Rx", [](DBChangeMarks& m) { m.rxFromList = true; }, 2, 3, kList, kListBg},
      {"Rx", [](DBChangeMarks& m) { m.txEdited = true; }, 2, 3, -1, -1},
      {"Tx", [](DBChangeMarks& m) { m.txEdited = m.txFromList = true; }, 2, 3, kEdited, kEditedBg},
      {"Tx Period (ms)", [](DBChangeMarks& m) { m.periodFromList = true; }, 2, 0, kList, kListBg},
  };
  const uint64_t row = pgnRow(127250);
  for (const TraitsCase& c : cases) {
    DBChangeMarks& marks = pgn(127250).marks();
    // All cases use the same element, so marks left by the previous one would change the colours.
    marks = DBChangeMarks{};
    c.mark(marks);
    GridCellTraits traits;
    ASSERT_TRUE(pgnTable().getCellTraits(row, c.column, traits)) << c.column;
    EXPECT_EQ(traits.align, c.align) << c.column;
    EXPECT_EQ(traits.ctrl, c.ctrl) << c.column;
    // The getters must leave these alone when no colour is set; -1 then means "none".
    int fg = -1, bg = -1;
    traits.getForeground(fg);
    traits.getBackground(bg);
    EXPECT_EQ(fg, c.foreground) << c.column;
    EXPECT_EQ(bg, c.background) << c.column;
  }
  GridCellTraits traits;
  EXPECT_FALSE(pgnTable().getCellTraits(row, "Other", traits));
  // One check through the sentence table, which is a separate instantiation of the template.
  sentence("HDT").marks().rxFromList = true;
  ASSERT_TRUE(sentenceTable().getCellTraits(sentenceRow("HDT"), "Rx", traits));
  int fg = -1;
  traits.getForeground(fg);
  EXPECT_EQ(fg, kList);
}

TEST_F(ListGrids, TogglesMarkAndReestimate) {
  const uint64_t row = pgnRow(129025);
  const std::string before = builder_.transmitLoad()->getValue();
  EXPECT_EQ(check(pgnTable(), row, "Rx"), 0);
  events_.gridChanged = 0;
  pgnTable().setCellText(row, "Rx", "");
  EXPECT_EQ(check(pgnTable(), row, "Rx"), 1);
  EXPECT_TRUE(pgn(129025).marks().rxEdited);
  // Exactly one: an edit taken back would have notified a second time.
  EXPECT_EQ(events_.gridChanged, 1);
  // The second toggle brings the value back but not the mark, which records that the user touched
  // the cell, not that the value differs.
  pgnTable().setCellText(row, "Rx", "");
  EXPECT_FALSE(pgn(129025).rxEnabled());
  EXPECT_TRUE(pgn(129025).marks().rxEdited);
  EXPECT_FALSE(pgn(129025).marks().txEdited);

  // The estimate follows the sentence list's edits.
  const uint64_t hdt = sentenceRow("HDT");
  sentenceTable().setCellText(hdt, "Tx", "");
  EXPECT_FALSE(sentence("HDT").txEnabled);
  EXPECT_TRUE(sentence("HDT").marks().txEdited);
  // HDT transmits at the start, so the toggle switches it off and the estimate must change from
  // the text read at the top of the test.
  EXPECT_NE(builder_.transmitLoad()->getValue(), before);

  int value = 0;
  EXPECT_FALSE(pgnTable().getCellCheck(row, "Name", &value));
}

// A typed or chosen text, with the period and the transmit flag it must leave behind.
struct PeriodEdit {
  const char* text;
  uint32_t period;
  bool tx;
};

TEST_F(ListGrids, PeriodChoicesAndNumbers) {
  const uint64_t row = pgnRow(127250);
  // The order matters: "Off" comes first, so "250ms" also shows that a number switches
  // transmission on again. That text and "  60000" cover a trailing unit and leading blanks.
  const PeriodEdit edits[] = {
      {"Off", 0, false},        {"250ms", 250, true},
      {"  60000", 60000, true}, {"Non-Periodic", 65535, true},
      {"1000", 1000, true},
  };
  for (const PeriodEdit& e : edits) {
    // Cleared each time, so the marks checked below come from this edit.
    pgn(127250).marks() = DBChangeMarks{};
    pgnTable().setCellText(row, "Tx Period (ms)", e.text);
    EXPECT_EQ(pgn(127250).getTxPeriod(), e.period) << e.text;
    EXPECT_EQ(pgn(127250).txEnabled(), e.tx) << e.text;
    EXPECT_TRUE(pgn(127250).marks().txEdited && pgn(127250).marks().periodEdited) << e.text;
    EXPECT_FALSE(pgn(127250).marks().rxEdited) << e.text;
  }
  pgn(127250).marks() = DBChangeMarks{};
  EXPECT_THROW(pgnTable().setCellText(row, "Tx Period (ms)", "fast"), std::invalid_argument);
  EXPECT_THROW(pgnTable().setCellText(row, "Tx Period (ms)", "-5"), std::invalid_argument);
  EXPECT_THROW(pgnTable().setCellText(row, "Tx Period (ms)", "99999999999"), std::out_of_range);
  // Empty text and a column that cannot be edited are ignored without an error. The 1000 expected
  // below is left from the last accepted edit.
  pgnTable().setCellText(row, "Tx Period (ms)", "");
  pgnTable().setCellText(row, "Name", "x");
  EXPECT_EQ(pgn(127250).getTxPeriod(), 1000u);
  EXPECT_TRUE(pgn(127250).txEnabled());
  EXPECT_FALSE(pgn(127250).marks().txEdited || pgn(127250).marks().periodEdited);
}

// An estimate that cannot be made (here a baud rate that is no number, or a period the record
// cannot hold) takes the edit back: the row as it was, its earlier marks included.
TEST_F(ListGrids, FailedEstimateTakesTheEditBackInBothLists) {
  const uint64_t p = pgnRow(127250);
  pgn(127250).marks().txFromList = true;
  const DBChangeMarks pgnMarks = pgn(127250).marks();
  // 70000 fits the parser's 32 bits, so it is stored first and fails only in the estimate. That
  // makes it a test of the undo, not of the parser.
  pgnTable().setCellText(p, "Tx Period (ms)", "70000");  // beyond the record's 16 bits
  EXPECT_EQ(pgn(127250).getTxPeriod(), 100u);
  EXPECT_TRUE(pgn(127250).txEnabled());
  EXPECT_EQ(pgn(127250).marks().txFromList, pgnMarks.txFromList);
  EXPECT_FALSE(pgn(127250).marks().periodEdited);
  EXPECT_EQ(pgnTable().getCellText(p, "Tx Period (ms)"), "100");

  // The call throws, but the edits below rely on the list now holding a text that is no number,
  // which makes each later estimate fail.
  EXPECT_THROW(builder_.baudRateList().setValue("fast", true), std::invalid_argument);
  // Transmission off with a period of 100 is a state no period choice produces, so only a true
  // copy of the row can bring it back.
  pgn(127250).setTxEnabled(false);
  pgnTable().setCellText(p, "Tx Period (ms)", "Off");
  EXPECT_FALSE(pgn(127250).txEnabled());  // as it was, not "the text was Off"
  EXPECT_EQ(pgn(127250).getTxPeriod(), 100u);
  pgnTable().setCellText(p, "Rx", "");
  EXPECT_TRUE(pgn(127250).rxEnabled());
  EXPECT_FALSE(pgn(127250).marks().rxEdited);

  const uint64_t s = sentenceRow("THS");
  // An earlier mark must survive the undo while the new one disappears; clearing all marks would
  // fail here.
  sentence("THS").marks().rxEdited = true;
  // The failed estimate is handled inside setCellText, so the view sees no exception.
  EXPECT_NO_THROW(sentenceTable().setCellText(s, "Tx", ""));
  EXPECT_TRUE(sentence("THS").txEnabled);
  EXPECT_TRUE(sentence("THS").marks().rxEdited);
  EXPECT_FALSE(sentence("THS").marks().txEdited);
  EXPECT_NO_THROW(sentenceTable().setCellText(s, "Tx Period (ms)", "250"));
  EXPECT_EQ(sentence("THS").txPeriod, 1000u);
}

// Every rebuild of the lists reaches the views: rows are collected again and stand on the new
// elements, whichever operation rebuilt them.
TEST_F(ListGrids, RebuiltListsRefillTheRows) {
  events_.gridChanged = 0;
  builder_.setTranslateType(3);
  // Not an exact number, since how often one rebuild notifies is not part of what is tested.
  EXPECT_GT(events_.gridChanged, 0);
  EXPECT_EQ(pgnTable().getRowCount(), builder_.findN2KsOrNull()->childCount());
  EXPECT_EQ(check(pgnTable(), pgnRow(129025), "Rx"), 1);  // the standard set receives it

  builder_.disableAll();
  const uint64_t row = pgnRow(129025);
  EXPECT_EQ(check(pgnTable(), row, "Rx"), 0);
  // Toggled through the table and read through the builder: both must be looking at the same
  // element.
  pgnTable().setCellText(row, "Rx", "");
  EXPECT_TRUE(pgn(129025).rxEnabled());  // the builder's element, not a stale one

  // As long as the size given to the builder and filled with 0xFF, the value composeDatabaseImage
  // starts from, so it holds no records and the lists return to their preset.
  builder_.loadFromImage(std::vector<uint8_t>(8192, 0xFF));
  EXPECT_EQ(check(pgnTable(), pgnRow(129025), "Rx"), 1);  // the preset is back
  EXPECT_EQ(check(sentenceTable(), sentenceRow("GGA"), "Rx"), 1);
}

TEST_F(ListGrids, RowsGoToAndComeFromJson) {
  nlohmann::json row;
  pgnTable().rowToJson(pgnRow(127250), row);
  // Compares the whole object, so an extra member fails as well as a wrong value.
  EXPECT_EQ(row,
            (nlohmann::json{{"pgn", 127250}, {"is_rx", true}, {"is_tx", true}, {"tx_rate", 100}}));
  nlohmann::json sentenceJson;
  sentenceTable().rowToJson(sentenceRow("THS"), sentenceJson);
  EXPECT_EQ(
      sentenceJson,
      (nlohmann::json{{"Formatter", "THS"}, {"is_rx", true}, {"is_tx", true}, {"tx_rate", 1000}}));

  const auto before = pgn(127250).marks().rxEdited;
  // 250.7 is cut to 250, not rounded to 251. The rxEdited mark must stay as it was although is_rx
  // changes.
  pgnTable().rowFromJson({{"pgn", 127250}, {"is_rx", false}, {"is_tx", true}, {"tx_rate", 250.7}});
  EXPECT_FALSE(pgn(127250).rxEnabled());
  EXPECT_EQ(pgn(127250).getTxPeriod(), 250u);
  EXPECT_EQ(pgn(127250).marks().rxEdited, before);
  pgnTable().rowFromJson({{"pgn", 127250}, {"is_rx", true}, {"is_tx", true}, {"tx_rate", true}});
  EXPECT_EQ(pgn(127250).getTxPeriod(), 1u);

  // A PGN no row has changes nothing; wrong types change nothing and throw.
  const auto settings = [&] {
    return std::tuple(pgn(127250).rxEnabled(), pgn(127250).txEnabled(), pgn(127250).getTxPeriod());
  };
  const auto kept = settings();
  pgnTable().rowFromJson({{"pgn", 1}, {"is_rx", false}, {"is_tx", false}, {"tx_rate", 0}});
  EXPECT_EQ(settings(), kept);
  // The key matches, so the refusal comes from the flag: text is not converted to a boolean.
  EXPECT_THROW(
      pgnTable().rowFromJson({{"pgn", 127250}, {"is_rx", "yes"}, {"is_tx", false}, {"tx_rate", 0}}),
      nlohmann::json::type_error);
  // Both flags are valid and differ from the current ones, and only the last member is bad. Had a
  // setter run before all three were read, the comparison below would show it.
  EXPECT_THROW(pgnTable().rowFromJson(
                   {{"pgn", 127250}, {"is_rx", false}, {"is_tx", false}, {"tx_rate", -1}}),
               std::out_of_range);
  EXPECT_EQ(settings(), kept);
  // Here the key itself has the wrong type, so the call throws before any row is compared.
  EXPECT_THROW(sentenceTable().rowFromJson(
                   {{"Formatter", 5}, {"is_rx", true}, {"is_tx", true}, {"tx_rate", 0}}),
               nlohmann::json::type_error);
  sentenceTable().rowFromJson(
      {{"Formatter", "HDT"}, {"is_rx", false}, {"is_tx", true}, {"tx_rate", 200}});
  EXPECT_FALSE(sentence("HDT").rxEnabled);
  EXPECT_EQ(sentence("HDT").txPeriod, 200u);
}

}  // namespace
}  // namespace Pelorvane
