// The gauge device record: the bytes a gauge becomes inside a device's configuration image,
// where the device applies the characteristic itself. Length 24 + 16*k + n, integers signed and
// little-endian, no gaps:
//   0  int64  coefficient 1 in millionths        16 u8  equation marker (0xFA catalogue, 0 custom)
//   8  int64  coefficient 2 in millionths        17 u8  equation flag
//  18  u8     name length n                      19 4   00 00 FD FD
//  23  u8     point count k                      24 16k points: input*1000, output*1000 (int64)
//  24+16k n   the name's bytes, no terminator
// Every scaled value is the double product truncated toward zero, never rounded: a coefficient of
// -0.015967 becomes -15966. The configuration reader finds the key through bytes 18 and 23.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gauges/catalogue/InterpolationTable.h"

namespace Pelorvane {

inline constexpr uint32_t kGaugeRecordHeaderSize = 24;
inline constexpr uint32_t kGaugeRecordPointSize = 16;
inline constexpr uint8_t kCatalogueEquationMarker = 0xFA;
inline constexpr uint8_t kCustomEquationMarker = 0x00;
// The record holds both counts in one byte each.
inline constexpr size_t kMaxGaugeRecordNameBytes = 255;
inline constexpr size_t kMaxGaugeRecordPoints = 255;

// value * factor truncated toward zero; empty when the product is not a number or does not fit
// 64 bits.
std::optional<int64_t> scaleTruncated(double value, double factor);

struct GaugeEquationPart {
  double coefficient1 = 0;
  double coefficient2 = 0;
  uint8_t marker = kCustomEquationMarker;
  uint8_t flag = 0;
};

// Builds the record. Null, with `length` untouched, when the name is longer than 255 bytes, the
// table has more than 255 points, or a scaled value does not fit: the record cannot hold them,
// and a cut record would name another gauge or carry other points.
std::unique_ptr<uint8_t[]> buildGaugeDeviceRecord(const GaugeEquationPart& equation,
                                                  const InterpolationTable& table,
                                                  const std::string& name, uint32_t& length);

}  // namespace Pelorvane
