/*
 * Feeds messages straight into a MessageContainer, without a device link, and checks its rows,
 * texts, history and notifications. The tests queue messages, flush, and only then read, because
 * rows and history change at the flush and not on arrival. Recording observers stand in for the
 * views: one kind hears that the whole grid changed, the other receives the detail grid of the
 * selected message. Expected keys such as p127250_i000_s01_dFF spell out PGN, instance, source and
 * destination, the last two in hexadecimal.
 */
#include "datamodel/MessageContainer.h"

#include <gtest/gtest.h>

#include "datamodel/testing/RecordingGridObserver.h"
#include "foundation/HexDisplayFlag.h"
#include "nmea/nmea0183/N183Msg.h"
#include "nmea/nmea2000/testing/N2kFrames.h"

namespace Pelorvane {
namespace {

using testing::FrameBuilder;
using Testing::RecordingGridObserver;

// Each call makes a new object, even for equal arguments. That matters where the history is
// compared by object and not by content. The default destination 255 appears as dFF in the key.
std::shared_ptr<N2KMsg> message(uint32_t pgn, uint8_t source, const char* hex = "0102030405060708",
                                uint8_t destination = 255) {
  return std::make_shared<N2KMsg>(FrameBuilder(pgn, source, destination).hex(hex).record());
}

class MessageContainerTest : public ::testing::Test {
 protected:
  // The flag outlives a test. The numeric sorting test ends with it set, which would turn the
  // decimal texts expected by later tests into hexadecimal.
  void TearDown() override { hexDisplayFlag().store(false); }

  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (uint64_t row = 0; row < container->getRowCount(); ++row)
      out.push_back(container->getRowKey(row));
    return out;
  }
  std::vector<std::string> column(const std::string& name) const {
    std::vector<std::string> out;
    for (uint64_t row = 0; row < container->getRowCount(); ++row) {
      out.push_back(container->getCellText(row, name));
    }
    return out;
  }
  void feed(std::initializer_list<std::shared_ptr<N2KMsg>> messages) {
    for (const auto& m : messages) container->onMessage(m);
  }

