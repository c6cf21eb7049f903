#include "simulator/UpgradableGateway.h"

#include <stdexcept>

#include "simulator/BemReply.h"
#include "simulator/BemReplyFrames.h"
#include "simulator/LeBytes.h"

namespace Pelorvane::Simulator {
namespace {

constexpr uint8_t kMainRequest = 0xA1;
constexpr uint8_t kMainReply = 0xA0;
constexpr uint8_t kProgramDBRequest = 0xA4;
constexpr uint8_t kHardwareInfo = 0x10;
constexpr uint8_t kOperatingMode = 0x11;
constexpr uint8_t kProductInfo = 0x41;
constexpr uint16_t kConvertMode = 4;

std::string versionText(uint16_t version) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%03u", version / 1000u, version % 1000u);
  return text;
}

uint32_t serialOf(const BootloaderMemory& memory) {
  const auto& b = memory.bootBlock();
  return b[4] | b[5] << 8 | b[6] << 16 | static_cast<uint32_t>(b[7]) << 24;
}

}  // namespace

BootPersonality UpgradableGateway::personality(uint16_t bootloaderVersion) {
  BootPersonality p = bootV4Personality();
  p.productModelId = kModelId;
  p.bootloaderVersion = bootloaderVersion;
  p.startsOnFinalise = true;
  return p;
}

std::shared_ptr<GatewayConfig> UpgradableGateway::makeConfig() {
  auto config = std::make_shared<GatewayConfig>(kModelId, kSerial);
  config->store.addSector(kConfigSector, kConfigSize);
  return config;
}

UpgradableGateway::UpgradableGateway(const BootPersonality& personality,
                                     std::shared_ptr<GatewayConfig> config, uint16_t platform)
    : BootloaderDevice(personality), config_(std::move(config)) {
  withMemory([&](BootloaderMemory& memory) {
    LeBytes identity;
    identity.u32(kSerial).u32(static_cast<uint32_t>(platform) << 16 | 0x0203);
    std::copy(identity.bytes.begin(), identity.bytes.end(), memory.bootBlock().begin() + 4);
  });
}

UpgradableGateway::UpgradableGateway(const BootPersonality& personality,
                                     std::shared_ptr<GatewayConfig> config,
                                     const BootDeviceState& kept)
    : BootloaderDevice(personality, kept), config_(std::move(config)) {}

UpgradableGateway::~UpgradableGateway() { shutdownBoot(); }

void UpgradableGateway::installFirmware(const std::map<uint32_t, std::vector<uint8_t>>& segments) {
  withMemory([&](BootloaderMemory& memory) {
    const uint32_t base = memory.geometry().base;
    for (const auto& [start, bytes] : segments) {
      std::copy(bytes.begin(), bytes.end(), memory.flash().begin() + (start - base));
    }
    memory.finalise();
  });
  // The application starts at once, as after a power-up.
  startMainApplication();
}

void UpgradableGateway::setBlankConfigOnNewFirmware(bool on) {
  std::lock_guard lock(config_->mutex);
  config_->blankOnNewFirmware = on;
}

void UpgradableGateway::onMainApplicationStarted(const BootloaderMemory& memory) {
  const std::optional<MainAppRecord> app = memory.mainApp();
  std::lock_guard lock(config_->mutex);
  const std::optional<uint32_t> crc = app ? std::optional<uint32_t>(app->crc) : std::nullopt;
  if (config_->blankOnNewFirmware && config_->lastStartedCrc && crc != config_->lastStartedCrc) {
    config_->store.addSector(kConfigSector, kConfigSize);
  }
  config_->lastStartedCrc = crc;
}

void UpgradableGateway::answerMainApplication(const Message& request,
                                              const BootloaderMemory& memory,
                                              std::vector<Message>& out) {
  if (request[0] == kProgramDBRequest) {
    std::lock_guard lock(config_->mutex);
    const std::vector<Message> answers = config_->store.answer(request);
    out.insert(out.end(), answers.begin(), answers.end());
    return;
  }
  if (request[0] != kMainRequest) return;
  const std::optional<MainAppRecord> app = memory.mainApp();
  const uint16_t version = app ? app->version : 0;
  const uint32_t serial = serialOf(memory);
  const uint8_t command = request[2];
  std::vector<uint8_t> content;
  if (command == kHardwareInfo) {
    GatewayHardwareInfo h;
    h.bootloaderVersion =
        static_cast<uint16_t>(memory.bootBlock()[16] | memory.bootBlock()[17] << 8);
    h.applicationVersion = version;
    h.modelSubId = kSubModelId;
    content = hardwareInfoContent(h, kConvertMode);
  } else if (command == kOperatingMode) {
    LeBytes c;
    c.u16(kConvertMode);
    content = c.bytes;
  } else if (command == kProductInfo) {
    GatewayProductInfo p;
    p.modelId = "HRB-1";
    p.softwareVersion = versionText(version);
    out.push_back(bemReply(kMainReply, command, kModelId, serial, productInfoContent(p), 0, 6));
    return;
  } else {
    return;
  }
  out.push_back(bemReply(kMainReply, command, kModelId, serial, content));
}

PluggedGateway::PluggedGateway(const BootPersonality& personality, uint16_t platform)
    : personality_(personality) {
  char pattern[] = "/tmp/quayset-plug-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("PluggedGateway: no folder");
  folder_ = pattern;
  path_ = (folder_ / "port").string();
  device_ = std::make_unique<UpgradableGateway>(personality_, UpgradableGateway::makeConfig(),
                                                platform);
  link();
}

PluggedGateway::~PluggedGateway() {
  device_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void PluggedGateway::link() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  std::filesystem::create_symlink(device_->portPath(), path_);
}

void PluggedGateway::hangUp() { device_->hangUp(); }

void PluggedGateway::replug() {
  const BootDeviceState kept = device_->state();
  std::shared_ptr<GatewayConfig> config = device_->config();
  device_->hangUp();
  device_.reset();
  device_ = std::make_unique<UpgradableGateway>(personality_, std::move(config), kept);
  link();
}

}  // namespace Pelorvane::Simulator
