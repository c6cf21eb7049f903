// Request encoders of the ProgramDB commands (RUV 0xA4), the bootloader base commands (0xA6)
// and the bootloader codec commands (0xA8): identifier, length (payload + 1), command
// identifier, payload little-endian, written from the start of the caller's buffer. Results are
// 0, -1076 (a ProgramDB block too long for one request), -2240 (boot data or a read above 128
// bytes; nothing written), -1389 (data missing) or -1398 (buffer full). Any thread.
#pragma once

#include <cstdint>

#include "foundation/PeloBuf.h"

namespace Pelorvane {

int32_t encodeProgramDBSetSector(PeloBuf_s* buffer, uint32_t sectorId);
int32_t encodeProgramDBErase(PeloBuf_s* buffer);
int32_t encodeProgramDBWriteVerify(PeloBuf_s* buffer, uint32_t addressOffset, const uint8_t* block,
                                   uint32_t blockSize);
int32_t encodeProgramDBFinalise(PeloBuf_s* buffer, uint32_t expectedCrc);
int32_t encodeProgramDBRead(PeloBuf_s* buffer, uint32_t addressOffset, uint8_t blockSize);

// fullAcknowledge 1 asks for the whole description, 0 for the reply header only.
int32_t encodeBootloaderConnect(PeloBuf_s* buffer, uint8_t fullAcknowledge);
int32_t encodeBootFinaliseFlash(PeloBuf_s* buffer);
int32_t encodeBootReSync(PeloBuf_s* buffer);

int32_t encodeBootEraseFlash(PeloBuf_s* buffer, uint32_t pageAddress);
int32_t encodeBootEraseFlashV2(PeloBuf_s* buffer, uint32_t sectionStart, uint32_t sectionLast);
int32_t encodeBootWriteFlash(PeloBuf_s* buffer, uint32_t address, const uint8_t* data,
                             uint32_t size);
int32_t encodeBootReadFlash(PeloBuf_s* buffer, uint32_t address, uint32_t size);
int32_t encodeBootCrcFlash(PeloBuf_s* buffer, uint32_t startAddress, uint32_t size);
int32_t encodeBootWriteEEPROM(PeloBuf_s* buffer, uint32_t address, const uint8_t* data,
                              uint32_t size);
int32_t encodeBootReadEEPROM(PeloBuf_s* buffer, uint32_t address, uint32_t size);

}  // namespace Pelorvane
