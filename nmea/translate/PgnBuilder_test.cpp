/*
 * Checks the headers and bytes of NMEA 2000 messages built from two sources: values written to an
 * NMEA 0183 store and events delivered through a field-event sink. A test describes its PGN
 * records in an image, puts an Output over that image, feeds it and compares what the emit
 * callback collected in sent. Periodic records are driven by n2kTransmitStep, mostly through
 * forcedPass, while stream tests open a session, deliver events and end it. Time comes from a fake
 * clock that the tests advance by hand.
 */
#include "nmea/translate/PgnBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/translate/StreamLayouts.h"
#include "nmea/translate/testing/FakeClock.h"
#include "nmea/translate/testing/ImageBuilder.h"

namespace Pelorvane {
namespace pgn_builder_test {

using testing::dataField;
using testing::FakeClock;
using testing::FieldFlags;
using testing::PgnImageBuilder;

constexpr uint8_t kTx = kPgnTransmit;

// Takes a field's dictionary index from the PGN tables, so that hand-made field records get the
// scale of the real ones. Neither lookup is checked, so the PGN and the field must exist in the
// tables.
uint32_t ddOf(uint32_t pgn, uint32_t field) {
  return findPgnField(findPgnEntry(pgn), field)->dictionaryIndex;
}

std::string hexOf(const uint8_t* data, uint64_t length) {
  std::string s;
  // Two hex digits and the terminator need three bytes.
  char b[4];
  for (uint64_t i = 0; i < length; ++i) {
    std::snprintf(b, sizeof b, "%02X", data[i]);
    s += b;
  }
  return s;
}

// The PGN side of an engine over an image: the NMEA 0183 store, the builder, the transmitter
// and the event channel with the builder in slot 1. Emitted messages are kept.
struct Output {
  FakeClock time;
  DBPgnView view;
  ReposStore_s store{};
  FieldEventSink sink;
  PgnBuilder builder;
  N2KController controller;
  std::vector<N2KMsg_s> sent;

