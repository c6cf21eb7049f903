// A gateway whose firmware can be upgraded: a bootloader device (see BootloaderDevice) whose main
// application answers as a gateway does: hardware information, operating mode and product
// information (its software version that of the firmware now running), and its configuration
// sector through the ProgramDB commands (see ProgramStore). A switch makes a newly programmed
// main application start with a blank configuration sector, as a firmware with another
// configuration layout would. PluggedGateway keeps it behind a stable path and can pull and put
// back its cable with the memories kept. Answers go out on the device's thread; the rest may be
// called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simulator/BootloaderDevice.h"
#include "simulator/ProgramStore.h"

namespace Pelorvane::Simulator {

// The configuration side of the gateway, shared by the devices that one cable plugs in.
struct GatewayConfig {
  std::mutex mutex;
  ProgramStore store;
  bool blankOnNewFirmware = false;
  std::optional<uint32_t> lastStartedCrc;
  GatewayConfig(uint16_t modelId, uint32_t serial) : store(modelId, serial) {}
};

class UpgradableGateway : public BootloaderDevice {
 public:
  static constexpr uint16_t kModelId = 7;  // HRB-1
  static constexpr uint16_t kSubModelId = 3;
  static constexpr uint32_t kSerial = 1000007;
  static constexpr uint32_t kConfigSector = 0x100001;
  static constexpr uint32_t kConfigSize = 8192;

  // Format 1 on architecture 9 as an HRB-1 whose finalised firmware starts at once. The devices
  // characterise their boot block with the serial and a hardware identity on their platform.
  static BootPersonality personality(uint16_t bootloaderVersion = 1950);

  UpgradableGateway(const BootPersonality& personality, std::shared_ptr<GatewayConfig> config,
                    uint16_t platform);
  UpgradableGateway(const BootPersonality& personality, std::shared_ptr<GatewayConfig> config,
                    const BootDeviceState& kept);
  ~UpgradableGateway() override;

  // Writes the segments into flash as a finalised main application and runs it.
  void installFirmware(const std::map<uint32_t, std::vector<uint8_t>>& segments);
  const std::shared_ptr<GatewayConfig>& config() const { return config_; }
  // A newly programmed main application starts with its configuration sector blank.
  void setBlankConfigOnNewFirmware(bool on);
  static std::shared_ptr<GatewayConfig> makeConfig();

 protected:
  void answerMainApplication(const Message& request, const BootloaderMemory& memory,
                             std::vector<Message>& out) override;
  void onMainApplicationStarted(const BootloaderMemory& memory) override;

 private:
  std::shared_ptr<GatewayConfig> config_;
};

// A gateway behind a path that stays the same across an unplug: a symbolic link in a folder of
// its own to the terminal of the device now plugged in.
class PluggedGateway {
 public:
  explicit PluggedGateway(const BootPersonality& personality, uint16_t platform = 4);
  ~PluggedGateway();

  UpgradableGateway& device() { return *device_; }
  const std::string& path() const { return path_; }
  // The cable out; the device keeps its memories.
  void hangUp();
  // A device on a new terminal behind the same path, with the memories it had.
  void replug();

 private:
  void link();

  BootPersonality personality_;
  std::filesystem::path folder_;
  std::string path_;
  std::unique_ptr<UpgradableGateway> device_;
};

}  // namespace Pelorvane::Simulator
