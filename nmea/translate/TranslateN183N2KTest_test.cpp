/*
 * Drives the harness the way a simulation does. A typical test describes sentences and PGNs in an
 * image, builds it, writes values or feeds input, then looks at the outputs, stores or errors.
 * Values for sentences go into the NMEA 2000 repository and values for PGNs into the NMEA 0183
 * one, because each transmitter sends what the other side supplied. The final tests cover the
 * message container by itself and its replay into an engine.
 */
#include "nmea/translate/TranslateN183N2KTest.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/DesktopErr.h"
#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/nmea2000/testing/N2kFrames.h"
#include "nmea/translate/N183Input.h"
#include "nmea/translate/testing/FakeClock.h"
#include "nmea/translate/testing/ImageBuilder.h"

namespace Pelorvane {
namespace translate_n183_n2k_test {

using testing::FakeClock;
using testing::FrameBuilder;
using testing::ImageAccess;

constexpr uint8_t kTx = kSentenceTransmit;

uint32_t fakeNow(void* c) { return static_cast<FakeClock*>(c)->ms; }

// Keeps the text of what it is given.
struct TextObserver : IMessageObserver {
  // Message keys such as GP_ZZZ, not whole sentences.
  std::vector<std::string> keys;
  void onMessage(const IMessage& message) override { keys.push_back(message.getKey()); }
};

// Keeps just the PGNs, in the order of arrival, since the replay order is what the test compares.
struct ReplayRecorder : IN2kReplayObserver {
  std::vector<uint32_t> pgns;
  void onN2kMessage(const N2KMsg_s& message) override { pgns.push_back(message.pgn); }
};

// The value is the mantissa times ten to the exponent: 1000 with exponent -2 is 10, which a depth
// sentence prints as ",10".
void writeValue(IRepository* repository, uint32_t position, int64_t mantissa, int8_t exponent,
                uint8_t key = 0, uint8_t instance = 0) {
  const ReposValue_s v{mantissa, exponent, 1, kStatusValid};
  repository->write(&v, position, key, instance, 10);
}

// Five fields that print as exactly 60 characters: "$GPZZZ" and 4 x ",4000000000", ",123456789".
void addSixtyCharacters(ImageAccess& image) {
  // The sum is 6 + 4 x 11 + 10 = 60 characters, and it needs both distances written to the NMEA
  // 2000 repository.
  image.sentences.sentence("ZZZ", kTx);
  for (uint8_t p = 0; p < 4; ++p) {
    image.sentences.field(p, DT0183_VariableNumber, RD_DistanceTotal, {.decimals = 0});
  }
  image.sentences.field(4, DT0183_VariableNumber, RD_DistanceSinceReset, {.decimals = 0});
}

TEST(TranslationHarness, SentenceRecordsAreFirstDueTenMillisecondsApart) {
  ImageAccess image;
  for (const char* formatter : {"DPT", "DBT", "VLW"}) {
    image.sentences.sentence(formatter, kTx, 500).field(0, DT0183_VariableNumber, RD_WaterDepth);
  }
  image.build();
  FakeClock clock(1000);
  TranslateN183N2KTest harness(image, fakeNow, &clock);
  writeValue(harness.getN2kRepository(), RD_WaterDepth, 1000, -2);
  std::vector<uint32_t> sentAt;
  // One pass per millisecond, with the clock moved after the pass, so ms 0 is the first reading.
  // The 30 ms span is far below the 500 ms period, so no record comes due a second time.
  for (uint32_t ms = 0; ms < 30; ++ms) {
    // The list only grows, so whatever lies past the old size was sent in this pass.
    const size_t before = harness.n183Outputs().size();
    harness.runN183Test(false);
    for (size_t i = before; i < harness.n183Outputs().size(); ++i) sentAt.push_back(ms);
    clock.advance(1);
  }
  EXPECT_EQ(sentAt, (std::vector<uint32_t>{0, 10, 20}));
  // Each record sent once, in record order (sorted by formatter).
  ASSERT_EQ(harness.n183Outputs().size(), 3u);
  // DBT comes out first although the image names DPT first. The text starts at byte 2, after the
  // RUV header.
  const PeloBuf_s& first = harness.n183Outputs()[0]->body();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data) + 2, first.length - 2),
            "$GPDBT,10");
}

TEST(TranslationHarness, ObserverTableHoldsTenDistinctObservers) {
  ImageAccess image;
  image.build();
  TranslateN183N2KTest harness(image);
  EXPECT_EQ(harness.observerCount(), 1u);  // the harness itself
  // There is still room in the table here, so this refusal can only come from the duplicate check.
  EXPECT_FALSE(harness.addObserver(&harness));
  std::vector<TextObserver> observers(10);
  for (uint32_t i = 0; i < 9; ++i) EXPECT_TRUE(harness.addObserver(&observers[i]));
  EXPECT_FALSE(harness.addObserver(&observers[0]));
  // This observer is new, so only the full table can refuse it. Once entry 4 is removed, the same
  // observer is accepted.
  EXPECT_FALSE(harness.addObserver(&observers[9]));
  EXPECT_EQ(harness.observerCount(), 10u);
  harness.removeObserver(&observers[4]);
  EXPECT_TRUE(harness.addObserver(&observers[9]));
}

