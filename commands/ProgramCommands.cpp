/*
 * Implements the commands for the program database, the bootloader and the MDT transfer request as
 * thin layers over shared bases. A constructor hands its base the caller's reply record, the
 * cipher, the command's key and the time-out, and each encode() passes the stored arguments to the
 * request encoder of its own command. encode() reads those members when it is called, so an
 * address, length or data block has to be set before then. Program database commands let the
 * caller choose the number of retries, while the bootloader constructors take none.
 */
#include "commands/ProgramCommands.h"

#include <cstring>

#include "commands/ProgramRequests.h"

namespace Pelorvane {

ProgramDBSetSector::ProgramDBSetSector(uint32_t sectorId, DecodeProgramDBSector_s* reply,
                                       Encrypt* cipher, uint32_t timeoutMs, uint32_t maxRetries)
    : ReplyCommand(reply, cipher, kKeyProgramDBSetSector, timeoutMs, maxRetries),
      sectorId_(sectorId) {
  // Marks the record as holding no sector until a reply fills it, so that a failed command is not
  // read as having selected one. A null record is skipped here.
  if (reply != nullptr) reply->sectorId = kProgramDBNoSector;
}

int ProgramDBSetSector::encode() { return encodeProgramDBSetSector(request(), sectorId_); }

ProgramDBErase::ProgramDBErase(DecodeAck_s* reply, Encrypt* cipher, uint32_t timeoutMs,
                               uint32_t maxRetries)
    : ReplyCommand(reply, cipher, kKeyProgramDBErase, timeoutMs, maxRetries) {}

int ProgramDBErase::encode() { return encodeProgramDBErase(request()); }

ProgramDBWriteVerify::ProgramDBWriteVerify(DecodeAck_s* reply, Encrypt* cipher, uint32_t timeoutMs,
                                           uint32_t maxRetries)
    : ReplyCommand(reply, cipher, kKeyProgramDBWriteVerify, timeoutMs, maxRetries) {}

// Copies the block, so the caller's buffer may go once this returns. A second call replaces the
// first block and does not append to it.
void ProgramDBWriteVerify::setData(const uint8_t* block, uint32_t length) {
  // With length 0 the range below is an empty one from null to null, which assign() accepts; the
  // stored block becomes empty.
  if (block == nullptr) length = 0;
  block_.assign(block, block + length);
}

// The length sent is the size of the stored copy, so it cannot disagree with the data.
int ProgramDBWriteVerify::encode() {
  return encodeProgramDBWriteVerify(request(), address_, block_.data(),
                                    static_cast<uint32_t>(block_.size()));
}

ProgramDBFinalise::ProgramDBFinalise(uint32_t expectedCrc, DecodeProgramDBFinalise_s* reply,
                                     Encrypt* cipher, uint32_t timeoutMs, uint32_t maxRetries)
    : ReplyCommand(reply, cipher, kKeyProgramDBFinalise, timeoutMs, maxRetries),
      expectedCrc_(expectedCrc) {}

int ProgramDBFinalise::encode() { return encodeProgramDBFinalise(request(), expectedCrc_); }

// The length is a single byte, so one command asks for at most 255 bytes and a longer range takes
// several commands.
ProgramDBRead::ProgramDBRead(uint32_t addressOffset, uint8_t length, DecodeProgramDBRead_s* reply,
                             Encrypt* cipher, uint32_t timeoutMs, uint32_t maxRetries)
    : ReplyCommand(reply, cipher, kKeyProgramDBRead, timeoutMs, maxRetries),
      address_(addressOffset),
      length_(length) {}

int ProgramDBRead::encode() { return encodeProgramDBRead(request(), address_, length_); }

// Keeps the bytes for the write commands, BootWriteFlash and BootWriteEEPROM. Both checks come
// before anything is stored, so a refused call leaves the earlier data and count as they were. A
// length of exactly kBootMaxData is accepted.
int Bootloader::setData(const uint8_t* data, uint32_t length) {
  if (length > kBootMaxData) return ZVR_BOOT_DATA_TOO_LONG;
  // Null is allowed only with length 0, which empties the data.
  if (data == nullptr && length > 0) return ZVR_TRUNCATED;
  // The length test keeps memcpy from being called with a null pointer, which is undefined even
  // for 0 bytes.
  if (length > 0) std::memcpy(data_, data, length);
  // Bytes of a longer earlier block stay in the array behind the new ones; this count is what
  // keeps them out of the request.
  byteCount_ = length;
  return ZVR_OK;
}

BootloaderConnect::BootloaderConnect(DecodeBootConnect_s* reply, Encrypt* cipher,
                                     uint32_t timeoutMs)
    : BootCommand(reply, cipher, kKeyBootConnect, timeoutMs) {}

// The mode is not a constructor argument, so the request carries whatever mode_ holds at this
// moment.
int BootloaderConnect::encode() { return encodeBootloaderConnect(request(), mode_); }

BootFinaliseFlash::BootFinaliseFlash(DecodeAck_s* reply, Encrypt* cipher, uint32_t timeoutMs)
    : BootCommand(reply, cipher, kKeyBootFinaliseFlash, timeoutMs) {}

int BootFinaliseFlash::encode() { return encodeBootFinaliseFlash(request()); }

BootReSync::BootReSync(DecodeAck_s* reply, Encrypt* cipher, uint32_t timeoutMs)
    : BootCommand(reply, cipher, kKeyBootReSync, timeoutMs) {}

int BootReSync::encode() { return encodeBootReSync(request()); }

BootEraseFlash::BootEraseFlash(DecodeBootResult_s* reply, Encrypt* cipher, uint32_t timeoutMs)
    : BootCommand(reply, cipher, kKeyBootEraseFlash, timeoutMs) {}

// Sends only an address; the V2 command below also sends a length and takes its reply in the
// record type that BootCrcFlash uses.
int BootEraseFlash::encode() { return encodeBootEraseFlash(request(), address_); }

BootEraseFlashV2::BootEraseFlashV2(DecodeBootCrc_s* reply, Encrypt* cipher, uint32_t timeoutMs)
    : BootCommand(reply, cipher, kKeyBootEraseFlashV2, timeoutMs) {}

int BootEraseFlashV2::encode() { return encodeBootEraseFlashV2(request(), address_, length_); }

BootWriteFlash::BootWriteFlash(DecodeBootResult_s* reply, Encrypt* cipher, uint32_t timeoutMs)
    : BootCommand(reply, cipher, kKeyBootWriteFlash, timeoutMs) {}

int BootWriteFlash::encode() {
  // Uses byteCount_, which setData() keeps in step with the data, and not length_, which the erase
  // V2, read and CRC commands send.
  return encodeBootWriteFlash(request(), address_, data_, byteCount_);
}

BootReadFlash::BootReadFlash(DecodeBootRead_s* reply, Encrypt* cipher, uint32_t timeoutMs)
    : BootCommand(reply, cipher, kKeyBootReadFlash, timeoutMs) {}

int BootReadFlash::encode() { return encodeBootReadFlash(request(), address_, length_); }

BootCrcFlash::BootCrcFlash(DecodeBootCrc_s* reply, Encrypt* cipher, uint32_t timeoutMs)
    : BootCommand(reply, cipher, kKeyBootCrcFlash, timeoutMs) {}

int BootCrcFlash::encode() { return encodeBootCrcFlash(request(), address_, length_); }

BootWriteEEPROM::BootWriteEEPROM(DecodeBootResult_s* reply, Encrypt* cipher, uint32_t timeoutMs)
    : BootCommand(reply, cipher, kKeyBootWriteEEPROM, timeoutMs) {}

int BootWriteEEPROM::encode() {
  // Takes its data from the same members as the flash write, so setData() serves both; only the
  // encoder and the key differ.
  return encodeBootWriteEEPROM(request(), address_, data_, byteCount_);
}

BootReadEEPROM::BootReadEEPROM(DecodeBootRead_s* reply, Encrypt* cipher, uint32_t timeoutMs)
    : BootCommand(reply, cipher, kKeyBootReadEEPROM, timeoutMs) {}

int BootReadEEPROM::encode() { return encodeBootReadEEPROM(request(), address_, length_); }

// The number of retries is fixed by the class, unlike in the program database commands.
MDTRequestTransfer::MDTRequestTransfer(DecodeMdtTransfer_s* reply, Encrypt* cipher,
                                       uint32_t timeoutMs)
    : ReplyCommand(reply, cipher, kKeyMdtRequestTransfer, timeoutMs, kRetries) {}

// Expects two ids for each pair, so the array must hold 2 * pairCount bytes. With a count of 2,
// the ids 1, 2, 3, 4 become the pairs (1, 2) and (3, 4).
void MDTRequestTransfer::setChannels(uint32_t pairCount, const uint8_t* channelIds) {
  // Stored before the early return below, so encode() passes on the count that was asked for even
  // when no pair was copied.
  pairCount_ = pairCount;
  // Drops the pairs of an earlier call, which would otherwise go out ahead of the new ones.
  pairs_.clear();
  // A count beyond what one request carries is refused by encode(); nothing to copy then.
  if (channelIds == nullptr || pairCount > kMdtMaxRequestPairs) return;
  for (uint32_t i = 0; i < pairCount; ++i) {
    pairs_.push_back({channelIds[2 * i], channelIds[2 * i + 1]});
  }
}

int MDTRequestTransfer::encode() {
  // Passes pairCount_ and not the size of pairs_, as the two differ when the ids were null or too
  // many. The pointer is then null, so a count of 3 with null ids goes to the encoder as null and
  // 3.
  return encodeMdtRequestTransfer(request(), pairs_.empty() ? nullptr : pairs_.data(), pairCount_);
}

}  // namespace Pelorvane
