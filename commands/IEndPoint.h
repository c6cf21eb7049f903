// The command set of one device and the end point around it. Command operations block the
// calling thread until the reply, the time-out after the retries, or the closing of the stream,
// fill the caller's reply record and return 0 or a negative ZVRErrorCode_e. Never call them on
// the runtime's worker thread, which delivers the replies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "commands/BootloaderReplies.h"
#include "commands/IdentityReplies.h"
#include "commands/MdtReplies.h"
#include "commands/ProgramDBReplies.h"

namespace Pelorvane {

class IEncrypt;
class IMDT_MessageObserver_s;
class IRuvObserver;
class IUnsolicitedObserver;
class Protocol;

class ICommand_s {
 public:
  virtual ~ICommand_s() = default;
  // A1 10, reply 0xA010; base 400 ms, 2 retries.
  virtual int getHardwareInfo(DecodeHardwareInfo_s* reply) = 0;
  // A1 11, reply 0xA011; base 300 ms, the caller's retries.
  virtual int getOperatingMode(DecodeOperatingMode_s* reply, int32_t maxRetries) = 0;
  // A1 11 + mode; base 300 ms, 1 retry; returns no sooner than 250 ms after the command ends,
  // to give the device time to switch.
  virtual int setOperatingMode(uint32_t mode, DecodeOperatingMode_s* reply) = 0;
  // A1 41, reply 0xA041 whole or in five parts; base 500 ms, 3 retries.
  virtual int getNMEAProductInfo(DecodeNMEAProductInfo_s* reply) = 0;

  // Configuration flash (A4 nn, replies 0xA3nn): one attempt each; callers retry whole steps.
  // The selected sector's ID and size; base 300 ms.
  virtual int programDBSetSector(uint32_t sectorId, DecodeProgramDBSector_s* reply) = 0;
  // Base 500 ms.
  virtual int programDBErase(DecodeAck_s* reply) = 0;
  // Writes and verifies one block at the offset; base 300 ms.
  virtual int programDBWriteVerify(uint32_t address, uint8_t length, const uint8_t* data,
                                   DecodeAck_s* reply) = 0;
  // Seals the sector when its CRC-32 equals `expectedCrc`; base 500 ms.
  virtual int programDBFinalise(uint32_t expectedCrc, DecodeProgramDBFinalise_s* reply) = 0;
  // Base 300 ms.
  virtual int programDBRead(uint32_t address, uint8_t length, DecodeProgramDBRead_s* reply) = 0;

  // Bootloader (A6 nn and A8 nn, replies 0xA5nn and 0xA7nn): base 300 ms (writing flash 500
  // ms), one retry. Data and reads above 128 bytes are refused with -2240, unsent.
  virtual int bootloaderConnect(uint8_t fullAcknowledge, DecodeBootConnect_s* reply) = 0;
  virtual int bootFinaliseFlash(DecodeAck_s* reply) = 0;
  virtual int bootReSync(DecodeAck_s* reply) = 0;
  virtual int bootEraseFlash(uint32_t pageAddress, DecodeBootResult_s* reply) = 0;
  virtual int bootEraseFlashV2(uint32_t sectionStart, uint32_t sectionLast,
                               DecodeBootCrc_s* reply) = 0;
  virtual int bootWriteFlash(uint32_t address, uint8_t length, const uint8_t* data,
                             DecodeBootResult_s* reply) = 0;
  virtual int bootReadFlash(uint32_t address, uint8_t length, DecodeBootRead_s* reply) = 0;
  virtual int bootCrcFlash(uint32_t address, uint32_t length, DecodeBootCrc_s* reply) = 0;
  virtual int bootWriteEEPROM(uint32_t address, uint8_t length, const uint8_t* data,
                              DecodeBootResult_s* reply) = 0;
  virtual int bootReadEEPROM(uint32_t address, uint8_t length, DecodeBootRead_s* reply) = 0;

  // Asks for transfers: `channelIds` holds two bytes per pair (channel ID, number of sample
  // runs). The transfers themselves reach the MDT observers. A9 02, base 300 ms, one retry.
  virtual int mdtRequestTransfer(uint8_t channelPairCount, const uint8_t* channelIds,
                                 DecodeMdtTransfer_s* reply) = 0;
};

// Told when a node's end point goes; nothing in the system registers one yet.
class IEndPointObserver {
 public:
  virtual void onEndPointDestroyed() = 0;

 protected:
  ~IEndPointObserver() = default;
};

class IEndPoint : public ICommand_s {
 public:
  virtual std::shared_ptr<Protocol> getProtocol() = 0;
  virtual bool isLocal() const = 0;
  virtual uint32_t getOptionLevel() const = 0;
  // Makes the RUV protocol current (created once, then reused); 0.
  virtual int selectRuvProtocol() = 0;
  // 0 RUV, 1 NMEA 0183, 2 NMEA 2000 remote, 255 none.
  virtual uint32_t getProtocolType() = 0;
  // Stores 3, 4 or 5; other values are ignored.
  virtual void setOptionLevel(uint32_t level) = 0;
  virtual uint8_t getNodeAddress() = 0;
  virtual std::string getIdentityText() = 0;
  virtual uint16_t getStateWord() const = 0;
  // Bootloader erase progress (0xA7F0) reaches the unsolicited observers only between these two.
  // Subscribing again changes nothing; unsubscribing removes the registration from the protocol
  // it was made on, even after a switch. 0; -1 without a protocol, -2993 without a front end.
  virtual int subscribeBootCodecReports() = 0;
  virtual int unsubscribeBootCodecReports() = 0;
  // -1998 when the current stream carries no raw RUV traffic.
  virtual int addRuvObserver(IRuvObserver* observer) = 0;
  virtual int removeRuvObserver(IRuvObserver* observer) = 0;
  // 0, or -2997 when present.
  virtual int addEndPointObserver(IEndPointObserver* observer) = 0;
  // 0, or -2996 when absent.
  virtual int removeEndPointObserver(IEndPointObserver* observer) = 0;
  // 0, or -2997 when present.
  virtual int addUnsolicitedObserver(IUnsolicitedObserver* observer) = 0;
  // Always 0; waits for a dispatch in progress, so the observer may go right after.
  virtual int removeUnsolicitedObserver(IUnsolicitedObserver* observer) = 0;
  // Not owned; null makes a proxy pass data through. 0.
  virtual int setEncryption(IEncrypt* streamCipher, IEncrypt* commandCipher) = 0;
  // Observers of finished transfers: 0, or -2997 when present. Removing always gives 0.
  virtual int addMdtObserver(IMDT_MessageObserver_s* observer) = 0;
  virtual int removeMdtObserver(IMDT_MessageObserver_s* observer) = 0;
  // -1 without a current protocol, -2993 without an NMEA 2000 front end, else the send result.
  virtual int sendN2kMessage(uint8_t priority, uint32_t pgn, uint8_t destination, uint8_t length,
                             const uint8_t* data) = 0;
  virtual void noteReplyReceived() = 0;
  virtual uint32_t getLastActivityTime() = 0;
  // Milliseconds since the last reply or report, across the tick's wrap.
  virtual uint32_t getTimeSinceActivity() = 0;
  // While the stream is closed every waiting command ends at its next time-out with -2987 and
  // every new one right after sending.
  virtual void reopenStream() = 0;
  virtual void closeStream() = 0;
  virtual bool isStreamClosed() = 0;
};

}  // namespace Pelorvane
