// The object through which every layer commands one device: the local gateway (node address 254)
// on a serial connection. Owns the device's protocol objects, the stream and command cipher
// proxies, the unsolicited-report machinery and the activity time. Always made as a shared
// object; each command it runs holds it, so it outlives every command in flight. Command
// operations run on their caller's thread; commands of one reply key are run one at a time, so
// two threads never take each other's replies. Replies and reports arrive on the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/IEndPoint.h"
#include "commands/MdtSection.h"
#include "commands/UnsolicitedDispatcher.h"
#include "link/Encrypt.h"

namespace Pelorvane {

class Command;
class CommandTimeout;

inline constexpr uint8_t kLocalNodeAddress = 254;
inline constexpr uint32_t kNoProtocol = 255;

class EndPoint : public IEndPoint, public std::enable_shared_from_this<EndPoint> {
 public:
  // The local gateway's end point over the RUV protocol. The policy is shared with the
  // connection, so an end point still held after its connection went keeps a valid one.
  explicit EndPoint(std::shared_ptr<const CommandTimeout> policy);
  // The end point of the NMEA 2000 node at `nodeAddress` behind the gateway, over PGN 126720.
  EndPoint(std::shared_ptr<const CommandTimeout> policy, uint8_t nodeAddress);
  ~EndPoint() override;
  EndPoint(const EndPoint&) = delete;
  EndPoint& operator=(const EndPoint&) = delete;

  int getHardwareInfo(DecodeHardwareInfo_s* reply) override;
  int getOperatingMode(DecodeOperatingMode_s* reply, int32_t maxRetries) override;
  int setOperatingMode(uint32_t mode, DecodeOperatingMode_s* reply) override;
  int getNMEAProductInfo(DecodeNMEAProductInfo_s* reply) override;
  int reInitMainApp(DecodeAck_s* reply) override;
  int commitToEEPROM(DecodeAck_s* reply) override;
  int commitToFlash(DecodeAck_s* reply) override;
  int getPortPCode(DecodeArrayU8_s* reply) override;
  int setPortPCode(uint32_t count, const uint8_t* pcodes, DecodeArrayU8_s* reply) override;
  int getPortDupDelete(DecodeArrayU8_s* reply) override;
  int setPortDupDelete(uint32_t count, const uint8_t* flags, DecodeArrayU8_s* reply) override;
  int getTotalTime(DecodeTotalTime_s* reply) override;
  int setTotalTime(uint32_t value1, uint32_t value2, DecodeTotalTime_s* reply) override;
  int getPortBaudrate(uint8_t port, DecodePortBaudrate_s* reply) override;
  int setPortBaudrate(uint8_t port, uint32_t sessionBaud, uint32_t storeBaud,
                      DecodePortBaudrate_s* reply) override;
  int getPortInventory(DecodePortInventory_s* reply) override;
  int getAnlgChannelInventory(DecodeAnlgChannelInventory_s* reply) override;
  int getSupportedPGNList(DecodeSupportedPGNList_s* reply) override;
  int getCANConfig(DecodeCANConfig_s* reply) override;
  int setCANConfig(uint8_t preferredAddress, uint8_t systemInstance, uint8_t deviceInstance,
                   DecodeCANConfig_s* reply) override;
  int getNMEAConfigInfo(DecodeNMEAConfigInfo_s* reply) override;
  int getCANInfoField1(DecodeCANInfoField_s* reply) override;
  int setCANInfoField1(const std::string& text, DecodeCANInfoField_s* reply) override;
  int getCANInfoField2(DecodeCANInfoField_s* reply) override;
  int setCANInfoField2(const std::string& text, DecodeCANInfoField_s* reply) override;
  int getCANInfoField3(DecodeCANInfoField_s* reply) override;
  int getRxPGNEnable(uint32_t pgn, DecodeRxPGNEnable_s* reply) override;
  int setRxPGNEnable(uint32_t pgn, uint32_t enable, uint32_t mask,
                     DecodeRxPGNEnable_s* reply) override;
  int getTxPGNEnable(uint32_t pgn, DecodeTxPGNEnable_s* reply) override;
  int setTxPGNEnable(uint32_t pgn, uint32_t enable, uint32_t periodMs,
                     DecodeTxPGNEnable_s* reply) override;
  int getRxPGNEnableList(DecodeRxPGNEnableList_s* reply) override;
  int getTxPGNEnableList(DecodeTxPGNEnableList_s* reply) override;
  int clearPGNEnableList(uint32_t list, DecodePGNEnableListResult_s* reply) override;
  int activatePGNEnableLists(DecodeAck_s* reply) override;
  int defaultPGNEnableList(uint32_t list, DecodePGNEnableListResult_s* reply) override;
  int getParamsPGNEnableLists(DecodeParamsPGNEnableLists_s* reply) override;
  int echoCommand(const PeloBuf* data, DecodeArrayU8_s* reply) override;
  int jsonRpcCommand(const PeloBuf* json, DecodeArrayU8_s* reply) override;
  int getNonVolKeyValuePair(uint32_t selector, const uint8_t* key, uint8_t keyLength,
                            DecodeNonVolKeyValuePair_s* reply) override;
  int setNonVolKeyValuePair(uint32_t selector, const uint8_t* key, uint8_t keyLength,
                            const uint8_t* value, uint8_t valueLength,
                            DecodeNonVolKeyValuePair_s* reply) override;
  int getChannelRange(uint8_t channel, DecodeChannelSetting_s* reply) override;
  int setChannelRange(uint8_t channel, uint8_t range, DecodeChannelSetting_s* reply) override;
  int getChannelIFeed(uint8_t channel, DecodeChannelSetting_s* reply) override;
  int setChannelIFeed(uint8_t channel, uint8_t level, DecodeChannelSetting_s* reply) override;
  int anlgSampleRqst(uint8_t channelType, uint8_t channel, uint8_t samples,
                     DecodeAnlgSample_s* reply) override;
  int getJigLidMicroswitch(DecodeU8Result_s* reply) override;
  int setEutUsbILimitSelect(uint8_t value, DecodeAck_s* reply) override;
  int setEutUsbVBUS(uint8_t value, DecodeAck_s* reply) override;
  int setEutUsbDPDM(uint8_t value, DecodeAck_s* reply) override;
  int setEutUsbOCS(uint8_t value, DecodeAck_s* reply) override;
  int getEutUsbBusFault(DecodeU8Result_s* reply) override;
  int getEutUsbPortPwr(DecodeU8Result_s* reply) override;
  int setI2CStart(DecodeAck_s* reply) override;
  int setI2CStop(DecodeAck_s* reply) override;
  int setI2CWriteBytes(uint8_t count, const uint8_t* data, DecodeAck_s* reply) override;
  int getI2CReadBytes(uint8_t count, DecodeArrayU8_s* reply) override;

