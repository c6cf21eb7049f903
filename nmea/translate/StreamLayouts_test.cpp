/*
 * Pins down the field-event channel and the constant tables together. Opening a session selects
 * one slot and sends a begin event, field events then go to that slot alone, and ending the
 * session puts the sink back to its closed state. The AIS tests follow a message row to its layout
 * rows and from there to the field types, checking sharing, numbering and summed widths. The last
 * test checks the bit offsets of the proprietary PGN.
 */
#include "nmea/translate/StreamLayouts.h"

#include <gtest/gtest.h>

#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/translate/testing/EventRecorder.h"

namespace Pelorvane {
namespace {

using testing::EventRecorder;

// Two recorders on one sink, so a test can tell which slot an event went to. The sink gets no date
// tracker.
struct Channel {
  FieldEventSink sink;
  EventRecorder slot0;
  EventRecorder slot1;
  Channel() {
    sinkInit(&sink, nullptr, nullptr);
    sink.handler[0] = slot0.handler();
    sink.handler[1] = slot1.handler();
  }
};

TEST(FieldEventSink, EventsReachTheSelectedHandlerOnlyInsideAStream) {
  Channel c;
  const ReposValue_s v{5, 0, 1, 0};
  deliverFieldEvent(&c.sink, kEventValue, RD_GNSSPRES_RMSStdDevRange, &v);
  // No session is open yet, so the value must be dropped rather than sent to a default slot.
  EXPECT_TRUE(c.slot0.events.empty());
  EXPECT_TRUE(c.slot1.events.empty());

  openConverterSession(&c.sink, 1, kConverterGeneral, kStreamGst);
  deliverFieldEvent(&c.sink, kEventValue, RD_GNSSPRES_RMSStdDevRange, &v);
  endConverterSession(&c.sink);
  EXPECT_TRUE(c.slot0.events.empty());
  EXPECT_EQ(c.slot1.kinds(), (std::vector<uint8_t>{kEventBegin, kEventValue, kEventEnd}));
  EXPECT_EQ(c.sink.selectedSlot, kNoSlot);
  EXPECT_FALSE(sinkIsOpen(&c.sink));
}

TEST(FieldEventSink, AStreamWithoutFieldsEndsWithoutAnEndEvent) {
  Channel c;
  openConverterSession(&c.sink, 0, kConverterGeneral, kStreamDsc);
  // No field was delivered between open and end, so the handler sees the begin event alone, yet
  // the sink must still be reset in full.
  endConverterSession(&c.sink);
  EXPECT_EQ(c.slot0.kinds(), (std::vector<uint8_t>{kEventBegin}));
  EXPECT_EQ(c.sink.selectedSlot, kNoSlot);
  EXPECT_EQ(c.sink.streamKind, 0);
  EXPECT_EQ(c.sink.converterKind, 0);
  EXPECT_EQ(c.sink.aisSide.channel, kAisUnsetByte);
}

TEST(FieldEventSink, ProprietaryFieldsAreNotTakenForDates) {
  ReposDateTimeTracker_s tracker;
  trackerInit(&tracker, nullptr, nullptr);
  FieldEventSink sink;
  sinkInit(&sink, &tracker, nullptr);
  openConverterSession(&sink, 1, kConverterProprietary, kStreamProprietary);
  const ReposValue_s field{3, 0, 1, 0};
  deliverFieldEvent(&sink, kEventProprietary, RD_Date, &field);
  EXPECT_EQ(tracker.entries[0].status, kStatusNoDataYet);
  // Same session and same data type as before, but sent as kEventValue: now the tracker takes the
  // date. It is the event kind that decides, not the stream kind.
  const ReposValue_s date{11016, 0, 1, 0};
  deliverFieldEvent(&sink, kEventValue, RD_Date, &date);
  EXPECT_EQ(tracker.entries[0].value, 11016);
}

// Message 24 picks its row by part. Message 10 has a row with no layout and still opens, while 28
// has no row and leaves the sink closed.
TEST(AisSessions, OpenersFindTheirMessageRows) {
  const struct {
    uint32_t id, part;
    bool open;
    uint32_t rows;
    uint32_t pgn;
  } cases[] = {
      {1, 0, true, 16, 129038},  {3, 0, true, 16, 129038}, {24, 0, true, 5, 129809},
      {24, 1, true, 12, 129810}, {10, 0, true, 0, 129800}, {28, 0, false, 0, 0},
      {5, 0, true, 19, 129794},  {27, 0, true, 0, 129813},
  };
  for (const auto& k : cases) {
    // The trace shows the id alone, so both parts of message 24 fail under the same label.
    SCOPED_TRACE(k.id);
    Channel c;
    beginAisSession(&c.sink, 0, k.id, k.part, false);
    EXPECT_EQ(sinkIsOpen(&c.sink), k.open);
    EXPECT_EQ(c.slot0.events.size(), k.open ? 1u : 0u);
    const AisMessageEntry* m = c.sink.ais.layout.message;
    if (!k.open) {
      EXPECT_EQ(m, nullptr);
      EXPECT_EQ(c.sink.selectedSlot, kNoSlot);
      continue;
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->layoutRowCount, k.rows);
    EXPECT_EQ(aisMessagePgn(m), k.pgn);
    EXPECT_EQ(c.sink.converterKind, kConverterAis);
  }
}

TEST(AisSessions, SharedLayouts) {
  EXPECT_EQ(findAisMessage(11, 0)->firstLayoutRow, findAisMessage(4, 0)->firstLayoutRow);
  EXPECT_EQ(findAisMessage(11, 0)->layoutRowCount, 12);
  EXPECT_EQ(findAisMessage(13, 0)->firstLayoutRow, findAisMessage(7, 0)->firstLayoutRow);
  EXPECT_EQ(findAisMessage(13, 0)->layoutRowCount, 12);
  // Walking message 11 shows the fields of message 4.
  AisLayoutCursor cursor{findAisMessage(11, 0), nullptr, nullptr, nullptr};
  selectRepositoryItem(&cursor, 3);
  EXPECT_EQ(cursor.row->dataType, RD_AIS_PositionDate);
  EXPECT_EQ(cursor.fieldType->bits, 23u);
  selectRepositoryItem(&cursor, 7);
  EXPECT_EQ(cursor.row->dataType, RD_AIS_LatitudeWGS84);
  ASSERT_NE(cursor.entry, nullptr);
  EXPECT_EQ(cursor.entry->exponent, -7);
}

TEST(AisSessions, LayoutRowsAreNumberedAndSized) {
  uint32_t rows = 0;
  for (uint32_t i = 0; i < kAisMessageCount; ++i) {
    const AisMessageEntry& m = kAisMessages[i];
    const bool shared =
        i > 0 && m.layoutRowCount != 0 &&
        m.firstLayoutRow < kAisMessages[i - 1].firstLayoutRow + kAisMessages[i - 1].layoutRowCount;
    // Rows are added only when they start exactly where the counted ones end, so a layout that a
    // later message uses again is not counted twice. The sum then has to reach the table's full
    // size.
    if (!shared && m.layoutRowCount != 0 && m.firstLayoutRow == rows) rows += m.layoutRowCount;
    for (uint32_t r = 0; r < m.layoutRowCount; ++r) {
      const AisLayoutEntry& row = kAisLayouts[m.firstLayoutRow + r];
      // Layout 3, row 7 must carry 3 x 256 + 7 = 775. Messages that share rows must therefore also
      // share the layout number.
      EXPECT_EQ(row.positionCode, m.layoutNumber * 256 + r) << int(m.messageId);
      EXPECT_LT(row.fieldType, kAisFieldTypeCount);
      EXPECT_TRUE(row.dataType == 0 || row.dataType >= RD_AIS_BinaryDataFlag);
    }
  }
  EXPECT_EQ(rows, kAisLayoutCount);
  // Message 1 is 168 bits long; message 5 is 424.
  for (const auto& [id, bits] : {std::pair{1u, 168u}, std::pair{5u, 424u}, std::pair{18u, 168u}}) {
    const AisMessageEntry* m = findAisMessage(id, 0);
    uint32_t total = 0;
    for (uint32_t r = 0; r < m->layoutRowCount; ++r) {
      // This holds for fixed-length layouts only: a variable-length field has 255 as its width,
      // which would be summed as if it were real bits.
      total += kAisFieldTypes[kAisLayouts[m->firstLayoutRow + r].fieldType].bits;
    }
    EXPECT_EQ(total, bits) << id;
  }
}

TEST(ProprietaryLayout, FieldOffsets) {
  EXPECT_EQ(bitOffsetOfField(4), 24u);
  EXPECT_EQ(bitOffsetOfField(13), 53u);
  EXPECT_EQ(bitOffsetOfField(1), 11u);
  // Fields 0 and 14 are outside 1..13 and both give 0, so a zero offset does not prove that the
  // index was valid.
  EXPECT_EQ(bitOffsetOfField(0), 0u);
  EXPECT_EQ(bitOffsetOfField(14), 0u);
  // Field 13 starts at bit 53 and is 11 bits wide, which fills the 8 bytes exactly.
  EXPECT_EQ(bitOffsetOfField(13) + kProprietaryFieldBits[13], 64u);
}

}  // namespace
}  // namespace Pelorvane