  // The order matters. The clock is set first because reposReset keeps it, the reset clears the
  // slot counts before they are sized, and reposInit lays out the buffer from those counts. The
  // controller comes last because it reads the builder's view and clock.
  explicit Output(PgnImageBuilder& image, uint32_t startMs = 0)
      : time(startMs), view(image.view()) {
    store.clock = &time.clock;
    reposReset(&store);
    reposSizeForN2k(&store);
    // The NMEA 0183 side turns the staging bank on, so writes to rows that have one stay out of
    // sight of normal reads until reposCopyStagingBank runs.
    reposInit(&store, kSideN183);
    sinkInit(&sink, nullptr, &time.clock);
    pgnBuilderInit(&builder, &store, &view, &sink, &time.clock);
    // The message belongs to the builder and is reused, so the callback converts it to a copy of
    // its own before it returns.
    builder.emit = [](void* c, const PgnMessage* m) {
      N2KMsg_s out;
      pgnMessageToN2k(m, &out);
      static_cast<Output*>(c)->sent.push_back(out);
    };
    // The builder and the sink now hold pointers into this object, so an Output must stay where it
    // was constructed.
    builder.emitContext = this;
    sink.handler[1] = FieldEventHandler{pgnBuilderOnEvent, &builder};
    n2kControllerInit(&controller, &builder);
  }
  ~Output() { reposRelease(&store); }
  // A result of 0 also covers a write that lost to a better priority, so the assertion catches
  // errors but does not prove that the value was stored.
  void write(uint32_t position, uint8_t key, uint8_t instance, ReposValue_s v) {
    ASSERT_EQ(reposWrite(&store, position, key, instance, &v, 10), 0);
  }
  // One forced pass: the steps it took.
  uint32_t forcedPass() {
    // With force set an enabled record is due whatever its period, so the clock need not move.
    controller.force = true;
    // Starts at 1 because the step that returns true leaves the loop without being counted. The
    // bound of 500 keeps a controller that never ends its pass from hanging the test.
    uint32_t steps = 1;
    while (!n2kTransmitStep(&controller) && steps < 500) ++steps;
    controller.force = false;
    return steps;
  }
  std::string data(size_t i) const { return hexOf(sent.at(i).data, sent.at(i).length); }
};

// A value with multiplier 1: v(1234, -2) is 12.34.
ReposValue_s v(int64_t mantissa, int8_t exponent = 0, uint32_t status = kStatusValid) {
  return ReposValue_s{mantissa, exponent, 1, status};
}

TEST(N2kOutput, APositionFromTheNmea0183SideGoesOutExact) {
  PgnImageBuilder image;
  image.linkedPgn(129025, kTx | 2, 100);
  Output out(image);
  out.write(RD_LatitudeWGS84, 0, 0, v(515000123, -7));
  out.write(RD_LongitudeWGS84, 0, 0, v(-12345678, -7));
  // One record with one key combination: the step that sends it also ends the pass.
  EXPECT_EQ(out.forcedPass(), 1u);
  ASSERT_EQ(out.sent.size(), 1u);
  const N2KMsg_s& m = out.sent[0];
  EXPECT_EQ(m.pgn, 129025u);
  EXPECT_EQ(m.source, 253);
  EXPECT_EQ(m.destination, 255);
  EXPECT_EQ(m.priority, 2);  // the record's flags
  // 515000123 and -12345678 in 1e-7 degrees, little-endian.
  EXPECT_EQ(out.data(0),
            "3B47B21E"
            "B29E43FF");
}

TEST(N2kOutput, OneMessagePerInstanceInOnePass) {
  PgnImageBuilder image;
  image.linkedPgn(127488, kTx | 2, 100);
  Output out(image);
  // The same position under two instances gives two key combinations, and the instance becomes the
  // first byte of each message.
  out.write(RD_EngineSpeedRPM, 0, 0, v(600));
  out.write(RD_EngineSpeedRPM, 0, 1, v(750));
  out.forcedPass();
  ASSERT_EQ(out.sent.size(), 2u);
  EXPECT_EQ(out.data(0).substr(0, 6),
            "00"
            "6009");  // engine 0, 2400 quarter rpm
  EXPECT_EQ(out.data(1).substr(0, 6),
            "01"
            "B80B");  // engine 1, 3000
  EXPECT_EQ(out.sent[0].length, 8u);
}

TEST(N2kOutput, ReferenceFieldsCarryTheKeyOfEachMessage) {
  PgnImageBuilder image;
  image.linkedPgn(129026, kTx | 2, 250);
  Output out(image);
  // COG is stored under key 1 and SOG under key 0, yet both end up in one message whose reference
  // field carries the 1: 0xFD is 11111101 in binary, with 01 in the low two bits.
  out.write(RD_COG, 1, 0, v(10000, -4));  // magnetic
  out.write(RD_SOG, 0, 0, v(500, -2));
  out.forcedPass();
  ASSERT_EQ(out.sent.size(), 1u);
  // SID not written, reference 1 in the low 2 bits (reserved bits stay ones), COG, SOG.
  EXPECT_EQ(out.data(0),
            "FFFD"
            "1027"
            "F401"
            "FFFF");
}

TEST(N2kOutput, FieldValuesAndTheirNotAvailablePatterns) {
  const uint32_t signedDd = ddOf(127245, 4);    // rudder position, int16, 1e-4 rad
  const uint32_t unsignedDd = ddOf(129026, 3);  // COG, uint16, 1e-4 rad
  const struct {
    const char* why;
    uint32_t dd;
    ReposValue_s value;
    const char* bytes;
  } cases[] = {
      {"signed, not available", signedDd, v(5, 0, kStatusNotAvailable), "FF7F"},
      {"signed, negative", signedDd, v(-1234, -4), "2EFB"},
      {"unsigned, not available", unsignedDd, v(5, 0, kStatusTimeOut), "FFFF"},
      {"unsigned, negative", unsignedDd, v(-1, -4), "FFFF"},
      {"rescaled, half rounds away from zero", unsignedDd, v(100005, -5), "1127"},
      {"too large for the field", unsignedDd, v(100, 0), "FCFF"},
      {"beyond 16 decimal places", unsignedDd, v(1, -30), "FFFF"},
  };
  PgnImageBuilder image;
  Output out(image);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // A default length of 0 lets the field itself define the length: 16 bits from bit 8 end at bit
    // 24, hence 3 bytes.
    startPgn(&out.builder, 127245, 2, 0);
    const DBPgnFieldRecord f = dataField(4, 8, 16, c.dd, RD_RudderAngle);
    writePgnFieldValue(&out.builder, &c.value, &f, 8);
    EXPECT_EQ(out.builder.message.length, 3u);
    EXPECT_EQ(hexOf(out.builder.message.data + 1, 2), c.bytes);
    EXPECT_EQ(out.builder.message.data[0], 0xFF);  // grown over, not written
  }
}

TEST(N2kOutput, RepeatedSatellitesSizeTheMessage) {
  // The fixed part takes 24 bits and each satellite 96, so twelve satellites give 3 + 12 * 12 =
  // 147 bytes. Eighteen give 219, and a nineteenth would end at 231, beyond the capacity of 224.
  const struct {
    const char* why;
    int64_t inView;
    uint32_t countStatus;
    uint64_t length;
  } cases[] = {
      {"twelve satellites", 12, kStatusValid, (24 + 12 * 96) / 8},
      {"no usable count: no repetitions", 12, kStatusNotAvailable, 3},
      // Only 18 repetitions fit 224 bytes; the length covers those, not the 20 asked for.
      {"more than fit", 20, kStatusValid, (24 + 18 * 96) / 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    PgnImageBuilder image;
    image.linkedPgn(129540, kTx | 6, 1000);
    Output out(image);
    out.write(RD_GNSSRangeResidualMode, 0, 0, v(0));
    out.write(RD_GNSSNumSVsInView, 0, 0, v(c.inView, 0, c.countStatus));
    // Twelve satellites are stored in all cases, so the length differs through the count field
    // alone. PRNs run from 1 to 12.
    for (uint8_t i = 0; i < 12; ++i) {
      out.write(RD_GNSS_SatPRN, 0, i, v(i + 1));
      out.write(RD_GNSS_SatSNR, 0, i, v(4000 + i, -2));
    }
    // The collected group becomes the one read, as when a sentence group ends.
    for (uint32_t p : {RD_GNSSNumSVsInView, RD_GNSS_SatPRN, RD_GNSS_SatSNR}) {
      // Copies the staging bank over the bank that reposRead uses by default; without it the
      // builder would not find the count or the satellites just written.
      reposCopyStagingBank(&out.store, p);
    }
    out.forcedPass();
    ASSERT_EQ(out.sent.size(), 1u);
    EXPECT_EQ(out.sent[0].length, c.length);
    // Skips the case without repetitions, whose 3 bytes hold no twelfth satellite.
    if (c.length > 3 + 12) {
      EXPECT_EQ(out.sent[0].data[3 + 11 * 12], 12);  // the twelfth PRN
    }
  }
}

TEST(N2kOutput, APassOverSilentRecordsTakesOneStepEach) {
  PgnImageBuilder image;
  image.linkedPgn(127250, kPgnReceive, 100)
      .linkedPgn(128267, 0, 1000)
      .linkedPgn(130306, kPgnReceive, 100)
      .linkedPgn(129044, kTx, 0xFFFE);  // not periodic: no entry
  Output out(image);
  // Fresh heading data is present, so the silence comes from the record's flags and not from an
  // empty store.
  out.write(RD_HeadingSensor, 0, 0, v(1000, -4));
  out.controller.force = true;
  // Three of the four records have a periodic entry. None transmits, but each still uses up one
  // step, and the third step ends the pass.
  EXPECT_FALSE(n2kTransmitStep(&out.controller));
  EXPECT_FALSE(n2kTransmitStep(&out.controller));
  EXPECT_TRUE(n2kTransmitStep(&out.controller));
  EXPECT_TRUE(out.sent.empty());
}

TEST(N2kOutput, PeriodsHoldAcrossTheClocksWrap) {
  PgnImageBuilder image;
  image.linkedPgn(128267, kTx | 3, 1000);
  // Starts 256 ms before the 32-bit clock wraps. After 999 ms the reading is 743, and the unsigned
  // difference from the start is still 999.
  Output out(image, 0xFFFFFF00u);
  out.write(RD_WaterDepth, 0, 0, v(1234, -2));
  // The controller counts its records as sent at construction, so nothing is due yet. True reports
  // the end of a pass over the single record, not a message.
  EXPECT_TRUE(n2kTransmitStep(&out.controller));
  EXPECT_TRUE(out.sent.empty());
  out.time.advance(999);  // past the wrap, one millisecond short
  out.write(RD_WaterDepth, 0, 0, v(1234, -2));
  n2kTransmitStep(&out.controller);
  EXPECT_TRUE(out.sent.empty());
  out.time.advance(1);
  n2kTransmitStep(&out.controller);
  ASSERT_EQ(out.sent.size(), 1u);
  EXPECT_EQ(out.data(0).substr(0, 10),
            "FF"
            "D2040000");
  // The period runs anew from the message just sent, so 999 ms later nothing is due.
  out.time.advance(999);
  n2kTransmitStep(&out.controller);
  EXPECT_EQ(out.sent.size(), 1u);
}

TEST(N2kOutput, AMandatoryFieldThatFailsStopsTheMessage) {
  PgnImageBuilder image;
  image.pgn(128267, kTx, 1000,
            {dataField(1, 8, 32, ddOf(128267, 1), RD_WaterDepth, FieldFlags{false, true, true}),
             dataField(2, 40, 16, ddOf(128267, 2), RD_WaterDepthOffset)});
  Output out(image);
  // The offset has a value and the mandatory depth has none, which is enough to refuse the whole
  // message.
  out.write(RD_WaterDepthOffset, 0, 0, v(500, -3));
  KeyIteration keys;
  keyIterationClear(&keys);
  keyIterationStart(&keys);
  EXPECT_EQ(buildPgn(&out.builder, &out.view.records[0], &keys), kErrNoFieldFilled);
  // The same record and keys succeed once the depth exists, so the missing value was the cause of
  // the refusal.
  out.write(RD_WaterDepth, 0, 0, v(1000, -2));
  EXPECT_EQ(buildPgn(&out.builder, &out.view.records[0], &keys), 0);
  // A record whose only counting field has nothing is not sent either.
  PgnImageBuilder other;
  other.pgn(128267, kTx, 1000, {dataField(1, 8, 32, ddOf(128267, 1), RD_WaterDepth)});
  Output empty(other);
  EXPECT_EQ(buildPgn(&empty.builder, &empty.view.records[0], &keys), kErrNoFieldFilled);
}

// A GST-like stream decoded from NMEA 0183: seven standard deviations, in the field scales.
void deliverGst(FieldEventSink* sink) {
  openConverterSession(sink, 1, kConverterGeneral, kStreamGst);
  // Relies on the seven data types having consecutive numbers. The first is 145, so the values run
  // 5, 6, 7, then 1 in place of 8 for the orientation, then 9, 10, 11; distinct values show a
  // swapped field.
  for (uint32_t t = RD_GNSSPRES_RMSStdDevRange; t <= RD_GNSSPRES_StdDevAltitudeError; ++t) {
    // Metres, and one radian for the ellipse's orientation.
    const int64_t m = t == RD_GNSSPRES_OrientationErrorEllipse ? 1 : t - 140;
    const ReposValue_s value{m, 0, 1, kStatusValid};
    deliverFieldEvent(sink, kEventValue, t, &value);
  }
  endConverterSession(sink);
}

TEST(N2kOutput, AGstStreamBuildsOneMessageWhenItsRecordTransmits) {
  for (const uint8_t flags : {uint8_t{kTx | 3}, uint8_t{kPgnReceive}}) {
    PgnImageBuilder image;
    // A period of 0xFFFF gives the record no entry in the controller, so the stream alone can
    // produce the message.
    image.linkedPgn(129547, flags, 0xFFFF);
    Output out(image);
    deliverGst(&out.sink);
    if ((flags & kTx) == 0) {
      EXPECT_TRUE(out.sent.empty());
      continue;
    }
    ASSERT_EQ(out.sent.size(), 1u);
    EXPECT_EQ(out.sent[0].pgn, 129547u);
    // SID untouched, then 5.00 m, 6.00 m, 7.00 m in centimetres, 1.0000 rad, 9, 10, 11 m.
    EXPECT_EQ(out.data(0),
              "FF"
              "F401"
              "5802"
              "BC02"
              "1027"
              "8403"
              "E803"
              "4C04");
    EXPECT_FALSE(sinkIsOpen(&out.sink));
  }
}

TEST(N2kOutput, ProprietaryEventsBuildPgn65535) {
  // The image stays empty: this PGN is built without a record that transmits it.
  PgnImageBuilder image;
  Output out(image);
  openConverterSession(&out.sink, 1, kConverterProprietary, kStreamProprietary);
  const ReposValue_s one{1, 0, 1, kStatusValid};
  const ReposValue_s none{3, 0, 1, kStatusNotAvailable};
  deliverFieldEvent(&out.sink, kEventProprietary, 1, &one);   // goes to field 5, bit 25
  deliverFieldEvent(&out.sink, kEventProprietary, 0, &none);  // not usable: left as is
  endConverterSession(&out.sink);
  ASSERT_EQ(out.sent.size(), 1u);
  const N2KMsg_s& m = out.sent[0];
  EXPECT_EQ(m.pgn, 65535u);
  EXPECT_EQ(m.priority, 6);
  EXPECT_EQ(m.length, 8u);
  uint64_t bits = 0;
  // Reading the eight bytes as one integer matches the message's bit numbering on a little-endian
  // host.
  std::memcpy(&bits, m.data, 8);
  // Neither event supplies these 11 bits or the three from bit 13; the builder fills them in
  // itself.
  EXPECT_EQ(bits & 0x7FF, 591u);
  EXPECT_EQ((bits >> 13) & 7, 4u);
  EXPECT_EQ((bits >> 25) & 7, 1u);
  EXPECT_EQ((bits >> 16) & 0xFF, 0xFFu);  // field 3 had no usable event
}

// Opens an AIS stream of a message on the builder and delivers the sender's MMSI.
void startAisStream(Output& out, uint32_t messageId, int64_t mmsi) {
  beginAisSession(&out.sink, 1, messageId, 0, false);
  const ReposValue_s v{mmsi, 0, 1, kStatusValid};
  deliverFieldEvent(&out.sink, kEventValue, RD_AIS_UserID, &v);
}

TEST(N2kOutput, AisEventsFillTheirPgn) {
  PgnImageBuilder image;
  image.linkedPgn(129041, kTx | 4, 0xFFFF);
  Output out(image);
  startAisStream(out, 21, 992441234);
  const std::string name = "BUOY NUMBER TWENTY A";
  const FieldEventBytes nameBytes{20, reinterpret_cast<const uint8_t*>(name.data())};
  deliverFieldEvent(&out.sink, kEventData, RD_AIS_AToNName, &nameBytes);
  const FieldEventBytes extension{3, reinterpret_cast<const uint8_t*>("XYZ")};
  // A second data event for the same field extends the text instead of replacing it.
  deliverFieldEvent(&out.sink, kEventData, RD_AIS_AToNName, &extension);
  endConverterSession(&out.sink);
  ASSERT_EQ(out.sent.size(), 1u);
  const N2KMsg_s& m = out.sent[0];
  EXPECT_EQ(m.pgn, 129041u);
  uint32_t user;
  std::memcpy(&user, m.data + 1, 4);
  EXPECT_EQ(user, 992441234u);
  // The name at byte 26: length 25 (20 + 3 + 2), ASCII, the name, then the extension.
  EXPECT_EQ(m.data[26], 25);
  EXPECT_EQ(m.data[27], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data + 28), 23), name + "XYZ");
  EXPECT_EQ(m.length, 26u + 25u);
}

