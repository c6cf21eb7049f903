// Reply records and decoders of a device's identity and basic state: hardware information,
// operating mode, total operating time, NMEA 2000 product information (whole or in parts), CAN
// configuration and the CAN information texts. Each decoder takes (frame, caller's record) and
// returns 0, -1137 (not a reply frame; record untouched), -1140 (content does not match the
// layout exactly) or the device's error where the reply's rule says so. Any thread.
#pragma once

#include <cstdint>

#include "commands/DecodeAck.h"
#include "foundation/CalendarTime.h"

namespace Pelorvane {

inline constexpr uint32_t kProductInfoWholeVariant = 17;
inline constexpr uint32_t kProductInfoTextSize = 33;
inline constexpr uint32_t kCanInfoTextMax = 70;

struct DecodeHardwareInfo_s {
  DecodeAck_s ack;
  uint32_t bootloaderVersion;  // two decimal places
  CalendarDate bootloaderDate;
  TimeOfDay bootloaderTime;
  uint32_t applicationVersion;  // three decimal places
  CalendarDate applicationDate;
  TimeOfDay applicationTime;
  uint32_t hardwareVersion;  // two decimal places
  TimeOfDay totalTime;       // hours not reduced modulo 24
  uint16_t modelSubId;
  uint16_t operatingMode;
};

struct DecodeOperatingMode_s {
  DecodeAck_s ack;
  uint32_t operatingMode;
};

struct DecodeTotalTime_s {
  DecodeAck_s ack;
  uint32_t valid;
  uint32_t seconds;
};

struct DecodeNMEAProductInfo_s {
  DecodeAck_s ack;
  uint32_t structureVariant;
  uint16_t n2kVersion;  // three decimal places
  uint16_t productCode;
  uint8_t certificationLevel;  // 0 = A, 1 = B
  uint8_t loadEquivalency;     // units of 50 mA
  char modelId[kProductInfoTextSize];
  char softwareVersion[kProductInfoTextSize];
  char modelVersion[kProductInfoTextSize];
  char modelSerialCode[kProductInfoTextSize];
};

struct DecodeNMEAProductInfoPart1_s {
  DecodeAck_s ack;
  uint16_t n2kVersion;
  uint16_t productCode;
  uint8_t certificationLevel;
  uint8_t loadEquivalency;
};

struct DecodeNMEAProductInfoText_s {
  DecodeAck_s ack;
  char text[kProductInfoTextSize];
};

struct DecodeCANConfig_s {
  DecodeAck_s ack;
  uint8_t preferredAddress;  // 0 to 251, or 255
  uint8_t name[8];           // the 64-bit NAME, least significant byte first
  uint8_t previousAddress;   // claimed before the last restart
  uint8_t currentAddress;
  uint8_t addressClaimed;  // since the last restart
};

struct DecodeCANInfoField_s {
  DecodeAck_s ack;
  uint8_t encoding;  // 1 = ASCII
  uint8_t textLength;
  char text[kCanInfoTextMax + 1];
};

// Error first: a device error is returned before any content is read. 36 bytes.
int32_t decodeHardwareInfo(const PeloBuf_s* frame, DecodeHardwareInfo_s* record);
// Content first: 16 bytes.
int32_t decodeOperatingMode(const PeloBuf_s* frame, DecodeOperatingMode_s* record);
// Content first: 18 bytes; otherwise valid flag and time are 0.
int32_t decodeTotalTime(const PeloBuf_s* frame, DecodeTotalTime_s* record);
// Content first: 152 bytes with variant 17; with any other variant only the variant is read and
// the reply must be exactly 18 bytes.
int32_t decodeNMEAProductInfo(const PeloBuf_s* frame, DecodeNMEAProductInfo_s* record);
int32_t decodeNMEAProductInfoPart1(const PeloBuf_s* frame, DecodeNMEAProductInfoPart1_s* record);
int32_t decodeNMEAProductInfoText(const PeloBuf_s* frame, DecodeNMEAProductInfoText_s* record);
// Content first: 26 bytes.
int32_t decodeCANConfig(const PeloBuf_s* frame, DecodeCANConfig_s* record);
// Error first (text length 0). A text over 70 bytes gives -1095; 16 + text length bytes.
int32_t decodeCANInfoField(const PeloBuf_s* frame, DecodeCANInfoField_s* record);

}  // namespace Pelorvane