  int programDBSetSector(uint32_t sectorId, DecodeProgramDBSector_s* reply) override;
  int programDBErase(DecodeAck_s* reply) override;
  int programDBWriteVerify(uint32_t address, uint8_t length, const uint8_t* data,
                           DecodeAck_s* reply) override;
  int programDBFinalise(uint32_t expectedCrc, DecodeProgramDBFinalise_s* reply) override;
  int programDBRead(uint32_t address, uint8_t length, DecodeProgramDBRead_s* reply) override;
  int bootloaderConnect(uint8_t fullAcknowledge, DecodeBootConnect_s* reply) override;
  int bootFinaliseFlash(DecodeAck_s* reply) override;
  int bootReSync(DecodeAck_s* reply) override;
  int bootEraseFlash(uint32_t pageAddress, DecodeBootResult_s* reply) override;
  int bootEraseFlashV2(uint32_t sectionStart, uint32_t sectionLast,
                       DecodeBootCrc_s* reply) override;
  int bootWriteFlash(uint32_t address, uint8_t length, const uint8_t* data,
                     DecodeBootResult_s* reply) override;
  int bootReadFlash(uint32_t address, uint8_t length, DecodeBootRead_s* reply) override;
  int bootCrcFlash(uint32_t address, uint32_t length, DecodeBootCrc_s* reply) override;
  int bootWriteEEPROM(uint32_t address, uint8_t length, const uint8_t* data,
                      DecodeBootResult_s* reply) override;
  int bootReadEEPROM(uint32_t address, uint8_t length, DecodeBootRead_s* reply) override;
  int mdtRequestTransfer(uint8_t channelPairCount, const uint8_t* channelIds,
                         DecodeMdtTransfer_s* reply) override;

