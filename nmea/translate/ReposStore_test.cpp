/*
 * Exercises the value store, its date tracker and the Repository wrapper on a fake clock, so that
 * ages and timeouts come out as exact numbers. The largest test is a table: each case builds its
 * own store, performs its writes, sets the clock and compares one read. The other tests cover how
 * slot counts are fixed, how slots are handed out and reused, the staging bank, derived values and
 * value names. A store is reset, sized and initialised in that order before it is written, and
 * released at the end; the Store helper does this for tests that do not look at the sizing itself.
 */
#include "nmea/translate/ReposStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/translate/Repository.h"
#include "nmea/translate/testing/FakeClock.h"

namespace Pelorvane {
namespace {

using testing::FakeClock;

// A store of one side laid out as the engine lays it out, on a clock the test moves.
struct Store {
  // store.clock points into this object, so a Store has to stay where it was constructed: a copy
  // would refer to the first one's clock and share its buffer.
  FakeClock time;
  ReposStore_s store{};

  // Sizing comes before reposInit, because the buffer is laid out from the slot counts. The clock
  // is set before reposReset, so the tests depend on the reset leaving that pointer alone.
  explicit Store(uint32_t side) {
    store.clock = &time.clock;
    reposReset(&store);
    reposSizeForN2k(&store);  // the NMEA 0183 side gets the same room
    reposInit(&store, side);
  }
  ~Store() { reposRelease(&store); }
};

// The number meant is mantissa * 10^exponent, multiplied by a positive multiplier or divided by
// the size of a negative one: mantissa 4000 with multiplier -4 is 1000. The defaults make a plain
// whole number that is valid.
ReposValue_s v(int64_t mantissa, int8_t exponent = 0, int8_t multiplier = 1,
               uint32_t status = kStatusValid) {
  return ReposValue_s{mantissa, exponent, multiplier, status};
}

// Packs up to four characters with the first in the lowest byte, the form in which the datum codes
// are stored. "W72" becomes 0x323757; the loop stops at the terminator, so the unused top byte
// stays 0.
int64_t text4(const char* s) {
  int64_t m = 0;
  for (int i = 0; i < 4 && s[i] != 0; ++i) m |= int64_t{static_cast<uint8_t>(s[i])} << (8 * i);
  return m;
}

// One write with the result it must give. The clock is set to atMs rather than advanced by it, so
// the writes of a case are listed in time order.
struct Write {
  uint32_t atMs;
  uint32_t position;
  uint8_t key, instance;
  ReposValue_s value;
  // A lower number is the stronger writer: 5 replaces a value written with 10, while 20 does not
  // as long as that value is fresh.
  uint8_t priority;
  bool inSentence;  // a sentence is being translated: the same-sentence rule applies
  // A write that loses on priority still returns 0, so the table notices the loss only through the
  // later read. Errors are kept for a bad key or a missing slot.
  int32_t result;
};

// The single read after the writes. Its time decides whether the value is still fresh: most types
// last just under 4.0 s, the local datum just under 12 s.
struct Read {
  uint32_t atMs;
  uint32_t position;
  uint8_t key, instance;
};

// What the read returns and what it leaves in the output. The output is compared on errors too: a
// refused read gives mantissa 0, multiplier 1 and an error status, except for GNSS integrity,
// which finds no slot and yet reads as a valid 0.
struct Expect {
  int32_t result;
  int64_t mantissa;
  int8_t multiplier;
  uint32_t status;
};

// The text in why names the rule under test and is printed with a failure, so it has to tell apart
// cases that share the same writes.
struct Case {
  const char* why;
  uint32_t side;
  std::vector<Write> writes;
  Read read;
  Expect expect;
};

// Covers slot choice, priority, timeout, scaling, clipping and the datum correction. The age is
// counted in steps of 100 ms up to 255, so the read at 25600 ms is 256 steps, where a plain byte
// would be back at 0 and make the old value look fresh.
TEST(ReposStore, WritesAndReadsFollowTheRules) {
  // Mantissas are expected in the stored scale of the type. A depth range of 3000 in units of 10 m
  // is 300, which is clipped to 252. A battery current of -40000 tenths is clipped to -32768. For
  // the datum, 51.5 less 0.000015 is 51.499985, which at 16 decimals is 514999850000000000. The
  // not-available rudder pattern is 0x7FFF with the bits above its 16 set.
  const Case cases[] = {
      {"COG true and magnetic keep their own slots: magnetic",
       kSideN2k,
       {{0, RD_COG, 1, 0, v(1000, -4), 10, false, 0}, {0, RD_COG, 0, 0, v(2000, -4), 10, false, 0}},
       {0, RD_COG, 1, 0},
       {0, 1000, 1, kStatusValid}},
      {"COG true and magnetic keep their own slots: true",
       kSideN2k,
       {{0, RD_COG, 1, 0, v(1000, -4), 10, false, 0}, {0, RD_COG, 0, 0, v(2000, -4), 10, false, 0}},
       {0, RD_COG, 0, 0},
       {0, 2000, 1, kStatusValid}},
      {"COG magnetic only: true finds nothing",
       kSideN2k,
       {{0, RD_COG, 1, 0, v(1000, -4), 10, false, 0}},
       {0, RD_COG, 0, 0},
       {kReposErrNoSlot, 0, 1, kStatusError}},
      {"a key outside the heading reference set is refused",
       kSideN2k,
       {{0, RD_COG, 3, 0, v(1000, -4), 10, false, kReposErrKey}},
       {0, RD_COG, 3, 0},
       {kReposErrKey, 0, 1, kStatusError}},
      {"a weaker writer does not replace a value",
       kSideN2k,
       {{0, RD_SOG, 0, 0, v(100, -2), 10, false, 0}, {100, RD_SOG, 0, 0, v(200, -2), 20, false, 0}},
       {200, RD_SOG, 0, 0},
       {0, 100, 1, kStatusValid}},
      {"a stronger writer does",
       kSideN2k,
       {{0, RD_SOG, 0, 0, v(100, -2), 10, false, 0}, {100, RD_SOG, 0, 0, v(200, -2), 5, false, 0}},
       {200, RD_SOG, 0, 0},
       {0, 200, 1, kStatusValid}},
      {"any writer replaces a value once it timed out (the search expires it first)",
       kSideN2k,
       {{0, RD_SOG, 0, 0, v(100, -2), 10, false, 0}, {4000, RD_SOG, 0, 0, v(1, -2), 200, false, 0}},
       {4000, RD_SOG, 0, 0},
       {0, 1, 1, kStatusValid}},
      {"within one sentence the first of two equal writers stays",
       kSideN183,
       {{0, RD_EngineSpeedRPM, 0, 0, v(1000), 7, true, 0},
        {0, RD_EngineSpeedRPM, 0, 0, v(2000), 7, true, 0}},
       {0, RD_EngineSpeedRPM, 0, 0},
       {0, 4000, -4, kStatusValid}},
      {"after the sentence completes the next write replaces it",
       kSideN183,
       {{0, RD_EngineSpeedRPM, 0, 0, v(1000), 7, true, 0},
        {0, RD_EngineSpeedRPM, 0, 0, v(2000), 7, false, 0}},
       {0, RD_EngineSpeedRPM, 0, 0},
       {0, 8000, -4, kStatusValid}},
      {"a value is fresh 3.9 s after its write",
       kSideN2k,
       {{0, RD_SOG, 0, 0, v(100, -2), 10, false, 0}},
       {3900, RD_SOG, 0, 0},
       {0, 100, 1, kStatusValid}},
      {"and times out 4.0 s after it",
       kSideN2k,
       {{0, RD_SOG, 0, 0, v(100, -2), 10, false, 0}},
       {4000, RD_SOG, 0, 0},
       {0, -1, 1, kStatusTimeOut}},
      {"the local datum stays fresh for 12 s",
       kSideN2k,
       {{0, RD_DatumLocalCode, 0, 0, v(text4("W72")), 10, false, 0}},
       {11900, RD_DatumLocalCode, 0, 0},
       {0, text4("W72"), 1, kStatusValid}},
      {"and times out after them",
       kSideN2k,
       {{0, RD_DatumLocalCode, 0, 0, v(text4("W72")), 10, false, 0}},
       {12000, RD_DatumLocalCode, 0, 0},
       {0, -1, 1, kStatusTimeOut}},
      {"a value nobody looked at for 25.6 s does not read as fresh again",
       kSideN2k,
       {{0, RD_SOG, 0, 0, v(100, -2), 10, false, 0}},
       {25600, RD_SOG, 0, 0},
       {0, -1, 1, kStatusTimeOut}},
      {"5000 rpm are kept in quarter revolutions",
       kSideN2k,
       {{0, RD_EngineSpeedRPM, 0, 1, v(5000), 10, false, 0}},
       {0, RD_EngineSpeedRPM, 0, 1},
       {0, 20000, -4, kStatusValid}},
      {"a fluid level is kept in units of 0.004 %",
       kSideN2k,
       {{0, RD_FluidLevel, 0, 0, v(50), 10, false, 0}},
       {0, RD_FluidLevel, 0, 0},
       {0, 12500, 4, kStatusValid}},
      {"a negative value of an unsigned type is a sign error",
       kSideN2k,
       {{0, RD_EngineRatedSpeed, 0, 0, v(-1), 10, false, 0}},
       {0, RD_EngineRatedSpeed, 0, 0},
       {0, -1, -4, kStatusSignError}},
      {"300 in an 8-bit type (units of 10 m) is clipped to 252",
       kSideN2k,
       {{0, RD_WaterDepthRange, 0, 0, v(3000), 10, false, 0}},
       {0, RD_WaterDepthRange, 0, 0},
       {0, 252, 1, kStatusOutOfRange}},
      {"a value below a signed type's range is clipped, not wrapped",
       kSideN2k,
       {{0, RD_BatteryCurrent, 0, 0, v(-40000, -1), 10, false, 0}},
       {0, RD_BatteryCurrent, 0, 0},
       {0, -32768, 1, kStatusOutOfRange}},
      {"a negative value of a signed type reads back negative",
       kSideN2k,
       {{0, RD_RudderAngle, 0, 0, v(-1234, -4), 10, false, 0}},
       {0, RD_RudderAngle, 0, 0},
       {0, -1234, 1, kStatusValid}},
      {"an unusable signed value reads as its not-available pattern",
       kSideN2k,
       {{0, RD_RudderAngle, 0, 0, v(5, 0, 1, kStatusNotAvailable), 10, false, 0}},
       {0, RD_RudderAngle, 0, 0},
       {0, static_cast<int64_t>(0xFFFFFFFFFFFF7FFF), 1, kStatusNotAvailable}},
      {"a flags type without data reads 0",
       kSideN2k,
       {{0, RD_EngineDiscreteStatus1, 0, 0, v(5, 0, 1, kStatusNotAvailable), 10, false, 0}},
       {0, RD_EngineDiscreteStatus1, 0, 0},
       {0, 0, 1, kStatusNotAvailable}},
      {"W72 over W84: the latitude delta is taken off a position from NMEA 0183",
       kSideN183,
       {{0, RD_DatumLocalCode, 0, 0, v(text4("W72")), 10, false, 0},
        {0, RD_DatumReferenceCode, 0, 0, v(text4("W84")), 10, false, 0},
        {0, RD_DatumLatitudeDelta, 0, 0, v(15, -6), 10, false, 0},
        {0, RD_LatitudeWGS84, 0, 0, v(51500000, -6), 10, false, 0}},
       {0, RD_LatitudeWGS84, 0, 0},
       {0, 514999850000000000, 1, kStatusValid}},
      {"W84 local datum: nothing is taken off",
       kSideN183,
       {{0, RD_DatumLocalCode, 0, 0, v(text4("W84")), 10, false, 0},
        {0, RD_DatumReferenceCode, 0, 0, v(text4("W84")), 10, false, 0},
        {0, RD_DatumLatitudeDelta, 0, 0, v(15, -6), 10, false, 0},
        {0, RD_LatitudeWGS84, 0, 0, v(51500000, -6), 10, false, 0}},
       {0, RD_LatitudeWGS84, 0, 0},
       {0, 515000000000000000, 1, kStatusValid}},
      {"GNSS integrity never written reads 0, valid",
       kSideN2k,
       {},
       {0, RD_GNSSIntegrity, 0, 0},
       {kReposErrNoSlot, 0, 1, kStatusValid}},
      {"instance 255 (no instance) is never stored",
       kSideN2k,
       {{0, RD_EngineSpeedRPM, 0, 255, v(5000), 10, false, kReposErrNoSlot}},
       {0, RD_EngineSpeedRPM, 0, 255},
       {kReposErrNoSlot, 0, 1, kStatusError}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A fresh store for each case keeps slots, priorities and ages from leaking into the next one.
    Store s(c.side);
    for (const Write& w : c.writes) {
      s.time.ms = w.atMs;
      // Unequal counters mean that a sentence is still being translated, and then an equal
      // priority does not replace a value. With both at 0 the same write does replace it: 2000 rpm
      // reads back as 8000 quarters instead of 4000.
      s.store.sentenceCounter = w.inSentence ? 1 : 0;
      s.store.completedCounter = 0;
      EXPECT_EQ(reposWrite(&s.store, w.position, w.key, w.instance, &w.value, w.priority),
                w.result);
    }
    // Moving the clock is all that happens between the last write and the read, so it is the read
    // itself that has to detect a timeout.
    s.time.ms = c.read.atMs;
    ReposValue_s out;
    EXPECT_EQ(reposRead(&s.store, c.read.position, c.read.key, c.read.instance, false, &out),
              c.expect.result);
    // The result alone cannot show a timeout or a clipped value: both reads return 0 and differ
    // from a good one only in the status.
    EXPECT_EQ(out.status, c.expect.status);
    EXPECT_EQ(out.mantissa, c.expect.mantissa);
    EXPECT_EQ(out.multiplier, c.expect.multiplier);
  }
}

// Sizing fills in the slot counts without a buffer, so they can be checked before reposInit and
// there is nothing to release.
TEST(ReposStore, SlotCountsOfTheNmea2000Store) {
  ReposStore_s store{};
  reposReset(&store);
  reposSizeForN2k(&store);
  EXPECT_EQ(store.slotCounts[RD_COG], 4);
  EXPECT_EQ(store.slotCounts[RD_Temperature], 30);
  // Three engine slots are the limit that the slot exhaustion test below runs into with its fourth
  // engine.
  EXPECT_EQ(store.slotCounts[RD_EngineSpeedRPM], 3);
  EXPECT_EQ(store.slotCounts[RD_EngineVIN], 3);
  EXPECT_EQ(store.slotCounts[RD_GNSS_SatPRN], 18);
  EXPECT_EQ(store.slotCounts[RD_SOG], 1);
}

// On this side the counts come from the sentence table: a type gets slots for the fixed instances
// its fields name, subject to a minimum, and a few types get slots although no field here carries
// them.
TEST(ReposStore, SlotCountsOfTheNmea0183StoreFollowTheSentences) {
  // Two RPM fields of instance kinds 3 and 4 (fixed engines 0 and 1), one wind angle without a
  // fixed instance, one water temperature of kind 3.
  std::vector<DBSentenceFieldRecord> fields(4);
  // All fields start from the same filler record, so item and chainStart, set below, are the only
  // differences between them.
  for (auto& f : fields) f = DBSentenceFieldRecord{1, 6, 0, 255, 0, 1, 255, 0};
  fields[0].item = RD_EngineSpeedRPM;
  fields[0].chainStart = 3;
  fields[1].item = RD_EngineSpeedRPM;
  fields[1].chainStart = 4;
  fields[2].item = RD_WindDirection;
  fields[2].chainStart = 5;
  fields[3].item = RD_Temperature;
  fields[3].chainStart = 3;
  // Zero initialisation leaves firstField of the RPM record at 0, so that record covers fields 0
  // to 2, wind angle included, and MTW covers field 3.
  DBSentenceRecord records[2]{};
  records[0].formatter = packFormatter("MTW");
  records[0].firstField = 3;
  records[0].fieldCount = 1;
  records[1].formatter = packFormatter("RPM");
  records[1].fieldCount = 3;
  // The view only points at these arrays, so they have to outlive the sizing call.
  const DBSentenceView view{records, 2, fields.data(), 4};
  // One row for each instance kind, with 255 for no instance. Kind 3 stands for instance 0 and
  // kind 4 for instance 1; kind 5, used by the wind angle, keeps 255 and therefore earns no slot.
  uint8_t kinds[36][2];
  std::memset(kinds, 255, sizeof kinds);
  kinds[3][0] = 0;
  kinds[4][0] = 1;
  ReposStore_s store{};
  reposReset(&store);
  reposSizeFromSentences(&store, &view, &kinds[0][0], 2);
  EXPECT_EQ(store.slotCounts[RD_EngineSpeedRPM], 3);  // two engines, but the minimum is 3
  EXPECT_EQ(store.slotCounts[RD_Temperature], 15);    // one instance, room for every source
  EXPECT_EQ(store.slotCounts[RD_WindDirection], 0);   // no fixed instance
  EXPECT_EQ(store.slotCounts[RD_COG], 0);             // no sentence carries it
  // No field above carries this type or the time source, so these counts do not depend on the
  // sentences.
  EXPECT_EQ(store.slotCounts[RD_GNSS_SatPRNStatus], 18);
  EXPECT_EQ(store.slotCounts[RD_TimeSource], 1);
  reposInit(&store, kSideN183);
  // Initialising for the NMEA 0183 side turns staging on, which gives the second bank that the
  // staging test uses.
  EXPECT_EQ(store.staging, 1);
  reposRelease(&store);
  // The release also clears the pointer and the side, so a released store can be told from one
  // that is laid out.
  EXPECT_EQ(store.buffer, nullptr);
  EXPECT_EQ(store.side, kSideNone);
}

// A slot belongs to one key and instance. A new instance needs a free slot or one whose value has
// timed out; a fresh value of another instance is not pushed out.
TEST(ReposStore, EveryInstanceTakesASlotUntilNoneIsLeft) {
  Store s(kSideN2k);
  const ReposValue_s rpm = v(1000);
  for (uint8_t engine = 0; engine < 3; ++engine) {
    EXPECT_EQ(reposWrite(&s.store, RD_EngineSpeedRPM, 0, engine, &rpm, 10), 0);
  }
  // The three slots hold engines 0 to 2, all written at this same moment, so none has expired and
  // engine 3 is refused.
  EXPECT_EQ(reposWrite(&s.store, RD_EngineSpeedRPM, 0, 3, &rpm, 10), kReposErrNoSlot);
  // Once a value has timed out its slot goes to a newcomer.
  s.time.advance(4000);
  EXPECT_EQ(reposWrite(&s.store, RD_EngineSpeedRPM, 0, 3, &rpm, 10), 0);
  ReposValue_s out;
  EXPECT_EQ(reposRead(&s.store, RD_EngineSpeedRPM, 0, 3, false, &out), 0);
  EXPECT_EQ(out.status, kStatusValid);
  // Engine 3 was given the slot of engine 0, so the old value is gone altogether: the read reports
  // no slot rather than a timeout.
  EXPECT_EQ(reposRead(&s.store, RD_EngineSpeedRPM, 0, 0, false, &out), kReposErrNoSlot);
}

// A staging type is collected in the second bank and becomes visible in the first only when the
// bank is copied, so readers do not see a half-received set.
TEST(ReposStore, StagingTypesWriteTheSecondBankOnTheNmea0183Side) {
  Store s(kSideN183);
  const ReposValue_s count = v(12);
  EXPECT_EQ(reposWrite(&s.store, RD_GNSSNumSVsInView, 0, 0, &count, 10), 0);
  ReposValue_s out;
  EXPECT_EQ(reposRead(&s.store, RD_GNSSNumSVsInView, 0, 0, true, &out), 0);
  EXPECT_EQ(out.mantissa, 12);
  // The last argument of reposRead picks the bank. The first bank has no slot for this value until
  // the copy below.
  EXPECT_EQ(reposRead(&s.store, RD_GNSSNumSVsInView, 0, 0, false, &out), kReposErrNoSlot);
  reposCopyStagingBank(&s.store, RD_GNSSNumSVsInView);
  EXPECT_EQ(reposRead(&s.store, RD_GNSSNumSVsInView, 0, 0, false, &out), 0);
  EXPECT_EQ(out.mantissa, 12);
}

// Some writes also store or mark related values. Each block has its own store, so what is read can
// come only from the one write before it.
TEST(ReposStore, DerivedWrites) {
  {
    Store s(kSideN2k);
    const ReposValue_s heading = v(10000, -4);
    reposWrite(&s.store, RD_HeadingSensor, 0, 0, &heading, 10);
    ReposValue_s mode;
    EXPECT_EQ(reposRead(&s.store, RD_HeadingPosMode, 0, 0, false, &mode), 0);
    // Nothing wrote the position mode directly; the heading write left a valid 0 there.
    EXPECT_EQ(mode.mantissa, 0);
    EXPECT_EQ(mode.status, kStatusValid);
  }
  {
    Store s(kSideN2k);
    const ReposValue_s speed = v(1500, -3);  // 1.5 m/s along the keel
    reposWrite(&s.store, RD_SpeedWaterLongitudinal, 0, 0, &speed, 10);
    ReposValue_s out;
    EXPECT_EQ(reposRead(&s.store, RD_SpeedWaterReferenced, 255, 0, false, &out), 0);
    // 1500 thousandths and 150 hundredths are both 1.5 m/s: the derived speed is held with two
    // decimals. It is read under key 255, not under the key 0 of the write.
    EXPECT_EQ(out.mantissa, 150);
    EXPECT_EQ(out.status, kStatusDerived);
    EXPECT_EQ(reposRead(&s.store, RD_SpeedWaterLongitudinal, 0, 0, false, &out), 0);
    // The longitudinal speed reads as derived as well, although it was written with a valid
    // status.
    EXPECT_EQ(out.status, kStatusDerived);
  }
  {
    Store s(kSideN183);
    const ReposValue_s age = v(5);
    reposWrite(&s.store, RD_GNSS_DiffRefStationAge, 0, 0, &age, 10);
    ReposValue_s out;
    EXPECT_EQ(reposRead(&s.store, RD_GNSS_NumDiffRefStations, 0, 0, false, &out), 0);
    // An age of a reference station implies that there is one, so the station count becomes 1.
    EXPECT_EQ(out.mantissa, 1);
  }
}

// Single bits share one stored word until a whole value is written with a priority; from then on
// setting a bit no longer changes it.
TEST(ReposStore, BitsAccumulateUntilAWriterTakesTheSlot) {
  Store s(kSideN2k);
  reposSetBit(&s.store, RD_EngineDiscreteStatus1, 0, 3, true);
  reposSetBit(&s.store, RD_EngineDiscreteStatus1, 0, 9, true);
  ReposValue_s out;
  reposRead(&s.store, RD_EngineDiscreteStatus1, 0, 0, false, &out);
  // Bits 3 and 9 make 8 + 512 = 520. Clearing bit 3 afterwards has to leave the 512 in place.
  EXPECT_EQ(out.mantissa, (1 << 3) | (1 << 9));
  reposSetBit(&s.store, RD_EngineDiscreteStatus1, 0, 3, false);
  reposRead(&s.store, RD_EngineDiscreteStatus1, 0, 0, false, &out);
  EXPECT_EQ(out.mantissa, 1 << 9);
  const ReposValue_s written = v(0x8001);
  reposWrite(&s.store, RD_EngineDiscreteStatus1, 0, 0, &written, 10);
  reposSetBit(&s.store, RD_EngineDiscreteStatus1, 0, 4, true);
  reposRead(&s.store, RD_EngineDiscreteStatus1, 0, 0, false, &out);
  // Had bit 4 been taken over, the word would read 0x8011.
  EXPECT_EQ(out.mantissa, 0x8001);
}

// The tracker takes dates from several types as day numbers and offers the one noted last. Before
// any date is noted it reports that none is available.
TEST(ReposStore, TrackerChoosesTheFreshestDate) {
  FakeClock time(1000);
  ReposDateTimeTracker_s tracker;
  uint8_t changed = 0;
  trackerInit(&tracker, &changed, &time.clock);
  N2kDate date;
  EXPECT_EQ(trackerBestDate(&tracker, &date), kStatusNotAvailable);
  const ReposValue_s aisDate = v(11016);  // 29 February 2000
  trackerNote(&tracker, kSideN2k, RD_AIS_PositionDate, &aisDate);
  // The flag is reached through the pointer given to trackerInit, so it has to live as long as the
  // tracker.
  EXPECT_EQ(changed, 1);
  time.advance(5000);
  // One day after 11016, which crosses the leap day: day 1 of month 3 can come only from this
  // newer date and not from the AIS one.
  const ReposValue_s gnssDate = v(11017);
  trackerNote(&tracker, kSideN2k, RD_Date, &gnssDate);
  EXPECT_EQ(trackerBestDate(&tracker, &date), kStatusValid);
  EXPECT_EQ(date.day, 1u);
  EXPECT_EQ(date.month, 3u);
  // An hour later both are stale; the last choice stays, now timed out.
  time.advance(3600000);
  EXPECT_EQ(trackerBestDate(&tracker, &date), kStatusTimeOut);
}

// 1250 ms are 12 full steps, so the age reads 1200. The largest answer is 255 steps, or 25500 ms,
// and it stands both for a value never written and for one that has timed out.
TEST(ReposStore, AgeIsCountedInHundredMillisecondSteps) {
  Store s(kSideN2k);
  const ReposValue_s sog = v(100, -2);
  reposWrite(&s.store, RD_SOG, 0, 0, &sog, 10);
  s.time.advance(1250);
  EXPECT_EQ(reposAgeMs(&s.store, RD_SOG, 0, 0), 1200u);
  EXPECT_EQ(reposAgeMs(&s.store, RD_COG, 0, 0), 25500u);
  s.time.advance(30000);
  EXPECT_EQ(reposAgeMs(&s.store, RD_SOG, 0, 0), 25500u);  // timed out
}

// The real number is divided by the step of the type and cut, not rounded: 600 rpm in quarters is
// 2400, and 3.14159265 in steps of 0.0001 gives 31415 although 31416 would be nearer.
TEST(ReposStore, ValueFromRealUsesTheTypesScale) {
  const ReposValue_s rpm = valueFromReal(RD_EngineSpeedRPM, 600);
  EXPECT_EQ(rpm.mantissa, 2400);
  EXPECT_EQ(rpm.multiplier, -4);
  const ReposValue_s cog = valueFromReal(RD_COG, 3.14159265);
  EXPECT_EQ(cog.mantissa, 31415);
  EXPECT_EQ(cog.exponent, -4);
}

// The first half drives a store through the wrapper; the second half needs no store, since the
// names come from constant tables.
TEST(Repository, WrapsAStoreAndNamesReferenceValues) {
  Store s(kSideN2k);
  Repository repository("N2K values", &s.store);
  EXPECT_EQ(repository.getName(), "N2K values");
  const ReposValue_s rpm = v(1000);
  repository.write(&rpm, RD_EngineSpeedRPM, 0, 0, 10);
  // The value moves from instance 0 to 2 without a new write, which the read below confirms.
  EXPECT_EQ(repository.setInstance(RD_EngineSpeedRPM, 0, 0, 2), 0);
  ReposValue_s out;
  EXPECT_EQ(repository.read(&out, RD_EngineSpeedRPM, 0, 2, false), 0);
  // The 3 is the number of slots of the type, not of values: only one engine was written.
  // Invalidating keeps the slot assigned, so the next read finds it with a no-data status.
  EXPECT_EQ(repository.invalidate(RD_EngineSpeedRPM), 3u);
  repository.read(&out, RD_EngineSpeedRPM, 0, 2, false);
  EXPECT_EQ(out.status, kStatusNoDataYet);
  EXPECT_EQ(repository.invalidate(200), 0u);
  repository.clearAll();
  // Clearing frees the slots as well, so the same read now finds no slot, unlike after invalidate.
  EXPECT_EQ(repository.read(&out, RD_EngineSpeedRPM, 0, 2, false), kReposErrNoSlot);

  EXPECT_EQ(ReposDTHelper(RD_WindSpeed).getValueSetId(), 5u);
  EXPECT_EQ(ReposDTHelper(RD_WindSpeed).getValueCount(), 5u);
  EXPECT_STREQ(ReposDTHelper(RD_Temperature).findValueName(1), "Outside Temperature");
  // A type without a value set answers with the one row of set 0 for whatever value is asked.
  EXPECT_STREQ(ReposDTHelper(RD_SOG).findValueName(3), "Special 'Null' reference detail value");
  EXPECT_STREQ(ReposDTHelper(RD_COG).findValueName(7), "");
  EXPECT_EQ(ReposDTHelper::findValueSetEntry(6, 0), nullptr);
  EXPECT_EQ(repositoryTypeText(RD_COG, 1), "RD_COG Magnetic");
  // The helper gives an empty name for an unknown value, while the text names the number so that a
  // log still shows it.
  EXPECT_EQ(repositoryTypeText(RD_COG, 7), "RD_COG (Ref. error = Unknown(7))");
  EXPECT_EQ(repositoryTypeText(RD_COG, 255), "RD_COG");
  EXPECT_EQ(repositoryTypeText(RD_SOG, 1), "RD_SOG");
  EXPECT_EQ(repositoryTypeText(300, 0), "Error - Repository data type NULL");
}

// Slots added to a laid-out store would reach into the next position's slots or past the
// buffer: the store keeps the room it was laid out with.
TEST(Repository, SlotsAreOnlyAddedBeforeTheStoreIsLaidOut) {
  Store s(kSideN2k);
  uint32_t last = kReposStoredPositions - 1;
  // Walks back to a position that has slots and no value set, so that the writes below can all use
  // key 0.
  while (last > 0 && (s.store.slotCounts[last] == 0 ||
                      getRepositoryDataType(last)->valueSet != 0)) {
    --last;
  }
  ASSERT_GT(last, 0u);
  const uint32_t slots = s.store.slotCounts[last];
  Repository repository("N2K values", &s.store);
  repository.addSlots(last, 10);
  EXPECT_EQ(s.store.slotCounts[last], slots);
  const ReposValue_s one = v(1);
  // Ten instances more than there are slots: with one slot, instance 0 succeeds and 1 to 10 are
  // refused, which proves that the added room was not used.
  for (uint32_t instance = 0; instance < slots + 10; ++instance) {
    EXPECT_EQ(repository.write(&one, last, 0, static_cast<uint8_t>(instance), 10),
              instance < slots ? 0 : kReposErrNoSlot)
        << instance;
  }

  // The same call before reposInit does count: the position goes from 0 slots to 2, and the layout
  // then includes them.
  ReposStore_s fresh{};
  reposReset(&fresh);
  reposAddSlots(&fresh, last, 2);
  reposInit(&fresh, kSideN2k);
  EXPECT_EQ(fresh.slotCounts[last], 2);
  reposRelease(&fresh);
}

// 0 is both the key of "Fuel" and the answer for an unknown name, so a caller cannot tell the two
// apart by the result.
TEST(Repository, KeyByNameTurnsAValueNameBackIntoItsKey) {
  const struct {
    uint32_t type;
    const char* name;
    uint8_t key;
  } cases[] = {
      {RD_FluidLevel, "Black Water (Sewage)", 5},
      {RD_FluidLevel, "Oil", 4},
      {RD_FluidLevel, "Fuel", 0},
      {RD_FluidLevel, "oil", 0},  // names match case and all
      {RD_FluidLevel, "Oil ", 0},
      {RD_COG, "Magnetic", 1},
      {RD_Temperature, "Exhaust Gas Temperature", 14},
      {RD_SOG, "anything", 255},  // no set: its one 'null' value
      {RD_SOG, "", 255},
      {255, "Oil", 0},  // beyond the table
      {300, "Magnetic", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(repositoryDataTypeName(c.type)) + " / " + c.name);
    EXPECT_EQ(ReposDTHelper(c.type).keyByName(c.name), c.key);
  }
}

}  // namespace
}  // namespace Pelorvane