// A field no event reaches reads as no data in its own pattern: all ones would be -1 in a signed
// field, all but the top bit is its no data.
TEST(N2kOutput, StreamFieldsNotReachedHoldTheirOwnNoData) {
  PgnImageBuilder image;
  image.linkedPgn(129038, kTx | 4, 0xFFFF);
  Output out(image);
  startAisStream(out, 1, 244123456);
  endConverterSession(&out.sink);
  ASSERT_EQ(out.sent.size(), 1u);
  const N2KMsg_s& m = out.sent[0];
  // Assembles from the highest byte down, independent of the host's byte order: the bytes FF 7F
  // give 0x7FFF.
  const auto le = [&m](uint32_t at, uint32_t bytes) {
    uint32_t v = 0;
    for (uint32_t i = bytes; i-- > 0;) v = v << 8 | m.data[at + i];
    return v;
  };
  EXPECT_EQ(le(1, 4), 244123456u);
  EXPECT_EQ(le(5, 4), 0x7FFFFFFFu);  // longitude
  EXPECT_EQ(le(9, 4), 0x7FFFFFFFu);  // latitude
  EXPECT_EQ(le(14, 2), 0xFFFFu);     // COG
  EXPECT_EQ(le(23, 2), 0x7FFFu);     // rate of turn
}

TEST(N2kOutput, AStreamWithoutATransmittingRecordIsDropped) {
  PgnImageBuilder image;
  Output out(image);
  beginAisSession(&out.sink, 1, 1, 0, false);
  // The handler closes the session as soon as it begins, because no record transmits its PGN. The
  // event and the end that follow must then have no effect.
  EXPECT_FALSE(sinkIsOpen(&out.sink));
  const ReposValue_s mmsi{244123456, 0, 1, kStatusValid};
  deliverFieldEvent(&out.sink, kEventValue, RD_AIS_UserID, &mmsi);
  endConverterSession(&out.sink);
  EXPECT_TRUE(out.sent.empty());
}

}  // namespace
}  // namespace Pelorvane
