/*
 * Builds the request bytes for the configuration flash and the bootloader. Each encoder names its
 * identifier, command and payload size to a RequestWriter, chains the fields in wire order and
 * returns the writer's result. The declared size must equal the bytes appended, since it goes into
 * the length byte ahead of them. Flash and EEPROM share one write and one read helper and differ
 * only in the command byte.
 */
#include "commands/ProgramRequests.h"

#include "commands/BootloaderReplies.h"
#include "commands/ProgramDBReplies.h"
#include "commands/RequestWriter.h"

namespace Pelorvane {
namespace {

// Requests go out under 0xA4, while the ProgramDB replies come back under 0xA3.
constexpr uint8_t kProgramDBRequest = 0xA4;
constexpr uint8_t kBootBaseRequest = 0xA6;
constexpr uint8_t kBootCodecRequest = 0xA8;
// The payload is four address bytes, one size byte and the data: 128 data bytes make 133, and the
// length byte reads 134.
int32_t encodeBootWrite(PeloBuf_s* buffer, uint8_t command, uint32_t address, const uint8_t* data,
                        uint32_t size) {
  // Checked before the writer is created, so a refusal leaves the buffer untouched and the cast to
  // one byte below cannot lose bits.
  if (size > kBootMaxData) return ZVR_BOOT_DATA_TOO_LONG;
  return RequestWriter(buffer, kBootCodecRequest, command, 5 + size)
      .u32(address)
      .u8(static_cast<uint8_t>(size))
      .bytes(data, size)
      .result();
}

// The payload stays at five bytes whatever the size, because size only states how many bytes the
// reply should carry.
int32_t encodeBootRead(PeloBuf_s* buffer, uint8_t command, uint32_t address, uint32_t size) {
  if (size > kBootMaxData) return ZVR_BOOT_DATA_TOO_LONG;
  return RequestWriter(buffer, kBootCodecRequest, command, 5)
      .u32(address)
      .u8(static_cast<uint8_t>(size))
      .result();
}

}  // namespace

int32_t encodeProgramDBSetSector(PeloBuf_s* buffer, uint32_t sectorId) {
  return RequestWriter(buffer, kProgramDBRequest, 0x00, 4).u32(sectorId).result();
}

int32_t encodeProgramDBErase(PeloBuf_s* buffer) {
  return RequestWriter(buffer, kProgramDBRequest, 0x01, 0).result();
}

int32_t encodeProgramDBWriteVerify(PeloBuf_s* buffer, uint32_t addressOffset, const uint8_t* block,
                                   uint32_t blockSize) {
  // The size travels in one byte, and the whole payload must stay below 224 bytes.
  if (blockSize + 5 > kMaxRequestPayload) return ZVR_REQUEST_TOO_LONG;
  // A block of 218 bytes gives a payload of 223 and is sent; 219 gives 224 and was refused above.
  return RequestWriter(buffer, kProgramDBRequest, 0x02, blockSize + 5)
      .u32(addressOffset)
      .u8(static_cast<uint8_t>(blockSize))
      .bytes(block, blockSize)
      .result();
}

int32_t encodeProgramDBFinalise(PeloBuf_s* buffer, uint32_t expectedCrc) {
  return RequestWriter(buffer, kProgramDBRequest, 0x03, 4).u32(expectedCrc).result();
}

int32_t encodeProgramDBRead(PeloBuf_s* buffer, uint32_t addressOffset, uint8_t blockSize) {
  return RequestWriter(buffer, kProgramDBRequest, 0x04, 5)
      .u32(addressOffset)
      .u8(blockSize)
      .result();
}

int32_t encodeBootloaderConnect(PeloBuf_s* buffer, uint8_t fullAcknowledge) {
  return RequestWriter(buffer, kBootBaseRequest, 0x00, 1).u8(fullAcknowledge).result();
}

int32_t encodeBootFinaliseFlash(PeloBuf_s* buffer) {
  return RequestWriter(buffer, kBootBaseRequest, 0x03, 0).result();
}

int32_t encodeBootReSync(PeloBuf_s* buffer) {
  return RequestWriter(buffer, kBootBaseRequest, 0x10, 0).result();
}

int32_t encodeBootEraseFlash(PeloBuf_s* buffer, uint32_t pageAddress) {
  return RequestWriter(buffer, kBootCodecRequest, 0x01, 4).u32(pageAddress).result();
}

// The second value is an address, not a count: the section from 0x100 to 0x1FF is sent as exactly
// those two numbers.
int32_t encodeBootEraseFlashV2(PeloBuf_s* buffer, uint32_t sectionStart, uint32_t sectionLast) {
  return RequestWriter(buffer, kBootCodecRequest, 0x03, 8)
      .u32(sectionStart)
      .u32(sectionLast)
      .result();
}

int32_t encodeBootWriteFlash(PeloBuf_s* buffer, uint32_t address, const uint8_t* data,
                             uint32_t size) {
  return encodeBootWrite(buffer, 0x02, address, data, size);
}

int32_t encodeBootReadFlash(PeloBuf_s* buffer, uint32_t address, uint32_t size) {
  return encodeBootRead(buffer, 0x04, address, size);
}

// The size takes four bytes and has no 128-byte limit, as no flash data travels in either
// direction.
int32_t encodeBootCrcFlash(PeloBuf_s* buffer, uint32_t startAddress, uint32_t size) {
  return RequestWriter(buffer, kBootCodecRequest, 0x05, 8).u32(startAddress).u32(size).result();
}

int32_t encodeBootWriteEEPROM(PeloBuf_s* buffer, uint32_t address, const uint8_t* data,
                              uint32_t size) {
  return encodeBootWrite(buffer, 0x06, address, data, size);
}

int32_t encodeBootReadEEPROM(PeloBuf_s* buffer, uint32_t address, uint32_t size) {
  return encodeBootRead(buffer, 0x07, address, size);
}

}  // namespace Pelorvane
