// The programming machine for bootloaders whose boot information has format 1 or 4: connects
// and keeps the connection alive, erases (page by page, or by sections with progress reports),
// writes, reads, checks by CRC and finalises flash, reads and writes the EEPROM area, and writes
// and checks the bootloader's characterisation values and option bytes. The ciphers come from
// the codec IDs of the connect reply and are installed on the end point while the machine holds
// them. Threads as ProgramFW. A step throws DesktopErr -1151 (restarts exhausted), -1685 (CRC
// mismatch), -1692 (image below the main application), -2299 (block capacity 0) or the refused
// finalise's code when the device does not confirm it.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "commands/BootloaderReplies.h"
#include "link/IEncrypt.h"
#include "programming/IProgramFW.h"
#include "programming/ProgramFW.h"
#include "programming/files/BootInfoBoot_SV.h"
#include "programming/files/MemBlocks.h"

namespace Pelorvane {

class IProgramStates {
 public:
  virtual ~IProgramStates() = default;
  virtual PsmDispatchResult sttConnect(const PsmEvent& event) = 0;
  virtual PsmDispatchResult sttConnected(const PsmEvent& event) = 0;
  virtual PsmDispatchResult sttErase(const PsmEvent& event) = 0;
  virtual PsmDispatchResult sttWrite(const PsmEvent& event) = 0;
  virtual PsmDispatchResult sttRead(const PsmEvent& event) = 0;
  virtual PsmDispatchResult sttCrc(const PsmEvent& event) = 0;
  virtual PsmDispatchResult sttFinalise(const PsmEvent& event) = 0;
  virtual PsmDispatchResult sttWriteEE(const PsmEvent& event) = 0;
  virtual PsmDispatchResult sttReadEE(const PsmEvent& event) = 0;
  virtual PsmDispatchResult sttComplete(const PsmEvent& event) = 0;
};

class ProgramFW_BootV4 : public ProgramFW, public IProgramStates, public IProgramFW {
 public:
  static constexpr uint16_t kBootloaderModelId = 40;
  static constexpr uint32_t kOptionBytesAddress = 0x1FFFC000;
  static constexpr uint32_t kEepromSize = 8064;
  static constexpr uint32_t kCommandDataLimit = 128;
  // The bootloader that answers a finalise with an error although it finalised.
  static constexpr uint16_t kRefusingFinaliseVersion = 1060;

  explicit ProgramFW_BootV4(std::shared_ptr<IEndPoint> endPoint,
                            std::shared_ptr<const IMsClock> clock = processMsClock());
  // Takes the ciphers off the end point before they go.
  ~ProgramFW_BootV4() override;

  PsmDispatchResult dispatch(int32_t state, const std::shared_ptr<PsmEvent>& event) override;
  void preStep() override {}
  // Takes the ciphers off the end point and destroys them, then as ProgramFW.
  void clearQueues() override;
  // The boot information's block capacity, at most 128; DesktopErr -2299 for 0 or without it.
  uint32_t maxBlockSize() override;
  IProgramFW* asProgramFW() override { return this; }
  void notifyReadComplete(const IMemBlock& image) override;

  PsmDispatchResult sttConnect(const PsmEvent& event) override;
  PsmDispatchResult sttConnected(const PsmEvent& event) override;
  PsmDispatchResult sttErase(const PsmEvent& event) override;
  PsmDispatchResult sttWrite(const PsmEvent& event) override;
  PsmDispatchResult sttRead(const PsmEvent& event) override;
  PsmDispatchResult sttCrc(const PsmEvent& event) override;
  PsmDispatchResult sttFinalise(const PsmEvent& event) override;
  PsmDispatchResult sttWriteEE(const PsmEvent& event) override;
  PsmDispatchResult sttReadEE(const PsmEvent& event) override;
  PsmDispatchResult sttComplete(const PsmEvent& event) override;
  virtual PsmDispatchResult sttEraseV2(const PsmEvent& event);
  // mode 1 asks for the full reply, 0 keeps the connection.
  virtual void loaderConnect(uint8_t mode);

