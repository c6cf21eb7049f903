/*
 * Holds a list of simulated repository items and writes their values into one repository. The
 * constructor fills the list from two fixed tables with generated satellite rows between them.
 * Publishing converts and writes the current values, while randomising only changes the list, so
 * new values reach the repository at the next publish. One fixed draw, shared by the whole
 * process, places each value within its own range.
 */
#include "configdb/RepositorySimulator.h"

#include <random>

#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/translate/ReposStore.h"
#include "nmea/translate/Repository.h"

namespace Pelorvane {
namespace {

// Largest draw, and the divisor that turns a draw into a fraction, so both ends of an item's range
// can be reached.
constexpr uint32_t kDrawRange = 1000000;
// The strongest write priority: a simulated value always takes its slot.
constexpr uint8_t kPriority = 0;

// clang-format off
constexpr SimulatedItem kItemsBeforeSatellites[] = {
    {RD_AltitudeWGS84, 10, 0, 10, 0, 0},
    {RD_ArrivalCircleEntered, 1, 0, 1, 0, 0},
    {RD_ArrivalCircleRadius, 8, 0, 80, 0, 0},
    {RD_AtmosphericPressure, 8, 0, 80, 0, 0},
    {RD_BatteryCaseTemp, 283, 273, 300, 0, 0},
    {RD_BatteryCurrent, 10, 0, 100, 0, 0},
    {RD_BatteryVoltage, 12, 9.5, 14.4, 0, 0},
    {RD_BearingOriginToDestWpt, 3.14159265, 0, 6.2831853, 0, 0},
    {RD_BearingOriginToDestWpt, 3.14159265, 0, 6.2831853, 1, 0},
    {RD_BearingToDestWpt, 3.14159265, 0, 6.2831853, 0, 0},
    {RD_BearingToDestWpt, 3.14159265, 0, 6.2831853, 1, 0},
    {RD_CalculationType, 1, 0, 1, 0, 0},
    {RD_COG, 3.14159265, 0, 6.2831853, 0, 0},
    {RD_COG, 3.14159265, 0, 6.2831853, 1, 0},
    {RD_Date, 17195, 17155, 17885, 0, 0},
    {RD_DatumAltitudeDelta, 1, 0, 100, 0, 0},
    {RD_DatumLatitudeDelta, 1, 0, 100, 0, 0},
    {RD_DatumLongitudeDelta, 1, 0, 100, 0, 0},
    {RD_DistanceSinceReset, 340, 10, 1000, 0, 0},
    {RD_DistanceToDestWpt, 5, 10, 50, 0, 0},
    {RD_DistanceTotal, 500, 200, 2000, 0, 0},
    {RD_DistanceWaterRefSinceReset, 20, 0, 250, 0, 0},
    {RD_DistanceWaterRefTotal, 200, 0, 2500, 0, 0},
    {RD_ETADate, 17155, 17155, 17885, 0, 0},
    {RD_ETATime, 43200, 0, 86401, 0, 0},
    {RD_EngineAlternatorPotential, 12, 9.5, 14.4, 0, 0},
    {RD_EngineSpeedRPM, 600, 0, 6000, 0, 0},
    {RD_EngineSpeedRPM, 750, 0, 6000, 0, 1},
    {RD_FluidLevel, 10, 0, 100, 0, 0},
    {RD_FluidLevel, 10, 0, 100, 0, 1},
    {RD_GNSSGeoidalSeparation, 10, 0, 20, 0, 0},
    {RD_GNSSHDOP, 1, 0, 20, 0, 0},
    {RD_GNSSIntegrity, 1, 0, 2, 0, 0},
    {RD_GNSSOpMode, 2, 1, 3, 0, 0},
    {RD_GNSSPDOP, 1, 0, 20, 0, 0},
    {RD_GNSSQualityMethod, 1, 0, 5, 0, 0},
    {RD_GNSSTDOP, 1, 0, 20, 0, 0},
    {RD_GNSSVDOP, 1, 0, 20, 0, 0},
    {RD_GNSS_NumDiffRefStations, 3, 3, 3, 0, 0},
    {RD_GNSS_DiffRefStationAge, 1, 1, 1, 0, 0},
    {RD_GNSS_DiffRefStationID, 0, 0, 0, 0, 0},
    {RD_GNSS_DiffRefStationType, 0, 0, 1, 0, 0},
    {RD_GNSS_DiffRefStationAge, 1, 1, 1, 0, 1},
    {RD_GNSS_DiffRefStationID, 1, 1, 1, 0, 1},
    {RD_GNSS_DiffRefStationType, 0, 0, 1, 0, 1},
    {RD_GNSS_DiffRefStationAge, 1, 1, 1, 0, 2},
    {RD_GNSS_DiffRefStationID, 2, 2, 2, 0, 2},
    {RD_GNSS_DiffRefStationType, 0, 0, 1, 0, 2},
    {RD_GNSSNumSVsInView, 8, 8, 8, 0, 0},
    {RD_GNSSNumSVsInUse, 3, 3, 3, 0, 0},
};
// Columns follow SimulatedItem: item, starting value, minimum, maximum, reference, instance. The
// same item may appear in several rows that differ in reference or instance, as the three
// RD_WindSpeed rows do with instances 0, 1 and 2.
constexpr SimulatedItem kItemsAfterSatellites[] = {
    {RD_HeadingPosMode, 1, 0, 1, 0, 0},
    {RD_HeadingPosMode, 1, 0, 1, 1, 0},
    {RD_HeadingSensor, 3.14159265, 0, 6.2831853, 0, 0},
    {RD_HeadingSensor, 3.14159265, 0, 6.2831853, 1, 0},
    {RD_HeadingToSteer, 3.14159265, 0, 6.2831853, 1, 0},
    {RD_Humidity, 1, 0, 100, 0, 0},
    {RD_LocalTimeOffset, 0, -240, 240, 0, 0},
    {RD_LatitudeWGS84, 52, -89, 89, 0, 0},
    {RD_LongitudeWGS84, -1, -179.99, 179.99, 0, 0},
    {RD_MagneticDeviation, 1, 0, 10, 0, 0},
    {RD_MagneticVariation, 1, 0, 10, 0, 0},
    {RD_PerpendicularCrossed, 1, 0, 1, 0, 0},
    {RD_RateOfTurn, 0.01, 0, 0.05, 0, 0},
    {RD_RudderAngle, 1, 0, 2, 0, 0},
    {RD_RudderAngle, 0.5, 0, 2, 0, 1},
    {RD_SOG, 9.9, 0, 40, 0, 0},
    {RD_SetDriftDir, 3.14159265, 0, 6.2831853, 0, 0},
    {RD_SetDriftSpeed, 1, 0, 10, 0, 0},
    {RD_SpeedGroundLongitudinal, 1, 0, 10, 0, 0},
    {RD_SpeedGroundTransverse, -0.1, -1, 1, 0, 0},
    {RD_SpeedGroundTransverseStern, -0.1, -1, 1, 0, 0},
    {RD_SpeedWaterLongitudinal, 1, 0, 10, 0, 0},
    {RD_SpeedWaterReferenced, 1, 0, 10, 0, 0},
    {RD_SpeedWaterTransverse, 1, 0, 10, 0, 0},
    {RD_SpeedWaterTransverseStern, 1, 0, 10, 0, 0},
    {RD_TankCapacity, 100, 100, 200, 0, 0},
    {RD_TankCapacity, 200, 100, 400, 0, 1},
    {RD_Temperature, 279, 273, 320, 0, 0},
    {RD_TimeSource, 0, 0, 1, 0, 0},
    {RD_UTC, 43200, 0, 86401, 0, 0},
    {RD_UTCLocalOffset, 0, -60, 60, 0, 0},
    {RD_WaterDepth, 10, 0.5, 100, 0, 0},
    {RD_WaterDepthOffset, 0.1, 0, 4, 0, 0},
    {RD_WaterDepthOffset, 200, 100, 300, 0, 0},
    {RD_WindDirection, 3.14159265, 0, 6.2831853, 0, 0},
    {RD_WindDirection, 3.14159265, 0, 6.2831853, 0, 1},
    {RD_WindDirection, 3.14159265, 0, 6.2831853, 0, 2},
    {RD_WindSpeed, 5, 0, 10, 0, 0},
    {RD_WindSpeed, 6, 0, 20, 0, 1},
    {RD_WindSpeed, 7, 0, 30, 0, 2},
    {RD_WptClosingVelocity, 11.1, 5, 25, 0, 0},
    {RD_WptDestLatitudeWGS84, 52, -89, 89, 0, 0},
    {RD_WptDestLongitudeWGS84, -1, -179.99, 179.99, 0, 0},
    {RD_WptIDDest, 2, 2, 2, 0, 0},
    {RD_WptIDOrigin, 1, 1, 1, 0, 0},
    {RD_XTE, 200, 0, 500, 0, 0},
    {RD_XTEPosMode, 0, 0, 1, 0, 0},
};
// clang-format on

}  // namespace

// The order of the three additions is the order in which publish writes, so moving a table changes
// the write sequence. The repository pointer is only stored here; nothing is written until publish
// is called.
RepositorySimulator::RepositorySimulator(IRepository* repository) : repository_(repository) {
  auto add = [this](const SimulatedItem& s) {
    addItem(s.item, s.value, s.minimum, s.maximum, s.reference, s.instance);
  };
  for (const SimulatedItem& s : kItemsBeforeSatellites) add(s);
  // Seven rows for each of eight satellites, with the satellite number as instance. Where minimum
  // equals maximum, randomise leaves the value as it is: satellite 3 keeps PRN 3 and lookup 3.
  // Only the SNR row has a real range, 0 to 50.
  for (uint8_t i = 0; i < 8; ++i) {
    const double n = i;
    addItem(RD_GNSS_SatAzimuth, 1, 1, 1, 0, i);
    addItem(RD_GNSS_SatElevation, 1, 1, 1, 0, i);
    addItem(RD_GNSS_SatPRN, n, n, n, 0, i);
    addItem(RD_GNSS_SatPRNStatus, 1, 1, 1, 0, i);
    addItem(RD_GNSS_SatRangeResidual, 1, 1, 1, 0, i);
    addItem(RD_GNSS_SatSNR, 5, 0, 50, 0, i);
    addItem(RD_GNSS_SatSolutionLookup, n, n, n, 0, i);
  }
  for (const SimulatedItem& s : kItemsAfterSatellites) add(s);
}

// Appends without looking for an existing row, so adding the same item, reference and instance
// twice makes publish write both, the later one last.
void RepositorySimulator::addItem(int32_t item, double value, double minimum, double maximum,
                                  uint8_t reference, uint8_t instance) {
  items_.push_back({item, value, minimum, maximum, reference, instance});
}

void RepositorySimulator::publish() {
  for (const SimulatedItem& s : items_) {
    const auto position = static_cast<uint32_t>(s.item);
    // The list holds plain doubles; the item number selects how the value is converted for the
    // repository, and also serves as the write position.
    const ReposValue_s value = valueFromReal(position, s.value);
    repository_->write(&value, position, s.reference, s.instance, kPriority);
  }
}

// All items share one fraction, so they sit at the same relative place in their ranges. With the
// draw 814724 the fraction is 0.814724, and a battery voltage between 9.5 and 14.4 becomes 9.5 +
// 0.814724 x 4.9, about 13.49. The current value plays no part, so calling this again changes
// nothing.
void RepositorySimulator::randomise() {
  const double fraction = static_cast<double>(freshDraw()) / kDrawRange;
  for (SimulatedItem& s : items_) s.value = s.minimum + fraction * (s.maximum - s.minimum);
}

// The static initialiser runs once, even if several threads arrive together, and later calls
// return the stored number.
uint32_t RepositorySimulator::freshDraw() {
  static const uint32_t draw = [] {
    std::mt19937 generator;
    // Multiply and keep the upper half; the low halves below 2^32 mod (range + 1) are the ones
    // that would favour some results, and are drawn again.
    constexpr uint64_t span = kDrawRange + 1;
    // For a span of 1,000,001 this is 963002, so fewer than one draw in 4000 is rejected.
    constexpr uint32_t threshold = static_cast<uint32_t>((uint64_t{1} << 32) % span);
    for (;;) {
      // The product needs 64 bits. The default-seeded generator first gives 3499211612; times
      // 1,000,001 that leaves 814724 in the upper half and 2175945308 in the lower, which is above
      // the threshold, so the first pass already returns.
      const uint64_t product = uint64_t{generator()} * span;
      if (static_cast<uint32_t>(product) >= threshold) return static_cast<uint32_t>(product >> 32);
    }
  }();
  return draw;
}

}  // namespace Pelorvane
