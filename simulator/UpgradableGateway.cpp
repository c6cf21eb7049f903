/*
 * Plays a gateway's main application on top of the bootloader device. The constructor writes the
 * serial and hardware identity into the boot block, and later replies read the serial back from
 * there, so memory stays the single source for it. Requests are answered from the current memory
 * and from the configuration store, which storeMutex_ guards. Each start of the main application
 * compares its CRC with that of the previous start to decide whether the configuration is blanked.
 */
#include "simulator/UpgradableGateway.h"

#include <cstdio>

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

// The thousands become the major number and the rest is padded to three digits: 1950 gives "1.950"
// and 2050 gives "2.050".
std::string versionText(uint16_t version) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%03u", version / 1000u, version % 1000u);
  return text;
}

// The serial is little-endian in bytes 4 to 7: 47 42 0F 00 reads as 1000007. The top byte is
// widened first so that its shift stays unsigned.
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

UpgradableGateway::UpgradableGateway(const BootPersonality& personality, uint16_t platform)
    : BootloaderDevice(personality), store_(kModelId, kSerial) {
  store_.addSector(kConfigSector, kConfigSize);
  // The serial goes to byte 4, where serialOf looks for it, and the identity word follows at byte
  // 8; platform 4 makes that word 0x00040203.
  withMemory([&](BootloaderMemory& memory) {
    LeBytes identity;
    identity.u32(kSerial).u32(static_cast<uint32_t>(platform) << 16 | 0x0203);
    std::copy(identity.bytes.begin(), identity.bytes.end(), memory.bootBlock().begin() + 4);
  });
}

// The boot side is shut down before the store and the overrides of this class go away.
UpgradableGateway::~UpgradableGateway() { shutdownBoot(); }

void UpgradableGateway::installFirmware(const std::map<uint32_t, std::vector<uint8_t>>& segments) {
  withMemory([&](BootloaderMemory& memory) {
    const uint32_t base = memory.geometry().base;
    for (const auto& [start, bytes] : segments) {
      // Segment starts are absolute addresses, so the base is subtracted to get the flash offset.
      // Each segment must lie wholly inside the flash.
      std::copy(bytes.begin(), bytes.end(), memory.flash().begin() + (start - base));
    }
    memory.finalise();
  });
  // The application starts at once, as after a power-up.
  startMainApplication();
}

void UpgradableGateway::setBlankConfigOnNewFirmware(bool on) {
  std::lock_guard lock(storeMutex_);
  blankOnNewFirmware_ = on;
}

void UpgradableGateway::withStore(const std::function<void(ProgramStore&)>& use) {
  std::lock_guard lock(storeMutex_);
  use(store_);
}

void UpgradableGateway::onMainApplicationStarted(const BootloaderMemory& memory) {
  const std::optional<MainAppRecord> app = memory.mainApp();
  std::lock_guard lock(storeMutex_);
  const std::optional<uint32_t> crc = app ? std::optional<uint32_t>(app->crc) : std::nullopt;
  // The first start never blanks, as there is no earlier CRC to compare with. A restart of the
  // same image keeps the configuration, and a start without an application record counts as a
  // change.
  if (blankOnNewFirmware_ && lastStartedCrc_ && crc != lastStartedCrc_) {
    store_.addSector(kConfigSector, kConfigSize);
  }
  // Recorded even while the switch is off, so turning it on later compares with the latest start.
  lastStartedCrc_ = crc;
}

void UpgradableGateway::answerMainApplication(const Message& request,
                                              const BootloaderMemory& memory,
                                              std::vector<Message>& out) {
  if (request[0] == kProgramDBRequest) {
    std::lock_guard lock(storeMutex_);
    const std::vector<Message> answers = store_.answer(request);
    out.insert(out.end(), answers.begin(), answers.end());
    return;
  }
  if (request[0] != kMainRequest) return;
  // Without an application record the version is 0, which product information shows as "0.000".
  const std::optional<MainAppRecord> app = memory.mainApp();
  const uint16_t version = app ? app->version : 0;
  const uint32_t serial = serialOf(memory);
  const uint8_t command = request[2];
  std::vector<uint8_t> content;
  if (command == kHardwareInfo) {
    GatewayHardwareInfo h;
    // The bootloader version is little-endian in bytes 16 and 17: 9E 07 is 1950.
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
    // Sent from here because this reply passes two arguments more than the common one below.
    out.push_back(bemReply(kMainReply, command, kModelId, serial, productInfoContent(p), 0, 6));
    return;
  } else {
    return;
  }
  out.push_back(bemReply(kMainReply, command, kModelId, serial, content));
}

}  // namespace Pelorvane::Simulator
