// The programming files of one programming run and the images the programmer may write: the
// product firmware the user chose and, when the device's bootloader is older than the one the
// program carries, a boot-bootloader shell holding the newer bootloader. It learns about the
// device from the boot information of each new connection (as an observer of the bootloader
// machine, on the programmer's worker), characterises the images, checks the product firmware's
// platform and makes the product image contiguous. Product-file failures are thrown on as
// DesktopErr; bootloader-file failures only mean no update is offered. One programmer owns it;
// the caller's thread and the worker take turns (the caller loads before the worker starts).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/CalendarTime.h"
#include "programming/IProgramObs.h"
#include "programming/files/ProgrammingFile.h"

namespace Pelorvane {

class ILogger;
class IMemBlock;

class ProgrammerFileManager : public ProgramObsBase {
 public:
  static constexpr uint16_t kPlatformNotSet = 0xFFFE;
  static constexpr uint16_t kPlatformUndefined = 0xFFFF;

  ProgrammerFileManager();

  void setCustomerLogger(std::shared_ptr<ILogger> log);
  void setDeveloperLogger(std::shared_ptr<ILogger> log);
  void enableBootloaderUpdate() { bootloaderUpdateEnabled_ = true; }

  void loadProductFirmware(const std::string& path);
  void characteriseProductFirmware(const CalendarDate& date, const TimeOfDay& time,
                                   uint16_t modelId, uint16_t subModelId);
  void characteriseJqaNmeaName(uint32_t identity);
  bool hasProductFirmware() const;
  // The characterised product image when it was built for the device's platform; none when not
  // loaded or characterised. DesktopErr -476 for a platform that does not fit.
  IMemBlock* getProductFirmwareMemBlocks();
  // The merged shell when a bootloader update applies; none otherwise.
  IMemBlock* getBootBootloaderMemBlocks();
  uint32_t imageSpan() const;

  void onConnected(const IBootInfo& bootInfo) override;

  // The bootloader and boot-bootloader file names kept for a platform; both empty for a platform
  // without a bootloader update.
  static std::pair<std::string, std::string> fileNamePair(uint16_t platformId);
  static std::string platformListText(const std::vector<uint16_t>& platforms);
  // Fills every hole between the image's ranges with 0xFF and returns the bytes added. A hole
  // larger than `spanLimit` (the architecture's flash) is refused with DesktopErr -1396 and
  // nothing is added: a stray block far away would otherwise cost hundreds of MB.
  static uint32_t fillGaps(IMemBlock& image, uint32_t spanLimit, ILogger& developerLog);

  // What the last new boot information said (for tests and the programmer's texts).
  uint16_t devicePlatformId() const { return platformId_; }
  uint16_t deviceBootloaderVersion() const { return bootloaderVersion_; }
  bool isBootBootloaderMerged() const { return bootBootMerged_; }

 private:
  void loadCreateBootBoot(const CalendarDate& date, const TimeOfDay& time);
  void loadBootFiles(const std::string& bootloaderPath, const std::string& bootBootPath);
  void characteriseBootloader();
  void mergeBootloaderWithBootBoot(const CalendarDate& date, const TimeOfDay& time);
  void characteriseForJqa();
  void fillProductGaps();
  bool architecturesMatch() const;

  uint32_t serialNumber_ = 0;
  // Read by the caller's platform test while the worker learns it.
  std::atomic<uint16_t> platformId_{kPlatformNotSet};
  uint8_t architectureId_ = 255;
  uint16_t bootloaderVersion_ = 0;
  uint16_t mainAppVersion_ = 0;
  CalendarDate mainAppDate_{0, 0, 0};
  TimeOfDay mainAppTime_{0, 0, 0, 0, 0};
  bool seenBootInfo_ = false;

  ProgrammingFile bootloaderFile_;
  ProgrammingFile bootBootFile_;
  ProgrammingFile productFile_;

  bool bootloaderUpdateEnabled_ = false;
  bool bootloaderCharacterised_ = false;
  bool bootBootMerged_ = false;
  bool productCharacterised_ = false;
  bool requireNewerBootloader_ = true;

  std::shared_ptr<ILogger> nullLog_;
  std::shared_ptr<ILogger> customerLog_;
  std::shared_ptr<ILogger> developerLog_;
};

}  // namespace Pelorvane
