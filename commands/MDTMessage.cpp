/*
 * Turns a mass data transfer into scaled samples. The constructor does all the work: it checks the
 * descriptor's variant and length, decodes the header, then reads the data as 16-bit raw values
 * and stores each beside its scaled value. The two sample vectors grow together, so one bound,
 * count(), serves both accessors.
 */
#include "commands/MDTMessage.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "commands/MDT_Deserialiser.h"
#include "foundation/ByteReader.h"

namespace Pelorvane {
namespace {

constexpr uint64_t kHeaderOffset = 4;

// Reads 40 bytes from p without a length check, so the caller must make sure they are there.
// Numbers are assembled as little-endian whatever the host's byte order.
MdtDataHeader parseHeader(const uint8_t* p) {
  MdtDataHeader h{};
  std::memcpy(h.carried0, p, 8);
  h.sampleCount = readU32LE(p, 8);
  h.samplePeriodNs = readU32LE(p, 12);
  h.rangeMinimum = static_cast<int32_t>(readU32LE(p, 16));
  h.rangeMaximum = static_cast<int32_t>(readU32LE(p, 20));
  std::memcpy(h.carried24, p + 24, 5);
  h.decimalExponent = static_cast<int8_t>(p[29]);
  h.carried30 = p[30];
  h.bitCount = p[31];
  std::memcpy(h.carried32, p + 32, 8);
  return h;
}

}  // namespace

MdtDataHeader makeDefaultMdtHeader() {
  MdtDataHeader h{};
  h.samplePeriodNs = 1;
  h.rangeMaximum = 1000000;
  h.decimalExponent = 1;
  h.carried30 = 8;
  h.bitCount = 8;
  return h;
}

MDTMessage::MDTMessage(const MDT_Deserialiser& transfer, uint8_t channelId)
    : header_(makeDefaultMdtHeader()), channelId_(channelId) {
  const PeloBuf_s& descriptor = transfer.descriptor();
  ByteReader variant(descriptor);
  if (variant.readU32Checked() != kMdtSampleHeaderVariant || variant.error() != 0) return;
  if (descriptor.length < kHeaderOffset + sizeof(MdtDataHeader)) return;
  header_ = parseHeader(descriptor.data + kHeaderOffset);

  const double m = std::pow(10.0, header_.decimalExponent);
  const double d = std::ldexp(1.0, header_.bitCount);
  // The maximum becomes a double before the subtraction, so a range wider than int32_t cannot
  // overflow. With range -100 to 100, exponent 0 and 8 bits, scale is 200 / 256 = 0.78125 and
  // offset -100, so raw 128 gives 0.
  double scale = (static_cast<double>(header_.rangeMaximum) - header_.rangeMinimum) * m / d;
  const double offset = header_.rangeMinimum * m;
  if (channelId >= 12 && channelId < 20) scale /= 125.5531;

  // A header may announce more samples than the transfer carries; those are not invented.
  const PeloBuf_s& data = transfer.data();
  // The data are empty while the transfer still has gaps, which leaves the parsed header with no
  // samples.
  const uint64_t available = (data.length + 1) / 2;
  const uint64_t count = std::min<uint64_t>(header_.sampleCount, available);
  values_.reserve(count);
  rawSamples_.reserve(count);
  ByteReader samples(data);
  for (uint64_t i = 0; i < count; ++i) {
    const uint16_t raw = samples.readU16();
    rawSamples_.push_back(raw);
    values_.push_back(offset + raw * scale);
  }
}

double MDTMessage::value(int index) const {
  if (index < 0 || index >= count()) throw std::out_of_range("MDTMessage::value");
  return values_[index];
}

uint16_t MDTMessage::rawValue(int index) const {
  if (index < 0 || index >= count()) throw std::out_of_range("MDTMessage::rawValue");
  return rawSamples_[index];
}

}  // namespace Pelorvane
