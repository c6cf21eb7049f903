/*
 * Checks the transmit load estimate of a configuration builder: a simulated run of the builder's
 * image counts the characters sent, and the estimate shows them against the baud rate as text with
 * six decimals. The fixture's tests change conversions or the rate and compare the text before and
 * after. The last two tests drive the repository simulator directly, first its item list and draw,
 * then the values it publishes into a repository.
 */
#include "configdb/TransmitLoad.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "configdb/DBAccess.h"
#include "configdb/DBBuilderTranslate.h"
#include "configdb/NMEASimulator.h"
#include "configdb/RepositorySimulator.h"
#include "foundation/Tick.h"
#include "foundation/testing/TempHome.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/translate/ReposStore.h"
#include "nmea/translate/Repository.h"
#include "nmea/translate/TranslateN183N2KTest.h"

namespace Pelorvane {
namespace {

// Holds the process tick still for a test and gives it back to the clock afterwards.
struct HeldTick {
  explicit HeldTick(uint32_t ms) { setTickMs(ms); }
  // The tick is shared by the whole process, so it is given back in a destructor: a test that
  // returns early on a failed assertion still leaves a running tick to the tests after it.
  ~HeldTick() { followSteadyClock(); }
};

// A fast-heading gateway: HDT every 100 ms and THS every second, at 4800 baud.
class TransmitLoadTest : public ::testing::Test {
 protected:
  std::string estimate() { return builder_.transmitLoad()->getValue(); }
  uint32_t characters() { return TransmitLoad::simulateCharacters(*builder_.getImage(0)); }

