/*
 * Checks that an engine's inputs, stores, transmitters and date tracker are joined up, and that
 * translating and transmitting take nothing from the heap once set-up is done. The global
 * allocation operators are replaced for the whole program and pass through one function, which
 * adds to a tally only while a flag is on. An allocation test therefore does its building,
 * reserving or warming up first, clears the tally, raises the flag, runs its loop and lowers the
 * flag before it checks anything.
 */
#include "nmea/translate/TranslationEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/testing/N2kFrames.h"
#include "nmea/translate/StreamLayouts.h"
#include "nmea/translate/TranslateN183N2KTest.h"
#include "nmea/translate/testing/EventRecorder.h"
#include "nmea/translate/testing/FakeClock.h"
#include "nmea/translate/testing/ImageBuilder.h"
#include "nmea/translate/testing/MixedTraffic.h"
#include "nmea/translate/testing/TestEngine.h"

// Every allocation of this test program is counted while a test asks for it.
namespace {
// Off except inside a measured loop, because the test framework and the set-up code allocate
// through the same operators.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

// The plain forms leave alignment at 0, which selects malloc. Failure throws, so the operators
// that may not throw have to catch it.
void* counted(std::size_t n, std::size_t alignment = 0) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
  // malloc may answer a request for zero bytes with null, which would be taken for a failure
  // below.
  if (n == 0) n = 1;
  // aligned_alloc is given a multiple of the alignment: 100 bytes at 64 become (100 + 63) / 64 *
  // 64 = 128.
  if (alignment > alignof(std::max_align_t)) n = (n + alignment - 1) / alignment * alignment;
  void* p =
      alignment > alignof(std::max_align_t) ? std::aligned_alloc(alignment, n) : std::malloc(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

// Every form is replaced, so that all of them allocate and free the same way.
void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
// An exception leaving a noexcept function ends the program, so a failed allocation is turned into
// the null these callers expect.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) {
  return counted(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return counted(n, static_cast<std::size_t>(a));
}
// Blocks from malloc and from aligned_alloc both go back through free, so the delete forms can
// ignore size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace Pelorvane {
namespace {

using testing::EventRecorder;
using testing::FakeClock;
using testing::FrameBuilder;
using testing::TestEngine;

TEST(TranslationEngine, WiresBothSidesToTheirStores) {
  TestEngine e;
  e.pgns.linkedPgn(127488, kPgnReceive, 100).linkedPgn(129025, kPgnTransmit | 2, 100);
  e.sentences.sentence("GGA", kSentenceReceive)
      .field(1, DT0183_Latitude, RD_LatitudeWGS84)
      .field(3, DT0183_Longitude, RD_LongitudeWGS84);
  e.start();
  TranslationEngine& t = e.engine;
  EXPECT_EQ(t.events.handler[0].fn, &dispatchN2kFieldEvent);
  EXPECT_EQ(t.events.handler[1].fn, &pgnBuilderOnEvent);
  EXPECT_EQ(t.n2kInput.options, 0u);
  // The receive record is counted too, although only 129025 is marked for transmission.
  EXPECT_EQ(t.n2kController.count, 2u);

  // NMEA 2000 in: the NMEA 2000 store.
  const N2KMsg_s engine0 =
      FrameBuilder(127488).u8(0).u16(2400).u16(0xFFFF).u8(0x7F).u16(0xFFFF).record();
  EXPECT_EQ(translateN2kInput(&t.n2kInput, &engine0), 0);
  ReposValue_s rpm;
  EXPECT_EQ(reposRead(&t.n2kValues, RD_EngineSpeedRPM, 0, 0, false, &rpm), 0);
  EXPECT_EQ(rpm.mantissa, 2400);
  // The NMEA 0183 store has no room for what no sentence carries.
  EXPECT_EQ(reposRead(&t.n183Values, RD_EngineSpeedRPM, 0, 0, false, &rpm), kReposErrNoSlot);

  // The NMEA 0183 store out: the PGN transmitter.
  ASSERT_EQ(t.n183Values.slotCounts[RD_LatitudeWGS84], 1);
  const ReposValue_s lat{515, -1, 1, kStatusValid};
  const ReposValue_s lon{-12, -1, 1, kStatusValid};
  reposWrite(&t.n183Values, RD_LatitudeWGS84, 0, 0, &lat, 10);
  reposWrite(&t.n183Values, RD_LongitudeWGS84, 0, 0, &lon, 10);
  // Steps until the transmitter reports the end of its pass. One PGN comes out, as the other
  // record is receive only.
  t.n2kController.force = true;
  while (!n2kTransmitStep(&t.n2kController)) {
  }
  ASSERT_EQ(e.sent.size(), 1u);
  EXPECT_EQ(e.sent[0].pgn, 129025u);
  EXPECT_EQ(e.sent[0].timestamp, 5000u);

  // Dates the stores see reach the shared tracker.
  const ReposValue_s date{11016, 0, 1, kStatusValid};
  reposWrite(&t.n183Values, RD_Date, 0, 0, &date, 10);
  EXPECT_EQ(t.tracker.entries[0].value, 11016);
  EXPECT_EQ(t.dateChanged, 1);
}

TEST(TranslationEngine, NoAllocationAfterConstruction) {
  TestEngine e;
  testing::addTwentyPgns(e.pgns);
  e.pgns.linkedPgn(129038, kPgnReceive, 0xFFFF).linkedPgn(129547, kPgnReceive, 0xFFFF);
  for (const char* formatter : {"GGA", "RPM", "MWV"}) {
    e.sentences.linkedSentence(formatter, kSentenceReceive, 1000);
  }
  e.start();
  EventRecorder converter;  // the sentence side's converter, given room up front
  // Without this room the recorder's vector would grow inside the measured loop and its
  // allocations would be counted against the engine.
  converter.events.reserve(200000);
  // Replaced after start, because initialising the engine fills this slot with its own converter.
  e.engine.events.handler[0] = converter.handler();
  e.engine.n2kInput.options = kN2kOptionProprietary;
  std::vector<N2KMsg_s> traffic = testing::mixedTraffic();
  // The shift binds tighter than the or, so the value is 591 + 32768 = 33359.
  traffic.push_back(FrameBuilder(65535).le(591 | 4 << 13, 8).record());
  traffic.push_back(FrameBuilder(129547).hex("01 F401 5802 BC02 1027 8403 E803 4C04").record());
  e.sent.reserve(100000);

  gAllocations = 0;
  gCounting = true;
  uint32_t translated = 0;
  for (uint32_t i = 0; i < 10000; ++i) {
    // Adds 1 for each message that returns 0. The check for more than 9000 out of 10000 keeps a
    // run that merely rejects its input from passing as free of allocations.
    translated += translateN2kInput(&e.engine.n2kInput, &traffic[i % traffic.size()]) == 0;
    // Gives 1000 transmitter steps, over 7000 simulated milliseconds.
    if (i % 10 == 0) {
      e.time.advance(7);
      n2kTransmitStep(&e.engine.n2kController);
    }
  }
  // Lowered before the checks, since the test framework may allocate while it evaluates or reports
  // them.
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_GT(translated, 9000u);
  EXPECT_FALSE(converter.events.empty());
}

// The load estimate's loop: sentences in, both transmitters stepped every simulated millisecond,
// nothing collected. After construction none of it allocates.
TEST(TranslationEngine, HarnessStepsAndSentenceInputDoNotAllocate) {
  testing::ImageAccess image;
  testing::addTwentyPgns(image.pgns);
  for (const char* formatter : {"DBT", "GGA", "GLL", "GSA", "GSV", "HDG", "HDT", "MTW", "MWV",
                                "RMC", "RPM", "VHW", "VTG", "XTE", "ZDA"}) {
    image.sentences.linkedSentence(formatter, kSentenceReceive | kSentenceTransmit, 200);
  }
  image.build();
  FakeClock clock(0);
  TranslateN183N2KTest harness(
      image, [](void* c) { return static_cast<FakeClock*>(c)->ms; }, &clock);
  harness.setCollecting(false);
  // The two GSV lines are parts 1 and 2 of one message about six satellites, four and then two, so
  // they stand in sending order.
  const std::vector<std::string> sentences = {
      "$GPRMC,123456.00,A,5130.5,N,00007.5,W,5.5,270.0,150320,1.5,W,A*36",
      "$GPGGA,123456.00,5130.5,N,00007.5,W,2,08,0.9,45.3,M,47.0,M,,*4A",
      "$GPGSV,2,1,06,01,40,083,46,02,17,308,41,03,07,344,39,04,22,228,45*7A",
      "$GPGSV,2,2,06,05,40,083,46,06,17,308,41*79",
      "$IIMWV,045.0,R,12.5,N,A*0A",
      "$IIHDT,123.4,T*26",
      "$SDDBT,32.8,f,10.0,M,5.5,F*0E",
      "$IIRPM,E,1,2400,,A*50",
  };
  // One sentence and one step of each transmitter per millisecond. The index restarts at 0 on each
  // call, but 3000 is 375 full rounds of the eight sentences, so a second run carries on the same
  // sequence without a jump.
  auto run = [&](uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      harness.feedN183String(sentences[i % sentences.size()]);
      harness.runN183Test(false);
      harness.runN2kTest(false);
      clock.advance(1);
    }
  };
  run(3000);  // every record has been sent at least once
  const uint32_t before = harness.getOutputBytes();
  gAllocations = 0;
  gCounting = true;
  run(3000);
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
  // Output must have grown during the measured run, or a count of zero could just mean that
  // nothing was sent.
  EXPECT_GT(harness.getOutputBytes(), before);
}

}  // namespace
}  // namespace Pelorvane
