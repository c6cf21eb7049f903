/*
 * Packs an equation, a table of points and a name into one exactly sized block. The counts and
 * coefficients are checked before anything is allocated; a point that does not fit is only found
 * while the block is being filled, and the unique_ptr then frees it on return. The length is
 * written last, so a failed call leaves the caller's value alone.
 */
#include "gauges/catalogue/GaugeDeviceRecord.h"

#include <cstring>

namespace Pelorvane {
namespace {

constexpr double kMillionths = 1000000.0;
constexpr double kThousandths = 1000.0;

// Shifting an unsigned copy puts the low byte first on any host and keeps the two's complement
// form: -11019 becomes F5 D4 FF FF FF FF FF FF.
void putInt64(uint8_t* at, int64_t value) {
  const auto bits = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

std::optional<int64_t> scaleTruncated(double value, double factor) {
  const double product = value * factor;
  // [-2^63, 2^63) is exactly what converts; NaN fails both comparisons.
  if (!(product >= -0x1p63 && product < 0x1p63)) return std::nullopt;
  return static_cast<int64_t>(product);
}

std::unique_ptr<uint8_t[]> buildGaugeDeviceRecord(const GaugeEquationPart& equation,
                                                  const InterpolationTable& table,
                                                  const std::string& name, uint32_t& length) {
  if (name.size() > kMaxGaugeRecordNameBytes || table.size() > kMaxGaugeRecordPoints) return {};
  const auto c1 = scaleTruncated(equation.coefficient1, kMillionths);
  const auto c2 = scaleTruncated(equation.coefficient2, kMillionths);
  if (!c1 || !c2) return {};

  const auto points = static_cast<uint32_t>(table.size());
  const auto nameBytes = static_cast<uint32_t>(name.size());
  // Cannot overflow after the limits above: at most 24 + 16 * 255 + 255 = 4359 bytes.
  const uint32_t size = kGaugeRecordHeaderSize + kGaugeRecordPointSize * points + nameBytes;
  auto record = std::make_unique<uint8_t[]>(size);
  uint8_t* at = record.get();
  putInt64(at, *c1);
  putInt64(at + 8, *c2);
  at[16] = equation.marker;
  at[17] = equation.flag;
  at[18] = static_cast<uint8_t>(nameBytes);
  at[19] = 0x00;
  at[20] = 0x00;
  at[21] = 0xFD;
  at[22] = 0xFD;
  at[23] = static_cast<uint8_t>(points);
  at += kGaugeRecordHeaderSize;
  for (const InterpolationPoint& p : table.points()) {
    const auto x = scaleTruncated(p.getX(), kThousandths);
    const auto y = scaleTruncated(p.getY(), kThousandths);
    if (!x || !y) return {};
    putInt64(at, *x);
    putInt64(at + 8, *y);
    at += kGaugeRecordPointSize;
  }
  if (nameBytes > 0) std::memcpy(at, name.data(), nameBytes);
  length = size;
  return record;
}

}  // namespace Pelorvane
