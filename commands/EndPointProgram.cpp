// The end point's operations on configuration flash, the bootloader and transfer requests.
#include "commands/EndPoint.h"
#include "commands/ProgramCommands.h"

namespace Pelorvane {
namespace {

// Configuration flash commands make one attempt; their callers retry whole steps.
constexpr uint32_t kProgramDBRetries = 0;

}  // namespace

// Turns each call into a command object on the stack, fills in its arguments and hands it to run,
// whose result goes back to the caller. The commands share the end point's cipher and get their
// timeout from timeoutFor, applied to the base value of their class. Configuration flash commands
// also pass a retry count of zero, while the bootloader and transfer commands leave that argument
// to its default. Observer calls send no command and go straight to mdt_.
int EndPoint::programDBSetSector(uint32_t sectorId, DecodeProgramDBSector_s* reply) {
  ProgramDBSetSector command(sectorId, reply, &commandCipher_,
                             timeoutFor(ProgramDBSetSector::kBaseTimeoutMs), kProgramDBRetries);
  return run(command);
}

// Takes no sector: it acts on the one chosen by programDBSetSector, which must come first.
int EndPoint::programDBErase(DecodeAck_s* reply) {
  ProgramDBErase command(reply, &commandCipher_, timeoutFor(ProgramDBErase::kBaseTimeoutMs),
                         kProgramDBRetries);
  return run(command);
}

// The address counts from the start of the selected sector, so the first block goes to 0.
int EndPoint::programDBWriteVerify(uint32_t address, uint8_t length, const uint8_t* data,
                                   DecodeAck_s* reply) {
  ProgramDBWriteVerify command(reply, &commandCipher_,
                               timeoutFor(ProgramDBWriteVerify::kBaseTimeoutMs), kProgramDBRetries);
  command.setAddress(address);
  command.setData(data, length);
  return run(command);
}

// expectedCrc covers the sector without its last word. On a mismatch the device's error code is
// returned and the sector is not finalised.
int EndPoint::programDBFinalise(uint32_t expectedCrc, DecodeProgramDBFinalise_s* reply) {
  ProgramDBFinalise command(expectedCrc, reply, &commandCipher_,
                            timeoutFor(ProgramDBFinalise::kBaseTimeoutMs), kProgramDBRetries);
  return run(command);
}

// The whole range must lie in the selected sector: 4 bytes at 8190 end at 8194 and are refused in
// a sector of 8192.
int EndPoint::programDBRead(uint32_t address, uint8_t length, DecodeProgramDBRead_s* reply) {
  ProgramDBRead command(address, length, reply, &commandCipher_,
                        timeoutFor(ProgramDBRead::kBaseTimeoutMs), kProgramDBRetries);
  return run(command);
}

int EndPoint::bootloaderConnect(uint8_t fullAcknowledge, DecodeBootConnect_s* reply) {
  BootloaderConnect command(reply, &commandCipher_, timeoutFor(BootloaderConnect::kBaseTimeoutMs));
  command.setMode(fullAcknowledge);
  return run(command);
}

int EndPoint::bootFinaliseFlash(DecodeAck_s* reply) {
  BootFinaliseFlash command(reply, &commandCipher_, timeoutFor(BootFinaliseFlash::kBaseTimeoutMs));
  return run(command);
}

int EndPoint::bootReSync(DecodeAck_s* reply) {
  BootReSync command(reply, &commandCipher_, timeoutFor(BootReSync::kBaseTimeoutMs));
  return run(command);
}

int EndPoint::bootEraseFlash(uint32_t pageAddress, DecodeBootResult_s* reply) {
  BootEraseFlash command(reply, &commandCipher_, timeoutFor(BootEraseFlash::kBaseTimeoutMs));
  command.setAddress(pageAddress);
  return run(command);
}

// Whole pages are erased, so an end within a page takes that page along.
int EndPoint::bootEraseFlashV2(uint32_t sectionStart, uint32_t sectionLast,
                               DecodeBootCrc_s* reply) {
  BootEraseFlashV2 command(reply, &commandCipher_, timeoutFor(BootEraseFlashV2::kBaseTimeoutMs));
  command.setAddress(sectionStart);
  // The length field carries the last address here, not a byte count.
  command.setLength(sectionLast);
  return run(command);
}

int EndPoint::bootWriteFlash(uint32_t address, uint8_t length, const uint8_t* data,
                             DecodeBootResult_s* reply) {
  BootWriteFlash command(reply, &commandCipher_, timeoutFor(BootWriteFlash::kBaseTimeoutMs));
  command.setAddress(address);
  // Data that does not fit one request is refused before run, so nothing is sent and the flash
  // stays as it was.
  if (int rc = command.setData(data, length); rc != ZVR_OK) return rc;
  return run(command);
}

// A length of 129 is refused without a request, though the error comes out of run here and not
// from a check in this method.
int EndPoint::bootReadFlash(uint32_t address, uint8_t length, DecodeBootRead_s* reply) {
  BootReadFlash command(reply, &commandCipher_, timeoutFor(BootReadFlash::kBaseTimeoutMs));
  command.setAddress(address);
  command.setLength(length);
  return run(command);
}

// Unlike bootEraseFlashV2, this one takes a true byte count.
int EndPoint::bootCrcFlash(uint32_t address, uint32_t length, DecodeBootCrc_s* reply) {
  BootCrcFlash command(reply, &commandCipher_, timeoutFor(BootCrcFlash::kBaseTimeoutMs));
  command.setAddress(address);
  command.setLength(length);
  return run(command);
}

int EndPoint::bootWriteEEPROM(uint32_t address, uint8_t length, const uint8_t* data,
                              DecodeBootResult_s* reply) {
  BootWriteEEPROM command(reply, &commandCipher_, timeoutFor(BootWriteEEPROM::kBaseTimeoutMs));
  command.setAddress(address);
  // The same early return as in bootWriteFlash: a failed setData means no request.
  if (int rc = command.setData(data, length); rc != ZVR_OK) return rc;
  return run(command);
}

int EndPoint::bootReadEEPROM(uint32_t address, uint8_t length, DecodeBootRead_s* reply) {
  BootReadEEPROM command(reply, &commandCipher_, timeoutFor(BootReadEEPROM::kBaseTimeoutMs));
  command.setAddress(address);
  command.setLength(length);
  return run(command);
}

// The count is of pairs, so channelIds holds two bytes for each: a count of 1 goes with {3, 1}.
// The reply only confirms the request; samples reach the observers registered below.
int EndPoint::mdtRequestTransfer(uint8_t channelPairCount, const uint8_t* channelIds,
                                 DecodeMdtTransfer_s* reply) {
  MDTRequestTransfer command(reply, &commandCipher_,
                             timeoutFor(MDTRequestTransfer::kBaseTimeoutMs));
  command.setChannels(channelPairCount, channelIds);
  return run(command);
}

// A second registration of the same observer is refused with ZVR_OBSERVER_DUPLICATE.
int EndPoint::addMdtObserver(IMDT_MessageObserver_s* observer) {
  return mdt_.addMdtObserver(observer);
}

int EndPoint::removeMdtObserver(IMDT_MessageObserver_s* observer) {
  return mdt_.removeMdtObserver(observer);
}

int EndPoint::clearMdtObservers() { return mdt_.clearMdtObservers(); }

}  // namespace Pelorvane
