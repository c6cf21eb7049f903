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
#include "commands/ListReplies.h"
#include "commands/MainAppReplies.h"
#include "commands/PortReplies.h"
#include "foundation/PeloBuf.h"

namespace Pelorvane {

struct N2kGroupFunctionReply_s;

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
  // Reply records of the operations below are filled as their commands decode them; arguments
  // outside what a request can carry come back as the encoder's code and nothing is sent.
  // Request A1 id, reply 0xA0id; the base time-out and retries follow each.
  // 00, 01, 02: 300 ms, 1 retry.
  virtual int reInitMainApp(DecodeAck_s* reply) = 0;
  virtual int commitToEEPROM(DecodeAck_s* reply) = 0;
  virtual int commitToFlash(DecodeAck_s* reply) = 0;
  // 13, 14: get 300 ms, 2 retries; set 300 ms, 1 retry; at most 222 states.
  virtual int getPortPCode(DecodeArrayU8_s* reply) = 0;
  virtual int setPortPCode(uint32_t count, const uint8_t* pcodes, DecodeArrayU8_s* reply) = 0;
  virtual int getPortDupDelete(DecodeArrayU8_s* reply) = 0;
  virtual int setPortDupDelete(uint32_t count, const uint8_t* flags, DecodeArrayU8_s* reply) = 0;
  // 15: get 300 ms, 2 retries; set 300 ms, 1 retry.
  virtual int getTotalTime(DecodeTotalTime_s* reply) = 0;
  virtual int setTotalTime(uint32_t value1, uint32_t value2, DecodeTotalTime_s* reply) = 0;
  // 17: get 300 ms, 2 retries; set 300 ms, 1 retry.
  virtual int getPortBaudrate(uint8_t port, DecodePortBaudrate_s* reply) = 0;
  virtual int setPortBaudrate(uint8_t port, uint32_t sessionBaud, uint32_t storeBaud,
                              DecodePortBaudrate_s* reply) = 0;
  // Lists in one or more messages: 1B, 63, 40 500 ms; 4E 1000 ms; 4F 500 ms; 2 retries each.
  virtual int getPortInventory(DecodePortInventory_s* reply) = 0;
  virtual int getAnlgChannelInventory(DecodeAnlgChannelInventory_s* reply) = 0;
  virtual int getSupportedPGNList(DecodeSupportedPGNList_s* reply) = 0;
  // 42: get 300 ms, 3 retries; set 300 ms, 1 retry.
  virtual int getCANConfig(DecodeCANConfig_s* reply) = 0;
  virtual int setCANConfig(uint8_t preferredAddress, uint8_t systemInstance, uint8_t deviceInstance,
                           DecodeCANConfig_s* reply) = 0;
  // The three CAN information texts, one request each; the first failure ends it, leaving the
  // texts read so far.
  virtual int getNMEAConfigInfo(DecodeNMEAConfigInfo_s* reply) = 0;
  // 43, 44, 45: get 300 ms, 2 retries; set 300 ms, 1 retry, the first 70 characters.
  virtual int getCANInfoField1(DecodeCANInfoField_s* reply) = 0;
  virtual int setCANInfoField1(const std::string& text, DecodeCANInfoField_s* reply) = 0;
  virtual int getCANInfoField2(DecodeCANInfoField_s* reply) = 0;
  virtual int setCANInfoField2(const std::string& text, DecodeCANInfoField_s* reply) = 0;
  virtual int getCANInfoField3(DecodeCANInfoField_s* reply) = 0;
  // 46: get 300 ms, 2 retries; set 300 ms, 1 retry; mask kRxMaskNone leaves the mask out.
  virtual int getRxPGNEnable(uint32_t pgn, DecodeRxPGNEnable_s* reply) = 0;
  virtual int setRxPGNEnable(uint32_t pgn, uint32_t enable, uint32_t mask,
                             DecodeRxPGNEnable_s* reply) = 0;
  // 47: 300 ms, 2 retries.
  virtual int getTxPGNEnable(uint32_t pgn, DecodeTxPGNEnable_s* reply) = 0;
  virtual int setTxPGNEnable(uint32_t pgn, uint32_t enable, uint32_t periodMs,
                             DecodeTxPGNEnable_s* reply) = 0;
  virtual int getRxPGNEnableList(DecodeRxPGNEnableList_s* reply) = 0;
  // Whole when the list and both enable bitmaps have come.
  virtual int getTxPGNEnableList(DecodeTxPGNEnableList_s* reply) = 0;
  // 4A, 4B, 4C: 500 ms, 1 retry; list 0 receive, 1 transmit, 2 both (above 2: -1139).
  virtual int clearPGNEnableList(uint32_t list, DecodePGNEnableListResult_s* reply) = 0;
  virtual int activatePGNEnableLists(DecodeAck_s* reply) = 0;
  virtual int defaultPGNEnableList(uint32_t list, DecodePGNEnableListResult_s* reply) = 0;
  // 4D: 300 ms, 2 retries.
  virtual int getParamsPGNEnableLists(DecodeParamsPGNEnableLists_s* reply) = 0;
  // 18, 19: 300 ms, 1 retry; at most 222 bytes (else -1386); a missing buffer -1998.
  virtual int echoCommand(const PeloBuf* data, DecodeArrayU8_s* reply) = 0;
  virtual int jsonRpcCommand(const PeloBuf* json, DecodeArrayU8_s* reply) = 0;
  // 1A: get 300 ms, 2 retries; set 300 ms, 1 retry; a key over 25 or a value over 175 bytes
  // gives -1386.
  virtual int getNonVolKeyValuePair(uint32_t selector, const uint8_t* key, uint8_t keyLength,
                                    DecodeNonVolKeyValuePair_s* reply) = 0;
  virtual int setNonVolKeyValuePair(uint32_t selector, const uint8_t* key, uint8_t keyLength,
                                    const uint8_t* value, uint8_t valueLength,
                                    DecodeNonVolKeyValuePair_s* reply) = 0;
  // 60: get 300 ms, 2 retries; 61 get and the sets: 300 ms, 1 retry.
  virtual int getChannelRange(uint8_t channel, DecodeChannelSetting_s* reply) = 0;
  virtual int setChannelRange(uint8_t channel, uint8_t range, DecodeChannelSetting_s* reply) = 0;
  virtual int getChannelIFeed(uint8_t channel, DecodeChannelSetting_s* reply) = 0;
  virtual int setChannelIFeed(uint8_t channel, uint8_t level, DecodeChannelSetting_s* reply) = 0;
  // 62: 300 ms, 1 retry.
  virtual int anlgSampleRqst(uint8_t channelType, uint8_t channel, uint8_t samples,
                             DecodeAnlgSample_s* reply) = 0;
  // Test jig, 70 to 7A: 300 ms, 1 retry.
  virtual int getJigLidMicroswitch(DecodeU8Result_s* reply) = 0;
  virtual int setEutUsbILimitSelect(uint8_t value, DecodeAck_s* reply) = 0;
  virtual int setEutUsbVBUS(uint8_t value, DecodeAck_s* reply) = 0;
  virtual int setEutUsbDPDM(uint8_t value, DecodeAck_s* reply) = 0;
  virtual int setEutUsbOCS(uint8_t value, DecodeAck_s* reply) = 0;
  virtual int getEutUsbBusFault(DecodeU8Result_s* reply) = 0;
  virtual int getEutUsbPortPwr(DecodeU8Result_s* reply) = 0;
  virtual int setI2CStart(DecodeAck_s* reply) = 0;
  virtual int setI2CStop(DecodeAck_s* reply) = 0;
  virtual int setI2CWriteBytes(uint8_t count, const uint8_t* data, DecodeAck_s* reply) = 0;
  virtual int getI2CReadBytes(uint8_t count, DecodeArrayU8_s* reply) = 0;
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
  // Makes the gateway's NMEA 0183 protocol current (made on first use, then kept): 0.
  virtual int selectN183Protocol() = 0;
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
  // Sends an NMEA 2000 group function (PGN 126208) to a node and waits for its answer, whose
  // parameter values fill the record: 0, -999 when refused or unreadable, -2990 without an
  // answer, -1 without a current protocol. Not retried.
  virtual int sendN2kComplexCommandWithReply(uint8_t priority, uint32_t pgn, uint8_t destination,
                                             uint32_t length, const uint8_t* data,
                                             N2kGroupFunctionReply_s* reply) = 0;
  // The same, the answer's values discarded.
  virtual int writeN2kComplexCommand(uint8_t priority, uint32_t pgn, uint8_t destination,
                                     uint32_t length, const uint8_t* data) = 0;
  virtual void noteReplyReceived() = 0;
  virtual uint32_t getLastActivityTime() = 0;
  // Milliseconds since the last reply or report, across the tick's wrap.
  virtual uint32_t getTimeSinceActivity() = 0;
  // While the stream is closed every waiting command ends at its next time-out with -2987 and
  // every new one right after sending. Closing an open stream also tells its observers (-2987).
  virtual void reopenStream() = 0;
  virtual void closeStream() = 0;
  virtual bool isStreamClosed() = 0;
};

}  // namespace Pelorvane