TEST(TranslationHarness, OutputBytesCountSentencesOnly) {
  ImageAccess image;
  addSixtyCharacters(image);
  image.pgns.linkedPgn(128275, kPgnTransmit | 6, 1000);
  // VLW has no transmit flag, so the forced sentence pass sends ZZZ alone.
  image.sentences.sentence("VLW", 0).field(0, DT0183_VariableNumber, RD_DistanceWaterRefTotal);
  image.build();
  TranslateN183N2KTest harness(image);
  TextObserver observer;
  harness.addObserver(&observer);
  writeValue(harness.getN2kRepository(), RD_DistanceTotal, 4000000000, 0);
  writeValue(harness.getN2kRepository(), RD_DistanceSinceReset, 123456789, 0);
  harness.runN183Test(true);
  ASSERT_EQ(harness.n183Outputs().size(), 1u);
  EXPECT_EQ(harness.n183Outputs()[0]->body().data[0], 0x9D);
  // Byte 1 of the RUV buffer holds the sentence length.
  EXPECT_EQ(harness.n183Outputs()[0]->body().data[1], 60);
  EXPECT_EQ(harness.getOutputBytes(), 65u);
  EXPECT_EQ(observer.keys, (std::vector<std::string>{"GP_ZZZ"}));

  writeValue(harness.getN183Repository(), RD_DistanceWaterRefTotal, 1852, 0);
  harness.runN2kTest(true);
  ASSERT_EQ(harness.collector().size(), 1u);
  EXPECT_EQ(harness.collector().at(0).pgn, 128275u);
  ASSERT_EQ(harness.n2kOutputs().size(), 1u);
  EXPECT_EQ(harness.n2kOutputs()[0]->body().data[0], 0x94);
  // Still 60 + 5 after a PGN went out: NMEA 2000 output does not add to the count.
  EXPECT_EQ(harness.getOutputBytes(), 65u);
}

TEST(TranslationHarness, SentencesFedInEveryForm) {
  ImageAccess image;
  image.sentences.sentence("HDT", kSentenceReceive)
      .field(0, DT0183_VariableNumber, RD_HeadingSensor, {.chain = 3, .units = 1, .flags = 0x60});
  image.build();
  TranslateN183N2KTest harness(image);
  auto heading = [&] {
    ReposValue_s v;
    harness.getN183Repository()->read(&v, RD_HeadingSensor, 0, 0, false);
    return v.mantissa;
  };
  EXPECT_EQ(harness.feedN183String("$GPHDT,90.0,T"), 0);
  // The store holds radians and the mantissa has four decimals: 90 degrees is 1.5708, read as
  // 15708. Likewise 180 gives 31416 and 45 gives 7854.
  EXPECT_EQ(heading(), 15708);
  EXPECT_EQ(harness.feedN183Message(N183Msg(0, "$GPHDT,180.0,T*3C\r\n")), 0);
  EXPECT_EQ(heading(), 31416);
  const char text[] = "$GPHDT,45.0,T";
  // The size is reduced by one to leave out the terminator.
  EXPECT_EQ(harness.feedN183Text(N183TimedText{7, text, sizeof text - 1}), 0);
  EXPECT_EQ(heading(), 7854);
  // The second header byte, 0x0D, is 13, the length of the sentence that follows.
  const std::string ruv = std::string("\x9D\x0D") + "$GPHDT,90.0,T";
  EXPECT_EQ(harness.feedRuvN183(PeloBuf(ruv.data(), ruv.size(), ruv.size())), 0);
  EXPECT_EQ(heading(), 15708);
  // The harness passes up to 399 characters, so these 130 arrive uncut and it is the engine that
  // refuses them.
  EXPECT_EQ(harness.feedN183String(std::string(130, 'x')), kErrSentenceText);
  // A message whose checksum is not its own never reaches the engine's stores.
  EXPECT_EQ(harness.feedN183Message(N183Msg(0, "$GPHDT,180.0,T*3D\r\n")), kErrChecksum);
  // Still the 90 degrees of the RUV feed; had the bad sentence been stored, this would read 31416.
  EXPECT_EQ(heading(), 15708);
  EXPECT_EQ(harness.getN183Repository()->getName(), "n183");
  EXPECT_EQ(harness.getN2kRepository()->getName(), "n2k");
}