  std::shared_ptr<Protocol> getProtocol() override;
  bool isLocal() const override { return local_; }
  uint32_t getOptionLevel() const override { return optionLevel_; }
  int selectRuvProtocol() override;
  int selectN183Protocol() override;
  uint32_t getProtocolType() override;
  void setOptionLevel(uint32_t level) override;
  uint8_t getNodeAddress() override;
  std::string getIdentityText() override;
  uint16_t getStateWord() const override { return stateWord_; }
  int subscribeBootCodecReports() override;
  int unsubscribeBootCodecReports() override;
  int addRuvObserver(IRuvObserver* observer) override;
  int removeRuvObserver(IRuvObserver* observer) override;
  int addEndPointObserver(IEndPointObserver* observer) override;
  int removeEndPointObserver(IEndPointObserver* observer) override;
  int addUnsolicitedObserver(IUnsolicitedObserver* observer) override;
  int removeUnsolicitedObserver(IUnsolicitedObserver* observer) override;
  int setEncryption(IEncrypt* streamCipher, IEncrypt* commandCipher) override;
  int addMdtObserver(IMDT_MessageObserver_s* observer) override;
  int removeMdtObserver(IMDT_MessageObserver_s* observer) override;
  int sendN2kMessage(uint8_t priority, uint32_t pgn, uint8_t destination, uint8_t length,
                     const uint8_t* data) override;
  int sendN2kComplexCommandWithReply(uint8_t priority, uint32_t pgn, uint8_t destination,
                                     uint32_t length, const uint8_t* data,
                                     N2kGroupFunctionReply_s* reply) override;
  int writeN2kComplexCommand(uint8_t priority, uint32_t pgn, uint8_t destination, uint32_t length,
                             const uint8_t* data) override;
  void noteReplyReceived() override;
  uint32_t getLastActivityTime() override;
  uint32_t getTimeSinceActivity() override;
  void reopenStream() override;
  void closeStream() override;
  bool isStreamClosed() override;

  // For the runtime's transfer face: 0.
  int clearMdtObservers();

  // For the unsolicited-report machinery, on the worker.
  void noteUnsolicitedReceived();
  void fillUnsolicitedHeader(DecodeAck_s& head);

 private:
  // Runs the command on this thread, after any command of the same reply key has finished.
  int run(Command& command);
  // Builds command C from the arguments, the command cipher and its scaled time-out, and runs it.
  template <typename C, typename... Args>
  int runCommand(Args&&... args);
  uint32_t timeoutFor(uint32_t baseMs) const;
  void registerReports(Protocol& protocol);
  void unregisterReports(Protocol& protocol);
  void finishConstruction();
  // Makes the protocol in `handle` current, making it first with `make` when it is empty.
  template <class Make>
  int select(std::shared_ptr<Protocol>& handle, Make&& make);

  std::vector<IEndPointObserver*> endPointObservers_;
  std::mutex mutex_;  // node address, identity text
  uint8_t nodeAddress_;
  std::string identityText_;
  uint16_t stateWord_ = 0;
  bool local_;
  Encrypt streamCipher_;
  Encrypt commandCipher_;
  uint32_t optionLevel_ = 0;
  std::mutex activityMutex_;
  uint32_t lastActivityTick_;
  std::shared_ptr<const CommandTimeout> policy_;

  std::mutex keyLocksMutex_;
  std::map<uint32_t, std::unique_ptr<std::mutex>> keyLocks_;

  UnsolicitedDispatcher dispatcher_{*this};
  // Assembles the transfers that arrive on the current protocol.
  MdtSection mdt_;
  std::vector<std::unique_ptr<UnsolicitedMsgObserver>> reportObservers_;
  UnsolicitedMsgObserver bootReports_{kKeyBootEraseReport, dispatcher_};
  // The protocol the erase progress observer is registered on, if any.
  std::mutex bootReportsMutex_;
  std::shared_ptr<Protocol> bootReportsOn_;

  // Selection swaps the current protocol while commands may take it.
  std::mutex protocolMutex_;
  std::shared_ptr<Protocol> ruvProtocol_;
  std::shared_ptr<Protocol> n183Protocol_;
  std::shared_ptr<Protocol> remoteProtocol_;
  std::shared_ptr<Protocol> current_;
  std::atomic<uint32_t> currentType_{kNoProtocol};
};

}  // namespace Pelorvane