  // Declared before the builder, so the temporary home exists before the builder is constructed
  // and outlives it.
  Testing::TempHome home_;
  DBBuilderTranslate builder_{8, {}, 8192};
};

TEST_F(TransmitLoadTest, NothingSentIsNoLoad) {
  // The fixture's configuration must start with a load, otherwise the zero below would prove
  // nothing.
  EXPECT_NE(estimate(), "0.000000");
  // The fourth argument is what stops the sending: the second stays true for both sentences and
  // the load still falls to zero.
  builder_.setConversion("HDT", true, "", false, "HE", 100);
  builder_.setConversion("THS", true, "", false, "HE", 1000);
  builder_.updateTransmitLoad();
  EXPECT_EQ(estimate(), "0.000000");
}

TEST_F(TransmitLoadTest, IsTheCharactersAgainstWhatTheBaudRateCarries) {
  const uint32_t sent = characters();
  ASSERT_GT(sent, 0u);
  // At ten bits a character 4800 baud moves 480 characters a second, so 4800 characters is what it
  // carries in ten seconds, and the quotient is a percentage. A count of 1200 would read
  // "25.000000".
  EXPECT_EQ(estimate(), fmt::format("{:f}", sent * 100.0 / 4800));
  builder_.baudRateList().selectByKey(38400, true);  // the estimate follows the list
  EXPECT_EQ(estimate(), fmt::format("{:f}", sent * 100.0 / 38400));
  // Both estimates are rounded to six decimals, so their ratio is not exactly 38400 / 4800 = 8.
  // The two roundings shift it by at most about 4.5e-6 divided by the smaller load, which stays
  // inside the tolerance for loads above about 0.45.
  EXPECT_NEAR(std::stod(fmt::format("{:f}", sent * 100.0 / 4800)) / std::stod(estimate()), 8.0,
              1e-5);
}

TEST_F(TransmitLoadTest, SameConfigurationGivesTheSameEstimate) {
  const std::string first = estimate();
  builder_.updateTransmitLoad();
  EXPECT_EQ(estimate(), first);
  builder_.baseConfigurationButton().notifyListeners();
  EXPECT_EQ(estimate(), first);
}

// The simulation runs on its own clock: a thread moving the process tick meanwhile neither
// changes the estimate nor is moved by it.
TEST_F(TransmitLoadTest, TickMovedElsewhereChangesNothing) {
  const std::string reference = estimate();
  const HeldTick held(100000);
  // As a constexpr the count can be used in the thread's lambda without a capture.
  constexpr uint32_t kTicks = 200000;
  std::thread ticker([] {
    for (uint32_t i = 0; i < kTicks; ++i) advanceTickMs();
  });
  builder_.updateTransmitLoad();
  // The tick is read after the join, when all advances are in. A simulation that set or advanced
  // the process tick would break the exact total of 300000.
  ticker.join();
  EXPECT_EQ(estimate(), reference);
  EXPECT_EQ(getTickMs(), 100000u + kTicks);

  // Repeated with no ticker running, so a tick moved by the simulation itself would stand out.
  builder_.updateTransmitLoad();
  EXPECT_EQ(getTickMs(), 100000u + kTicks);
}

TEST_F(TransmitLoadTest, BaudRateThatIsNoNumberLeavesTheEstimate) {
  const std::string before = estimate();
  EXPECT_THROW(builder_.baudRateList().setValue("fast", true), std::invalid_argument);
  EXPECT_EQ(estimate(), before);
  // The update throws again because the list has kept "fast": the rejected text stays in the
  // setting while the estimate keeps its last good value.
  EXPECT_THROW(builder_.updateTransmitLoad(), std::invalid_argument);
  EXPECT_EQ(builder_.transmitLoad()->maxStringLength(), 54u);
  EXPECT_EQ(builder_.transmitLoad()->getMax(), 200);
}

// n + 1 steps over n simulated milliseconds: a sentence due every second from the first step is
// sent once in 999 ms and twice in 1000.
TEST_F(TransmitLoadTest, RunsOneStepMoreThanItsMilliseconds) {
  builder_.setConversion("HDT", false, "", false, "HE", 100);  // THS alone, due at once
  // The test reads the image itself, so the changed conversions have to be serialised into it
  // first.
  builder_.serialiseImage();
  const auto image = builder_.getImage(0);
  const uint32_t once = TransmitLoad::simulateCharacters(*image, 0);
  ASSERT_GT(once, 0u);
  EXPECT_EQ(TransmitLoad::simulateCharacters(*image, 999), once);
  EXPECT_EQ(TransmitLoad::simulateCharacters(*image, 1000), 2 * once);

  const DBAccessBuilder access(image->data(), static_cast<size_t>(image->size()));
  NMEASimulator simulator(access.getAccess());
  simulator.run(10000);
  // The extra step costs no simulated time: the clock ends exactly 10000 ms after its start.
  EXPECT_EQ(simulator.nowMs(), NMEASimulator::kStartMs + 10000);
}

TEST(RepositorySimulator, EveryItemGetsTheSameDraw) {
  // The draw is in millionths and places each value at that fraction of its range: an item running
  // from 0 to 360 would get 0.814724 * 360 = 293.30064.
  EXPECT_EQ(RepositorySimulator::freshDraw(), 814724u);
  // Building and randomising the items needs no repository, and this test does not publish.
  RepositorySimulator simulator(nullptr);
  ASSERT_EQ(simulator.items().size(), 153u);
  EXPECT_EQ(simulator.items().front().item, RD_AltitudeWGS84);
  EXPECT_EQ(simulator.items()[50].item, RD_GNSS_SatAzimuth);
  // Satellite items start at index 50 with seven to a satellite, so instance 7 begins at 50 + 49 =
  // 99 and its third item is at 101.
  EXPECT_EQ(simulator.items()[50 + 7 * 7 + 2].instance, 7);  // the last satellite's PRN
  EXPECT_EQ(simulator.items()[50 + 7 * 7 + 2].value, 7.0);
  EXPECT_EQ(simulator.items().back().item, RD_XTEPosMode);
  simulator.randomise();
  for (const SimulatedItem& s : simulator.items()) {
    EXPECT_DOUBLE_EQ(s.value, s.minimum + 0.814724 * (s.maximum - s.minimum)) << s.item;
  }
}

// The item listed twice keeps the value written last.
TEST(RepositorySimulator, PublishesEveryItemInOrder) {
  Testing::TempHome home;
  DBBuilderTranslate builder(1, {}, 8192);
  const auto image = builder.getImage(0);
  const DBAccessBuilder access(image->data(), static_cast<size_t>(image->size()));
  // Each call works on a fresh harness, so no value from an earlier call can be read back. It
  // returns the raw mantissa, which avoids comparing rounded real numbers.
  auto stored = [&](auto write) {
    TranslateN183N2KTest harness(access.getAccess());
    write(harness.getN2kRepository());
    ReposValue_s value{};
    EXPECT_EQ(harness.getN2kRepository()->read(&value, RD_WaterDepthOffset, 0, 0, false), 0);
    return value.mantissa;
  };
  auto only = [](double x) {
    return [x](IRepository* repository) {
      const ReposValue_s v = valueFromReal(RD_WaterDepthOffset, x);
      repository->write(&v, RD_WaterDepthOffset, 0, 0, 0);
    };
  };
  const int64_t published = stored([](IRepository* r) { RepositorySimulator(r).publish(); });
  EXPECT_EQ(published, stored(only(200)));
  // Without this second comparison a read that gave the same mantissa whatever was written would
  // pass the first one.
  EXPECT_NE(published, stored(only(0.1)));
}

}  // namespace
}  // namespace Pelorvane
