/*
 * Runs hand-built NMEA 2000 messages through the input decoder and checks where each field ends
 * up: as a value in the store, or as an event caught by a recorder. A test completes its
 * configuration image first and then builds an Input over it, because the fixture takes the
 * image's view in its constructor. After feed has decoded a message, read or the recorder shows
 * the outcome. Store contents and recorded events carry over from one feed to the next within an
 * Input, which the satellite test uses to show that stale entries go away.
 */
#include "nmea/translate/N2kInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/testing/N2kFrames.h"
#include "nmea/translate/StreamLayouts.h"
#include "nmea/translate/testing/EventRecorder.h"
#include "nmea/translate/testing/FakeClock.h"
#include "nmea/translate/testing/ImageBuilder.h"

namespace Pelorvane {
namespace n2k_input_test {

using testing::dataField;
using testing::EventRecorder;
using testing::FakeClock;
using testing::FieldFlags;
using testing::FrameBuilder;
using testing::keyField;
using testing::PgnImageBuilder;

constexpr uint8_t kRx = kPgnReceive;

// Dictionary indexes of the fields the hand-written records use.
uint32_t ddOf(uint32_t pgn, uint32_t field) {
  // Both numbers must be in the dictionary tables, because the lookup's result is dereferenced at
  // once.
  return findPgnField(findPgnEntry(pgn), field)->dictionaryIndex;
}

// The engine's NMEA 2000 side over an image: its store, the event channel with a recorder in
// the sentence side's slot.
struct Input {
  FakeClock time;
  DBPgnView view;
  ReposStore_s store{};
  FieldEventSink sink;
  EventRecorder converter;
  // Set up with the addresses of the sibling members store, view and sink, so an Input has to stay
  // where it was constructed and must not be copied.
  N2kInputContext ctx;

