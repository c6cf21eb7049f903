// A finished mass data transfer of analogue samples as values: the sample header that the
// transfer announced (structure variant 0x1000) and every sample scaled by it. Made on the
// receive worker, then owned and read by one observer.
#pragma once

#include <cstdint>
#include <vector>

namespace Pelorvane {

class MDT_Deserialiser;

inline constexpr uint32_t kMdtSampleHeaderVariant = 0x1000;

// 40 bytes as the device sends them; the carried bytes are kept, not interpreted.
struct MdtDataHeader {
  uint8_t carried0[8];
  uint32_t sampleCount;
  uint32_t samplePeriodNs;
  int32_t rangeMinimum;
  int32_t rangeMaximum;
  uint8_t carried24[5];
  int8_t decimalExponent;
  uint8_t carried30;
  uint8_t bitCount;
  uint8_t carried32[8];
};
static_assert(sizeof(MdtDataHeader) == 40);

// What a message holds when the transfer carries no sample header.
MdtDataHeader makeDefaultMdtHeader();

class IMDT_Data {
 public:
  virtual ~IMDT_Data() = default;
  // Both throw std::out_of_range for an index at or beyond count().
  virtual double value(int index) const = 0;
  virtual uint16_t rawValue(int index) const = 0;
  virtual int count() const = 0;
  virtual void header(MdtDataHeader& out) const = 0;
  virtual uint8_t channelId() const = 0;
};

class MDTMessage : public IMDT_Data {
 public:
  // value = offset + raw x scale, with offset = minimum x 10^exponent and scale = (maximum -
  // minimum) x 10^exponent / 2^bits (divided by 125.5531 more for channels 12 to 19). A
  // descriptor of another variant, or too short for the whole header, gives no samples and the
  // default header; samples are taken only as far as the data reach.
  MDTMessage(const MDT_Deserialiser& transfer, uint8_t channelId);

  double value(int index) const override;
  uint16_t rawValue(int index) const override;
  int count() const override { return static_cast<int>(values_.size()); }
  void header(MdtDataHeader& out) const override { out = header_; }
  uint8_t channelId() const override { return channelId_; }

 private:
  std::vector<double> values_;
  std::vector<uint16_t> rawSamples_;
  MdtDataHeader header_;
  uint8_t channelId_;
};

}  // namespace Pelorvane
