// Records and decoders of the bootloader replies: the connect reply (RUV 0xA5) that describes
// the bootloader and, when present, the main application; and the codec replies (0xA7) of
// erase, write, read and CRC, with the unsolicited erase progress report (key 0xA7F0). Results
// are 0, -1137 (not a usable reply), -1139 (unknown bootloader information variant), -1140
// (content does not match the layout), -1998 (missing frame or record) or the positive 1202 (a
// main-application part of an unknown variant). Any thread.
#pragma once

#include <cstdint>

#include "commands/DecodeAck.h"
#include "foundation/CalendarTime.h"

namespace Pelorvane {

inline constexpr uint32_t kBootMaxData = 128;

inline constexpr uint32_t kKeyBootConnect = 0xA500;
inline constexpr uint32_t kKeyBootFinaliseFlash = 0xA503;
inline constexpr uint32_t kKeyBootReSync = 0xA510;
inline constexpr uint32_t kKeyBootEraseFlash = 0xA701;
inline constexpr uint32_t kKeyBootWriteFlash = 0xA702;
inline constexpr uint32_t kKeyBootEraseFlashV2 = 0xA703;
inline constexpr uint32_t kKeyBootReadFlash = 0xA704;
inline constexpr uint32_t kKeyBootCrcFlash = 0xA705;
inline constexpr uint32_t kKeyBootWriteEEPROM = 0xA706;
inline constexpr uint32_t kKeyBootReadEEPROM = 0xA707;
inline constexpr uint32_t kKeyBootEraseReport = 0xA7F0;

struct DecodeBootConnect_s {
  DecodeAck_s ack;
  uint8_t bootloaderPart;      // 1 when the bootloader part was decoded
  uint32_t bootloaderVariant;  // 1 or 4
  uint32_t serialId;
  uint32_t hardwareId;  // bits 16-31 platform, 8-15 PCB, 0-7 BOM
  uint32_t bootloaderCrcId;
  uint16_t bootloaderVersion;
  CalendarDate bootloaderDate;
  TimeOfDay bootloaderTime;
  uint32_t bootloaderSize;  // bytes
  uint8_t codecGatewayToPc;
  uint8_t codecPcToGateway;
  uint8_t microArchitecture;
  uint8_t blockCapacity;
  uint32_t flashSize;
  uint8_t uniqueId[12];
  uint8_t macAddress[8];        // all 0xFF when the reply carries none
  uint8_t applicationPart;      // 1 when the main-application part was decoded
  uint32_t applicationVariant;  // 2
  uint32_t applicationCrcId;
  uint16_t applicationVersion;
  CalendarDate applicationDate;
  TimeOfDay applicationTime;
  uint16_t modelId;
  uint16_t modelSubId;
};

struct DecodeBootResult_s {
  DecodeAck_s ack;
  uint32_t startAddress;
  uint32_t size;
};

// Erase V2: section start, section last address, section size. CRC: start, size, CRC-32.
struct DecodeBootCrc_s {
  DecodeAck_s ack;
  uint32_t values[3];
};

struct DecodeBootRead_s {
  DecodeAck_s ack;
  uint32_t startAddress;
  uint32_t size;
  uint8_t data[kBootMaxData];
};

struct DecodeBootEraseFlashV2Report_s {
  DecodeAck_s ack;
  uint16_t step;
  uint16_t stepCount;
  uint32_t sectorStart;
  uint32_t sectorLast;
  uint32_t sectorSize;  // 0 when the sector could not be erased
};

// A header-only acknowledgement (length byte 12) gives 0 with neither part decoded.
int32_t decodeBootloaderConnect(const PeloBuf_s* frame, DecodeBootConnect_s* record);
// Page start and size, exactly.
int32_t decodeBootEraseFlash(const PeloBuf_s* frame, DecodeBootResult_s* record);
// Three words, exactly.
int32_t decodeBootCrcFlash(const PeloBuf_s* frame, DecodeBootCrc_s* record);
// Start address and a one-byte size, exactly.
int32_t decodeBootWriteResult(const PeloBuf_s* frame, DecodeBootResult_s* record);
// Start address, size (above 128: -1140) and that many bytes, exactly.
int32_t decodeBootRead(const PeloBuf_s* frame, DecodeBootRead_s* record);
// The erase progress report, exactly 16 bytes.
int32_t decodeBootCodecReport(const PeloBuf_s* frame, DecodeBootEraseFlashV2Report_s* record);

}  // namespace Pelorvane