// 70 records of 8 key combinations take 560 steps: more than a pass may.
TEST(TranslationHarness, APassOverFiveHundredStepsIsFrozen) {
  ImageAccess image;
  for (char a = 'A'; a < 'A' + 7; ++a) {
    for (char b = 'A'; b < 'A' + 10; ++b) {
      // Gives XAA to XGJ, 7 x 10 = 70 different formatters.
      const char formatter[4] = {'X', a, b, 0};
      image.sentences.sentence(formatter, kTx)
          .field(0, DT0183_VariableNumber, RD_Temperature, {.chain = 4, .decimals = 0});
    }
  }
  for (int i = 0; i < 70; ++i) image.pgns.linkedPgn(130312, kPgnTransmit | 5, 1000);
  image.build();
  TranslateN183N2KTest harness(image);
  // Each key is written to both repositories, because the two transmitters read opposite stores.
  for (uint8_t key = 0; key < 8; ++key) {
    writeValue(harness.getN2kRepository(), RD_Temperature, 29315, -2, key);
    writeValue(harness.getN183Repository(), RD_Temperature, 29315, -2, key);
  }
  // Caught by hand rather than with EXPECT_THROW, so that the code and the text can both be
  // checked.
  try {
    harness.runN183Test(true);
    FAIL() << "no error";
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -879);
    EXPECT_STREQ(e.what(), "N183Controller frozen");
  }
  try {
    harness.runN2kTest(true);
    FAIL() << "no error";
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -879);
    EXPECT_STREQ(e.what(), "N2KController frozen");
  }
}

TEST(TranslationHarness, FullListsEndTheCallWithALengthError) {
  ImageAccess image;
  addSixtyCharacters(image);
  image.build();
  TranslateN183N2KTest harness(image);
  writeValue(harness.getN2kRepository(), RD_DistanceTotal, 4000000000, 0);
  harness.setListLimit(2);
  harness.runN183Test(true);
  harness.runN183Test(true);
  // The first two passes fill the list. The third sentence is still sent and counted, but its
  // buffer is dropped and the call throws afterwards.
  EXPECT_THROW(harness.runN183Test(true), std::length_error);
  EXPECT_EQ(harness.n183Outputs().size(), 2u);
  // Each sentence is 6 + 4 x 11 + 1 = 51 characters, the last field being a bare comma, and the
  // overhead of 5 makes 56.
  EXPECT_EQ(harness.getOutputBytes(), 3u * 56u);  // the unwritten last field stays empty
  // Without collecting nothing is kept, and nothing overflows.
  harness.setCollecting(false);
  for (int i = 0; i < 5; ++i) harness.runN183Test(true);
  // Switching collecting off does not empty the lists: the two earlier buffers remain.
  EXPECT_EQ(harness.n183Outputs().size(), 2u);
}

TEST(MessageCollector, ReplaysErrorStatisticsLastAndCountsDuplicates) {
  N2KMsgContainer collector;
  const N2KMsg position(FrameBuilder(129025).u32(515083000).u32(-1250000).record());
  const N2KMsg errors(FrameBuilder(129547).hex("01 F401 5802 BC02 1027 8403 E803 4C04").record());
  const N2KMsg course(FrameBuilder(129026).hex("01 FC 1027 3302 FFFF").record());
  // The error statistics go in second, so their last place in the replay cannot come from the
  // order of adding.
  for (const N2KMsg* m : {&position, &errors, &course}) collector.add(*m);
  ReplayRecorder recorder;
  collector.replayToObserver(&recorder, nullptr);
  EXPECT_EQ(recorder.pgns, (std::vector<uint32_t>{129025, 129026, 129547}));
  EXPECT_EQ(collector.countDuplicates(), 0u);
  collector.add(position);
  // One repeated message makes the count 2, not 1.
  EXPECT_EQ(collector.countDuplicates(), 2u);

  // With a limit of 1, the second add is refused and the first message stays.
  N2KMsgContainer limited(1);
  EXPECT_TRUE(limited.add(position));
  EXPECT_FALSE(limited.add(course));
  EXPECT_EQ(limited.size(), 1u);
}

TEST(MessageCollector, ReplaysIntoAnEngine) {
  ImageAccess image;
  image.pgns.linkedPgn(129025, kPgnReceive, 100);
  image.build();
  FakeClock clock(4000);
  TranslateN183N2KTest harness(image, fakeNow, &clock);
  // Replays go straight into the engine's input and bypass the harness's feedN2k.
  N2kInputContext* input = &harness.engine().n2kInput;
  N2KMsgContainer collector;
  // Replaying an empty collector is not an error.
  EXPECT_EQ(collector.replayLastToEngine(input), 0);
  collector.add(N2KMsg(FrameBuilder(129026).hex("01 FC 1027 3302 FFFF").record()));
  // The image knows PGN 129025 only, so replaying 129026 reports an untranslated PGN.
  EXPECT_EQ(collector.replayAllToEngine(input), kErrPgnNotTranslated);
  collector.add(N2KMsg(FrameBuilder(129025).u32(515083000).u32(-1250000).record()));
  // Only the newest message is replayed, so the 129026 still held in the collector does no harm
  // here.
  EXPECT_EQ(collector.replayLastToEngine(input), 0);
  ReposValue_s latitude;
  harness.getN2kRepository()->read(&latitude, RD_LatitudeWGS84, 0, 0, false);
  // The raw field 515083000 gains nine decimal places in the store, so the mantissa is the raw
  // value times 10^9.
  EXPECT_EQ(latitude.mantissa, 515083000'000000000);
}

}  // namespace
}  // namespace Pelorvane