  // The history test overfills this capacity of 10000 by exactly one message.
  std::shared_ptr<MessageContainer> container =
      std::make_shared<MessageContainer>("Messages", "Messages", 10000);
};

// Two of the three messages share a key and arrive in the same flush: the later one supplies the
// row, while the history counts all three.
TEST_F(MessageContainerTest, OneRowPerKeyShowingTheNewestMessage) {
  feed({message(127250, 1, "0001000000000000"), message(127250, 1, "0002000000000000"),
        message(127250, 2, "0003000000000000")});
  EXPECT_EQ(container->getRowCount(), 0u);  // nothing shows before the flush
  EXPECT_TRUE(container->flush());
  EXPECT_EQ(keys(), (std::vector<std::string>{"p127250_i000_s01_dFF", "p127250_i000_s02_dFF"}));
  EXPECT_EQ(column("Data"),
            (std::vector<std::string>{"00 02 00 00 00 00 00 00", "00 03 00 00 00 00 00 00"}));
  EXPECT_EQ(column("Line"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(container->getHistoryCount(), 3u);

  // The key already has a row, so its message is replaced and the count stays at 2.
  feed({message(127250, 1, "0004000000000000")});
  container->flush();
  EXPECT_EQ(container->getCellText(0, "Data"), "00 04 00 00 00 00 00 00");
  EXPECT_EQ(container->getRowCount(), 2u);
}

TEST_F(MessageContainerTest, RowsStayInKeyOrderAcrossFlushesWithoutAChosenSort) {
  // Instance sits in byte 0 of 127488; many rows, so an unstable sort would shuffle them.
  for (int round = 0; round < 3; ++round) {
    // Sources arrive from 40 down to 1, the reverse of key order, so rows left in arrival order
    // would fail the check.
    for (uint8_t source = 40; source > 0; --source) feed({message(127488, source, "01")});
    feed({message(130306, 5), message(59392, 5), message(127488, 5, "00"), message(127250, 5)});
    container->flush();
    const auto rows = keys();
    // 40 sources at instance 1 plus the four single keys. Rounds two and three replace messages
    // and add no rows.
    ASSERT_EQ(rows.size(), 44u);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end())) << "round " << round;
    // Keys sort as text. The PGN is padded to six digits, which puts 059392 before 127250;
    // unpadded, the 5 would sort after the 1.
    EXPECT_EQ(rows.front(), "p059392_i000_s05_dFF");
    EXPECT_EQ(rows[1], "p127250_i000_s05_dFF");
    EXPECT_EQ(rows[2], "p127488_i000_s05_dFF");
    EXPECT_EQ(rows[3], "p127488_i001_s01_dFF");
    EXPECT_EQ(rows.back(), "p130306_i000_s05_dFF");
  }
}

TEST_F(MessageContainerTest, ColumnsComeFromTheMessageListAndObserversAreTold) {
  RecordingGridObserver observer;
  container->addObserver(&observer);
  container->flush();
  EXPECT_TRUE(observer.calls().empty());  // no rows, nothing to tell

  feed({message(127250, 1)});
  container->flush();
  std::vector<std::string> columns;
  for (uint64_t i = 0; i < container->getColumnCount(); ++i)
    columns.push_back(container->getColumnName(i));
  EXPECT_EQ(columns, (std::vector<std::string>{"Line", "Timestamp", "Type", "PGN", "Name", "Src",
                                               "Dest", "Pri", "Size", "Data"}));
  EXPECT_EQ(observer.calls(), (std::vector<std::string>{"grid", "refreshed"}));
  // Grid and GridTable are separate bases of the container, so it is cast to the interface in
  // question before the addresses are compared.
  EXPECT_EQ(observer.grids().front().get(), static_cast<IGrid*>(container.get()));
  EXPECT_EQ(container->getTableCount(), 1u);
  EXPECT_EQ(container->getTable(7).get(), static_cast<IGridTable*>(container.get()));
  EXPECT_EQ(container->getTable("anything").get(), static_cast<IGridTable*>(container.get()));
  container->flush();
  EXPECT_EQ(observer.calls().size(), 2u) << "nothing arrived: nothing to tell, nothing to repaint";
  container->removeObserver(&observer);
}

TEST_F(MessageContainerTest, ArrivalHookRunsWhenAMessageFindsTheQueueEmpty) {
  int arrivals = 0;
  container->setArrivalHook([&] { ++arrivals; });
  feed({message(127250, 1), message(127250, 2), message(129025, 1)});
  EXPECT_EQ(arrivals, 1) << "one wake-up for a burst";
  container->flush();
  // The flush emptied the queue, so this message finds it empty and the hook runs a second time.
  feed({message(127250, 1)});
  EXPECT_EQ(arrivals, 2);
  container->clearAll();
  feed({message(127250, 1)});
  EXPECT_EQ(arrivals, 3) << "the clear emptied the queue";
  // An empty function takes the hook away. The flush that follows empties the queue, so the old
  // hook would have run for the next message.
  container->setArrivalHook({});
  container->flush();
  feed({message(127250, 1)});
  EXPECT_EQ(arrivals, 3);
}

TEST_F(MessageContainerTest, HistoryKeepsTheNewestUpToItsCapacity) {
  auto first = message(127250, 1);
  container->onMessage(first);
  // Together with the first message this makes 10001, one above the capacity, so only the oldest
  // is dropped.
  for (int i = 0; i < 10000; ++i) container->onMessage(message(127250, 1));
  container->flush();
  EXPECT_EQ(container->getHistoryCount(), 10000u);
  // A count of 1 leaves just the local pointer: the queue, the history, the key map and the row
  // have all let go of the message.
  EXPECT_EQ(first.use_count(), 1);  // dropped from the history, replaced in the row
  EXPECT_EQ(container->getRowCount(), 1u);
}

TEST_F(MessageContainerTest, SelectedRowSendsItsDetailGridAndAgainWhenItsKeyArrives) {
  RecordingGridObserver listener;
  container->addListener(&listener);
  // Adding the same listener again has no effect: the selection below yields one grid, not two,
  // and a single removeListener ends the calls.
  container->addListener(&listener);
  feed({message(127250, 1), message(129025, 2)});
  container->flush();
  EXPECT_TRUE(listener.grids().empty());

  // Rows are in key order, so row 1 is PGN 129025 and row 0 is PGN 127250.
  EXPECT_EQ(container->getCellMetaData(1, 0), "");
  ASSERT_EQ(listener.grids().size(), 1u);
  EXPECT_EQ(listener.grids()[0]->getTable("title")->getCellText(0, ""), "PGN 129025 / 1F801");

  feed({message(127250, 1)});
  container->flush();
  EXPECT_EQ(listener.grids().size(), 1u);  // another key: nothing

  // Two messages of the selected key in one flush send one grid, not two, and it shows the later
  // data.
  feed({message(129025, 2, "0A0B0C0D0E0F1011"), message(129025, 2, "1112131415161718")});
  container->flush();
  ASSERT_EQ(listener.grids().size(), 2u);
  EXPECT_EQ(listener.grids()[1]->getTable("list")->getCellText(0, "Data"),
            "11 12 13 14 15 16 17 18");

  container->getCellMetaData(9, 0);  // out of range selects nothing
  EXPECT_EQ(listener.grids().size(), 2u);
  container->removeListener(&listener);
  feed({message(129025, 2)});
  container->flush();
  EXPECT_EQ(listener.grids().size(), 2u);
}

TEST_F(MessageContainerTest, SortingByNumericColumnsReadsDecimalAndHexTexts) {
  feed({message(127250, 12), message(127250, 10), message(127250, 200), message(127250, 9)});
  container->flush();
  for (bool hex : {false, true}) {
    hexDisplayFlag().store(hex);
    container->sortByColumn("Src", true);
    // The texts differ with the flag, but both read as 9, 10, 12, 200 and so give the same order.
    EXPECT_EQ(column("Src"), hex ? (std::vector<std::string>{"0x09", "0x0A", "0x0C", "0xC8"})
                                 : (std::vector<std::string>{"  9", " 10", " 12", "200"}));
    container->sortByColumn("Src", false);
    // Keys do not follow the display flag: source 200 is written sC8 in both passes.
    EXPECT_EQ(container->getRowKey(0), "p127250_i000_sC8_dFF");
    EXPECT_EQ(container->getRowKey(3), "p127250_i000_s09_dFF");
  }
  // The order holds through later flushes.
  feed({message(127250, 10)});
  // The last sort was by source, descending, so 200 stays on top although source 10 has the newest
  // message.
  container->flush();
  EXPECT_EQ(container->getRowKey(0), "p127250_i000_sC8_dFF");
}

TEST_F(MessageContainerTest, SortingByATextColumnComparesBytes) {
  feed({message(130306, 1), message(59392, 1), message(127250, 1)});
  container->flush();
  container->sortByColumn("Name", true);
  EXPECT_EQ(column("Name"),
            (std::vector<std::string>{"ISO Acknowledgment", "Vessel Heading", "Wind Data"}));
}

TEST_F(MessageContainerTest, LookupsAndBadArguments) {
  feed({message(127250, 1)});
  container->flush();
  EXPECT_EQ(container->findMessage(""), nullptr);
  // A well-formed key that no message has used.
  EXPECT_EQ(container->findMessage("p000000_i000_s00_d00"), nullptr);
  ASSERT_NE(container->findMessage("p127250_i000_s01_dFF"), nullptr);
  // With a single row, row 1 is the first index out of range.
  EXPECT_EQ(container->getCellText(1, "PGN"), "OOR");
  EXPECT_EQ(container->getRowKey(1), "");
  EXPECT_EQ(container->getCellText(0, "PGN"), "127250");
}

TEST_F(MessageContainerTest, ContextCommandTogglesHexDisplay) {
  std::vector<GridContextMenuItem> items;
  container->getContextMenu(items);
  ASSERT_EQ(items.size(), 1u);
  // The item names the display that choosing it would bring, so it offers hex while decimal is
  // showing.
  EXPECT_EQ(items[0].id, 12004);
  EXPECT_EQ(items[0].text, "Show addresses and PGNs as hex");
  EXPECT_TRUE(container->onContextCommand(12004));
  EXPECT_TRUE(loadBoolFlag(hexDisplayFlag()));
  items.clear();
  container->getContextMenu(items);
  EXPECT_EQ(items[0].text, "Show addresses and PGNs as decimal");
  // An unknown command is refused and leaves the flag set, as the toggle back to false below
  // confirms.
  EXPECT_FALSE(container->onContextCommand(12000));
  EXPECT_TRUE(container->onContextCommand(12004));
  EXPECT_FALSE(loadBoolFlag(hexDisplayFlag()));
}

TEST_F(MessageContainerTest, ClearAllEmptiesRowsHistoryQueueAndSelection) {
  RecordingGridObserver observer, listener;
  container->addObserver(&observer);
  container->addListener(&listener);
  feed({message(127250, 1)});
  container->flush();
  container->getCellMetaData(0, 0);
  feed({message(127250, 2)});  // still queued
  observer.reset();
  // The clear also discards the queued message of source 2, so the next flush produces no row.
  container->clearAll();
  EXPECT_EQ(container->getRowCount(), 0u);
  EXPECT_EQ(container->getHistoryCount(), 0u);
  EXPECT_EQ(container->findMessage("p127250_i000_s01_dFF"), nullptr);
  EXPECT_EQ(observer.calls(), (std::vector<std::string>{"grid", "refreshed"}));
  container->flush();
  EXPECT_EQ(container->getRowCount(), 0u);
  feed({message(127250, 1)});
  container->flush();
  // The one grid dates from the selection before the clear. The same key has arrived again since,
  // without sending another.
  EXPECT_EQ(listener.grids().size(), 1u);  // the selection went with the clear
  container->removeObserver(&observer);
}

TEST_F(MessageContainerTest, HistoryComparisonBetweenContainers) {
  auto other = std::make_shared<MessageContainer>("Other", "Other", 100);
  // These objects go into both containers, since a message counts as held only if the very same
  // object is there.
  auto a = message(127250, 1), b = message(127250, 2), c = message(127250, 3);
  for (const auto& m : {a, b, a}) container->onMessage(m);
  container->flush();
  // The history is a, b, a. Both entries of a count, giving 2 and not 1.
  EXPECT_EQ(container->countRepeatedHistory(), 2u);

  auto target = std::make_shared<MessageContainer>("Target", "Target", 100);
  // 0 messages against 3: the answer comes before any comparison, and nothing is forwarded.
  EXPECT_FALSE(container->forwardMissingHistory(*other, *target));  // other holds fewer
  for (const auto& m : {a, c, a, b}) other->onMessage(m);
  other->flush();
  // The other history holds a, c, a, b, which is 4 against 3, so the comparison runs. Both a and b
  // are found; the extra c does not matter in this direction.
  EXPECT_TRUE(container->forwardMissingHistory(*other, *target));
  target->flush();
  EXPECT_EQ(target->getHistoryCount(), 0u);
  // 3 against 4 ends it at once. The message c is absent from the container, yet the final count
  // of 1 in the target shows it was not forwarded.
  EXPECT_FALSE(other->forwardMissingHistory(*container, *target));  // container holds fewer
  other->onMessage(c);
  other->flush();
  for (int i = 0; i < 3; ++i) container->onMessage(c);
  container->flush();
  auto d = message(127250, 4);
  other->onMessage(d);
  other->flush();
  // Both histories now hold 6 messages: a, c, a, b, c, d here against a, b, a, c, c, c there.
  // Equal sizes pass the size check, and d alone is missing.
  EXPECT_FALSE(other->forwardMissingHistory(*container, *target));
  target->flush();
  EXPECT_EQ(target->getHistoryCount(), 1u);
  EXPECT_NE(target->findMessage(d->getKey()), nullptr);
}

// A sentence's detail grid has its list table last; the columns still come from that table.
TEST_F(MessageContainerTest, SentencesShowTheirOwnListColumns) {
  container->onMessage(std::make_shared<N183Msg>(42, "$IIMWV,045.0,R,12.5,N,A*3A"));
  container->flush();
  // Eight columns where an N2KMsg gives ten: the set depends on the kind of message in the first
  // row.
  ASSERT_EQ(container->getColumnCount(), 8u);
  EXPECT_EQ(container->getColumnName(3), "Talker");
  EXPECT_EQ(container->getCellText(0, "Formatter"), "MWV");
  EXPECT_EQ(container->getCellText(0, "Line"), "1");
}

}  // namespace
}  // namespace Pelorvane