  const IBootInfo& bootInfo() const override { return bootInfo_; }
  void start() override;
  bool readBootInfo() override;
  bool setSerialNumber(uint32_t serial) override;
  bool checkSerialNumber(uint32_t serial) override;
  bool setDateTime(uint16_t date, uint16_t time) override;
  bool checkDateTime(uint16_t date, uint16_t time) override;
  bool setHardwareId(uint32_t hardwareId) override;
  bool checkHardwareId(uint32_t hardwareId) override;
  bool setFirmwareCrc(uint32_t crc) override;
  bool checkFirmwareCrc(uint32_t crc) override;
  bool setMacAddress(const MacAddress& mac) override;
  bool checkMacAddress(const MacAddress& mac) override;
  bool readOptionBytes() override;
  bool setOptionBytes(uint8_t first, uint8_t second) override;
  bool checkOptionBytes(uint16_t value) override;

  // BootReSync, then both ciphers reset whatever it answered; its result.
  int32_t encryptorResync();
  const BootInfoBoot_SV& bootInfoRecord() const { return bootInfo_; }
  // The image the last request named, and whether every page of the last CRC check matched.
  IMemBlock* target() const { return target_; }
  bool crcPassed() const { return crcPassed_; }

  // The four texts of one characterisation value.
  struct FieldTexts {
    const char* alreadyProgrammed;
    const char* notBlank;
    const char* passed;
    const char* failed;
  };

 private:
  struct BlockState;

  void failAttempt(int32_t code);
  // Takes over what a user request names; false for an event that is no request.
  bool applyRequest(const PsmEvent& event);
  void installCiphers();
  void dropCiphers();
  void confirmRefusedFinalise();

  // The block-state pattern: one definition per state, one handler for all of them.
  PsmDispatchResult runBlockState(const BlockState& state, const PsmEvent& event);
  void postBlock(int32_t signal);
  void finishBlock(const BlockState& state);
  void failBlock(const BlockState& state, int32_t code);
  Progress progressOf(const AddressRange& range) const;
  void buildEraseList();
  void buildEraseV2List();
  void buildWriteList();
  void startRead();
  void buildCrcList();
  void buildEepromReadList();
  void buildEepromWriteList();
  int32_t eraseBlock(const AddressRange& range);
  int32_t eraseV2Block(const AddressRange& range);
  int32_t writeBlock(const AddressRange& range);
  int32_t readBlock(const AddressRange& range);
  int32_t crcBlock(const AddressRange& range);
  int32_t readEepromBlock(const AddressRange& range);
  int32_t writeEepromBlock(const AddressRange& range);
  void checkMainAppStart(const char* origin);

  // Characterisation steps shared by the values.
  bool bootBlockReady();
  bool setField(uint32_t offset, const std::vector<uint8_t>& value, const FieldTexts& texts,
                MemBlocks& image);
  bool checkField(uint32_t offset, const std::vector<uint8_t>& value, const FieldTexts& texts);

  MemBlocks bootInfoImage_;
  MemBlocks serialImage_;
  MemBlocks dateTimeImage_;
  MemBlocks hardwareIdImage_;
  MemBlocks firmwareCrcImage_;
  MemBlocks macImage_;
  MemBlocks optionBytesImage_;
  bool bootInfoRead_ = false;
  std::array<uint8_t, 36> rawBootBlock_{};
  bool optionBytesRead_ = false;
  std::array<uint8_t, 4> rawOptionBytes_{};
  BootInfoBoot_SV bootInfo_;
  std::unique_ptr<BaseEncrypt> commandCipher_;
  std::unique_ptr<BaseEncrypt> streamCipher_;
  bool ciphersInstalled_ = false;

  int32_t eraseError_ = 0;
  int32_t eraseV2Error_ = 0;
  int32_t writeError_ = 0;
  int32_t readError_ = 0;
  int32_t crcError_ = 0;
  int32_t finaliseError_ = 0;
  int32_t readEepromError_ = 0;
  int32_t writeEepromError_ = 0;

  // One block signal at most waits in the queue, so a retry that meets a pending block does not
  // make a block state run two blocks at once.
  bool blockQueued_ = false;
  // Erase progress counts only after the device accepted the erase of the current section.
  bool awaitingEraseReports_ = false;
  // The main-application CRC of the last image written, when its table shows one.
  std::optional<uint32_t> writtenMainAppCrc_;
  // The code of a finalise refused by the bootloader that finalises anyway, until the next full
  // connection shows whether it did.
  std::optional<int32_t> finaliseToConfirm_;
};

}  // namespace Pelorvane
