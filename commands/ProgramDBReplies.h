// Records and decoders of the ProgramDB replies (RUV 0xA3): the sector a device selected, the
// CRC it calculated when finalising, and a block read back. Results are 0, -1137 (not a reply
// frame), -1140 (content does not match the layout), -1998 (missing frame or record) or the
// device's error where stated. Any thread.
#pragma once

#include <cstdint>

#include "commands/DecodeAck.h"

namespace Pelorvane {

inline constexpr uint32_t kProgramDBNoSector = 0x100000;
inline constexpr uint32_t kProgramDBMaxBlock = 128;

inline constexpr uint32_t kKeyProgramDBSetSector = 0xA300;
inline constexpr uint32_t kKeyProgramDBErase = 0xA301;
inline constexpr uint32_t kKeyProgramDBWriteVerify = 0xA302;
inline constexpr uint32_t kKeyProgramDBFinalise = 0xA303;
inline constexpr uint32_t kKeyProgramDBRead = 0xA304;

struct DecodeProgramDBSector_s {
  DecodeAck_s ack;
  uint32_t sectorId;  // kProgramDBNoSector until a reply is decoded
  uint32_t sectorSize;
  uint8_t blockCapacity;  // bytes per transfer block
};

struct DecodeProgramDBFinalise_s {
  DecodeAck_s ack;
  uint32_t sectorId;
  uint32_t sectorCrc;  // as the device calculated it
};

struct DecodeProgramDBRead_s {
  DecodeAck_s ack;
  uint32_t sectorId;
  uint32_t addressOffset;
  uint32_t blockSize;
  uint8_t block[kProgramDBMaxBlock];
};

// Exactly 9 content bytes; the device's error reaches the caller through the command.
int32_t decodeProgramDBSetSector(const PeloBuf_s* frame, DecodeProgramDBSector_s* record);
// The device's error first; then exactly 8 content bytes.
int32_t decodeProgramDBFinalise(const PeloBuf_s* frame, DecodeProgramDBFinalise_s* record);
// The device's error first; a block size above 128 gives -1137; then the exact layout.
int32_t decodeProgramDBRead(const PeloBuf_s* frame, DecodeProgramDBRead_s* record);

}  // namespace Pelorvane
