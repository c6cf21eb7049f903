// A gateway whose firmware can be upgraded: a bootloader device (see BootloaderDevice) whose main
// application answers as a gateway does: hardware information, operating mode and product
// information (its software version that of the firmware now running), and its configuration
// sector through the ProgramDB commands (see ProgramStore). A switch makes a newly programmed
// main application start with a blank configuration sector, as a firmware with another
// configuration layout would. Behind a stable link (linkAt) it can be unplugged and plugged in
// again (replug) with its flash and configuration kept. Answers go out on the device's thread;
// the rest may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "simulator/BootloaderDevice.h"
#include "simulator/ProgramStore.h"

namespace Pelorvane::Simulator {

class UpgradableGateway : public BootloaderDevice {
 public:
  static constexpr uint16_t kModelId = 7;  // HRB-1
  static constexpr uint16_t kSubModelId = 3;
  static constexpr uint32_t kSerial = 1000007;
  static constexpr uint32_t kConfigSector = 0x100001;
  static constexpr uint32_t kConfigSize = 8192;

  // Format 1 on architecture 9 as an HRB-1 whose finalised firmware starts at once. The device
  // characterises its boot block with the serial and a hardware identity on its platform.
  static BootPersonality personality(uint16_t bootloaderVersion = 1950);

  explicit UpgradableGateway(const BootPersonality& personality, uint16_t platform = 4);
  ~UpgradableGateway() override;

  // Writes the segments into flash as a finalised main application and runs it.
  void installFirmware(const std::map<uint32_t, std::vector<uint8_t>>& segments);
  // A newly programmed main application starts with its configuration sector blank.
  void setBlankConfigOnNewFirmware(bool on);
  // The configuration sector's store, under its lock.
  void withStore(const std::function<void(ProgramStore&)>& use);

 protected:
  void answerMainApplication(const Message& request, const BootloaderMemory& memory,
                             std::vector<Message>& out) override;
  void onMainApplicationStarted(const BootloaderMemory& memory) override;

 private:
  std::mutex storeMutex_;
  ProgramStore store_;
  bool blankOnNewFirmware_ = false;
  std::optional<uint32_t> lastStartedCrc_;
};

}  // namespace Pelorvane::Simulator