  explicit Input(PgnImageBuilder& image) : view(image.view()) {
    // The store gets its clock, is reset and sized, and is initialised last; the destructor's
    // reposRelease is the counterpart of these steps.
    store.clock = &time.clock;
    reposReset(&store);
    reposSizeForN2k(&store);
    reposInit(&store, kSideN2k);
    sinkInit(&sink, nullptr, &time.clock);
    // Assigned after sinkInit so that the initialisation cannot overwrite the recorder's slot.
    sink.handler[0] = converter.handler();
    n2kInputInit(&ctx, &store, &view, &sink);
  }
  ~Input() { reposRelease(&store); }
  int32_t feed(const N2KMsg_s& m) { return translateN2kInput(&ctx, &m); }
  // The optional result tells a slot that does not exist (kReposErrNoSlot) from one that exists
  // but holds no usable value, which shows in the returned status instead.
  ReposValue_s read(uint32_t position, uint8_t key, uint8_t instance, int32_t* result = nullptr) {
    ReposValue_s v;
    const int32_t r = reposRead(&store, position, key, instance, false, &v);
    if (result != nullptr) *result = r;
    return v;
  }
};

// Eight bytes in the PGN's field order. Everything but the instance and the speed carries its
// no-data code: 0xFFFF for the unsigned words and 0x7F for the signed byte.
N2KMsg_s engineRapid(uint8_t instance, uint16_t quarterRpm) {
  return FrameBuilder(127488)
      .u8(instance)
      .u16(quarterRpm)
      .u16(0xFFFF)
      .u8(0x7F)
      .u16(0xFFFF)
      .record();
}

TEST(N2kInput, EngineInstancesLandInTheirOwnSlots) {
  PgnImageBuilder image;
  image.linkedPgn(127488, kRx, 100);
  Input in(image);
  EXPECT_EQ(in.feed(engineRapid(0, 2400)), 0);
  EXPECT_EQ(in.feed(engineRapid(1, 3000)), 0);
  EXPECT_EQ(in.read(RD_EngineSpeedRPM, 0, 0).mantissa, 2400);
  EXPECT_EQ(in.read(RD_EngineSpeedRPM, 0, 1).mantissa, 3000);
  // The raw count stays in the mantissa and the quarter-rpm step is kept beside it as multiplier
  // -4, so 3000 stands for 750 rpm.
  EXPECT_EQ(in.read(RD_EngineSpeedRPM, 0, 1).multiplier, -4);
  // The boost pressure was not available: its slot says so.
  EXPECT_EQ(in.read(RD_EngineBoostPressure, 0, 1).status, kStatusNotAvailable);
}

TEST(N2kInput, APgnWithoutTheReceiveBitIsRefusedAndStoresNothing) {
  PgnImageBuilder image;
  // The second record can be received, so the image is not without input; 127488 is refused
  // because of its own flags.
  image.linkedPgn(127488, kPgnTransmit, 100).linkedPgn(129026, kRx, 250);
  Input in(image);
  // A copy of the whole buffer, compared again at the end, catches a write to any slot and not
  // just to the engine's.
  const std::vector<uint8_t> before(in.store.buffer, in.store.buffer + in.store.bufferSize);
  EXPECT_EQ(in.feed(engineRapid(0, 2400)), kErrPgnNotTranslated);
  EXPECT_EQ(in.feed(FrameBuilder(130306).hex("01 E803 1027 FA FFFF").record()),
            kErrPgnNotTranslated);  // no record at all
  EXPECT_EQ(std::vector<uint8_t>(in.store.buffer, in.store.buffer + in.store.bufferSize), before);
}

TEST(N2kInput, ReferenceFieldsKeyTheValues) {
  PgnImageBuilder image;
  image.linkedPgn(129026, kRx, 250).linkedPgn(130312, kRx, 2000);
  Input in(image);
  // COG magnetic (reference 1) 1.0000 rad, SOG 5.00 m/s.
  EXPECT_EQ(in.feed(FrameBuilder(129026).hex("00 FD 1027 F401 FFFF").record()), 0);
  int32_t result;
  in.read(RD_COG, 0, 0, &result);
  // Key 0 must have no slot at all: a course filed under a default key would lose its magnetic
  // reference. The reference is the low two bits of 0xFD, which are 1.
  EXPECT_EQ(result, kReposErrNoSlot);
  EXPECT_EQ(in.read(RD_COG, 1, 0).mantissa, 10000);
  EXPECT_EQ(in.read(RD_SOG, 0, 0).mantissa, 500);
  // Temperature instance 2 from source 4 (main cabin), 293.15 K.
  EXPECT_EQ(in.feed(FrameBuilder(130312).hex("00 02 04 8372 FFFF FF").record()), 0);
  // The source byte 4 becomes the key and the byte before it the instance. The bytes 83 72 are
  // little-endian 0x7283, which is 29315 hundredths of a kelvin.
  EXPECT_EQ(in.read(RD_Temperature, 4, 2).mantissa, 29315);
}

TEST(N2kInput, AFifthValueSetIsIgnoredAndItsDataGoesWithoutAKey) {
  // Five reference fields before a wind speed: sets 1-4 are listed, set 5 (wind) is not.
  const uint32_t refDd = ddOf(130306, 3);
  const uint32_t speedDd = ddOf(130306, 1);
  PgnImageBuilder fiveSets;
  // All five key fields read the same three bits, so the value set is the one thing that differs
  // between them. N2kKeyList has room for four pairs.
  fiveSets.pgn(130306, kRx, 100,
               {keyField(10, 40, 3, refDd, 1), keyField(11, 40, 3, refDd, 2),
                keyField(12, 40, 3, refDd, 3), keyField(13, 40, 3, refDd, 4),
                keyField(3, 40, 3, refDd, 5), dataField(1, 8, 16, speedDd, RD_WindSpeed)});
  PgnImageBuilder oneSet;
  oneSet.pgn(130306, kRx, 100,
             {keyField(3, 40, 3, refDd, 5), dataField(1, 8, 16, speedDd, RD_WindSpeed)});
  // Byte 5 is 0xFA, whose low three bits are 2, so the wind's key is 2. The speed bytes E8 03 give
  // 0x03E8, which is 1000.
  const N2KMsg_s wind = FrameBuilder(130306).hex("01 E803 1027 FA FFFF").record();  // apparent
  Input five(fiveSets);
  EXPECT_EQ(five.feed(wind), 0);
  int32_t result;
  five.read(RD_WindSpeed, 2, 0, &result);
  EXPECT_EQ(result, kReposErrNoSlot);
  // The control case: with the wind reference as the sole key field, the same message does store
  // the speed under key 2. The missing slot above therefore comes from the full list and not from
  // the data.
  Input one(oneSet);
  EXPECT_EQ(one.feed(wind), 0);
  EXPECT_EQ(one.read(RD_WindSpeed, 2, 0).mantissa, 1000);
}

TEST(N2kInput, FieldDecodingByWidthAndReservedCodes) {
  // Fields of the stream PGN 129547 arrive as events, so each decoded value is seen whole.
  const uint32_t bitDd = kDdBinaryBitField;  // a bit field
  // Bytes are taken least significant first, so the 56-bit case turns 01 23 45 67 89 AB CD into
  // 0xCDAB8967452301. Reserved codes keep their raw mantissa and differ in status alone, while a
  // field that is too wide yields mantissa 0.
  const struct {
    const char* why;
    uint16_t width;
    const char* data;
    bool rangeCheck;
    int64_t mantissa;
    uint32_t status;
  } cases[] = {
      {"56 bits", 56, "01 23 45 67 89 AB CD EF", false, 0xCDAB8967452301, kStatusValid},
      {"57 bits are too wide", 57, "01 23 45 67 89 AB CD EF", false, 0, kStatusNotAvailable},
      {"all ones", 8, "FF 00", true, 0xFF, kStatusNotAvailable},
      {"all ones minus one", 8, "FE 00", true, 0xFE, kStatusOutOfRange},
      {"all ones without the check", 8, "FF 00", false, 0xFF, kStatusValid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    PgnImageBuilder image;
    image.pgn(129547, kRx, 0xFFFF,
              {dataField(1, 0, c.width, bitDd, RD_GNSSPRES_RMSStdDevRange,
                         FieldFlags{c.rangeCheck, true, false})});
    Input in(image);
    EXPECT_EQ(in.feed(FrameBuilder(129547).hex(c.data).record()), 0);
    const testing::RecordedEvent* e = in.converter.find(kEventValue, RD_GNSSPRES_RMSStdDevRange);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value.mantissa, c.mantissa);
    EXPECT_EQ(e->value.status, c.status);
    // A rejected value still gives a value event, and the stream is still closed after it.
    EXPECT_EQ(in.converter.kinds(), (std::vector<uint8_t>{kEventBegin, kEventValue, kEventEnd}));
  }
}

TEST(N2kInput, PeukertExponentReadsOneForRawZero) {
  PgnImageBuilder image;
  // The field begins at bit 8, so it reads the second byte. Raw 0 must come out as 500 steps and
  // not as zero; multiplier 2 with exponent -3 makes each step 0.002.
  image.pgn(129547, kRx, 0xFFFF,
            {dataField(1, 8, 8, kDdPeukertExponent, RD_GNSSPRES_RMSStdDevRange)});
  Input in(image);
  EXPECT_EQ(in.feed(FrameBuilder(129547).hex("00 00").record()), 0);
  const testing::RecordedEvent* e = in.converter.find(kEventValue, RD_GNSSPRES_RMSStdDevRange);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value.mantissa, 500);  // 500 x 0.002 = 1.0
  EXPECT_EQ(e->value.multiplier, 2);
  EXPECT_EQ(e->value.exponent, -3);
}

// A 129540 of `prns` with their statuses, all in view.
N2KMsg_s satellites(const std::vector<std::pair<uint8_t, uint8_t>>& sats) {
  FrameBuilder f(129540, 0x10);
  f.u8(1).u8(0xFC).u8(static_cast<uint8_t>(sats.size()));
  for (const auto& [prn, status] : sats) {
    // Twelve bytes per satellite. The status goes into the low four bits and the reserved upper
    // four are ones, so a status has to stay below 16.
    f.u8(prn).u16(1000).u16(2000).u16(4000).le(0x7FFFFFFF, 4).u8(0xF0 | status);
  }
  return f.record();
}

TEST(N2kInput, SatellitesInTheSolutionAreListedByPrnRange) {
  PgnImageBuilder image;
  image.linkedPgn(129540, kRx, 1000);
  Input in(image);
  // A first message with all five used fills lookup instances 0-4.
  ASSERT_EQ(in.feed(satellites({{5, 2}, {40, 2}, {70, 2}, {12, 2}, {33, 2}})), 0);
  // Instance 4 has to be valid here, or the check at the end of the test would pass without
  // anything having been cleared.
  EXPECT_EQ(in.read(RD_GNSS_SatSolutionLookup, 0, 4).status, kStatusValid);
  // Statuses 2 and 5 count as used in the solution and 0 does not, so satellite 3 (PRN 12) drops
  // out and four entries remain.
  ASSERT_EQ(in.feed(satellites({{5, 2}, {40, 2}, {70, 5}, {12, 0}, {33, 2}})), 0);
  EXPECT_EQ(in.read(RD_GNSSNumSVsInView, 0, 0).mantissa, 5);
  EXPECT_EQ(in.read(RD_GNSS_SatPRN, 0, 4).mantissa, 33);
  EXPECT_EQ(in.read(RD_GNSS_SatElevation, 0, 4).mantissa, 1000);
  // PRNs 33-64 first (satellites 1 and 4), then 1-32 (satellite 0), then 65-99 (satellite 2).
  const int64_t expected[] = {1, 4, 0, 2};
  for (uint8_t i = 0; i < 4; ++i) {
    EXPECT_EQ(in.read(RD_GNSS_SatSolutionLookup, 0, i).mantissa, expected[i]) << int(i);
  }
  // The second message fills one entry fewer than the first, so the leftover fifth entry must be
  // reset; otherwise it would still name a satellite.
  EXPECT_EQ(in.read(RD_GNSS_SatSolutionLookup, 0, 4).status, kStatusNoDataYet);
}

TEST(N2kInput, ProprietaryPgnBecomesAStreamWhenEnabled) {
  const struct {
    const char* why;
    uint32_t manufacturer, industry, zeroByte;
    bool enabled;
    int32_t result;
  } cases[] = {
      {"the maker's message", 591, 4, 0, true, 0},
      {"another manufacturer", 273, 4, 0, true, kErrPgnNotTranslated},
      {"a non-zero third byte", 591, 4, 7, true, kErrPgnNotTranslated},
      {"another industry", 591, 2, 0, true, kErrPgnNotTranslated},
      {"the option cleared", 591, 4, 0, false, kErrPgnNotTranslated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The image stays empty: the PGN is accepted through the option and the header check, without
    // any record.
    PgnImageBuilder image;
    Input in(image);
    in.ctx.options = c.enabled ? kN2kOptionProprietary : 0;
    // The manufacturer starts at bit 0, the industry at bit 13, and the byte that must be zero
    // covers bits 16 to 23.
    const uint64_t head = c.manufacturer | uint64_t{c.industry} << 13 | uint64_t{c.zeroByte} << 16;
    const uint64_t data =
        head | uint64_t{1} << bitOffsetOfField(5) | uint64_t{0x155} << bitOffsetOfField(12);
    EXPECT_EQ(in.feed(FrameBuilder(65535).le(data, 8).record()), c.result);
    if (c.result != 0) {
      // A refused message must not even send the begin event, since a converter would then be left
      // with an open stream.
      EXPECT_TRUE(in.converter.events.empty());
      continue;
    }
    std::vector<uint8_t> kinds(1, kEventBegin);
    kinds.insert(kinds.end(), 14, kEventProprietary);
    kinds.push_back(kEventEnd);
    EXPECT_EQ(in.converter.kinds(), kinds);
    EXPECT_EQ(in.converter.events[1].value.mantissa, 591);
    EXPECT_EQ(in.converter.find(kEventProprietary, 5)->value.mantissa, 1);  // bit 25
    EXPECT_EQ(in.converter.find(kEventProprietary, 12)->value.mantissa, 0x155);
    EXPECT_FALSE(sinkIsOpen(&in.sink));
  }
}

TEST(N2kInput, AisPgnsOpenTheirMessageStream) {
  PgnImageBuilder image;
  image.linkedPgn(129038, kRx, 0xFFFF).linkedPgn(129810, kRx, 0xFFFF);
  Input in(image);
  // Positions are in steps of 1e-7 degree, so the latitude 515000000 is 51.5 degrees. This PGN
  // sends the longitude before the latitude.
  N2KMsg_s position = FrameBuilder(129038)
                          .u8(0x01)        // message 1, repeat 0
                          .u32(244123456)  // MMSI
                          .u32(static_cast<uint32_t>(-12345678))
                          .u32(515000000)
                          .u8(0x03)  // accuracy, RAIM, time stamp 0
                          .u16(10000)
                          .u16(500)
                          .hex("FF FF 07 FF FF FF FF 00 FF FF")
                          .record();
  EXPECT_EQ(in.feed(position), 0);
  EXPECT_EQ(in.converter.events.front().kind, kEventBegin);
  EXPECT_EQ(in.converter.events.back().kind, kEventEnd);
  EXPECT_EQ(in.converter.find(kEventValue, RD_AIS_UserID)->value.mantissa, 244123456);
  EXPECT_EQ(in.converter.find(kEventValue, RD_AIS_LatitudeWGS84)->value.mantissa, 515000000);
  EXPECT_EQ(in.converter.find(kEventValue, RD_AIS_LongitudeWGS84)->value.mantissa, -12345678);
  // The AIS values pass by; the store keeps none of them.
  int32_t result;
  in.read(RD_COG, 0, 0, &result);
  EXPECT_EQ(result, kReposErrNoSlot);

  // Without this, a search for an event of the second message could find one left from the first.
  in.converter.events.clear();
  N2KMsg_s partB = FrameBuilder(129810)
                       .u8(0x18)
                       .u32(244123456)
                       .u8(36)
                       .text("KDF", 7, '@')
                       .text("PB1234", 7, '@')
                       .u16(150)
                       .u16(40)
                       .u16(20)
                       .u16(100)
                       .u32(0)
                       .hex("F0 FF FF")
                       .record();
  EXPECT_EQ(in.feed(partB), 0);
  const testing::RecordedEvent* part = in.converter.find(kEventValue, RD_AIS_MessagePartNum);
  ASSERT_NE(part, nullptr);
  // AIS counts the parts of message 24 from 0, so part B is 1.
  EXPECT_EQ(part->value.mantissa, 1);
  // The text arrives at its full field width of seven characters, with the '@' padding still on
  // it.
  EXPECT_EQ(in.converter.find(kEventData, RD_AIS_CallSign)->bytes, "PB1234@");
}

TEST(N2kInput, BinaryDataNeverReadsPastTheMessage) {
  PgnImageBuilder image;
  image.linkedPgn(129797, kRx, 0xFFFF);
  Input in(image);
  // The size field claims 800 bits (100 bytes) but 3 bytes follow.
  const N2KMsg_s m =
      FrameBuilder(129797).u8(0x08).u32(244123456).u8(0xE0).u16(800).hex("AA BB CC").record();
  EXPECT_EQ(in.feed(m), 0);
  const testing::RecordedEvent* binary = in.converter.find(kEventData, RD_AIS_BinaryDataField1);
  ASSERT_NE(binary, nullptr);
  // The data starts at byte 8 of an 11-byte message, so three bytes are delivered whatever the
  // size field says.
  EXPECT_EQ(binary->bytes, "\xAA\xBB\xCC");
  EXPECT_EQ(in.converter.events.size(), 1 + 7 + 1u);  // begin, six fields and the data, end
}

TEST(N2kInput, DscFieldsBehindTheTelephoneNumberAreFound) {
  PgnImageBuilder image;
  image.linkedPgn(129808, kRx, 0xFFFF);
  Input in(image);
  FrameBuilder f(129808);
  f.u8(112).u8(100).hex("12 34 56 78 90").u8(101).u8(126).text("", 6, 0xFF).text("", 6, 0xFF);
  // The leading 5 counts itself, the type byte and the three characters. Every field after this
  // text shifts with that length and has no fixed offset.
  f.u8(5).u8(1).text("123", 3);                            // telephone number "123"
  f.u32(515000000).u32(static_cast<uint32_t>(-12345678));  // position of the vessel
  const N2KMsg_s m = f.u32(0xFFFFFFFF).hex("FF FF FF FF FF").u8(127).record();
  EXPECT_EQ(in.feed(m), 0);
  EXPECT_EQ(in.converter.find(kEventData, RD_DSC_TelephoneNumber)->bytes, "123");
  ASSERT_NE(in.converter.find(kEventValue, RD_DSC_LatitudeOfVesselReported), nullptr);
  EXPECT_EQ(in.converter.find(kEventValue, RD_DSC_LatitudeOfVesselReported)->value.mantissa,
            515000000);
  // The symbol is the last byte of the message, so reading 127 here shows that the lengths of the
  // fields before it were added up correctly.
  EXPECT_EQ(in.converter.find(kEventValue, RD_DSC_EosSymbol)->value.mantissa, 127);
}

}  // namespace
}  // namespace Pelorvane
