// Records and decoders of the reports a device sends on its own: start-up status, error report,
// system status, analogue sample and negative acknowledgement. Content first (the header's
// error is not tested); each returns 0, -1137 (not a reply frame; record untouched) or -1140.
// Any thread.
#pragma once

#include <cstdint>

#include "commands/DecodeAck.h"

namespace Pelorvane {

inline constexpr uint32_t kReportKeyStartupStatus = 0xA0F0;
inline constexpr uint32_t kReportKeyErrorReport = 0xA0F1;
inline constexpr uint32_t kReportKeySystemStatus = 0xA0F2;
inline constexpr uint32_t kReportKeyAnalogueSample = 0xA0F3;
inline constexpr uint32_t kReportKeyNegativeAck = 0xA0F4;

inline constexpr uint32_t kErrorReportMaxData = 209;
inline constexpr uint32_t kMaxIndividualBuffers = 16;
inline constexpr uint32_t kMaxUnifiedBuffers = 8;
inline constexpr uint32_t kAnalogueSampleContent = 40;

struct DecodeStartupStatus_s {
  DecodeAck_s ack;
  uint32_t firmwareVersion;  // three decimal places
  uint32_t resetFlags;       // why the device last reset
};

struct DecodeErrorReport_s {
  DecodeAck_s ack;
  uint32_t count;
  uint8_t data[kErrorReportMaxData];
};

struct IndividualBufferStatus_s {
  uint8_t rxBandwidth;
  uint8_t rxLoading;
  uint8_t rxFiltered;
  uint8_t rxDropped;
  uint8_t txBandwidth;
  uint8_t txLoading;
};

struct UnifiedBufferStatus_s {
  uint8_t bandwidth;
  uint8_t deleted;
  uint8_t loading;
  uint8_t pointerLoading;
};

struct DecodeSystemStatus_s {
  DecodeAck_s ack;
  uint32_t individualCount;
  IndividualBufferStatus_s individual[kMaxIndividualBuffers];
  uint32_t unifiedCount;
  UnifiedBufferStatus_s unified[kMaxUnifiedBuffers];
  // Optional tail; kept as the caller set them when the report leaves them out.
  uint8_t canRxErrorCount;
  uint8_t canTxErrorCount;
  uint8_t canStatus;
  uint16_t operatingMode;
};

struct DecodeAnalogueSampleReport_s {
  DecodeAck_s ack;
  uint8_t raw[kAnalogueSampleContent];  // the content as received
  uint8_t gaugeId;
  uint8_t sampleNumber;
  uint8_t currentFeedLevel;
  uint8_t validityFlags;
  uint32_t voltageAdcSum;
  uint32_t voltageDivisor;
  uint32_t voltageScaled;
  uint32_t voltageCalibrated;
  uint32_t currentAdcSum;
  uint32_t currentDivisor;
  uint32_t currentScaled;
  uint32_t currentCalibrated;
  uint32_t senderMilliohms;
};

struct DecodeNegativeAck_s {
  DecodeAck_s ack;
  uint32_t uniqueId;  // e.g. the command identifier the device cannot carry out
};

// 17 bytes (flags as one byte) or 20 bytes (flags as 32 bits).
int32_t decodeStartupStatus(const PeloBuf_s* frame, DecodeStartupStatus_s* record);
// Count below 210, then exactly that many bytes.
int32_t decodeErrorReport(const PeloBuf_s* frame, DecodeErrorReport_s* record);
// At most 16 individual and 8 unified entries (else both counts 0), then an optional CAN block
// (3 bytes) and operating mode (2 bytes): 0, 2, 3 or 5 bytes may follow the lists.
int32_t decodeSystemStatus(const PeloBuf_s* frame, DecodeSystemStatus_s* record);
// Exactly 54 bytes.
int32_t decodeAnalogueSampleReport(const PeloBuf_s* frame, DecodeAnalogueSampleReport_s* record);
// Spreads `raw` into the fields: four bytes, then nine 32-bit values, least significant first.
void unpackAnalogueSampleValues(DecodeAnalogueSampleReport_s* record);
// Exactly 18 bytes.
int32_t decodeNegativeAck(const PeloBuf_s* frame, DecodeNegativeAck_s* record);

}  // namespace Pelorvane
